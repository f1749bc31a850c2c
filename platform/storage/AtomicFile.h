#pragma once

// BAtomicFile: replaces a file all at once or not at all.
//
// SetTo() creates a new temporary file beside the target (in the same
// folder, named "<target>.<pid>.<seconds>", never an existing file). What is
// written goes there; Commit() flushes it to the disk, renames it over the
// target and flushes the folder, so that after a crash the target is either
// the old file, whole, or the new one, whole. Destroying the object (or
// Discard()) without Commit() removes the temporary file and leaves the
// target untouched. A failed write is remembered and makes Commit() fail.
//
// The file is created with `permissions` (less the umask); since every
// commit installs a new file, the target always ends with exactly those, for
// example B_OWNER_ONLY_FILE_PERMISSIONS for settings that hold a password.
// A link at the target's place is replaced, not written through. Owns its
// descriptor; not thread-safe.

#include <DataIO.h>
#include <StorageDefs.h>

#include <string>

class BAtomicFile : public BPositionIO {
public:
	BAtomicFile();
	explicit BAtomicFile(const char* path,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	~BAtomicFile() override;

	BAtomicFile(const BAtomicFile&) = delete;
	BAtomicFile& operator=(const BAtomicFile&) = delete;

	// Discards any previous temporary file and starts a new one for `path`.
	status_t SetTo(const char* path, mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	status_t InitCheck() const { return fStatus; }

	const char* TargetPath() const { return fTargetPath.c_str(); }
	const char* TemporaryPath() const { return fTemporaryPath.c_str(); }

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t GetSize(off_t* size) const override;
	status_t SetSize(off_t size) override;

	// Installs the written data as the target. On failure the temporary file
	// is removed and the target is as it was. Either way the object is done
	// afterwards (InitCheck() gives B_NO_INIT).
	[[nodiscard]] status_t Commit();
	// Drops the temporary file; the target stays as it was.
	void Discard();

	// Called by Commit() after the data is on the disk and before the rename,
	// so that a test can end the process at the worst moment. Null clears it.
	static void SetBeforeRenameHookForTesting(void (*hook)());

private:
	ssize_t _Checked(ssize_t result);

	std::string fTargetPath;
	std::string fTemporaryPath;
	int fDescriptor;
	status_t fStatus;
	status_t fWriteError;
};
