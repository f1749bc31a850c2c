#pragma once

// BFile: an open regular file read and written through BPositionIO. The open
// mode is one of B_READ_ONLY, B_WRITE_ONLY, B_READ_WRITE or-ed with
// B_CREATE_FILE, B_ERASE_FILE, B_FAIL_IF_EXISTS, B_OPEN_AT_END. A file that
// B_CREATE_FILE makes gets `permissions` (0644 unless told, less the umask);
// pass B_OWNER_ONLY_FILE_PERMISSIONS for files that hold secrets. Opening
// follows links; a folder is refused with B_IS_A_DIRECTORY. Owns its
// descriptor; not thread-safe.

#include <DataIO.h>
#include <Node.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BFile : public BNode, public BPositionIO {
public:
	BFile();
	BFile(const char* path, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	BFile(const entry_ref* ref, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	BFile(const BEntry* entry, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	BFile(const BDirectory* dir, const char* path, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	~BFile() override;

	status_t SetTo(const char* path, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	status_t SetTo(const entry_ref* ref, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	status_t SetTo(const BEntry* entry, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	// `path` is relative to `dir` unless absolute.
	status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode,
		mode_t permissions = B_DEFAULT_FILE_PERMISSIONS);
	void Unset() override;

	bool IsReadable() const;
	bool IsWritable() const;

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t GetSize(off_t* size) const override;
	status_t SetSize(off_t size) override;

private:
	uint32 fOpenMode;
};
