#pragma once

// BRoster: which applications run for this user and where programs are
// installed, by signature. be_roster is the one object; it keeps no state of
// its own, so it may be used from any thread.
//
// Running applications are the ones listening on their signature's socket
// in the runtime folder (see SocketTransport). Where a program is installed
// comes from a small record named after its signature (as
// RuntimeFolder::SocketNameFor writes it) in "owltalk/applications/", a
// folder looked for first in the user's data directory ($XDG_DATA_HOME,
// else ~/.local/share), then in each of $XDG_DATA_DIRS (else /usr/local/share
// and /usr/share). The record is one line: the absolute path of the
// executable. The install step writes one under the prefix's share/ folder
// (owltalk_install_signature in this folder's CMakeLists.txt);
// RegisterApp() writes the user's own.
//
// Single launch: a program that must run once per user calls
// HandOverToRunning() first thing in main().

#include <SupportDefs.h>

class BMessage;
struct entry_ref;

class BRoster {
public:
	constexpr BRoster() {}

	// True while a process of this user serves `signature`.
	bool IsRunning(const char* signature) const;
	// The process serving `signature`, or -1.
	team_id TeamFor(const char* signature) const;

	// The executable of `signature`: this program's own when it is the
	// application with that signature, the running process's when one runs,
	// else the installed one from the records. B_ENTRY_NOT_FOUND when none
	// is known (or what is recorded is not an executable file).
	status_t FindApp(const char* signature, entry_ref* app) const;

	// Starts the program found by FindApp with no arguments and no start
	// message, detached from this process (it is not this process's child,
	// and its standard input is /dev/null). B_OK once the program's file has
	// been executed; `appTeam` gets its process id. A single-launch program
	// that already runs takes care of a second start itself.
	status_t Launch(const char* signature, team_id* appTeam = nullptr) const;

	// Records `executable` (null: this program, /proc/self/exe) as where
	// `signature` is installed, in the user's data directory.
	status_t RegisterApp(const char* signature, const char* executable = nullptr) const;

	// Single launch. When another process of this user already serves
	// `signature`, sends it a copy of `message` and returns true: the caller
	// then exits with status 0 without making its application. Otherwise
	// returns false and this process holds the signature's socket from now
	// on (its BApplication, made next, serves it), so that a second start
	// racing with this one finds it.
	bool HandOverToRunning(const char* signature, const BMessage& message) const;
};

extern const BRoster* be_roster;
