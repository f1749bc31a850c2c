/*
 * Draws one line of text, cut to the view's width, and offers the whole text as a tooltip while it
 * does not fit. Draw shortens a copy, so fText stays whole for the tooltip, the archive and
 * accessibility. Draw and IsTruncated compare the same font width with the same room, so the
 * tooltip appears just when the text is cut.
 */
#include "StringView.h"

#include <DisplayAccessible.h>

#include <Font.h>
#include <Message.h>

#include <math.h>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
	uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	fText(text)
{
}

BStringView::~BStringView() = default;

void BStringView::AttachedToWindow()
{
	if (BView* parent = Parent()) {
		SetViewColor(parent->ViewColor());
		SetLowColor(parent->ViewColor());
	}
	BView::AttachedToWindow();
}

void BStringView::Draw(BRect updateRect)
{
	if (fText.Length() == 0)
		return;
	BRect bounds = Bounds();
	BFont font;
	GetFont(&font);
	font_height fontHeight;
	font.GetHeight(&fontHeight);

	BString text(fText);
	float room = bounds.Width() + 1;
	float width = font.StringWidth(text.String());
	if (width > room) {
		font.TruncateString(&text, B_TRUNCATE_END, room);
		// Measured again, since right and centre alignment need the width of the shortened text.
		width = font.StringWidth(text.String());
	}
	// For a view from 0 to 99 and text 60 wide, x is 0 at the left, 40 at the right and 20
	// centred.
	float x = bounds.left;
	if (fAlignment == B_ALIGN_RIGHT)
		x = bounds.right + 1 - width;
	else if (fAlignment == B_ALIGN_CENTER)
		x = bounds.left + floorf((room - width) / 2);
	float textHeight = ceilf(fontHeight.ascent) + ceilf(fontHeight.descent);
	// Whole pixels throughout: in a view 20 pixels high, ascent 10 and descent 3 leave 7, so the
	// text starts at 3 and the baseline is 13.
	float baseline = bounds.top + floorf((bounds.Height() + 1 - textHeight) / 2)
		+ ceilf(fontHeight.ascent);

	drawing_mode mode = DrawingMode();
	SetDrawingMode(B_OP_OVER);
	DrawString(text.String(), BPoint(x, baseline));
	SetDrawingMode(mode);
}

bool BStringView::IsTruncated() const
{
	if (fText.Length() == 0)
		return false;
	BFont font;
	const_cast<BStringView*>(this)->GetFont(&font);
	return font.StringWidth(fText.String()) > Bounds().Width() + 1;
}

bool BStringView::GetToolTipAt(BPoint where, BString* text)
{
	// A tooltip the base class supplies goes before the cut text.
	if (BView::GetToolTipAt(where, text))
		return true;
	if (!IsTruncated())
		return false;
	*text = fText;
	return true;
}

void BStringView::FrameResized(float newWidth, float newHeight)
{
	// Alignment and truncation depend on the width.
	Invalidate();
	BView::FrameResized(newWidth, newHeight);
}

void BStringView::SetText(const char* text)
{
	// Null counts as empty text here, so setting null on an empty view does not redraw.
	if (fText == (text != nullptr ? text : ""))
		return;
	fText.SetTo(text);
	Invalidate();
}

void BStringView::SetAlignment(alignment flag)
{
	if (flag == fAlignment)
		return;
	fAlignment = flag;
	Invalidate();
}

void BStringView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	Invalidate();
}

void BStringView::SetHighColor(rgb_color color)
{
	if (color == HighColor())
		return;
	BView::SetHighColor(color);
	Invalidate();
}

void BStringView::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	if (width != nullptr)
		*width = ceilf(StringWidth(fText.String()));
	// One less than the pixel rows, as Height() counts: 10 + 3 rows give 12.
	if (height != nullptr)
		*height = ceilf(fontHeight.ascent) + ceilf(fontHeight.descent) - 1;
}

status_t BStringView::Archive(BMessage* into, bool deep) const
{
	status_t result = BView::Archive(into, deep);
	if (result != B_OK)
		return result;
	// Empty text adds no field to the archive.
	if (fText.Length() > 0)
		into->AddString("_text", fText.String());
	into->AddInt32("_align", fAlignment);
	return B_OK;
}

void BStringView::GetAccessibleNode(display_accessible_node* node) const
{
	node->role = kAccessibleLabelRole;
	node->name = fText.String();
}
