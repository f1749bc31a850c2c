#pragma once

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the object goes. Path() is fully resolved (no
// links in it), so tests can compare it with what the storage classes give.

#include <climits>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TemporaryFolder {
public:
	TemporaryFolder()
	{
		const char* base = getenv("TMPDIR");
		std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp")
			+ "/owltalk-test-XXXXXX";
		char* created = mkdtemp(pattern.data());
		if (created != nullptr) {
			char resolved[PATH_MAX];
			fPath = realpath(created, resolved) != nullptr ? resolved : created;
		}
	}

	~TemporaryFolder()
	{
		if (!fPath.empty())
			nftw(fPath.c_str(), &_RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
	}

	TemporaryFolder(const TemporaryFolder&) = delete;
	TemporaryFolder& operator=(const TemporaryFolder&) = delete;

	bool IsValid() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
	static int _RemoveOne(const char* path, const struct stat*, int, struct FTW*)
	{
		// Make read-only folders removable again.
		chmod(path, 0700);
		remove(path);
		return 0;
	}

	std::string fPath;
};
