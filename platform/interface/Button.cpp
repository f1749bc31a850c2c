/*
 * Turns mouse, keyboard and accessibility input into Invoke(), and draws the button from its
 * current state. A press starts tracking, moves switch the value as the pointer leaves and
 * returns, and a release inside invokes. Being the default button is recorded twice: the window
 * keeps the pointer and fIsDefault keeps the look, with BWindow::SetDefaultButton() changing both
 * together. fWantsDefault holds a request made before there is a window, until AttachedToWindow()
 * carries it out.
 */
#include "Button.h"

#include <DisplayAccessible.h>

#include <ControlLook.h>
#include <Font.h>
#include <Window.h>

#include <algorithm>
#include <math.h>

using BPrivate::ControlLook;

namespace {

constexpr float kMinimumWidth = 75.0f;
constexpr float kLabelPadding = 12.0f;
// Frame, inner ring and a little air above and below the text.
constexpr float kVerticalPadding = 10.0f;

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	:
	BControl(_AtLeastPreferredHeight(frame), name, label, message, resizingMode, flags)
{
}

BButton::~BButton()
{
	// The window must not keep a pointer to a deleted button. Its record is cleared directly,
	// because SetDefaultButton() would also redraw this button while it is being destroyed.
	BWindow* window = Window();
	if (window != nullptr && window->DefaultButton() == this)
		window->_SetDefaultButton(nullptr, nullptr);
}

BRect BButton::_AtLeastPreferredHeight(BRect frame)
{
	// This runs before the base class is constructed, so the button has no font of its own to ask
	// yet. A frame that is already tall enough is left as it is.
	font_height fontHeight;
	be_plain_font->GetHeight(&fontHeight);
	float height = _PreferredHeight(fontHeight);
	if (frame.Height() < height)
		frame.bottom = frame.top + height;
	return frame;
}

// With an ascent of 9.2 and a descent of 2.6 this is 10 + 3 + 10 - 1 = 22, which covers 23 pixels.
float BButton::_PreferredHeight(const font_height& fontHeight)
{
	// As Height() counts: one less than the pixels covered.
	return ceilf(fontHeight.ascent) + ceilf(fontHeight.descent) + kVerticalPadding - 1;
}

void BButton::Draw(BRect updateRect)
{
	uint32 flags = 0;
	if (!IsEnabled())
		flags |= ControlLook::kDisabled;
	if (Value() != B_CONTROL_OFF)
		flags |= ControlLook::kPressed;
	if (ShowsFocus())
		flags |= ControlLook::kFocused;
	if (fIsDefault)
		flags |= ControlLook::kDefault;
	if (fHovered && !IsTracking())
		flags |= ControlLook::kHovered;

	// Read before the button is drawn, so the label gets the view's own high colour whatever the
	// drawing leaves set.
	rgb_color labelColor = HighColor();
	PushState();
	BRect bounds = Bounds();
	ControlLook::DrawButton(this, bounds, flags);

	// The label, shortened to fit between the paddings.
	BString label(Label() != nullptr ? Label() : "");
	float room = bounds.Width() + 1 - 2 * 6.0f;
	if (StringWidth(label.String()) > room) {
		BFont font;
		GetFont(&font);
		font.TruncateString(&label, B_TRUNCATE_END, room);
	}
	ControlLook::DrawLabel(this, label.String(), bounds, B_ALIGN_CENTER, labelColor, flags);
	PopState();
}

void BButton::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	SetValue(B_CONTROL_ON);
	// Keeps moves and the release coming while the pointer is outside the button; without them it
	// could stay pressed.
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BButton::MouseUp(BPoint where)
{
	if (!IsTracking())
		return;
	SetTracking(false);
	bool inside = Bounds().Contains(where);
	fHovered = inside;
	// The button is back at rest before Invoke() runs. IsEnabled() is asked again because the
	// button may have been disabled while it was held.
	SetValue(B_CONTROL_OFF);
	Invalidate();
	if (inside && IsEnabled())
		Invoke();
}

void BButton::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	bool inside = Bounds().Contains(where)
		&& transit != B_EXITED_VIEW && transit != B_OUTSIDE_VIEW;
	if (IsTracking()) {
		SetValue(inside ? B_CONTROL_ON : B_CONTROL_OFF);
		return;
	}
	if (inside != fHovered && IsEnabled()) {
		fHovered = inside;
		Invalidate();
	}
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		// A held key invokes once. The key is used up even when nothing is invoked, so BControl
		// does not see it.
		if (IsEnabled() && !IsKeyRepeat())
			Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fWantsDefault) {
		fWantsDefault = false;
		Window()->SetDefaultButton(this);
	}
}

void BButton::DetachedFromWindow()
{
	BWindow* window = Window();
	if (window != nullptr && window->DefaultButton() == this)
		window->_SetDefaultButton(nullptr, nullptr);
	fIsDefault = false;
	fHovered = false;
	BControl::DetachedFromWindow();
}

void BButton::MakeDefault(bool isDefault)
{
	BWindow* window = Window();
	if (window == nullptr) {
		fWantsDefault = isDefault;
		return;
	}
	if (isDefault)
		window->SetDefaultButton(this);
	else if (window->DefaultButton() == this)
		window->SetDefaultButton(nullptr);
}

void BButton::_SetDefaultLook(bool isDefault)
{
	if (fIsDefault == isDefault)
		return;
	fIsDefault = isDefault;
	Invalidate();
}

void BButton::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	if (width != nullptr) {
		// A label 60 wide asks for 60 + 24 - 1 = 83; up to 51 the minimum of 75 pixels applies,
		// giving 74.
		float labelWidth = ceilf(StringWidth(Label() != nullptr ? Label() : ""));
		*width = std::max(kMinimumWidth, labelWidth + 2 * kLabelPadding) - 1;
	}
	if (height != nullptr)
		*height = _PreferredHeight(fontHeight);
}

// The window's default button is kept by the window; the look is the
// button's. Defined here because it needs BButton.
void BWindow::SetDefaultButton(BButton* button)
{
	BButton* previous = fDefaultButton;
	if (previous == button)
		return;
	// The previous button was saved above because this call overwrites the window's record. Its
	// look is taken away before the new one is given.
	_SetDefaultButton(button, button);
	if (previous != nullptr)
		previous->_SetDefaultLook(false);
	if (button != nullptr) {
		// The wish is now met; left set, it would claim the role again at the next attach.
		button->fWantsDefault = false;
		button->_SetDefaultLook(true);
	}
}

void BButton::GetAccessibleNode(display_accessible_node* node) const
{
	BControl::GetAccessibleNode(node);
	node->role = kAccessiblePushButtonRole;
	node->actions |= kAccessiblePress;
	if (IsDefault())
		node->states |= kAccessibleDefault;
}

bool BButton::AccessibleActionRequested(const display_accessible_action& action)
{
	if (action.request == kAccessibleDoPress) {
		// A disabled button answers false, so the request counts as not carried out.
		if (!IsEnabled())
			return false;
		Invoke();
		return true;
	}
	return BControl::AccessibleActionRequested(action);
}
