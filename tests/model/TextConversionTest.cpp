/*
 * Checks the conversions between Windows-1250 bytes and UTF-8, plus the test for what fits and the
 * reading of server text. One test takes iconv's table as the reference for the bytes 1 to 255;
 * the parameterized suites use written-out pairs, first in both directions and then toward eight
 * bits alone, where a character without a code becomes 0x1A. The converters hand back a BString
 * that the tests own, so they put it into a unique_ptr and compare copies of its text.
 */
#include "model/TextConversion.h"

#include <String.h>

#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
#include <string>

namespace {

// The text goes in through c_str(), so a NUL byte would end it early and byte 0 cannot be checked
// this way.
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

// iconv's CP1250, the published Windows-1250 table: the UTF-8 form of one
// byte, or "" where the table leaves the byte undefined.
std::string IconvWindows1250(unsigned char byte)
{
	iconv_t converter = iconv_open("UTF-8", "CP1250");
	// The marker is not empty, so a missing converter makes the comparisons fail instead of
	// passing for an undefined byte.
	if (converter == reinterpret_cast<iconv_t>(-1))
		return "(no iconv)";
	char input[1] = {static_cast<char>(byte)};
	char output[8] = {};
	char* in = input;
	char* out = output;
	size_t inLeft = 1;
	size_t outLeft = sizeof(output);
	size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
	iconv_close(converter);
	if (result == static_cast<size_t>(-1))
		return std::string();
	// iconv lowers outLeft by what it wrote: the euro sign from 0x80 takes three bytes, outLeft
	// drops from 8 to 5, and the string gets length 3.
	return std::string(output, sizeof(output) - outLeft);
}

TEST(TextConversionTest, EveryByte_ReadsAsWindows1250AndWritesBack)
{
	int undefined = 0;
	for (int byte = 1; byte <= 0xFF; byte++) {
		SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
		std::string eightBit(1, static_cast<char>(byte));
		std::string expected = IconvWindows1250(static_cast<unsigned char>(byte));
		std::string utf8 = FromIso2(eightBit);
		if (expected.empty()) {
			// Five bytes have no character: they read as U+FFFD, which has
			// no Windows-1250 code either.
			undefined++;
			EXPECT_EQ(utf8, "\xEF\xBF\xBD");
			EXPECT_EQ(ToIso2(utf8), "\x1A");
			continue;
		}
		EXPECT_EQ(utf8, expected);
		EXPECT_EQ(ToIso2(utf8), eightBit);
	}
	// Pins the count, so iconv refusing further bytes cannot quietly move them into the branch
	// above.
	EXPECT_EQ(undefined, 5);
}

struct ByteCase {
	const char* name;
	std::string eightBit;
	std::string utf8;
};

// gtest calls this to show a failing parameter by name instead of dumping its bytes.
void PrintTo(const ByteCase& test, std::ostream* stream)
{
	*stream << test.name;
}

class BothWaysTest : public testing::TestWithParam<ByteCase> {};

TEST_P(BothWaysTest, Converts)
{
	EXPECT_EQ(FromIso2(GetParam().eightBit), GetParam().utf8);
	EXPECT_EQ(ToIso2(GetParam().utf8), GetParam().eightBit);
}

// The literal is split after \x84 because a hex escape takes in all hex digits that follow, and
// the "c" of "cytat" is one.
INSTANTIATE_TEST_SUITE_P(Cases, BothWaysTest, testing::Values(
	ByteCase{"Empty", "", ""},
	ByteCase{"Ascii", "Dzien dobry, 123 ;-)", "Dzien dobry, 123 ;-)"},
	ByteCase{"Polish", "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA5\x8C\x8F\xAF\xA3",
		"Zażółć gęślą jaźń ĄŚŹŻŁ"},
	// What ISO-8859-2 put elsewhere: š ť ž ľ and their capitals.
	ByteCase{"CzechSlovak", "\x9A\x9D\x9E\xBE \x8A\x8D\x8E\xBC", "šťžľ ŠŤŽĽ"},
	ByteCase{"Punctuation", "\x84" "cytat\x94 \x96 \x97 \x85", "„cytat” – — …"},
	ByteCase{"Signs", "\x80 \xA9 \x99 \xAE \xA7", "€ © ™ ® §"}),
	[](const testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

class ToIso2Test : public testing::TestWithParam<ByteCase> {};

TEST_P(ToIso2Test, SubstitutesWhatHasNoCode)
{
	EXPECT_EQ(ToIso2(GetParam().utf8), GetParam().eightBit);
}

// One 0x1A stands for a whole character, however many UTF-8 bytes it had, and also for a stray
// byte or a character cut off at the end.
INSTANTIATE_TEST_SUITE_P(Cases, ToIso2Test, testing::Values(
	ByteCase{"Cyrillic", "\x1A\x1A", "Жж"},
	ByteCase{"Emoji", "a\x1A" "b", "a😀b"},
	ByteCase{"Cjk", "\x1A\x1A", "中文"},
	ByteCase{"StrayByte", "a\x1A" "b", "a\xFF" "b"},
	ByteCase{"EndsInsideACharacter", "ab\x1A", "ab\xC4"}),
	[](const testing::TestParamInfo<ByteCase>& info) { return info.param.name; });

TEST(TextConversionTest, FitsWindows1250_TellsWhatTheTableHolds)
{
	EXPECT_TRUE(FitsWindows1250(""));
	EXPECT_TRUE(FitsWindows1250("Zażółć gęślą jaźń „šťžľ” – € ©"));
	EXPECT_FALSE(FitsWindows1250("Жж"));
	EXPECT_FALSE(FitsWindows1250("😀"));
	EXPECT_FALSE(FitsWindows1250("a\xFF"));
	EXPECT_FALSE(FitsWindows1250("\xEF\xBF\xBD"));
}

TEST(TextConversionTest, FromServerText_KeepsUtf8AndReadsTheRestAsWindows1250)
{
	// The emoji has no Windows-1250 code, so its survival shows that valid UTF-8 is not passed
	// through that table.
	std::unique_ptr<BString> utf8(fromServerText("Zażółć 😀;x"));
	EXPECT_STREQ(utf8->String(), "Zażółć 😀;x");
	std::unique_ptr<BString> eightBit(fromServerText("Za\xBF\xF3\xB3\xE6;\x9A"));
	EXPECT_STREQ(eightBit->String(), "Zażółć;š");
	std::unique_ptr<BString> none(fromServerText(nullptr));
	EXPECT_STREQ(none->String(), "");
}

TEST(TextConversionTest, NullConvertsLikeEmpty)
{
	std::unique_ptr<BString> from(fromISO2(nullptr));
	std::unique_ptr<BString> to(toISO2(nullptr));
	EXPECT_STREQ(from->String(), "");
	EXPECT_STREQ(to->String(), "");
}

}  // namespace
