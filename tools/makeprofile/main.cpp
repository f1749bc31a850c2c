// owltalk-makeprofile: writes an OwlTalk profile, ready to log in, into a
// settings folder, and optionally the GG test server's account file that
// goes with it. See README.md.

#include "ProfileMaker.h"

#include <StatusText.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Printed by --help and after each Fail() message. The defaults quoted here are set in
// ProfileRequest, so a change there has to be repeated in this text.
const char kUsage[] =
	"Usage: owltalk-makeprofile [options]\n"
	"\n"
	"Writes a profile into the OwlTalk settings folder ($XDG_CONFIG_HOME/OwlTalk)\n"
	"and the configuration that opens it at start.\n"
	"\n"
	"  --settings DIR       use DIR as the settings folder (sets XDG_CONFIG_HOME;\n"
	"                       a relative DIR is taken from the working folder)\n"
	"  --name NAME          profile name (default Demo)\n"
	"  --uin NUMBER         GG number (default 1000001)\n"
	"  --password TEXT      password (default demo)\n"
	"  --status STATUS      start status: available, busy, invisible, notavailable\n"
	"                       or a GG status number (default available)\n"
	"  --description TEXT   start status description (UTF-8)\n"
	"  --server HOST:PORT   the server to log in to (default: libgadu's choice)\n"
	"  --demo-contacts      the demo server's four contacts\n"
	"  --contacts N         N generated contacts (numbers from --first-contact)\n"
	"  --first-contact N    the first generated number (default 2000000)\n"
	"  --online N           the first N generated contacts are online on the server\n"
	"  --accounts-out FILE  write the account file for owltalk-ggserver --accounts\n"
	"  --hide-at-start      OwlTalk starts with its main window hidden\n"
	"  --no-config          leave OwlTalk/Config as it is\n";


// Accepts the text only when all of it is a number no greater than max. Base 0 means "0x10" is 16
// and "010" is 8. `value` is written even on failure, so callers use it only after true.
bool
ParseNumber(const char* text, unsigned long max, unsigned long& value)
{
	char* end = nullptr;
	// strtoul() sets errno on overflow but does not clear it on success, so an old error would
	// look like a new one.
	errno = 0;
	value = strtoul(text, &end, 0);
	// An empty text also leaves `end` at a terminator, hence the first test. "-1" wraps to the
	// largest unsigned long and fails against max.
	return *text != '\0' && *end == '\0' && errno == 0 && value <= max;
}


// Tries the names first, then a number up to 255. `status` stays unchanged when neither fits.
bool
ParseStatus(const char* text, int32& status)
{
	struct Named {
		const char* name;
		int32 status;
		int32 withDescription;
	};
	static const Named kNames[] = {
		{ "available", 2, 4 }, { "busy", 3, 5 }, { "invisible", 20, 22 },
		{ "notavailable", 1, 21 },
	};
	for (const Named& named : kNames) {
		if (strcmp(text, named.name) == 0) {
			status = named.status;
			return true;
		}
	}
	unsigned long value;
	if (!ParseNumber(text, 0xff, value))
		return false;
	status = int32(value);
	return true;
}


// Statuses outside the four plain ones, including those that already have a description, come back
// unchanged, so applying it twice gives the same result: 2 becomes 4, and 4 stays 4.
int32
WithDescription(int32 status)
{
	switch (status) {
		case 2: return 4;
		case 3: return 5;
		case 20: return 22;
		case 1: return 21;
		default: return status;
	}
}


// Returns the exit code so that callers can write "return Fail(...)". 2 stands for bad arguments,
// 1 for a failed write.
int
Fail(const char* what, const char* value)
{
	fprintf(stderr, "owltalk-makeprofile: bad %s \"%s\"\n\n%s", what, value, kUsage);
	return 2;
}

}	// namespace


int
main(int argc, char** argv)
{
	ProfileRequest request;
	std::string accountsPath;

	for (int i = 1; i < argc; i++) {
		std::string option = argv[i];
		// Only a look ahead; null for the last argument. Options without a value are tested first,
		// so they may end the line.
		const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
		unsigned long number = 0;
		if (option == "--help" || option == "-h") {
			fputs(kUsage, stdout);
			return 0;
		} else if (option == "--demo-contacts") {
			request.demoContacts = true;
		} else if (option == "--hide-at-start") {
			request.hideAtStart = true;
		} else if (option == "--no-config") {
			request.writeConfiguration = false;
		} else if (value == nullptr) {
			// Reached by an option lacking its value and by an unknown one in last place.
			return Fail("option", option.c_str());
		} else {
			// Consumes the value whatever it looks like: "--name --uin" names the profile "--uin".
			i++;
			if (option == "--settings") {
				// The environment takes absolute folders only (a relative
				// one would be ignored for the home folder's): resolved
				// against the working folder here.
				std::error_code error;
				std::filesystem::path folder = std::filesystem::absolute(value, error);
				if (value[0] == '\0' || error)
					return Fail("folder", value);
				// Has to be set before Write() asks find_directory() for the settings folder.
				// Parsing ends before that, so the option's position does not matter.
				setenv("XDG_CONFIG_HOME", folder.lexically_normal().c_str(), 1);
			} else if (option == "--name") {
				request.profileName = value;
			} else if (option == "--uin") {
				// The upper bound keeps the number within a signed 32-bit integer; 0 is refused.
				if (!ParseNumber(value, 0x7fffffff, number) || number == 0)
					return Fail("number", value);
				request.uin = uint32_t(number);
			} else if (option == "--password") {
				request.password = value;
			} else if (option == "--status") {
				if (!ParseStatus(value, request.startStatus))
					return Fail("status", value);
			} else if (option == "--description") {
				request.description = value;
			} else if (option == "--server") {
				std::string text = value;
				// The last colon separates the port, so a host may contain colons itself:
				// "::1:8074" gives host "::1" and port 8074.
				size_t colon = text.rfind(':');
				if (colon == std::string::npos || colon == 0
					|| !ParseNumber(text.c_str() + colon + 1, 65535, number) || number == 0)
					return Fail("server", value);
				request.serverHost = text.substr(0, colon);
				request.serverPort = int32(number);
			} else if (option == "--contacts") {
				// Even with the highest --first-contact, 2147483647, a million contacts end at
				// 2148483646, which still fits uint32_t.
				if (!ParseNumber(value, 1000000, number))
					return Fail("count", value);
				request.contacts = uint32_t(number);
			} else if (option == "--first-contact") {
				if (!ParseNumber(value, 0x7fffffff, number) || number == 0)
					return Fail("number", value);
				request.firstContact = uint32_t(number);
			} else if (option == "--online") {
				// May exceed --contacts, in whatever order the two are given; AccountsText()
				// applies the limit.
				if (!ParseNumber(value, 1000000, number))
					return Fail("count", value);
				request.online = uint32_t(number);
			} else if (option == "--accounts-out") {
				accountsPath = value;
			} else {
				return Fail("option", option.c_str());
			}
		}
	}
	// A description given with a plain status takes that status's
	// "with description" form, as OwlTalk would log in with it.
	if (!request.description.empty())
		request.startStatus = WithDescription(request.startStatus);

	std::string why;
	// Write() checks again but returns only a status; this call obtains the reason to print.
	if (ProfileMaker(request).Check(&why) != B_OK) {
		fprintf(stderr, "owltalk-makeprofile: %s\n", why.c_str());
		return 2;
	}
	status_t status = ProfileMaker(request).Write();
	if (status != B_OK) {
		fprintf(stderr, "owltalk-makeprofile: could not write the profile \"%s\": %s\n",
			request.profileName.c_str(), status_text(status));
		return 1;
	}

	// Comes after the profile is saved, so a failure here exits with 1 but leaves the profile in
	// place.
	if (!accountsPath.empty()) {
		FILE* file = fopen(accountsPath.c_str(), "w");
		std::string text = ProfileMaker(request).AccountsText();
		// The null test must come first. fclose() is checked too, because buffered text may fail
		// to reach the disk only then.
		if (file == nullptr || fputs(text.c_str(), file) < 0 || fclose(file) != 0) {
			fprintf(stderr, "owltalk-makeprofile: could not write %s\n", accountsPath.c_str());
			return 1;
		}
	}
	return 0;
}
