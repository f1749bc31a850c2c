#pragma once

// ControlLook: the drawing of OwlTalk's own look, shared by the controls so
// that every one of them has the same frames, marks and colours. It draws
// with the ordinary BView primitives into the view it is given, on whole
// logical pixels, so the result stays sharp at every scale. Stateless;
// called on the window's thread from a view's Draw().

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BView;

namespace BPrivate {

class ControlLook {
public:
	enum : uint32 {
		kDisabled = 0x01,
		kPressed = 0x02,     // a button held down, a mark being clicked
		kFocused = 0x04,     // keyboard focus in an active window
		kDefault = 0x08,     // the window's default button
		kMarked = 0x10,      // a check box checked, a radio button on
		kPartlyMarked = 0x20,
		kHovered = 0x40,
	};

	// The colours of the look.
	static rgb_color Panel();
	static rgb_color Border(uint32 flags);
	static rgb_color Accent();
	static rgb_color Text(rgb_color base, uint32 flags);

	// A push button: rounded frame and face filling `rect`.
	static void DrawButton(BView* view, BRect rect, uint32 flags);
	// The square of a check box, `rect` being the square.
	static void DrawCheckBox(BView* view, BRect rect, uint32 flags);
	// The circle of a radio button, `rect` being the circle's square.
	static void DrawRadioButton(BView* view, BRect rect, uint32 flags);
	// Text on one line, vertically centred in `rect`, aligned as asked, in
	// `color` (dimmed when disabled). Returns the baseline's y.
	static float DrawLabel(BView* view, const char* label, BRect rect,
		alignment align, rgb_color color, uint32 flags);
	// A line of the keyboard-focus colour under text drawn from x to x + width.
	static void DrawFocusUnderline(BView* view, float x, float baseline, float width);

	// Borders of boxes and scroll views: B_PLAIN_BORDER is one line,
	// B_FANCY_BORDER an etched line two pixels wide, B_NO_BORDER nothing.
	static float BorderWidth(border_style border);
	static void DrawBorder(BView* view, BRect rect, border_style border,
		bool highlighted = false);

	// Arrows for scroll bars: a small filled triangle centred in `rect`
	// pointing in the direction given (B_LEFT_ARROW ... B_DOWN_ARROW).
	static void DrawArrow(BView* view, BRect rect, uint8 direction, uint32 flags);

	// The size of the mark of check boxes and radio buttons for the view's
	// font, in pixels (odd, so that a centre line exists).
	static float MarkSize(BView* view);
	// Where check boxes and radio buttons put their mark (at the left,
	// centred vertically) and where their label starts.
	static BRect MarkRect(BView* view, BRect bounds);
	static float LabelLeft(BView* view, BRect markRect);
	// Preferred size of a mark with a label, as Width() and Height() count.
	static void GetMarkedLabelSize(BView* view, const char* label, float* width,
		float* height);
	// Draws a check box or radio button control: mark and label.
	static void DrawMarkedLabel(BView* view, bool radio, const char* label,
		rgb_color labelColor, uint32 flags);

	// Fills `rect` with a rounded rectangle of radius 2 or 3 built from
	// rectangles, so that it has no blurred edges at any scale.
	static void FillRounded(BView* view, BRect rect, float radius, rgb_color color);
};

}  // namespace BPrivate
