/*
 * Draws buttons, check boxes, radio buttons, labels, borders and arrows from a few base colours
 * and a set of state flags. Shapes are painted in layers, outer frame first and smaller faces over
 * it, so the order of the fills matters. MarkSize(), MarkRect() and LabelLeft() hold the geometry
 * that both GetMarkedLabelSize() and DrawMarkedLabel() use, which keeps the preferred size and the
 * drawing in step. Drawing changes the view's high colour without restoring it, so a caller that
 * keeps its label colour there must save it first.
 */
#include "ControlLook.h"

#include <View.h>

#include <algorithm>
#include <math.h>

namespace BPrivate {

namespace {

// Moves each channel from a towards b and rounds to nearest: 100 and 200 at 0.25 give 125.
// amountOfB must stay within 0 to 1, or a channel could leave the uint8 range. The result is
// opaque whatever the alphas were.
rgb_color Mix(rgb_color a, rgb_color b, float amountOfB)
{
	auto channel = [amountOfB](uint8 x, uint8 y) {
		return static_cast<uint8>(x + (static_cast<float>(y) - x) * amountOfB + 0.5f);
	};
	return make_color(channel(a.red, b.red), channel(a.green, b.green),
		channel(a.blue, b.blue), 255);
}

const rgb_color kWhite = make_color(255, 255, 255);

}  // namespace

rgb_color ControlLook::Panel()
{
	return ui_color(B_PANEL_BACKGROUND_COLOR);
}

rgb_color ControlLook::Border(uint32 flags)
{
	rgb_color border = tint_color(Panel(), B_DARKEN_3_TINT);
	// Disabled parts fade towards the panel colour instead of using a fixed grey, so they follow
	// the user's panel colour.
	if ((flags & kDisabled) != 0)
		return Mix(border, Panel(), 0.55f);
	return border;
}

rgb_color ControlLook::Accent()
{
	// The highlight colour, deepened so that marks and frames stand out on
	// the panel without the glare of the pure navigation blue.
	return Mix(ui_color(B_CONTROL_HIGHLIGHT_COLOR), make_color(0, 60, 170), 0.5f);
}

rgb_color ControlLook::Text(rgb_color base, uint32 flags)
{
	if ((flags & kDisabled) != 0)
		return Mix(base, Panel(), 0.6f);
	return base;
}

void ControlLook::FillRounded(BView* view, BRect rect, float radius, rgb_color color)
{
	view->SetHighColor(color);
	// A rect too small for two corners is filled square; otherwise the top and bottom rows would
	// overlap and the insets could cross.
	if (radius <= 0.0f || rect.Width() < 2 * radius || rect.Height() < 2 * radius) {
		view->FillRect(rect);
		return;
	}
	// Rows near the top and bottom are cut in steps that follow a circle of
	// the radius, the rest is one rectangle.
	int32 steps = static_cast<int32>(radius);
	// Each pass paints one row at the top and its mirror at the bottom. dy is the distance from
	// the row's middle to the circle's centre. With radius 3, row 0 has dy 2.5 and inset floor(3 -
	// 1.66 + 0.5) = 1, rows 1 and 2 have inset 0. Radius 2 also cuts one pixel per corner, and
	// radius 1 cuts none.
	for (int32 row = 0; row < steps; row++) {
		float dy = steps - row - 0.5f;
		float inset = floorf(radius - sqrtf(std::max(0.0f, radius * radius - dy * dy)) + 0.5f);
		view->FillRect(BRect(rect.left + inset, rect.top + row, rect.right - inset,
			rect.top + row));
		view->FillRect(BRect(rect.left + inset, rect.bottom - row, rect.right - inset,
			rect.bottom - row));
	}
	view->FillRect(BRect(rect.left, rect.top + steps, rect.right, rect.bottom - steps));
}

void ControlLook::DrawButton(BView* view, BRect rect, uint32 flags)
{
	bool disabled = (flags & kDisabled) != 0;
	rgb_color panel = Panel();
	rgb_color face;
	// The first match wins: disabled hides pressed, and pressed hides hovered.
	if (disabled)
		face = panel;
	else if ((flags & kPressed) != 0)
		face = tint_color(panel, B_DARKEN_2_TINT);
	else if ((flags & kHovered) != 0)
		face = Mix(panel, kWhite, 0.75f);
	else
		face = Mix(panel, kWhite, 0.55f);

	rgb_color border = Border(flags);
	float borderWidth = 1.0f;
	if (!disabled && (flags & kDefault) != 0) {
		border = Accent();
		borderWidth = 2.0f;
	}
	FillRounded(view, rect, 3.0f, border);
	BRect inner = rect.InsetByCopy(borderWidth, borderWidth);
	// The focus ring lies just inside the border. A default button gets none, since its two-pixel
	// border already has the accent colour.
	if (!disabled && (flags & kFocused) != 0 && (flags & kDefault) == 0) {
		FillRounded(view, inner, 2.0f, Accent());
		inner.InsetBy(1.0f, 1.0f);
	}
	FillRounded(view, inner, 2.0f, face);
	if (!disabled && (flags & kPressed) == 0) {
		// A faint highlight along the top edge gives the face some depth.
		view->SetHighColor(Mix(face, kWhite, 0.6f));
		// Starts two pixels in at each side to stay clear of the rounded corners.
		view->FillRect(BRect(inner.left + 2, inner.top, inner.right - 2, inner.top));
		view->SetHighColor(tint_color(face, 1.06f));
		view->FillRect(BRect(inner.left + 2, inner.bottom, inner.right - 2, inner.bottom));
	}
}

void ControlLook::DrawCheckBox(BView* view, BRect rect, uint32 flags)
{
	bool disabled = (flags & kDisabled) != 0;
	bool marked = (flags & (kMarked | kPartlyMarked)) != 0;
	rgb_color accent = disabled ? Mix(Accent(), Panel(), 0.6f) : Accent();
	rgb_color border = marked ? tint_color(accent, B_DARKEN_1_TINT) : Border(flags);
	// Focus overrides the border chosen for the mark, but a disabled box keeps its faded one.
	if ((flags & kFocused) != 0 && !disabled)
		border = tint_color(Accent(), B_DARKEN_2_TINT);
	FillRounded(view, rect, 2.0f, border);
	BRect inner = rect.InsetByCopy(1.0f, 1.0f);
	rgb_color fill = marked ? accent : (disabled ? Panel() : kWhite);
	if ((flags & kPressed) != 0)
		fill = tint_color(fill, B_DARKEN_1_TINT);
	FillRounded(view, inner, 1.0f, fill);
	// An empty box gets a pale ring inside the border as well; on a marked one the darker border
	// alone shows the focus.
	if ((flags & kFocused) != 0 && !disabled && !marked) {
		view->SetHighColor(Mix(Accent(), kWhite, 0.7f));
		view->StrokeRect(inner);
	}

	view->SetHighColor(kWhite);
	// Tested before the tick, so the bar wins if both mark flags are set. In a 13-pixel square at
	// 0, middle is 6 and the bar covers rows 5 to 7 and columns 3 to 9.
	if ((flags & kPartlyMarked) != 0) {
		float middle = floorf((rect.top + rect.bottom) / 2);
		view->FillRect(BRect(inner.left + 2, middle - 1, inner.right - 2, middle + 1));
		return;
	}
	if (!marked)
		return;
	// The tick: two strokes of a thick pen, from the left to the bottom
	// third and up to the top right.
	float size = rect.Width();
	// The points are fractions of Width(), which is one less than the pixel count. For a 13-pixel
	// square size is 12, so the tick runs from (2.88, 6.24) to (5.04, 8.64) and up to (9.24,
	// 3.36), with a pen of about 1.7.
	BPoint start(rect.left + size * 0.24f, rect.top + size * 0.52f);
	BPoint bottom(rect.left + size * 0.42f, rect.top + size * 0.72f);
	BPoint end(rect.left + size * 0.77f, rect.top + size * 0.28f);
	float penSize = view->PenSize();
	view->SetPenSize(std::max(1.5f, size / 7.0f));
	view->StrokeLine(start, bottom);
	view->StrokeLine(bottom, end);
	// The pen size belongs to the view, so it is put back for whatever is drawn next.
	view->SetPenSize(penSize);
}

void ControlLook::DrawRadioButton(BView* view, BRect rect, uint32 flags)
{
	bool disabled = (flags & kDisabled) != 0;
	bool marked = (flags & kMarked) != 0;
	rgb_color accent = disabled ? Mix(Accent(), Panel(), 0.6f) : Accent();
	rgb_color border = marked ? accent : Border(flags);
	if ((flags & kFocused) != 0 && !disabled)
		border = tint_color(Accent(), B_DARKEN_2_TINT);

	// Ellipses are filled from the pixel edges of the rect (right + 1,
	// bottom + 1), so the circle covers the same square as the frame of a
	// check box.
	view->SetHighColor(border);
	view->FillEllipse(rect);
	BRect inner = rect.InsetByCopy(1.0f, 1.0f);
	rgb_color fill = disabled ? Panel() : kWhite;
	if ((flags & kPressed) != 0)
		fill = tint_color(fill, B_DARKEN_1_TINT);
	// A marked button is an accent disc with a dot of the fill colour on top. At 13 pixels dot is
	// floor(12 * 0.3) = 3, which leaves a dot 7 pixels across. Pressing tints the dot here, and
	// the whole inside when unmarked.
	if (marked) {
		view->SetHighColor(accent);
		view->FillEllipse(inner);
		float dot = floorf(rect.Width() * 0.3f);
		view->SetHighColor(fill);
		view->FillEllipse(rect.InsetByCopy(dot, dot));
	} else {
		view->SetHighColor(fill);
		view->FillEllipse(inner);
	}
}

float ControlLook::DrawLabel(BView* view, const char* label, BRect rect, alignment align,
	rgb_color color, uint32 flags)
{
	font_height fontHeight;
	view->GetFontHeight(&fontHeight);
	float textHeight = ceilf(fontHeight.ascent) + ceilf(fontHeight.descent);
	// Height() + 1 is the number of pixel rows. With a rounded ascent of 12 and descent of 3 in a
	// rect from 0 to 20, the text starts at floor((21 - 15) / 2) = 3 and the baseline is 15. It is
	// computed before the label is tested, so an empty label still returns it.
	float baseline = rect.top + floorf((rect.Height() + 1 - textHeight) / 2)
		+ ceilf(fontHeight.ascent);
	if (label == nullptr || label[0] == '\0')
		return baseline;
	float width = view->StringWidth(label);
	float x = rect.left;
	if (align == B_ALIGN_RIGHT)
		x = rect.right + 1 - width;
	else if (align == B_ALIGN_CENTER)
		x = rect.left + floorf((rect.Width() + 1 - width) / 2);
	view->SetHighColor(Text(color, flags));
	view->SetDrawingMode(B_OP_OVER);
	view->DrawString(label, BPoint(x, baseline));
	// The mode is set to B_OP_COPY, not to what it was before; a caller that uses another mode
	// must set it again.
	view->SetDrawingMode(B_OP_COPY);
	return baseline;
}

void ControlLook::DrawFocusUnderline(BView* view, float x, float baseline, float width)
{
	view->SetHighColor(keyboard_navigation_color());
	// Right edges are inclusive, hence the - 1: x 18 and width 40.3 fill columns 18 to 58.
	view->FillRect(BRect(floorf(x), baseline + 2, ceilf(x + width) - 1, baseline + 2));
}

// These widths must match what DrawBorder() paints, or content laid out by them would cover the
// border or leave a gap.
float ControlLook::BorderWidth(border_style border)
{
	switch (border) {
		case B_PLAIN_BORDER:
			return 1.0f;
		case B_FANCY_BORDER:
			return 2.0f;
		default:
			return 0.0f;
	}
}

void ControlLook::DrawBorder(BView* view, BRect rect, border_style border, bool highlighted)
{
	if (border == B_NO_BORDER)
		return;
	// The lines are tints of what the border is drawn on.
	rgb_color base = view->ViewColor();
	// A transparent view has no colour of its own to tint, so the panel colour stands in.
	if (base == B_TRANSPARENT_COLOR)
		base = Panel();
	rgb_color dark = highlighted ? Accent() : tint_color(base, B_DARKEN_2_TINT);
	auto frame = [view](BRect r, rgb_color color) {
		view->SetHighColor(color);
		view->FillRect(BRect(r.left, r.top, r.right, r.top));
		view->FillRect(BRect(r.left, r.bottom, r.right, r.bottom));
		view->FillRect(BRect(r.left, r.top, r.left, r.bottom));
		view->FillRect(BRect(r.right, r.top, r.right, r.bottom));
	};
	if (border == B_PLAIN_BORDER) {
		frame(rect, dark);
		return;
	}
	// An etched groove: a dark line with a light one just inside and below.
	if (highlighted) {
		frame(rect, dark);
		frame(rect.InsetByCopy(1.0f, 1.0f), Mix(dark, kWhite, 0.5f));
		return;
	}
	rgb_color light = Mix(base, kWhite, 0.8f);
	// Both frames are one pixel smaller than rect and shifted against each other, so together they
	// stay inside it. They cross at two corners, where the dark one must win and so comes last: in
	// a rect from 0 to 9 these are (8, 1) and (1, 8).
	frame(BRect(rect.left + 1, rect.top + 1, rect.right, rect.bottom), light);
	frame(BRect(rect.left, rect.top, rect.right - 1, rect.bottom - 1), dark);
}

void ControlLook::DrawArrow(BView* view, BRect rect, uint8 direction, uint32 flags)
{
	rgb_color color = (flags & kDisabled) != 0 ? Border(kDisabled)
		: tint_color(Panel(), B_DARKEN_4_TINT);
	view->SetHighColor(color);
	// A triangle of whole pixel rows, widest at the base, for sharp edges.
	float size = floorf(std::min(rect.Width(), rect.Height()) / 3.0f) + 1;
	float centerX = floorf((rect.left + rect.right) / 2);
	float centerY = floorf((rect.top + rect.bottom) / 2);
	// Row i is 2i + 1 pixels wide and row 0 is the tip. For a rect of Width() and Height() 12,
	// size is 5 and offset runs from 2 to -2, so a down arrow has its tip two pixels below the
	// centre and its 9-pixel base two above. Any direction not listed points right.
	for (int32 i = 0; i < static_cast<int32>(size); i++) {
		float start = -static_cast<float>(i);
		float end = static_cast<float>(i);
		float offset = floorf(size / 2) - static_cast<float>(i);
		switch (direction) {
			case B_UP_ARROW:
				view->FillRect(BRect(centerX + start, centerY - offset, centerX + end,
					centerY - offset));
				break;
			case B_DOWN_ARROW:
				view->FillRect(BRect(centerX + start, centerY + offset, centerX + end,
					centerY + offset));
				break;
			case B_LEFT_ARROW:
				view->FillRect(BRect(centerX - offset, centerY + start, centerX - offset,
					centerY + end));
				break;
			default:
				view->FillRect(BRect(centerX + offset, centerY + start, centerX + offset,
					centerY + end));
				break;
		}
	}
}

float ControlLook::MarkSize(BView* view)
{
	font_height fontHeight;
	view->GetFontHeight(&fontHeight);
	float size = floorf(fontHeight.ascent) + 2;
	// An even size grows by one: an ascent of 11.1 gives 13, an ascent of 12 gives 14 and then 15.
	if (static_cast<int32>(size) % 2 == 0)
		size += 1;
	return size;
}

BRect ControlLook::MarkRect(BView* view, BRect bounds)
{
	float size = MarkSize(view);
	float top = bounds.top + floorf((bounds.Height() + 1 - size) / 2);
	// The - 1 turns a pixel count into an inclusive edge: size 13 in bounds from 0 to 20 covers
	// rows 4 to 16.
	return BRect(bounds.left, top, bounds.left + size - 1, top + size - 1);
}

float ControlLook::LabelLeft(BView* view, BRect markRect)
{
	// The gap grows with the mark: a mark from 0 to 12 puts the label at 12 + 1 + 5 + 1 = 19.
	return markRect.right + 1 + floorf(markRect.Width() * 0.45f) + 1;
}

void ControlLook::GetMarkedLabelSize(BView* view, const char* label, float* width,
	float* height)
{
	// Results are one less than the pixel counts, ready for ResizeTo(). With a 13-pixel mark, a
	// label 40.3 wide and a text height of 15, width is 19 + 41 + 1 = 61 and height is max(13, 17)
	// - 1 = 16.
	float size = MarkSize(view);
	font_height fontHeight;
	view->GetFontHeight(&fontHeight);
	float textHeight = ceilf(fontHeight.ascent) + ceilf(fontHeight.descent);
	if (width != nullptr) {
		*width = size - 1;
		if (label != nullptr && label[0] != '\0') {
			BRect mark(0, 0, size - 1, size - 1);
			*width = LabelLeft(view, mark) + ceilf(view->StringWidth(label)) + 1;
		}
	}
	if (height != nullptr)
		*height = std::max(size, textHeight + 2) - 1;
}

void ControlLook::DrawMarkedLabel(BView* view, bool radio, const char* label,
	rgb_color labelColor, uint32 flags)
{
	BRect bounds = view->Bounds();
	BRect mark = MarkRect(view, bounds);
	if (radio)
		DrawRadioButton(view, mark, flags);
	else
		DrawCheckBox(view, mark, flags);
	// Without a label there is nothing to underline, so focus shows on the mark alone.
	if (label == nullptr || label[0] == '\0')
		return;
	float left = LabelLeft(view, mark);
	BRect labelRect(left, bounds.top, bounds.right, bounds.bottom);
	float baseline = DrawLabel(view, label, labelRect, B_ALIGN_LEFT, labelColor, flags);
	// The underline stops at the right edge of the bounds when the label is wider than the view.
	if ((flags & kFocused) != 0 && (flags & kDisabled) == 0)
		DrawFocusUnderline(view, left, baseline,
			std::min(view->StringWidth(label), bounds.right - left + 1));
}

}  // namespace BPrivate
