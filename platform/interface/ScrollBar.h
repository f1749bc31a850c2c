#pragma once

// BScrollBar: scrolls a target view along one axis. The value (a float
// between the range's minimum and maximum) is the target's scroll position
// on that axis: changing the value scrolls the target (ValueChanged), and a
// target scrolled by other means (BView::ScrollTo) moves the value with it.
// The proportion (0 to 1) is the part of the content the target shows and
// sets the length of the thumb.
//
// Input: the arrows at both ends step by the small step, a press in the
// trough pages by the large step towards the pointer, both repeating while
// the button is held (driven by a message runner, never a loop); the thumb
// can be dragged; the wheel moves three small steps a notch. A range whose
// minimum equals its maximum disables the bar.
//
// Threads: the window's, like every view.

#include <String.h>
#include <View.h>

#include <memory>

class BMessageRunner;

class BScrollBar : public BView {
public:
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
		orientation direction);
	~BScrollBar() override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void FrameResized(float newWidth, float newHeight) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	// Handles the wheel and the repeat of a held arrow or trough.
	void MessageReceived(BMessage* message) override;

	// Called whenever the value changed (by the user or the program). The
	// default scrolls the target there.
	virtual void ValueChanged(float newValue);

	// Clamped to the range; redraws and calls ValueChanged when it changes.
	void SetValue(float value);
	float Value() const { return fValue; }
	// Clamped to 0 .. 1.
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }
	// A maximum below the minimum is taken as the minimum. The value is
	// clamped to the new range.
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	// Negative steps are taken as 0.
	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;

	// Aims at a view (null: none). A view already served by another scroll
	// bar on this axis is taken from it.
	void SetTarget(BView* target);
	// Aims at the view of that name in the window (when attached).
	void SetTarget(const char* targetName);
	BView* Target() const { return fTarget; }
	orientation Orientation() const { return fOrientation; }

	// B_V_SCROLL_BAR_WIDTH across, the frame's length along.
	void GetPreferredSize(float* width, float* height) override;

private:
	enum Part {
		kNoPart,
		kDecrementArrow,
		kIncrementArrow,
		kPageDecrement,
		kPageIncrement,
		kThumb,
	};

	void _ScrollTargetMoved(orientation direction, float value) override;
	void _DetachTarget();

	float _Along(BPoint point) const;
	float _Length() const;
	float _ArrowSize() const;
	BRect _ArrowRect(bool decrement) const;
	// Start and end of the trough and the thumb, along the bar.
	void _GetTrough(float* start, float* end) const;
	void _GetThumb(float* start, float* end) const;
	BRect _AlongRect(float start, float end) const;
	Part _PartAt(BPoint where) const;
	bool _IsEnabled() const { return fMax > fMin; }
	// One step of the arrow or trough being held (none while the pointer
	// is off it).
	void _StepHeld();
	void _StartRepeat();
	void _StopRepeat();

	float fMin;
	float fMax;
	float fValue;
	float fProportion = 0.0f;
	float fSmallStep = 1.0f;
	float fLargeStep = 10.0f;
	orientation fOrientation;
	BView* fTarget = nullptr;
	BString fTargetName;

	Part fHeldPart = kNoPart;
	bool fHeldInside = false;
	float fGrabOffset = 0.0f;     // pointer to thumb start, while dragging
	float fPointer = 0.0f;         // where the pointer is along the bar
	bool fThumbHovered = false;
	std::unique_ptr<BMessageRunner> fRepeatRunner;
	bool fRepeatStarted = false;
};
