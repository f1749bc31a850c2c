#pragma once

// BTextView: a view that shows, and lets the user select and edit, UTF-8
// text. A stylable view keeps style runs (a font and a colour from an
// offset on); a plain one has one style for all of its text. It wraps
// lines at the width of its text rect, scrolls (with the scroll bar aimed
// at it, if any), copies, cuts and pastes through the display server's
// clipboard, takes text from input methods, and can hide what is typed
// (passwords: every character drawn as a bullet, the real text kept).
//
// The text is kept as paragraphs (the pieces between '\n'), each laid out
// on its own with the display server's text layout; only the paragraphs an
// edit touches are laid out again, and layouts are cached only for the
// paragraphs recently drawn or asked about. Appending to a long text
// therefore costs the same whatever its length.
//
// Offsets are byte offsets into the UTF-8 text; every offset the view takes
// is moved back to the start of the character it falls in, so no edit ever
// splits a character. A line is a laid-out (wrapped) line.
//
// Threads: as every view, a text view lives on its window's thread (or is
// used under the window's lock). A text view not yet in a window may be
// filled from any one thread. It needs the display server for its layout
// (started on first use).

#include <View.h>

#include <memory>

class BRegion;

// One style run: the style of the text from `offset` on (up to the next
// run). In runs handed to Insert, offsets count from the inserted text.
struct text_run {
	int32 offset;
	BFont font;
	rgb_color color;
};

// `count` runs, allocated with BTextView::AllocRunArray (the array is
// followed by count - 1 more runs).
struct text_run_array {
	int32 count;
	text_run runs[1];
};

class BTextView : public BView {
public:
	// `textRect` is in the view's coordinates; its width is the width lines
	// wrap at. The text starts with be_plain_font in black, or the font and
	// colour given.
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
		uint32 flags);
	BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
		const rgb_color* initialColor, uint32 resizingMode, uint32 flags);
	~BTextView() override;

	// --- Hooks ---------------------------------------------------------------
	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void FrameResized(float newWidth, float newHeight) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	// Handles B_CUT, B_COPY, B_PASTE, B_SELECT_ALL and B_INPUT_METHOD_EVENT.
	void MessageReceived(BMessage* message) override;
	void GetPreferredSize(float* width, float* height) override;

	// --- Text ------------------------------------------------------------------
	// Replaces all text (the selection goes to the start). With runs, their
	// offsets count from the start of the text.
	void SetText(const char* text, const text_run_array* runs = nullptr);
	void SetText(const char* text, int32 length, const text_run_array* runs = nullptr);
	// At the caret (the start of the selection), at the end of the text
	// being where appending code puts it; or at `offset`. Text without runs
	// takes the current typing style (see SetFontAndColor). A text view with
	// MaxBytes set takes as much as fits, in whole characters.
	void Insert(const char* text, const text_run_array* runs = nullptr);
	void Insert(const char* text, int32 length, const text_run_array* runs = nullptr);
	void Insert(int32 offset, const char* text, int32 length,
		const text_run_array* runs = nullptr);
	// The selection, or the bytes [startOffset, endOffset).
	void Delete();
	void Delete(int32 startOffset, int32 endOffset);

	// The text, NUL-terminated; valid until the text changes.
	const char* Text() const;
	int32 TextLength() const;
	// Copies `length` bytes from `offset` into buffer and ends them with a
	// NUL (buffer must hold length + 1 bytes).
	void GetText(int32 offset, int32 length, char* buffer) const;
	uint8 ByteAt(int32 offset) const;

	int32 CountLines() const;
	int32 CurrentLine() const;
	void GoToLine(int32 lineIndex);

	// --- Editing commands ------------------------------------------------------
	// Copy does nothing while typing is hidden (a password never reaches the
	// clipboard); Cut then only deletes.
	virtual void Cut();
	virtual void Copy();
	virtual void Paste();
	virtual void Clear();
	virtual bool AcceptsPaste();
	virtual void SelectAll();

	// --- Selection -------------------------------------------------------------
	virtual void Select(int32 startOffset, int32 endOffset);
	void GetSelection(int32* startOffset, int32* endOffset) const;
	// The word around `offset`: letters and digits (any non-ASCII character
	// counts as a letter), or a run of spaces, or one other character.
	void FindWord(int32 offset, int32* startOffset, int32* endOffset) const;

	// --- Styles ----------------------------------------------------------------
	// Gives the selection (all text when the view is not stylable) the parts
	// of `font` named by `mode` (B_FONT_*) and the colour (null: unchanged),
	// and makes them the typing style for text inserted without runs.
	void SetFontAndColor(const BFont* font, uint32 mode = B_FONT_ALL,
		const rgb_color* color = nullptr);
	void SetFontAndColor(int32 startOffset, int32 endOffset, const BFont* font,
		uint32 mode = B_FONT_ALL, const rgb_color* color = nullptr);
	void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;
	// The style of the selection's start (or the typing style). `sameColor`
	// tells whether the whole selection has that colour; `sameProperties`
	// is B_FONT_ALL when the whole selection has that font, else 0.
	void GetFontAndColor(BFont* font, uint32* sameProperties, rgb_color* color = nullptr,
		bool* sameColor = nullptr) const;
	// Restyles [startOffset, endOffset) with runs whose offsets count from
	// startOffset.
	void SetRunArray(int32 startOffset, int32 endOffset, const text_run_array* runs);
	// The runs of [startOffset, endOffset), offsets counted from
	// startOffset; free with FreeRunArray. `length` gets the array's size.
	text_run_array* RunArray(int32 startOffset, int32 endOffset,
		int32* length = nullptr) const;

	static text_run_array* AllocRunArray(int32 entryCount, int32* outSize = nullptr);
	static text_run_array* CopyRunArray(const text_run_array* original,
		int32 countDelta = 0);
	static void FreeRunArray(text_run_array* array);

	// --- Geometry --------------------------------------------------------------
	int32 LineAt(int32 offset) const;
	int32 LineAt(BPoint point) const;
	// The top-left of the character at `offset` (view coordinates) and the
	// height of its line.
	BPoint PointAt(int32 offset, float* height = nullptr) const;
	// The offset nearest to `point`.
	int32 OffsetAt(BPoint point) const;
	// The first offset of the line.
	int32 OffsetAt(int32 line) const;
	float LineWidth(int32 lineIndex = 0) const;
	float LineHeight(int32 lineIndex = 0) const;
	float TextHeight(int32 startLine, int32 endLine) const;
	void GetTextRegion(int32 startOffset, int32 endOffset, BRegion* outRegion) const;

	// Scrolls as little as needed to show the offset (or the caret).
	void ScrollToOffset(int32 offset);
	void ScrollToSelection();

	void SetTextRect(BRect rect);
	BRect TextRect() const;

	// --- Modes -----------------------------------------------------------------
	void SetStylable(bool stylable);
	bool IsStylable() const;
	void SetTabWidth(float width);
	float TabWidth() const;
	void MakeSelectable(bool selectable = true);
	bool IsSelectable() const;
	void MakeEditable(bool editable = true);
	bool IsEditable() const;
	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const;
	// At most `max` bytes of text (B_MAX_INT32 or less than 0: no limit).
	// Text that is already longer is cut at a character boundary.
	void SetMaxBytes(int32 max);
	int32 MaxBytes() const;
	// Characters the user cannot type.
	void DisallowChar(uint32 character);
	void AllowChar(uint32 character);
	void SetAlignment(alignment align);
	alignment Alignment() const;
	void SetAutoindent(bool state);
	bool DoesAutoindent() const;
	void HideTyping(bool enabled);
	bool IsTypingHidden() const;

protected:
	// Every insertion and deletion (the user's and the program's) goes
	// through these two; a subclass that overrides them calls the base to
	// have the change made. Offsets are valid, on character boundaries, and
	// the text fits MaxBytes.
	virtual void InsertText(const char* text, int32 length, int32 offset,
		const text_run_array* runs);
	virtual void DeleteText(int32 fromOffset, int32 toOffset);

private:
	struct Data;

	void _Init(BRect textRect, const BFont* initialFont, const rgb_color* initialColor);
	void _DoInsert(int32 offset, const char* text, int32 length,
		const text_run_array* runs, bool byUser);
	void _UserInsert(const char* text, int32 length);
	void _UserDelete(int32 fromOffset, int32 toOffset);
	void _SetSelection(int32 anchor, int32 caret, bool keepCaretX);
	void _InvalidateSelection(int32 fromOffset, int32 toOffset);
	void _TextChanged(int32 paragraph, float oldBottom);
	void _UpdateScrollBars();
	void _UpdateCaretRect();
	void _HandleInputMethod(BMessage* message);
	void _MoveCaretVertically(int32 lines, bool extend);
	void _MoveCaretByPage(int32 direction, bool extend);
	int32 _ClampOffset(int32 offset) const;
	uint32 _CurrentModifiers() const;

	std::unique_ptr<Data> fData;
};
