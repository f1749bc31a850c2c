#pragma once

// BNode: an open file system node (file or folder) and its status: type,
// permissions, times. Opening follows links. BFile and BDirectory build on
// it. Owns one file descriptor, closed by Unset() or the destructor. Not
// thread-safe; use one BNode per thread.

#include <StorageDefs.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <ctime>

class BEntry;
struct entry_ref;

class BNode {
public:
	BNode();
	BNode(const char* path);
	BNode(const BEntry* entry);
	BNode(const entry_ref* ref);
	virtual ~BNode();

	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;

	status_t InitCheck() const { return fStatus; }

	status_t SetTo(const char* path);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	virtual void Unset();

	status_t GetStat(struct stat* status) const;
	status_t GetPermissions(mode_t* permissions) const;
	status_t SetPermissions(mode_t permissions);
	status_t GetModificationTime(time_t* time) const;
	status_t GetOwner(uid_t* owner) const;

	// Flushes what was written to the device (fsync).
	status_t Sync();

protected:
	// Takes over `fd` (closing any previous one) and records `status`.
	void _SetDescriptor(int fd, status_t status);
	int _Descriptor() const { return fDescriptor; }

private:
	int fDescriptor;
	status_t fStatus;
};
