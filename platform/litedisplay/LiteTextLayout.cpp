// DisplayTextLayout for the light display: a simple layout of its own.
// Style runs, lines broken at spaces to fit a width (a word wider than the
// width anywhere), hard breaks at '\n', tab stops, alignment, and carets,
// hit tests and word moves per code point. No bidirectional text and no
// shaping: every code point is one glyph of its run's font, left to right.

#include <DisplayTextLayout.h>

#include "LiteGlyphs.h"
#include "LiteSurfacePrivate.h"

#include <DisplayFonts.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace litedisplay;

namespace {

// One code point of the text. Glyphs stand in text order and each starts at the byte where the one
// before ended, which is what lets GlyphAt search them and Draw pass a whole stretch of bytes at
// once.
struct Glyph {
	int32_t offset;
	int32_t length;
	uint32_t codepoint;
	// Index into fonts and heights, and into runs when there are any; 0 when there are none.
	int32_t run;
	double x;           // from the line's left
	double advance;
};

// A line's glyphs include the spaces and the '\n' that end it, though info.width leaves those out.
struct Line {
	display_text_line info;
	int32_t first;      // glyph indices [first, end)
	int32_t end;
};

bool IsWhiteSpace(uint32_t c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0b || c == 0x0c
		|| c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028
		|| c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The characters a word move stops at, besides spaces (as Qt has them).
bool IsWordSeparator(uint32_t c)
{
	switch (c) {
		case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':':
		case ';': case '-': case '<': case '>': case '[': case ']': case '(': case ')':
		case '{': case '}': case '=': case '/': case '+': case '%': case '&': case '^':
		case '*': case '\'': case '"': case '`': case '~': case '|': case '\\':
			return true;
		default:
			return false;
	}
}

// The colour's own alpha is dropped: text is drawn at full opacity.
uint32_t Opaque(display_color color)
{
	return Premultiplied(color.red, color.green, color.blue, 255);
}

}	// namespace

// The text, its settings and the layout made from them. Setters change only the settings and set
// dirty; methods that need lines or glyphs call Layout() first, so the results below must not be
// read before that call.
struct DisplayTextLayout::Data {
	std::string text;
	std::vector<display_text_run> runs;
	int32_t alignment = kDisplayAlignLeft;
	float tabWidth = 0.0f;
	bool wrap = false;
	float width = 0.0f;
	display_font fallbackFont = {};

	// True from the start, so the first query lays out even if no setter was called.
	bool dirty = true;
	std::vector<Glyph> glyphs;
	std::vector<ResolvedFont> fonts;        // one a run
	std::vector<display_font_height> heights;
	std::vector<Line> lines;
	float height = 0.0f;
	float maxWidth = 0.0f;

	void Layout();
	// Without runs the index is ignored and the fallback font serves the whole text.
	const display_font& RunFont(int32_t run) const
	{
		return runs.empty() ? fallbackFont : runs[static_cast<size_t>(run)].font;
	}
	// The glyph index of the byte offset (glyphs.size() at the end).
	int32_t GlyphAt(int32_t offset) const;
	int32_t Clamp(int32_t offset) const
	{
		return std::clamp(offset, 0, static_cast<int32_t>(text.size()));
	}

private:
	double _TabStop(double x) const;
	void _AddLine(int32_t first, int32_t end, int32_t nextOffset, double* y);
};

// Binary search for the first glyph that ends after the offset, so an offset inside a character
// finds that character. With glyphs at bytes 0-1, 1-3 and 3-4, offset 2 gives index 1 and offset 4
// gives 3, the glyph count.
int32_t DisplayTextLayout::Data::GlyphAt(int32_t offset) const
{
	auto found = std::lower_bound(glyphs.begin(), glyphs.end(), offset,
		[](const Glyph& glyph, int32_t value) { return glyph.offset + glyph.length <= value; });
	return static_cast<int32_t>(found - glyphs.begin());
}

// The next stop strictly right of x, so a tab that starts on a stop moves a full stop on: with
// stops every 40, x = 0 gives 40 and x = 40 gives 80. The small addition makes an x that rounding
// left just short of a stop count as on it; otherwise the tab would be almost without width.
double DisplayTextLayout::Data::_TabStop(double x) const
{
	double stop = tabWidth > 0 ? tabWidth : kTabStop;
	return (std::floor(x / stop + 1e-6) + 1) * stop;
}

// Measures glyphs [first, end), appends them as a line at *y and moves *y below it. The glyphs
// must already have their x and tab advances, and heights must be filled. nextOffset places a line
// that has no glyphs.
void DisplayTextLayout::Data::_AddLine(int32_t first, int32_t end, int32_t nextOffset,
	double* y)
{
	Line line;
	line.first = first;
	line.end = end;
	display_text_line& info = line.info;
	info.offset = first < end ? glyphs[static_cast<size_t>(first)].offset : nextOffset;
	int32_t lineEnd = end > first ? glyphs[static_cast<size_t>(end - 1)].offset
		+ glyphs[static_cast<size_t>(end - 1)].length : nextOffset;
	info.length = lineEnd - info.offset;
	// The text's width without the spaces and break that end it.
	double natural = 0;
	// Searched from the end, so spaces inside the line count and a line of spaces alone has width
	// 0. Right and centre alignment thus ignore trailing spaces.
	for (int32_t i = end - 1; i >= first; i--) {
		const Glyph& glyph = glyphs[static_cast<size_t>(i)];
		if (!IsWhiteSpace(glyph.codepoint)) {
			natural = glyph.x + glyph.advance;
			break;
		}
	}
	float ascent = 0;
	float descent = 0;
	float leading = 0;
	// No glyph gives a height here, so the last run starting at or before the line's offset does.
	// Without runs this is entry 0, the fallback font's.
	if (first == end) {
		int32_t run = 0;
		for (size_t r = 0; r < runs.size(); r++) {
			if (runs[r].offset <= info.offset)
				run = static_cast<int32_t>(r);
		}
		const display_font_height& h = heights[static_cast<size_t>(run)];
		ascent = h.ascent;
		descent = h.descent;
		leading = h.leading;
	}
	for (int32_t i = first; i < end; i++) {
		const display_font_height& h
			= heights[static_cast<size_t>(glyphs[static_cast<size_t>(i)].run)];
		// Each maximum is taken by itself, so a line can be taller than any of its runs: ascent 10
		// with descent 4 beside ascent 8 with descent 6 gives 10 + 6.
		ascent = std::max(ascent, h.ascent);
		descent = std::max(descent, h.descent);
		leading = std::max(leading, h.leading);
	}
	info.width = static_cast<float>(natural);
	info.left = 0;
	// Alignment uses the width even when wrapping is off. A line wider than it gets a negative
	// left: width 100 and text 120 give -10 when centred.
	if (width > 0) {
		if (alignment == kDisplayAlignRight)
			info.left = static_cast<float>(width - natural);
		else if (alignment == kDisplayAlignCenter)
			info.left = static_cast<float>((width - natural) / 2);
	}
	info.top = static_cast<float>(*y);
	info.ascent = ascent;
	info.descent = descent;
	info.height = ascent + descent + leading;
	*y += info.height;
	maxWidth = std::max(maxWidth, info.width);
	lines.push_back(line);
}

void DisplayTextLayout::Data::Layout()
{
	// Repeated queries cost nothing until a setter marks the layout dirty again.
	if (!dirty)
		return;
	dirty = false;
	glyphs.clear();
	lines.clear();
	maxWidth = 0;

	// At least one entry, so that run 0 has a font and a height even when no runs are set.
	size_t runCount = std::max<size_t>(1, runs.size());
	fonts.resize(runCount);
	heights.resize(runCount);
	for (size_t r = 0; r < runCount; r++) {
		fonts[r] = Resolve(RunFont(static_cast<int32_t>(r)));
		LiteGlyphs::Default().Height(fonts[r], &heights[r]);
	}

	LiteGlyphs& glyphCache = LiteGlyphs::Default();
	int32_t length = static_cast<int32_t>(text.size());
	int32_t offset = 0;
	int32_t run = 0;
	// The code point before the current one, which Advance takes along with it. It goes back to 0
	// at a new run, a tab or a '\n', so no advance depends on a neighbour across those.
	uint32_t previous = 0;
	while (offset < length) {
		Glyph glyph = {};
		glyph.offset = offset;
		// Moves offset past the character; the difference is the glyph's length in bytes.
		glyph.codepoint = NextCodePoint(text.data(), length, &offset);
		glyph.length = offset - glyph.offset;
		// Runs must be sorted by offset. A loop and not a single step, because several runs may
		// start at one place: with runs at 0, 3 and 3, the glyph at byte 3 gets the last of them.
		// Text before the first run's offset uses run 0.
		while (run + 1 < static_cast<int32_t>(runs.size())
			&& runs[static_cast<size_t>(run + 1)].offset <= glyph.offset) {
			run++;
			previous = 0;
		}
		glyph.run = run;
		// A '\n' keeps advance 0. A tab's advance depends on where it lands in its line, so it is
		// set when lines are broken.
		if (glyph.codepoint == '\n' || glyph.codepoint == '\t') {
			previous = 0;
		} else {
			glyph.advance = glyphCache.Advance(fonts[static_cast<size_t>(run)], previous,
				glyph.codepoint);
			previous = glyph.codepoint;
		}
		glyphs.push_back(glyph);
	}

	double y = 0;
	int32_t count = static_cast<int32_t>(glyphs.size());
	int32_t lineStart = 0;
	while (lineStart < count) {
		// One line from lineStart: place glyphs until a '\n', or until one
		// that is no space passes the width.
		double x = 0;
		int32_t breakAfter = -1;    // the last glyph of the last space run
		int32_t end = lineStart;
		for (; end < count; end++) {
			Glyph& glyph = glyphs[static_cast<size_t>(end)];
			glyph.x = x;
			if (glyph.codepoint == '\t') {
				// Worked out anew whenever the glyph is placed, since a tab carried to the next
				// line starts from another x.
				glyph.advance = _TabStop(x) - x;
			}
			// The break stays in the line it ends, as its last glyph.
			if (glyph.codepoint == '\n') {
				end++;
				break;
			}
			bool space = IsWhiteSpace(glyph.codepoint);
			// Spaces never wrap; they may hang past the width. Requiring a glyph already in the
			// line gives every line at least one, without which a width smaller than a character
			// would loop forever.
			if (wrap && !space && x + glyph.advance > width && end > lineStart) {
				// Goes back to just after the last spaces, or breaks inside the word if there were
				// none. With width 50 and advances of 10, "abc defg" overflows at 'e' and breaks
				// before 'd', while "abcdefg" becomes "abcde" and "fg". Glyphs given back are
				// placed again from x = 0 by the next round.
				if (breakAfter >= lineStart)
					end = breakAfter + 1;
				break;
			}
			x += glyph.advance;
			// Only the last space of a group is a break point, so the whole group stays on the
			// upper line and the next one starts with a word.
			if (space && (end + 1 >= count
					|| !IsWhiteSpace(glyphs[static_cast<size_t>(end + 1)].codepoint))) {
				breakAfter = end;
			}
		}
		int32_t next = end < count ? glyphs[static_cast<size_t>(end)].offset : length;
		_AddLine(lineStart, end, next, &y);
		lineStart = end;
	}
	// A text ending in '\n' (or an empty one) has an empty last line for the
	// caret.
	if (text.empty() || text.back() == '\n')
		_AddLine(count, count, length, &y);
	height = static_cast<float>(y);
}

DisplayTextLayout::DisplayTextLayout()
	:
	fData(std::make_unique<Data>())
{
	// Used for as long as no runs are set.
	DisplayFonts::GetDefault(kDisplayPlainFont, &fData->fallbackFont);
}

DisplayTextLayout::~DisplayTextLayout() = default;

// Copies the bytes; a null text or a length of 0 or less gives an empty text. The runs stay, and
// their offsets then apply to the new text.
void DisplayTextLayout::SetText(const char* text, int32_t length)
{
	fData->text.assign(text != nullptr && length > 0 ? text : "",
		text != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
	fData->dirty = true;
}

// Copies the runs, which must be in order of offset. Null or a count of 0 or less removes them,
// which brings back the fallback font and black text.
void DisplayTextLayout::SetRuns(const display_text_run* runs, int32_t count)
{
	fData->runs.assign(runs, runs + (runs != nullptr && count > 0 ? count : 0));
	fData->dirty = true;
}

// Replaces all runs with one that covers the whole text.
void DisplayTextLayout::SetStyle(const display_font& font, display_color color)
{
	display_text_run run = {};
	run.offset = 0;
	run.font = font;
	run.color = color;
	SetRuns(&run, 1);
}

void DisplayTextLayout::SetAlignment(int32_t alignment)
{
	fData->alignment = alignment;
	fData->dirty = true;
}

// A width of 0 or less selects kTabStop.
void DisplayTextLayout::SetTabWidth(float width)
{
	fData->tabWidth = width;
	fData->dirty = true;
}

// The width is also the one alignment works within, so it matters even when wrap is false.
void DisplayTextLayout::SetWrapping(bool wrap, float width)
{
	fData->wrap = wrap;
	fData->width = width;
	fData->dirty = true;
}

// Calling this is optional, as the queries that need a layout do it themselves.
void DisplayTextLayout::Layout()
{
	fData->Layout();
}

// In bytes, not characters, and needs no layout.
int32_t DisplayTextLayout::TextLength() const
{
	return static_cast<int32_t>(fData->text.size());
}

int32_t DisplayTextLayout::CountLines() const
{
	// Const methods can still lay out, since const does not reach through fData to the Data it
	// points at.
	fData->Layout();
	return static_cast<int32_t>(fData->lines.size());
}

// Returns false and writes nothing for an index out of range or a null line.
bool DisplayTextLayout::GetLine(int32_t index, display_text_line* line) const
{
	fData->Layout();
	if (index < 0 || index >= static_cast<int32_t>(fData->lines.size()) || line == nullptr)
		return false;
	*line = fData->lines[static_cast<size_t>(index)].info;
	return true;
}

float DisplayTextLayout::Width() const
{
	fData->Layout();
	return fData->maxWidth;
}

float DisplayTextLayout::Height() const
{
	fData->Layout();
	return fData->height;
}

int32_t DisplayTextLayout::LineForOffset(int32_t offset) const
{
	fData->Layout();
	const auto& lines = fData->lines;
	offset = fData->Clamp(offset);
	for (size_t i = 0; i < lines.size(); i++) {
		const display_text_line& line = lines[i].info;
		if (offset < line.offset + line.length || i + 1 == lines.size())
			return static_cast<int32_t>(i);
	}
	return 0;
}

// A y above the text gives the first line and one below it the last, so OffsetAt can use the
// result as an index once it knows there are lines.
int32_t DisplayTextLayout::LineForY(float y) const
{
	fData->Layout();
	const auto& lines = fData->lines;
	for (size_t i = 0; i < lines.size(); i++) {
		if (y < lines[i].info.top + lines[i].info.height)
			return static_cast<int32_t>(i);
	}
	return lines.empty() ? 0 : static_cast<int32_t>(lines.size()) - 1;
}

int32_t DisplayTextLayout::OffsetAt(display_point point) const
{
	Data& data = *fData;
	data.Layout();
	if (data.lines.empty())
		return 0;
	const Line& line = data.lines[static_cast<size_t>(LineForY(point.y))];
	int32_t end = line.end;
	// A caret after a line's '\n' belongs to the next line.
	if (end > line.first && data.glyphs[static_cast<size_t>(end - 1)].codepoint == '\n')
		end--;
	double x = point.x - line.info.left;
	for (int32_t i = line.first; i < end; i++) {
		const Glyph& glyph = data.glyphs[static_cast<size_t>(i)];
		// The nearer edge wins: for a glyph at x 10 with advance 8, 13.9 gives the offset before
		// it, and 14 goes on to the next glyph.
		if (x < glyph.x + glyph.advance / 2)
			return glyph.offset;
	}
	if (end > line.first) {
		const Glyph& last = data.glyphs[static_cast<size_t>(end - 1)];
		return last.offset + last.length;
	}
	// An empty line, or one holding only its '\n', has a single caret place.
	return line.info.offset;
}

// Either result pointer may be null. Offsets outside the text are clamped to its ends.
void DisplayTextLayout::CaretAt(int32_t offset, display_point* top, float* height) const
{
	Data& data = *fData;
	data.Layout();
	display_point where = {0, 0};
	float lineHeight = 0;
	if (!data.lines.empty()) {
		offset = data.Clamp(offset);
		const Line& line = data.lines[static_cast<size_t>(LineForOffset(offset))];
		where.y = line.info.top;
		lineHeight = line.info.height;
		double x = 0;
		int32_t index = data.GlyphAt(offset);
		// The caret stands at the left edge of the glyph that follows it. At the end of the text
		// no glyph follows, so it stands after the last one, or at the line's left if the last
		// line is empty.
		if (index < line.end && index >= line.first) {
			x = data.glyphs[static_cast<size_t>(index)].x;
		} else if (line.end > line.first) {
			const Glyph& last = data.glyphs[static_cast<size_t>(line.end - 1)];
			x = last.x + last.advance;
		}
		where.x = static_cast<float>(line.info.left + x);
	}
	if (top != nullptr)
		*top = where;
	if (height != nullptr)
		*height = lineHeight;
}

// From inside a character this goes to that character's end, so the result is always a character
// boundary.
int32_t DisplayTextLayout::NextCaretOffset(int32_t offset) const
{
	Data& data = *fData;
	data.Layout();
	if (offset >= TextLength())
		return TextLength();
	if (offset < 0)
		return 0;
	const Glyph& glyph = data.glyphs[static_cast<size_t>(data.GlyphAt(offset))];
	return glyph.offset + glyph.length;
}

int32_t DisplayTextLayout::PreviousCaretOffset(int32_t offset) const
{
	Data& data = *fData;
	data.Layout();
	if (offset <= 0)
		return 0;
	offset = data.Clamp(offset);
	int32_t index = data.GlyphAt(offset);
	// Inside a character: its start; at one: the start of the one before.
	if (index < static_cast<int32_t>(data.glyphs.size())
		&& data.glyphs[static_cast<size_t>(index)].offset < offset) {
		return data.glyphs[static_cast<size_t>(index)].offset;
	}
	// Here the offset is above 0 and at a character's start or the text's end, so there is a glyph
	// before it.
	return data.glyphs[static_cast<size_t>(index - 1)].offset;
}

// Word moves as Qt's: a run of separators is a word of its own, spaces
// after a word are skipped going forwards and before it going backwards.
int32_t DisplayTextLayout::NextWordOffset(int32_t offset) const
{
	Data& data = *fData;
	data.Layout();
	if (offset >= TextLength())
		return TextLength();
	const auto& glyphs = data.glyphs;
	int32_t count = static_cast<int32_t>(glyphs.size());
	int32_t i = data.GlyphAt(std::max(0, offset));
	auto at = [&](int32_t index) { return glyphs[static_cast<size_t>(index)].codepoint; };
	if (i < count && IsWordSeparator(at(i))) {
		i++;
		while (i < count && IsWordSeparator(at(i)))
			i++;
	} else {
		while (i < count && !IsWhiteSpace(at(i)) && !IsWordSeparator(at(i)))
			i++;
	}
	while (i < count && IsWhiteSpace(at(i)))
		i++;
	return i < count ? glyphs[static_cast<size_t>(i)].offset : TextLength();
}

// The mirror of NextWordOffset: "foo, bar" from 8 stops at 5, 3 and 0. It looks at the glyph
// before i, so i ends on the first glyph of the word.
int32_t DisplayTextLayout::PreviousWordOffset(int32_t offset) const
{
	Data& data = *fData;
	data.Layout();
	if (offset <= 0)
		return 0;
	const auto& glyphs = data.glyphs;
	int32_t i = data.GlyphAt(data.Clamp(offset));
	auto at = [&](int32_t index) { return glyphs[static_cast<size_t>(index)].codepoint; };
	while (i > 0 && IsWhiteSpace(at(i - 1)))
		i--;
	if (i > 0 && IsWordSeparator(at(i - 1))) {
		i--;
		while (i > 0 && IsWordSeparator(at(i - 1)))
			i--;
	} else {
		while (i > 0 && !IsWhiteSpace(at(i - 1)) && !IsWordSeparator(at(i - 1)))
			i--;
	}
	return i < static_cast<int32_t>(glyphs.size()) ? glyphs[static_cast<size_t>(i)].offset
		: TextLength();
}

// The origin is the layout's top left, and the selection is a range of byte offsets, end excluded.
// The clip only saves work by skipping whole lines; lines it touches are drawn in full.
void DisplayTextLayout::Draw(DisplaySurface& surface, display_point origin,
	int32_t selectionStart, int32_t selectionEnd, display_color selectionBackground,
	const display_color* selectionText, const display_rect* clip) const
{
	Data& data = *fData;
	data.Layout();
	litedisplay::SurfaceState& target = *surface.fData;
	litedisplay::SurfaceState::DeviceRect bounds;
	if (!target.DrawableBounds(&bounds))
		return;
	bool selecting = selectionStart < selectionEnd;
	for (const Line& line : data.lines) {
		const display_text_line& info = line.info;
		float top = origin.y + info.top;
		float bottom = top + info.height;
		// The bottom edge is given one unit more: with clip->bottom 99, a line whose top is 100 is
		// still drawn.
		if (clip != nullptr && (bottom <= clip->top || top > clip->bottom + 1))
			continue;
		double left = origin.x + info.left;
		auto selected = [&](const Glyph& glyph) {
			return selecting && glyph.offset >= selectionStart && glyph.offset < selectionEnd;
		};
		// The selection's background under the selected characters.
		if (selecting) {
			for (int32_t i = line.first; i < line.end; i++) {
				const Glyph& glyph = data.glyphs[static_cast<size_t>(i)];
				if (!selected(glyph))
					continue;
				// Neighbouring selected glyphs share one rectangle, even across runs.
				int32_t j = i;
				while (j + 1 < line.end && selected(data.glyphs[static_cast<size_t>(j + 1)]))
					j++;
				const Glyph& last = data.glyphs[static_cast<size_t>(j)];
				double from = left + glyph.x;
				double to = left + last.x + last.advance;
				// A selected '\n' alone has no width and paints nothing.
				if (to > from) {
					target.coverage.Begin(bounds.left, bounds.top, bounds.right, bounds.bottom);
					double x0 = target.DeviceX(from);
					double x1 = target.DeviceX(to);
					double y0 = target.DeviceY(top);
					double y1 = target.DeviceY(bottom);
					target.coverage.AddPolygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
					display_paint paint = {};
					paint.high = selectionBackground;
					paint.mode = kDisplayOpAlpha;
					std::fill(std::begin(paint.pattern), std::end(paint.pattern), 0xff);
					target.PaintCoverage(paint);
				}
				i = j;
			}
		}
		// The text, in pieces of one run and one selection state.
		double baseline = top + info.ascent;
		for (int32_t i = line.first; i < line.end; i++) {
			const Glyph& glyph = data.glyphs[static_cast<size_t>(i)];
			// Tabs and breaks have no picture; they also end a piece, so the text after a tab
			// starts from its own x.
			if (glyph.codepoint == '\t' || glyph.codepoint == '\n')
				continue;
			bool inSelection = selected(glyph);
			int32_t j = i;
			while (j + 1 < line.end) {
				const Glyph& next = data.glyphs[static_cast<size_t>(j + 1)];
				if (next.run != glyph.run || selected(next) != inSelection
					|| next.codepoint == '\t' || next.codepoint == '\n') {
					break;
				}
				j++;
			}
			const Glyph& last = data.glyphs[static_cast<size_t>(j)];
			// Black when no runs are set.
			display_color color = data.runs.empty() ? display_color{0, 0, 0, 255}
				: data.runs[static_cast<size_t>(glyph.run)].color;
			if (inSelection && selectionText != nullptr)
				color = *selectionText;
			// One call can draw the piece because its glyphs' bytes lie side by side in the text.
			// Only the first glyph's x is handed over.
			LiteGlyphs::Default().Draw(target, data.text.data() + glyph.offset,
				last.offset + last.length - glyph.offset, left + glyph.x, baseline,
				data.fonts[static_cast<size_t>(glyph.run)], Opaque(color), Composite::kOver);
			i = j;
		}
	}
}
