#pragma once

// BRadioButton: one choice of a group. The radio buttons that share a
// parent view (or, at the top level, a window) form a group: turning one on
// (by a click, B_SPACE, or SetValue(B_CONTROL_ON)) turns the others off, so
// at most one of them is on. A click on a button invokes it even when it
// was on already; turning a button off never invokes it.
//
// Threads: the window's, like every view.

#include <Control.h>

class BRadioButton : public BControl {
public:
	BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BRadioButton() override;

	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	// Attached already on, it turns the others of its new group off.
	void AttachedToWindow() override;

	// B_CONTROL_ON turns the sibling radio buttons off.
	void SetValue(int32 value) override;

	void GetPreferredSize(float* width, float* height) override;

private:
	void _SetPressed(bool pressed);
	void _TurnOffSiblings();

	bool fPressed = false;
};
