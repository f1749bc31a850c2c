/*
 * Represents places in the file system as path strings, with nothing held open. The
 * BEntry::SetTo() overloads end in the one taking a path, which checks the folder above and stores
 * fPath only when every check has passed. Queries and changes then go to the file system through
 * fPath on each call, so they show the present state. GetRef() and SetTo() with a ref convert
 * between that path and a folder's device, inode and leaf name.
 */
#include <Entry.h>

#include <Directory.h>
#include <Path.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

char* CopyName(const char* name)
{
	// strdup() must not be given null, and an entry_ref without a name is valid.
	return name != nullptr ? strdup(name) : nullptr;
}

// Works on the text only: "/a/b" gives "/a", while "/a" and "/" both give "/".
std::string ParentOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == 0 || slash == std::string::npos)
		return "/";
	return path.substr(0, slash);
}

}  // namespace


// #pragma mark - entry_ref


entry_ref::entry_ref()
	:
	device(-1),
	directory(static_cast<ino_t>(-1)),
	name(nullptr)
{
}


// fDirectoryPath stays empty, so BEntry::SetTo() answers B_ENTRY_NOT_FOUND for a ref built this
// way. GetRef() and get_ref_for_path() fill it in.
entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
	:
	device(device),
	directory(directory),
	name(CopyName(name))
{
}


entry_ref::entry_ref(const entry_ref& other)
	:
	device(other.device),
	directory(other.directory),
	name(CopyName(other.name)),
	fDirectoryPath(other.fDirectoryPath)
{
}


entry_ref::~entry_ref()
{
	free(name);
}


entry_ref& entry_ref::operator=(const entry_ref& other)
{
	// Without this check, self-assignment would free the name and then copy from the freed memory.
	if (this == &other)
		return *this;
	device = other.device;
	directory = other.directory;
	free(name);
	name = CopyName(other.name);
	fDirectoryPath = other.fDirectoryPath;
	return *this;
}


status_t entry_ref::set_name(const char* newName)
{
	char* copy = nullptr;
	if (newName != nullptr) {
		// Copied before the old name is freed, so newName may point into the current name, and
		// running out of memory leaves the ref as it was.
		copy = strdup(newName);
		if (copy == nullptr)
			return B_NO_MEMORY;
	}
	free(name);
	name = copy;
	return B_OK;
}


// The remembered folder path is not compared, so refs to one folder reached by different paths are
// equal.
bool entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	// strcmp() needs two strings. With a null on either side, the refs are equal only if both
	// names are null.
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}


status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	BEntry entry(path);
	status_t status = entry.InitCheck();
	if (status != B_OK)
		return status;
	return entry.GetRef(ref);
}


// #pragma mark - BEntry


BEntry::BEntry()
	:
	fStatus(B_NO_INIT)
{
}


BEntry::BEntry(const char* path, bool traverse)
	:
	fStatus(B_NO_INIT)
{
	SetTo(path, traverse);
}


BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
	:
	fStatus(B_NO_INIT)
{
	SetTo(dir, path, traverse);
}


BEntry::BEntry(const entry_ref* ref, bool traverse)
	:
	fStatus(B_NO_INIT)
{
	SetTo(ref, traverse);
}


BEntry::BEntry(const BEntry& other) = default;


BEntry::~BEntry() = default;


BEntry& BEntry::operator=(const BEntry& other) = default;


status_t BEntry::SetTo(const char* path, bool traverse)
{
	// Built before Unset(), since path may point into this entry's own fPath.
	BPath location(path);
	Unset();
	status_t status = location.InitCheck();
	if (status != B_OK)
		return fStatus = status;

	std::string resolved = location.Path();
	if (traverse) {
		struct stat linkStatus;
		// Only a link in the last place triggers resolving. For any other entry the path stays as
		// given, even when a folder above it is a link.
		if (lstat(resolved.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
			char target[PATH_MAX];
			// realpath() fails when the target is missing, so a dangling link cannot be traversed.
			if (realpath(resolved.c_str(), target) == nullptr)
				return fStatus = status_from_errno(errno);
			resolved = target;
		}
	}

	// The root has no folder above it and no leaf, so both checks are skipped.
	if (resolved != "/") {
		struct stat parentStatus;
		if (stat(ParentOf(resolved).c_str(), &parentStatus) != 0)
			return fStatus = status_from_errno(errno);
		if (!S_ISDIR(parentStatus.st_mode))
			return fStatus = B_NOT_A_DIRECTORY;
		// The limit includes the terminating null, so a name of exactly B_FILE_NAME_LENGTH
		// characters is already too long.
		if (strlen(resolved.c_str() + resolved.rfind('/') + 1)
				>= static_cast<size_t>(B_FILE_NAME_LENGTH)) {
			return fStatus = B_NAME_TOO_LONG;
		}
	}

	fPath = std::move(resolved);
	return fStatus = B_OK;
}


status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	// An absolute path does not need dir, which may then even be null.
	if (path != nullptr && path[0] == '/')
		return SetTo(path, traverse);
	if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	BPath location(dir->_Path(), path);
	if (location.InitCheck() != B_OK) {
		Unset();
		return fStatus = location.InitCheck();
	}
	return SetTo(location.Path(), traverse);
}


status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	// A slash in the name would lead out of the folder that the ref identifies.
	if (ref == nullptr || ref->name == nullptr || ref->name[0] == '\0'
		|| strchr(ref->name, '/') != nullptr) {
		return fStatus = B_BAD_VALUE;
	}
	if (ref->fDirectoryPath.empty())
		return fStatus = B_ENTRY_NOT_FOUND;

	struct stat folderStatus;
	// The path may by now lead to another folder, for example after a rename, so device and inode
	// must both match before it is used.
	if (stat(ref->fDirectoryPath.c_str(), &folderStatus) != 0
		|| folderStatus.st_dev != ref->device || folderStatus.st_ino != ref->directory) {
		return fStatus = B_ENTRY_NOT_FOUND;
	}
	BPath location(ref->fDirectoryPath.c_str(), ref->name);
	if (location.InitCheck() != B_OK)
		return fStatus = location.InitCheck();
	return SetTo(location.Path(), traverse);
}


void BEntry::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}


bool BEntry::Exists() const
{
	struct stat status;
	// Any failure counts as missing, including an unset entry or a folder that may not be
	// searched.
	return GetStat(&status) == B_OK;
}


bool BEntry::IsFile() const
{
	struct stat status;
	return GetStat(&status) == B_OK && S_ISREG(status.st_mode);
}


bool BEntry::IsDirectory() const
{
	struct stat status;
	return GetStat(&status) == B_OK && S_ISDIR(status.st_mode);
}


bool BEntry::IsSymLink() const
{
	struct stat status;
	return GetStat(&status) == B_OK && S_ISLNK(status.st_mode);
}


status_t BEntry::GetStat(struct stat* status) const
{
	if (status == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;
	// lstat() reports on a link itself, which IsSymLink() depends on.
	if (lstat(fPath.c_str(), status) != 0)
		return status_from_errno(errno);
	return B_OK;
}


status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return B_NO_INIT;
	}
	return path->SetTo(fPath.c_str());
}


status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;

	std::string folder = fPath == "/" ? std::string("/") : ParentOf(fPath);
	struct stat folderStatus;
	if (stat(folder.c_str(), &folderStatus) != 0)
		return status_from_errno(errno);
	// The root has no leaf, and SetTo() refuses an empty name, so its ref is "." in "/". The name
	// is set first because it is the step that can fail with a status; the ref's other fields are
	// then still untouched.
	status_t status = ref->set_name(fPath == "/" ? "." : _Leaf());
	if (status != B_OK)
		return status;
	ref->device = folderStatus.st_dev;
	ref->directory = folderStatus.st_ino;
	ref->fDirectoryPath = folder;
	return B_OK;
}


status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		buffer[0] = '\0';
		return B_NO_INIT;
	}
	const char* leaf = _Leaf();
	size_t length = strlen(leaf);
	if (length >= static_cast<size_t>(B_FILE_NAME_LENGTH))
		return B_NAME_TOO_LONG;
	// The extra byte copies the terminating null. For the root the result is an empty string.
	memcpy(buffer, leaf, length + 1);
	return B_OK;
}


status_t BEntry::GetParent(BEntry* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	// ParentOf() returns a new string that lives until the call ends, so parent may be this entry
	// itself.
	return parent->SetTo(ParentOf(fPath).c_str());
}


status_t BEntry::GetParent(BDirectory* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	return parent->SetTo(ParentOf(fPath).c_str());
}


status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (unlink(fPath.c_str()) == 0)
		return B_OK;
	// On Linux unlink() answers EISDIR for a folder, and rmdir() then removes it if it is empty.
	// If rmdir() fails, its errno is the one reported.
	if (errno == EISDIR && rmdir(fPath.c_str()) == 0)
		return B_OK;
	return status_from_errno(errno);
}


status_t BEntry::Rename(const char* path, bool clobber)
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;

	BPath target;
	if (path[0] == '/')
		target.SetTo(path);
	else
		target.SetTo(ParentOf(fPath).c_str(), path);
	if (target.InitCheck() != B_OK)
		return target.InitCheck();
	// Renaming to the same place is a success. Without this, RENAME_NOREPLACE would find the entry
	// itself in the way and report that it exists.
	if (target == fPath.c_str())
		return B_OK;

	if (clobber) {
		// rename() replaces an existing target in one step, so the name is never missing in
		// between.
		if (rename(fPath.c_str(), target.Path()) != 0)
			return status_from_errno(errno);
	} else if (renameat2(AT_FDCWD, fPath.c_str(), AT_FDCWD, target.Path(),
			RENAME_NOREPLACE) != 0) {
		// EINVAL and ENOSYS can mean that the flag or the call is not supported. Other errors,
		// such as an existing target, are final.
		if (errno != EINVAL && errno != ENOSYS)
			return status_from_errno(errno);
		// A file system without RENAME_NOREPLACE: check, then rename.
		struct stat existing;
		if (lstat(target.Path(), &existing) == 0)
			return B_FILE_EXISTS;
		if (rename(fPath.c_str(), target.Path()) != 0)
			return status_from_errno(errno);
	}
	// Changed only after a successful move, so after a failure the entry still points to its old
	// place.
	fPath = target.Path();
	return B_OK;
}


status_t BEntry::MoveTo(const BDirectory* dir, const char* path, bool clobber)
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (path != nullptr && path[0] == '/')
		return Rename(path, clobber);
	if (dir == nullptr || dir->InitCheck() != B_OK)
		return B_BAD_VALUE;
	// Without a path the entry keeps its leaf name: "/a/x" moved to folder "/b" becomes "/b/x".
	BPath target(dir->_Path(), path != nullptr ? path : _Leaf());
	if (target.InitCheck() != B_OK)
		return target.InitCheck();
	return Rename(target.Path(), clobber);
}


bool BEntry::operator==(const BEntry& other) const
{
	// Two entries that are not set are equal, whatever their error codes; a set and an unset one
	// never are.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	// Compares text, so two paths that reach one file through different links are unequal.
	return fPath == other.fPath;
}


const char* BEntry::_Leaf() const
{
	// The result points into fPath and is valid only until that changes. For "/a/b" it is "b", for
	// "/" it is empty.
	return fPath.c_str() + fPath.rfind('/') + 1;
}
