#pragma once

// BScrollView: a frame around a target view with scroll bars beside it. The
// scroll view is made around the target's frame: it grows by its border on
// every side and by the scroll bars at the right and bottom, takes the
// target's place in the parent, and makes the target its own child. The
// scroll bars aim at the target; the target sets their range and
// proportion as its content changes (a plain view's bars start disabled,
// with the range 0 .. 0).
//
// Borders: B_FANCY_BORDER (two pixels, etched), B_PLAIN_BORDER (one line)
// or B_NO_BORDER. A highlighted border (SetBorderHighlighted, used by a
// target that has the keyboard focus) is drawn in the accent colour.
//
// Threads: the window's, like every view. The scroll view deletes the
// target and the scroll bars with its other children.

#include <View.h>

class BScrollBar;

class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = 0,
		bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	~BScrollView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void DrawAfterChildren(BRect updateRect) override;
	void FrameResized(float newWidth, float newHeight) override;

	// The bar of that axis, or null when the scroll view has none.
	BScrollBar* ScrollBar(orientation direction) const;

	// Moves the target and the bars to fit the new border.
	virtual void SetBorder(border_style border);
	border_style Border() const { return fBorder; }
	status_t SetBorderHighlighted(bool highlighted);
	bool IsBorderHighlighted() const { return fHighlighted; }

	// Replaces the target (the old one is removed, not deleted, and
	// returned to nobody: the caller owns it again). The new one is fitted
	// into the scroll view.
	void SetTarget(BView* target);
	BView* Target() const { return fTarget; }

	void GetPreferredSize(float* width, float* height) override;

private:
	static BRect _FrameAround(BView* target, border_style border, bool horizontal,
		bool vertical);
	static uint32 _Flags(uint32 flags);
	// Places the target and the bars inside the bounds.
	void _Layout();
	BRect _CornerRect() const;

	BView* fTarget;
	BScrollBar* fHorizontalBar = nullptr;
	BScrollBar* fVerticalBar = nullptr;
	border_style fBorder;
	bool fHighlighted = false;
};
