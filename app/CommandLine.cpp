/*
 * Merges the environment's value and the arguments into one CommandLine, stopping at the first
 * unknown argument.
 */
#include "app/CommandLine.h"

#include <cstring>

CommandLine ParseCommandLine(int argc, const char* const* argv, const char* debugVariable)
{
	CommandLine line;
	line.debug = debugVariable != nullptr && std::strcmp(debugVariable, "1") == 0;
	for (int i = 1; i < argc; i++) {
		if (argv[i] != nullptr && std::strcmp(argv[i], "--debug") == 0) {
			line.debug = true;
			continue;
		}
		line.error = "unknown option \"";
		// A null entry counts as unknown and shows as empty quotes.
		line.error << (argv[i] != nullptr ? argv[i] : "") << "\" (the only one is --debug)";
		break;
	}
	return line;
}
