/*
 * Turns a profile name into a path below the user settings folder. GetProfileFolder runs the name
 * check before it appends anything.
 */
#include "model/ProfileFolder.h"

#include <FindDirectory.h>
#include <Path.h>
#include <StorageDefs.h>

#include <cstring>
#include <sys/stat.h>

bool IsValidProfileName(const BString* name)
{
	if (name == nullptr || name->IsEmpty())
		return false;
	const char* text = name->String();
	size_t length = static_cast<size_t>(name->Length());
	// The lengths differ when the BString holds a NUL inside, since strlen stops there.
	if (strlen(text) != length || length >= static_cast<size_t>(B_FILE_NAME_LENGTH))
		return false;
	if (strcmp(text, ".") == 0 || strcmp(text, "..") == 0)
		return false;
	return strchr(text, '/') == nullptr;
}


status_t GetProfilesFolder(BPath* path)
{
	status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, path);
	if (status != B_OK)
		return status;
	return path->Append("OwlTalk/Profiles");
}


status_t GetProfileFolder(const BString* name, BPath* path)
{
	if (!IsValidProfileName(name)) {
		// Emptied so that the caller does not keep an earlier path.
		path->Unset();
		return B_BAD_VALUE;
	}
	status_t status = GetProfilesFolder(path);
	if (status != B_OK)
		return status;
	return path->Append(name->String());
}


bool IsRealFolder(const BPath& path)
{
	// lstat describes a link itself, so a link to a folder fails S_ISDIR.
	struct stat status;
	return path.InitCheck() == B_OK && lstat(path.Path(), &status) == 0
		&& S_ISDIR(status.st_mode);
}
