#pragma once

// BBox: a frame that groups other views, with an optional label (text or a
// view, such as a check box) set into its top edge. B_FANCY_BORDER is an
// etched groove two pixels wide, B_PLAIN_BORDER a single line, B_NO_BORDER
// none. The view and low colours follow the parent's when the box is
// attached; a box's children are ordinary child views.
//
// Threads: the window's, like every view. The box deletes a label view with
// its other children.

#include <String.h>
#include <View.h>

class BBox : public BView {
public:
	BBox(BRect frame, const char* name = nullptr,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
		border_style border = B_FANCY_BORDER);
	~BBox() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	void FrameResized(float newWidth, float newHeight) override;

	virtual void SetBorder(border_style border);
	border_style Border() const { return fBorder; }

	// A text label (null: none); replaces a label view.
	void SetLabel(const char* label);
	// A view as the label, placed at the top left; the box owns it. Null
	// removes the label.
	status_t SetLabel(BView* viewLabel);
	const char* Label() const;
	BView* LabelView() const { return fLabelView; }

	// How far the top edge is pushed down by a label (0 without one).
	float TopBorderOffset();
	// The box's bounds less its border (and label).
	BRect InnerFrame();

	void GetPreferredSize(float* width, float* height) override;

	status_t Archive(BMessage* into, bool deep = true) const override;

private:
	float _LabelHeight();
	// The line of the top edge, in the middle of the label.
	float _TopLine();
	void _PlaceLabelView();

	BString fLabel;
	BView* fLabelView = nullptr;
	border_style fBorder;
};
