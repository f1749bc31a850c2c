// The light display's fonts against Qt's: metrics, widths and truncation
// as platform/display's DisplayFonts gives them (the numbers were taken once
// from it, with its DejaVu fonts), the families, and drawn text.

#include <DisplayFonts.h>
#include <DisplaySurface.h>

#include "platform/litedisplay/LiteGlyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The default font of a kind with just its size changed, so family, style and face stay what
// GetDefault chose.
display_font Font(display_font_kind kind, float size)
{
	display_font font;
	DisplayFonts::GetDefault(kind, &font);
	font.size = size;
	return font;
}

// A solid one-pixel pen on white. The struct is zeroed first, so fields not set here have a fixed
// value too.
display_paint Pen(display_color color = {0, 0, 0, 255})
{
	display_paint paint = {};
	paint.high = color;
	paint.low = {255, 255, 255, 255};
	paint.mode = kDisplayOpOver;
	paint.penSize = 1;
	std::memset(paint.pattern, 0xff, sizeof(paint.pattern));
	return paint;
}

// The box of the pixels darker than the background, device pixels.
struct InkBox {
	// Starts inside out: left and top beyond any test surface, right and bottom at -1. The first
	// dark pixel then sets all four through min and max, and a box nothing touched still has right
	// at -1.
	int left = 1 << 20;
	int top = 1 << 20;
	int right = -1;
	int bottom = -1;
	bool Any() const { return right >= 0; }
};

// Looks at rows fromY up to but not including toY, both held to the surface, so the defaults cover
// all of it. Coordinates are device pixels: at scale 2 they are twice those passed to DrawString.
InkBox InkOf(DisplaySurface& surface, int fromY = 0, int toY = 1 << 20)
{
	display_pixels pixels = surface.Pixels();
	InkBox ink;
	for (int y = std::max(0, fromY); y < std::min(pixels.height, toY); y++) {
		// Rows are stepped in bytes by bytesPerRow, which need not equal width * 4.
		const auto* row = reinterpret_cast<const uint32_t*>(
			static_cast<const uint8_t*>(pixels.bits) + y * pixels.bytesPerRow);
		for (int x = 0; x < pixels.width; x++) {
			// Looks at the lowest byte only, the blue one. Black and red ink both pull it down
			// from the white's 255, blue ink would not. Below 0xc0 (192) leaves out faint
			// antialiased edges: black covering a quarter of a pixel gives about 191 and just
			// counts.
			if ((row[x] & 0xff) < 0xc0) {
				ink.left = std::min(ink.left, x);
				ink.right = std::max(ink.right, x);
				ink.top = std::min(ink.top, y);
				ink.bottom = std::max(ink.bottom, y);
			}
		}
	}
	return ink;
}

}	// namespace

// Runs the three font kinds through eight sizes. The 10.5 rows repeat the numbers of the 11 rows,
// which pins the rounding to whole pixels.
TEST(LiteFontsTest, MetricsAreQtsForEachFontAndSize)
{
	struct Case {
		int kind;
		float size;
		float ascent;
		float descent;
		float leading;
	};
	// Sizes are whole pixels (10.5 is drawn as 11, as Qt does).
	const Case cases[] = {
		{0, 9.0f, 8.359375f, 2.125000f, 0.000000f},
		{0, 10.0f, 9.281250f, 2.359375f, 0.000000f},
		{0, 11.0f, 10.203125f, 2.593750f, 0.000000f},
		{0, 12.0f, 11.140625f, 2.828125f, 0.000000f},
		{0, 13.0f, 12.062500f, 3.062500f, 0.000000f},
		{0, 14.0f, 13.000000f, 3.296875f, 0.000000f},
		{0, 18.0f, 16.703125f, 4.250000f, 0.000000f},
		{0, 10.5f, 10.203125f, 2.593750f, 0.000000f},
		{1, 9.0f, 8.359375f, 2.125000f, 0.000000f},
		{1, 10.0f, 9.281250f, 2.359375f, 0.000000f},
		{1, 11.0f, 10.203125f, 2.593750f, 0.000000f},
		{1, 12.0f, 11.140625f, 2.828125f, 0.000000f},
		{1, 13.0f, 12.062500f, 3.062500f, 0.000000f},
		{1, 14.0f, 13.000000f, 3.296875f, 0.000000f},
		{1, 18.0f, 16.703125f, 4.250000f, 0.000000f},
		{1, 10.5f, 10.203125f, 2.593750f, 0.000000f},
		{2, 9.0f, 8.359375f, 2.125000f, 0.000000f},
		{2, 10.0f, 9.281250f, 2.359375f, 0.000000f},
		{2, 11.0f, 10.203125f, 2.593750f, 0.000000f},
		{2, 12.0f, 11.140625f, 2.828125f, 0.000000f},
		{2, 13.0f, 12.062500f, 3.062500f, 0.000000f},
		{2, 14.0f, 13.000000f, 3.296875f, 0.000000f},
		{2, 18.0f, 16.703125f, 4.250000f, 0.000000f},
		{2, 10.5f, 10.203125f, 2.593750f, 0.000000f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.kind << " " << c.size);
		display_font_height height;
		DisplayFonts::GetHeight(Font(display_font_kind(c.kind), c.size), &height);
		// Exact comparison works because the expected values are whole 64ths, which a float holds
		// exactly: 8.359375 is 535/64.
		EXPECT_EQ(height.ascent, c.ascent);
		EXPECT_EQ(height.descent, c.descent);
		EXPECT_EQ(height.leading, c.leading);
	}
}

// The texts cover kerning pairs, narrow and wide letters, digits and a two-byte character. For the
// fixed font a width is the character count times one advance: at size 12 "iiiii" and "WWWWW" are
// both 5 * 7.21875 = 36.09375.
TEST(LiteFontsTest, StringWidthsAreQts)
{
	struct Case {
		int kind;
		float size;
		// UTF-8. The length passed on is in bytes, not characters: "Dost\xc4\x99pny" is 9 bytes
		// but 8 characters, hence 8 * 7.21875 = 57.75 in the fixed font at size 12.
		const char* text;
		float width;
	};
	const Case cases[] = {
		{0, 9.0f, "Hello, world", 53.265625f},
		{0, 9.0f, "Dost\xc4\x99pny", 42.875000f},
		{0, 9.0f, "AVAWAY To", 48.484375f},
		{0, 9.0f, "iiiii", 12.500000f},
		{0, 9.0f, "WWWWW", 44.453125f},
		{0, 9.0f, "Zaraz wracam", 64.171875f},
		{0, 9.0f, "Niewidoczny", 56.484375f},
		{0, 9.0f, "1234567890", 57.187500f},
		{0, 9.0f, "f", 3.156250f},
		{0, 12.0f, "Hello, world", 71.000000f},
		{0, 12.0f, "Dost\xc4\x99pny", 57.187500f},
		{0, 12.0f, "AVAWAY To", 64.656250f},
		{0, 12.0f, "iiiii", 16.640625f},
		{0, 12.0f, "WWWWW", 59.296875f},
		{0, 12.0f, "Zaraz wracam", 85.640625f},
		{0, 12.0f, "Niewidoczny", 75.328125f},
		{0, 12.0f, "1234567890", 76.250000f},
		{0, 12.0f, "f", 4.218750f},
		{0, 10.5f, "Hello, world", 65.046875f},
		{0, 10.5f, "Dost\xc4\x99pny", 52.421875f},
		{0, 10.5f, "AVAWAY To", 59.250000f},
		{0, 10.5f, "iiiii", 15.234375f},
		{0, 10.5f, "WWWWW", 54.375000f},
		{0, 10.5f, "Zaraz wracam", 78.484375f},
		{0, 10.5f, "Niewidoczny", 69.031250f},
		{0, 10.5f, "1234567890", 69.843750f},
		{0, 10.5f, "f", 3.859375f},
		{1, 9.0f, "Hello, world", 60.921875f},
		{1, 9.0f, "Dost\xc4\x99pny", 48.078125f},
		{1, 9.0f, "AVAWAY To", 55.593750f},
		{1, 9.0f, "iiiii", 15.390625f},
		{1, 9.0f, "WWWWW", 49.609375f},
		{1, 9.0f, "Zaraz wracam", 71.015625f},
		{1, 9.0f, "Niewidoczny", 63.531250f},
		{1, 9.0f, "1234567890", 62.500000f},
		{1, 9.0f, "f", 3.906250f},
		{1, 12.0f, "Hello, world", 81.234375f},
		{1, 12.0f, "Dost\xc4\x99pny", 64.109375f},
		{1, 12.0f, "AVAWAY To", 74.203125f},
		{1, 12.0f, "iiiii", 20.546875f},
		{1, 12.0f, "WWWWW", 66.171875f},
		{1, 12.0f, "Zaraz wracam", 94.718750f},
		{1, 12.0f, "Niewidoczny", 84.703125f},
		{1, 12.0f, "1234567890", 83.437500f},
		{1, 12.0f, "f", 5.218750f},
		{1, 10.5f, "Hello, world", 74.484375f},
		{1, 10.5f, "Dost\xc4\x99pny", 58.765625f},
		{1, 10.5f, "AVAWAY To", 67.953125f},
		{1, 10.5f, "iiiii", 18.828125f},
		{1, 10.5f, "WWWWW", 60.625000f},
		{1, 10.5f, "Zaraz wracam", 86.843750f},
		{1, 10.5f, "Niewidoczny", 77.640625f},
		{1, 10.5f, "1234567890", 76.406250f},
		{1, 10.5f, "f", 4.781250f},
		{2, 9.0f, "Hello, world", 64.875000f},
		{2, 9.0f, "Dost\xc4\x99pny", 43.250000f},
		{2, 9.0f, "AVAWAY To", 48.656250f},
		{2, 9.0f, "iiiii", 27.031250f},
		{2, 9.0f, "WWWWW", 27.031250f},
		{2, 9.0f, "Zaraz wracam", 64.875000f},
		{2, 9.0f, "Niewidoczny", 59.468750f},
		{2, 9.0f, "1234567890", 54.062500f},
		{2, 9.0f, "f", 5.406250f},
		{2, 12.0f, "Hello, world", 86.625000f},
		{2, 12.0f, "Dost\xc4\x99pny", 57.750000f},
		{2, 12.0f, "AVAWAY To", 64.968750f},
		{2, 12.0f, "iiiii", 36.093750f},
		{2, 12.0f, "WWWWW", 36.093750f},
		{2, 12.0f, "Zaraz wracam", 86.625000f},
		{2, 12.0f, "Niewidoczny", 79.406250f},
		{2, 12.0f, "1234567890", 72.187500f},
		{2, 12.0f, "f", 7.218750f},
		{2, 10.5f, "Hello, world", 79.312500f},
		{2, 10.5f, "Dost\xc4\x99pny", 52.875000f},
		{2, 10.5f, "AVAWAY To", 59.484375f},
		{2, 10.5f, "iiiii", 33.046875f},
		{2, 10.5f, "WWWWW", 33.046875f},
		{2, 10.5f, "Zaraz wracam", 79.312500f},
		{2, 10.5f, "Niewidoczny", 72.703125f},
		{2, 10.5f, "1234567890", 66.093750f},
		{2, 10.5f, "f", 6.609375f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.kind << " " << c.size << " " << c.text);
		float width = DisplayFonts::StringWidth(Font(display_font_kind(c.kind), c.size), c.text,
			int32_t(std::strlen(c.text)));
		// Qt kerns through HarfBuzz's GPOS, we through the kern table: the
		// same pairs, a 64th of a pixel apart at times.
		float allowed = std::strstr(c.text, "AVA") != nullptr ? 0.05f : 0.0f;
		// With 0 allowed this asks for the very same number. The 0.05 for the kerned text lets
		// through a difference of three 64ths (0.047) in the whole string.
		EXPECT_NEAR(width, c.width, allowed);
	}
}

// Tabs stop every 60 pixels in one-line strings; bad UTF-8 measures as
// U+FFFD; nothing measures nothing.
TEST(LiteFontsTest, TabsBadBytesAndEmptyStrings)
{
	display_font font = Font(kDisplayPlainFont, 12);
	// The width of the letter after the tab, to be added to the stop it starts from.
	float b = DisplayFonts::StringWidth(font, "b", 1);
	// "a" ends well before 60, so the tab moves on to 60 and "b" follows there.
	EXPECT_FLOAT_EQ(DisplayFonts::StringWidth(font, "a\tb", 3), 60 + b);
	// A tab that starts exactly on a stop goes to the next one: 0 to 60, then 60 to 120.
	EXPECT_FLOAT_EQ(DisplayFonts::StringWidth(font, "\t\t", 2), 120);
	// The literal is split before "b", since b is a hex digit and would be read as part of the
	// \xff escape. One bad byte stands for one U+FFFD, which itself takes three bytes, hence
	// lengths 3 and 5.
	EXPECT_FLOAT_EQ(DisplayFonts::StringWidth(font, "a\xff" "b", 3),
		DisplayFonts::StringWidth(font, "a\xef\xbf\xbd" "b", 5));
	// The first byte of a two-byte character with the string ending after it: it measures as one
	// U+FFFD, and the length must stop the decoder from reading on.
	EXPECT_FLOAT_EQ(DisplayFonts::StringWidth(font, "\xc4", 1),
		DisplayFonts::StringWidth(font, "\xef\xbf\xbd", 3));
	EXPECT_EQ(DisplayFonts::StringWidth(font, "abc", 0), 0);
	// A null text measures 0 even when the length says otherwise.
	EXPECT_EQ(DisplayFonts::StringWidth(font, nullptr, 3), 0);
}

// One text is cut to eight widths in each of four modes: 0 drops the end, 1 the beginning, 2 the
// middle, and 3 is expected to give the same as 2.
TEST(LiteFontsTest, TruncationIsQtsForEveryMode)
{
	struct Case {
		uint32_t mode;
		float width;
		const char* expected;
	};
	// At width 5 not even the ellipsis fits, so the result is empty; at 12 it stands alone; at 200
	// the text fits and stays whole. Mode 2 keeps as many characters on both sides: at 100 six and
	// six, "Zaraz " and "prawd\xc4\x99". Cuts fall between characters, never inside the two bytes
	// of the last one.
	const Case cases[] = {
		{0, 0, ""},
		{0, 5, ""},
		{0, 12, "\xe2\x80\xa6"},
		{0, 30, "Za\xe2\x80\xa6"},
		{0, 60, "Zaraz w\xe2\x80\xa6"},
		{0, 80, "Zaraz wrac\xe2\x80\xa6"},
		{0, 100, "Zaraz wracam\xe2\x80\xa6"},
		{0, 200, "Zaraz wracam, naprawd\xc4\x99"},
		{1, 0, ""},
		{1, 5, ""},
		{1, 12, "\xe2\x80\xa6"},
		{1, 30, "\xe2\x80\xa6" "d\xc4\x99"},
		{1, 60, "\xe2\x80\xa6prawd\xc4\x99"},
		{1, 80, "\xe2\x80\xa6, naprawd\xc4\x99"},
		{1, 100, "\xe2\x80\xa6" "am, naprawd\xc4\x99"},
		{1, 200, "Zaraz wracam, naprawd\xc4\x99"},
		{2, 0, ""},
		{2, 5, ""},
		{2, 12, "\xe2\x80\xa6"},
		{2, 30, "Z\xe2\x80\xa6\xc4\x99"},
		{2, 60, "Zar\xe2\x80\xa6wd\xc4\x99"},
		{2, 80, "Zara\xe2\x80\xa6" "awd\xc4\x99"},
		{2, 100, "Zaraz \xe2\x80\xa6prawd\xc4\x99"},
		{2, 200, "Zaraz wracam, naprawd\xc4\x99"},
		{3, 0, ""},
		{3, 5, ""},
		{3, 12, "\xe2\x80\xa6"},
		{3, 30, "Z\xe2\x80\xa6\xc4\x99"},
		{3, 60, "Zar\xe2\x80\xa6wd\xc4\x99"},
		{3, 80, "Zara\xe2\x80\xa6" "awd\xc4\x99"},
		{3, 100, "Zaraz \xe2\x80\xa6prawd\xc4\x99"},
		{3, 200, "Zaraz wracam, naprawd\xc4\x99"},
	};
	const char* text = "Zaraz wracam, naprawd\xc4\x99";
	display_font font = Font(kDisplayPlainFont, 12);
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.mode << " " << c.width);
		// Filled beforehand, so that a call that leaves the result alone is noticed, above all
		// where an empty string is expected.
		std::string result = "old";
		DisplayFonts::TruncateString(font, text, int32_t(std::strlen(text)), c.mode, c.width,
			&result);
		EXPECT_EQ(result, c.expected);
		// The ellipsis counts towards the width, so the whole result has to fit.
		EXPECT_LE(DisplayFonts::StringWidth(font, result.data(), int32_t(result.size())),
			std::max(c.width, 0.0f));
	}
	std::string result = "old";
	DisplayFonts::TruncateString(font, "", 0, kDisplayTruncateEnd, 100, &result);
	EXPECT_EQ(result, "");
}

TEST(LiteFontsTest, FamiliesStylesAndFaces)
{
	std::string family;
	EXPECT_EQ(DisplayFonts::CountFamilies(), 2);
	ASSERT_TRUE(DisplayFonts::GetFamily(0, &family));
	EXPECT_EQ(family, "DejaVu Sans");
	ASSERT_TRUE(DisplayFonts::GetFamily(1, &family));
	EXPECT_EQ(family, "DejaVu Sans Mono");
	// Two families have the indices 0 and 1; both sides of that range are refused.
	EXPECT_FALSE(DisplayFonts::GetFamily(2, &family));
	EXPECT_FALSE(DisplayFonts::GetFamily(-1, &family));

	EXPECT_EQ(DisplayFonts::CountStyles("DejaVu Sans"), 4);
	EXPECT_EQ(DisplayFonts::CountStyles("Comic Sans"), 0);
	std::string style;
	EXPECT_TRUE(DisplayFonts::GetStyle("DejaVu Sans Mono", 1, &style));
	EXPECT_EQ(style, "Bold");
	// The index is one past the four styles counted above.
	EXPECT_FALSE(DisplayFonts::GetStyle("DejaVu Sans", 4, &style));
	// Family and style are both matched without regard to case.
	EXPECT_TRUE(DisplayFonts::HasStyle("dejavu sans", "bold oblique"));
	EXPECT_TRUE(DisplayFonts::HasStyle("DejaVu Sans Mono", ""));
	EXPECT_FALSE(DisplayFonts::HasStyle("DejaVu Sans", "Condensed"));
	// An unknown family has no style at all, even when none is named.
	EXPECT_FALSE(DisplayFonts::HasStyle("Comic Sans", nullptr));

	display_font plain = Font(kDisplayPlainFont, 12);
	display_font bold = Font(kDisplayBoldFont, 12);
	display_font fixed = Font(kDisplayFixedFont, 12);
	EXPECT_FALSE(DisplayFonts::IsFixed(plain));
	EXPECT_FALSE(DisplayFonts::IsFixed(bold));
	EXPECT_TRUE(DisplayFonts::IsFixed(fixed));
	EXPECT_EQ(std::string(bold.style), "Bold");
	EXPECT_EQ(bold.face, kDisplayBoldFace);
	// 90 is upright; the 70 set further down makes the font slanted.
	EXPECT_EQ(plain.shear, 90.0f);

	// Italic by face, style or shear has the plain metrics and widths (the
	// oblique faces share them), as Qt measured.
	display_font italic = plain;
	// Only the face bit changes while the style name stays the plain one, so the bit alone has to
	// be enough.
	italic.face |= kDisplayItalicFace;
	display_font sheared = plain;
	sheared.shear = 70;
	for (const display_font& font : {italic, sheared}) {
		display_font_height height;
		DisplayFonts::GetHeight(font, &height);
		// The same ascent, descent and width as the plain font has at size 12 in the tables above.
		EXPECT_EQ(height.ascent, 11.140625f);
		EXPECT_EQ(height.descent, 2.828125f);
		EXPECT_EQ(DisplayFonts::StringWidth(font, "Hello, world", 12), 71.0f);
	}
	// A bold family name is the bold face.
	display_font named = plain;
	// Copies at most size - 1 bytes, so the array's last byte is not touched. The style is then
	// cleared, so that the weight can come from the family name alone: 81.234375 is the bold width
	// of this text, 71 the plain one.
	std::strncpy(named.family, "DejaVu Sans Bold", sizeof(named.family) - 1);
	std::memset(named.style, 0, sizeof(named.style));
	EXPECT_EQ(DisplayFonts::StringWidth(named, "Hello, world", 12), 81.234375f);
}

// Text draws in the high colour on its baseline, as wide as its width,
// at the surface's scale; underscore and strikeout draw their lines.
TEST(LiteFontsTest, DrawStringInksTheTextOnItsBaseline)
{
	display_font font = Font(kDisplayPlainFont, 12);
	float width = DisplayFonts::StringWidth(font, "Hg", 2);
	for (int scale : {1, 2}) {
		SCOPED_TRACE(scale);
		DisplaySurface surface;
		// The size is in unscaled units, so at scale 2 the surface has 80 by 48 device pixels.
		ASSERT_TRUE(surface.SetSize(40, 24, float(scale), {255, 255, 255, 255}));
		float advance = surface.DrawString("Hg", 2, {4, 14}, font, Pen({200, 0, 0, 255}));
		// The advance is in the same unscaled units as StringWidth, so it is equal at both scales.
		EXPECT_EQ(advance, width);
		InkBox ink = InkOf(surface);
		// Without any ink the box still has its starting values, and the comparisons below would
		// mean nothing.
		ASSERT_TRUE(ink.Any());
		// 'H' stands on the baseline and is as tall as the cap height; 'g'
		// goes below it.
		EXPECT_NEAR(ink.top, (14 - 9) * scale, scale + 1);
		// The baseline is at y 14, so ink in row 15 or lower can only be the tail of the 'g'. It
		// may reach 3 units down, the descent of 2.83 rounded up.
		EXPECT_GE(ink.bottom, 15 * scale);
		EXPECT_LE(ink.bottom, (14 + 3) * scale);
		// The pen starts at x 4 and 'H' leaves some space on its left, taken as 1.5 units; the
		// tolerance covers rounding and soft edges.
		EXPECT_NEAR(ink.left, 4 * scale + 1.5 * scale, scale + 1);
		EXPECT_LE(ink.right, int((4 + width) * scale) + 1);
		// The ink may end up to 3 units before the advance does, as the last letter has space on
		// its right too.
		EXPECT_GE(ink.right, int((4 + width - 3) * scale));
		// In the high colour: every pixel a blend of it and the white.
		display_pixels pixels = surface.Pixels();
		bool strong = false;
		for (int i = 0; i < pixels.width * pixels.height; i++) {
			uint32_t pixel = static_cast<const uint32_t*>(pixels.bits)[i];
			uint32_t r = (pixel >> 16) & 0xff;
			uint32_t g = (pixel >> 8) & 0xff;
			uint32_t b = pixel & 0xff;
			// White mixed with (200, 0, 0) at cover a gives green and blue 255 * (1 - a) and red
			// 255 - 55 * a: green equals blue and red is never below them. Coloured fringes or
			// swapped channels would break this.
			EXPECT_EQ(g, b);
			EXPECT_GE(r, g);
			// Asks for at least one pixel mostly covered by the pen: green below 0x60 (96) needs a
			// cover of about 62 percent. Otherwise text drawn far too pale would pass.
			if (r >= 0xc0 && g < 0x60)
				strong = true;
		}
		EXPECT_TRUE(strong);
	}

	display_font underlined = font;
	underlined.face |= kDisplayUnderscoreFace;
	DisplaySurface under;
	ASSERT_TRUE(under.SetSize(60, 24, 1, {255, 255, 255, 255}));
	// The letter 'a' has no tail, so ink found below the baseline has to come from the underline.
	under.DrawString("aaaa", 4, {4, 12}, underlined, Pen());
	// Below the baseline (rows from 12 on), one line across the text.
	InkBox line = InkOf(under, 12, 24);
	ASSERT_TRUE(line.Any());
	// Both ends belong to the box, so a difference of 1 still means two rows: a thin line may be
	// spread over two by antialiasing.
	EXPECT_LE(line.bottom - line.top, 1);
	EXPECT_LE(line.left, 5);
	EXPECT_GE(line.right, 4 + int(DisplayFonts::StringWidth(font, "aaaa", 4)) - 1);
	EXPECT_LE(line.bottom, 15);

	display_font struck = font;
	struck.face |= kDisplayStrikeoutFace;
	DisplaySurface through;
	ASSERT_TRUE(through.SetSize(60, 24, 1, {255, 255, 255, 255}));
	// Spaces leave no ink of their own, so the box found is that of the strikeout line alone.
	through.DrawString("    ", 4, {4, 12}, struck, Pen());
	InkBox strike = InkOf(through);
	ASSERT_TRUE(strike.Any());
	// The line lies a third of the ascent above the baseline: 12 - 11.14 / 3 is about 8.3, so rows
	// 7 to 9 pass.
	EXPECT_NEAR(strike.top, 12 - 11.14 / 3, 1.5);
	EXPECT_LE(strike.bottom - strike.top, 1);
}

// A character DejaVu lacks draws the font's box, and no other font is
// asked; the clip holds for text.
TEST(LiteFontsTest, MissingCharactersDrawTheBoxAndTextKeepsToTheClip)
{
	display_font font = Font(kDisplayPlainFont, 12);
	const char* han = "\xe4\xb8\x80";   // U+4E00
	// Makes sure the premise holds: if the face had this character, the checks below would look at
	// a real glyph.
	EXPECT_TRUE(litedisplay::LiteGlyphs::Default().Lacks(litedisplay::Resolve(font), 0x4e00));
	float width = DisplayFonts::StringWidth(font, han, 3);
	EXPECT_GT(width, 4);
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(30, 20, 1, {255, 255, 255, 255}));
	surface.DrawString(han, 3, {2, 14}, font, Pen());
	InkBox box = InkOf(surface);
	ASSERT_TRUE(box.Any());
	// At least seven rows high, which a box is and a dash or a dot would not be.
	EXPECT_GE(box.bottom - box.top, 6);

	DisplaySurface clipped;
	ASSERT_TRUE(clipped.SetSize(60, 20, 1, {255, 255, 255, 255}));
	// The edges belong to the rectangle: 0 to 19 is 20 pixels, so column 19 may still have ink.
	display_rect clip[] = {{0, 0, 19, 19}};
	clipped.SetClipRects(clip, 1);
	// Five of these letters are 59 pixels wide at this size, so six starting at x 2 run far beyond
	// the clip.
	clipped.DrawString("WWWWWW", 6, {2, 14}, font, Pen());
	InkBox ink = InkOf(clipped);
	// A clip that swallowed all the text would otherwise pass the check on its right edge.
	ASSERT_TRUE(ink.Any());
	EXPECT_LE(ink.right, 19);
}

// Window threads measure and draw text at once: each gets what it would
// alone (the faces and glyph cache are shared under one lock).
TEST(LiteFontsTest, ThreadsMeasureAndDrawTextAtOnce)
{
	// Each call has its own font and surface and writes only through its two pointers, so calls
	// running at once share nothing but what the font code shares. The pixels are copied out
	// because the surface ends with the call.
	auto draw = [](float size, std::vector<uint32_t>* out, float* width) {
		display_font font = Font(kDisplayPlainFont, size);
		DisplaySurface surface;
		surface.SetSize(120, 30, 1, {255, 255, 255, 255});
		*width = surface.DrawString("Zaraz wracam, naprawd\xc4\x99", 23, {2, 20}, font, Pen());
		display_pixels pixels = surface.Pixels();
		const auto* bits = static_cast<const uint32_t*>(pixels.bits);
		out->assign(bits, bits + pixels.width * pixels.height);
	};
	// Different sizes, so that the threads ask for different glyphs at the same time.
	const float sizes[] = {9, 10, 11, 12, 13, 14, 15, 16};
	// The reference results, drawn one after another on this thread before any other is started.
	std::vector<std::vector<uint32_t>> alone(8);
	float aloneWidth[8];
	for (int i = 0; i < 8; i++)
		draw(sizes[i], &alone[i], &aloneWidth[i]);
	for (int round = 0; round < 20; round++) {
		// Has its full size before the threads start: they hold pointers to the elements, which
		// growing the vector would move.
		std::vector<std::vector<uint32_t>> together(8);
		float togetherWidth[8];
		std::vector<std::thread> threads;
		for (int i = 0; i < 8; i++)
			threads.emplace_back(draw, sizes[i], &together[i], &togetherWidth[i]);
		// All threads are joined before the comparison, as they write into together and
		// togetherWidth until they end.
		for (std::thread& thread : threads)
			thread.join();
		for (int i = 0; i < 8; i++) {
			EXPECT_EQ(togetherWidth[i], aloneWidth[i]);
			// Compares whole images pixel by pixel, so one glyph of a wrong size or a half-filled
			// one is enough to fail.
			EXPECT_TRUE(together[i] == alone[i]) << sizes[i];
		}
	}
}
