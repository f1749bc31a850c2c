#pragma once

// entry_ref and BEntry.
//
// An entry_ref names an entry by the device and inode of its folder plus its
// leaf name. This platform cannot open a folder by inode, so a ref also keeps
// the path at which that folder was found; resolving the ref checks that the
// path still leads to the same folder (device and inode) and fails with
// B_ENTRY_NOT_FOUND when it does not. To send a ref to another process, send
// its path and rebuild it there with get_ref_for_path().
//
// BEntry is a location in the file system: its folder must exist, the entry
// itself need not (Exists()). Unless asked to traverse, a BEntry for a link
// is the link itself. Value objects, not thread-safe.

#include <StorageDefs.h>

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class BDirectory;
class BPath;

struct entry_ref {
	entry_ref();
	entry_ref(dev_t device, ino_t directory, const char* name);
	entry_ref(const entry_ref& other);
	~entry_ref();

	entry_ref& operator=(const entry_ref& other);

	status_t set_name(const char* name);

	// Equal when device, folder and name are.
	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	dev_t device;
	ino_t directory;
	char* name;

private:
	friend class BEntry;
	friend status_t get_ref_for_path(const char* path, entry_ref* ref);

	std::string fDirectoryPath;
};

// Fills `ref` for the entry at `path`, which need not exist (its folder must).
status_t get_ref_for_path(const char* path, entry_ref* ref);


class BEntry {
public:
	BEntry();
	BEntry(const char* path, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BEntry& other);
	~BEntry();

	BEntry& operator=(const BEntry& other);

	status_t InitCheck() const { return fStatus; }

	// With traverse, a link (and a chain of them) is followed to its target,
	// which must exist; without, the entry is the link itself.
	status_t SetTo(const char* path, bool traverse = false);
	// `path` is taken relative to `dir` unless it is absolute.
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	void Unset();

	// These look at the entry itself, never through a link.
	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;
	status_t GetStat(struct stat* status) const;

	status_t GetPath(BPath* path) const;
	status_t GetRef(entry_ref* ref) const;
	// `buffer` holds at least B_FILE_NAME_LENGTH bytes.
	status_t GetName(char* buffer) const;
	status_t GetParent(BEntry* parent) const;
	status_t GetParent(BDirectory* parent) const;

	// Removes a file, link or empty folder. The BEntry stays set to the
	// (now missing) location.
	status_t Remove();
	// Moves the entry to `path` (relative to its current folder unless
	// absolute). Without clobber an existing target gives B_FILE_EXISTS.
	// The BEntry follows the entry to its new place.
	status_t Rename(const char* path, bool clobber = false);
	status_t MoveTo(const BDirectory* dir, const char* path = nullptr, bool clobber = false);

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
	friend class BDirectory;
	friend class BFile;
	friend class BNode;

	const char* _Path() const { return fPath.c_str(); }
	const char* _Leaf() const;

	std::string fPath;
	status_t fStatus;
};
