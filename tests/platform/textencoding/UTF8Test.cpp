/*
 * Checks the two UTF-8 converters, convert_to_utf8 and convert_from_utf8, against fixed byte
 * strings. Two helpers give each call a destination buffer and turn its in/out lengths into a
 * Result. Two tables of ConversionCase run whole strings through one direction each; they are
 * separate because a substituted byte cannot be turned back into what it replaced. The other tests
 * call the helpers with tight capacities, split input or other substitutes, or call the converters
 * directly with bad arguments.
 */
#include <UTF8.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// output stays empty unless status is B_OK. consumed is the source length as the call left it, so
// it says how much was converted only after a success.
struct Result {
	status_t status;
	std::string output;
	int32 consumed;
};

// A negative capacity stands for "large enough": four output bytes for each input byte plus four
// spare, so even empty input gets a buffer.
Result ToUtf8(uint32 encoding, const std::string& input, int32 capacity = -1,
	char substitute = B_SUBSTITUTE)
{
	// A chosen capacity gets one byte more than the converter is told of. With capacity 0 the
	// vector is then not empty and data() is a real pointer, since a null destination counts as a
	// bad argument.
	std::vector<char> buffer(capacity < 0 ? input.size() * 4 + 4 : capacity + 1);
	int32 sourceLength = static_cast<int32>(input.size());
	int32 destinationLength = capacity < 0 ? static_cast<int32>(buffer.size()) : capacity;
	// Not zero, unlike in FromUtf8, so the expected results may not depend on the caller clearing
	// the state first.
	int32 state = 7;
	status_t status = convert_to_utf8(encoding, input.data(), &sourceLength, buffer.data(),
		&destinationLength, &state, substitute);
	// destinationLength goes in as the capacity and comes back as the number of bytes written.
	// After an error it is not used.
	return {status, std::string(buffer.data(), status == B_OK ? destinationLength : 0),
		sourceLength};
}

Result FromUtf8(uint32 encoding, const std::string& input, int32 capacity = -1,
	char substitute = B_SUBSTITUTE)
{
	// Two bytes for each input byte are enough: the largest growth is to UTF-16, where "A" becomes
	// 00 41.
	std::vector<char> buffer(capacity < 0 ? input.size() * 2 + 4 : capacity + 1);
	int32 sourceLength = static_cast<int32>(input.size());
	int32 destinationLength = capacity < 0 ? static_cast<int32>(buffer.size()) : capacity;
	int32 state = 0;
	status_t status = convert_from_utf8(encoding, input.data(), &sourceLength,
		buffer.data(), &destinationLength, &state, substitute);
	return {status, std::string(buffer.data(), status == B_OK ? destinationLength : 0),
		sourceLength};
}

// eightBit is the side that is not UTF-8, also for UTF-16. ToUtf8Test reads eightBit and expects
// utf8, FromUtf8Test the other way round. name becomes part of the test's name, so it must be
// unique in its table and hold only letters, digits and underscores.
struct ConversionCase {
	const char* name;
	uint32 encoding;
	std::string eightBit;
	std::string utf8;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the bytes of
// the struct.
void PrintTo(const ConversionCase& test, std::ostream* stream)
{
	*stream << test.name;
}

class ToUtf8Test : public testing::TestWithParam<ConversionCase> {};

TEST_P(ToUtf8Test, ConvertsWhole)
{
	const ConversionCase& test = GetParam();
	Result result = ToUtf8(test.encoding, test.eightBit);
	ASSERT_EQ(result.status, B_OK);
	EXPECT_EQ(result.output, test.utf8);
	EXPECT_EQ(result.consumed, static_cast<int32>(test.eightBit.size()));
}

// The UTF-16 case passes its length because a zero byte would end a plain literal early. Its bytes
// 01 05 are U+0105 with the high byte first, which is C4 85 in UTF-8.
INSTANTIATE_TEST_SUITE_P(Cases, ToUtf8Test, testing::Values(
	ConversionCase{"Empty", B_ISO2_CONVERSION, "", ""},
	ConversionCase{"Ascii", B_ISO2_CONVERSION, "Hello, world! 123", "Hello, world! 123"},
	ConversionCase{"Latin1", B_ISO1_CONVERSION, "caf\xE9", "caf\xC3\xA9"},
	// The ISO-8859-2 codes of the Polish letters.
	ConversionCase{"Iso2Polish", B_ISO2_CONVERSION,
		"\xB1\xA1\xB6\xA6\xBC\xAC\xEA\xB3\xF3\xBF",
		"\xC4\x85\xC4\x84\xC5\x9B\xC5\x9A\xC5\xBA\xC5\xB9\xC4\x99\xC5\x82\xC3\xB3\xC5\xBC"},
	// In ISO-8859-2 the Windows-1250 codes of six of them are other letters
	// (0xB9 "š", 0xA5 "Ľ") or C1 controls (0x9C, 0x8C, 0x9F, 0x8F).
	ConversionCase{"Iso2WindowsCodes", B_ISO2_CONVERSION, "\xB9\xA5\x9C\x8C\x9F\x8F",
		"\xC5\xA1\xC4\xBD\xC2\x9C\xC2\x8C\xC2\x9F\xC2\x8F"},
	ConversionCase{"Windows1250", B_MS_WINDOWS_1250_CONVERSION, "\xB9\xA5\x9C\x8C\x9F\x8F\x80",
		"\xC4\x85\xC4\x84\xC5\x9B\xC5\x9A\xC5\xBA\xC5\xB9\xE2\x82\xAC"},
	// 0x81 is not defined in Windows-1250.
	ConversionCase{"UndefinedByte", B_MS_WINDOWS_1250_CONVERSION, "a\x81z", "a\x1Az"},
	ConversionCase{"Utf16", B_UTF16_CONVERSION, std::string("\x01\x05\x00\x41", 4),
		"\xC4\x85\x41"}),
	[](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

class FromUtf8Test : public testing::TestWithParam<ConversionCase> {};

TEST_P(FromUtf8Test, ConvertsWhole)
{
	const ConversionCase& test = GetParam();
	Result result = FromUtf8(test.encoding, test.utf8);
	ASSERT_EQ(result.status, B_OK);
	EXPECT_EQ(result.output, test.eightBit);
	EXPECT_EQ(result.consumed, static_cast<int32>(test.utf8.size()));
}

// The broken cases fix how many substitutes appear. E2 82 before "z" is the start of a valid
// sequence and gives one, and the "z" survives. ED A0 80 gives three and C0 AF two, since no valid
// sequence begins with those pairs. F4 8F BF BF is U+10FFFF, which becomes the surrogates DBFF
// DFFF; the substitute after it is also a whole unit, 00 1A.
INSTANTIATE_TEST_SUITE_P(Cases, FromUtf8Test, testing::Values(
	ConversionCase{"Empty", B_ISO2_CONVERSION, "", ""},
	ConversionCase{"Ascii", B_ISO2_CONVERSION, "Hello, world! 123", "Hello, world! 123"},
	ConversionCase{"Iso2Polish", B_ISO2_CONVERSION, "\xB1\xB6\xBC\xA1\xA6\xAC",
		"\xC4\x85\xC5\x9B\xC5\xBA\xC4\x84\xC5\x9A\xC5\xB9"},
	ConversionCase{"EuroHasNoIso2Code", B_ISO2_CONVERSION, "\x1A", "\xE2\x82\xAC"},
	ConversionCase{"EuroInWindows1250", B_MS_WINDOWS_1250_CONVERSION, "\x80", "\xE2\x82\xAC"},
	ConversionCase{"Emoji", B_ISO2_CONVERSION, "a\x1Az", "a\xF0\x9F\x98\x80z"},
	ConversionCase{"StrayByte", B_ISO2_CONVERSION, "a\x1Az", "a\xFFz"},
	ConversionCase{"BrokenSequence", B_ISO2_CONVERSION, "\x1A(", "\xC3("},
	ConversionCase{"TruncatedThreeByte", B_ISO2_CONVERSION, "\x1Az", "\xE2\x82z"},
	ConversionCase{"EncodedSurrogate", B_ISO2_CONVERSION, "\x1A\x1A\x1A", "\xED\xA0\x80"},
	ConversionCase{"Overlong", B_ISO2_CONVERSION, "\x1A\x1A", "\xC0\xAF"},
	ConversionCase{"Utf16Substitute", B_UTF16_CONVERSION,
		std::string("\xDB\xFF\xDF\xFF\x00\x1A", 6), "\xF4\x8F\xBF\xBF\xFF"}),
	[](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// Works because each of the 256 bytes has its own character in ISO-8859-2, the C1 controls
// included, so no substitute comes in on either way.
TEST(UTF8Test, Iso2_EveryByteRoundTrips)
{
	std::string all;
	for (int byte = 0; byte < 256; byte++)
		all += static_cast<char>(byte);
	Result utf8 = ToUtf8(B_ISO2_CONVERSION, all);
	ASSERT_EQ(utf8.status, B_OK);
	EXPECT_EQ(utf8.consumed, 256);
	// 128 ASCII bytes, 128 two-byte characters.
	EXPECT_EQ(utf8.output.size(), 128u + 2 * 128u);
	Result back = FromUtf8(B_ISO2_CONVERSION, utf8.output);
	ASSERT_EQ(back.status, B_OK);
	EXPECT_EQ(back.output, all);
}

TEST(UTF8Test, HighBytesOnly_DoubleInLengthAndFitTwiceTheInput)
{
	std::string high;
	for (int byte = 0x80; byte < 0x100; byte++)
		high += static_cast<char>(byte);
	// 256 bytes now go into a capacity of exactly 512. The upper half of ISO-8859-2 lies below
	// U+0800, so each character takes two bytes and no spare byte may be demanded.
	high += high;
	Result result = ToUtf8(B_ISO2_CONVERSION, high, static_cast<int32>(2 * high.size()));
	ASSERT_EQ(result.status, B_OK);
	EXPECT_EQ(result.consumed, static_cast<int32>(high.size()));
	EXPECT_EQ(result.output.size(), 2 * high.size());
}

TEST(UTF8Test, Substitute_CanBeChosen)
{
	// The euro sign is one well-formed character without an ISO-8859-2 code, so its three bytes
	// give a single "?".
	EXPECT_EQ(FromUtf8(B_ISO2_CONVERSION, "a\xE2\x82\xAC", -1, '?').output, "a?");
	EXPECT_EQ(ToUtf8(B_MS_WINDOWS_1250_CONVERSION, "\x81", -1, '?').output, "?");
	// A substitute above ASCII is written as that Latin-1 character.
	EXPECT_EQ(ToUtf8(B_MS_WINDOWS_1250_CONVERSION, "\x81", -1, '\xBF').output, "\xC2\xBF");
}

TEST(UTF8Test, IncompleteTrailingSequence_IsLeftForTheNextCall)
{
	// "ab" then the first byte of "ą".
	Result first = FromUtf8(B_ISO2_CONVERSION, "ab\xC4");
	ASSERT_EQ(first.status, B_OK);
	// The C4 is not counted as consumed, which tells the caller to keep it and put it before the
	// next piece.
	EXPECT_EQ(first.consumed, 2);
	EXPECT_EQ(first.output, "ab");
	// The helper starts with a fresh state, so the lead byte has to be passed again together with
	// 85.
	Result rest = FromUtf8(B_ISO2_CONVERSION, "\xC4\x85");
	EXPECT_EQ(rest.output, "\xB1");

	// Half of a UTF-16 code unit.
	Result half = ToUtf8(B_UTF16_CONVERSION, std::string("\x00\x41\x01", 3));
	EXPECT_EQ(half.consumed, 2);
	EXPECT_EQ(half.output, "A");
}

TEST(UTF8Test, FullDestination_StopsAtAWholeCharacter)
{
	// The second character would need bytes 3 and 4 of a destination that has 3. One character is
	// written, one source byte is consumed and the third byte stays unused.
	Result toUtf8 = ToUtf8(B_ISO2_CONVERSION, "\xB1\xB1\xB1", 3);
	ASSERT_EQ(toUtf8.status, B_OK);
	EXPECT_EQ(toUtf8.consumed, 1);
	EXPECT_EQ(toUtf8.output, "\xC4\x85");

	Result fromUtf8 = FromUtf8(B_ISO2_CONVERSION, "\xC4\x85\xC4\x85", 1);
	EXPECT_EQ(fromUtf8.consumed, 2);
	EXPECT_EQ(fromUtf8.output, "\xB1");

	// No room even for the substitute.
	Result noRoom = FromUtf8(B_ISO2_CONVERSION, "\xE2\x82\xAC", 0);
	// Running out of room is not an error. A caller that loops has to look at the consumed count,
	// which is 0 here, to notice that nothing moved.
	EXPECT_EQ(noRoom.status, B_OK);
	EXPECT_EQ(noRoom.consumed, 0);
	EXPECT_EQ(noRoom.output, "");
	Result noRoomIn = ToUtf8(B_MS_WINDOWS_1250_CONVERSION, "x\x81", 1);
	// "x" takes the only byte, so 0x81 stays unconsumed until there is room for its substitute.
	EXPECT_EQ(noRoomIn.consumed, 1);
	EXPECT_EQ(noRoomIn.output, "x");
}

TEST(UTF8Test, BadArguments)
{
	char buffer[8];
	int32 sourceLength = 1;
	int32 destinationLength = sizeof(buffer);
	int32 state = 0;
	EXPECT_EQ(convert_to_utf8(B_ISO2_CONVERSION, nullptr, &sourceLength, buffer,
		&destinationLength, &state), B_BAD_VALUE);
	EXPECT_EQ(convert_from_utf8(B_ISO2_CONVERSION, "a", &sourceLength, nullptr,
		&destinationLength, &state), B_BAD_VALUE);
	EXPECT_EQ(convert_to_utf8(9999, "a", &sourceLength, buffer, &destinationLength, &state),
		B_BAD_VALUE);
	// A declared constant is refused just like the unknown number 9999 when the encoding is not
	// supported.
	EXPECT_EQ(convert_to_utf8(B_JIS_CONVERSION, "a", &sourceLength, buffer,
		&destinationLength, &state), B_BAD_VALUE);
	// A variable of its own, so that sourceLength is still there for the last call.
	int32 negative = -1;
	EXPECT_EQ(convert_from_utf8(B_ISO2_CONVERSION, "a", &negative, buffer,
		&destinationLength, &state), B_BAD_VALUE);
	// A null state is accepted.
	EXPECT_EQ(convert_to_utf8(B_ISO2_CONVERSION, "a", &sourceLength, buffer,
		&destinationLength, nullptr), B_OK);
}

TEST(UTF8Test, Threads_ConvertAtTheSameTime)
{
	std::string polish = "\xC4\x85\xC5\x9B\xC5\xBA gr\xC5\xBC";
	std::vector<std::thread> threads;
	// One element for each thread: no two threads write the same int, so no lock is needed.
	std::vector<int> failures(4, 0);
	for (int index = 0; index < 4; index++) {
		// index is captured by value because the loop changes it while the threads run. The
		// captured references stay valid since the threads are joined before the function ends.
		threads.emplace_back([&, index] {
			for (int round = 0; round < 500; round++) {
				Result iso = FromUtf8(B_ISO2_CONVERSION, polish);
				Result back = ToUtf8(B_ISO2_CONVERSION, iso.output);
				if (back.output != polish)
					failures[index]++;
			}
		});
	}
	// The joins must come before failures is read, or the check would race with the threads.
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
