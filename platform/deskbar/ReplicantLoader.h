#pragma once

// ReplicantLoader: finds and loads the replicant object that belongs to a
// program, and makes its view.
//
// The object is never named by whoever asks: it is `OTDeskbar.so` in a
// fixed place relative to the executable the asking process runs (its
// /proc entry, resolved by the kernel: a link to that executable elsewhere
// changes nothing), beside it (a build tree) or in `<prefix>/lib/owltalk/`
// for a program installed in `<prefix>/bin/`.
//
// The object is opened once, without following a link, through folders
// opened one by one from the root without following links either; every
// one of those folders and the open file itself must be owned by root or
// this user and not be writable by group or others (a folder writable by
// all with the sticky bit, such as /tmp, passes when root owns it: nobody
// else can move what is in it). Then exactly the file that was checked is
// loaded, through /proc/self/fd, so nothing can be swapped in between.
//
// Objects stay loaded for the life of the process (views made from them may
// still be around, and loading the same one twice is free); the descriptor
// of each one loaded stays open with it, so that its /proc/self/fd name is
// never that of another file. Used on the host application's thread.

#include <String.h>
#include <SupportDefs.h>

#include <map>

class BView;

class ReplicantLoader {
public:
	// The file name every program's replicant object has.
	static constexpr const char* kObjectName = "OTDeskbar.so";

	// The executable process `team` runs, resolved, when `executable` names
	// that same file: B_OK with `resolved`; B_NOT_ALLOWED when it names
	// another one (or the process cannot be looked at), B_ENTRY_NOT_FOUND
	// when it names nothing.
	static status_t ResolveExecutableOf(team_id team, const char* executable,
		BString* resolved);

	// Opens the object installed with `executable` (an absolute, resolved
	// path) after the checks above: B_OK with `*descriptor` (the caller's to
	// close) and the object's path; B_ENTRY_NOT_FOUND when none of the fixed
	// places holds one; B_NOT_ALLOWED, with the reason in `why`, when the
	// one found fails a check.
	static status_t OpenObject(const char* executable, int* descriptor, BString* object,
		BString* why);

	// Loads the object of `executable` (resolved, as ResolveExecutableOf
	// gives it) and calls its instantiate_deskbar_item(). On failure
	// returns why, writes one line on standard error, and `view` is null.
	static status_t MakeView(const char* executable, BView** view);

private:
	// Loaded objects and the descriptor each was loaded through.
	static std::map<void*, int>& _Loaded();
};
