/*
 * Checks which folder find_directory names for a given environment, and that it creates the folder
 * when asked. A small scope guard sets or removes variables and puts the old values back, so the
 * tests do not affect each other. The settings folder is tried with a table of XDG_CONFIG_HOME
 * values; the other folders are checked against fixed paths.
 */
#include <FindDirectory.h>
#include <Path.h>

#include "FileHelpers.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or, with null, removes) an environment variable for one scope.
class ScopedVariable {
public:
	ScopedVariable(const char* name, const char* value)
		:
		fName(name)
	{
		// The old value is copied, because the text getenv returns may change once the variable is
		// set again.
		if (const char* old = getenv(name))
			fOld = old;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}

	~ScopedVariable()
	{
		// An empty optional means that the variable did not exist, which is not the same as an
		// empty value.
		if (fOld)
			setenv(fName, fOld->c_str(), 1);
		else
			unsetenv(fName);
	}

private:
	// Just the pointer is kept, so the name must outlive the guard; the string literals used here
	// do.
	const char* fName;
	std::optional<std::string> fOld;
};

struct SettingsCase {
	const char* name;
	const char* xdgConfigHome;   // "@" stands for the test's folder
	const char* expectedUnderHome;   // null: the XDG value itself
};

class FindDirectorySettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(FindDirectorySettingsTest, SettingsFolder)
{
	const SettingsCase& test = GetParam();
	TemporaryFolder folder;
	std::string home = folder / "home";
	std::string config = folder / "config";
	ScopedVariable homeVariable("HOME", home.c_str());
	const char* xdg = test.xdgConfigHome;
	// "@" becomes the config path, other text is passed on as it is, and null later removes the
	// variable.
	std::string xdgValue = xdg != nullptr && std::string(xdg) == "@" ? config
		: xdg != nullptr ? xdg : "";
	ScopedVariable xdgVariable("XDG_CONFIG_HOME", xdg != nullptr ? xdgValue.c_str() : nullptr);

	BPath path;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
	std::string expected = test.expectedUnderHome != nullptr
		? home + "/" + test.expectedUnderHome : config;
	EXPECT_EQ(std::string(path.Path()), expected);
	// Without the third argument the call names the folder but does not create it.
	EXPECT_FALSE(PathExists(expected));

	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	// No bit for group or others may be set: 0700 & 0077 is 0. A missing folder fails too, since
	// PermissionsOf then returns all bits set.
	EXPECT_EQ(PermissionsOf(expected) & 0077, 0u);
}

// An empty or relative value is treated like an unset one and falls back to .config under HOME.
INSTANTIATE_TEST_SUITE_P(Cases, FindDirectorySettingsTest, testing::Values(
	SettingsCase{"XdgSet", "@", nullptr},
	SettingsCase{"XdgUnset", nullptr, ".config"},
	SettingsCase{"XdgEmpty", "", ".config"},
	SettingsCase{"XdgRelative", "relative/config", ".config"}),
	[](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST(FindDirectoryTest, OtherFolders)
{
	// These paths need not exist, since the calls below only ask for names.
	ScopedVariable home("HOME", "/home/someone");
	ScopedVariable data("XDG_DATA_HOME", nullptr);
	ScopedVariable cache("XDG_CACHE_HOME", "/var/cache/someone");
	ScopedVariable temp("TMPDIR", nullptr);

	BPath path;
	ASSERT_EQ(find_directory(B_USER_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Path(), "/home/someone");
	ASSERT_EQ(find_directory(B_USER_DATA_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Path(), "/home/someone/.local/share");
	ASSERT_EQ(find_directory(B_USER_CACHE_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Path(), "/var/cache/someone");
	ASSERT_EQ(find_directory(B_SYSTEM_TEMP_DIRECTORY, &path), B_OK);
	EXPECT_STREQ(path.Path(), "/tmp");
	// 99 is cast to the enum to stand for a folder the function does not know.
	EXPECT_EQ(find_directory(static_cast<directory_which>(99), &path), B_BAD_VALUE);
	EXPECT_EQ(find_directory(B_USER_DIRECTORY, nullptr), B_BAD_VALUE);
}

}  // namespace
