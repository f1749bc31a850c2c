/*
 * Holds the label, value, enabled and tracking state that concrete controls share, and turns user
 * input into a message. SetLabel(), SetValue() and SetEnabled() return early when nothing changes;
 * otherwise they store the new state and invalidate. KeyDown() sets the value first and then calls
 * Invoke(), which stamps a copy of the message and hands it to BInvoker. Disabling also ends
 * tracking and gives up the focus.
 */
#include "Control.h"

#include <DisplayAccessible.h>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include <math.h>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	BInvoker(message, nullptr, nullptr),
	fLabel(label)
{
	SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
}

BControl::~BControl() = default;

void BControl::AttachedToWindow()
{
	if (BView* parent = Parent()) {
		SetViewColor(parent->ViewColor());
		SetLowColor(parent->ViewColor());
	} else {
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}
	// A valid target set before attaching is kept; only a missing or no longer valid one is
	// replaced by the window.
	if (!Messenger().IsValid())
		SetTarget(Window());
	BView::AttachedToWindow();
}

void BControl::DetachedFromWindow()
{
	fTracking = false;
	BView::DetachedFromWindow();
}

void BControl::WindowActivated(bool active)
{
	// ShowsFocus() depends on the window being active, so the focused control must redraw its
	// focus mark here.
	if (IsFocus())
		Invalidate();
	BView::WindowActivated(active);
}

void BControl::MakeFocus(bool focus)
{
	if (focus && !fEnabled)
		return;
	if (focus == IsFocus()) {
		BView::MakeFocus(focus);
		return;
	}
	// Lets code that runs inside BView::MakeFocus() learn through IsFocusChanging() that the focus
	// is just moving.
	fFocusChanging = true;
	BView::MakeFocus(focus);
	fFocusChanging = false;
	Invalidate();
}

void BControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (fEnabled && !IsKeyRepeat()) {
			// Any value other than 0 goes to 0, so partial (2) turns off here.
			SetValue(fValue != B_CONTROL_OFF ? B_CONTROL_OFF : B_CONTROL_ON);
			Invoke();
		}
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BControl::SetLabel(const char* label)
{
	// Null and an empty string count as the same label; Label() returns null for both.
	if (fLabel == (label != nullptr ? label : ""))
		return;
	fLabel.SetTo(label);
	Invalidate();
}

const char* BControl::Label() const
{
	return fLabel.Length() > 0 ? fLabel.String() : nullptr;
}

void BControl::SetValue(int32 value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void BControl::SetValueNoUpdate(int32 value)
{
	fValue = value;
}

void BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	if (!enabled) {
		// Saved before the flag is cleared, so that enabling again does not make a control
		// navigable that was not so before.
		fWasNavigable = (Flags() & B_NAVIGABLE) != 0;
		if (fWasNavigable)
			SetFlags(Flags() & ~B_NAVIGABLE);
		if (IsFocus())
			BView::MakeFocus(false);
		fTracking = false;
	} else if (fWasNavigable) {
		SetFlags(Flags() | B_NAVIGABLE);
	}
	Invalidate();
}

void BControl::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	if (width != nullptr)
		*width = ceilf(StringWidth(fLabel.String()));
	if (height != nullptr)
		*height = ceilf(fontHeight.ascent + fontHeight.descent);
}

void BControl::ResizeToPreferred()
{
	float width = 0.0f;
	float height = 0.0f;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

status_t BControl::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	BMessage copy(*message);
	// Adding under an existing name would append a second value, and a plain lookup would still
	// find the old one first.
	copy.RemoveName("when");
	copy.RemoveName("source");
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	return BInvoker::Invoke(&copy);
}

status_t BControl::Archive(BMessage* into, bool deep) const
{
	status_t result = BView::Archive(into, deep);
	if (result != B_OK)
		return result;
	if (fLabel.Length() > 0)
		into->AddString("_label", fLabel.String());
	into->AddInt32("_val", fValue);
	if (!fEnabled)
		into->AddBool("_disable", true);
	if (BMessage* message = Message())
		into->AddMessage("_msg", message);
	return B_OK;
}

bool BControl::ShowsFocus() const
{
	return IsFocus() && Window() != nullptr && Window()->IsActive();
}

bool BControl::IsKeyRepeat() const
{
	BWindow* window = Window();
	if (window == nullptr)
		return false;
	// Outside a key-down message, as when KeyDown() is called directly, the answer is false.
	BMessage* current = window->CurrentMessage();
	if (current == nullptr || current->what != B_KEY_DOWN)
		return false;
	return current->GetInt32("be:key_repeat", 0) > 0;
}

// A control is named by its label; the kinds of control add their role.
void BControl::GetAccessibleNode(display_accessible_node* node) const
{
	node->name = Label() != nullptr ? Label() : "";
	if (Flags() & B_NAVIGABLE)
		node->states |= kAccessibleFocusable;
	if (!IsEnabled())
		node->states |= kAccessibleDisabled;
}

bool BControl::AccessibleActionRequested(const display_accessible_action& action)
{
	if (action.request == kAccessibleDoFocus && !IsEnabled())
		return false;
	return BView::AccessibleActionRequested(action);
}
