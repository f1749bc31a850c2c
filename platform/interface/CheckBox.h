#pragma once

// BCheckBox: a square mark with a label at its right. A click anywhere on
// the control (press and release inside), or B_SPACE while it has the
// focus, toggles the value between B_CONTROL_OFF and B_CONTROL_ON and
// invokes. B_CONTROL_PARTIALLY_ON is shown as a bar and may be set by the
// program; a click turns it on.
//
// Threads: the window's, like every view.

#include <Control.h>

class BCheckBox : public BControl {
public:
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BCheckBox() override;

	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;

	void GetPreferredSize(float* width, float* height) override;

private:
	void _SetPressed(bool pressed);

	bool fPressed = false;
};
