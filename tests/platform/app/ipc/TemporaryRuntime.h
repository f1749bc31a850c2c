#pragma once

// TemporaryRuntime: points XDG_RUNTIME_DIR at a fresh temporary folder for the
// life of a test, so that its sockets never meet those of a real OwlTalk (or
// of another test), and removes the folder afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

class TemporaryRuntime {
public:
	TemporaryRuntime()
	{
		const char* old = getenv("XDG_RUNTIME_DIR");
		fHadOld = old != nullptr;
		if (fHadOld)
			fOld = old;
		std::string pattern = _SharedTemporaryFolder() + "/owltalk-test-XXXXXX";
		if (mkdtemp(pattern.data()) != nullptr)
			fPath = pattern;
		setenv("XDG_RUNTIME_DIR", fPath.c_str(), 1);
	}

	~TemporaryRuntime()
	{
		if (fHadOld)
			setenv("XDG_RUNTIME_DIR", fOld.c_str(), 1);
		else
			unsetenv("XDG_RUNTIME_DIR");
		std::error_code ignored;
		if (!fPath.empty())
			std::filesystem::remove_all(fPath, ignored);
	}

	const std::string& Path() const { return fPath; }

	// A temporary folder that every user may pass through (mode 1777), so
	// that a test may open the way to a socket for another user: /tmp,
	// unless something has closed it, then /dev/shm or /var/tmp.
	static std::string _SharedTemporaryFolder()
	{
		for (const char* candidate : {"/tmp", "/dev/shm", "/var/tmp"}) {
			struct stat info;
			if (stat(candidate, &info) == 0 && S_ISDIR(info.st_mode)
				&& (info.st_mode & 01777) == 01777) {
				return candidate;
			}
		}
		return "/tmp";
	}
	// The folder the sockets go in.
	std::string SocketFolder() const { return fPath + "/owltalk"; }

private:
	std::string fPath;
	std::string fOld;
	bool fHadOld = false;
};
