/*
 * Draws a label beside a one-item menu bar and lets the two behave as one control. The field holds
 * the enabled state and the keyboard focus, and its child MenuFieldBar asks it for both when it
 * draws or is clicked. Clicks on the bar, the opening keys and accessibility actions all lead to
 * StartTracking for item 0, after which the bar's own message handling takes over. Changes of size
 * or divider go through _LayoutBar, and changes of focus or enabled state must invalidate the bar
 * too, because the bar draws them.
 */
#include "MenuField.h"

#include <DisplayAccessible.h>

#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLabelGap = 6.0f;
// Width kept free for the arrow at the right. The bar's margins, the label's truncation and
// GetPreferredSize all use it and must agree, or text runs under the arrow.
constexpr float kArrowRoom = 18.0f;

float LineHeight(const BView* view)
{
	font_height height;
	view->GetFontHeight(&height);
	return ceilf(height.ascent + height.descent);
}

}  // namespace

// The field part of a BMenuField: a menu bar of one item, drawn as a box
// with the item's label and an arrow, that opens the menu on a click
// anywhere in it.
class MenuFieldBar : public BMenuBar {
public:
	MenuFieldBar(BRect frame, BMenuField* owner)
		:
		BMenuBar(frame, "_mc_mb_", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, false),
		fOwner(owner)
	{
		// Focus belongs to the field, whose KeyDown opens the menu, so the bar must not take it.
		SetFlags(Flags() & ~B_NAVIGABLE);
		SetItemMargins(6, 2, kArrowRoom, 2);
	}

	void Open(bool byKeyboard)
	{
		if (CountItems() == 0 || !fOwner->IsEnabled())
			return;
		BPoint where = ConvertToScreen(Bounds().LeftTop());
		StartTracking(0, where, byKeyboard);
	}

	void MouseDown(BPoint where) override
	{
		if (!fOwner->IsEnabled())
			return;
		if (!fOwner->IsFocus() && (fOwner->Flags() & B_NAVIGABLE) != 0)
			fOwner->MakeFocus(true);
		if (CountItems() > 0)
			StartTracking(0, ConvertToScreen(where), false);
	}

	void Draw(BRect updateRect) override
	{
		BRect bounds = Bounds();
		bool enabled = fOwner->IsEnabled();
		// The start of tracking selects item 0 and its end selects -1, so the selection tells
		// whether the menu is open.
		bool open = SelectedIndex() == 0;
		rgb_color base = ui_color(B_MENU_BACKGROUND_COLOR);
		rgb_color face = open ? tint_color(base, B_DARKEN_1_TINT)
			: tint_color(base, B_LIGHTEN_1_TINT);
		SetHighColor(face);
		FillRect(bounds.InsetByCopy(1, 1));
		bool focused = fOwner->IsFocus() && Window() != nullptr && Window()->IsActive();
		SetHighColor(focused ? keyboard_navigation_color()
			: tint_color(base, enabled ? B_DARKEN_3_TINT : B_DARKEN_1_TINT));
		StrokeRect(bounds);

		rgb_color text = ui_color(B_MENU_ITEM_TEXT_COLOR);
		if (!enabled)
			text = tint_color(face, B_DISABLED_LABEL_TINT);
		SetHighColor(text);
		SetLowColor(face);
		SetDrawingMode(B_OP_OVER);
		if (BMenuItem* item = ItemAt(0)) {
			font_height height;
			GetFontHeight(&height);
			// Height() is one less than the number of pixel rows, hence the + 1. With a height of
			// 18, a line height of 12 and an ascent of 9.3, the baseline is floor(3.5 + 9.3 + 0.5)
			// = 13 below the top.
			float baseline = floorf(bounds.top + (bounds.Height() + 1 - LineHeight(this)) / 2
				+ height.ascent + 0.5f);
			BString label(item->Label());
			BFont font;
			GetFont(&font);
			font.TruncateString(&label, B_TRUNCATE_END, bounds.Width() - 6 - kArrowRoom);
			DrawString(label.String(), BPoint(bounds.left + 6, baseline));
		}
		float centerY = floorf(bounds.top + (bounds.Height() + 1) / 2);
		float x = bounds.right - 12;
		FillTriangle(BPoint(x - 4, centerY - 2), BPoint(x + 4, centerY - 2),
			BPoint(x, centerY + 2));
	}

private:
	BMenuField* fOwner;
};

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
	uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags)
{
	_Init(label, menu, true);
}

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
	bool fixedSize, uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags)
{
	_Init(label, menu, fixedSize);
}

BMenuField::~BMenuField() = default;

void BMenuField::_Init(const char* label, BMenu* menu, bool fixedSize)
{
	fLabel = label;
	fMenu = menu;
	fFixedSize = fixedSize;
	// The font comes first, because the divider is measured with it.
	SetFont(be_plain_font);
	fDivider = fLabel.Length() > 0 ? ceilf(StringWidth(fLabel.String()) + kLabelGap) : 0.0f;
	fMenuBar = new MenuFieldBar(BRect(fDivider, 0, Bounds().right, Bounds().bottom), this);
	if (menu != nullptr)
		fMenuBar->AddItem(menu);
	AddChild(fMenuBar);
	_LayoutBar();
}

BMenuItem* BMenuField::MenuItem() const
{
	return fMenuBar->ItemAt(0);
}

// Centres the bar vertically in the field, at most as high as the field itself. With a line height
// of 12 and a field height of 29, the bar is 19 high and starts at 5.
void BMenuField::_LayoutBar()
{
	BRect bounds = Bounds();
	float height = std::min(bounds.Height(), LineHeight(fMenuBar) + 7);
	float top = floorf(bounds.top + (bounds.Height() - height) / 2);
	fMenuBar->MoveTo(fDivider, top);
	fMenuBar->ResizeTo(std::max(10.0f, bounds.right - fDivider), height);
}

void BMenuField::AttachedToWindow()
{
	BView::AttachedToWindow();
	if (Parent() != nullptr) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(Parent()->ViewColor());
	} else {
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		SetLowColor(ViewColor());
	}
	_LayoutBar();
}

void BMenuField::Draw(BRect updateRect)
{
	if (fLabel.Length() == 0 || fDivider <= 0)
		return;
	BRect bounds = Bounds();
	font_height height;
	GetFontHeight(&height);
	BRect bar = fMenuBar->Frame();
	float baseline = floorf(bar.top + (bar.Height() + 1 - LineHeight(this)) / 2
		+ height.ascent + 0.5f);
	float width = StringWidth(fLabel.String());
	float available = fDivider - kLabelGap;
	float x = 0.0f;
	if (fAlignment == B_ALIGN_RIGHT)
		x = available - width;
	else if (fAlignment == B_ALIGN_CENTER)
		x = (available - width) / 2;
	// Right alignment of a label 40 wide in 54 available gives 14, centring gives 7. A label wider
	// than the room would give a negative x and is held at the left edge.
	x = std::max(0.0f, floorf(x));
	rgb_color text = ui_color(B_PANEL_TEXT_COLOR);
	if (!fEnabled)
		text = tint_color(ViewColor(), B_DISABLED_LABEL_TINT);
	SetHighColor(text);
	SetDrawingMode(B_OP_OVER);
	DrawString(fLabel.String(), BPoint(bounds.left + x, baseline));
}

void BMenuField::MouseDown(BPoint where)
{
	if (fEnabled && (Flags() & B_NAVIGABLE) != 0)
		MakeFocus(true);
}

void BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && fEnabled
		&& (bytes[0] == B_SPACE || bytes[0] == B_ENTER || bytes[0] == B_DOWN_ARROW)) {
		static_cast<MenuFieldBar*>(fMenuBar)->Open(true);
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BMenuField::MakeFocus(bool focus)
{
	// A disabled field refuses focus but can still give it up, which SetEnabled relies on: it
	// clears fEnabled before it calls MakeFocus(false).
	if (focus && !fEnabled)
		return;
	BView::MakeFocus(focus);
	fMenuBar->Invalidate();
}

void BMenuField::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	_LayoutBar();
}

void BMenuField::WindowActivated(bool active)
{
	BView::WindowActivated(active);
	if (IsFocus())
		fMenuBar->Invalidate();
}

void BMenuField::GetPreferredSize(float* width, float* height)
{
	float widest = 0.0f;
	if (fMenu != nullptr) {
		// The widest of all the items counts, not the one shown, so the preferred width stays the
		// same when the choice changes.
		int32 count = fMenu->CountItems();
		for (int32 i = 0; i < count; i++)
			widest = std::max(widest, fMenuBar->StringWidth(fMenu->ItemAt(i)->Label()));
	}
	if (width != nullptr)
		*width = ceilf(fDivider + widest + 6 + kArrowRoom + 2);
	if (height != nullptr)
		*height = LineHeight(fMenuBar) + 7;
}

void BMenuField::SetLabel(const char* label)
{
	fLabel = label;
	Invalidate();
}

void BMenuField::SetEnabled(bool enabled)
{
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	fMenuBar->SetEnabled(enabled);
	if (!enabled && IsFocus())
		MakeFocus(false);
	if (enabled)
		SetFlags(Flags() | B_NAVIGABLE);
	Invalidate();
	fMenuBar->Invalidate();
}

void BMenuField::SetAlignment(alignment label)
{
	fAlignment = label;
	Invalidate();
}

void BMenuField::SetDivider(float position)
{
	// At least 10 units stay for the bar: in a field 100 wide, 95.6 rounds to 96 and is held at
	// 90. The inner max keeps the upper bound from falling below the lower one, which std::clamp
	// does not allow.
	fDivider = std::clamp(floorf(position + 0.5f), 0.0f, std::max(0.0f, Bounds().Width() - 10));
	_LayoutBar();
	Invalidate();
}

// A menu field is a combo box named by its label, its text the choice shown.
void BMenuField::GetAccessibleNode(display_accessible_node* node) const
{
	node->role = kAccessibleComboBoxRole;
	node->name = fLabel.String();
	BMenuItem* shown = fMenuBar != nullptr ? fMenuBar->ItemAt(0) : nullptr;
	if (shown != nullptr && shown->Label() != nullptr)
		node->description = shown->Label();
	node->states |= kAccessibleHasPopup;
	if (Flags() & B_NAVIGABLE)
		node->states |= kAccessibleFocusable;
	if (!fEnabled)
		node->states |= kAccessibleDisabled;
	node->actions |= kAccessibleOpenMenu | kAccessiblePress;
}

bool BMenuField::AccessibleActionRequested(const display_accessible_action& action)
{
	if (action.request != kAccessibleDoPress && action.request != kAccessibleDoOpenMenu)
		return BView::AccessibleActionRequested(action);
	if (!fEnabled)
		return false;
	// Opening as from the keyboard also selects an item in the menu, a starting point for users
	// without a pointer.
	static_cast<MenuFieldBar*>(fMenuBar)->Open(true);
	return true;
}
