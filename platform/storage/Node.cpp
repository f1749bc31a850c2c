/*
 * Keeps one descriptor and one status in step for an open file system node. The SetTo() overloads
 * reduce an entry or reference to a path and open that with O_PATH, while derived classes can
 * install a descriptor of their own through _SetDescriptor(). The getters then draw on GetStat().
 * A failed SetTo() leaves no descriptor but keeps the reason for InitCheck().
 */
#include <Node.h>

#include <Entry.h>
#include <Path.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

BNode::BNode()
	:
	fDescriptor(-1),
	fStatus(B_NO_INIT)
{
}


BNode::BNode(const char* path)
	:
	BNode()
{
	// BNode() has already set fDescriptor to -1; without that, the Unset() in SetTo() could close
	// a random descriptor.
	SetTo(path);
}


BNode::BNode(const BEntry* entry)
	:
	BNode()
{
	SetTo(entry);
}


BNode::BNode(const entry_ref* ref)
	:
	BNode()
{
	SetTo(ref);
}


BNode::~BNode()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
}


status_t BNode::SetTo(const char* path)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	BPath location(path);
	if (location.InitCheck() != B_OK)
		return fStatus = location.InitCheck();
	// O_PATH gives a descriptor for status calls even on nodes the user may
	// not read.
	int fd = open(location.Path(), O_PATH | O_CLOEXEC);
	if (fd < 0)
		return fStatus = status_from_errno(errno);
	_SetDescriptor(fd, B_OK);
	return B_OK;
}


status_t BNode::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr || entry->InitCheck() != B_OK)
		return fStatus = B_BAD_VALUE;
	BPath path;
	status_t status = entry->GetPath(&path);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(path.Path());
}


status_t BNode::SetTo(const entry_ref* ref)
{
	Unset();
	BEntry entry;
	status_t status = entry.SetTo(ref);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(&entry);
}


void BNode::Unset()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
	fDescriptor = -1;
	fStatus = B_NO_INIT;
}


status_t BNode::GetStat(struct stat* status) const
{
	if (status == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (fstat(fDescriptor, status) != 0)
		return status_from_errno(errno);
	return B_OK;
}


status_t BNode::GetPermissions(mode_t* permissions) const
{
	if (permissions == nullptr)
		return B_BAD_VALUE;
	struct stat status;
	status_t result = GetStat(&status);
	// The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644.
	if (result == B_OK)
		*permissions = status.st_mode & 07777;
	return result;
}


status_t BNode::SetPermissions(mode_t permissions)
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (fchmod(fDescriptor, permissions & 07777) == 0)
		return B_OK;
	// Only EBADF leads to the second attempt; other errors, such as a missing right, are final.
	if (errno != EBADF)
		return status_from_errno(errno);
	// O_PATH descriptors refuse fchmod; go through the descriptor's link.
	char procPath[64];
	// Fits easily: 14 characters, at most 11 for an int, and the NUL.
	snprintf(procPath, sizeof(procPath), "/proc/self/fd/%d", fDescriptor);
	if (chmod(procPath, permissions & 07777) != 0)
		return status_from_errno(errno);
	return B_OK;
}


status_t BNode::GetModificationTime(time_t* time) const
{
	if (time == nullptr)
		return B_BAD_VALUE;
	struct stat status;
	status_t result = GetStat(&status);
	// On failure the caller's variable keeps its old value.
	if (result == B_OK)
		*time = status.st_mtime;
	return result;
}


status_t BNode::GetOwner(uid_t* owner) const
{
	if (owner == nullptr)
		return B_BAD_VALUE;
	struct stat status;
	status_t result = GetStat(&status);
	if (result == B_OK)
		*owner = status.st_uid;
	return result;
}


status_t BNode::Sync()
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (fsync(fDescriptor) != 0)
		return status_from_errno(errno);
	return B_OK;
}


void BNode::_SetDescriptor(int fd, status_t status)
{
	// Passing the descriptor already held must not close it, as it stays in use.
	if (fDescriptor >= 0 && fDescriptor != fd)
		close(fDescriptor);
	fDescriptor = fd;
	fStatus = status;
}
