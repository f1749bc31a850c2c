/*
 * Supplies the colours of the look, tints them, and reports modifier keys and beeps. The colours
 * come from a fixed table and no state is kept here; modifiers() and beep() hand straight over to
 * DisplayServer. Compile-time checks tie the kit's constants to the display server's, so these
 * numbers can cross between the two without translation.
 */
#include <InterfaceDefs.h>

#include <DisplayServer.h>

#include <algorithm>
#include <cmath>

// Brings both sides of a check to one type, so that enumerators of different enums compare as
// plain numbers.
constexpr uint32 U(uint32 value)
{
	return value;
}

static_assert(U(B_SHIFT_KEY) == U(kDisplayShiftKey) && U(B_COMMAND_KEY) == U(kDisplayCommandKey)
	&& U(B_CONTROL_KEY) == U(kDisplayControlKey) && U(B_OPTION_KEY) == U(kDisplayOptionKey),
	"modifier bits pass through the display server unchanged");
static_assert(U(B_PRIMARY_MOUSE_BUTTON) == U(kDisplayPrimaryButton)
	&& U(B_SECONDARY_MOUSE_BUTTON) == U(kDisplaySecondaryButton)
	&& U(B_TERTIARY_MOUSE_BUTTON) == U(kDisplayTertiaryButton),
	"button bits pass through the display server unchanged");
static_assert(U(B_OP_COPY) == U(kDisplayOpCopy) && U(B_OP_OVER) == U(kDisplayOpOver)
	&& U(B_OP_ALPHA) == U(kDisplayOpAlpha) && U(B_OP_INVERT) == U(kDisplayOpInvert),
	"drawing modes pass through the display server unchanged");
static_assert(U(B_RGB32) == U(kDisplayRGB32) && U(B_RGBA32) == U(kDisplayRGBA32),
	"colour spaces pass through the display server unchanged");

rgb_color ui_color(color_which which)
{
	// There is no default label, so a compiler can warn about an enumerator left out. A value
	// without a case gets the panel grey below.
	switch (which) {
		case B_PANEL_BACKGROUND_COLOR: return make_color(216, 216, 216);
		case B_PANEL_TEXT_COLOR: return make_color(0, 0, 0);
		case B_MENU_BACKGROUND_COLOR: return make_color(229, 229, 229);
		case B_MENU_SELECTED_BACKGROUND_COLOR: return make_color(160, 184, 222);
		case B_MENU_ITEM_TEXT_COLOR: return make_color(0, 0, 0);
		case B_MENU_SELECTED_ITEM_TEXT_COLOR: return make_color(0, 0, 0);
		case B_MENU_SELECTED_BORDER_COLOR: return make_color(110, 134, 172);
		case B_WINDOW_TAB_COLOR: return make_color(255, 203, 0);
		case B_WINDOW_TEXT_COLOR: return make_color(0, 0, 0);
		case B_WINDOW_INACTIVE_TAB_COLOR: return make_color(232, 232, 232);
		case B_WINDOW_INACTIVE_TEXT_COLOR: return make_color(80, 80, 80);
		case B_KEYBOARD_NAVIGATION_COLOR: return make_color(0, 0, 229);
		case B_NAVIGATION_BASE_COLOR: return make_color(0, 0, 229);
		case B_NAVIGATION_PULSE_COLOR: return make_color(0, 0, 0);
		case B_DESKTOP_COLOR: return make_color(51, 102, 152);
		case B_DOCUMENT_BACKGROUND_COLOR: return make_color(255, 255, 255);
		case B_DOCUMENT_TEXT_COLOR: return make_color(0, 0, 0);
		case B_CONTROL_BACKGROUND_COLOR: return make_color(245, 245, 245);
		case B_CONTROL_TEXT_COLOR: return make_color(0, 0, 0);
		case B_CONTROL_BORDER_COLOR: return make_color(128, 128, 128);
		case B_CONTROL_HIGHLIGHT_COLOR: return make_color(102, 152, 203);
		case B_SHINE_COLOR: return make_color(255, 255, 255);
		case B_SHADOW_COLOR: return make_color(0, 0, 0);
		case B_TOOLTIP_BACKGROUND_COLOR: return make_color(255, 255, 224);
		case B_TOOLTIP_TEXT_COLOR: return make_color(0, 0, 0);
		case B_SUCCESS_COLOR: return make_color(0, 160, 0);
		case B_FAILURE_COLOR: return make_color(220, 0, 0);
		case B_LIST_BACKGROUND_COLOR: return make_color(255, 255, 255);
		case B_LIST_SELECTED_BACKGROUND_COLOR: return make_color(100, 100, 100);
		case B_LIST_ITEM_TEXT_COLOR: return make_color(0, 0, 0);
		case B_LIST_SELECTED_ITEM_TEXT_COLOR: return make_color(255, 255, 255);
		case B_SCROLL_BAR_THUMB_COLOR: return make_color(216, 216, 216);
	}
	return make_color(216, 216, 216);
}

rgb_color keyboard_navigation_color()
{
	return ui_color(B_KEYBOARD_NAVIGATION_COLOR);
}

// Alpha is passed on untouched. Below 1 the distance to 255 shrinks by the tint; from 1 up the
// value is scaled by 2 - tint. For 216, a tint of 0.590 gives 255 - 39 * 0.590 = 231.99, so 232,
// and 1.147 gives 216 * 0.853 = 184.2, so 184.
rgb_color tint_color(rgb_color color, float tint)
{
	auto tintOne = [tint](uint8 value) {
		float result;
		if (tint < 1.0f)
			result = 255.0f - (255.0f - value) * std::max(0.0f, tint);
		else
			result = value * std::max(0.0f, 2.0f - tint);
		// Tints outside 0 to 2 already end at white or black through std::max. The bounds are long
		// because lround returns long and std::clamp takes a single type.
		return static_cast<uint8>(std::clamp(std::lround(result), 0L, 255L));
	};
	return make_color(tintOne(color.red), tintOne(color.green), tintOne(color.blue), color.alpha);
}

uint32 modifiers()
{
	return DisplayServer::Modifiers();
}

void beep()
{
	DisplayServer::Beep();
}
