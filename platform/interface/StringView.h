#pragma once

// BStringView: one line of text that the user cannot change. The text is
// drawn in the view's high colour and font, centred vertically and aligned
// left, right or centred across the view; text wider than the view ends in
// an ellipsis, and then shows whole as the view's tooltip (unless the view
// was given a tooltip of its own). The view and low colours follow the
// parent's when the view is attached.
//
// Threads: the window's, like every view.

#include <String.h>
#include <View.h>

class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	~BStringView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	void FrameResized(float newWidth, float newHeight) override;
	bool GetToolTipAt(BPoint where, BString* text) override;
	// Whether the text is wider than the view (drawn cut).
	bool IsTruncated() const;

	// Redraws when the text changes.
	void SetText(const char* text);
	const char* Text() const { return fText.String(); }
	void SetAlignment(alignment flag);
	alignment Alignment() const { return fAlignment; }

	// Redraw with the new font or colour.
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
	void SetHighColor(rgb_color color) override;
	using BView::SetHighColor;

	// The text's width and the font's line height, as Width() and Height()
	// count.
	void GetPreferredSize(float* width, float* height) override;

	status_t Archive(BMessage* into, bool deep = true) const override;

private:
	BString fText;
	alignment fAlignment = B_ALIGN_LEFT;
};
