#pragma once

// Small direct file helpers for storage tests, written with plain POSIX
// calls so that they do not depend on the code under test.

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline bool WriteWholeFile(const std::string& path, const std::string& contents,
	mode_t permissions = 0644)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
	if (fd < 0)
		return false;
	bool ok = write(fd, contents.data(), contents.size())
		== static_cast<ssize_t>(contents.size());
	return close(fd) == 0 && ok;
}

inline std::string ReadWholeFile(const std::string& path)
{
	std::string contents;
	FILE* file = fopen(path.c_str(), "rb");
	if (file == nullptr)
		return "<missing>";
	char buffer[4096];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
		contents.append(buffer, count);
	fclose(file);
	return contents;
}

inline bool PathExists(const std::string& path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0;
}

inline mode_t PermissionsOf(const std::string& path)
{
	struct stat status;
	if (stat(path.c_str(), &status) != 0)
		return static_cast<mode_t>(-1);
	return status.st_mode & 07777;
}
