/*
 * Keeps a folder open by descriptor and remembers its path next to it. Lookups either go through
 * the descriptor or join a name to fPath in _Locate() and pass the result to BEntry, BFile or
 * mkdir(). The SetTo() overloads all lead to the one taking a path, which drops the old state
 * first and records any failure through _SetDescriptor(). Iteration runs through _NextName(),
 * which opens fListing on first use and keeps its place there between calls.
 */
#include <Directory.h>

#include <Entry.h>
#include <File.h>
#include <Path.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// nodeFlags is a set of bits, so a caller can accept several kinds at once. The mode should come
// from a stat call that does not follow links, or the symlink case cannot match.
bool MatchesFlavor(mode_t mode, int32 nodeFlags)
{
	if (S_ISDIR(mode))
		return (nodeFlags & B_DIRECTORY_NODE) != 0;
	if (S_ISLNK(mode))
		return (nodeFlags & B_SYMLINK_NODE) != 0;
	// Regular files and the other kinds (fifos, sockets) count as files.
	return (nodeFlags & B_FILE_NODE) != 0;
}

bool IsDotOrDotDot(const char* name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

}  // namespace


BDirectory::BDirectory()
	:
	fListing(nullptr)
{
}


BDirectory::BDirectory(const char* path)
	:
	fListing(nullptr)
{
	SetTo(path);
}


BDirectory::BDirectory(const BEntry* entry)
	:
	fListing(nullptr)
{
	SetTo(entry);
}


BDirectory::BDirectory(const entry_ref* ref)
	:
	fListing(nullptr)
{
	SetTo(ref);
}


BDirectory::BDirectory(const BDirectory* dir, const char* path)
	:
	fListing(nullptr)
{
	SetTo(dir, path);
}


BDirectory::~BDirectory()
{
	// closedir() also closes the descriptor that fdopendir() took over in _NextName().
	if (fListing != nullptr)
		closedir(fListing);
}


status_t BDirectory::SetTo(const char* path)
{
	// Built before Unset(), because path may point into fPath, which Unset() clears.
	BPath location(path);
	Unset();
	if (path == nullptr) {
		_SetDescriptor(-1, B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	if (location.InitCheck() != B_OK) {
		_SetDescriptor(-1, location.InitCheck());
		return location.InitCheck();
	}
	// O_DIRECTORY makes open() fail with ENOTDIR on anything that is not a folder.
	int fd = open(location.Path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		status_t status = status_from_errno(errno);
		_SetDescriptor(-1, status);
		return status;
	}
	// Set only after a successful open, so a failed SetTo() leaves fPath empty.
	fPath = location.Path();
	_SetDescriptor(fd, B_OK);
	return B_OK;
}


status_t BDirectory::SetTo(const BEntry* entry)
{
	if (entry == nullptr || entry->InitCheck() != B_OK) {
		Unset();
		_SetDescriptor(-1, B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	std::string path = entry->_Path();
	return SetTo(path.c_str());
}


status_t BDirectory::SetTo(const entry_ref* ref)
{
	BEntry entry;
	status_t status = entry.SetTo(ref);
	if (status != B_OK) {
		Unset();
		_SetDescriptor(-1, status);
		return status;
	}
	return SetTo(&entry);
}


status_t BDirectory::SetTo(const BDirectory* dir, const char* path)
{
	BPath location;
	// The location is worked out before anything is unset, so dir may be this very object: a
	// folder can be moved to one of its own subfolders.
	status_t status = dir != nullptr ? dir->_Locate(path, &location) : B_BAD_VALUE;
	if (status != B_OK) {
		Unset();
		_SetDescriptor(-1, status);
		return status;
	}
	return SetTo(location.Path());
}


void BDirectory::Unset()
{
	if (fListing != nullptr)
		closedir(fListing);
	// Null tells _NextName() to open a new listing for the next folder, and keeps the destructor
	// from closing this one twice.
	fListing = nullptr;
	fPath.clear();
	BNode::Unset();
}


status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	return entry->SetTo(fPath.c_str());
}


bool BDirectory::IsRootDirectory() const
{
	return InitCheck() == B_OK && fPath == "/";
}


bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (InitCheck() != B_OK || path == nullptr || path[0] == '\0')
		return false;
	struct stat status;
	if (path[0] != '/') {
		// Looking up from the descriptor keeps working when the folder has been renamed since it
		// was opened.
		if (fstatat(_Descriptor(), path, &status, AT_SYMLINK_NOFOLLOW) != 0)
			return false;
		return MatchesFlavor(status.st_mode, nodeFlags);
	}

	BPath location(path);
	if (location.InitCheck() != B_OK)
		return false;
	// The trailing slash stops a sibling from matching: for "/a" the prefix is "/a/", which
	// "/ab/c" does not start with. The root already ends in a slash, and adding one would give
	// "//".
	std::string prefix = fPath == "/" ? fPath : fPath + "/";
	// The second test applies once the prefix matched, so the index is within the string. It
	// refuses a path with nothing after the prefix, such as "/" when this folder is the root.
	if (strncmp(location.Path(), prefix.c_str(), prefix.size()) != 0
		|| location.Path()[prefix.size()] == '\0') {
		return false;
	}
	if (lstat(location.Path(), &status) != 0)
		return false;
	return MatchesFlavor(status.st_mode, nodeFlags);
}


bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	if (entry == nullptr || entry->InitCheck() != B_OK)
		return false;
	return Contains(entry->_Path(), nodeFlags);
}


status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	// Cleared early so that a failed search does not leave the caller with the entry's former
	// location.
	entry->Unset();
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	status_t status = entry->SetTo(this, path, traverse);
	if (status != B_OK)
		return status;
	// A BEntry can be set to a place where nothing exists, so a successful SetTo() does not prove
	// that the entry is there.
	if (!entry->Exists()) {
		entry->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return B_OK;
}


status_t BDirectory::GetStatFor(const char* path, struct stat* status) const
{
	if (status == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	// An empty path stands for the folder itself here, while Contains() and FindEntry() refuse it.
	if (path == nullptr || path[0] == '\0')
		return GetStat(status);
	if (fstatat(_Descriptor(), path, status, AT_SYMLINK_NOFOLLOW) != 0)
		return status_from_errno(errno);
	return B_OK;
}


status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir, mode_t permissions)
{
	BPath location;
	status_t status = _Locate(path, &location);
	if (status != B_OK)
		return status;
	// Makes the last component only, and its parent must exist; create_directory() makes the whole
	// chain.
	if (mkdir(location.Path(), permissions) != 0)
		return status_from_errno(errno);
	// If opening fails, the error is returned but the new folder stays on the disk.
	if (dir != nullptr)
		return dir->SetTo(location.Path());
	return B_OK;
}


status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists,
	mode_t permissions)
{
	BPath location;
	status_t status = _Locate(path, &location);
	if (status != B_OK)
		return status;
	uint32 openMode = B_READ_WRITE | B_CREATE_FILE;
	if (failIfExists)
		openMode |= B_FAIL_IF_EXISTS;
	BFile created;
	// Without a file from the caller, a local one does the opening and goes away on return, so
	// only the file on the disk remains.
	BFile* target = file != nullptr ? file : &created;
	return target->SetTo(location.Path(), openMode, permissions);
}


status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	std::string name;
	status_t status = _NextName(&name);
	if (status != B_OK) {
		entry->Unset();
		return status;
	}
	return entry->SetTo(this, name.c_str(), traverse);
}


status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	BEntry entry;
	// Does not traverse, so the ref of a link names the link itself.
	status_t status = GetNextEntry(&entry);
	if (status != B_OK)
		return status;
	return entry.GetRef(ref);
}


status_t BDirectory::Rewind()
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	// Without an open listing there is nothing to do, as the next one starts at the beginning
	// anyway.
	if (fListing != nullptr)
		rewinddir(fListing);
	return B_OK;
}


int32 BDirectory::CountEntries() const
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	// Opening "." again gives a separate read position; a dup() of the descriptor would share it.
	int fd = openat(_Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	DIR* listing = fdopendir(fd);
	if (listing == nullptr) {
		close(fd);
		return status_from_errno(errno);
	}
	int32 count = 0;
	while (struct dirent* item = readdir(listing)) {
		if (!IsDotOrDotDot(item->d_name))
			count++;
	}
	// Also closes fd, which the listing has owned since fdopendir() succeeded.
	closedir(listing);
	return count;
}


// Turns a caller's path into a full location: an absolute one is taken as it is, any other is
// joined to fPath. It does not check that anything exists there.
status_t BDirectory::_Locate(const char* path, BPath* location) const
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	if (path[0] == '/')
		return location->SetTo(path);
	return location->SetTo(fPath.c_str(), path);
}


status_t BDirectory::_NextName(std::string* name)
{
	if (InitCheck() != B_OK)
		return B_NO_INIT;
	if (fListing == nullptr) {
		// A descriptor of its own, so that the listing's position is
		// independent of anything else done with this folder.
		int fd = openat(_Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			return status_from_errno(errno);
		fListing = fdopendir(fd);
		if (fListing == nullptr) {
			close(fd);
			return status_from_errno(errno);
		}
	}
	while (true) {
		// readdir() returns null both at the end and on an error, and leaves errno alone at the
		// end. Clearing it first tells the two apart.
		errno = 0;
		struct dirent* item = readdir(fListing);
		if (item == nullptr)
			return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
		if (!IsDotOrDotDot(item->d_name)) {
			*name = item->d_name;
			return B_OK;
		}
	}
}


status_t create_directory(const char* path, mode_t permissions)
{
	BPath location(path);
	if (location.InitCheck() != B_OK)
		return location.InitCheck();
	std::string full = location.Path();
	// For "/a/b/c" the parts are "/a", "/a/b" and, when no further slash is found, the full path.
	// Searching from 1 skips the leading slash.
	for (size_t slash = full.find('/', 1);; slash = full.find('/', slash + 1)) {
		std::string part = slash == std::string::npos ? full : full.substr(0, slash);
		// EEXIST is expected for folders already there. After any other error, the folders made so
		// far stay.
		if (mkdir(part.c_str(), permissions) != 0 && errno != EEXIST)
			return status_from_errno(errno);
		if (slash == std::string::npos)
			break;
	}
	struct stat status;
	// EEXIST is also given when the last name belongs to a file, so the kind is checked here.
	// stat() follows links, so a link to a folder passes.
	if (stat(full.c_str(), &status) != 0)
		return status_from_errno(errno);
	return S_ISDIR(status.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}
