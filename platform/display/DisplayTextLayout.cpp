/*
 * Turns styled UTF-8 text into positioned lines by way of a QTextLayout, which counts in UTF-16
 * units, while callers count in bytes. SetText builds two tables that translate between the two.
 * The setters only store values and mark the state dirty; the next query, Draw or explicit Layout
 * call does the work once, and later ones reuse it. Even const getters can therefore rebuild the
 * shared Data. Line and caret queries read the resulting line list together with the Qt layout it
 * came from, so the two must stay in step.
 */
#include <DisplayTextLayout.h>

#include "DisplayEmojiPrivate.h"
#include "DisplayFontsPrivate.h"
#include "DisplaySurfacePrivate.h"

#include <DisplayFonts.h>

#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace display_private;

namespace {

// Tests for the bit pattern 10xxxxxx: 0xbc & 0xc0 is 0x80, so it continues a character, while 'a'
// (0x61) gives 0x40 and does not.
bool IsContinuation(unsigned char byte)
{
	return (byte & 0xc0) == 0x80;
}

}  // namespace

// Holds inputs and results together behind a pointer, which is what lets const members of the
// outer class lay out on demand.
struct DisplayTextLayout::Data {
	std::string text;
	QString qtText;
	// byteToIndex[b]: the UTF-16 index of the character that byte b is part
	// of; indexToByte[i]: the first byte of the character at index i.
	std::vector<int32_t> byteToIndex;
	// Both tables have one entry more than their string, so the end of the text is a valid
	// position to translate.
	std::vector<int32_t> indexToByte;
	std::vector<display_text_run> runs;
	int32_t alignment = kDisplayAlignLeft;
	float tabWidth = 0.0f;
	bool wrap = false;
	float width = 0.0f;

	// Starts true so that a query made before any setter still creates the layout.
	bool dirty = true;
	std::unique_ptr<QTextLayout> layout;
	// Entry i describes line i of `layout`; only an added trailing line has no QTextLine behind
	// it.
	std::vector<display_text_line> lines;
	// A text ending in '\n' has an empty last line of its own.
	bool trailingLine = false;
	float height = 0.0f;
	float maxWidth = 0.0f;

	void Layout();
	// An offset in the middle of a character gives that character's index, and one outside the
	// text is clamped to an end.
	int32_t ToIndex(int32_t offset) const
	{
		offset = std::clamp(offset, 0, static_cast<int32_t>(text.size()));
		return byteToIndex[static_cast<size_t>(offset)];
	}
	// The second half of a surrogate pair gives the first byte of its character, so no result
	// splits one.
	int32_t ToOffset(int32_t index) const
	{
		index = std::clamp(index, 0, static_cast<int32_t>(qtText.size()));
		return indexToByte[static_cast<size_t>(index)];
	}
	const display_font& BaseFont() const;
	display_font fallbackFont;
};

// The first run's font also sets the metrics of an empty last line; the fallback serves while no
// runs are set.
const display_font& DisplayTextLayout::Data::BaseFont() const
{
	return runs.empty() ? fallbackFont : runs.front().font;
}

void DisplayTextLayout::Data::Layout()
{
	if (!dirty)
		return;
	dirty = false;
	lines.clear();

	// The replacement is one unit for one, so indices into `shown` and `qtText` agree. `qtText`
	// keeps its '\n', which OffsetAt looks for.
	QString shown = qtText;
	// '\n' ends a line inside the one paragraph Qt lays out.
	shown.replace(QChar('\n'), QChar::LineSeparator);
	const QFont& baseFont = CachedFont(BaseFont());
	layout = std::make_unique<QTextLayout>(shown, baseFont, ReferenceDevice());

	QList<QTextLayout::FormatRange> formats;
	for (size_t i = 0; i < runs.size(); i++) {
		int32_t start = ToIndex(runs[i].offset);
		int32_t end = i + 1 < runs.size() ? ToIndex(runs[i + 1].offset)
			: static_cast<int32_t>(shown.size());
		// Stretches the first run back over any text before it.
		if (i == 0)
			start = 0;
		// Of several runs with the same offset only the last covers text; the earlier ones are
		// empty and dropped here.
		if (end <= start)
			continue;
		QTextLayout::FormatRange range;
		range.start = start;
		range.length = end - start;
		range.format.setFont(CachedFont(runs[i].font));
		const display_color& color = runs[i].color;
		range.format.setForeground(QColor(color.red, color.green, color.blue));
		formats.append(range);
	}
	if (MayHoldEmoji(text)) {
		// Without runs there is no range to hand to WithEmojiFont, so one in the base font is made
		// over the whole text.
		if (formats.isEmpty()) {
			QTextLayout::FormatRange whole;
			whole.start = 0;
			whole.length = static_cast<int>(shown.size());
			whole.format.setFont(baseFont);
			formats.append(whole);
		}
		formats = WithEmojiFont(shown, formats);
	}
	layout->setFormats(formats);

	QTextOption option;
	option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
	// An alignment value other than right or center ends up as left.
	Qt::Alignment align = Qt::AlignLeft;
	if (alignment == kDisplayAlignRight)
		align = Qt::AlignRight;
	else if (alignment == kDisplayAlignCenter)
		align = Qt::AlignHCenter;
	option.setAlignment(align);
	if (tabWidth > 0)
		option.setTabStopDistance(tabWidth);
	layout->setTextOption(option);
	// Keeps the shaped text after endLayout, so caret queries and drawing need not shape it again.
	layout->setCacheEnabled(true);

	float lineWidth = width > 0 ? width : 0.0f;
	layout->beginLayout();
	qreal y = 0;
	while (true) {
		QTextLine line = layout->createLine();
		if (!line.isValid())
			break;
		line.setLeadingIncluded(true);
		// A width given without wrapping breaks nothing, but alignment needs it. Wrapping with no
		// width uses 1, as a line needs some width to break at.
		if (wrap || lineWidth > 0)
			line.setLineWidth(std::max(1.0f, lineWidth));
		else
			line.setNumColumns(std::numeric_limits<int>::max() / 2);
		line.setPosition(QPointF(0, y));
		y += line.height();
	}
	layout->endLayout();

	// Takes the natural text widths, so neither the wrap width nor the shift from alignment
	// counts.
	maxWidth = 0;
	for (int i = 0; i < layout->lineCount(); i++) {
		QTextLine line = layout->lineAt(i);
		display_text_line info;
		// Converts both ends and subtracts, since a length in UTF-16 units is not one in bytes.
		// "ab\ncd" gives lines (0, 3) and (3, 2).
		info.offset = ToOffset(line.textStart());
		info.length = ToOffset(line.textStart() + line.textLength()) - info.offset;
		QRectF natural = line.naturalTextRect();
		info.left = static_cast<float>(natural.left());
		info.top = static_cast<float>(line.y());
		info.width = static_cast<float>(line.naturalTextWidth());
		info.height = static_cast<float>(line.height());
		info.ascent = static_cast<float>(line.ascent());
		info.descent = static_cast<float>(line.descent());
		maxWidth = std::max(maxWidth, info.width);
		lines.push_back(info);
	}
	// A text ending in '\n' (or an empty one) has an empty last line for the
	// caret; Qt makes it in most cases, and here when it does not.
	bool endsOpen = text.empty() || text.back() == '\n';
	// An empty line at the very end is already the caret line; adding another would make the text
	// one line too tall.
	bool haveEmptyLast = !lines.empty() && lines.back().length == 0
		&& lines.back().offset == static_cast<int32_t>(text.size());
	trailingLine = endsOpen && !haveEmptyLast;
	if (trailingLine) {
		// No QTextLine supplies the measures here, so they come from the base font, with the
		// leading added as setLeadingIncluded does for the other lines.
		const QFontMetricsF& metrics = Metrics(BaseFont());
		display_text_line info = {};
		info.offset = static_cast<int32_t>(text.size());
		info.length = 0;
		info.top = static_cast<float>(y);
		info.ascent = static_cast<float>(metrics.ascent());
		info.descent = static_cast<float>(metrics.descent());
		info.height = static_cast<float>(metrics.height() + metrics.leading());
		// With no text to align, the caret itself goes to the right edge or the middle of the
		// width.
		if (alignment == kDisplayAlignRight)
			info.left = lineWidth;
		else if (alignment == kDisplayAlignCenter)
			info.left = lineWidth / 2;
		y += info.height;
		lines.push_back(info);
	}
	height = static_cast<float>(y);
}

DisplayTextLayout::DisplayTextLayout()
	:
	fData(std::make_unique<Data>())
{
	// The one-entry tables below map 0 to 0, so an empty layout can be queried before SetText.
	DisplayFonts::GetDefault(kDisplayPlainFont, &fData->fallbackFont);
	fData->byteToIndex.assign(1, 0);
	fData->indexToByte.assign(1, 0);
}

DisplayTextLayout::~DisplayTextLayout() = default;

// Copies the text and walks it character by character to fill both tables. For 'a', a two-byte
// letter and a four-byte emoji, byteToIndex is 0 1 1 2 2 2 2 4 and indexToByte is 0 1 3 3 7. A
// null text or a length of 0 or less gives an empty text.
void DisplayTextLayout::SetText(const char* text, int32_t length)
{
	Data& data = *fData;
	data.text.assign(text != nullptr && length > 0 ? text : "",
		text != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
	data.qtText = QString::fromUtf8(data.text.data(), static_cast<qsizetype>(data.text.size()));

	// Map byte offsets and UTF-16 indices. Invalid UTF-8 becomes one
	// replacement character a byte, as QString::fromUtf8 makes it.
	data.byteToIndex.assign(data.text.size() + 1, 0);
	data.indexToByte.clear();
	data.indexToByte.reserve(static_cast<size_t>(data.qtText.size()) + 1);
	size_t byte = 0;
	int32_t index = 0;
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.text.data());
	while (byte < data.text.size()) {
		size_t start = byte;
		unsigned char lead = bytes[byte];
		size_t count = 1;
		if (lead >= 0xf0 && lead < 0xf8)
			count = 4;
		else if (lead >= 0xe0)
			count = 3;
		else if (lead >= 0xc2 && lead < 0xe0)
			count = 2;
		// A multi-byte character must fit in the remaining bytes, which also keeps the loop below
		// from reading past the end.
		bool valid = lead < 0x80 || (count > 1 && start + count <= data.text.size());
		for (size_t i = 1; valid && i < count; i++)
			valid = IsContinuation(bytes[start + i]);
		if (!valid)
			count = 1;
		// A four-byte character lies above U+FFFF and takes a surrogate pair, hence two units.
		int32_t units = count == 4 && valid ? 2 : 1;
		// Check against what Qt made of it, to stay in step with its string.
		if (index + units > data.qtText.size())
			units = static_cast<int32_t>(data.qtText.size()) - index;
		for (size_t i = 0; i < count; i++)
			data.byteToIndex[start + i] = index;
		for (int32_t i = 0; i < units; i++)
			data.indexToByte.push_back(static_cast<int32_t>(start));
		index += units;
		byte = start + count;
	}
	// Units the walk did not reach map to the end of the text, so each index of Qt's string has an
	// entry.
	while (static_cast<qsizetype>(data.indexToByte.size()) < data.qtText.size())
		data.indexToByte.push_back(static_cast<int32_t>(data.text.size()));
	data.indexToByte.push_back(static_cast<int32_t>(data.text.size()));
	data.byteToIndex[data.text.size()] = static_cast<int32_t>(data.qtText.size());
	data.dirty = true;
}

// Copies the runs; null or a count of 0 or less clears them. Offsets are translated only in
// Layout, so runs and text may be set in either order.
void DisplayTextLayout::SetRuns(const display_text_run* runs, int32_t count)
{
	fData->runs.assign(runs, runs + (runs != nullptr && count > 0 ? count : 0));
	fData->dirty = true;
}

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

void DisplayTextLayout::SetTabWidth(float width)
{
	fData->tabWidth = width;
	fData->dirty = true;
}

void DisplayTextLayout::SetWrapping(bool wrap, float width)
{
	fData->wrap = wrap;
	fData->width = width;
	fData->dirty = true;
}

void DisplayTextLayout::Layout()
{
	fData->Layout();
}

// Counts bytes and needs no layout.
int32_t DisplayTextLayout::TextLength() const
{
	return static_cast<int32_t>(fData->text.size());
}

int32_t DisplayTextLayout::CountLines() const
{
	fData->Layout();
	return static_cast<int32_t>(fData->lines.size());
}

bool DisplayTextLayout::GetLine(int32_t index, display_text_line* line) const
{
	fData->Layout();
	if (index < 0 || index >= static_cast<int32_t>(fData->lines.size()) || line == nullptr)
		return false;
	*line = fData->lines[static_cast<size_t>(index)];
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
	offset = std::clamp(offset, 0, TextLength());
	for (size_t i = 0; i < lines.size(); i++) {
		const display_text_line& line = lines[i];
		bool last = i + 1 == lines.size();
		if (offset < line.offset + line.length || last)
			return static_cast<int32_t>(i);
	}
	return 0;
}

int32_t DisplayTextLayout::LineForY(float y) const
{
	fData->Layout();
	const auto& lines = fData->lines;
	for (size_t i = 0; i < lines.size(); i++) {
		if (y < lines[i].top + lines[i].height)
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
	int32_t lineIndex = LineForY(point.y);
	// The added line has no QTextLine to ask, and its one caret position is the end of the text.
	if (data.trailingLine && lineIndex == static_cast<int32_t>(data.lines.size()) - 1)
		return TextLength();
	QTextLine line = data.layout->lineAt(lineIndex);
	int index = line.xToCursor(point.x, QTextLine::CursorBetweenCharacters);
	int lineEnd = line.textStart() + line.textLength();
	// A caret after a line's '\n' belongs to the next line.
	if (line.textLength() > 0 && index >= lineEnd
		&& data.qtText.at(lineEnd - 1) == QChar('\n')) {
		// A click far to the right of "ab" in "ab\ncd" thus gives 2, before the '\n', rather than
		// 3 on the line below.
		index = lineEnd - 1;
	}
	return data.ToOffset(index);
}

// Either result pointer may be null.
void DisplayTextLayout::CaretAt(int32_t offset, display_point* top, float* height) const
{
	Data& data = *fData;
	data.Layout();
	display_point where = {0, 0};
	float lineHeight = 0;
	int32_t lineIndex = LineForOffset(offset);
	if (!data.lines.empty()) {
		const display_text_line& info = data.lines[static_cast<size_t>(lineIndex)];
		where.y = info.top;
		lineHeight = info.height;
		if (data.trailingLine && lineIndex == static_cast<int32_t>(data.lines.size()) - 1) {
			where.x = info.left;
		} else {
			// The index is absolute in the whole text, not relative to the line.
			QTextLine line = data.layout->lineAt(lineIndex);
			where.x = static_cast<float>(line.cursorToX(data.ToIndex(offset)));
		}
	}
	if (top != nullptr)
		*top = where;
	if (height != nullptr)
		*height = lineHeight;
}

// Steps by what Qt counts as one character for the caret, so a letter and its combining accent are
// passed together.
int32_t DisplayTextLayout::NextCaretOffset(int32_t offset) const
{
	fData->Layout();
	if (offset >= TextLength())
		return TextLength();
	return fData->ToOffset(fData->layout->nextCursorPosition(fData->ToIndex(offset),
		QTextLayout::SkipCharacters));
}

int32_t DisplayTextLayout::PreviousCaretOffset(int32_t offset) const
{
	fData->Layout();
	if (offset <= 0)
		return 0;
	return fData->ToOffset(fData->layout->previousCursorPosition(fData->ToIndex(offset),
		QTextLayout::SkipCharacters));
}

// Goes to the start of the next word: from 0 in "hello world" to 6, past the space.
int32_t DisplayTextLayout::NextWordOffset(int32_t offset) const
{
	fData->Layout();
	if (offset >= TextLength())
		return TextLength();
	return fData->ToOffset(fData->layout->nextCursorPosition(fData->ToIndex(offset),
		QTextLayout::SkipWords));
}

// Goes back to the start of a word: from 11 in "hello world" to 6, then to 0.
int32_t DisplayTextLayout::PreviousWordOffset(int32_t offset) const
{
	fData->Layout();
	if (offset <= 0)
		return 0;
	return fData->ToOffset(fData->layout->previousCursorPosition(fData->ToIndex(offset),
		QTextLayout::SkipWords));
}

void DisplayTextLayout::Draw(DisplaySurface& surface, display_point origin,
	int32_t selectionStart, int32_t selectionEnd, display_color selectionBackground,
	const display_color* selectionText, const display_rect* clip) const
{
	Data& data = *fData;
	data.Layout();
	QPainter* painter = surface.fData->Painter();
	if (painter == nullptr || !data.layout)
		return;
	// Glyphs must blend with what is already drawn, whatever mode the painter was left in.
	painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
	QList<QTextLayout::FormatRange> selections;
	if (selectionStart < selectionEnd) {
		QTextLayout::FormatRange range;
		range.start = data.ToIndex(selectionStart);
		range.length = data.ToIndex(selectionEnd) - range.start;
		range.format.setBackground(QColor(selectionBackground.red, selectionBackground.green,
			selectionBackground.blue, selectionBackground.alpha));
		if (selectionText != nullptr) {
			range.format.setForeground(
				QColor(selectionText->red, selectionText->green, selectionText->blue));
		}
		// Both ends inside one character translate to the same index, which leaves nothing to
		// select.
		if (range.length > 0)
			selections.append(range);
	}
	QRectF clipRect;
	if (clip != nullptr) {
		// The right and bottom edges of a display_rect are inclusive: left 0 and right 9 make a
		// width of 10.
		clipRect = QRectF(clip->left, clip->top, clip->right - clip->left + 1,
			clip->bottom - clip->top + 1);
	}
	// A clipRect left null makes Qt draw all lines.
	data.layout->draw(painter, QPointF(origin.x, origin.y), selections, clipRect);
	// The layout sets fonts of its own on the painter.
	surface.fData->hasFont = false;
}
