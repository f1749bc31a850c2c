// The light display's text layout: lines broken at spaces to a width,
// hard breaks, runs, tabs, alignment, carets and hit tests per code point,
// Qt's word moves, and drawing with a selection.

#include <DisplayFonts.h>
#include <DisplaySurface.h>
#include <DisplayTextLayout.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

display_font Font(display_font_kind kind = kDisplayPlainFont, float size = 12)
{
	display_font font;
	DisplayFonts::GetDefault(kind, &font);
	font.size = size;
	return font;
}

float Width(const char* text, display_font font = Font())
{
	return DisplayFonts::StringWidth(font, text, int32_t(std::strlen(text)));
}

void SetText(DisplayTextLayout& layout, const std::string& text)
{
	layout.SetText(text.data(), int32_t(text.size()));
	layout.SetStyle(Font(), {0, 0, 0, 255});
}

std::vector<std::pair<int32_t, int32_t>> Lines(const DisplayTextLayout& layout)
{
	std::vector<std::pair<int32_t, int32_t>> lines;
	for (int32_t i = 0; i < layout.CountLines(); i++) {
		display_text_line line;
		EXPECT_TRUE(layout.GetLine(i, &line));
		lines.emplace_back(line.offset, line.length);
	}
	return lines;
}

using LineList = std::vector<std::pair<int32_t, int32_t>>;

}	// namespace

TEST(LiteTextLayoutTest, BreaksLinesAtSpacesToTheWidthAndAtNewlines)
{
	struct Case {
		const char* name;
		std::string text;
		bool wrap;
		float width;
		LineList lines;
	};
	const Case cases[] = {
		{"fits", "Zaraz wracam", true, Width("Zaraz wracam") + 1, {{0, 12}}},
		{"at the space", "Zaraz wracam naprawd\xc4\x99", true, Width("Zaraz wracam") + 1,
			{{0, 13}, {13, 9}}},
		{"spaces stay on their line", "aa   bb", true, Width("aa") + 1, {{0, 5}, {5, 2}}},
		{"a long word anywhere", "abcdefghij", true, Width("abcd") + 0.5f,
			{{0, 4}, {4, 4}, {8, 2}}},
		{"no wrapping", "Zaraz wracam naprawd\xc4\x99", false, 20, {{0, 22}}},
		{"hard breaks", "one\ntwo\n", false, 0, {{0, 4}, {4, 4}, {8, 0}}},
		{"hard and soft", "one two\nthree", true, Width("three") + 1,
			{{0, 4}, {4, 4}, {8, 5}}},
		{"empty", "", true, 100, {{0, 0}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		DisplayTextLayout layout;
		SetText(layout, c.text);
		layout.SetWrapping(c.wrap, c.width);
		EXPECT_EQ(Lines(layout), c.lines);
		display_font_height height;
		DisplayFonts::GetHeight(Font(), &height);
		float top = 0;
		for (int32_t i = 0; i < layout.CountLines(); i++) {
			display_text_line line;
			ASSERT_TRUE(layout.GetLine(i, &line));
			if (c.wrap) {
				EXPECT_LE(line.width, c.width);
			}
			EXPECT_EQ(line.top, top);
			EXPECT_EQ(line.ascent, height.ascent);
			EXPECT_EQ(line.descent, height.descent);
			EXPECT_EQ(line.height, height.ascent + height.descent + height.leading);
			top += line.height;
		}
		EXPECT_EQ(layout.Height(), top);
	}

	// A line's width is its text's without the space it ends with.
	DisplayTextLayout layout;
	SetText(layout, "Zaraz wracam naprawd\xc4\x99");
	layout.SetWrapping(true, Width("Zaraz wracam") + 1);
	display_text_line line;
	ASSERT_TRUE(layout.GetLine(0, &line));
	EXPECT_FLOAT_EQ(line.width, Width("Zaraz wracam"));
	EXPECT_FLOAT_EQ(layout.Width(), Width("Zaraz wracam"));
}

TEST(LiteTextLayoutTest, RunsTabsAndAlignment)
{
	// Runs: each part in its own font; a bigger font raises its line.
	std::string text = "aaaa bbbb\ncc";
	display_text_run runs[3] = {};
	runs[0] = {0, Font(), {0, 0, 0, 255}};
	runs[1] = {5, Font(kDisplayBoldFont), {200, 0, 0, 255}};
	runs[2] = {10, Font(kDisplayPlainFont, 20), {0, 0, 0, 255}};
	DisplayTextLayout layout;
	layout.SetText(text.data(), int32_t(text.size()));
	layout.SetRuns(runs, 3);
	display_text_line first;
	display_text_line second;
	ASSERT_TRUE(layout.GetLine(0, &first));
	ASSERT_TRUE(layout.GetLine(1, &second));
	EXPECT_FLOAT_EQ(first.width, Width("aaaa ") + Width("bbbb", Font(kDisplayBoldFont)));
	display_font_height big;
	DisplayFonts::GetHeight(Font(kDisplayPlainFont, 20), &big);
	EXPECT_EQ(second.ascent, big.ascent);
	EXPECT_GT(second.ascent, first.ascent);

	// Tabs stop at multiples of the tab width.
	DisplayTextLayout tabs;
	SetText(tabs, "a\tb\tc");
	tabs.SetTabWidth(50);
	display_point caret;
	tabs.CaretAt(2, &caret, nullptr);
	EXPECT_FLOAT_EQ(caret.x, 50);
	tabs.CaretAt(4, &caret, nullptr);
	EXPECT_FLOAT_EQ(caret.x, 100);

	// Alignment within the width.
	for (int32_t alignment : {kDisplayAlignLeft, kDisplayAlignRight, kDisplayAlignCenter}) {
		SCOPED_TRACE(alignment);
		DisplayTextLayout aligned;
		SetText(aligned, "Zaraz");
		aligned.SetWrapping(true, 200);
		aligned.SetAlignment(alignment);
		display_text_line line;
		ASSERT_TRUE(aligned.GetLine(0, &line));
		float expected = alignment == kDisplayAlignLeft ? 0
			: (alignment == kDisplayAlignRight ? 200 - Width("Zaraz") : (200 - Width("Zaraz")) / 2);
		EXPECT_FLOAT_EQ(line.left, expected);
		aligned.CaretAt(0, &caret, nullptr);
		EXPECT_FLOAT_EQ(caret.x, expected);
		EXPECT_EQ(aligned.OffsetAt({expected + 1, 5}), 0);
	}
}

// Carets sit between code points, where the text before them ends; a hit
// test picks the nearer side of a character.
TEST(LiteTextLayoutTest, CaretsAndHitTestsPerCodePoint)
{
	std::string text = "Dost\xc4\x99pny tu\nab";
	DisplayTextLayout layout;
	SetText(layout, text);
	const int32_t boundaries[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
	for (int32_t offset : boundaries) {
		SCOPED_TRACE(offset);
		display_point caret;
		float height = 0;
		layout.CaretAt(offset, &caret, &height);
		EXPECT_FLOAT_EQ(caret.x, DisplayFonts::StringWidth(Font(), text.data(), offset));
		EXPECT_EQ(caret.y, 0);
		EXPECT_GT(height, 10);
		// Just right of the caret is still this caret; just left of the next
		// character's middle, too.
		EXPECT_EQ(layout.OffsetAt({caret.x + 0.2f, 5}), offset);
	}
	EXPECT_EQ(layout.NextCaretOffset(4), 6);
	EXPECT_EQ(layout.PreviousCaretOffset(6), 4);
	EXPECT_EQ(layout.PreviousCaretOffset(5), 4);
	EXPECT_EQ(layout.NextCaretOffset(0), 1);
	EXPECT_EQ(layout.PreviousCaretOffset(0), 0);
	EXPECT_EQ(layout.NextCaretOffset(int32_t(text.size())), int32_t(text.size()));

	// Right of the first line's end: before its '\n'; below everything: the
	// last line.
	display_text_line first;
	ASSERT_TRUE(layout.GetLine(0, &first));
	EXPECT_EQ(layout.OffsetAt({500, 5}), 12);
	EXPECT_EQ(layout.OffsetAt({-5, 5}), 0);
	EXPECT_EQ(layout.OffsetAt({500, 500}), int32_t(text.size()));
	EXPECT_EQ(layout.LineForY(first.height + 1), 1);
	EXPECT_EQ(layout.LineForY(-10), 0);
	EXPECT_EQ(layout.LineForOffset(12), 0);
	EXPECT_EQ(layout.LineForOffset(13), 1);
	display_point caret;
	layout.CaretAt(13, &caret, nullptr);
	EXPECT_EQ(caret.x, 0);
	EXPECT_EQ(caret.y, first.height);

	// After a final '\n' the caret stands on the empty last line.
	DisplayTextLayout open;
	SetText(open, "ab\n");
	EXPECT_EQ(open.CountLines(), 2);
	open.CaretAt(3, &caret, nullptr);
	EXPECT_EQ(caret.x, 0);
	EXPECT_GT(caret.y, 0);
	EXPECT_EQ(open.OffsetAt({50, caret.y + 2}), 3);
}

// Word moves as Qt's: separators are words of their own, spaces after a
// word are skipped forwards and before it backwards.
TEST(LiteTextLayoutTest, WordOffsetsMoveAsQtsDo)
{
	std::string text = "Hello, world  foo.bar";
	DisplayTextLayout layout;
	SetText(layout, text);
	const std::pair<int32_t, int32_t> next[] = {{0, 5}, {2, 5}, {5, 7}, {6, 7}, {7, 14},
		{14, 17}, {17, 18}, {18, 21}, {21, 21}};
	for (auto [from, to] : next)
		EXPECT_EQ(layout.NextWordOffset(from), to) << from;
	const std::pair<int32_t, int32_t> previous[] = {{21, 18}, {18, 17}, {17, 14}, {14, 7},
		{9, 7}, {7, 5}, {5, 0}, {0, 0}};
	for (auto [from, to] : previous)
		EXPECT_EQ(layout.PreviousWordOffset(from), to) << from;
}

// The selection's background behind its characters only, its text in the
// selection colour; lines outside the clip are left alone.
TEST(LiteTextLayoutTest, DrawsTheSelectionAndKeepsToTheClip)
{
	DisplayTextLayout layout;
	SetText(layout, "aaaa bbbb");
	display_point start;
	display_point end;
	layout.CaretAt(5, &start, nullptr);
	layout.CaretAt(9, &end, nullptr);
	display_text_line line;
	ASSERT_TRUE(layout.GetLine(0, &line));

	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(100, 30, 1, {255, 255, 255, 255}));
	const display_color white = {255, 255, 255, 255};
	layout.Draw(surface, {2, 3}, 5, 9, {0, 0, 255, 255}, &white, nullptr);
	display_pixels pixels = surface.Pixels();
	auto pixel = [&](int x, int y) {
		return static_cast<const uint32_t*>(pixels.bits)[y * pixels.width + x] & 0xffffff;
	};
	int selectionLeft = int(std::ceil(2 + start.x));
	int selectionRight = int(2 + end.x) - 1;
	int top = 3;
	int bottom = int(3 + line.height) - 1;
	int blue = 0;
	int whiteInside = 0;
	for (int y = 0; y < 30; y++) {
		for (int x = 0; x < 100; x++) {
			uint32_t value = pixel(x, y);
			bool inside = x >= selectionLeft && x <= selectionRight && y >= top && y <= bottom;
			if (inside) {
				if (value == 0x0000ff)
					blue++;
				// The selected text: white blended into the blue.
				uint32_t red = value >> 16;
				if (red == ((value >> 8) & 0xff) && (value & 0xff) == 0xff && red > 0x80)
					whiteInside++;
			} else if (x < selectionLeft - 1 || x > selectionRight + 1 || y < top - 1
				|| y > bottom + 1) {
				// Outside: black text on white, nothing blue.
				EXPECT_EQ(value >> 16, value & 0xff) << x << ", " << y;
			}
		}
	}
	EXPECT_GT(blue, (selectionRight - selectionLeft) * (bottom - top) / 2);
	EXPECT_GT(whiteInside, 3);
	// The unselected text is drawn, in its own black.
	bool dark = false;
	for (int x = 2; x < selectionLeft - 2; x++) {
		for (int y = top; y <= bottom; y++)
			dark |= pixel(x, y) == 0x000000 || (pixel(x, y) & 0xff) < 0x40;
	}
	EXPECT_TRUE(dark);

	DisplaySurface untouched;
	ASSERT_TRUE(untouched.SetSize(100, 30, 1, {255, 255, 255, 255}));
	display_rect clip = {0, 20, 99, 29};
	layout.Draw(untouched, {2, 3}, 5, 9, {0, 0, 255, 255}, &white, &clip);
	display_pixels clean = untouched.Pixels();
	for (int i = 0; i < clean.width * clean.height; i++)
		ASSERT_EQ(static_cast<const uint32_t*>(clean.bits)[i] & 0xffffff, 0xffffffu) << i;
}
