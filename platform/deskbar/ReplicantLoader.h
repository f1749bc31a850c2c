#pragma once

// ReplicantLoader: finds and loads the replicant object that belongs to a
// program, and makes its view.
//
// The object is never named by whoever asks: it is `OTDeskbar.so` in a
// fixed place relative to the program's executable, beside it (a build
// tree) or in `<prefix>/lib/owltalk/` for a program installed in
// `<prefix>/bin/`. Before loading it the loader checks that it is a regular
// file owned by this user (or root) that nobody else may write, and that
// the executable is the one the asking process runs (its /proc entry), so a
// request can only load the object installed with the asker itself.
//
// Objects stay loaded for the life of the process (views made from them may
// still be around, and loading the same one twice is free). Used on the
// host application's thread.

#include <String.h>
#include <SupportDefs.h>

class BView;

class ReplicantLoader {
public:
	// The file name every program's replicant object has.
	static constexpr const char* kObjectName = "OTDeskbar.so";

	// Where the object of `executable` (an absolute path) is: the first of
	// the fixed places that exists. B_ENTRY_NOT_FOUND when none does.
	static status_t FindObject(const char* executable, BString* object);

	// B_OK when `executable` is what process `team` runs.
	static status_t CheckExecutableOf(team_id team, const char* executable);

	// Loads the object of `executable` and calls its
	// instantiate_deskbar_item(). On failure returns why, writes one line
	// on standard error, and `view` is null.
	static status_t MakeView(const char* executable, BView** view);
};
