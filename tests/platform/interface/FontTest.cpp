// BFont: the default fonts, setters and the metrics the display server
// measures (DejaVu Sans, installed with fonts-dejavu-core).

#include <Font.h>
#include <String.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FontTest, Defaults_AreDejaVu)
{
	font_family family;
	font_style style;
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_EQ(be_plain_font->Size(), 12.0f);
	be_bold_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(style, "Bold");
	EXPECT_TRUE(be_bold_font->Face() & B_BOLD_FACE);
	be_fixed_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans Mono");
	EXPECT_TRUE(be_fixed_font->IsFixed());
	EXPECT_FALSE(be_plain_font->IsFixed());
	EXPECT_TRUE(BFont() == *be_plain_font);
}

TEST(FontTest, Metrics_GrowWithSizeAndText)
{
	BFont font(be_plain_font);
	EXPECT_EQ(font.StringWidth(""), 0.0f);
	EXPECT_EQ(font.StringWidth(nullptr), 0.0f);
	float narrow = font.StringWidth("iii");
	float wide = font.StringWidth("WWW");
	EXPECT_GT(narrow, 0.0f);
	// In a proportional font three W are more than twice as wide as three i; a fixed font would
	// give equal widths.
	EXPECT_GT(wide, narrow * 2);
	// The second argument limits how many bytes are measured, so "xyz" is left out.
	EXPECT_FLOAT_EQ(font.StringWidth("WWWxyz", 3), wide);
	// Polish letters are measured as the characters they are.
	EXPECT_NEAR(font.StringWidth("ąęż"), font.StringWidth("aez"), 1.5f);

	font_height height;
	font.GetHeight(&height);
	EXPECT_GT(height.ascent, 8.0f);
	EXPECT_LT(height.ascent, 14.0f);
	EXPECT_GT(height.descent, 1.0f);
	EXPECT_GE(height.leading, 0.0f);

	BFont big(font);
	big.SetSize(24);
	// From size 12 to 24 the metrics double, and the tolerance allows for rounding at each size.
	EXPECT_NEAR(big.StringWidth("WWW"), 2 * wide, 2.0f);
	font_height bigHeight;
	big.GetHeight(&bigHeight);
	EXPECT_NEAR(bigHeight.ascent, 2 * height.ascent, 1.5f);

	BFont bold(be_bold_font);
	EXPECT_GT(bold.StringWidth("Hello"), font.StringWidth("Hello"));
}

TEST(FontTest, Setters_KeepWhatIsInstalledAndTheEncoding)
{
	BFont font;
	EXPECT_EQ(font.SetFamilyAndStyle("No Such Family", "Book"), B_BAD_VALUE);
	font_family family;
	// The refused call must have left the family alone. Null skips the part not asked for.
	font.GetFamilyAndStyle(&family, nullptr);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Sans Mono", "Bold"), B_OK);
	EXPECT_TRUE(font.IsFixed());
	EXPECT_TRUE(font.Face() & B_BOLD_FACE);

	font.SetEncoding(B_ISO_8859_2);
	EXPECT_EQ(font.Encoding(), B_ISO_8859_2);
	// The face bits pick an installed style of the current family, DejaVu Sans Mono, whose italic
	// is called Oblique.
	font.SetFace(B_BOLD_FACE | B_ITALIC_FACE);
	font_style style;
	font.GetFamilyAndStyle(nullptr, &style);
	EXPECT_STREQ(style, "Bold Oblique");
	// A negative size must not stick: the font still has size 12 afterwards.
	font.SetSize(-3);
	EXPECT_EQ(font.Size(), 12.0f);
	EXPECT_FALSE(font == *be_plain_font);
}

TEST(FontTest, TruncateString_FitsTheWidth)
{
	BFont font;
	BString text("Zażółć gęślą jaźń, a potem jeszcze trochę");
	// The width of the first two words. The ellipsis needs room as well, so the cut text keeps
	// fewer letters than these. Half a pixel is allowed for rounding.
	float width = font.StringWidth("Zażółć gęślą");
	BString end(text);
	font.TruncateString(&end, B_TRUNCATE_END, width);
	EXPECT_LE(font.StringWidth(end.String()), width + 0.5f);
	EXPECT_TRUE(end.EndsWith("…"));
	EXPECT_TRUE(end.StartsWith("Zażó"));
	BString middle(text);
	font.TruncateString(&middle, B_TRUNCATE_MIDDLE, width);
	// FindFirst() gives B_ERROR when there is no match; where the ellipsis stands is left open.
	EXPECT_NE(middle.FindFirst("…"), B_ERROR);
	BString fits("Zaż");
	font.TruncateString(&fits, B_TRUNCATE_END, 500);
	EXPECT_EQ(fits, "Zaż");
}

}  // namespace
