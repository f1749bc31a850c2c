/*
 * Puts a label and a bordered one-line text view side by side and turns what happens in that view
 * into control events. Keys, edits and focus changes reach the child first, which calls back:
 * Enter becomes Invoke(), an insertion or deletion goes to _TextModified(), a focus change to
 * _FocusChanged(). Geometry starts from fDivider: _GrowToFit() makes the control high enough for
 * its fonts, then _LayoutTextView() places the child, and Draw() strokes the border one pixel
 * outside the child's frame. Both classes share the counter fSkipModification, which is raised
 * while the program sets the text.
 */
#include "TextControl.h"

#include <DisplayAccessible.h>

#include <Message.h>
#include <Region.h>
#include <TextView.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float kLabelGap = 6.0f;     // between the label and the field
constexpr float kFieldInset = 2.0f;   // between the field's border and its text

float LineHeightOf(const BFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return ceilf(height.ascent + height.descent);
}

}  // namespace

// The text field of a BTextControl: one line, Enter invokes the control,
// Tab moves the focus on, and every change is reported to the control.
class TextControlInput : public BTextView {
public:
	TextControlInput(BTextControl* owner, BRect frame, const char* initialText)
		:
		BTextView(frame, "_input_", BRect(kFieldInset, 1, frame.Width() - kFieldInset,
			frame.Height() - 1), B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE),
		fOwner(owner)
	{
		SetWordWrap(false);
		if (initialText != nullptr) {
			// SetText() runs this class's InsertText(), which calls back into an owner still under
			// construction; the counter makes _TextModified() return at once.
			fOwner->fSkipModification++;
			SetText(initialText);
			fOwner->fSkipModification--;
		}
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		// Enter is used up here even when the control is disabled, so BTextView::KeyDown() gets no
		// chance to insert a line break.
		if (numBytes == 1 && bytes[0] == B_ENTER) {
			if (fOwner->IsEnabled())
				fOwner->Invoke();
			return;
		}
		// BTextView::KeyDown() would insert a tab character, so it is bypassed and BView handles
		// the key.
		if (numBytes == 1 && (bytes[0] == B_TAB || bytes[0] == B_ESCAPE)) {
			BView::KeyDown(bytes, numBytes);
			return;
		}
		BTextView::KeyDown(bytes, numBytes);
	}

	void MakeFocus(bool focus) override
	{
		// Read before the base call, so that a second MakeFocus(true) on a field that already has
		// the focus does not select the text again.
		bool was = IsFocus();
		BTextView::MakeFocus(focus);
		if (focus && !was && IsFocus()) {
			// Reached with Tab: the whole text is selected, ready to be typed
			// over; a click places the caret itself.
			BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
			if (message != nullptr && message->what == B_KEY_DOWN)
				SelectAll();
		}
		fOwner->_FocusChanged();
	}

protected:
	// One byte replaces one byte, so the length stays right for callers that place the caret at
	// offset plus length: the four bytes "a\r\nb" become "a", two spaces and "b".
	void InsertText(const char* text, int32 length, int32 offset,
		const text_run_array* runs) override
	{
		// One line: line breaks (pasted ones) become spaces.
		if (memchr(text, '\n', length) != nullptr || memchr(text, '\r', length) != nullptr) {
			std::string line(text, length);
			std::replace(line.begin(), line.end(), '\n', ' ');
			std::replace(line.begin(), line.end(), '\r', ' ');
			BTextView::InsertText(line.data(), length, offset, runs);
		} else
			BTextView::InsertText(text, length, offset, runs);
		fOwner->_TextModified();
	}

	// Typing over a selection deletes and then inserts, so the control is told twice, the first
	// time with the selection already gone.
	void DeleteText(int32 fromOffset, int32 toOffset) override
	{
		BTextView::DeleteText(fromOffset, toOffset);
		fOwner->_TextModified();
	}

private:
	BTextControl* fOwner;
};

BTextControl::BTextControl(BRect frame, const char* name, const char* label,
	const char* initialText, BMessage* message, uint32 resizingMode, uint32 flags)
	:
	// Frame events whatever the caller asked for: the field is laid out
	// again when the control is resized (following its window's edges).
	BControl(frame, name, label, message, resizingMode, (flags & ~B_NAVIGABLE) | B_FRAME_EVENTS)
{
	const char* text = Label();
	// A label 40.3 wide gives ceilf(46.3) = 47. Without a label the field starts at 0.
	fDivider = text != nullptr && text[0] != '\0' ? ceilf(StringWidth(text) + kLabelGap) : 0.0f;
	BRect bounds = Bounds();
	fText = new TextControlInput(this, BRect(fDivider + 1, 1, bounds.right - 1,
		bounds.bottom - 1), initialText);
	if ((flags & B_NAVIGABLE) == 0)
		fText->SetFlags(fText->Flags() & ~B_NAVIGABLE);
	AddChild(fText);
	_GrowToFit();
	_LayoutTextView();
}

BTextControl::~BTextControl() = default;

void BTextControl::AttachedToWindow()
{
	BControl::AttachedToWindow();
	_LayoutTextView();
	// The disabled colours are tinted from ViewColor(), so they are worked out again now that the
	// control is in its window.
	SetEnabled(IsEnabled());
}

// One line of the field's font, the inset above and below it and one pixel of border on either
// side: a line of 14 gives 14 + 4 + 2 = 20 pixel rows.
float BTextControl::_FieldHeight() const
{
	BFont font;
	fText->GetFontAndColor(0, &font);
	return LineHeightOf(font) + 2 * kFieldInset + 2;
}

// Grows the control but does not shrink it. A BRect's height is one less than its pixel rows,
// hence the -1: a field of 20 rows needs a height of 19.
void BTextControl::_GrowToFit()
{
	BFont font;
	GetFont(&font);
	float labelHeight = LineHeightOf(font);
	float needed = std::max(_FieldHeight(), labelHeight) - 1;
	if (Bounds().Height() < needed)
		ResizeTo(Bounds().Width(), needed);
}

// Centres the field vertically in the control. With a height of 29 (30 rows) and a field of 20
// rows, top is 5, the border covers 5 to 24 and the text view inside it 6 to 23.
void BTextControl::_LayoutTextView()
{
	BRect bounds = Bounds();
	float fieldHeight = std::min(_FieldHeight(), bounds.Height() + 1);
	float top = floorf(bounds.top + (bounds.Height() + 1 - fieldHeight) / 2);
	BRect field(fDivider, top, bounds.right, top + fieldHeight - 1);
	BRect inner = field.InsetByCopy(1, 1);
	if (inner.Width() < 1)
		inner.right = inner.left + 1;
	fText->MoveTo(inner.LeftTop());
	fText->ResizeTo(inner.Width(), inner.Height());
	// In the child's own coordinates. The maximum keeps the right edge beyond the left one when
	// the field is narrower than its insets.
	BRect textRect(kFieldInset, kFieldInset - 1, std::max(inner.Width() - kFieldInset,
		kFieldInset + 1), inner.Height() - kFieldInset + 1);
	fText->SetTextRect(textRect);
}

void BTextControl::Draw(BRect updateRect)
{
	BRect bounds = Bounds();
	const char* label = Label();
	BRect field = fText->Frame().InsetByCopy(-1, -1);

	if (label != nullptr && label[0] != '\0' && fDivider > 0) {
		font_height height;
		GetFontHeight(&height);
		// The label sits on the field's baseline.
		float ascent = height.ascent;
		BFont fieldFont;
		fText->GetFontAndColor(0, &fieldFont);
		font_height fieldHeight;
		fieldFont.GetHeight(&fieldHeight);
		float baseline = floorf(fText->Frame().top + fText->TextRect().top + fieldHeight.ascent
			+ 0.5f);
		// With a label font much larger than the field's, the shared baseline could push
		// descenders out of the control; the label is then centred by itself. For 20 rows, ascent
		// 11 and descent 3 the baseline is (20 + 11 - 3) / 2 = 14.
		if (baseline + height.descent > bounds.bottom)
			baseline = floorf(bounds.top + (bounds.Height() + 1 + ascent - height.descent) / 2);
		float width = StringWidth(label);
		float available = fDivider - kLabelGap;
		float x = 0.0f;
		if (fLabelAlignment == B_ALIGN_RIGHT)
			x = available - width;
		else if (fLabelAlignment == B_ALIGN_CENTER)
			x = (available - width) / 2;
		// A label wider than its space would get a negative x when centred or right-aligned; it
		// starts at the left edge and loses its end.
		x = std::max(0.0f, floorf(x));
		rgb_color text = HighColor();
		if (!IsEnabled())
			text = tint_color(ViewColor(), B_DISABLED_LABEL_TINT);
		PushState();
		SetHighColor(text);
		SetDrawingMode(B_OP_OVER);
		// Keeps a label that is too long from painting over the field.
		BRegion clip(BRect(bounds.left, bounds.top, fDivider - 1, bounds.bottom));
		ConstrainClippingRegion(&clip);
		DrawString(label, BPoint(x, baseline));
		ConstrainClippingRegion(nullptr);
		PopState();
	}

	// The field's border: the focus colour while it takes the keyboard.
	bool focused = fText->IsFocus() && Window() != nullptr && Window()->IsActive();
	rgb_color border = focused ? keyboard_navigation_color()
		: tint_color(ViewColor(), IsEnabled() ? B_DARKEN_3_TINT : B_DARKEN_1_TINT);
	PushState();
	SetHighColor(border);
	StrokeRect(field);
	PopState();
}

// Clicks in the field go to the child view; those that arrive here hit the label or the border and
// pass the focus on.
void BTextControl::MouseDown(BPoint where)
{
	if (IsEnabled() && !fText->IsFocus())
		fText->MakeFocus(true);
}

void BTextControl::FrameResized(float newWidth, float newHeight)
{
	BControl::FrameResized(newWidth, newHeight);
	_LayoutTextView();
	Invalidate();
}

void BTextControl::WindowActivated(bool active)
{
	BControl::WindowActivated(active);
	// The border colour depends on the window being active only while the field has the focus.
	if (fText->IsFocus())
		Invalidate();
}

void BTextControl::MakeFocus(bool focus)
{
	// A disabled control refuses the focus but can still give it up.
	if (focus && !IsEnabled())
		return;
	fText->MakeFocus(focus);
}

void BTextControl::SetFont(const BFont* font, uint32 mask)
{
	BControl::SetFont(font, mask);
	if (fText == nullptr || font == nullptr)
		return;
	// SetFont() sets the font the view draws with, while the stored text carries fonts of its own,
	// which SetFontAndColor() changes. Both come before _GrowToFit(), since _FieldHeight() reads
	// the font of the text.
	fText->SetFont(font, mask);
	fText->SetFontAndColor(font, mask);
	_GrowToFit();
	_LayoutTextView();
	Invalidate();
}

void BTextControl::SetEnabled(bool enabled)
{
	BControl::SetEnabled(enabled);
	fText->MakeEditable(enabled);
	fText->MakeSelectable(enabled);
	if (enabled)
		fText->SetFlags(fText->Flags() | B_NAVIGABLE);
	else {
		// The focus is given up before the field stops being navigable, so the keyboard does not
		// stay with a disabled field.
		if (fText->IsFocus())
			fText->MakeFocus(false);
		fText->SetFlags(fText->Flags() & ~B_NAVIGABLE);
	}
	rgb_color background = enabled ? make_color(255, 255, 255)
		: tint_color(ViewColor(), B_LIGHTEN_1_TINT);
	fText->SetViewColor(background);
	fText->SetLowColor(background);
	BFont font;
	fText->GetFontAndColor(0, &font);
	rgb_color color = enabled ? make_color(0, 0, 0)
		: tint_color(background, B_DISABLED_LABEL_TINT);
	// In a stylable field this call recolours the existing text and the next one sets the style
	// for typing; in a plain field either call does both.
	fText->SetFontAndColor(0, fText->TextLength(), &font, B_FONT_ALL, &color);
	fText->SetFontAndColor(&font, B_FONT_ALL, &color);
	fText->Invalidate();
	Invalidate();
}

void BTextControl::SetLabel(const char* label)
{
	// The divider stays where it is; Draw() clips a label that no longer fits until SetDivider()
	// makes room.
	BControl::SetLabel(label);
	Invalidate();
}

// Measures the label afresh and ignores the current divider. A label part of 47 and text 60 wide
// give 47 + 60 + 2 = 109; text narrower than 20 counts as 20.
void BTextControl::GetPreferredSize(float* width, float* height)
{
	float textWidth = 0.0f;
	float textHeight = 0.0f;
	fText->GetPreferredSize(&textWidth, &textHeight);
	const char* label = Label();
	float labelWidth = label != nullptr && label[0] != '\0'
		? ceilf(StringWidth(label) + kLabelGap) : 0.0f;
	BFont font;
	GetFont(&font);
	if (width != nullptr)
		*width = labelWidth + std::max(textWidth, 20.0f) + 2;
	if (height != nullptr)
		*height = std::max(_FieldHeight(), LineHeightOf(font)) - 1;
}

void BTextControl::SetText(const char* text)
{
	// BTextView::SetText() goes through DeleteText() and InsertText(), both of which report to the
	// control; the counter keeps them silent.
	fSkipModification++;
	fText->SetText(text);
	fSkipModification--;
	// Setting text leaves the caret at its end. Without the focus the field goes back to the
	// start, so that the beginning of a long text shows.
	if (!fText->IsFocus())
		fText->Select(0, 0);
	fText->ScrollToOffset(fText->IsFocus() ? fText->TextLength() : 0);
}

const char* BTextControl::Text() const
{
	return fText->Text();
}

int32 BTextControl::TextLength() const
{
	return fText->TextLength();
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	// Frees the previous message, so the new one must be a heap object this control does not hold
	// yet.
	fModificationMessage.reset(message);
}

void BTextControl::SetAlignment(alignment label, alignment text)
{
	fLabelAlignment = label;
	fText->SetAlignment(text);
	Invalidate();
}

void BTextControl::GetAlignment(alignment* label, alignment* text) const
{
	if (label != nullptr)
		*label = fLabelAlignment;
	if (text != nullptr)
		*text = fText->Alignment();
}

void BTextControl::SetDivider(float position)
{
	// Rounded to a whole pixel and kept at least 4 short of the right edge: in a control 200 wide,
	// 50.4 gives 50 and 500 gives 196.
	fDivider = std::clamp(floorf(position + 0.5f), 0.0f, std::max(0.0f, Bounds().Width() - 4));
	_LayoutTextView();
	Invalidate();
}

void BTextControl::_TextModified()
{
	if (fSkipModification > 0 || fModificationMessage == nullptr)
		return;
	InvokeNotify(fModificationMessage.get(), B_CONTROL_MODIFIED);
}

void BTextControl::_FocusChanged()
{
	Invalidate();
}

// The field (the text view) stands for the control, named by its label.
void BTextControl::GetAccessibleNode(display_accessible_node*) const {}
