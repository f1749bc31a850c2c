#pragma once

// BPath: an absolute path name held as text. Relative names are made absolute
// against the current working directory; "//", "." and trailing slashes are
// always tidied away. A ".." component, or normalize = true, makes SetTo()
// resolve the parent folder on disk (which must then exist); the leaf itself
// is never resolved, so a link stays a link. A plain value object: not
// thread-safe, copy it freely.

#include <StorageDefs.h>

#include <string>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
public:
	BPath();
	BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
	BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
	BPath(const BEntry* entry);
	BPath(const entry_ref* ref);
	BPath(const BPath& other);
	~BPath();

	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);

	status_t InitCheck() const { return fStatus; }

	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BDirectory* dir, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	void Unset();

	// Appends a relative path; an absolute one is refused with B_BAD_VALUE.
	status_t Append(const char* path, bool normalize = false);

	// Null while the path is not set.
	const char* Path() const;
	// The last component ("" for "/"); null while the path is not set.
	const char* Leaf() const;
	// B_ENTRY_NOT_FOUND for "/".
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }
	bool operator!=(const char* path) const { return !(*this == path); }

private:
	std::string fPath;
	status_t fStatus;
};
