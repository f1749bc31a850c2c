/*
 * Runs SplitFields over a table of semicolon-separated lines, each row giving the line, a limit
 * and the exact pieces expected. Empty fields are kept, spaces and quotes mean nothing special,
 * and the last field the limit permits takes the rest unsplit: with limit 8, "8;9;10" stays one
 * field.
 */
#include "model/SplitFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
	const char* line;
	int32 limit;
	std::vector<std::string> expected;
};

class SplitFieldsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, Splits)
{
	const SplitCase& test = GetParam();
	std::vector<std::string_view> fields;
	SplitFields(test.line, ';', test.limit, &fields);
	// The fields are views into the line, copied here to compare as strings.
	std::vector<std::string> got(fields.begin(), fields.end());
	EXPECT_EQ(got, test.expected) << "line [" << test.line << "] limit " << test.limit;
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFieldsTest, testing::Values(
	SplitCase{"a;;b", 9, {"a", "", "b"}},
	SplitCase{"", 9, {""}},
	SplitCase{"a;", 9, {"a", ""}},
	SplitCase{";", 9, {"", ""}},
	SplitCase{" a ; b ", 9, {" a ", " b "}},
	SplitCase{"\"a;b\"", 9, {"\"a", "b\""}},
	SplitCase{"1;2;3;4;5;6;7;8;9;10;11", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9;10;11"}},
	SplitCase{"1;2;3;4;5;6;7;8;9;10", 8, {"1", "2", "3", "4", "5", "6", "7", "8;9;10"}},
	SplitCase{"1;2;3;4;5;6;7;8", 8, {"1", "2", "3", "4", "5", "6", "7", "8"}},
	SplitCase{"1;2;3;4;5;6;7;8;", 8, {"1", "2", "3", "4", "5", "6", "7", "8;"}},
	SplitCase{"a;b", 1, {"a;b"}},
	SplitCase{"a;b", 0, {"a;b"}}));

}  // namespace
