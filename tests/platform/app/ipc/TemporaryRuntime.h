#pragma once

// TemporaryRuntime: points XDG_RUNTIME_DIR at a fresh temporary folder for the
// life of a test, so that its sockets never meet those of a real OwlTalk (or
// of another test), and removes the folder afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

class TemporaryRuntime {
public:
	TemporaryRuntime()
	{
		const char* old = getenv("XDG_RUNTIME_DIR");
		fHadOld = old != nullptr;
		if (fHadOld)
			fOld = old;
		char pattern[] = "/tmp/owltalk-test-XXXXXX";
		if (mkdtemp(pattern) != nullptr)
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
	// The folder the sockets go in.
	std::string SocketFolder() const { return fPath + "/owltalk"; }

private:
	std::string fPath;
	std::string fOld;
	bool fHadOld = false;
};
