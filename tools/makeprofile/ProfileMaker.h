#pragma once

// ProfileMaker: writes a ready OwlTalk profile into the settings folder that
// find_directory names (so $XDG_CONFIG_HOME decides where), with the model's
// own classes: the profile's settings file and contact list (Profile,
// Userlist) and the global configuration "OwlTalk/Config" that makes OwlTalk
// open that profile at start instead of the first-run wizard.
//
// It can also describe the same contacts to the GG test server (an account
// file for owltalk-ggserver --accounts, or straight onto a GGTestServer):
// the user's account and, for the first `online` generated contacts, an
// account with an available-with-description presence.
//
// A plain object used on one thread.

#include <GGTestServer.h>

#include <SupportDefs.h>

#include <cstdint>
#include <string>

struct ProfileRequest {
	std::string profileName = "Demo";
	uint32_t uin = 1000001;
	std::string password = "demo";
	// A GG status number (2 available, 3 busy, 20 invisible, 1 not available,
	// or one with a description).
	int32 startStatus = 2;
	// UTF-8, as OwlTalk keeps it.
	std::string description;
	std::string serverHost;
	int32 serverPort = 0;
	// Generated contacts: numbers firstContact, firstContact + 1, ...
	uint32_t contacts = 0;
	uint32_t firstContact = 2000000;
	// How many of them the server shows online (with a description).
	uint32_t online = 0;
	// The demo server's four contacts, before the generated ones.
	bool demoContacts = false;
	bool hideAtStart = false;
	// Whether to write "OwlTalk/Config" naming this profile.
	bool writeConfiguration = true;
};

class ProfileMaker {
public:
	explicit ProfileMaker(const ProfileRequest& request);

	// Whether the request makes a profile that can log in: B_BAD_VALUE, with
	// the reason in `why`, when the own number is one of the generated
	// contacts (the server's account file would give that number the
	// contact's password too).
	status_t Check(std::string* why = nullptr) const;

	// Writes the profile (and the configuration, when asked). B_OK, or an
	// error when the request fails Check (nothing is written then) or a
	// folder or file could not be made.
	status_t Write();

	// The account file text for owltalk-ggserver --accounts.
	std::string AccountsText() const;
	// The same, applied to a server directly.
	void Apply(GGTestServer& server) const;

	// The generated contact `index` (0-based): its number, name and the
	// description it shows online (UTF-8, Polish letters included).
	uint32_t ContactUIN(uint32_t index) const;
	static std::string ContactName(uint32_t index);
	static std::string ContactSurname(uint32_t index);
	static std::string ContactDescription(uint32_t index);

	// Writes "OwlTalk/Config" alone: first run done, hide-at-start, the
	// last profile.
	static status_t WriteConfiguration(const char* lastProfile, bool hideAtStart);

private:
	ProfileRequest fRequest;
};
