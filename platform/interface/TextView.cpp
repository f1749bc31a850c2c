/*
 * Implements an editable, optionally styled text view over one UTF-8 byte string. BTextView::Data
 * holds the state: text, style runs by byte offset, and paragraphs split at '\n' whose
 * measurements stay while their layouts sit in a bounded cache. Edits pass through InsertText() or
 * DeleteText() to Data::Replace(), then _TextChanged() repaints. User edits come by _UserInsert()
 * and _UserDelete(), which also scroll; program insertions come by _DoInsert(). Data works in text
 * coordinates, with the text rect's corner as origin. Layouts are found by ID and not compared
 * with the text, so a change must measure the paragraphs it touches and then reflow.
 */
#include "TextView.h"

#include <TextBoundary.h>
#include <DisplayAccessible.h>

#include <AppDefs.h>
#include <Message.h>
#include <Region.h>
#include <ScrollBar.h>
#include <TextControl.h>
#include <Window.h>

#include <DisplayServer.h>
#include <DisplayTextLayout.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Input method messages (B_INPUT_METHOD_EVENT): "be:opcode" says what
// happened; B_INPUT_METHOD_CHANGED carries the text being composed in
// "be:string" and "be:confirmed" once it is final.
enum : int32 {
	kInputMethodStarted = 1,
	kInputMethodStopped = 2,
	kInputMethodChanged = 3,
	kInputMethodLocationRequest = 4,
};

// Layouts kept at a time. Paragraphs beyond that keep their measurements, and LayoutFor() rebuilds
// their layouts on demand.
constexpr int32 kLayoutCacheSize = 256;
constexpr float kDefaultTabWidth = 28.0f;
const char kBullet[] = "\xE2\x80\xA2";
// Must equal the number of bytes in kBullet: ToLayout() multiplies by it and FromLayout() divides
// by it.
constexpr int32 kBulletLength = 3;
const char kReplacementCharacter[] = "\xEF\xBF\xBD";

inline bool IsContinuation(uint8 byte)
{
	return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at `text` (at most `length` bytes), or
// 0 when the bytes there are not one.
int32 SequenceLength(const uint8* text, int32 length)
{
	uint8 lead = text[0];
	if (lead < 0x80)
		return 1;
	int32 count;
	uint32 minimum;
	uint32 value;
	// The lead byte gives the sequence's length and the top bits of its value. C3 A9 has two
	// bytes: 3 from the lead, then (3 << 6) | 0x29 = 0xE9.
	if ((lead & 0xE0) == 0xC0) {
		count = 2;
		minimum = 0x80;
		value = lead & 0x1F;
	} else if ((lead & 0xF0) == 0xE0) {
		count = 3;
		minimum = 0x800;
		value = lead & 0x0F;
	} else if ((lead & 0xF8) == 0xF0) {
		count = 4;
		minimum = 0x10000;
		value = lead & 0x07;
	} else
		return 0;
	// A sequence cut off by the end of the input counts as invalid, and no byte past `length` is
	// read.
	if (count > length)
		return 0;
	for (int32 i = 1; i < count; i++) {
		if (!IsContinuation(text[i]))
			return 0;
		value = (value << 6) | (text[i] & 0x3F);
	}
	// Rejects values written with more bytes than they need (C0 AF decodes to 0x2F, below the
	// minimum 0x80), surrogates, and values past the end of Unicode.
	if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	return count;
}

// The text with every byte that is not part of valid UTF-8 (and every NUL)
// replaced by U+FFFD. Returns false (and leaves `out` alone) when the text
// is clean, which is the common case.
bool SanitizeUTF8(const char* text, int32 length, std::string* out)
{
	// The first pass finds the first bad byte without allocating; the good prefix is then copied
	// and the rest is rebuilt sequence by sequence.
	const uint8* bytes = reinterpret_cast<const uint8*>(text);
	int32 i = 0;
	while (i < length) {
		// A NUL counts as bad because Text() hands the text out as a C string, which would end
		// there.
		int32 sequence = bytes[i] == 0 ? 0 : SequenceLength(bytes + i, length - i);
		if (sequence == 0)
			break;
		i += sequence;
	}
	if (i == length)
		return false;
	out->assign(text, i);
	while (i < length) {
		int32 sequence = bytes[i] == 0 ? 0 : SequenceLength(bytes + i, length - i);
		if (sequence == 0) {
			out->append(kReplacementCharacter);
			// Steps one byte on, so two stray bytes in a row give two replacement characters. One
			// bad byte becomes three, so the result can be longer than the input and must be
			// measured again.
			i++;
		} else {
			out->append(text + i, sequence);
			i += sequence;
		}
	}
	return true;
}

// The longest prefix of text[0, length) that has at most `limit` bytes and
// ends on a character boundary.
int32 FitBytes(const char* text, int32 length, int32 limit)
{
	// Callers pass the room left under the byte limit, which is zero when the text is full.
	if (limit <= 0)
		return 0;
	if (length <= limit)
		return length;
	// Never inside a character as the reader sees it (an emoji with its
	// skin tone, a letter with its marks).
	return grapheme_boundary_before(text, length, limit);
}

// Counts the bytes that start a character, so "né" with its three bytes gives 2. The text has to
// be valid UTF-8.
int32 CountCharacters(const char* text, int32 length)
{
	int32 count = 0;
	for (int32 i = 0; i < length; i++) {
		if (!IsContinuation(static_cast<uint8>(text[i])))
			count++;
	}
	return count;
}

// 0: a word character, 1: blank, 2: line break, 3: anything else.
int32 CharacterClass(uint8 byte)
{
	// One byte is enough to classify a character: the bytes of non-ASCII characters are 0x80 or
	// higher and all count as word characters.
	if (byte >= 0x80 || isalnum(byte) || byte == '_')
		return 0;
	if (byte == ' ' || byte == '\t')
		return 1;
	if (byte == '\n')
		return 2;
	return 3;
}

display_color ToDisplay(rgb_color color)
{
	// The colour's own alpha is dropped; text is laid out opaque.
	return display_color{color.red, color.green, color.blue, 255};
}

// Takes from `from` the properties named in `mode` and keeps the rest of `base`. With B_FONT_SIZE,
// a bold 12 point base and a plain 18 point `from` give bold 18 point.
BFont MergeFont(const BFont& base, const BFont& from, uint32 mode)
{
	if ((mode & B_FONT_ALL) == B_FONT_ALL)
		return from;
	BFont result(base);
	if (mode & B_FONT_FAMILY_AND_STYLE) {
		font_family family;
		font_style style;
		from.GetFamilyAndStyle(&family, &style);
		result.SetFamilyAndStyle(family, style);
	}
	if (mode & B_FONT_SIZE)
		result.SetSize(from.Size());
	if (mode & B_FONT_SHEAR)
		result.SetShear(from.Shear());
	if (mode & B_FONT_ROTATION)
		result.SetRotation(from.Rotation());
	if (mode & B_FONT_SPACING)
		result.SetSpacing(from.Spacing());
	if (mode & B_FONT_ENCODING)
		result.SetEncoding(from.Encoding());
	if (mode & B_FONT_FACE)
		result.SetFace(from.Face());
	if (mode & B_FONT_FLAGS)
		result.SetFlags(from.Flags());
	if (mode & B_FONT_FALSE_BOLD_WIDTH)
		result.SetFalseBoldWidth(from.FalseBoldWidth());
	return result;
}

// Stands in for the height of a paragraph whose layout reports none, and serves as the line step
// of the vertical scroll bar.
float FontLineHeight(const BFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return ceilf(height.ascent + height.descent + height.leading);
}

// A style run as the view keeps it: fonts are interned, so a run is small.
struct StyleRun {
	// The run reaches to the next run's offset or to the end of the text. Runs are sorted by
	// offset and, when there are any, the first starts at 0.
	int32 offset;
	// Index into Data::fonts. That list only grows, so an index stays good for the life of the
	// view.
	int32 font;
	rgb_color color;

	bool SameStyle(const StyleRun& other) const
	{
		return font == other.font && color == other.color;
	}
};

// One paragraph: the bytes [offset, offset + length), followed by a '\n'
// unless it is the last one. `top` is its top in text coordinates.
struct Paragraph {
	int32 offset;
	int32 length;
	float top;
	float height;
	float width;
	// Number of its first line counted over the whole text. Like `top`, it is set by Reflow() and
	// not by measuring.
	int32 firstLine;
	int32 lineCount;
	// Key into the layout cache. A paragraph that is measured gets a new ID, so a layout of its
	// earlier content is not found again.
	uint64 layoutID;
};

// The laid-out paragraphs, most recently used first. Layouts pushed out are
// recycled for the next paragraph.
class LayoutCache {
public:
	DisplayTextLayout* Find(uint64 id)
	{
		auto found = fIndex.find(id);
		if (found == fIndex.end())
			return nullptr;
		// splice() moves the entry to the front without copying it, and the iterators held in
		// fIndex stay valid.
		fEntries.splice(fEntries.begin(), fEntries, found->second);
		return found->second->layout.get();
	}

	// The ID must not be in the cache yet, which the rising nextLayoutID ensures. A recycled
	// layout still holds another paragraph, so the caller has to run Prepare() on it before use.
	DisplayTextLayout* Add(uint64 id)
	{
		std::unique_ptr<DisplayTextLayout> layout;
		if (static_cast<int32>(fEntries.size()) >= kLayoutCacheSize) {
			Entry& last = fEntries.back();
			layout = std::move(last.layout);
			// The index entry goes first, while `last` still refers to a live list element.
			fIndex.erase(last.id);
			fEntries.pop_back();
		} else
			layout = std::make_unique<DisplayTextLayout>();
		fEntries.push_front(Entry{id, std::move(layout)});
		fIndex[id] = fEntries.begin();
		return fEntries.front().layout.get();
	}

	void Clear()
	{
		fIndex.clear();
		fEntries.clear();
	}

private:
	struct Entry {
		uint64 id;
		std::unique_ptr<DisplayTextLayout> layout;
	};
	std::list<Entry> fEntries;
	// List iterators survive insertions and removals of other entries, so they can be stored here.
	std::unordered_map<uint64, std::list<Entry>::iterator> fIndex;
};

// Where a caret or a character lies, in text coordinates.
struct CaretPlace {
	float x;
	float top;
	float height;
};

}  // namespace

struct BTextView::Data {
	// Expected to be valid UTF-8 without NULs; _DoInsert() and _UserInsert() clean what they pass
	// on.
	std::string text;
	std::vector<BFont> fonts;
	std::vector<StyleRun> runs;
	// The style of text inserted without styles of its own, and of the whole view while there are
	// no runs. Its offset has no meaning here.
	StyleRun typingStyle{0, 0, {0, 0, 0, 255}};
	// Holds at least one entry, an empty one for empty text; TextHeight() and LineCount() rely on
	// it when they call back().
	std::vector<Paragraph> paragraphs;
	LayoutCache cache;
	uint64 nextLayoutID = 1;

	BRect textRect;
	bool stylable = false;
	bool selectable = true;
	bool editable = true;
	bool wordWrap = true;
	bool autoindent = false;
	bool hidden = false;
	float tabWidth = kDefaultTabWidth;
	int32 maxBytes = INT32_MAX;
	alignment align = B_ALIGN_LEFT;
	std::set<uint32> disallowed;

	// The selection's fixed end, while `caret` is the moving one. Either may come first in the
	// text; SelectionStart() and SelectionEnd() put them in order. Both are byte offsets.
	int32 anchor = 0;
	int32 caret = 0;
	// Negative while no column is remembered.
	float caretX = -1.0f;     // kept across up and down moves

	bool tracking = false;
	int32 trackUnit = 0;      // 0 characters, 1 words, 2 paragraphs
	int32 trackStart = 0;     // what the click selected
	int32 trackEnd = 0;

	// A value of -1 means that nothing is being composed.
	int32 inputMethodStart = -1;   // the text being composed, if any
	int32 inputMethodLength = 0;

	// --- Styles ------------------------------------------------------------
	int32 InternFont(const BFont& font)
	{
		// Equal fonts share one index, which is why StyleRun::SameStyle() can compare indices
		// instead of fonts.
		for (size_t i = 0; i < fonts.size(); i++) {
			if (fonts[i] == font)
				return static_cast<int32>(i);
		}
		fonts.push_back(font);
		return static_cast<int32>(fonts.size() - 1);
	}

	// Index of the run that covers `offset` (-1 when there are none).
	int32 RunIndexAt(int32 offset) const
	{
		if (runs.empty())
			return -1;
		// Finds the first run that starts after `offset` and steps back one. With runs at 0, 5 and
		// 9, offset 4 gives run 0 and offset 5 gives run 1.
		auto found = std::upper_bound(runs.begin(), runs.end(), offset,
			[](int32 value, const StyleRun& run) { return value < run.offset; });
		if (found == runs.begin())
			return 0;
		return static_cast<int32>(found - runs.begin()) - 1;
	}

	StyleRun StyleAt(int32 offset) const
	{
		int32 index = RunIndexAt(offset);
		// With no runs at all the whole text has the typing style.
		return index < 0 ? typingStyle : runs[index];
	}

	// Makes sure a run starts at `offset` (inside the text).
	void SplitAt(int32 offset)
	{
		// No split is needed at 0, where the first run starts, or at the end, where a run would
		// cover nothing.
		if (offset <= 0 || offset >= static_cast<int32>(text.size()) || runs.empty())
			return;
		int32 index = RunIndexAt(offset);
		if (runs[index].offset == offset)
			return;
		// The new run repeats the style of the one it cuts: runs at 0 and 10 split at 4 become 0,
		// 4 and 10. Until NormalizeRuns() is called, two equal neighbours may stand side by side.
		StyleRun run = runs[index];
		run.offset = offset;
		runs.insert(runs.begin() + index + 1, run);
	}

	// Merges equal neighbours among runs [from, to] and drops runs at or past
	// the end of the text.
	void NormalizeRuns(int32 from, int32 to)
	{
		int32 length = static_cast<int32>(text.size());
		while (!runs.empty() && runs.back().offset >= length)
			runs.pop_back();
		// Empty text keeps no runs, so the typing style alone decides what comes next.
		if (length == 0) {
			runs.clear();
			return;
		}
		if (runs.empty())
			return;
		// Removing text at the start may have taken the run there; the first one left must cover
		// the text from its beginning.
		runs.front().offset = 0;
		from = std::max<int32>(from, 1);
		to = std::min<int32>(to, static_cast<int32>(runs.size()) - 1);
		// Goes backwards, so that erasing a run does not shift the ones still to be visited.
		for (int32 i = to; i >= from; i--) {
			if (runs[i].SameStyle(runs[i - 1]) || runs[i].offset <= runs[i - 1].offset)
				runs.erase(runs.begin() + i);
		}
	}

	// Gives [start, end) the styles of `styles` (offsets relative to start,
	// sorted; the first applies from start).
	void SetStyles(int32 start, int32 end, const std::vector<StyleRun>& styles)
	{
		if (start >= end || styles.empty())
			return;
		int32 length = static_cast<int32>(text.size());
		if (runs.empty()) {
			// All of the text is new: the styles are the runs.
			for (const StyleRun& style : styles) {
				StyleRun run = style;
				// Offsets outside the range are pulled onto it. When two styles land on the same
				// byte, the later one wins.
				run.offset = std::clamp(start + style.offset, start, end - 1);
				if (!runs.empty() && run.offset <= runs.back().offset)
					runs.back() = run;
				else
					runs.push_back(run);
			}
			// Text after the range has no run of its own yet; this one gives it the typing style
			// instead of the last style set.
			if (end < length) {
				StyleRun tail = typingStyle;
				tail.offset = end;
				runs.push_back(tail);
			}
			NormalizeRuns(1, static_cast<int32>(runs.size()) - 1);
			return;
		}
		// Comes before the runs inside the range are erased, so that the text after it keeps its
		// style. Making [3, 6) blue in ten red bytes splits at 6, then inserts a run at 3: red 0,
		// blue 3, red 6.
		SplitAt(end);
		auto first = std::lower_bound(runs.begin(), runs.end(), start,
			[](const StyleRun& run, int32 value) { return run.offset < value; });
		auto last = std::lower_bound(first, runs.end(), end,
			[](const StyleRun& run, int32 value) { return run.offset < value; });
		// Kept as an index, since inserting into the vector invalidates its iterators.
		int32 at = static_cast<int32>(first - runs.begin());
		first = runs.erase(first, last);
		std::vector<StyleRun> fresh;
		fresh.reserve(styles.size());
		for (const StyleRun& style : styles) {
			StyleRun run = style;
			run.offset = std::clamp(start + style.offset, start, end - 1);
			// Whatever offset the first style carries, it must start at `start`, or the run before
			// the range would reach into it.
			if (fresh.empty())
				run.offset = start;
			if (!fresh.empty() && run.offset <= fresh.back().offset)
				fresh.back() = run;
			else
				fresh.push_back(run);
		}
		runs.insert(runs.begin() + at, fresh.begin(), fresh.end());
		// Covers the seams on either side of the new runs, where a style may now equal its
		// neighbour's.
		NormalizeRuns(at - 1, at + static_cast<int32>(fresh.size()) + 1);
	}

	std::vector<StyleRun> StylesFromArray(const text_run_array* array)
	{
		std::vector<StyleRun> styles;
		if (array == nullptr || array->count <= 0)
			return styles;
		const text_run* items = array->runs;
		styles.reserve(array->count);
		for (int32 i = 0; i < array->count; i++) {
			StyleRun run{std::max<int32>(0, items[i].offset), InternFont(items[i].font),
				items[i].color};
			// Entries that go backwards are dropped, since SetStyles() needs sorted offsets.
			if (!styles.empty() && run.offset < styles.back().offset)
				continue;
			styles.push_back(run);
		}
		// Text before the first entry's offset takes the first entry's style.
		if (!styles.empty())
			styles.front().offset = 0;
		return styles;
	}

	// --- Paragraphs ----------------------------------------------------------
	int32 ParagraphAt(int32 offset) const
	{
		// The '\n' belongs to the paragraph it ends. In "ab\ncd" the paragraphs start at 0 and 3,
		// so offset 2 gives paragraph 0 and offset 3 gives paragraph 1.
		auto found = std::upper_bound(paragraphs.begin(), paragraphs.end(), offset,
			[](int32 value, const Paragraph& paragraph) { return value < paragraph.offset; });
		if (found == paragraphs.begin())
			return 0;
		return static_cast<int32>(found - paragraphs.begin()) - 1;
	}

	// A y above the text gives the first paragraph and a y below it the last, so the result is a
	// usable index for any input.
	int32 ParagraphAtY(float y) const
	{
		auto found = std::upper_bound(paragraphs.begin(), paragraphs.end(), y,
			[](float value, const Paragraph& paragraph) { return value < paragraph.top; });
		if (found == paragraphs.begin())
			return 0;
		return static_cast<int32>(found - paragraphs.begin()) - 1;
	}

	int32 ParagraphOfLine(int32 line) const
	{
		auto found = std::upper_bound(paragraphs.begin(), paragraphs.end(), line,
			[](int32 value, const Paragraph& paragraph) { return value < paragraph.firstLine; });
		if (found == paragraphs.begin())
			return 0;
		return static_cast<int32>(found - paragraphs.begin()) - 1;
	}

	float TextHeight() const
	{
		// The bottom of the last paragraph, which is right only after Reflow() has run.
		const Paragraph& last = paragraphs.back();
		return last.top + last.height;
	}

	int32 LineCount() const
	{
		const Paragraph& last = paragraphs.back();
		return last.firstLine + last.lineCount;
	}

	// The floor of 1 keeps the layout's wrap width positive when the text rect is empty or
	// inverted.
	float WrapWidth() const { return std::max(1.0f, textRect.Width()); }

	// Byte offset within a paragraph ↔ offset in its layout (they differ
	// only while typing is hidden: the layout then holds one bullet per
	// character).
	int32 ToLayout(const Paragraph& paragraph, int32 local) const
	{
		if (!hidden)
			return local;
		// For "né" with local offset 3 this counts two characters and returns 6, the end of the
		// second bullet.
		return CountCharacters(text.data() + paragraph.offset, local) * kBulletLength;
	}

	int32 FromLayout(const Paragraph& paragraph, int32 layoutOffset) const
	{
		if (!hidden)
			return std::clamp<int32>(layoutOffset, 0, paragraph.length);
		// The way back: layout offset 6 means two characters, and walking over them in "né" ends
		// at byte 3. An offset inside a bullet rounds down to its start.
		int32 characters = layoutOffset / kBulletLength;
		int32 local = 0;
		const char* start = text.data() + paragraph.offset;
		while (local < paragraph.length && characters > 0) {
			local++;
			while (local < paragraph.length && IsContinuation(static_cast<uint8>(start[local])))
				local++;
			characters--;
		}
		return local;
	}

	// Fills a layout from the current text, runs and view settings, then computes it. The text and
	// the runs must already agree with the paragraph's offset and length.
	void Prepare(DisplayTextLayout& layout, const Paragraph& paragraph)
	{
		std::vector<display_text_run> layoutRuns;
		if (hidden) {
			int32 count = CountCharacters(text.data() + paragraph.offset, paragraph.length);
			std::string bullets;
			bullets.reserve(count * kBulletLength);
			for (int32 i = 0; i < count; i++)
				bullets.append(kBullet, kBulletLength);
			layout.SetText(bullets.data(), static_cast<int32>(bullets.size()));
			// Hidden text takes one style, that of the paragraph's start, since the run offsets do
			// not fit the row of bullets.
			StyleRun style = StyleAt(paragraph.offset);
			layoutRuns.push_back(display_text_run{0, fonts[style.font].DisplayFont(),
				ToDisplay(style.color)});
		} else {
			layout.SetText(text.data() + paragraph.offset, paragraph.length);
			int32 end = paragraph.offset + paragraph.length;
			int32 index = RunIndexAt(paragraph.offset);
			if (index < 0) {
				layoutRuns.push_back(display_text_run{0,
					fonts[typingStyle.font].DisplayFont(), ToDisplay(typingStyle.color)});
			} else {
				for (; index < static_cast<int32>(runs.size()); index++) {
					const StyleRun& run = runs[index];
					// At least one run is passed even for an empty paragraph, whose end equals its
					// start, so that its layout has a font.
					if (run.offset >= end && !layoutRuns.empty())
						break;
					layoutRuns.push_back(display_text_run{
						std::max<int32>(0, run.offset - paragraph.offset),
						fonts[run.font].DisplayFont(), ToDisplay(run.color)});
				}
			}
		}
		layout.SetRuns(layoutRuns.data(), static_cast<int32>(layoutRuns.size()));
		layout.SetWrapping(wordWrap, WrapWidth());
		layout.SetAlignment(static_cast<int32>(align));
		layout.SetTabWidth(tabWidth);
		// Comes last, after the text, runs, wrapping, alignment and tabs it works from.
		layout.Layout();
	}

	// Returns the cached layout or rebuilds it; the paragraph's stored measurements are not
	// touched. Use the pointer at once: later calls may recycle the layout for another paragraph.
	DisplayTextLayout* LayoutFor(const Paragraph& paragraph)
	{
		DisplayTextLayout* layout = cache.Find(paragraph.layoutID);
		if (layout != nullptr)
			return layout;
		layout = cache.Add(paragraph.layoutID);
		Prepare(*layout, paragraph);
		return layout;
	}

	// Sets the paragraph's sizes and line count but not its top or first line, so the caller has
	// to run Reflow() from here on when either may have changed.
	void MeasureParagraph(Paragraph& paragraph)
	{
		paragraph.layoutID = nextLayoutID++;
		DisplayTextLayout* layout = cache.Add(paragraph.layoutID);
		Prepare(*layout, paragraph);
		// An empty paragraph still takes up one line, which the caret needs.
		paragraph.lineCount = std::max<int32>(1, layout->CountLines());
		paragraph.height = layout->Height();
		paragraph.width = layout->Width();
		if (paragraph.height <= 0.0f)
			paragraph.height = FontLineHeight(fonts[StyleAt(paragraph.offset).font]);
	}

	// Puts tops and first lines right from paragraph `from` on.
	void Reflow(int32 from)
	{
		int32 count = static_cast<int32>(paragraphs.size());
		for (int32 i = std::max<int32>(from, 0); i < count; i++) {
			Paragraph& paragraph = paragraphs[i];
			if (i == 0) {
				paragraph.top = 0.0f;
				paragraph.firstLine = 0;
			} else {
				const Paragraph& previous = paragraphs[i - 1];
				paragraph.top = previous.top + previous.height;
				paragraph.firstLine = previous.firstLine + previous.lineCount;
			}
		}
	}

	// Lays every paragraph out again. With `widthOnly`, paragraphs of one
	// left-aligned line that still fit keep their measurements.
	void RelayoutAll(bool widthOnly)
	{
		cache.Clear();
		float width = WrapWidth();
		for (Paragraph& paragraph : paragraphs) {
			if (widthOnly && align == B_ALIGN_LEFT && paragraph.lineCount == 1
				&& (paragraph.width <= width || !wordWrap)) {
				// The cached layout was dropped above, so LayoutFor() builds one for the new width
				// when the paragraph is next needed. Measuring is saved for the many short
				// paragraphs of a long text.
				paragraph.layoutID = nextLayoutID++;
				continue;
			}
			MeasureParagraph(paragraph);
		}
		Reflow(0);
	}

	// Replaces text[from, to) by `insert` and lays the touched paragraphs
	// out again. Styles of the new text are set by the caller before (runs
	// are shifted here). Returns the first paragraph touched.
	int32 Replace(int32 from, int32 to, const char* insert, int32 length,
		const std::vector<StyleRun>* styles)
	{
		// Looked up before the text changes, as these offsets refer to the old text. In
		// "ab\ncd\nef", deleting [1, 4) touches paragraphs 0 and 1, the region [0, 5). Afterwards
		// the region is [0, 2), one paragraph "ad", and "ef" moves from 6 to 3.
		int32 first = ParagraphAt(from);
		int32 last = ParagraphAt(to);
		int32 regionStart = paragraphs[first].offset;
		int32 regionEnd = paragraphs[last].offset + paragraphs[last].length;

		// Runs: drop those of the deleted bytes, shift those after.
		int32 removed = to - from;
		if (removed > 0 && !runs.empty()) {
			// Gives the text after the deletion a run of its own, which survives when the runs
			// inside the deleted range are erased.
			SplitAt(to);
			auto begin = std::lower_bound(runs.begin(), runs.end(), from,
				[](const StyleRun& run, int32 value) { return run.offset < value; });
			auto end = std::lower_bound(begin, runs.end(), to,
				[](const StyleRun& run, int32 value) { return run.offset < value; });
			auto next = runs.erase(begin, end);
			for (auto it = next; it != runs.end(); ++it)
				it->offset -= removed;
		}
		text.replace(from, removed, insert, length);
		// Runs at or after the insertion point move behind the new text. The run before it then
		// reaches over the new bytes until SetStyles() gives them their own.
		if (length > 0 && !runs.empty()) {
			auto shiftFrom = std::lower_bound(runs.begin(), runs.end(), from,
				[](const StyleRun& run, int32 value) { return run.offset < value; });
			if (shiftFrom == runs.begin() && from == 0)
				++shiftFrom;   // the first run keeps covering the start
			for (auto it = shiftFrom; it != runs.end(); ++it)
				it->offset += length;
			if (from == 0 && !runs.empty())
				runs.front().offset = 0;
		}
		if (length > 0) {
			std::vector<StyleRun> single;
			// Without styles the new text takes the typing style.
			if (styles == nullptr || styles->empty()) {
				single.push_back(typingStyle);
				single.front().offset = 0;
				styles = &single;
			}
			SetStyles(from, from + length, *styles);
		} else {
			// The deletion may have brought two runs of the same style together; they are merged
			// here.
			int32 index = RunIndexAt(from);
			NormalizeRuns(index, index + 1);
		}

		// Paragraphs of the changed region.
		int32 delta = length - removed;
		int32 newEnd = regionEnd + delta;
		std::vector<Paragraph> fresh;
		int32 position = regionStart;
		const char* data = text.data();
		// Splits the region at its line breaks. The last piece is added even when it is empty, so
		// "a\n" gives the paragraph "a" and an empty one after it.
		while (true) {
			const void* newline = position < newEnd
				? memchr(data + position, '\n', newEnd - position) : nullptr;
			if (newline == nullptr) {
				fresh.push_back(Paragraph{position, newEnd - position, 0, 0, 0, 0, 1, 0});
				break;
			}
			int32 at = static_cast<int32>(static_cast<const char*>(newline) - data);
			fresh.push_back(Paragraph{position, at - position, 0, 0, 0, 0, 1, 0});
			position = at + 1;
		}
		// Done after the text and the runs are final, since Prepare() reads both.
		for (Paragraph& paragraph : fresh)
			MeasureParagraph(paragraph);
		int32 oldCount = last - first + 1;
		int32 newCount = static_cast<int32>(fresh.size());
		// An edit that keeps the number of paragraphs, such as typing within a line, overwrites
		// them in place and does not shift the rest of the vector.
		if (newCount == oldCount) {
			std::copy(fresh.begin(), fresh.end(), paragraphs.begin() + first);
		} else {
			paragraphs.erase(paragraphs.begin() + first, paragraphs.begin() + last + 1);
			paragraphs.insert(paragraphs.begin() + first, fresh.begin(), fresh.end());
		}
		// Paragraphs after the region keep their layouts and sizes, because layouts use offsets
		// relative to the paragraph. Only their place in the text changes.
		if (delta != 0) {
			for (size_t i = first + newCount; i < paragraphs.size(); i++)
				paragraphs[i].offset += delta;
		}
		Reflow(first);
		return first;
	}

	// --- Geometry ----------------------------------------------------------------
	CaretPlace PlaceOf(int32 offset)
	{
		int32 index = ParagraphAt(offset);
		const Paragraph& paragraph = paragraphs[index];
		int32 local = std::clamp<int32>(offset - paragraph.offset, 0, paragraph.length);
		DisplayTextLayout* layout = LayoutFor(paragraph);
		display_point top{0, 0};
		float height = 0;
		layout->CaretAt(ToLayout(paragraph, local), &top, &height);
		if (height <= 0.0f)
			height = paragraph.height;
		return CaretPlace{top.x, paragraph.top + top.y, height};
	}

	int32 OffsetAtPoint(float x, float y)
	{
		// A point above the text gives its start, one below it the end, so a drag out of the view
		// still selects something sensible.
		if (y < 0.0f)
			return 0;
		if (y >= TextHeight())
			return static_cast<int32>(text.size());
		int32 index = ParagraphAtY(y);
		const Paragraph& paragraph = paragraphs[index];
		DisplayTextLayout* layout = LayoutFor(paragraph);
		int32 layoutOffset = layout->OffsetAt(display_point{x, y - paragraph.top});
		return paragraph.offset + FromLayout(paragraph, layoutOffset);
	}

	int32 LineOfOffset(int32 offset)
	{
		int32 index = ParagraphAt(offset);
		const Paragraph& paragraph = paragraphs[index];
		// A paragraph of one line needs no layout, which spares building one that is not cached.
		if (paragraph.lineCount <= 1)
			return paragraph.firstLine;
		int32 local = std::clamp<int32>(offset - paragraph.offset, 0, paragraph.length);
		DisplayTextLayout* layout = LayoutFor(paragraph);
		int32 line = std::clamp<int32>(layout->LineForOffset(ToLayout(paragraph, local)), 0,
			paragraph.lineCount - 1);
		return paragraph.firstLine + line;
	}

	// A line's first and end offsets (the end before the '\n') and its box.
	void LineInfo(int32 line, int32* start, int32* end, float* top, float* height,
		float* width)
	{
		// Out-of-range lines are clamped to the first or last one; callers that want another
		// answer check the range themselves. Results whose pointer is null are skipped.
		line = std::clamp<int32>(line, 0, LineCount() - 1);
		int32 index = ParagraphOfLine(line);
		const Paragraph& paragraph = paragraphs[index];
		int32 local = line - paragraph.firstLine;
		DisplayTextLayout* layout = LayoutFor(paragraph);
		display_text_line info{};
		// If the layout has no such line, the whole paragraph is treated as one line.
		if (!layout->GetLine(local, &info)) {
			info.offset = 0;
			info.length = ToLayout(paragraph, paragraph.length);
			info.top = 0;
			info.height = paragraph.height;
			info.width = paragraph.width;
		}
		int32 lineStart = FromLayout(paragraph, info.offset);
		int32 lineEnd = FromLayout(paragraph, info.offset + info.length);
		if (start != nullptr)
			*start = paragraph.offset + lineStart;
		if (end != nullptr)
			*end = paragraph.offset + lineEnd;
		if (top != nullptr)
			*top = paragraph.top + info.top;
		if (height != nullptr)
			*height = info.height;
		if (width != nullptr)
			*width = info.width;
	}

	// Brings an offset into the text and back to the first byte of its character: in "é" (bytes 0
	// and 1), offset 1 gives 0. The end of the text is left as it is.
	int32 CharStart(int32 offset) const
	{
		int32 length = static_cast<int32>(text.size());
		offset = std::clamp<int32>(offset, 0, length);
		while (offset > 0 && offset < length && IsContinuation(static_cast<uint8>(text[offset])))
			offset--;
		return offset;
	}

	// Steps by code point, for scanning words. Caret moves and deletions use NextCluster()
	// instead, which keeps combined characters whole.
	int32 NextChar(int32 offset) const
	{
		int32 length = static_cast<int32>(text.size());
		if (offset >= length)
			return length;
		offset++;
		while (offset < length && IsContinuation(static_cast<uint8>(text[offset])))
			offset++;
		return offset;
	}

	int32 PreviousChar(int32 offset) const
	{
		if (offset <= 0)
			return 0;
		offset--;
		while (offset > 0 && IsContinuation(static_cast<uint8>(text[offset])))
			offset--;
		return offset;
	}

	// One step of the caret, of a deletion: a whole character as the
	// reader sees it (an emoji with its skin tone or a ZWJ sequence, a
	// letter with its combining marks).
	int32 NextCluster(int32 offset) const
	{
		return grapheme_boundary_after(text.data(), static_cast<int32>(text.size()), offset);
	}

	int32 PreviousCluster(int32 offset) const
	{
		if (offset <= 0)
			return 0;
		// Goes back one code point first; a search that started at `offset`, itself a boundary,
		// would not move.
		return grapheme_boundary_before(text.data(), static_cast<int32>(text.size()),
			PreviousChar(offset));
	}

	int32 SelectionStart() const { return std::min(anchor, caret); }
	int32 SelectionEnd() const { return std::max(anchor, caret); }
};

// --- Construction ----------------------------------------------------------------

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
	uint32 flags)
	:
	BView(frame, name, resizingMode, flags | B_FRAME_EVENTS | B_INPUT_METHOD_AWARE)
{
	_Init(textRect, nullptr, nullptr);
}

BTextView::BTextView(BRect frame, const char* name, BRect textRect,
	const BFont* initialFont, const rgb_color* initialColor, uint32 resizingMode,
	uint32 flags)
	:
	BView(frame, name, resizingMode, flags | B_FRAME_EVENTS | B_INPUT_METHOD_AWARE)
{
	_Init(textRect, initialFont, initialColor);
}

// Defined here, where Data is a complete type, as destroying the owned Data requires.
BTextView::~BTextView() = default;

// Shared by both constructors. The font is interned before the first paragraph is measured,
// because measuring looks it up by index; that empty paragraph keeps the list from being empty.
void BTextView::_Init(BRect textRect, const BFont* initialFont,
	const rgb_color* initialColor)
{
	fData = std::make_unique<Data>();
	Data& data = *fData;
	data.textRect = textRect;
	BFont font = initialFont != nullptr ? *initialFont : *be_plain_font;
	data.typingStyle.font = data.InternFont(font);
	data.typingStyle.color = initialColor != nullptr ? *initialColor : make_color(0, 0, 0);
	SetFont(&font);
	SetViewColor(255, 255, 255);
	SetLowColor(255, 255, 255);
	data.paragraphs.push_back(Paragraph{0, 0, 0, 0, 0, 0, 1, 0});
	data.MeasureParagraph(data.paragraphs.front());
}

// --- Hooks ---------------------------------------------------------------------------

void BTextView::AttachedToWindow()
{
	BView::AttachedToWindow();
	// Earlier changes skipped the scroll bars because there was no window, so they are brought up
	// to date now.
	_UpdateScrollBars();
}

void BTextView::DetachedFromWindow()
{
	fData->tracking = false;
	BView::DetachedFromWindow();
}

// Walks the paragraphs from the one at the top of the update rect down to its bottom edge. In each
// line the selection is filled first and the text drawn over it; the caret comes last.
void BTextView::Draw(BRect updateRect)
{
	Data& data = *fData;
	if (data.paragraphs.empty())
		return;
	const BRect textRect = data.textRect;
	// Update rect edges in text coordinates, to compare with paragraph tops.
	float fromY = updateRect.top - textRect.top;
	float toY = updateRect.bottom - textRect.top;
	int32 selectionStart = data.SelectionStart();
	int32 selectionEnd = data.SelectionEnd();
	bool showSelection = selectionStart != selectionEnd && (data.selectable || data.editable);

	rgb_color background = ViewColor();
	if (background == B_TRANSPARENT_COLOR)
		background = LowColor();
	// Weighted brightness from 0 to 255. White gives 255 and gets the light blue; a background of
	// 128 or darker gets a lighter tint of itself.
	int32 luma = (background.red * 3 + background.green * 6 + background.blue) / 10;
	rgb_color selectionColor = luma > 128 ? make_color(173, 200, 240)
		: tint_color(background, B_LIGHTEN_1_TINT);

	PushState();
	SetDrawingMode(B_OP_OVER);
	int32 count = static_cast<int32>(data.paragraphs.size());
	for (int32 index = data.ParagraphAtY(fromY); index < count; index++) {
		const Paragraph& paragraph = data.paragraphs[index];
		if (paragraph.top > toY)
			break;
		DisplayTextLayout* layout = data.LayoutFor(paragraph);
		int32 lines = layout->CountLines();
		int32 paragraphEnd = paragraph.offset + paragraph.length;
		for (int32 line = 0; line < lines; line++) {
			display_text_line info;
			if (!layout->GetLine(line, &info))
				break;
			float lineTop = textRect.top + paragraph.top + info.top;
			if (lineTop > updateRect.bottom)
				break;
			if (lineTop + info.height < updateRect.top)
				continue;
			int32 start = paragraph.offset + data.FromLayout(paragraph, info.offset);
			int32 end = paragraph.offset + data.FromLayout(paragraph, info.offset + info.length);
			bool lastLine = line == lines - 1;

			// x of an offset of this line; the line's own start is taken from
			// the line, since at a wrap point the caret belongs to both lines.
			auto xOf = [&](int32 offset) {
				if (offset <= start)
					return info.left;
				if (offset >= end)
					return info.left + info.width;
				display_point point;
				float height;
				layout->CaretAt(data.ToLayout(paragraph, offset - paragraph.offset), &point,
					&height);
				return point.x;
			};

			if (showSelection) {
				// The selected part of this line. `beyond` says that the selection goes on after
				// the line; on a paragraph's last line that means its line break is selected.
				int32 from = std::max(selectionStart, start);
				int32 to = std::min(selectionEnd, end);
				bool beyond = selectionEnd > end && (!lastLine || selectionEnd > paragraphEnd);
				// The second condition shows selected empty lines. With all of "ab\n\ncd"
				// selected, the middle line has from = to = 3, and since the selection goes on it
				// is filled across the text rect.
				if (from < to || (from == to && beyond && selectionStart <= end)) {
					float left = xOf(from);
					float right = beyond && lastLine ? textRect.Width() + 1 : xOf(to);
					if (right > left) {
						SetHighColor(selectionColor);
						FillRect(BRect(textRect.left + left, lineTop,
							textRect.left + right - 1, lineTop + info.height - 1));
					}
				}
			}

			float baseline = lineTop + info.ascent;
			if (data.hidden) {
				StyleRun style = data.StyleAt(paragraph.offset);
				SetFont(&data.fonts[style.font]);
				SetHighColor(style.color);
				std::string bullets;
				// The line's length is in layout bytes here, three for a bullet, so this gives one
				// bullet for each hidden character.
				for (int32 i = 0; i < info.length; i += kBulletLength)
					bullets.append(kBullet, kBulletLength);
				DrawString(bullets.c_str(), static_cast<int32>(bullets.size()),
					BPoint(textRect.left + info.left, baseline));
				continue;
			}
			// Each style run's part of the line, split at tabs.
			int32 position = start;
			int32 runIndex = data.RunIndexAt(position);
			while (position < end) {
				StyleRun style = runIndex < 0 ? data.typingStyle : data.runs[runIndex];
				int32 runEnd = end;
				// The run ends where the next one starts, or with the line.
				if (runIndex >= 0 && runIndex + 1 < static_cast<int32>(data.runs.size()))
					runEnd = std::min(runEnd, data.runs[runIndex + 1].offset);
				SetFont(&data.fonts[style.font]);
				SetHighColor(style.color);
				while (position < runEnd) {
					const char* piece = data.text.data() + position;
					const void* tab = memchr(piece, '\t', runEnd - position);
					int32 pieceEnd = tab != nullptr
						? static_cast<int32>(static_cast<const char*>(tab) - data.text.data())
						: runEnd;
					if (pieceEnd > position) {
						DrawString(piece, pieceEnd - position,
							BPoint(textRect.left + xOf(position), baseline));
					}
					// The tab itself is not drawn; the piece after it gets its x from the layout,
					// which knows the tab stops. "ab\tcd" is drawn as "ab" and then "cd" at the x
					// of offset 3.
					position = tab != nullptr ? pieceEnd + 1 : pieceEnd;
				}
				runIndex++;
			}
		}
	}

	// The caret.
	if (data.editable && selectionStart == selectionEnd && IsFocus()) {
		CaretPlace place = data.PlaceOf(data.caret);
		float x = floorf(textRect.left + place.x);
		float top = textRect.top + place.top;
		if (top <= updateRect.bottom && top + place.height >= updateRect.top) {
			StyleRun style = data.StyleAt(data.caret > 0 ? data.caret - 1 : 0);
			SetHighColor(data.text.empty() ? data.typingStyle.color : style.color);
			StrokeLine(BPoint(x, top), BPoint(x, top + place.height - 1));
		}
	}
	PopState();
}

// One click sets the caret, Shift and a click extends the selection from its anchor, two clicks
// take a word, three a paragraph. The unit and the range first selected are kept for MouseMoved()
// to extend.
void BTextView::MouseDown(BPoint where)
{
	Data& data = *fData;
	if (!data.selectable && !data.editable)
		return;
	if (!IsFocus())
		MakeFocus(true);

	int32 clicks = 1;
	if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
		message->FindInt32("clicks", &clicks);
	uint32 modifiers = _CurrentModifiers();
	int32 offset = OffsetAt(where);

	if (clicks >= 3) {
		int32 index = data.ParagraphAt(offset);
		const Paragraph& paragraph = data.paragraphs[index];
		data.trackUnit = 2;
		data.trackStart = paragraph.offset;
		// Takes in the paragraph's line break, which the last paragraph does not have, hence the
		// limit.
		data.trackEnd = std::min<int32>(paragraph.offset + paragraph.length + 1,
			static_cast<int32>(data.text.size()));
		_SetSelection(data.trackStart, data.trackEnd, false);
	} else if (clicks == 2) {
		int32 start;
		int32 end;
		FindWord(offset, &start, &end);
		data.trackUnit = 1;
		data.trackStart = start;
		data.trackEnd = end;
		_SetSelection(start, end, false);
	} else if ((modifiers & B_SHIFT_KEY) != 0) {
		data.trackUnit = 0;
		data.trackStart = data.trackEnd = data.anchor;
		_SetSelection(data.anchor, offset, false);
	} else {
		data.trackUnit = 0;
		data.trackStart = data.trackEnd = offset;
		_SetSelection(offset, offset, false);
	}
	data.tracking = true;
	// Pointer events keep coming while the mouse is outside the view, so a drag can go on past its
	// edges and its end is noticed.
	SetMouseEventMask(B_POINTER_EVENTS);
}

void BTextView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	Data& data = *fData;
	if (!data.tracking)
		return;
	int32 buttons = 0;
	if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
		message->FindInt32("buttons", &buttons);
	// Ends a drag whose release did not arrive here; without it the selection would follow a mouse
	// with no button down.
	if (buttons == 0) {
		data.tracking = false;
		return;
	}
	int32 offset = OffsetAt(where);
	int32 anchor = data.trackStart;
	int32 caret = offset;
	if (data.trackUnit == 1 || data.trackUnit == 2) {
		int32 start;
		int32 end;
		if (data.trackUnit == 1)
			FindWord(offset, &start, &end);
		else {
			const Paragraph& paragraph = data.paragraphs[data.ParagraphAt(offset)];
			start = paragraph.offset;
			end = std::min<int32>(paragraph.offset + paragraph.length + 1,
				static_cast<int32>(data.text.size()));
		}
		// Moving to before the range first selected swaps the anchor to that range's end, so it
		// stays selected. With the word [10, 15) double-clicked, dragging back to [2, 6) gives
		// anchor 15 and caret 2; dragging on to [20, 24) gives anchor 10 and caret 24.
		if (offset < data.trackStart) {
			anchor = data.trackEnd;
			caret = start;
		} else {
			anchor = data.trackStart;
			caret = std::max(end, data.trackEnd);
		}
	}
	_SetSelection(anchor, caret, false);
	ScrollToOffset(caret);
}

void BTextView::MouseUp(BPoint where)
{
	fData->tracking = false;
}

// Prefers the modifiers stored in the message being handled, which belong to that event; the
// current keyboard state may have changed since.
uint32 BTextView::_CurrentModifiers() const
{
	int32 modifierKeys = 0;
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	if (message == nullptr || message->FindInt32("modifiers", &modifierKeys) != B_OK)
		return modifiers();
	return static_cast<uint32>(modifierKeys);
}

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
	Data& data = *fData;
	if (numBytes <= 0)
		return;
	uint32 modifierKeys = _CurrentModifiers();
	bool shift = (modifierKeys & B_SHIFT_KEY) != 0;
	bool command = (modifierKeys & B_COMMAND_KEY) != 0;
	uint8 byte = static_cast<uint8>(bytes[0]);

	if (command) {
		// With a modifier down, `bytes` may hold a control character in place of the letter, so
		// the message's "raw_char" is asked first and a printable byte serves as fallback.
		int32 raw = 0;
		if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
			message->FindInt32("raw_char", &raw);
		if (raw == 0 && byte >= 0x20)
			raw = byte;
		switch (tolower(raw)) {
			case 'a':
				SelectAll();
				return;
			case 'c':
				Copy();
				return;
			case 'x':
				Cut();
				return;
			case 'v':
				Paste();
				return;
			default:
				break;
		}
	}

	bool navigable = data.editable || data.selectable;
	switch (byte) {
		case B_LEFT_ARROW:
		case B_RIGHT_ARROW: {
			if (!navigable)
				break;
			bool left = byte == B_LEFT_ARROW;
			int32 caret;
			// Without Shift an arrow key first collapses a selection to the edge on its side, and
			// the caret does not step further.
			if (!shift && data.anchor != data.caret)
				caret = left ? data.SelectionStart() : data.SelectionEnd();
			else if (command) {
				int32 start;
				int32 end;
				// Going left looks at the character before the caret, going right at the one after
				// it. In "one two", left from 7 probes 6 and lands on 4; left again skips the
				// blank at 3 and lands on 0.
				int32 probe = left ? data.PreviousChar(data.caret) : data.caret;
				// Skip blanks, then the word.
				while (left && probe > 0 && CharacterClass(data.text[probe]) == 1)
					probe = data.PreviousChar(probe);
				while (!left && probe < TextLength() && CharacterClass(data.text[probe]) == 1)
					probe = data.NextChar(probe);
				FindWord(probe, &start, &end);
				caret = left ? start : end;
			} else
				caret = left ? data.PreviousCluster(data.caret) : data.NextCluster(data.caret);
			// With Shift the anchor stays and the selection grows; otherwise both ends move to the
			// new place.
			_SetSelection(shift ? data.anchor : caret, caret, false);
			ScrollToOffset(caret);
			return;
		}
		case B_UP_ARROW:
		case B_DOWN_ARROW:
			if (!navigable)
				break;
			_MoveCaretVertically(byte == B_UP_ARROW ? -1 : 1, shift);
			return;
		case B_HOME:
		case B_END: {
			if (!navigable)
				break;
			int32 caret;
			if (command)
				caret = byte == B_HOME ? 0 : TextLength();
			else {
				int32 start;
				int32 end;
				// Home and End go by the line as displayed, which in wrapped text is only a part
				// of the paragraph.
				data.LineInfo(data.LineOfOffset(data.caret), &start, &end, nullptr, nullptr,
					nullptr);
				caret = byte == B_HOME ? start : end;
			}
			_SetSelection(shift ? data.anchor : caret, caret, false);
			ScrollToOffset(caret);
			return;
		}
		case B_PAGE_UP:
		case B_PAGE_DOWN:
			_MoveCaretByPage(byte == B_PAGE_UP ? -1 : 1, shift && navigable);
			return;
		case B_BACKSPACE:
			if (!data.editable)
				break;
			if (data.anchor != data.caret)
				_UserDelete(data.SelectionStart(), data.SelectionEnd());
			else if (data.caret > 0)
				_UserDelete(data.PreviousCluster(data.caret), data.caret);
			// The key counts as handled even at the start of the text, where there is nothing to
			// delete.
			return;
		case B_DELETE:
			if (!data.editable)
				break;
			if (data.anchor != data.caret)
				_UserDelete(data.SelectionStart(), data.SelectionEnd());
			else if (data.caret < TextLength())
				_UserDelete(data.caret, data.NextCluster(data.caret));
			return;
		case B_ENTER:
			if (!data.editable)
				break;
			if (data.autoindent) {
				std::string insert("\n");
				const Paragraph& paragraph = data.paragraphs[data.ParagraphAt(data.caret)];
				// Copies the blanks that open the paragraph, up to the caret. With the caret after
				// "\t\tfoo" this inserts "\n\t\t"; inside the indentation only the part before the
				// caret is copied.
				for (int32 i = paragraph.offset; i < data.caret; i++) {
					char character = data.text[i];
					if (character != ' ' && character != '\t')
						break;
					insert.push_back(character);
				}
				_UserInsert(insert.data(), static_cast<int32>(insert.size()));
			} else
				_UserInsert("\n", 1);
			return;
		case B_TAB:
			if (!data.editable)
				break;
			_UserInsert("\t", 1);
			return;
		case B_ESCAPE:
		case B_INSERT:
		case B_FUNCTION_KEY:
			break;
		default:
			if (!data.editable || command || byte < 0x20)
				break;
			{
				// One character (the display server sends one a message).
				const uint8* unsignedBytes = reinterpret_cast<const uint8*>(bytes);
				int32 length = SequenceLength(unsignedBytes, numBytes);
				if (length <= 0)
					return;
				uint32 codePoint = unsignedBytes[0];
				if (length > 1) {
					// Masks the length bits off the lead byte: for three bytes, 0xFF >> 4 leaves
					// 0x0F. The disallowed set holds code points, so the bytes have to be decoded
					// before the lookup.
					codePoint = unsignedBytes[0] & (0xFF >> (length + 1));
					for (int32 i = 1; i < length; i++)
						codePoint = (codePoint << 6) | (unsignedBytes[i] & 0x3F);
				}
				if (data.disallowed.count(codePoint) != 0) {
					beep();
					return;
				}
				_UserInsert(bytes, numBytes);
			}
			return;
	}
	// Keys this view did not use, because of its mode or their kind, go on to BView.
	BView::KeyDown(bytes, numBytes);
}

// The frame does not affect wrapping, which follows the text rect; only the visible share shown by
// the scroll bars changes.
void BTextView::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	_UpdateScrollBars();
}

void BTextView::MakeFocus(bool focus)
{
	// The window tells a view it lost the focus after the new one has it,
	// so the change is not compared with IsFocus() from before.
	BView::MakeFocus(focus);
	Data& data = *fData;
	if (data.anchor != data.caret)
		_InvalidateSelection(data.SelectionStart(), data.SelectionEnd());
	else
		_InvalidateSelection(data.caret, data.caret);
	// Hands over an empty rect (left 1, right 0) to clear the caret, but only if no view has the
	// focus. Otherwise it would wipe the rect the newly focused view has just set.
	if (!focus && Window() != nullptr && Window()->CurrentFocus() == nullptr)
		DisplayServer::SetCaretRect(Window()->DisplayWindow(), display_rect{1, 0, 0, 0});
	_UpdateCaretRect();
}

void BTextView::WindowActivated(bool active)
{
	BView::WindowActivated(active);
	if (IsFocus()) {
		_InvalidateSelection(fData->SelectionStart(), fData->SelectionEnd());
		_UpdateCaretRect();
	}
}

void BTextView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_CUT:
			Cut();
			break;
		case B_COPY:
			Copy();
			break;
		case B_PASTE:
			Paste();
			break;
		case B_SELECT_ALL:
			SelectAll();
			break;
		case B_INPUT_METHOD_EVENT:
			_HandleInputMethod(message);
			break;
		default:
			BView::MessageReceived(message);
			break;
	}
}

// Uses the text rect's left and top as margins on both sides: text 100 wide with a left of 2 gives
// 104.
void BTextView::GetPreferredSize(float* width, float* height)
{
	Data& data = *fData;
	float widest = 0.0f;
	for (const Paragraph& paragraph : data.paragraphs)
		widest = std::max(widest, paragraph.width);
	if (width != nullptr)
		*width = ceilf(widest + data.textRect.left * 2);
	if (height != nullptr)
		*height = ceilf(data.TextHeight() + data.textRect.top * 2);
}

// --- Text -----------------------------------------------------------------------------

void BTextView::SetText(const char* text, const text_run_array* runs)
{
	SetText(text, text != nullptr ? static_cast<int32>(strlen(text)) : 0, runs);
}

// Deletes and then inserts through the virtual DeleteText() and InsertText(), so a subclass sees
// both steps. A null text or negative length just empties the view, text over the byte limit is
// cut, and the caret ends up after the text.
void BTextView::SetText(const char* text, int32 length, const text_run_array* runs)
{
	Data& data = *fData;
	if (text == nullptr || length < 0)
		length = 0;
	if (!data.text.empty())
		DeleteText(0, TextLength());
	data.anchor = data.caret = 0;
	if (length > 0)
		_DoInsert(0, text, length, runs, false);
	int32 end = TextLength();
	_SetSelection(end, end, false);
	Invalidate();
}

void BTextView::Insert(const char* text, const text_run_array* runs)
{
	Insert(text, text != nullptr ? static_cast<int32>(strlen(text)) : 0, runs);
}

void BTextView::Insert(const char* text, int32 length, const text_run_array* runs)
{
	// The selection is not replaced. Text inserted at its start becomes part of it: three bytes
	// put into [2, 5) give [2, 8).
	Insert(fData->SelectionStart(), text, length, runs);
}

void BTextView::Insert(int32 offset, const char* text, int32 length,
	const text_run_array* runs)
{
	if (text == nullptr || length <= 0)
		return;
	_DoInsert(_ClampOffset(offset), text, length, runs, false);
}

void BTextView::_DoInsert(int32 offset, const char* text, int32 length,
	const text_run_array* runs, bool byUser)
{
	Data& data = *fData;
	// Must outlive the call to InsertText(), since `text` may point into it.
	std::string clean;
	if (SanitizeUTF8(text, length, &clean)) {
		text = clean.data();
		length = static_cast<int32>(clean.size());
	}
	int32 room = data.maxBytes - TextLength();
	// Measured after cleaning, which can lengthen the text. What does not fit is dropped silently
	// here, while _UserInsert() beeps.
	length = FitBytes(text, length, room);
	if (length <= 0)
		return;
	InsertText(text, length, offset, runs);
}

void BTextView::Delete()
{
	Data& data = *fData;
	if (data.anchor == data.caret)
		return;
	DeleteText(data.SelectionStart(), data.SelectionEnd());
}

void BTextView::Delete(int32 startOffset, int32 endOffset)
{
	int32 start = _ClampOffset(startOffset);
	int32 end = _ClampOffset(endOffset);
	// A reversed range deletes nothing; it is not swapped as in Select().
	if (start >= end)
		return;
	DeleteText(start, end);
}

// Both _DoInsert() and _UserInsert() end here, and as a virtual method it lets subclasses change
// or observe the text. It does not check the byte limit or the UTF-8 itself; the callers have done
// so.
void BTextView::InsertText(const char* text, int32 length, int32 offset,
	const text_run_array* runs)
{
	Data& data = *fData;
	if (text == nullptr || length <= 0)
		return;
	offset = _ClampOffset(offset);
	float oldHeight = data.TextHeight();
	std::vector<StyleRun> styles;
	// A view that is not stylable ignores the runs, and the text takes the typing style.
	if (runs != nullptr && data.stylable)
		styles = data.StylesFromArray(runs);
	int32 paragraph = data.Replace(offset, offset, text, length, &styles);

	// Selection ends after the point move with the text; a caret at the
	// point moves too, the end of a selection there does not.
	bool caretOnly = data.anchor == data.caret;
	// Inserting two bytes at 4 moves a lone caret from 4 to 6, but leaves a selection [1, 4) as it
	// was.
	if (data.anchor > offset || (caretOnly && data.anchor == offset))
		data.anchor += length;
	if (data.caret > offset || (caretOnly && data.caret == offset))
		data.caret += length;
	if (data.inputMethodStart > offset)
		data.inputMethodStart += length;
	_TextChanged(paragraph, oldHeight);
}

void BTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
	Data& data = *fData;
	int32 from = _ClampOffset(fromOffset);
	int32 to = _ClampOffset(toOffset);
	if (from >= to)
		return;
	float oldHeight = data.TextHeight();
	int32 paragraph = data.Replace(from, to, "", 0, nullptr);
	// Maps an old offset to the new text. After deleting [3, 7), 9 becomes 5, 5 inside the deleted
	// part becomes 3, and 2 stays.
	auto adjust = [from, to](int32 value) {
		if (value >= to)
			return value - (to - from);
		if (value > from)
			return from;
		return value;
	};
	data.anchor = adjust(data.anchor);
	data.caret = adjust(data.caret);
	if (data.inputMethodStart >= 0) {
		// The end is mapped before the start is overwritten. Composed text at [4, 8) with [3, 7)
		// deleted becomes [3, 4), length 1.
		int32 end = adjust(data.inputMethodStart + data.inputMethodLength);
		data.inputMethodStart = adjust(data.inputMethodStart);
		data.inputMethodLength = end - data.inputMethodStart;
	}
	_TextChanged(paragraph, oldHeight);
}

void BTextView::_TextChanged(int32 paragraph, float oldHeight)
{
	Data& data = *fData;
	// After an edit, up and down start from the caret's real column again.
	data.caretX = -1.0f;
	// Without a window there is nothing to repaint; AttachedToWindow() sets the scroll bars later.
	if (Window() == nullptr)
		return;
	BRect bounds = Bounds();
	float top = data.textRect.top + data.paragraphs[paragraph].top;
	float newHeight = data.TextHeight();
	// What follows the change may have moved; drawing stops at the view's
	// edge, so an append below the visible part costs nothing to draw.
	if (top <= bounds.bottom)
		Invalidate(BRect(bounds.left, std::max(top, bounds.top), bounds.right, bounds.bottom));
	// An equal height leaves the vertical range as it is, so ordinary typing within a line skips
	// this work.
	if (newHeight != oldHeight)
		_UpdateScrollBars();
	_UpdateCaretRect();
}

// The pointer refers to the view's own storage and is good until the text is next changed.
const char* BTextView::Text() const
{
	return fData->text.c_str();
}

int32 BTextView::TextLength() const
{
	return static_cast<int32>(fData->text.size());
}

// The buffer needs room for `length` + 1 bytes. The range is cut to the text but not moved to
// character boundaries.
void BTextView::GetText(int32 offset, int32 length, char* buffer) const
{
	if (buffer == nullptr)
		return;
	int32 total = TextLength();
	offset = std::clamp<int32>(offset, 0, total);
	length = std::clamp<int32>(length, 0, total - offset);
	memcpy(buffer, fData->text.data() + offset, length);
	buffer[length] = '\0';
}

uint8 BTextView::ByteAt(int32 offset) const
{
	if (offset < 0 || offset >= TextLength())
		return 0;
	return static_cast<uint8>(fData->text[offset]);
}

int32 BTextView::CountLines() const
{
	return fData->LineCount();
}

int32 BTextView::CurrentLine() const
{
	return fData->LineOfOffset(fData->caret);
}

void BTextView::GoToLine(int32 lineIndex)
{
	// A negative line goes to the start of the text, one past the last to its end.
	int32 offset = OffsetAt(lineIndex);
	_SetSelection(offset, offset, false);
	ScrollToOffset(offset);
}

// --- Editing commands ---------------------------------------------------------------

void BTextView::Cut()
{
	Data& data = *fData;
	if (!data.editable || data.anchor == data.caret)
		return;
	Copy();
	_UserDelete(data.SelectionStart(), data.SelectionEnd());
}

void BTextView::Copy()
{
	Data& data = *fData;
	// Hidden text does not go to the clipboard.
	if (data.hidden || data.anchor == data.caret)
		return;
	int32 start = data.SelectionStart();
	DisplayServer::SetClipboardText(data.text.data() + start, data.SelectionEnd() - start);
}

void BTextView::Paste()
{
	if (!AcceptsPaste())
		return;
	std::string text;
	if (DisplayServer::GetClipboardText(&text) != kDisplayOK || text.empty())
		return;
	_UserInsert(text.data(), static_cast<int32>(text.size()));
}

void BTextView::Clear()
{
	Data& data = *fData;
	if (!data.editable || data.anchor == data.caret)
		return;
	_UserDelete(data.SelectionStart(), data.SelectionEnd());
}

bool BTextView::AcceptsPaste()
{
	return fData->editable;
}

void BTextView::SelectAll()
{
	if (!fData->selectable && !fData->editable)
		return;
	Select(0, TextLength());
}

// Puts text in place of the selection, as typing, pasting and input methods do. It is cleaned and
// cut to the byte limit before anything is deleted.
void BTextView::_UserInsert(const char* text, int32 length)
{
	Data& data = *fData;
	if (length <= 0)
		return;
	int32 selected = data.SelectionEnd() - data.SelectionStart();
	std::string clean;
	if (SanitizeUTF8(text, length, &clean)) {
		text = clean.data();
		length = static_cast<int32>(clean.size());
	}
	// The selected bytes count as free, since they are about to go. With a limit of 10, a full
	// text and 4 bytes selected, there is room for 4.
	int32 room = data.maxBytes - (TextLength() - selected);
	int32 fits = FitBytes(text, length, room);
	// Returns before the deletion, so when nothing fits the selection is still there.
	if (fits <= 0) {
		beep();
		return;
	}
	// DeleteText() collapses anchor and caret to the start of the selection, where the new text
	// goes.
	if (selected > 0)
		DeleteText(data.SelectionStart(), data.SelectionEnd());
	int32 offset = data.caret;
	data.anchor = data.caret = offset;
	InsertText(text, fits, offset, nullptr);
	int32 end = offset + fits;
	// An overridden InsertText() may leave the caret elsewhere; it has to stand after the new
	// text.
	if (data.caret != end || data.anchor != end)
		_SetSelection(end, end, false);
	ScrollToOffset(end);
	// Part of the text went in and the rest was dropped.
	if (fits < length)
		beep();
}

void BTextView::_UserDelete(int32 fromOffset, int32 toOffset)
{
	DeleteText(fromOffset, toOffset);
	ScrollToOffset(fData->caret);
}

// --- Selection ------------------------------------------------------------------------

void BTextView::Select(int32 startOffset, int32 endOffset)
{
	int32 start = _ClampOffset(startOffset);
	int32 end = _ClampOffset(endOffset);
	// A reversed range is accepted, and the caret ends up at the later offset.
	if (start > end)
		std::swap(start, end);
	_SetSelection(start, end, false);
}

void BTextView::GetSelection(int32* startOffset, int32* endOffset) const
{
	if (startOffset != nullptr)
		*startOffset = fData->SelectionStart();
	if (endOffset != nullptr)
		*endOffset = fData->SelectionEnd();
}

// Sets both ends as given, so the caret may lie before the anchor. Vertical moves pass
// `keepCaretX` to hold their column; other moves forget it, even if the selection stays the same.
void BTextView::_SetSelection(int32 anchor, int32 caret, bool keepCaretX)
{
	Data& data = *fData;
	anchor = _ClampOffset(anchor);
	caret = _ClampOffset(caret);
	if (!keepCaretX)
		data.caretX = -1.0f;
	if (anchor == data.anchor && caret == data.caret)
		return;
	int32 oldStart = data.SelectionStart();
	int32 oldEnd = data.SelectionEnd();
	data.anchor = anchor;
	data.caret = caret;
	if (data.stylable && !data.text.empty()) {
		// Typing goes on in the style of the text before the caret.
		int32 at = data.SelectionStart();
		// A caret at 5 takes the style of the character that holds byte 4; at the start of the
		// text it takes the first character's.
		data.typingStyle = data.StyleAt(at > 0 ? at - 1 : 0);
	}
	int32 newStart = data.SelectionStart();
	int32 newEnd = data.SelectionEnd();
	// When a caret appears or goes, or the start moves, the old and the new range are both
	// repainted. Growing [2, 5) to [2, 9) repaints only from 5 to 9.
	if (oldStart == oldEnd || newStart == newEnd || oldStart != newStart) {
		_InvalidateSelection(oldStart, oldEnd);
		_InvalidateSelection(newStart, newEnd);
	} else {
		// Only the end moved.
		_InvalidateSelection(std::min(oldEnd, newEnd), std::max(oldEnd, newEnd));
	}
	_UpdateCaretRect();
}

void BTextView::_InvalidateSelection(int32 fromOffset, int32 toOffset)
{
	Data& data = *fData;
	if (Window() == nullptr)
		return;
	BRect bounds = Bounds();
	CaretPlace from = data.PlaceOf(fromOffset);
	// The second lookup is spared for a lone caret.
	CaretPlace to = fromOffset == toOffset ? from : data.PlaceOf(toOffset);
	float top = data.textRect.top + from.top;
	float bottom = data.textRect.top + to.top + to.height;
	if (fromOffset == toOffset) {
		float x = data.textRect.left + from.x;
		// Two pixels to spare on either side cover the caret line, which Draw() rounds to a whole
		// pixel.
		Invalidate(BRect(floorf(x) - 2, top, ceilf(x) + 2, bottom));
		return;
	}
	// A range is repainted over the view's full width, from the top of its first line to the
	// bottom of its last.
	Invalidate(BRect(bounds.left, std::max(top, bounds.top), bounds.right,
		std::min(bottom, bounds.bottom)));
}

void BTextView::FindWord(int32 offset, int32* startOffset, int32* endOffset) const
{
	const Data& data = *fData;
	int32 length = TextLength();
	offset = data.CharStart(offset);
	// Hidden text counts as one word, so a double click does not show where its words end.
	if (data.hidden || length == 0) {
		if (startOffset != nullptr)
			*startOffset = 0;
		if (endOffset != nullptr)
			*endOffset = length;
		return;
	}
	// At the end of the text the last character decides.
	if (offset >= length)
		offset = data.PreviousChar(length);
	int32 kind = CharacterClass(data.text[offset]);
	int32 start = offset;
	int32 end = data.NextChar(offset);
	// Words and stretches of blanks extend both ways; a line break or punctuation mark stands
	// alone. In "foo bar", offset 4 gives [4, 7) and offset 3 gives [3, 4).
	if (kind == 0 || kind == 1) {
		while (start > 0) {
			int32 previous = data.PreviousChar(start);
			if (CharacterClass(data.text[previous]) != kind)
				break;
			start = previous;
		}
		while (end < length && CharacterClass(data.text[end]) == kind)
			end = data.NextChar(end);
	}
	if (startOffset != nullptr)
		*startOffset = start;
	if (endOffset != nullptr)
		*endOffset = end;
}

// --- Styles -----------------------------------------------------------------------------

void BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color)
{
	Data& data = *fData;
	if (!data.stylable)
		SetFontAndColor(0, TextLength(), font, mode, color);
	else if (data.anchor != data.caret)
		SetFontAndColor(data.SelectionStart(), data.SelectionEnd(), font, mode, color);
	// Typing continues in the new style too, whether or not there was a selection. In a plain view
	// the call above has already set it, and merging again changes nothing.
	StyleRun style = data.typingStyle;
	if (font != nullptr)
		style.font = data.InternFont(MergeFont(data.fonts[style.font], *font, mode));
	if (color != nullptr)
		style.color = *color;
	data.typingStyle = style;
	if (data.text.empty() && font != nullptr) {
		// The empty line's height follows the typing font.
		data.RelayoutAll(false);
		Invalidate();
	}
}

void BTextView::SetFontAndColor(int32 startOffset, int32 endOffset, const BFont* font,
	uint32 mode, const rgb_color* color)
{
	Data& data = *fData;
	// A view that is not stylable has one style, so the range is widened to the whole text and the
	// typing style follows.
	if (!data.stylable) {
		startOffset = 0;
		endOffset = TextLength();
		StyleRun style = data.typingStyle;
		if (font != nullptr)
			style.font = data.InternFont(MergeFont(data.fonts[style.font], *font, mode));
		if (color != nullptr)
			style.color = *color;
		data.typingStyle = style;
	}
	int32 start = _ClampOffset(startOffset);
	int32 end = _ClampOffset(endOffset);
	// In a plain view an empty range means empty text, whose single line takes its height from the
	// typing font.
	if (start >= end) {
		if (!data.stylable) {
			data.RelayoutAll(false);
			Invalidate();
		}
		return;
	}
	// Changed copies of the runs that overlap the range, with offsets relative to its start. Runs
	// at 0 and 5 with the range [3, 8) give offsets 0 and 2.
	std::vector<StyleRun> styles;
	for (int32 index = data.RunIndexAt(start);
		index >= 0 && index < static_cast<int32>(data.runs.size()); index++) {
		const StyleRun& run = data.runs[index];
		if (run.offset >= end)
			break;
		StyleRun style = run;
		style.offset = std::max(run.offset, start) - start;
		// Merged run by run, so setting only the size keeps the different families and faces
		// inside the range.
		if (font != nullptr)
			style.font = data.InternFont(MergeFont(data.fonts[run.font], *font, mode));
		if (color != nullptr)
			style.color = *color;
		styles.push_back(style);
	}
	data.SetStyles(start, end, styles);
	// Still the height from before the change, since SetStyles() touches no measurements.
	float oldHeight = data.TextHeight();
	int32 first = data.ParagraphAt(start);
	int32 last = data.ParagraphAt(end);
	for (int32 i = first; i <= last; i++)
		data.MeasureParagraph(data.paragraphs[i]);
	data.Reflow(first);
	_TextChanged(first, oldHeight);
	if (data.TextHeight() == oldHeight && Window() != nullptr)
		Invalidate();
}

void BTextView::GetFontAndColor(int32 offset, BFont* font, rgb_color* color) const
{
	const Data& data = *fData;
	StyleRun style = data.text.empty() ? data.typingStyle : data.StyleAt(_ClampOffset(offset));
	if (font != nullptr)
		*font = data.fonts[style.font];
	if (color != nullptr)
		*color = style.color;
}

void BTextView::GetFontAndColor(BFont* font, uint32* sameProperties, rgb_color* color,
	bool* sameColor) const
{
	const Data& data = *fData;
	int32 start = data.SelectionStart();
	int32 end = data.SelectionEnd();
	// For a mixed selection the font and colour returned are those at its start; the two flags
	// tell whether they hold for all of it.
	StyleRun style = start == end || data.text.empty() ? data.typingStyle : data.StyleAt(start);
	bool sameFont = true;
	bool colorSame = true;
	if (start != end) {
		for (int32 index = data.RunIndexAt(start);
			index >= 0 && index < static_cast<int32>(data.runs.size()); index++) {
			const StyleRun& run = data.runs[index];
			if (run.offset >= end)
				break;
			sameFont = sameFont && run.font == style.font;
			colorSame = colorSame && run.color == style.color;
		}
	}
	if (font != nullptr)
		*font = data.fonts[style.font];
	if (color != nullptr)
		*color = style.color;
	// All or nothing: fonts that differ in one property give 0, without telling which properties
	// agree.
	if (sameProperties != nullptr)
		*sameProperties = sameFont ? static_cast<uint32>(B_FONT_ALL) : 0u;
	if (sameColor != nullptr)
		*sameColor = colorSame;
}

void BTextView::SetRunArray(int32 startOffset, int32 endOffset, const text_run_array* runs)
{
	Data& data = *fData;
	if (runs == nullptr || runs->count <= 0)
		return;
	// Without styles the first entry is applied to the whole text and the range is ignored.
	if (!data.stylable) {
		const text_run* first = runs->runs;
		SetFontAndColor(0, TextLength(), &first->font, B_FONT_ALL, &first->color);
		return;
	}
	int32 start = _ClampOffset(startOffset);
	int32 end = _ClampOffset(endOffset);
	if (start >= end)
		return;
	std::vector<StyleRun> styles = data.StylesFromArray(runs);
	data.SetStyles(start, end, styles);
	float oldHeight = data.TextHeight();
	int32 first = data.ParagraphAt(start);
	int32 last = data.ParagraphAt(end);
	for (int32 i = first; i <= last; i++)
		data.MeasureParagraph(data.paragraphs[i]);
	data.Reflow(first);
	_TextChanged(first, oldHeight);
	if (Window() != nullptr)
		Invalidate();
}

// Offsets in the result are relative to the start of the range. The caller owns the array and
// releases it with FreeRunArray().
text_run_array* BTextView::RunArray(int32 startOffset, int32 endOffset, int32* length) const
{
	const Data& data = *fData;
	int32 start = _ClampOffset(startOffset);
	int32 end = _ClampOffset(endOffset);
	std::vector<StyleRun> styles;
	// An empty range, or text without runs, still gives one entry.
	if (start >= end || data.runs.empty())
		styles.push_back(data.text.empty() ? data.typingStyle : data.StyleAt(start));
	else {
		for (int32 index = data.RunIndexAt(start);
			index < static_cast<int32>(data.runs.size()); index++) {
			const StyleRun& run = data.runs[index];
			if (run.offset >= end)
				break;
			styles.push_back(run);
		}
	}
	int32 size = 0;
	text_run_array* array = AllocRunArray(static_cast<int32>(styles.size()), &size);
	if (array == nullptr)
		return nullptr;
	text_run* items = array->runs;
	for (size_t i = 0; i < styles.size(); i++) {
		items[i].offset = std::max(styles[i].offset, start) - start;
		items[i].font = data.fonts[styles[i].font];
		items[i].color = styles[i].color;
	}
	if (length != nullptr)
		*length = size;
	return array;
}

text_run_array* BTextView::AllocRunArray(int32 entryCount, int32* outSize)
{
	// Keeps the size, which is handed out as an int32, from overflowing, and turns down empty
	// arrays.
	if (entryCount <= 0 || entryCount > (INT32_MAX - 64) / static_cast<int32>(sizeof(text_run)))
		return nullptr;
	// The struct already contains one text_run, so three entries need the struct and two more
	// runs.
	size_t size = sizeof(text_run_array) + (entryCount - 1) * sizeof(text_run);
	void* memory = calloc(1, size);
	if (memory == nullptr)
		return nullptr;
	text_run_array* array = static_cast<text_run_array*>(memory);
	array->count = entryCount;
	text_run* items = array->runs;
	// calloc() gives raw memory; the entries hold BFont objects, which have to be constructed
	// before they can be assigned to.
	for (int32 i = 0; i < entryCount; i++)
		new (&items[i]) text_run{0, BFont(), make_color(0, 0, 0)};
	if (outSize != nullptr)
		*outSize = static_cast<int32>(size);
	return array;
}

// A positive `countDelta` adds default entries at the end, a negative one drops the last ones. If
// no entries are left the result is null.
text_run_array* BTextView::CopyRunArray(const text_run_array* original, int32 countDelta)
{
	if (original == nullptr)
		return nullptr;
	int32 count = original->count + countDelta;
	text_run_array* copy = AllocRunArray(count);
	if (copy == nullptr)
		return nullptr;
	const text_run* from = original->runs;
	text_run* to = copy->runs;
	for (int32 i = 0; i < std::min(count, original->count); i++)
		to[i] = from[i];
	return copy;
}

void BTextView::FreeRunArray(text_run_array* array)
{
	// Matches the calloc() in AllocRunArray(), so the array must come from there.
	free(array);
}

// --- Geometry --------------------------------------------------------------------------------

int32 BTextView::LineAt(int32 offset) const
{
	return fData->LineOfOffset(_ClampOffset(offset));
}

int32 BTextView::LineAt(BPoint point) const
{
	return LineAt(OffsetAt(point));
}

// Gives the top of the caret at `offset` in view coordinates, by adding the text rect's corner to
// the place in the text.
BPoint BTextView::PointAt(int32 offset, float* height) const
{
	CaretPlace place = fData->PlaceOf(_ClampOffset(offset));
	if (height != nullptr)
		*height = place.height;
	return BPoint(fData->textRect.left + place.x, fData->textRect.top + place.top);
}

int32 BTextView::OffsetAt(BPoint point) const
{
	return fData->OffsetAtPoint(point.x - fData->textRect.left, point.y - fData->textRect.top);
}

int32 BTextView::OffsetAt(int32 line) const
{
	if (line < 0)
		return 0;
	// One past the last line gives the end of the text, so a line's end can be found by asking for
	// the next line's start.
	if (line >= CountLines())
		return TextLength();
	int32 start = 0;
	fData->LineInfo(line, &start, nullptr, nullptr, nullptr, nullptr);
	return start;
}

float BTextView::LineWidth(int32 lineIndex) const
{
	if (lineIndex < 0 || lineIndex >= CountLines())
		return 0.0f;
	float width = 0.0f;
	fData->LineInfo(lineIndex, nullptr, nullptr, nullptr, nullptr, &width);
	return width;
}

float BTextView::LineHeight(int32 lineIndex) const
{
	lineIndex = std::clamp<int32>(lineIndex, 0, CountLines() - 1);
	float height = 0.0f;
	fData->LineInfo(lineIndex, nullptr, nullptr, nullptr, &height, nullptr);
	return height;
}

float BTextView::TextHeight(int32 startLine, int32 endLine) const
{
	int32 count = CountLines();
	startLine = std::clamp<int32>(startLine, 0, count - 1);
	endLine = std::clamp<int32>(endLine, 0, count - 1);
	// Lines in the wrong order give 0; otherwise the result runs from the top of the first to the
	// bottom of the last, both included.
	if (endLine < startLine)
		return 0.0f;
	float startTop = 0.0f;
	float endTop = 0.0f;
	float endHeight = 0.0f;
	fData->LineInfo(startLine, nullptr, nullptr, &startTop, nullptr, nullptr);
	fData->LineInfo(endLine, nullptr, nullptr, &endTop, &endHeight, nullptr);
	return endTop + endHeight - startTop;
}

void BTextView::GetTextRegion(int32 startOffset, int32 endOffset, BRegion* outRegion) const
{
	if (outRegion == nullptr)
		return;
	outRegion->MakeEmpty();
	Data& data = *fData;
	int32 start = _ClampOffset(startOffset);
	int32 end = _ClampOffset(endOffset);
	if (start >= end)
		return;
	int32 firstLine = data.LineOfOffset(start);
	int32 lastLine = data.LineOfOffset(end);
	const BRect& textRect = data.textRect;
	for (int32 line = firstLine; line <= lastLine; line++) {
		int32 lineStart;
		int32 lineEnd;
		float top;
		float height;
		data.LineInfo(line, &lineStart, &lineEnd, &top, &height, nullptr);
		// The first line starts at the range's start and the last stops at its end; lines between
		// are taken over the text rect's full width.
		float left = line == firstLine ? data.PlaceOf(start).x : 0.0f;
		float right = line == lastLine ? data.PlaceOf(end).x : textRect.Width();
		// Skips a last line of which nothing is in the range, as when the end offset is that
		// line's start.
		if (right <= left)
			continue;
		outRegion->Include(BRect(textRect.left + left, textRect.top + top,
			textRect.left + right - 1, textRect.top + top + height - 1));
	}
}

// Moves the view no further than needed to show the caret place at `offset`, and leaves it alone
// if that is visible already.
void BTextView::ScrollToOffset(int32 offset)
{
	Data& data = *fData;
	if (Window() == nullptr)
		return;
	CaretPlace place = data.PlaceOf(_ClampOffset(offset));
	BRect bounds = Bounds();
	float x = data.textRect.left + place.x;
	float top = data.textRect.top + place.top;
	float bottom = top + place.height - 1;
	float newLeft = bounds.left;
	float newTop = bounds.top;
	// Wrapped text fits the text rect's width, so only unwrapped text scrolls sideways. The margin
	// keeps some text in view beyond the caret, a quarter of the width but at most 20.
	if (!data.wordWrap) {
		float margin = std::min(bounds.Width() / 4, 20.0f);
		if (x < bounds.left)
			newLeft = std::max(0.0f, x - margin);
		else if (x > bounds.right - 1)
			newLeft = x - bounds.Width() + margin;
		float widest = 0.0f;
		for (const Paragraph& paragraph : data.paragraphs)
			widest = std::max(widest, paragraph.width);
		// When the widest paragraph fits the view, it goes back to the left edge, for example
		// after text was deleted.
		if (data.textRect.left + widest + 2 <= bounds.Width())
			newLeft = 0.0f;
	}
	// For the first line it goes all the way to 0, so that the margin above the text shows too.
	if (top < bounds.top)
		newTop = place.top <= 0.0f ? 0.0f : top;
	else if (bottom > bounds.bottom) {
		float content = data.textRect.top * 2 + data.TextHeight();
		float maximum = std::max(content - bounds.Height() - 1, bottom - bounds.Height());
		// Leaves the top margin's height free below the line, without passing the end of the
		// content. With a height of 99, top margin 2, text height 149 and the last line's bottom
		// at 150, both values are 53.
		newTop = std::min(bottom - bounds.Height() + data.textRect.top, maximum);
	}
	newTop = std::max(0.0f, newTop);
	if (newLeft != bounds.left || newTop != bounds.top)
		ScrollTo(BPoint(newLeft, newTop));
	_UpdateCaretRect();
}

void BTextView::ScrollToSelection()
{
	ScrollToOffset(fData->caret);
}

void BTextView::SetTextRect(BRect rect)
{
	Data& data = *fData;
	if (rect == data.textRect)
		return;
	// Layouts depend on the rect's width alone; a moved or taller rect needs only repainting.
	bool widthChanged = rect.Width() != data.textRect.Width();
	data.textRect = rect;
	if (widthChanged)
		data.RelayoutAll(true);
	Invalidate();
	_UpdateScrollBars();
}

BRect BTextView::TextRect() const
{
	return fData->textRect;
}

void BTextView::_UpdateScrollBars()
{
	Data& data = *fData;
	if (Window() == nullptr)
		return;
	BRect bounds = Bounds();
	if (BScrollBar* bar = ScrollBar(B_VERTICAL)) {
		// For content 500 high and 200 visible rows the range is 0 to 300 and the proportion 0.4.
		// Content that fits gives an empty range.
		float content = data.textRect.top + data.TextHeight() + std::max(0.0f,
			data.textRect.top);
		float visible = bounds.Height() + 1;
		float maximum = std::max(0.0f, content - visible);
		bar->SetRange(0.0f, maximum);
		bar->SetProportion(content > 0 ? std::min(1.0f, visible / content) : 1.0f);
		float line = FontLineHeight(data.fonts[data.typingStyle.font]);
		// A page step is one line short of the visible height, so a line of the old page stays in
		// view.
		bar->SetSteps(line, std::max(line, visible - line));
	}
	if (BScrollBar* bar = ScrollBar(B_HORIZONTAL)) {
		float widest = 0.0f;
		for (const Paragraph& paragraph : data.paragraphs)
			widest = std::max(widest, paragraph.width);
		float content = data.textRect.left * 2 + widest;
		float visible = bounds.Width() + 1;
		bar->SetRange(0.0f, std::max(0.0f, content - visible));
		bar->SetProportion(content > 0 ? std::min(1.0f, visible / content) : 1.0f);
		bar->SetSteps(10.0f, std::max(10.0f, visible / 2));
	}
}

// Tells the display server where the caret is, in the window's coordinates. A view without the
// focus, or one that cannot be edited, stays silent so as not to disturb the rect of another.
void BTextView::_UpdateCaretRect()
{
	BWindow* window = Window();
	if (window == nullptr || !IsFocus() || !fData->editable)
		return;
	Data& data = *fData;
	CaretPlace place = data.PlaceOf(data.caret);
	BRect caret(data.textRect.left + place.x, data.textRect.top + place.top,
		data.textRect.left + place.x + 1, data.textRect.top + place.top + place.height - 1);
	// By way of the screen into window coordinates, whatever views and scroll positions lie
	// between.
	caret = ConvertToScreen(caret);
	caret = window->ConvertFromScreen(caret);
	DisplayServer::SetCaretRect(window->DisplayWindow(),
		display_rect{caret.left, caret.top, caret.right, caret.bottom});
}

void BTextView::_MoveCaretVertically(int32 lines, bool extend)
{
	Data& data = *fData;
	CaretPlace place = data.PlaceOf(data.caret);
	// The remembered column wins over the real one: from x 80, going down through a short line and
	// on to a long one comes back to x 80.
	float x = data.caretX >= 0.0f ? data.caretX : place.x;
	int32 line = data.LineOfOffset(data.caret) + lines;
	int32 caret;
	// Up from the first line goes to the start of the text, down from the last line to its end.
	if (line < 0)
		caret = 0;
	else if (line >= CountLines())
		caret = TextLength();
	else {
		float top;
		float height;
		data.LineInfo(line, nullptr, nullptr, &top, &height, nullptr);
		// Aims at the middle of the target line, clear of its neighbours' edges.
		caret = data.OffsetAtPoint(x, top + height / 2);
	}
	_SetSelection(extend ? data.anchor : caret, caret, true);
	// Stores the x aimed at and not the x reached, which on a short line is smaller.
	data.caretX = x;
	ScrollToOffset(caret);
}

void BTextView::_MoveCaretByPage(int32 direction, bool extend)
{
	Data& data = *fData;
	BRect bounds = Bounds();
	// One line less than the view's height, so that a line stays visible from one page to the
	// next; at least 1 in a very low view.
	float page = std::max(1.0f, bounds.Height() - LineHeight(CurrentLine()));
	if (!extend && !data.editable) {
		// Plain scrolling of a view the user cannot edit.
		float maximum = std::max(0.0f,
			data.textRect.top * 2 + data.TextHeight() - bounds.Height() - 1);
		float top = std::clamp(bounds.top + direction * page, 0.0f, maximum);
		ScrollTo(BPoint(bounds.left, top));
		return;
	}
	CaretPlace place = data.PlaceOf(data.caret);
	float x = data.caretX >= 0.0f ? data.caretX : place.x;
	// From the middle of the caret's line; OffsetAtPoint() turns a y outside the text into its
	// start or end.
	float y = place.top + place.height / 2 + direction * page;
	int32 caret = data.OffsetAtPoint(x, y);
	if (direction < 0 && y < 0)
		caret = 0;
	_SetSelection(extend ? data.anchor : caret, caret, true);
	data.caretX = x;
	ScrollToOffset(caret);
}

// Text being composed is in the view's text like any other; inputMethodStart and inputMethodLength
// only mark which bytes the next change replaces. Composing "k" and then "ka" at 5 marks [5, 6),
// deletes it, inserts "ka" and marks [5, 7).
void BTextView::_HandleInputMethod(BMessage* message)
{
	Data& data = *fData;
	int32 opcode = 0;
	message->FindInt32("be:opcode", &opcode);
	switch (opcode) {
		case kInputMethodStarted:
			data.inputMethodStart = -1;
			data.inputMethodLength = 0;
			break;
		case kInputMethodChanged: {
			if (!data.editable)
				break;
			const char* string = nullptr;
			if (message->FindString("be:string", &string) != B_OK || string == nullptr)
				string = "";
			bool confirmed = false;
			message->FindBool("be:confirmed", &confirmed);
			// Replace what was being composed (or the selection) with the
			// new text; once confirmed it stays as typed text.
			if (data.inputMethodStart >= 0) {
				int32 start = data.inputMethodStart;
				int32 end = std::min(start + data.inputMethodLength, TextLength());
				// Cleared before the deletion, so that DeleteText() finds no mark to adjust.
				data.inputMethodStart = -1;
				data.inputMethodLength = 0;
				if (end > start)
					DeleteText(start, end);
				_SetSelection(start, start, false);
			}
			int32 at = data.SelectionStart();
			_UserInsert(string, static_cast<int32>(strlen(string)));
			// An empty string or one that did not fit leaves the caret at `at`, and then there is
			// nothing to mark.
			if (!confirmed && data.caret > at) {
				data.inputMethodStart = at;
				data.inputMethodLength = data.caret - at;
			}
			break;
		}
		// Only the mark is dropped; text composed so far stays.
		case kInputMethodStopped:
			data.inputMethodStart = -1;
			data.inputMethodLength = 0;
			break;
		case kInputMethodLocationRequest:
			_UpdateCaretRect();
			break;
		default: {
			// Committed text without an opcode.
			const char* string = nullptr;
			if (data.editable && message->FindString("be:string", &string) == B_OK
				&& string != nullptr)
				_UserInsert(string, static_cast<int32>(strlen(string)));
			break;
		}
	}
}

// Methods that take offsets from outside pass them through here, so the rest of the code can count
// on offsets inside the text and at the start of a character.
int32 BTextView::_ClampOffset(int32 offset) const
{
	return fData->CharStart(offset);
}

// --- Modes -------------------------------------------------------------------------------------

void BTextView::SetStylable(bool stylable)
{
	Data& data = *fData;
	if (data.stylable == stylable)
		return;
	data.stylable = stylable;
	// Leaves one run for the whole text, which has to be measured again because fonts may have
	// changed. Turning styles on needs no work.
	if (!stylable && !data.runs.empty()) {
		// One style for everything: the first run's.
		StyleRun first = data.runs.front();
		data.runs.clear();
		data.runs.push_back(first);
		data.typingStyle = first;
		data.RelayoutAll(false);
		Invalidate();
		_UpdateScrollBars();
	}
}

bool BTextView::IsStylable() const
{
	return fData->stylable;
}

void BTextView::SetTabWidth(float width)
{
	if (width <= 0.0f || width == fData->tabWidth)
		return;
	fData->tabWidth = width;
	fData->RelayoutAll(false);
	Invalidate();
	_UpdateScrollBars();
}

float BTextView::TabWidth() const
{
	return fData->tabWidth;
}

void BTextView::MakeSelectable(bool selectable)
{
	Data& data = *fData;
	if (data.selectable == selectable)
		return;
	data.selectable = selectable;
	// Whether a selection is painted depends on this flag and on `editable`, so it is repainted.
	if (data.anchor != data.caret)
		_InvalidateSelection(data.SelectionStart(), data.SelectionEnd());
}

bool BTextView::IsSelectable() const
{
	return fData->selectable;
}

void BTextView::MakeEditable(bool editable)
{
	Data& data = *fData;
	if (data.editable == editable)
		return;
	data.editable = editable;
	_InvalidateSelection(data.caret, data.caret);
	// Clears the caret rect here, since _UpdateCaretRect() returns early for a view that cannot be
	// edited.
	if (Window() != nullptr && IsFocus() && !editable) {
		DisplayServer::SetCaretRect(Window()->DisplayWindow(), display_rect{1, 0, 0, 0});
	}
	_UpdateCaretRect();
}

bool BTextView::IsEditable() const
{
	return fData->editable;
}

void BTextView::SetWordWrap(bool wrap)
{
	if (fData->wordWrap == wrap)
		return;
	fData->wordWrap = wrap;
	fData->RelayoutAll(false);
	Invalidate();
	_UpdateScrollBars();
}

bool BTextView::DoesWordWrap() const
{
	return fData->wordWrap;
}

void BTextView::SetMaxBytes(int32 max)
{
	Data& data = *fData;
	// A negative limit means none.
	if (max < 0)
		max = INT32_MAX;
	data.maxBytes = max;
	if (TextLength() > max) {
		// Text already too long is cut at once, at a whole character as the reader sees it, so it
		// can end up a little under the limit.
		int32 cut = FitBytes(data.text.data(), TextLength(), max);
		DeleteText(cut, TextLength());
	}
}

int32 BTextView::MaxBytes() const
{
	return fData->maxBytes;
}

void BTextView::DisallowChar(uint32 character)
{
	fData->disallowed.insert(character);
}

void BTextView::AllowChar(uint32 character)
{
	fData->disallowed.erase(character);
}

void BTextView::SetAlignment(alignment align)
{
	if (fData->align == align)
		return;
	fData->align = align;
	// Measured again in full, because the layouts hold line positions that depend on the
	// alignment.
	fData->RelayoutAll(false);
	Invalidate();
}

alignment BTextView::Alignment() const
{
	return fData->align;
}

void BTextView::SetAutoindent(bool state)
{
	fData->autoindent = state;
}

bool BTextView::DoesAutoindent() const
{
	return fData->autoindent;
}

void BTextView::HideTyping(bool enabled)
{
	if (fData->hidden == enabled)
		return;
	fData->hidden = enabled;
	// The layouts change from text to bullets or back, and with them the widths and line breaks.
	fData->RelayoutAll(false);
	Invalidate();
	_UpdateScrollBars();
}

bool BTextView::IsTypingHidden() const
{
	return fData->hidden;
}

// A text control's field is a one-line field named by the control's label;
// any other text view is a text area. Hidden typing shows no text.
void BTextView::GetAccessibleNode(display_accessible_node* node) const
{
	auto* control = dynamic_cast<const BTextControl*>(Parent());
	node->role = control != nullptr ? kAccessibleTextFieldRole : kAccessibleTextAreaRole;
	if (control != nullptr) {
		// The field carries the name and enabled state of the control around it; a control without
		// a label gives an empty name.
		node->name = control->Label() != nullptr ? control->Label() : "";
		if (!control->IsEnabled())
			node->states |= kAccessibleDisabled;
	} else {
		node->states |= kAccessibleMultiLine;
	}
	node->states |= IsEditable() ? kAccessibleEditable : kAccessibleReadOnly;
	if (IsEditable() || IsSelectable()) {
		node->states |= kAccessibleFocusable;
		node->actions |= kAccessibleSetFocus;
	}
	// A field's Enter, as its "activate".
	if (control != nullptr && control->IsEnabled() && IsEditable())
		node->actions |= kAccessiblePress;
	if (IsTypingHidden())
		node->states |= kAccessiblePassword;
	node->hasText = true;
	int32 start = 0;
	int32 end = 0;
	GetSelection(&start, &end);
	if (IsTypingHidden()) {
		// As many bullets as characters, as the field shows.
		std::string bullets;
		for (const char* each = Text(); *each != '\0'; each++) {
			// Counts the bytes that start a character, so a character of several bytes gives one
			// bullet.
			if ((static_cast<unsigned char>(*each) & 0xc0) != 0x80)
				bullets += "\xe2\x80\xa2";
		}
		node->text = bullets;
		// Caret and selection are reported at the end of the bullets, not where they are in the
		// text.
		node->caret = node->selectionStart = node->selectionEnd
			= static_cast<int32>(bullets.size());
		return;
	}
	node->text.assign(Text(), static_cast<size_t>(TextLength()));
	// Byte offsets into the text just stored, start before end. The caret is given as the
	// selection's end even when the moving end is its start.
	node->selectionStart = start;
	node->selectionEnd = end;
	node->caret = end;
}

bool BTextView::AccessibleActionRequested(const display_accessible_action& action)
{
	int32 length = TextLength();
	// Requested offsets are brought into the text, and the end is kept from lying before the
	// start.
	int32 start = std::clamp<int32>(action.start, 0, length);
	int32 end = std::clamp<int32>(action.end, start, length);
	switch (action.request) {
		case kAccessibleDoFocus:
			if (!IsEditable() && !IsSelectable())
				return false;
			MakeFocus(true);
			return true;
		case kAccessibleDoReplaceText: {
			if (!IsEditable())
				return false;
			// Replaces by Delete() and Insert(), which clean the text and cut it to the byte limit
			// as for the program's own changes, without a beep.
			if (end > start)
				Delete(start, end);
			Insert(start, action.text.data(), static_cast<int32>(action.text.size()));
			// What was inserted may have been cut to MaxBytes.
			int32 caret = std::min<int32>(start + static_cast<int32>(action.text.size()),
				TextLength());
			Select(caret, caret);
			ScrollToSelection();
			return true;
		}
		case kAccessibleDoSetSelection:
			if (!IsSelectable() && !IsEditable())
				return false;
			// Select() moves both offsets back to the start of a character if they fall inside
			// one.
			Select(start, end);
			ScrollToSelection();
			return true;
		case kAccessibleDoPress: {
			// What Enter in the field does: the control invokes.
			auto* control = dynamic_cast<BTextControl*>(Parent());
			if (control == nullptr || !control->IsEnabled() || !IsEditable())
				return false;
			control->Invoke();
			return true;
		}
		default:
			return BView::AccessibleActionRequested(action);
	}
}
