/*
 * Collects new file content in a temporary file and swaps it in for the target in one rename.
 * fStatus is B_OK only from a successful SetTo() until the next Commit() or Discard(), and the I/O
 * methods refuse to run outside that span. The first failed write is kept in fWriteError, so
 * Commit() can refuse even when the caller ignored the result. The rename hook is shared by all
 * objects.
 */
#include <AtomicFile.h>

#include <Path.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<void (*)()> sBeforeRenameHook{nullptr};

// Tries a few names, so that two saves in the same second by the same
// process, or a leftover from a crash, never share a temporary file.
constexpr int kNameAttempts = 100;

status_t SyncFolder(const std::string& folder)
{
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	// The status is taken before close(), which may change errno.
	status_t status = fsync(fd) == 0 ? B_OK : status_from_errno(errno);
	close(fd);
	return status;
}

}  // namespace


BAtomicFile::BAtomicFile()
	:
	fDescriptor(-1),
	fStatus(B_NO_INIT),
	fWriteError(B_OK)
{
}


BAtomicFile::BAtomicFile(const char* path, mode_t permissions)
	:
	BAtomicFile()
{
	// The delegated constructor has already set the descriptor to -1, so the Discard() inside
	// SetTo() finds nothing to close or unlink.
	SetTo(path, permissions);
}


BAtomicFile::~BAtomicFile()
{
	Discard();
}


status_t BAtomicFile::SetTo(const char* path, mode_t permissions)
{
	Discard();
	BPath target(path);
	if (target.InitCheck() != B_OK)
		return fStatus = target.InitCheck();
	// A path without a leaf, such as the root, names no file that could be replaced.
	if (target.Leaf()[0] == '\0')
		return fStatus = B_BAD_VALUE;

	for (int attempt = 0; attempt < kNameAttempts; attempt++) {
		char name[B_PATH_NAME_LENGTH];
		int length;
		if (attempt == 0) {
			length = snprintf(name, sizeof(name), "%s.%d.%ld", target.Path(),
				static_cast<int>(getpid()), static_cast<long>(time(nullptr)));
		} else {
			// For target "/a/b", process 42 and second 1000, the first name is "/a/b.42.1000" and
			// the next "/a/b.42.1000.1".
			length = snprintf(name, sizeof(name), "%s.%d.%ld.%d", target.Path(),
				static_cast<int>(getpid()), static_cast<long>(time(nullptr)), attempt);
		}
		// snprintf() returns the length it needed, so a value of sizeof(name) or more means the
		// name was cut short.
		if (length < 0 || length >= static_cast<int>(sizeof(name)))
			return fStatus = B_NAME_TOO_LONG;

		// O_EXCL makes open() fail with EEXIST instead of reusing a file or following a link of
		// that name; the loop then tries another.
		int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
		if (fd >= 0) {
			fTargetPath = target.Path();
			fTemporaryPath = name;
			fDescriptor = fd;
			fWriteError = B_OK;
			return fStatus = B_OK;
		}
		if (errno != EEXIST && errno != EINTR)
			return fStatus = status_from_errno(errno);
	}
	return fStatus = B_FILE_EXISTS;
}


ssize_t BAtomicFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	ssize_t count;
	do {
		count = read(fDescriptor, buffer, size);
	} while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_errno(errno) : count;
}


ssize_t BAtomicFile::Write(const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	ssize_t count;
	do {
		count = write(fDescriptor, buffer, size);
	} while (count < 0 && errno == EINTR);
	// Only errors are recorded. A short count goes back as it is, and the caller has to write the
	// rest.
	return _Checked(count < 0 ? status_from_errno(errno) : count);
}


ssize_t BAtomicFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t count;
	do {
		// pread() leaves the file offset alone, so this does not disturb Read(), Write() or
		// Position().
		count = pread(fDescriptor, buffer, size, position);
	} while (count < 0 && errno == EINTR);
	return count < 0 ? status_from_errno(errno) : count;
}


ssize_t BAtomicFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	// A bad argument changes nothing in the file, so it is not recorded and Commit() can still
	// succeed.
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t count;
	do {
		count = pwrite(fDescriptor, buffer, size, position);
	} while (count < 0 && errno == EINTR);
	return _Checked(count < 0 ? status_from_errno(errno) : count);
}


off_t BAtomicFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	// seekMode reaches lseek() unchanged, so it must have the value of SEEK_SET, SEEK_CUR or
	// SEEK_END.
	off_t result = lseek(fDescriptor, position, static_cast<int>(seekMode));
	return result < 0 ? status_from_errno(errno) : result;
}


off_t BAtomicFile::Position() const
{
	if (fStatus != B_OK)
		return B_FILE_ERROR;
	off_t result = lseek(fDescriptor, 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}


status_t BAtomicFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return B_NO_INIT;
	struct stat status;
	if (fstat(fDescriptor, &status) != 0)
		return status_from_errno(errno);
	*size = status.st_size;
	return B_OK;
}


status_t BAtomicFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (size < 0)
		return B_BAD_VALUE;
	if (ftruncate(fDescriptor, size) != 0)
		return _Checked(status_from_errno(errno));
	return B_OK;
}


status_t BAtomicFile::Commit()
{
	if (fStatus != B_OK)
		return fStatus;

	// Starting from the remembered error skips both the flush and the rename. The flush must come
	// before the rename, or a crash could leave the target's name on incomplete data.
	status_t status = fWriteError;
	if (status == B_OK && fsync(fDescriptor) != 0)
		status = status_from_errno(errno);
	// close() reports late write errors on some file systems.
	if (close(fDescriptor) != 0 && status == B_OK)
		status = status_from_errno(errno);
	// Keeps a later Discard() from closing a number that may by then belong to another file.
	fDescriptor = -1;

	if (status == B_OK) {
		if (void (*hook)() = sBeforeRenameHook.load())
			hook();
		if (rename(fTemporaryPath.c_str(), fTargetPath.c_str()) != 0)
			status = status_from_errno(errno);
	}
	if (status != B_OK) {
		unlink(fTemporaryPath.c_str());
	} else {
		// Makes the rename itself durable. The new file is already in place,
		// so a folder that cannot be flushed is not a failure of the commit.
		BPath target(fTargetPath.c_str());
		BPath folder;
		if (target.GetParent(&folder) == B_OK)
			SyncFolder(folder.Path());
	}

	fTargetPath.clear();
	// Once the path is empty, the destructor has nothing left to unlink.
	fTemporaryPath.clear();
	fStatus = B_NO_INIT;
	return status;
}


void BAtomicFile::Discard()
{
	if (fDescriptor >= 0) {
		close(fDescriptor);
		fDescriptor = -1;
	}
	if (!fTemporaryPath.empty())
		unlink(fTemporaryPath.c_str());
	fTargetPath.clear();
	fTemporaryPath.clear();
	fStatus = B_NO_INIT;
	fWriteError = B_OK;
}


void BAtomicFile::SetBeforeRenameHookForTesting(void (*hook)())
{
	sBeforeRenameHook.store(hook);
}


ssize_t BAtomicFile::_Checked(ssize_t result)
{
	// Keeps the first error, since later ones are often only its consequences. This relies on
	// error codes being negative and counts not.
	if (result < 0 && fWriteError == B_OK)
		fWriteError = static_cast<status_t>(result);
	return result;
}
