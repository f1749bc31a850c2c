/*
 * Moves a damaged file out of the way under a dated name, trying numbered names until one is free.
 * The helper reports a taken name as EEXIST, which keeps the loop going; another error ends it at
 * once.
 */
#include "model/DamagedFile.h"

#include <Errors.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxAttempts = 1000;

// rename() that never replaces an existing entry.
int RenameWithoutReplacing(const char* from, const char* to)
{
	if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && errno != ENOSYS)
		return -1;
	// A file system without RENAME_NOREPLACE: look first.
	struct stat info;
	// lstat looks at the entry itself, so a dangling link also counts as taken.
	if (lstat(to, &info) == 0) {
		errno = EEXIST;
		return -1;
	}
	return rename(from, to);
}

}  // namespace


status_t SetAsideDamagedFile(const char* path, BString* keptAs)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	time_t now = time(nullptr);
	struct tm local;
	char date[32];
	if (localtime_r(&now, &local) == nullptr
		|| strftime(date, sizeof(date), "%Y-%m-%d", &local) == 0) {
		strcpy(date, "unknown-date");
	}

	for (int attempt = 1; attempt <= kMaxAttempts; attempt++) {
		BString target(path);
		// The suffix goes on the full path, so the target stays in the same folder. Attempts 1, 2
		// and 3 end in the bare date, "-2" and "-3".
		target << ".damaged-" << date;
		if (attempt > 1)
			target << "-" << attempt;
		if (RenameWithoutReplacing(path, target.String()) == 0) {
			if (keptAs != nullptr)
				*keptAs = LeafOf(target.String());
			fprintf(stderr, "%s set aside as %s\n", path, target.String());
			return B_OK;
		}
		if (errno != EEXIST)
			return status_from_errno(errno);
	}
	return B_FILE_EXISTS;
}


BString LeafOf(const char* path)
{
	if (path == nullptr)
		return BString();
	// "a/b" gives "b", and a path ending in a slash gives an empty text.
	const char* slash = strrchr(path, '/');
	return BString(slash != nullptr ? slash + 1 : path);
}
