/*
 * Opens regular files and passes reads, writes, seeks and size changes on to POSIX calls. Each
 * SetTo() overload narrows its argument down to a path and ends in the path overload, which checks
 * the flags, opens the file and hands the descriptor to BNode. The outcome stays in BNode's
 * status, which the I/O methods test before they touch the descriptor. Errors come back as status
 * codes in place of a count or offset.
 */
#include <File.h>

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The flags reach open() unchanged, so each has to carry the platform's own bit value; any bit
// outside this set is refused with B_BAD_VALUE.
constexpr uint32 kKnownOpenFlags = B_ACCESS_MODE_MASK | B_FAIL_IF_EXISTS | B_CREATE_FILE
	| B_ERASE_FILE | B_OPEN_AT_END;

}  // namespace


BFile::BFile()
	:
	fOpenMode(0)
{
}


BFile::BFile(const char* path, uint32 openMode, mode_t permissions)
	:
	fOpenMode(0)
{
	SetTo(path, openMode, permissions);
}


BFile::BFile(const entry_ref* ref, uint32 openMode, mode_t permissions)
	:
	fOpenMode(0)
{
	SetTo(ref, openMode, permissions);
}


BFile::BFile(const BEntry* entry, uint32 openMode, mode_t permissions)
	:
	fOpenMode(0)
{
	SetTo(entry, openMode, permissions);
}


BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode, mode_t permissions)
	:
	fOpenMode(0)
{
	SetTo(dir, path, openMode, permissions);
}


BFile::~BFile() = default;


status_t BFile::SetTo(const char* path, uint32 openMode, mode_t permissions)
{
	Unset();
	// An access field with all its bits set is none of the three modes. Checking after Unset()
	// means a refused call still closes the previous file.
	if (path == nullptr || (openMode & ~kKnownOpenFlags) != 0
		|| (openMode & B_ACCESS_MODE_MASK) == B_ACCESS_MODE_MASK) {
		_SetDescriptor(-1, B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	BPath location(path);
	if (location.InitCheck() != B_OK) {
		_SetDescriptor(-1, location.InitCheck());
		return location.InitCheck();
	}

	int fd;
	do {
		fd = open(location.Path(), static_cast<int>(openMode) | O_CLOEXEC, permissions);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0) {
		status_t status = status_from_errno(errno);
		_SetDescriptor(-1, status);
		return status;
	}

	struct stat status;
	// open() accepts a folder in read-only mode, so the type is tested on the open descriptor.
	// BNode doesn't own it yet, hence the explicit close().
	if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
		close(fd);
		_SetDescriptor(-1, B_IS_A_DIRECTORY);
		return B_IS_A_DIRECTORY;
	}
	fOpenMode = openMode;
	_SetDescriptor(fd, B_OK);
	return B_OK;
}


status_t BFile::SetTo(const entry_ref* ref, uint32 openMode, mode_t permissions)
{
	BEntry entry;
	status_t status = entry.SetTo(ref);
	if (status != B_OK) {
		Unset();
		_SetDescriptor(-1, status);
		return status;
	}
	return SetTo(&entry, openMode, permissions);
}


status_t BFile::SetTo(const BEntry* entry, uint32 openMode, mode_t permissions)
{
	if (entry == nullptr || entry->InitCheck() != B_OK) {
		Unset();
		_SetDescriptor(-1, B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	std::string path = entry->_Path();
	return SetTo(path.c_str(), openMode, permissions);
}


status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode,
	mode_t permissions)
{
	// An absolute path makes `dir` irrelevant, so even a null `dir` is accepted then.
	if (path != nullptr && path[0] == '/')
		return SetTo(path, openMode, permissions);
	if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
		Unset();
		_SetDescriptor(-1, B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	BPath location(dir->_Path(), path);
	if (location.InitCheck() != B_OK) {
		Unset();
		_SetDescriptor(-1, location.InitCheck());
		return location.InitCheck();
	}
	return SetTo(location.Path(), openMode, permissions);
}


void BFile::Unset()
{
	BNode::Unset();
	fOpenMode = 0;
}


bool BFile::IsReadable() const
{
	// Unset() leaves fOpenMode at 0, which alone can't tell a closed file from an open one.
	if (InitCheck() != B_OK)
		return false;
	uint32 access = fOpenMode & B_ACCESS_MODE_MASK;
	return access == B_READ_ONLY || access == B_READ_WRITE;
}


bool BFile::IsWritable() const
{
	if (InitCheck() != B_OK)
		return false;
	uint32 access = fOpenMode & B_ACCESS_MODE_MASK;
	return access == B_WRITE_ONLY || access == B_READ_WRITE;
}


ssize_t BFile::Read(void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	ssize_t count;
	// Retries only when a signal came before any byte moved. A short count goes back as it is, and
	// 0 means end of file (or a zero size).
	do {
		count = read(_Descriptor(), buffer, size);
	} while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_errno(errno) : count;
}


ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	ssize_t count;
	do {
		count = write(_Descriptor(), buffer, size);
	} while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_errno(errno) : count;
}


ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t count;
	do {
		// pread() leaves the file position alone, so ReadAt() and Read() don't disturb each other.
		count = pread(_Descriptor(), buffer, size, position);
	} while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_errno(errno) : count;
}


ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t count;
	do {
		count = pwrite(_Descriptor(), buffer, size, position);
	} while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_errno(errno) : count;
}


off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	off_t result = lseek(_Descriptor(), position, static_cast<int>(seekMode));
	return result < 0 ? status_from_errno(errno) : result;
}


off_t BFile::Position() const
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	off_t result = lseek(_Descriptor(), 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}


status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	struct stat status;
	// GetStat() answers B_NO_INIT for an unset file, unlike the B_FILE_ERROR of the I/O methods;
	// *size stays untouched on failure.
	status_t result = GetStat(&status);
	if (result == B_OK)
		*size = status.st_size;
	return result;
}


status_t BFile::SetSize(off_t size)
{
	if (InitCheck() != B_OK)
		return B_FILE_ERROR;
	if (size < 0)
		return B_BAD_VALUE;
	// Growing fills the gap with zero bytes. The file position doesn't move, even if it now lies
	// past the end.
	if (ftruncate(_Descriptor(), size) != 0)
		return status_from_errno(errno);
	return B_OK;
}
