/*
 * Draws a frame whose top edge runs through the middle of a label, and works out the room the
 * frame leaves inside. The label is either text in fLabel, which Draw() paints itself, or a child
 * view in fLabelView, for which Draw() only clears the border. _LabelHeight() answers for both
 * kinds, and the top line, the inner frame and the preferred height are derived from it, so they
 * stay in step.
 */
#include "Box.h"

#include <DisplayAccessible.h>

#include <ControlLook.h>
#include <Font.h>
#include <Message.h>

#include <algorithm>
#include <math.h>

using BPrivate::ControlLook;

namespace {

// Room left of the label and around its text.
constexpr float kLabelInset = 8.0f;
constexpr float kLabelGap = 3.0f;

}  // namespace

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	border_style border)
	:
	BView(frame, name, resizingMode, flags),
	fBorder(border)
{
}

BBox::~BBox() = default;

void BBox::AttachedToWindow()
{
	// Draw() clears the label's gap with the view colour, so taking the parent's colour makes the
	// gap blend into what surrounds the box.
	if (BView* parent = Parent()) {
		SetViewColor(parent->ViewColor());
		SetLowColor(parent->ViewColor());
	}
	BView::AttachedToWindow();
}

float BBox::_LabelHeight()
{
	if (fLabelView != nullptr)
		return fLabelView->Bounds().Height() + 1;
	if (fLabel.Length() == 0)
		return 0.0f;
	// Counted in whole pixels: an ascent of 9.2 and a descent of 2.6 give 10 + 3 = 13. _TopLine()
	// then puts the edge at 6, and InnerFrame() starts at 13, just below the label.
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	return ceilf(fontHeight.ascent) + ceilf(fontHeight.descent);
}

float BBox::_TopLine()
{
	float labelHeight = _LabelHeight();
	if (labelHeight == 0.0f)
		return Bounds().top;
	return Bounds().top + floorf(labelHeight / 2);
}

float BBox::TopBorderOffset()
{
	float labelHeight = _LabelHeight();
	if (labelHeight == 0.0f)
		return 0.0f;
	return _TopLine() - Bounds().top;
}

BRect BBox::InnerFrame()
{
	BRect frame = Bounds();
	float border = ControlLook::BorderWidth(fBorder);
	frame.InsetBy(border, border);
	float labelHeight = _LabelHeight();
	if (labelHeight > 0.0f)
		frame.top = std::max(frame.top, Bounds().top + labelHeight);
	return frame;
}

void BBox::Draw(BRect updateRect)
{
	PushState();
	BRect bounds = Bounds();
	BRect frame = bounds;
	frame.top = _TopLine();
	ControlLook::DrawBorder(this, frame, fBorder);

	if (fLabelView == nullptr && fLabel.Length() > 0) {
		// The label sits in a gap of the top edge.
		float room = bounds.Width() + 1 - 2 * kLabelInset - 2 * kLabelGap;
		BString label(fLabel);
		if (room > 0 && StringWidth(label.String()) > room) {
			BFont font;
			GetFont(&font);
			font.TruncateString(&label, B_TRUNCATE_END, room);
		}
		float width = ceilf(StringWidth(label.String()));
		float height = _LabelHeight();
		// A label 40 wide gives a gap from 8 to 53: 46 pixels, the text and 3 on each side. It is
		// filled after the border is drawn, since the fill is what breaks the line.
		BRect gap(bounds.left + kLabelInset, bounds.top,
			bounds.left + kLabelInset + width + 2 * kLabelGap - 1, bounds.top + height - 1);
		SetHighColor(ViewColor());
		FillRect(gap);
		rgb_color text = ui_color(B_PANEL_TEXT_COLOR);
		ControlLook::DrawLabel(this, label.String(),
			BRect(gap.left + kLabelGap, gap.top, gap.right, gap.bottom), B_ALIGN_LEFT,
			text, 0);
	} else if (fLabelView != nullptr) {
		BRect gap = fLabelView->Frame();
		gap.left -= kLabelGap;
		gap.right += kLabelGap;
		SetHighColor(ViewColor());
		FillRect(gap & bounds);
	}
	PopState();
}

void BBox::FrameResized(float newWidth, float newHeight)
{
	// The border runs along every edge: redraw it all.
	Invalidate();
	BView::FrameResized(newWidth, newHeight);
}

void BBox::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	fBorder = border;
	Invalidate();
}

void BBox::SetLabel(const char* label)
{
	if (fLabelView != nullptr) {
		// The field is cleared first, so nothing that runs during the removal finds the old view
		// through it. RemoveChild() only detaches the view, which leaves the delete to the box.
		BView* old = fLabelView;
		fLabelView = nullptr;
		RemoveChild(old);
		delete old;
	}
	fLabel.SetTo(label);
	Invalidate();
}

status_t BBox::SetLabel(BView* viewLabel)
{
	if (viewLabel == fLabelView)
		return B_OK;
	// Refused before anything changes, so the present label stays and the caller keeps the view.
	if (viewLabel != nullptr && viewLabel->Parent() != nullptr)
		return B_BAD_VALUE;
	if (fLabelView != nullptr) {
		BView* old = fLabelView;
		fLabelView = nullptr;
		RemoveChild(old);
		delete old;
	}
	fLabel.SetTo(nullptr);
	fLabelView = viewLabel;
	if (fLabelView != nullptr) {
		_PlaceLabelView();
		// Goes in ahead of the present first child. _PlaceLabelView() has put it at 8 + 3 = 11
		// from the left, where a text label would start.
		AddChild(fLabelView, ChildAt(0));
	}
	Invalidate();
	return B_OK;
}

void BBox::_PlaceLabelView()
{
	fLabelView->MoveTo(Bounds().left + kLabelInset + kLabelGap, Bounds().top);
}

const char* BBox::Label() const
{
	return fLabel.Length() > 0 ? fLabel.String() : nullptr;
}

void BBox::GetPreferredSize(float* width, float* height)
{
	float border = ControlLook::BorderWidth(fBorder);
	float labelWidth = 0.0f;
	if (fLabelView != nullptr)
		labelWidth = fLabelView->Bounds().Width() + 1;
	else if (fLabel.Length() > 0)
		labelWidth = ceilf(StringWidth(fLabel.String()));
	// Sizes count one less than the pixels covered: a label 60 wide asks for 60 + 16 + 6 - 1 = 81.
	// The children are not measured.
	if (width != nullptr)
		*width = std::max(2 * border, labelWidth + 2 * kLabelInset + 2 * kLabelGap) - 1;
	if (height != nullptr)
		*height = std::max(2 * border, _LabelHeight() + border) - 1;
}

status_t BBox::Archive(BMessage* into, bool deep) const
{
	status_t result = BView::Archive(into, deep);
	if (result != B_OK)
		return result;
	if (fLabel.Length() > 0)
		into->AddString("_label", fLabel.String());
	if (fBorder != B_FANCY_BORDER)
		into->AddInt32("_style", fBorder);
	return B_OK;
}

// A box with a label is a named group; a plain frame is nothing of its own.
void BBox::GetAccessibleNode(display_accessible_node* node) const
{
	// Label() is also null when the label is a view, so such a box is not reported as a group
	// either.
	if (Label() == nullptr || Label()[0] == '\0')
		return;
	node->role = kAccessibleGroupRole;
	node->name = Label();
}
