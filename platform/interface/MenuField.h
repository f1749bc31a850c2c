#pragma once

// BMenuField: a label and, beside it, a field that opens a pop-up menu and
// shows the label of its marked item (with a BPopUpMenu, which takes its
// label from the marked item; otherwise the menu's name). The field is a
// one-item menu bar whose item opens the menu, so a chosen item is invoked
// on the field's window thread, towards its target or that window.
// Space, Enter or the down arrow open the menu from the keyboard.
//
// Ownership: the field owns the menu. Threads: the window's thread.

#include <String.h>
#include <View.h>

class BMenu;
class BMenuBar;
class BMenuItem;

class BMenuField : public BView {
public:
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
		bool fixedSize, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BMenuField() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void FrameResized(float newWidth, float newHeight) override;
	void WindowActivated(bool active) override;
	void GetPreferredSize(float* width, float* height) override;

	BMenu* Menu() const { return fMenu; }
	BMenuBar* MenuBar() const { return fMenuBar; }
	// The item of the field that opens the menu.
	BMenuItem* MenuItem() const;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.String(); }
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }
	virtual void SetAlignment(alignment label);
	alignment Alignment() const { return fAlignment; }
	// The x where the field starts (the label's width).
	virtual void SetDivider(float position);
	float Divider() const { return fDivider; }

private:
	void _Init(const char* label, BMenu* menu, bool fixedSize);
	void _LayoutBar();

	BString fLabel;
	BMenu* fMenu = nullptr;
	BMenuBar* fMenuBar = nullptr;
	float fDivider = 0.0f;
	alignment fAlignment = B_ALIGN_LEFT;
	bool fEnabled = true;
	bool fFixedSize = true;
};
