#pragma once

// Open modes, node kinds and name limits shared by the storage classes.

#include <SupportDefs.h>

#include <fcntl.h>

// Lengths include the terminating NUL.
constexpr int32 B_PATH_NAME_LENGTH = 1024;
constexpr int32 B_FILE_NAME_LENGTH = 256;

// Open modes of BFile: one access mode, or-ed with any of the flags after it.
enum : uint32 {
	B_READ_ONLY = O_RDONLY,
	B_WRITE_ONLY = O_WRONLY,
	B_READ_WRITE = O_RDWR,
	B_ACCESS_MODE_MASK = O_ACCMODE,

	B_FAIL_IF_EXISTS = O_EXCL,
	B_CREATE_FILE = O_CREAT,
	B_ERASE_FILE = O_TRUNC,
	B_OPEN_AT_END = O_APPEND,
};

// Permissions of newly created files and folders (the process umask still
// applies). Settings that hold secrets use the owner-only ones.
constexpr mode_t B_DEFAULT_FILE_PERMISSIONS = 0644;
constexpr mode_t B_OWNER_ONLY_FILE_PERMISSIONS = 0600;
constexpr mode_t B_DEFAULT_DIRECTORY_PERMISSIONS = 0755;
constexpr mode_t B_OWNER_ONLY_DIRECTORY_PERMISSIONS = 0700;

// Node kinds for BDirectory::Contains.
enum node_flavor : int32 {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07,
};
