/*
 * Turns the account text into four lists in memory and later plays them into a test server. Load()
 * reads the file and hands its text to Parse(), which passes each line to _ParseLine() and stops
 * at the first failure, with the reason in fError. References are checked while reading, so an
 * account line must stand above the lines that need it. Parsing only appends: entries read before
 * a bad line, or by an earlier call, stay in the lists.
 */
#include "GGAccountFile.h"

#include <GGProtocol.h>
#include <GGWire.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// 16 * 1048576 = 16777216 bytes; a file of exactly this size is still accepted.
constexpr size_t kMaxFileSize = 16u << 20;


// Splits off the first blank-separated word; `rest` keeps what follows it,
// without the blanks in between.
std::string
NextWord(const std::string& text, std::string& rest)
{
	// Callers may pass the same string as `text` and `rest`, so `rest` must not be changed until
	// the word and the remainder have been taken from `text`. "account  12 my pass" gives
	// "account" and leaves "12 my pass"; blanks inside or at the end of that remainder survive.
	size_t start = text.find_first_not_of(" \t");
	if (start == std::string::npos) {
		rest.clear();
		return std::string();
	}
	size_t end = text.find_first_of(" \t", start);
	std::string word = text.substr(start, end == std::string::npos ? end : end - start);
	size_t next = end == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", end);
	rest = next == std::string::npos ? std::string() : text.substr(next);
	return word;
}

}	// namespace


bool
gg_parse_status(const std::string& text, bool withDescription, uint32_t& status)
{
	struct Name {
		const char* name;
		uint32_t plain;
		uint32_t described;
	};
	static const Name kNames[] = {
		{ "available", kGGStatusAvailable, kGGStatusAvailableDescription },
		{ "busy", kGGStatusBusy, kGGStatusBusyDescription },
		{ "invisible", kGGStatusInvisible, kGGStatusInvisibleDescription },
		{ "notavailable", kGGStatusNotAvailable, kGGStatusNotAvailableDescription },
		{ "ffc", kGGStatusFreeForChat, kGGStatusFreeForChatDescription },
		{ "dnd", kGGStatusDoNotDisturb, kGGStatusDoNotDisturbDescription },
	};
	for (const Name& name : kNames) {
		// Status names ignore case, whereas the directives in _ParseLine() must be in lower case.
		if (strcasecmp(text.c_str(), name.name) == 0) {
			status = withDescription ? name.described : name.plain;
			return true;
		}
	}
	// strtoul() would also take leading blanks and a sign, and would wrap "-1" to a huge value, so
	// the text has to begin with a digit.
	if (text.empty() || text[0] < '0' || text[0] > '9')
		return false;
	errno = 0;
	char* end = nullptr;
	// Base 0 reads "0x04" as 4 and, with a leading zero, "010" as octal 8. errno is cleared first
	// because strtoul() sets it only on failure, and `end` must reach the terminator, which
	// rejects "2x".
	unsigned long value = strtoul(text.c_str(), &end, 0);
	if (errno != 0 || *end != '\0' || value > 0xffff)
		return false;
	status = uint32_t(value);
	return true;
}


bool
GGAccountFile::Load(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	if (!file) {
		fError = path + ": " + strerror(errno);
		return false;
	}
	std::ostringstream text;
	text << file.rdbuf();
	if (text.str().size() > kMaxFileSize) {
		fError = path + ": larger than 16 MiB";
		return false;
	}
	if (!Parse(text.str())) {
		// fError already starts with the line number, so the result reads "path:3: reason".
		fError = path + ":" + fError;
		return false;
	}
	return true;
}


bool
GGAccountFile::Parse(const std::string& text)
{
	std::istringstream lines(text);
	std::string line;
	int number = 0;
	while (std::getline(lines, line)) {
		number++;
		// The file is opened in binary mode and getline() removes only the line feed; a carriage
		// return left here would become part of a password or text.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (!_ParseLine(line, number))
			return false;
	}
	return true;
}


void
GGAccountFile::Apply(GGTestServer& server) const
{
	for (const Account& account : fAccounts)
		server.AddAccount(account.uin, account.password);
	for (const Presence& presence : fPresences)
		server.SetPresence(presence.uin, presence.status, presence.description);

	// Lines are gathered per number first, so each number's list is handed over in one call. Lines
	// "a" and "b" become "a\r\nb\r\n", in file order even if other directives stood between them.
	std::map<uint32_t, std::string> lists;
	for (const ContactLine& contact : fContactLines)
		lists[contact.uin] += contact.line + "\r\n";
	for (const auto& [uin, text] : lists)
		server.SetStoredContactList(uin, text);
	for (const Message& message : fMessages)
		server.SendMessage(message.from, message.to, message.text);
}


bool
GGAccountFile::_ParseLine(const std::string& line, int number)
{
	std::string rest;
	std::string directive = NextWord(line, rest);
	// Only a first word starting with '#' makes a comment; further along the line the character is
	// ordinary data, for instance in a password.
	if (directive.empty() || directive[0] == '#')
		return true;

	std::string numberText = NextWord(rest, rest);
	// The number is checked before the directive's name, so a misspelt directive with a bad number
	// is reported for its number.
	std::optional<uint32_t> uin = gg_parse_uin_digits(numberText);
	if (!uin || *uin == 0)
		return _Fail(number, "\"" + numberText + "\" is not a GG number");

	if (directive == "account") {
		if (_IsAccount(*uin))
			return _Fail(number, "account " + numberText + " is defined twice");
		fAccounts.push_back({ *uin, rest });
		// The set mirrors fAccounts and must grow with it, or duplicates and references would be
		// judged wrongly.
		fAccountNumbers.insert(*uin);
		return true;
	}

	// A message may come from a number without an account; its recipient is checked further down.
	if (!_IsAccount(*uin) && directive != "message")
		return _Fail(number, "no account " + numberText + " defined above");

	if (directive == "presence") {
		std::string description;
		std::string statusText = NextWord(rest, description);
		Presence presence;
		presence.uin = *uin;
		presence.description = description;
		// "busy back soon" splits into "busy" and "back soon", and the non-empty description
		// selects the described value. A numeric status is taken as written either way.
		if (!gg_parse_status(statusText, !description.empty(), presence.status))
			return _Fail(number, "\"" + statusText + "\" is not a status");
		// The limit counts bytes, so a UTF-8 letter outside ASCII uses up more than one.
		if (description.size() > kGGMaxDescription)
			return _Fail(number, "description longer than 255 bytes");
		fPresences.push_back(presence);
		return true;
	}

	if (directive == "contact") {
		if (rest.empty())
			return _Fail(number, "contact without a line");
		fContactLines.push_back({ *uin, rest });
		return true;
	}

	if (directive == "message") {
		std::string toText = NextWord(rest, rest);
		std::optional<uint32_t> to = gg_parse_uin_digits(toText);
		if (!to || !_IsAccount(*to))
			return _Fail(number, "no account " + toText + " defined above");
		fMessages.push_back({ *uin, *to, rest });
		return true;
	}

	return _Fail(number, "unknown directive \"" + directive + "\"");
}


bool
GGAccountFile::_Fail(int number, const std::string& why)
{
	fError = std::to_string(number) + ": " + why;
	return false;
}


bool
GGAccountFile::_IsAccount(uint32_t uin) const
{
	// A set, not a walk over the accounts: a file of many thousand
	// accounts loads in linear time.
	return fAccountNumbers.count(uin) != 0;
}
