#pragma once

// BControl: a view that the user sets to a value (a button pressed, a box
// checked) and that sends its message when that happens. A control has a
// label, an int32 value, an enabled state, and a message and target (it is
// a BInvoker). Invoke() sends a copy of the message with "when" (int64,
// system_time()) and "source" (pointer, the control) added; a control with
// no target of its own when it is attached aims at its window.
//
// Threads: as every view, a control lives on its window's thread. Mouse
// tracking is asynchronous (driven by the moves and the release the window
// sends it), never a loop.
//
// The label colour is the view's high colour (the control text colour
// unless SetHighColor changes it); the view and low colours follow the
// parent's when the control is attached.

#include <Invoker.h>
#include <String.h>
#include <View.h>

enum : int32 {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
	B_CONTROL_PARTIALLY_ON = 2,
};

class BControl : public BView, public BInvoker {
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	~BControl() override;

	void AttachedToWindow() override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void DetachedFromWindow() override;
	void WindowActivated(bool active) override;
	void MakeFocus(bool focus = true) override;
	// B_SPACE and B_ENTER toggle the value and invoke (for an enabled
	// control, not for repeats); other keys go to BView (navigation).
	void KeyDown(const char* bytes, int32 numBytes) override;

	virtual void SetLabel(const char* label);
	const char* Label() const;

	// Redraws when the value changes.
	virtual void SetValue(int32 value);
	int32 Value() const { return fValue; }
	// Sets the value without drawing.
	void SetValueNoUpdate(int32 value);

	// A disabled control draws dimmed, takes no input and is left out of
	// keyboard navigation.
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }

	void GetPreferredSize(float* width, float* height) override;
	void ResizeToPreferred() override;

	status_t Invoke(BMessage* message = nullptr) override;

	status_t Archive(BMessage* into, bool deep = true) const override;

protected:
	bool IsFocusChanging() const { return fFocusChanging; }
	bool IsTracking() const { return fTracking; }
	void SetTracking(bool tracking) { fTracking = tracking; }

	// True when the window is active and this control has the focus: the
	// focus mark is drawn then.
	bool ShowsFocus() const;
	// True while the current B_KEY_DOWN is an automatic repeat.
	bool IsKeyRepeat() const;

private:
	BString fLabel;
	int32 fValue = B_CONTROL_OFF;
	bool fEnabled = true;
	bool fTracking = false;
	bool fFocusChanging = false;
	// Whether B_NAVIGABLE was set before the control was disabled.
	bool fWasNavigable = false;
};
