/*
 * Turns mouse, keyboard and accessibility input into the same step: change the value, then call
 * Invoke(). A mouse press starts tracking, moves keep fPressed in step with the pointer, and the
 * release decides whether the value changes. Draw() only translates the current state into
 * ControlLook flags, so a change of state shows once the view is invalidated.
 */
#include "CheckBox.h"

#include <DisplayAccessible.h>

#include <ControlLook.h>

using BPrivate::ControlLook;

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	:
	BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

void BCheckBox::Draw(BRect updateRect)
{
	uint32 flags = 0;
	if (!IsEnabled())
		flags |= ControlLook::kDisabled;
	if (Value() == B_CONTROL_ON)
		flags |= ControlLook::kMarked;
	else if (Value() == B_CONTROL_PARTIALLY_ON)
		flags |= ControlLook::kPartlyMarked;
	if (fPressed)
		flags |= ControlLook::kPressed;
	if (ShowsFocus())
		flags |= ControlLook::kFocused;
	rgb_color labelColor = HighColor();
	PushState();
	ControlLook::DrawMarkedLabel(this, false, Label(), labelColor, flags);
	PopState();
}

void BCheckBox::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	_SetPressed(true);
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BCheckBox::MouseUp(BPoint where)
{
	// Tracking is also cleared by SetEnabled(false) and on detaching, so a release after either
	// changes nothing.
	if (!IsTracking())
		return;
	SetTracking(false);
	_SetPressed(false);
	if (IsEnabled() && Bounds().Contains(where)) {
		// Anything but B_CONTROL_ON becomes B_CONTROL_ON, so partial (2) goes to 1, not 0. The
		// value is set before Invoke() so that a receiver reading it finds the new state.
		SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
		Invoke();
	}
}

void BCheckBox::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (IsTracking())
		_SetPressed(Bounds().Contains(where));
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && bytes[0] == B_SPACE) {
		// Handled here because BControl::KeyDown() would turn partial (2) off. Repeats are
		// swallowed, so a held key toggles once.
		if (IsEnabled() && !IsKeyRepeat()) {
			SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
			Invoke();
		}
		return;
	}
	// B_ENTER is left to the window (its default button).
	if (numBytes == 1 && bytes[0] == B_ENTER) {
		// Skips BControl::KeyDown(), which would toggle on B_ENTER.
		BView::KeyDown(bytes, numBytes);
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
	ControlLook::GetMarkedLabelSize(this, Label(), width, height);
}

void BCheckBox::_SetPressed(bool pressed)
{
	if (pressed == fPressed)
		return;
	fPressed = pressed;
	Invalidate();
}

void BCheckBox::GetAccessibleNode(display_accessible_node* node) const
{
	BControl::GetAccessibleNode(node);
	node->role = kAccessibleCheckBoxRole;
	node->actions |= kAccessiblePress | kAccessibleToggle;
	node->states |= kAccessibleCheckable;
	if (Value() == B_CONTROL_ON)
		node->states |= kAccessibleChecked;
}

bool BCheckBox::AccessibleActionRequested(const display_accessible_action& action)
{
	if (action.request == kAccessibleDoPress || action.request == kAccessibleDoToggle) {
		if (!IsEnabled())
			return false;
		SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
		Invoke();
		return true;
	}
	return BControl::AccessibleActionRequested(action);
}
