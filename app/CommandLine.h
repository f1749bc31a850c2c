#pragma once

// What the command line and the environment ask of the program. The only
// option is `--debug`: libgadu's debug output (every packet in hex, the
// messages' texts with them) on standard error, as OWLTALK_DEBUG=1 does.
// Without either, standard error holds the program's own trace lines only.

#include <String.h>

struct CommandLine {
	bool debug = false;
	// Set when an argument is not understood; the program says so and ends.
	BString error;
};

// `debugVariable` is OWLTALK_DEBUG's value, or null where it is not set;
// "1" turns the debug output on, anything else leaves it off.
CommandLine ParseCommandLine(int argc, const char* const* argv, const char* debugVariable);
