// The program's command line and OWLTALK_DEBUG: libgadu's debug output is
// on only when one of them asks, and an unknown option is refused.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs a table of command lines through ParseCommandLine and compares the resulting error text and
// debug flag with each row. The debug variable's value is passed as an argument, so the process
// environment is never touched.
struct CommandLineCase {
	const char* name;
	std::vector<const char*> arguments;  // after the program's name
	// nullptr means the variable is unset, a separate case from the empty string.
	const char* debugVariable;
	// Compared only in rows that are not refused.
	bool debug;
	bool refused;
};

const CommandLineCase kCases[] = {
	{"nothing", {}, nullptr, false, false},
	{"option", {"--debug"}, nullptr, true, false},
	{"option twice", {"--debug", "--debug"}, nullptr, true, false},
	{"variable 1", {}, "1", true, false},
	{"variable 0", {}, "0", false, false},
	{"variable empty", {}, "", false, false},
	{"variable yes", {}, "yes", false, false},
	{"option beats variable 0", {"--debug"}, "0", true, false},
	{"single dash", {"-debug"}, nullptr, false, true},
	{"unknown", {"--verbose"}, "1", true, true},
	{"unknown after option", {"--debug", "extra"}, nullptr, true, true},
};

}  // namespace

TEST(CommandLineTest, DebugOnlyWhenAskedAndUnknownOptionsRefused)
{
	for (const CommandLineCase& test : kCases) {
		SCOPED_TRACE(test.name);
		std::vector<const char*> argv = {"OwlTalk"};
		argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
		// The array ends in a null pointer that the count leaves out: for "--debug" alone it holds
		// three entries and the count is 2.
		argv.push_back(nullptr);
		CommandLine line = ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(),
			test.debugVariable);
		EXPECT_EQ(line.error.Length() > 0, test.refused) << line.error.String();
		if (!test.refused)
			EXPECT_EQ(line.debug, test.debug);
		// None of the refused arguments contains "--debug", so finding it shows that the error
		// names the accepted option.
		if (test.refused)
			EXPECT_NE(BString(line.error).FindFirst("--debug"), B_ERROR);
	}
}
