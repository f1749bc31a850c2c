#pragma once

// GGAccountFile: the small text file that sets up a GG test server for a
// person: accounts, presences of simulated contacts, stored contact lists
// and messages waiting at login. UTF-8, one directive a line:
//
//   # a comment
//   account  NUMBER PASSWORD            (the password is the rest of the line)
//   presence NUMBER STATUS [DESCRIPTION]
//   contact  NUMBER LINE                (one line of NUMBER's stored list)
//   message  FROM TO TEXT               (kept for TO until it logs in)
//
// STATUS is a number (2, 0x04) or a name: available, busy, invisible,
// notavailable, ffc, dnd; a name with a description takes its "with
// description" value. A plain value, used on the main thread.

#include <GGTestServer.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class GGAccountFile {
public:
	struct Account {
		uint32_t uin = 0;
		std::string password;
	};
	struct Presence {
		uint32_t uin = 0;
		uint32_t status = 0;
		std::string description;
	};
	struct ContactLine {
		uint32_t uin = 0;
		std::string line;
	};
	struct Message {
		uint32_t from = 0;
		uint32_t to = 0;
		std::string text;
	};

	// False on the first bad line; ErrorText() names it.
	[[nodiscard]] bool Load(const std::string& path);
	[[nodiscard]] bool Parse(const std::string& text);
	const std::string& ErrorText() const { return fError; }

	// Accounts first, then presences, lists and messages; a directive for a
	// number with no account fails Parse().
	void Apply(GGTestServer& server) const;

	const std::vector<Account>& Accounts() const { return fAccounts; }
	const std::vector<Presence>& Presences() const { return fPresences; }
	const std::vector<ContactLine>& ContactLines() const { return fContactLines; }
	const std::vector<Message>& Messages() const { return fMessages; }

private:
	bool _ParseLine(const std::string& line, int number);
	bool _Fail(int number, const std::string& why);
	bool _IsAccount(uint32_t uin) const;

	std::vector<Account> fAccounts;
	std::unordered_set<uint32_t> fAccountNumbers;
	std::vector<Presence> fPresences;
	std::vector<ContactLine> fContactLines;
	std::vector<Message> fMessages;
	std::string fError;
};

// "2", "0x04", "busy"... into a status; `withDescription` picks the
// description variant of a name. False when the text is no status.
bool gg_parse_status(const std::string& text, bool withDescription, uint32_t& status);
