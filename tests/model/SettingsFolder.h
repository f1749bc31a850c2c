#pragma once

// A temporary user settings folder for one test: XDG_CONFIG_HOME points at
// it (restored afterwards) and "OwlTalk/Profiles" exists in it, as the
// application makes it at start-up.

#include "tests/platform/storage/FileHelpers.h"
#include "tests/platform/storage/TemporaryFolder.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

class SettingsFolder {
public:
	SettingsFolder()
	{
		if (const char* old = getenv("XDG_CONFIG_HOME"))
			fOldValue = old;
		setenv("XDG_CONFIG_HOME", fFolder.Path().c_str(), 1);
		mkdir((fFolder / "OwlTalk").c_str(), 0700);
		mkdir(Profiles().c_str(), 0700);
	}

	~SettingsFolder()
	{
		if (fOldValue)
			setenv("XDG_CONFIG_HOME", fOldValue->c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}

	bool IsValid() const { return fFolder.IsValid(); }
	std::string Root() const { return fFolder.Path(); }
	std::string Profiles() const { return fFolder / "OwlTalk/Profiles"; }
	std::string ProfileFolder(const std::string& name) const { return Profiles() + "/" + name; }
	std::string File(const std::string& name, const char* leaf) const
	{
		return ProfileFolder(name) + "/" + leaf;
	}

	bool MakeProfileFolder(const std::string& name) const
	{
		return mkdir(ProfileFolder(name).c_str(), 0700) == 0;
	}

private:
	TemporaryFolder fFolder;
	std::optional<std::string> fOldValue;
};
