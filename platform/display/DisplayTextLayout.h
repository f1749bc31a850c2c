#pragma once

// Lays out one paragraph (or more, split at '\n') of styled UTF-8 text with
// Qt's text shaping: line breaking at a width, caret positions and hit
// testing, and drawing into a DisplaySurface. All offsets are UTF-8 byte
// offsets into the text given to SetText, and always land on character
// boundaries. Used by one thread at a time (a window's); needs the display
// server to be started (DisplayServer::Start).
//
// A long document is best kept as one layout per paragraph, so that an edit
// lays out only its own paragraph again.

#include <DisplayDefs.h>

#include <memory>

class DisplaySurface;

// A style run: from `offset` up to the next run's offset (or the end).
struct display_text_run {
	int32_t offset;
	display_font font;
	display_color color;
};

// One laid-out line, in layout coordinates (0, 0 is the top-left of the
// layout; `top` is the top of the line box, the baseline is top + ascent).
struct display_text_line {
	int32_t offset;     // first byte of the line
	int32_t length;     // bytes, including the '\n' that ends it, if any
	float left;
	float top;
	float width;
	float height;
	float ascent;
	float descent;
};

// Alignment (same values as alignment: B_ALIGN_LEFT ...).
enum : int32_t {
	kDisplayAlignLeft = 0,
	kDisplayAlignRight = 1,
	kDisplayAlignCenter = 2,
};

class DisplayTextLayout {
public:
	DisplayTextLayout();
	~DisplayTextLayout();
	DisplayTextLayout(const DisplayTextLayout&) = delete;
	DisplayTextLayout& operator=(const DisplayTextLayout&) = delete;

	void SetText(const char* text, int32_t length);
	// Style runs, sorted by offset; the first should start at 0. Text before
	// the first run uses the first run's style.
	void SetRuns(const display_text_run* runs, int32_t count);
	// One style for the whole text.
	void SetStyle(const display_font& font, display_color color);
	void SetAlignment(int32_t alignment);
	void SetTabWidth(float width);
	// With wrapping, lines break at word boundaries to fit `width` (a word
	// longer than the width is broken anywhere). Without, lines end only at
	// '\n'.
	void SetWrapping(bool wrap, float width);

	// Lays the text out; the getters below call it when something changed.
	void Layout();

	int32_t TextLength() const;
	int32_t CountLines() const;
	bool GetLine(int32_t index, display_text_line* line) const;
	float Width() const;    // the widest line
	float Height() const;   // bottom of the last line
	int32_t LineForOffset(int32_t offset) const;
	// The line at height y (clamped to the first and last).
	int32_t LineForY(float y) const;

	// The caret offset nearest to `point` (layout coordinates).
	int32_t OffsetAt(display_point point) const;
	// The caret before the byte at `offset`: x and top of the line, and its
	// height.
	void CaretAt(int32_t offset, display_point* top, float* height) const;
	int32_t NextCaretOffset(int32_t offset) const;
	int32_t PreviousCaretOffset(int32_t offset) const;
	int32_t NextWordOffset(int32_t offset) const;
	int32_t PreviousWordOffset(int32_t offset) const;

	// Draws the layout with its top-left at `origin` (drawing coordinates of
	// the surface). Bytes [selectionStart, selectionEnd) get the selection
	// background, and the selection text colour when one is given (null:
	// the runs' colours). Only lines that meet `clip` (drawing coordinates,
	// null: all) are drawn.
	void Draw(DisplaySurface& surface, display_point origin, int32_t selectionStart,
		int32_t selectionEnd, display_color selectionBackground,
		const display_color* selectionText, const display_rect* clip) const;

private:
	struct Data;
	std::unique_ptr<Data> fData;
};
