/*
 * Checks grapheme_boundary_before() and grapheme_boundary_after() against cluster starts written
 * by hand as byte offsets. FromStarts() spreads the starts into a table with one answer per
 * offset, which both parameterised tests share: one looks back from every offset, the other walks
 * forward from 0 and must stop at the same places. A separate test covers null text, offsets out
 * of range and a byte that is not valid UTF-8.
 */
#include <TextBoundary.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BoundaryCase {
	const char* name;
	std::string text;
	// Every offset of `text` and the boundary at or before it.
	std::vector<int32> expected;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw struct when a
// test fails.
void PrintTo(const BoundaryCase& test, std::ostream* stream)
{
	*stream << test.name;
}

// Expected boundaries as the list of cluster starts; every offset inside a
// cluster falls back to its start.
std::vector<int32> FromStarts(const std::string& text, std::vector<int32> starts)
{
	std::vector<int32> expected;
	size_t next = 0;
	int32 current = 0;
	for (int32 offset = 0; offset <= static_cast<int32>(text.size()); offset++) {
		// The starts must be ascending and without duplicates, since an entry that is passed over
		// would block all later ones.
		if (next < starts.size() && starts[next] == offset)
			current = starts[next++];
		// The end of the text is a boundary though it is not among the starts. "a\r\nb" with {0,
		// 1, 3} gives 0, 1, 1, 3, 4.
		expected.push_back(offset == static_cast<int32>(text.size()) ? offset : current);
	}
	return expected;
}

class TextBoundaryTest : public testing::TestWithParam<BoundaryCase> {};

TEST_P(TextBoundaryTest, CutsOnlyBetweenClusters)
{
	const BoundaryCase& test = GetParam();
	for (int32 offset = 0; offset <= static_cast<int32>(test.text.size()); offset++) {
		EXPECT_EQ(grapheme_boundary_before(test.text.c_str(),
			static_cast<int32>(test.text.size()), offset), test.expected[offset])
			<< "offset " << offset;
	}
}

// The literal is split before the b, which would otherwise be read as another hex digit of \xBD.
// The emoji and its skin tone take four bytes each, so b starts at 9.
const std::string kThumb = "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "b";   // a👍🏽b
// Three emoji of four bytes and two joiners of three make one cluster of 18 bytes.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
	"\xF0\x9F\x91\xA7" "!";                                             // 👨‍👩‍👧!
const std::string kCombining = "e\xCC\x81" "z\xCC\x87";                // é ż, composed
const std::string kFlag = "\xF0\x9F\x87\xB5\xF0\x9F\x87\xB1" "x";        // 🇵🇱x

INSTANTIATE_TEST_SUITE_P(Cases, TextBoundaryTest, testing::Values(
	BoundaryCase{"Ascii", "abc", FromStarts("abc", {0, 1, 2})},
	BoundaryCase{"Polish", "\xC4\x85\xC5\x9B", FromStarts("\xC4\x85\xC5\x9B", {0, 2})},
	BoundaryCase{"SkinTone", kThumb, FromStarts(kThumb, {0, 1, 9})},
	BoundaryCase{"ZwjSequence", kFamily, FromStarts(kFamily, {0, 18})},
	BoundaryCase{"CombiningMarks", kCombining, FromStarts(kCombining, {0, 3})},
	BoundaryCase{"RegionalIndicators", kFlag, FromStarts(kFlag, {0, 8})},
	BoundaryCase{"CrLf", "a\r\nb", FromStarts("a\r\nb", {0, 1, 3})}),
	[](const testing::TestParamInfo<BoundaryCase>& info) { return info.param.name; });

TEST_P(TextBoundaryTest, AfterFindsTheNextClusterEnd)
{
	const BoundaryCase& test = GetParam();
	int32 length = static_cast<int32>(test.text.size());
	// Walking forward visits exactly the boundaries walking back finds.
	std::vector<int32> forward;
	// Ends only if each call returns an offset beyond the one it was given.
	for (int32 at = 0; at < length; at = grapheme_boundary_after(test.text.c_str(), length, at))
		forward.push_back(at);
	std::vector<int32> backward;
	for (int32 offset = 0; offset < length; offset++) {
		// An offset that maps to itself starts a cluster; for the flag case both lists are {0, 8}.
		if (test.expected[offset] == offset)
			backward.push_back(offset);
	}
	EXPECT_EQ(forward, backward);
}

TEST(TextBoundaryEdgeTest, EndsAndStrayBytes)
{
	EXPECT_EQ(grapheme_boundary_before(nullptr, 0, 3), 0);
	EXPECT_EQ(grapheme_boundary_before("abc", 3, -1), 0);
	EXPECT_EQ(grapheme_boundary_before("abc", 3, 99), 3);
	// A stray byte is a character of its own.
	EXPECT_EQ(grapheme_boundary_before("a\xFF" "b", 3, 2), 2);
	EXPECT_EQ(grapheme_boundary_after("a\xFF" "b", 3, 1), 2);
	EXPECT_EQ(grapheme_boundary_after("abc", 3, 3), 3);
	EXPECT_EQ(grapheme_boundary_after(nullptr, 0, 0), 0);
}

}  // namespace
