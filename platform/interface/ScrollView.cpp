/*
 * Wraps a target view in a border with optional scroll bars at its right and bottom edges. The
 * constructor sizes the view around the target's frame, adopts the target as a child ahead of the
 * bars and lets _Layout place them inside the bounds; SetBorder and SetTarget go through _Layout
 * again. _FrameAround and _Layout are opposite sums over the same border width and bar overlap, so
 * a change to one needs the matching change in the other. The corner between two bars is painted
 * before the children and the border after them.
 */
#include "ScrollView.h"

#include <ControlLook.h>
#include <ScrollBar.h>

#include <algorithm>

using BPrivate::ControlLook;

namespace {

// A bar covers B_V_SCROLL_BAR_WIDTH + 1 pixels across. With a border, its
// outer edge line lies on the border's outer line (the bar's own frame line
// stands in for the border there).
float Overlap(border_style border)
{
	return border == B_NO_BORDER ? 0.0f : 1.0f;
}

}  // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	:
	BView(_FrameAround(target, border, horizontal, vertical), name, resizingMode,
		_Flags(flags)),
	fTarget(target),
	fBorder(border)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	if (fTarget != nullptr) {
		// _FrameAround has already read the target's frame in the initializer list, while the
		// target still had its place in the old parent, so it can be detached now.
		fTarget->RemoveSelf();
		AddChild(fTarget);
	}
	if (horizontal) {
		fHorizontalBar = new BScrollBar(BRect(0, 0, 20, B_H_SCROLL_BAR_HEIGHT), "_HSB_",
			fTarget, 0, 0, B_HORIZONTAL);
		AddChild(fHorizontalBar);
	}
	if (vertical) {
		fVerticalBar = new BScrollBar(BRect(0, 0, B_V_SCROLL_BAR_WIDTH, 20), "_VSB_",
			fTarget, 0, 0, B_VERTICAL);
		AddChild(fVerticalBar);
	}
	// The bars were made with provisional rectangles; they get their real place and length here,
	// once it is settled which of them exist.
	_Layout();
	if (fTarget != nullptr)
		fTarget->TargetedByScrollView(this);
}

BScrollView::~BScrollView()
{
	// The children go in order, the target first: the bars must not point
	// at it by then.
	if (fHorizontalBar != nullptr)
		fHorizontalBar->SetTarget(static_cast<BView*>(nullptr));
	if (fVerticalBar != nullptr)
		fVerticalBar->SetTarget(static_cast<BView*>(nullptr));
}

BRect BScrollView::_FrameAround(BView* target, border_style border, bool horizontal,
	bool vertical)
{
	BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 20, 20);
	float width = ControlLook::BorderWidth(border);
	float overlap = Overlap(border);
	frame.InsetBy(-width, -width);
	// With a border width of 1 and a vertical bar, a target of width 100 gets a frame of width 100
	// + 2 + B_V_SCROLL_BAR_WIDTH, because the bar shares one pixel with the border. Without a
	// border it is 100 + B_V_SCROLL_BAR_WIDTH + 1.
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH + 1 - overlap;
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT + 1 - overlap;
	return frame;
}

uint32 BScrollView::_Flags(uint32 flags)
{
	// The border is drawn after the children, over the bars' outer lines, so
	// that a highlighted border runs all the way round.
	return flags | B_WILL_DRAW | B_FRAME_EVENTS | B_DRAW_ON_CHILDREN;
}

void BScrollView::_Layout()
{
	BRect bounds = Bounds();
	float border = ControlLook::BorderWidth(fBorder);
	float overlap = Overlap(fBorder);
	// With a border width of 2 and a right bound of 120, a target without a bar ends at 118, while
	// a bar ends at 119, one pixel into the border.
	float outerRight = bounds.right - border + overlap;
	float outerBottom = bounds.bottom - border + overlap;

	BRect target(bounds.left + border, bounds.top + border, bounds.right - border,
		bounds.bottom - border);
	if (fVerticalBar != nullptr)
		target.right = outerRight - B_V_SCROLL_BAR_WIDTH - 1;
	if (fHorizontalBar != nullptr)
		target.bottom = outerBottom - B_H_SCROLL_BAR_HEIGHT - 1;

	// With both bars, each stops at the target's edge and leaves the corner square that
	// _CornerRect describes; a single bar runs on to the outer edge.
	if (fVerticalBar != nullptr) {
		BRect bar(target.right + 1, bounds.top + border - overlap, outerRight,
			fHorizontalBar != nullptr ? target.bottom : outerBottom);
		fVerticalBar->MoveTo(bar.LeftTop());
		fVerticalBar->ResizeTo(bar.Width(), bar.Height());
	}
	if (fHorizontalBar != nullptr) {
		BRect bar(bounds.left + border - overlap, target.bottom + 1,
			fVerticalBar != nullptr ? target.right : outerRight, outerBottom);
		fHorizontalBar->MoveTo(bar.LeftTop());
		fHorizontalBar->ResizeTo(bar.Width(), bar.Height());
	}
	if (fTarget != nullptr) {
		fTarget->MoveTo(target.LeftTop());
		// Bounds smaller than the border and bars together give negative sizes, which are raised
		// to 0 here.
		fTarget->ResizeTo(std::max(0.0f, target.Width()), std::max(0.0f, target.Height()));
	}
}

BRect BScrollView::_CornerRect() const
{
	// A default BRect is invalid, which is how Draw learns that there is no corner to paint.
	if (fVerticalBar == nullptr || fHorizontalBar == nullptr)
		return BRect();
	BRect vertical = fVerticalBar->Frame();
	BRect horizontal = fHorizontalBar->Frame();
	return BRect(vertical.left, horizontal.top, vertical.right, horizontal.bottom);
}

void BScrollView::AttachedToWindow()
{
	if (BView* parent = Parent())
		SetViewColor(parent->ViewColor());
	BView::AttachedToWindow();
}

void BScrollView::Draw(BRect updateRect)
{
	BRect corner = _CornerRect();
	if (!corner.IsValid())
		return;
	// The square between two bars, with the bars' lines round it.
	PushState();
	rgb_color panel = ControlLook::Panel();
	SetHighColor(tint_color(panel, 1.06f));
	FillRect(corner);
	SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
	StrokeRect(BRect(corner.left - 1, corner.top - 1, corner.right, corner.bottom));
	PopState();
}

void BScrollView::DrawAfterChildren(BRect updateRect)
{
	PushState();
	ControlLook::DrawBorder(this, Bounds(), fBorder, fHighlighted);
	PopState();
}

void BScrollView::FrameResized(float newWidth, float newHeight)
{
	// The border and the corner move with the size.
	Invalidate();
	BView::FrameResized(newWidth, newHeight);
}

BScrollBar* BScrollView::ScrollBar(orientation direction) const
{
	return direction == B_VERTICAL ? fVerticalBar : fHorizontalBar;
}

void BScrollView::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	fBorder = border;
	_Layout();
	Invalidate();
}

status_t BScrollView::SetBorderHighlighted(bool highlighted)
{
	// Without a border there is nothing to highlight, so the call is refused and the stored state
	// stays as it was.
	if (fBorder == B_NO_BORDER)
		return B_ERROR;
	if (highlighted == fHighlighted)
		return B_OK;
	fHighlighted = highlighted;
	Invalidate();
	return B_OK;
}

void BScrollView::SetTarget(BView* target)
{
	if (target == fTarget)
		return;
	if (fTarget != nullptr)
		RemoveChild(fTarget);
	fTarget = target;
	if (fTarget != nullptr) {
		fTarget->RemoveSelf();
		// Inserting before the first child keeps the target ahead of the bars, the order that the
		// constructor sets up and the destructor relies on.
		AddChild(fTarget, ChildAt(0));
	}
	if (fHorizontalBar != nullptr)
		fHorizontalBar->SetTarget(fTarget);
	if (fVerticalBar != nullptr)
		fVerticalBar->SetTarget(fTarget);
	_Layout();
	if (fTarget != nullptr)
		fTarget->TargetedByScrollView(this);
	Invalidate();
}

void BScrollView::GetPreferredSize(float* width, float* height)
{
	float targetWidth = 20.0f;
	float targetHeight = 20.0f;
	if (fTarget != nullptr)
		fTarget->GetPreferredSize(&targetWidth, &targetHeight);
	BRect frame = _FrameAround(nullptr, fBorder, fHorizontalBar != nullptr,
		fVerticalBar != nullptr);
	// _FrameAround grew a 20 x 20 frame; swap in the target's size.
	if (width != nullptr)
		*width = frame.Width() - 20.0f + targetWidth;
	if (height != nullptr)
		*height = frame.Height() - 20.0f + targetHeight;
}
