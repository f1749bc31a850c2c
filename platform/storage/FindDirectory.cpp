/*
 * Works out a well-known folder from the environment, falling back to the password database for
 * the home folder and to fixed names for the others. find_directory() picks the folder as text,
 * creates it if asked, and only then fills in the caller's BPath, which is left unset on failure.
 */
#include <FindDirectory.h>

#include <Directory.h>
#include <Path.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool IsAbsolute(const char* value)
{
	return value != nullptr && value[0] == '/';
}

status_t HomeFolder(std::string* home)
{
	const char* value = getenv("HOME");
	if (IsAbsolute(value)) {
		*home = value;
		return B_OK;
	}
	long size = sysconf(_SC_GETPW_R_SIZE_MAX);
	// sysconf() may give -1 for no fixed limit; 16384 bytes then serve instead. pw_dir points into
	// this buffer, so the string copy must happen before it goes.
	std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
	struct passwd entry;
	struct passwd* result = nullptr;
	if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0
		|| result == nullptr || !IsAbsolute(result->pw_dir)) {
		return B_ENTRY_NOT_FOUND;
	}
	*home = result->pw_dir;
	return B_OK;
}

// The XDG folder named by `variable`, else `fallback` inside the home folder.
status_t XdgFolder(const char* variable, const char* fallback, std::string* folder)
{
	const char* value = getenv(variable);
	if (IsAbsolute(value)) {
		*folder = value;
		return B_OK;
	}
	// With HOME=/home/u and the variable unset, ".config" gives /home/u/.config.
	std::string home;
	status_t status = HomeFolder(&home);
	if (status != B_OK)
		return status;
	*folder = home + "/" + fallback;
	return B_OK;
}

}  // namespace


status_t find_directory(directory_which which, BPath* path, bool create)
{
	if (path == nullptr)
		return B_BAD_VALUE;

	std::string folder;
	status_t status;
	mode_t permissions = B_OWNER_ONLY_DIRECTORY_PERMISSIONS;
	switch (which) {
		case B_USER_DIRECTORY:
			status = HomeFolder(&folder);
			break;
		case B_USER_SETTINGS_DIRECTORY:
			status = XdgFolder("XDG_CONFIG_HOME", ".config", &folder);
			break;
		case B_USER_DATA_DIRECTORY:
			status = XdgFolder("XDG_DATA_HOME", ".local/share", &folder);
			break;
		case B_USER_CACHE_DIRECTORY:
			status = XdgFolder("XDG_CACHE_HOME", ".cache", &folder);
			break;
		case B_SYSTEM_TEMP_DIRECTORY: {
			const char* value = getenv("TMPDIR");
			folder = IsAbsolute(value) ? value : "/tmp";
			// Writable by everyone, with the sticky bit so that users can't delete each other's
			// files.
			permissions = 01777;
			status = B_OK;
			break;
		}
		default:
			status = B_BAD_VALUE;
			break;
	}
	if (status == B_OK && create)
		status = create_directory(folder.c_str(), permissions);
	if (status != B_OK) {
		path->Unset();
		return status;
	}
	// SetTo() also tidies the text: a home of "/" gives "//.config", kept as "/.config".
	return path->SetTo(folder.c_str());
}
