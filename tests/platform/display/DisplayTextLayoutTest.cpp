// Text layout for text views: line breaking at a width, byte offsets through
// multi-byte characters, caret positions and hit testing, and drawing.

#include <DisplayFonts.h>
#include <DisplayServer.h>
#include <DisplaySurface.h>
#include <DisplayTextLayout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

namespace {

// Feeds UTF-8 bytes to a DisplayTextLayout, with one style or with runs, then reads the result
// back as lines, carets and hit-test offsets, or draws it on a DisplaySurface and inspects the
// pixels. Offsets and lengths are counted in bytes throughout, so a test with Polish letters or
// emoji has to work out where each character starts. The display server is started before a
// suite's tests ask for fonts or surfaces. A second fixture, further down, draws short strings at
// 16 points and compares whole pixel images, to prove which glyphs were chosen.
class DisplayTextLayoutTest : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_EQ(DisplayServer::Start(), kDisplayOK); }

	void SetUp() override { DisplayFonts::GetDefault(kDisplayPlainFont, &fFont); }

	void SetText(DisplayTextLayout& layout, const std::string& text)
	{
		layout.SetText(text.data(), static_cast<int32_t>(text.size()));
		layout.SetStyle(fFont, {0, 0, 0, 255});
	}

	display_font fFont;
};

TEST_F(DisplayTextLayoutTest, Wrapping_BreaksAtWordsWithinTheWidth)
{
	DisplayTextLayout layout;
	std::string text = "ala ma kota a kot ma ale";
	SetText(layout, text);
	// The 12 bytes are the first three words with their trailing space. The text has 24 bytes, so
	// a limit just above this width forces at least one break; the 2 extra units leave room for
	// rounding.
	float wordWidth = DisplayFonts::StringWidth(fFont, "ala ma kota ", 12);
	layout.SetWrapping(true, wordWidth + 2);
	ASSERT_GE(layout.CountLines(), 2);

	// Lines must tile the text: each offset equals the sum of the lengths before it, and each top
	// the sum of the heights before it. A gap or overlap shows at the line where it begins.
	int32_t covered = 0;
	float top = 0;
	for (int32_t i = 0; i < layout.CountLines(); i++) {
		display_text_line line;
		ASSERT_TRUE(layout.GetLine(i, &line));
		EXPECT_EQ(line.offset, covered);
		EXPECT_LE(line.width, wordWidth + 2);
		EXPECT_FLOAT_EQ(line.top, top);
		EXPECT_GT(line.height, 10);
		EXPECT_GT(line.ascent, 0);
		covered += line.length;
		top += line.height;
	}
	EXPECT_EQ(covered, static_cast<int32_t>(text.size()));
	EXPECT_FLOAT_EQ(layout.Height(), top);
	display_text_line first;
	layout.GetLine(0, &first);
	// The space at the break belongs to the line it ends, so the first line has 12 bytes, not 11.
	EXPECT_EQ(text.substr(0, first.length), "ala ma kota ");

	layout.SetWrapping(false, 0);
	EXPECT_EQ(layout.CountLines(), 1);
}

TEST_F(DisplayTextLayoutTest, NewLines_EndLinesAndATrailingOneOpensAnEmptyLine)
{
	DisplayTextLayout layout;
	SetText(layout, "jeden\ndwa\n");
	// The '\n' counts in the length of the line it ends: "jeden\n" covers bytes 0 to 5, "dwa\n" 6
	// to 9, and the empty third line starts at 10, the end of the text.
	ASSERT_EQ(layout.CountLines(), 3);
	display_text_line lines[3];
	for (int32_t i = 0; i < 3; i++)
		ASSERT_TRUE(layout.GetLine(i, &lines[i]));
	EXPECT_EQ(lines[0].offset, 0);
	EXPECT_EQ(lines[0].length, 6);
	EXPECT_EQ(lines[1].offset, 6);
	EXPECT_EQ(lines[1].length, 4);
	EXPECT_EQ(lines[2].offset, 10);
	EXPECT_EQ(lines[2].length, 0);
	EXPECT_GT(lines[2].top, lines[1].top);

	// The caret after a line's '\n' sits at the start of the next line.
	display_point caret;
	float height = 0;
	layout.CaretAt(6, &caret, &height);
	EXPECT_FLOAT_EQ(caret.x, 0);
	EXPECT_FLOAT_EQ(caret.y, lines[1].top);
	layout.CaretAt(10, &caret, &height);
	EXPECT_FLOAT_EQ(caret.y, lines[2].top);
	EXPECT_GT(height, 10);
	// A point far to the right of the first line gives 5, before its '\n'. Offset 6 would already
	// put the caret on the next line.
	EXPECT_EQ(layout.OffsetAt({500, lines[0].top + 2}), 5);
	EXPECT_EQ(layout.OffsetAt({500, lines[2].top + 2}), 10);
	EXPECT_EQ(layout.LineForOffset(7), 1);
	// A y above the text gives the first line and one below it the last, so a drag outside the
	// view still has a line.
	EXPECT_EQ(layout.LineForY(-10), 0);
	EXPECT_EQ(layout.LineForY(1000), 2);

	// Empty text keeps one line with the font's height, so a caret can be shown in an empty field.
	DisplayTextLayout empty;
	SetText(empty, "");
	EXPECT_EQ(empty.CountLines(), 1);
	empty.CaretAt(0, &caret, &height);
	EXPECT_GT(height, 10);
	EXPECT_EQ(empty.OffsetAt({10, 5}), 0);
}

TEST_F(DisplayTextLayoutTest, Offsets_AreBytesOnCharacterBoundaries)
{
	DisplayTextLayout layout;
	std::string text = "Zażółć 😀!";
	SetText(layout, text);
	const int32_t length = static_cast<int32_t>(text.size());
	EXPECT_EQ(layout.TextLength(), length);

	// Walking the caret forwards visits every character start once.
	std::vector<int32_t> forward = {0};
	for (int32_t offset = 0; offset < length;) {
		offset = layout.NextCaretOffset(offset);
		forward.push_back(offset);
	}
	// The four Polish letters at 2, 4, 6 and 8 take two bytes each, the space is at 10, the emoji
	// takes four bytes from 11, and '!' is at 15. The last entry, 16, is the end of the text.
	std::vector<int32_t> expected = {0, 1, 2, 4, 6, 8, 10, 11, 15, 16};
	EXPECT_EQ(forward, expected);
	for (size_t i = forward.size() - 1; i > 0; i--)
		EXPECT_EQ(layout.PreviousCaretOffset(forward[i]), forward[i - 1]);

	// Hit testing lands on the boundary nearest the point.
	for (int32_t offset : expected) {
		display_point caret;
		float height;
		layout.CaretAt(offset, &caret, &height);
		// The small step right stays nearer to this boundary than to the next one, and 3 down puts
		// the point inside the line.
		EXPECT_EQ(layout.OffsetAt({caret.x + 0.3f, caret.y + 3}), offset) << offset;
	}
	// Words skip the whole of "Zażółć", to its end or past the space.
	int32_t word = layout.NextWordOffset(0);
	EXPECT_TRUE(word == 10 || word == 11) << word;
	int32_t back = layout.PreviousWordOffset(length);
	EXPECT_NE(std::find(expected.begin(), expected.end(), back), expected.end());
	EXPECT_LT(back, length);
	EXPECT_GE(back, 10);
	// At either end of the text the caret stays where it is instead of leaving the range.
	EXPECT_EQ(layout.NextCaretOffset(length), length);
	EXPECT_EQ(layout.PreviousCaretOffset(0), 0);
}

TEST_F(DisplayTextLayoutTest, InvalidUtf8_StillMapsEveryByte)
{
	DisplayTextLayout layout;
	// Six bytes, three kinds of damage: 0xff, which UTF-8 does not use; 0xc3, a lead byte followed
	// by 'z' instead of a continuation; and a three-byte sequence cut off after two.
	std::string text = "a\xff\xc3z\xe2\x82";
	SetText(layout, text);
	ASSERT_EQ(layout.CountLines(), 1);
	display_text_line line;
	ASSERT_TRUE(layout.GetLine(0, &line));
	EXPECT_EQ(line.length, static_cast<int32_t>(text.size()));
	int32_t offset = 0;
	int steps = 0;
	// The step limit turns an offset that stops advancing into a failed check below instead of an
	// endless loop.
	while (offset < layout.TextLength() && steps++ < 20)
		offset = layout.NextCaretOffset(offset);
	EXPECT_EQ(offset, layout.TextLength());
	EXPECT_LE(layout.OffsetAt({1000, 2}), layout.TextLength());
}

TEST_F(DisplayTextLayoutTest, Runs_StyleTheirBytesAndDrawInTheirColours)
{
	DisplayTextLayout layout;
	std::string text = "[09:05] Friend: hej";
	layout.SetText(text.data(), static_cast<int32_t>(text.size()));
	display_font big = fFont;
	big.size = 16;
	// A run reaches to the start of the next one: "[09:05] " is bytes 0 to 7, "Friend: " 8 to 15,
	// and "hej" runs from 16 to the end.
	display_text_run runs[] = {
		{0, big, {255, 255, 0, 255}},
		{8, big, {255, 0, 0, 255}},
		{16, big, {255, 255, 255, 255}},
	};
	layout.SetRuns(runs, 3);

	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(300, 40, 1.0f, {70, 70, 70, 255}));
	layout.Draw(surface, {5, 5}, 0, 0, {0, 0, 0, 255}, nullptr, nullptr);
	display_pixels pixels = surface.Pixels();

	// Counts exact matches in the columns from left to right, both included. Pixel bytes lie in
	// blue, green, red order. Smoothed glyph edges blend with the grey background and do not
	// match, so the checks ask for more than 10 pixels, not an exact number.
	auto count = [&](int32_t left, int32_t right, uint8_t red, uint8_t green, uint8_t blue) {
		int found = 0;
		for (int32_t y = 0; y < pixels.height; y++) {
			const uint8_t* row = static_cast<const uint8_t*>(pixels.bits) + y * pixels.bytesPerRow;
			for (int32_t x = left; x <= right; x++) {
				const uint8_t* pixel = row + x * 4;
				if (pixel[2] == red && pixel[1] == green && pixel[0] == blue)
					found++;
			}
		}
		return found;
	};
	display_point friendStart;
	display_point textStart;
	float height;
	layout.CaretAt(8, &friendStart, &height);
	layout.CaretAt(16, &textStart, &height);
	// Caret positions are relative to the layout, which is drawn at x 5. If the name starts at 60,
	// its boundary is at 65 on the surface: the stamp is counted up to 63 and the name from 67,
	// which keeps each count clear of its neighbour.
	int32_t stampEnd = static_cast<int32_t>(5 + friendStart.x) - 2;
	int32_t nameEnd = static_cast<int32_t>(5 + textStart.x) - 2;
	EXPECT_GT(count(5, stampEnd, 255, 255, 0), 10);
	EXPECT_EQ(count(5, stampEnd, 255, 0, 0), 0);
	EXPECT_GT(count(stampEnd + 4, nameEnd, 255, 0, 0), 10);
	EXPECT_GT(count(nameEnd + 4, 299, 255, 255, 255), 10);
	EXPECT_EQ(count(nameEnd + 4, 299, 255, 0, 0), 0);

	// A 16-point line is taller than a 12-point one.
	display_text_line line;
	ASSERT_TRUE(layout.GetLine(0, &line));
	DisplayTextLayout small;
	SetText(small, text);
	display_text_line smallLine;
	ASSERT_TRUE(small.GetLine(0, &smallLine));
	EXPECT_GT(line.height, smallLine.height);
	EXPECT_GT(line.width, smallLine.width);
}

TEST_F(DisplayTextLayoutTest, Selection_PaintsItsBackground)
{
	DisplayTextLayout layout;
	SetText(layout, "zaznacz mnie");
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(200, 30, 1.0f, {255, 255, 255, 255}));
	display_color text = {255, 255, 255, 255};
	// Bytes 8 to 12 are "mnie". Its text is painted white, the rest stays black.
	layout.Draw(surface, {0, 0}, 8, 12, {0, 0, 200, 255}, &text, nullptr);
	display_point start;
	display_point end;
	float height;
	layout.CaretAt(8, &start, &height);
	layout.CaretAt(12, &end, &height);
	display_pixels pixels = surface.Pixels();
	// Packs a pixel as 0xRRGGBB, so the selection colour {0, 0, 200} reads as 0x0000c8.
	auto pixel = [&](int32_t x, int32_t y) {
		const uint8_t* at = static_cast<const uint8_t*>(pixels.bits) + y * pixels.bytesPerRow + x * 4;
		return (uint32_t(at[2]) << 16) | (uint32_t(at[1]) << 8) | at[0];
	};
	int32_t middle = static_cast<int32_t>(height / 2);
	EXPECT_EQ(pixel(static_cast<int32_t>(start.x) + 1, 1), 0x0000c8u);
	EXPECT_EQ(pixel(static_cast<int32_t>(end.x) - 1, 1), 0x0000c8u);
	// Two pixels left of the selection lies the space before "mnie", which must keep the surface's
	// white.
	EXPECT_EQ(pixel(static_cast<int32_t>(start.x) - 2, middle), pixel(1, 1));
	EXPECT_EQ(pixel(1, 1), 0xffffffu);
}

}  // namespace

namespace {

class DisplayTextFontsTest : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_EQ(DisplayServer::Start(), kDisplayOK); }

	// `text` drawn black on white, 16 points, as the pixels' rows.
	std::vector<uint32_t> Drawn(const std::string& text)
	{
		display_font font;
		DisplayFonts::GetDefault(kDisplayPlainFont, &font);
		font.size = 16;
		DisplayTextLayout layout;
		layout.SetText(text.data(), static_cast<int32_t>(text.size()));
		layout.SetStyle(font, {0, 0, 0, 255});
		DisplaySurface surface;
		// EXPECT, because ASSERT returns without a value and cannot be used in a function that
		// returns one.
		EXPECT_TRUE(surface.SetSize(120, 40, 1.0f, {255, 255, 255, 255}));
		layout.Draw(surface, {4, 4}, 0, 0, {0, 0, 0, 255}, nullptr, nullptr);
		return Rows(surface);
	}

	// `text` drawn as one string (BView::DrawString), black on white.
	std::vector<uint32_t> DrawnString(const std::string& text)
	{
		display_font font;
		DisplayFonts::GetDefault(kDisplayPlainFont, &font);
		font.size = 16;
		DisplaySurface surface;
		EXPECT_TRUE(surface.SetSize(120, 40, 1.0f, {255, 255, 255, 255}));
		display_paint paint = {};
		paint.high = {0, 0, 0, 255};
		paint.low = {255, 255, 255, 255};
		paint.mode = kDisplayOpOver;
		paint.penSize = 1.0f;
		std::memset(paint.pattern, 0xff, sizeof(paint.pattern));
		// The point is on the baseline here, while the layout above is placed by its top left
		// corner; hence 24 instead of 4.
		surface.DrawString(text.data(), static_cast<int32_t>(text.size()), {4, 24}, font, paint);
		return Rows(surface);
	}

	static std::vector<uint32_t> Rows(DisplaySurface& surface)
	{
		display_pixels pixels = surface.Pixels();
		std::vector<uint32_t> result;
		for (int32_t y = 0; y < pixels.height; y++) {
			// Rows are found by bytesPerRow and copied by width, so padding at a row's end cannot
			// make two equal drawings differ.
			const uint32_t* row = reinterpret_cast<const uint32_t*>(
				static_cast<const uint8_t*>(pixels.bits) + y * pixels.bytesPerRow);
			result.insert(result.end(), row, row + pixels.width);
		}
		return result;
	}

	// Pixels far from grey: drawn in colour.
	static int CountColoured(const std::vector<uint32_t>& pixels)
	{
		int count = 0;
		for (uint32_t pixel : pixels) {
			int red = (pixel >> 16) & 0xff;
			int green = (pixel >> 8) & 0xff;
			int blue = pixel & 0xff;
			int high = std::max({red, green, blue});
			int low = std::min({red, green, blue});
			// The spread between the strongest and weakest channel measures colour: (255, 200, 0)
			// gives 255 and counts, (120, 100, 90) gives 30 and does not.
			count += high - low > 80 ? 1 : 0;
		}
		return count;
	}

	static int CountInk(const std::vector<uint32_t>& pixels)
	{
		int count = 0;
		for (uint32_t pixel : pixels)
			count += (pixel & 0xffffff) != 0xffffff ? 1 : 0;
		return count;
	}
};

// Every script a conversation may hold has a glyph of its own: a missing
// one would be drawn as the same empty box for every character.
TEST_F(DisplayTextFontsTest, EveryScript_HasItsOwnGlyphsAndEmojiAreInColour)
{
	const char* const characters[] = {"ą", "Ж", "中", "日", "語", "한", "국", "ש", "م", "€",
		"„", "™", "ť"};
	std::vector<std::vector<uint32_t>> drawn;
	for (const char* character : characters) {
		drawn.push_back(Drawn(character));
		EXPECT_GT(CountInk(drawn.back()), 10) << character;
	}
	// Compares each pair once, 78 pairs for the 13 characters. Two characters drawn as the same
	// box would fail here, though each has enough ink to pass the check above.
	for (size_t i = 0; i < drawn.size(); i++) {
		for (size_t j = i + 1; j < drawn.size(); j++)
			EXPECT_NE(drawn[i], drawn[j]) << characters[i] << " and " << characters[j];
	}

	// Emoji come from the colour font, also those the text font has in
	// black (DejaVu Sans has the smileys), with their modifiers joined.
	const char* const emoji[] = {"😀", "👍🏽", "👩🏿‍💻", "🇵🇱"};
	for (const char* one : emoji)
		EXPECT_GT(CountColoured(Drawn(one)), 30) << one;
	// One character the text font also has in black, alone, between text
	// or asking for emoji presentation, laid out or drawn as one string.
	const std::vector<std::string> single = {"😀", "☺️", "❤️", "🙂"};
	std::vector<std::string> shown = single;
	shown.insert(shown.end(), {"cytat” – € © 😀 中", "a🙂b", "❤️ ok"});
	for (const std::string& one : shown) {
		EXPECT_GT(CountColoured(Drawn(one)), 30) << "laid out: " << one;
		EXPECT_GT(CountColoured(DrawnString(one)), 30) << "drawn as a string: " << one;
	}
	// A string is measured as drawn: the colour emoji's width, not the black
	// glyph's.
	{
		display_font font;
		DisplayFonts::GetDefault(kDisplayPlainFont, &font);
		font.size = 16;
		for (const std::string& one : single) {
			DisplayTextLayout layout;
			layout.SetText(one.data(), static_cast<int32_t>(one.size()));
			layout.SetStyle(font, {0, 0, 0, 255});
			EXPECT_NEAR(DisplayFonts::StringWidth(font, one.data(),
				static_cast<int32_t>(one.size())), layout.Width(), 0.5f) << one;
		}
	}
	// A skin tone changes the thumb, and a ZWJ family (grey figures in this
	// font) is one picture: neither adds pictures beside it.
	EXPECT_NE(Drawn("👍🏽"), Drawn("👍"));
	auto widthOf = [](const std::string& text) {
		display_font font;
		DisplayFonts::GetDefault(kDisplayPlainFont, &font);
		font.size = 16;
		DisplayTextLayout layout;
		layout.SetText(text.data(), static_cast<int32_t>(text.size()));
		layout.SetStyle(font, {0, 0, 0, 255});
		return layout.Width();
	};
	// Modifiers or family members drawn separately would add their own widths; equal width shows
	// that the sequence takes the room of one emoji.
	EXPECT_FLOAT_EQ(widthOf("👍🏽"), widthOf("👍"));
	EXPECT_FLOAT_EQ(widthOf("👨‍👩‍👧‍👦"), widthOf("👍"));
	EXPECT_GT(CountInk(Drawn("👨‍👩‍👧‍👦")), 30);
}

}  // namespace
