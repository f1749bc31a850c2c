/*
 * Checks how RuntimeFolder turns signatures into socket names and picks, creates and vets the
 * folder that holds the sockets. Most tests set up a TemporaryRuntime first, because GetPath reads
 * XDG_RUNTIME_DIR when called, and then prepare the folder's place with a link, a file or a wrong
 * mode. The result is judged by the status returned and by the folder's mode on disk.
 */
#include <RuntimeFolder.h>

#include <String.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "TemporaryRuntime.h"

using BPrivate::RuntimeFolder;

namespace {

// lstat reports a link itself and not its target. A missing path gives 0, which matches neither a
// folder nor mode 0700.
mode_t ModeOf(const std::string& path)
{
	struct stat info;
	if (lstat(path.c_str(), &info) != 0)
		return 0;
	return info.st_mode;
}

} // namespace


TEST(RuntimeFolderTest, SocketNameFor_KeepsEverySignatureInsideTheFolder)
{
	struct Case {
		const char* signature;
		const char* name;
	};
	// Escapes work byte by byte, so the two-byte letter gives two of them. Dots stay as they are
	// inside a longer name; the first is escaped where the whole name would be "." or "..".
	const Case cases[] = {
		{ "application/x-vnd.OwlTalk", "application%2Fx-vnd.OwlTalk" },
		{ "../../etc/passwd", "..%2F..%2Fetc%2Fpasswd" },
		{ ".", "%2E" },
		{ "..", "%2E." },
		{ "a b_c%", "a%20b%5Fc%25" },
		{ "\xc5\xbc", "%C5%BC" },
		{ "", "" },
		{ nullptr, "" },
	};
	for (const Case& testCase : cases) {
		SCOPED_TRACE(testCase.name);
		EXPECT_STREQ(testCase.name, RuntimeFolder::SocketNameFor(testCase.signature).String());
	}
}


TEST(RuntimeFolderTest, GetPath_MakesAPrivateFolderInTheRuntimeDirectory)
{
	TemporaryRuntime runtime;
	BString path;
	ASSERT_EQ(B_OK, RuntimeFolder::GetPath(&path));
	EXPECT_EQ(runtime.SocketFolder(), path.String());
	EXPECT_TRUE(S_ISDIR(ModeOf(path.String())));
	EXPECT_EQ(0700u, ModeOf(path.String()) & 0777);

	// A trailing slash in the variable names the same folder.
	setenv("XDG_RUNTIME_DIR", (runtime.Path() + "//").c_str(), 1);
	BString again;
	ASSERT_EQ(B_OK, RuntimeFolder::GetPath(&again));
	EXPECT_EQ(path, again);
}


TEST(RuntimeFolderTest, GetPath_ClosesAFolderOfOursThatOthersCouldEnter)
{
	TemporaryRuntime runtime;
	ASSERT_EQ(0, mkdir(runtime.SocketFolder().c_str(), 0777));
	// mkdir's mode is cut by the umask, for example to 0755 with 022; chmod sets the full 0777.
	chmod(runtime.SocketFolder().c_str(), 0777);
	BString path;
	ASSERT_EQ(B_OK, RuntimeFolder::GetPath(&path));
	EXPECT_EQ(0700u, ModeOf(path.String()) & 0777);
}


TEST(RuntimeFolderTest, GetPath_RefusesALinkOrAFileInPlaceOfTheFolder)
{
	for (bool link : { true, false }) {
		SCOPED_TRACE(link ? "symbolic link" : "plain file");
		TemporaryRuntime runtime;
		// The target is itself a private folder of the same user, so the refusal can come from the
		// link alone.
		std::string elsewhere = runtime.Path() + "/elsewhere";
		ASSERT_EQ(0, mkdir(elsewhere.c_str(), 0700));
		if (link)
			ASSERT_EQ(0, symlink(elsewhere.c_str(), runtime.SocketFolder().c_str()));
		else
			ASSERT_EQ(0, close(creat(runtime.SocketFolder().c_str(), 0600)));
		BString path;
		EXPECT_EQ(B_NOT_ALLOWED, RuntimeFolder::GetPath(&path));
		BString socketPath;
		EXPECT_EQ(B_NOT_ALLOWED, RuntimeFolder::GetSocketPath("name", &socketPath));
	}
}


TEST(RuntimeFolderTest, GetPath_RefusesAFolderOfAnotherUser)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to give a folder to another user";
	TemporaryRuntime runtime;
	ASSERT_EQ(0, mkdir(runtime.SocketFolder().c_str(), 0700));
	ASSERT_EQ(0, chown(runtime.SocketFolder().c_str(), 65534, 65534));
	BString path;
	EXPECT_EQ(B_NOT_ALLOWED, RuntimeFolder::GetPath(&path));
}


TEST(RuntimeFolderTest, GetPath_FallsBackToAFolderOfTheUserWithoutAnAbsoluteVariable)
{
	TemporaryRuntime runtime;
	std::string expected = "/tmp/owltalk-" + std::to_string(geteuid());
	// The cast gives the list one element type, which a bare nullptr beside string literals would
	// prevent.
	for (const char* value : { static_cast<const char*>(nullptr), "", "relative/dir" }) {
		SCOPED_TRACE(value == nullptr ? "unset" : value);
		if (value == nullptr)
			unsetenv("XDG_RUNTIME_DIR");
		else
			setenv("XDG_RUNTIME_DIR", value, 1);
		BString path;
		ASSERT_EQ(B_OK, RuntimeFolder::GetPath(&path));
		EXPECT_EQ(expected, path.String());
		EXPECT_EQ(0700u, ModeOf(expected) & 0777);
	}
}


TEST(RuntimeFolderTest, GetSocketPath_RefusesNamesThatLeaveTheFolderOrDoNotFit)
{
	TemporaryRuntime runtime;
	BString path;
	ASSERT_EQ(B_OK, RuntimeFolder::GetSocketPath("application%2Fx-vnd.OwlTalk", &path));
	EXPECT_EQ(runtime.SocketFolder() + "/application%2Fx-vnd.OwlTalk", path.String());

	for (const char* name : { "", "a/b", ".", "..", static_cast<const char*>(nullptr) })
		EXPECT_EQ(B_BAD_VALUE, RuntimeFolder::GetSocketPath(name, &path));
	// A Unix socket address on Linux has 108 bytes for the path, so 120 letters do not fit
	// whatever the folder.
	EXPECT_EQ(B_NAME_TOO_LONG, RuntimeFolder::GetSocketPath(std::string(120, 'n').c_str(), &path));
}
