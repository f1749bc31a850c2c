#pragma once

// BDirectory: an open folder. Looks up, creates and lists the entries in it;
// relative paths given to its operations are taken from this folder. Opening
// follows links. Listing goes in the order the file system yields entries,
// without "." and "..". Owns its descriptors; not thread-safe.

#include <Node.h>

#include <dirent.h>
#include <string>

class BEntry;
class BFile;
class BPath;
struct entry_ref;

class BDirectory : public BNode {
public:
	BDirectory();
	BDirectory(const char* path);
	BDirectory(const BEntry* entry);
	BDirectory(const entry_ref* ref);
	BDirectory(const BDirectory* dir, const char* path);
	~BDirectory() override;

	status_t SetTo(const char* path);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BDirectory* dir, const char* path);
	void Unset() override;

	// The folder's own entry.
	status_t GetEntry(BEntry* entry) const;
	bool IsRootDirectory() const;

	// Whether `path` (relative to this folder, or absolute and then inside it
	// at any depth) names an existing entry of one of the kinds in
	// `nodeFlags`. The entry itself is looked at, never through a link.
	bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
	bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

	// Sets `entry` to the existing entry `path`; B_ENTRY_NOT_FOUND when it
	// does not exist. Without traverse a link is found as the link itself.
	status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
	status_t GetStatFor(const char* path, struct stat* status) const;

	// Makes a folder; B_FILE_EXISTS when the name is taken. `dir` may be null.
	status_t CreateDirectory(const char* path, BDirectory* dir,
		mode_t permissions = B_DEFAULT_DIRECTORY_PERMISSIONS);
	// Opens (making when missing) a file for reading and writing; with
	// failIfExists an existing file gives B_FILE_EXISTS. `file` may be null.
	status_t CreateFile(const char* path, BFile* file, bool failIfExists = false,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);

	// B_ENTRY_NOT_FOUND once every entry has been handed out.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t GetNextRef(entry_ref* ref);
	status_t Rewind();
	// Counts the entries without disturbing GetNextEntry's place.
	int32 CountEntries() const;

private:
	friend class BEntry;
	friend class BFile;
	friend class BPath;

	const char* _Path() const { return fPath.c_str(); }
	status_t _Locate(const char* path, BPath* location) const;
	status_t _NextName(std::string* name);

	std::string fPath;
	DIR* fListing;
};

// Makes `path` and every missing folder above it.
status_t create_directory(const char* path, mode_t permissions);
