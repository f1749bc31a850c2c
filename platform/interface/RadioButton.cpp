/*
 * Draws a labelled radio button and turns a click, Space or an accessibility press into the same
 * two steps: SetValue(B_CONTROL_ON), then Invoke. Turning a button on switches off the other radio
 * buttons under the same parent. A mouse press runs from MouseDown to MouseUp with IsTracking set,
 * while fPressed holds only the pressed look.
 */
#include "RadioButton.h"

#include <DisplayAccessible.h>

#include <ControlLook.h>
#include <Window.h>

using BPrivate::ControlLook;

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label,
	BMessage* message, uint32 resizingMode, uint32 flags)
	:
	BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() = default;

void BRadioButton::Draw(BRect updateRect)
{
	uint32 flags = 0;
	if (!IsEnabled())
		flags |= ControlLook::kDisabled;
	if (Value() != B_CONTROL_OFF)
		flags |= ControlLook::kMarked;
	if (fPressed)
		flags |= ControlLook::kPressed;
	if (ShowsFocus())
		flags |= ControlLook::kFocused;
	rgb_color labelColor = HighColor();
	PushState();
	ControlLook::DrawMarkedLabel(this, true, Label(), labelColor, flags);
	PopState();
}

void BRadioButton::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	_SetPressed(true);
	// Keeps pointer events coming while the button is held, even outside the view, so that MouseUp
	// can end the tracking.
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BRadioButton::MouseUp(BPoint where)
{
	if (!IsTracking())
		return;
	SetTracking(false);
	_SetPressed(false);
	// A release outside the bounds cancels the press. IsEnabled is asked again because the control
	// may have been disabled meanwhile.
	if (IsEnabled() && Bounds().Contains(where)) {
		SetValue(B_CONTROL_ON);
		Invoke();
	}
}

void BRadioButton::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (IsTracking())
		_SetPressed(Bounds().Contains(where));
}

void BRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && bytes[0] == B_SPACE) {
		// A held Space acts once: its repeats are swallowed by the return below.
		if (IsEnabled() && !IsKeyRepeat()) {
			SetValue(B_CONTROL_ON);
			Invoke();
		}
		return;
	}
	if (numBytes == 1 && bytes[0] == B_ENTER) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BRadioButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	// If turned on before it was attached, the button may have had no siblings to switch off yet.
	if (Value() != B_CONTROL_OFF)
		_TurnOffSiblings();
}

void BRadioButton::SetValue(int32 value)
{
	// Any value other than off counts as on.
	if (value != B_CONTROL_OFF)
		value = B_CONTROL_ON;
	BControl::SetValue(value);
	if (value == B_CONTROL_ON)
		_TurnOffSiblings();
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
	ControlLook::GetMarkedLabelSize(this, Label(), width, height);
}

void BRadioButton::_SetPressed(bool pressed)
{
	// MouseMoved calls this on each move while tracking, so an unchanged state must not cause a
	// redraw.
	if (pressed == fPressed)
		return;
	fPressed = pressed;
	Invalidate();
}

void BRadioButton::_TurnOffSiblings()
{
	// Without a parent view the siblings are the window's own children; with neither, count stays
	// 0 and the loop is skipped.
	BView* parent = Parent();
	BWindow* window = Window();
	int32 count = 0;
	if (parent != nullptr)
		count = parent->CountChildren();
	else if (window != nullptr)
		count = window->CountChildren();
	for (int32 i = 0; i < count; i++) {
		BView* sibling = parent != nullptr ? parent->ChildAt(i) : window->ChildAt(i);
		if (sibling == this)
			continue;
		auto* radio = dynamic_cast<BRadioButton*>(sibling);
		if (radio != nullptr && radio->Value() != B_CONTROL_OFF)
			radio->BControl::SetValue(B_CONTROL_OFF);
	}
}

void BRadioButton::GetAccessibleNode(display_accessible_node* node) const
{
	BControl::GetAccessibleNode(node);
	node->role = kAccessibleRadioButtonRole;
	node->actions |= kAccessiblePress;
	node->states |= kAccessibleCheckable;
	if (Value() == B_CONTROL_ON)
		node->states |= kAccessibleChecked;
}

bool BRadioButton::AccessibleActionRequested(const display_accessible_action& action)
{
	if (action.request == kAccessibleDoPress) {
		if (!IsEnabled())
			return false;
		SetValue(B_CONTROL_ON);
		Invoke();
		return true;
	}
	return BControl::AccessibleActionRequested(action);
}
