#pragma once

// Where profiles live: one folder per profile, named after it, inside
// "OwlTalk/Profiles" of the user settings folder. A profile name becomes a
// path only when it is a plain folder name: not empty, not "." or "..",
// without "/" or NUL, shorter than B_FILE_NAME_LENGTH. Anything else is
// refused, so that no name can reach outside the profiles folder.
// Stateless; any thread.

#include <String.h>
#include <SupportDefs.h>

class BPath;

bool IsValidProfileName(const BString* name);

// The profiles folder ("OwlTalk/Profiles" in the settings folder).
status_t GetProfilesFolder(BPath* path);

// The folder of the profile `name`: B_BAD_VALUE for a name that is not a
// plain folder name. The folder need not exist.
status_t GetProfileFolder(const BString* name, BPath* path);

// Whether `path` is a real folder (a link to one does not count).
bool IsRealFolder(const BPath& path);
