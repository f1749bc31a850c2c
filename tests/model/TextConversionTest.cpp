/*
 * Checks fromISO2 and toISO2 against tables of byte strings and then with a few whole-range and
 * round-trip tests. Input may mix ISO-8859-2 with the Windows-1250 codes of six Polish letters,
 * and both codes become the same UTF-8 letter. The way back gives only the ISO-8859-2 code, so a
 * round trip normalizes those six bytes and keeps the others.
 */
#include "model/TextConversion.h"

#include <String.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The converter returns a BString that the caller owns; its text is copied out before the pointer
// deletes it. The input passes as a C string, so it ends at the first NUL.
std::string FromIso2(const std::string& text)
{
	std::unique_ptr<BString> result(fromISO2(text.c_str()));
	return result->String();
}

std::string ToIso2(const std::string& text)
{
	std::unique_ptr<BString> result(toISO2(text.c_str()));
	return result->String();
}

struct ByteCase {
	const char* name;
	std::string eightBit;
	std::string utf8;
};

// Failure messages show the case name instead of unreadable raw bytes.
void PrintTo(const ByteCase& test, std::ostream* stream)
{
	*stream << test.name;
}

class FromIso2Test : public testing::TestWithParam<ByteCase> {};

TEST_P(FromIso2Test, Converts)
{
	EXPECT_EQ(FromIso2(GetParam().eightBit), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromIso2Test, testing::Values(
	ByteCase{"Empty", "", ""},
	ByteCase{"Ascii", "Dzien dobry, 123 ;-)", "Dzien dobry, 123 ;-)"},
	// The Windows-1250 codes of six letters...
	ByteCase{"WindowsSmallA", "\xB9", "ą"},
	ByteCase{"WindowsCapitalA", "\xA5", "Ą"},
	ByteCase{"WindowsSmallS", "\x9C", "ś"},
	ByteCase{"WindowsCapitalS", "\x8C", "Ś"},
	ByteCase{"WindowsSmallZ", "\x9F", "ź"},
	ByteCase{"WindowsCapitalZ", "\x8F", "Ź"},
	// ...and their ISO-8859-2 codes give the same letters.
	ByteCase{"IsoSmallA", "\xB1", "ą"},
	ByteCase{"IsoCapitalA", "\xA1", "Ą"},
	ByteCase{"IsoSmallS", "\xB6", "ś"},
	ByteCase{"IsoCapitalS", "\xA6", "Ś"},
	ByteCase{"IsoSmallZ", "\xBC", "ź"},
	ByteCase{"IsoCapitalZ", "\xAC", "Ź"},
	// Every other byte keeps its ISO-8859-2 meaning.
	ByteCase{"OtherPolish", "\xEA\xB3\xF3\xBF\xE6\xF1\xCA\xA3\xD3\xAF\xC6\xD1",
		"ęłóżćńĘŁÓŻĆŃ"},
	ByteCase{"OtherControl", "\x80\x9D", "\xC2\x80\xC2\x9D"},
	ByteCase{"Sentence", "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1",
		"Zażółć gęślą jaźń"}),
	[](const testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

// Uses the same struct the other way round: utf8 is the input and eightBit the expected result.
class ToIso2Test : public testing::TestWithParam<ByteCase> {};

TEST_P(ToIso2Test, Converts)
{
	EXPECT_EQ(ToIso2(GetParam().utf8), GetParam().eightBit);
}

// A character with no ISO-8859-2 code gives one 0x1A, however many UTF-8 bytes it had: the
// three-byte euro sign gives one, two Cyrillic letters give two. A stray or cut-off byte gives one
// as well.
INSTANTIATE_TEST_SUITE_P(Cases, ToIso2Test, testing::Values(
	ByteCase{"Empty", "", ""},
	ByteCase{"Ascii", "Dzien dobry, 123 ;-)", "Dzien dobry, 123 ;-)"},
	// No replacement on the way out: plain ISO-8859-2 codes.
	ByteCase{"SixLetters", "\xB1\xA1\xB6\xA6\xBC\xAC", "ąĄśŚźŹ"},
	ByteCase{"Sentence", "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1",
		"Zażółć gęślą jaźń"},
	ByteCase{"Euro", "\x1A", "\xE2\x82\xAC"},
	ByteCase{"EuroInText", "5 \x1A!", "5 €!"},
	ByteCase{"Cyrillic", "\x1A\x1A", "Жж"},
	ByteCase{"StrayByte", "a\x1A" "b", "a\xFF" "b"},
	ByteCase{"EndsInsideACharacter", "ab\x1A", "ab\xC4"}),
	[](const testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

// In plain ISO-8859-2, 0xA5 is "Ľ" and 0xB9 is "š"; here the Windows-1250 meaning wins.
TEST(TextConversionTest, FromIso2_NeverGivesTheIso2MeaningsOfTheWindowsCodes)
{
	std::string converted = FromIso2("\xA5\xB9");
	EXPECT_EQ(converted.find("Ľ"), std::string::npos);
	EXPECT_EQ(converted.find("š"), std::string::npos);
	EXPECT_EQ(converted, "Ąą");
}

TEST(TextConversionTest, FromIso2_HighBytesOnlyDoubleAndConvertWhole)
{
	std::string high;
	for (int byte = 0x80; byte <= 0xFF; byte++)
		high += static_cast<char>(byte);
	// 256 high bytes must give 512, two UTF-8 bytes for each.
	high += high;
	std::string converted = FromIso2(high);
	EXPECT_EQ(converted.size(), 2 * high.size());
	// Back again: every byte but the six Windows codes comes back as it was.
	std::string expected = high;
	for (char& byte : expected) {
		switch (static_cast<unsigned char>(byte)) {
			case 0xB9: byte = '\xB1'; break;
			case 0xA5: byte = '\xA1'; break;
			case 0x9C: byte = '\xB6'; break;
			case 0x8C: byte = '\xA6'; break;
			case 0x9F: byte = '\xBC'; break;
			case 0x8F: byte = '\xAC'; break;
		}
	}
	EXPECT_EQ(ToIso2(converted), expected);
}

TEST(TextConversionTest, RoundTrip_GivesIso2Bytes)
{
	EXPECT_EQ(ToIso2(FromIso2("\xB9")), "\xB1");
	EXPECT_EQ(ToIso2(FromIso2("\xB1")), "\xB1");
	// Starts at 1, since a NUL would end the C string.
	std::string ascii;
	for (int byte = 1; byte < 0x80; byte++)
		ascii += static_cast<char>(byte);
	EXPECT_EQ(ToIso2(FromIso2(ascii)), ascii);
}

TEST(TextConversionTest, NullConvertsLikeEmpty)
{
	std::unique_ptr<BString> from(fromISO2(nullptr));
	std::unique_ptr<BString> to(toISO2(nullptr));
	EXPECT_STREQ(from->String(), "");
	EXPECT_STREQ(to->String(), "");
}

}  // namespace
