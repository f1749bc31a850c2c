#pragma once

// BRoster: what the system knows about applications. FindApp() gives the
// entry_ref of an application's executable by signature; for now it knows
// the running program itself (the signature of this process's
// BApplication, compared case-insensitively as MIME types are), whose file
// is read from /proc/self/exe.
//
// Stateless; safe from any thread. be_roster is the shared instance.

#include <SupportDefs.h>

struct entry_ref;


class BRoster {
public:
	BRoster();
	~BRoster();

	// B_OK and the executable's ref; B_BAD_VALUE for a null argument,
	// B_ENTRY_NOT_FOUND when no known application has the signature or its
	// file is gone.
	status_t FindApp(const char* signature, entry_ref* appRef) const;
};

extern const BRoster* be_roster;
