#pragma once

// BButton: a push button. A click (press and release inside), B_SPACE or
// B_ENTER while it has the focus, or B_ENTER anywhere in the window when it
// is the window's default button, invokes it. While the mouse button is held
// the value is B_CONTROL_ON and the face is drawn pressed; moving out of the
// button releases it again until the pointer comes back.
//
// A button is never lower than its preferred height: a frame that is too
// low (even one whose bottom lies above its top) is extended downwards.
// The default button is drawn with a thicker frame in the accent colour.
//
// Threads: the window's, like every view.

#include <Control.h>

class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void AttachedToWindow() override;
	void DetachedFromWindow() override;

	// Makes this the window's default button (or no longer). The window
	// has at most one; BWindow::SetDefaultButton does the same.
	virtual void MakeDefault(bool isDefault);
	bool IsDefault() const { return fIsDefault; }

	// Width: the label plus room on both sides, at least 75; height: the
	// font's line height plus the frame.
	void GetPreferredSize(float* width, float* height) override;

private:
	friend class BWindow;

	static BRect _AtLeastPreferredHeight(BRect frame);
	static float _PreferredHeight(const font_height& fontHeight);
	// Told by the window that it made this button its default or took that
	// away (only the look changes).
	void _SetDefaultLook(bool isDefault);

	bool fIsDefault = false;
	bool fHovered = false;
	// The window wanted this as its default before it was attached.
	bool fWantsDefault = false;
};
