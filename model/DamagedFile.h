#pragma once

// A settings file that could not be read whole is never written over: it
// is set aside, renamed beside itself with the date ("Userlist" becomes
// "Userlist.damaged-2027-01-01", then "Userlist.damaged-2027-01-01-2" and so
// on: an existing entry is never replaced), and the program goes on with
// what it could read. Whatever stands at the path is renamed as it is (a
// file, a link, a folder). Stateless; any thread.

#include <String.h>
#include <SupportDefs.h>

// Renames the entry at `path` aside. B_OK with the new leaf name in
// `keptAs`; otherwise why not (the entry then stays where it is).
status_t SetAsideDamagedFile(const char* path, BString* keptAs);

// The last element of `path`, for telling the user which file it is.
BString LeafOf(const char* path);
