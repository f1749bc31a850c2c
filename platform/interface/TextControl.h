#pragma once

// BTextControl: a label and a one-line text field beside it. The field is a
// BTextView child (TextView()) that takes the keyboard focus and the Tab
// navigation for the control; Enter in it invokes the control (its message,
// with "when" and "source"), and every change of the text sends the
// modification message, if one is set, as a B_CONTROL_MODIFIED notice.
// Text the program sets with SetText sends no modification message.
//
// The label fills the part left of the divider, aligned as SetAlignment
// says; the field fills the rest. A control too low for its font grows to
// its preferred height, keeping its top.
//
// Threads: as every view, it lives on its window's thread.

#include <Control.h>

#include <memory>

class BTextView;

class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	void MouseDown(BPoint where) override;
	void FrameResized(float newWidth, float newHeight) override;
	void WindowActivated(bool active) override;
	// The focus goes to (and comes from) the text field.
	void MakeFocus(bool focus = true) override;
	// Also the field's font.
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
	void SetEnabled(bool enabled) override;
	void SetLabel(const char* label) override;
	void GetPreferredSize(float* width, float* height) override;

	virtual void SetText(const char* text);
	const char* Text() const;
	int32 TextLength() const;

	BTextView* TextView() const { return fText; }

	// The control takes the message (null: none).
	virtual void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const { return fModificationMessage.get(); }

	virtual void SetAlignment(alignment label, alignment text);
	void GetAlignment(alignment* label, alignment* text) const;
	// The x where the field starts (the label's width), in the control.
	virtual void SetDivider(float position);
	float Divider() const { return fDivider; }

private:
	friend class TextControlInput;

	void _LayoutTextView();
	void _TextModified();
	void _FocusChanged();
	float _FieldHeight() const;
	void _GrowToFit();

	BTextView* fText;
	std::unique_ptr<BMessage> fModificationMessage;
	alignment fLabelAlignment = B_ALIGN_LEFT;
	float fDivider;
	int32 fSkipModification = 0;
};
