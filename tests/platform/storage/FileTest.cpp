/*
 * Checks BFile: which open modes succeed, what a write then does to existing contents,
 * permissions, positions, and the ways to name the file to open. The fixture provides a file
 * holding "old contents" and a fixed umask. A table covers the open modes, and separate tests
 * cover the rest. What was written is read back with plain helpers, independently of BFile.
 */
#include <Directory.h>
#include <Entry.h>
#include <File.h>

#include "FileHelpers.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

class FileTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.IsValid());
		// The permission checks below expect 0644 for a new file, which depends on this umask;
		// TearDown puts the old one back.
		fOldMask = umask(022);
		ASSERT_TRUE(WriteWholeFile(fFolder / "existing", "old contents"));
	}

	void TearDown() override { umask(fOldMask); }

	TemporaryFolder fFolder;
	mode_t fOldMask = 0;
};

// One way of opening a file and its result. The name also becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct OpenCase {
	const char* name;
	const char* leaf;
	uint32 mode;
	status_t expected;
	const char* contentsAfterWrite;   // after writing "new"; null: not written
};

class FileOpenTest : public FileTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(FileOpenTest, OpenModes)
{
	const OpenCase& test = GetParam();
	std::string path = fFolder / test.leaf;
	BFile file(path.c_str(), test.mode);
	ASSERT_EQ(file.InitCheck(), test.expected);
	if (test.contentsAfterWrite == nullptr)
		return;
	ASSERT_EQ(file.Write("new", 3), 3);
	// The file is let go before it is read back, so the check sees what really reached the disk.
	file.Unset();
	EXPECT_EQ(ReadWholeFile(path), test.contentsAfterWrite);
}

// Writing "new" at the start of "old contents" replaces three bytes and gives "new contents";
// erasing first leaves just "new", and opening at the end gives "old contentsnew". B_WRITE_ONLY
// alone does not create a missing file. The leaf "." names the test's folder itself.
INSTANTIATE_TEST_SUITE_P(Modes, FileOpenTest, testing::Values(
	OpenCase{"MissingReadOnly", "missing", B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr},
	OpenCase{"MissingWriteOnly", "missing", B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr},
	OpenCase{"Create", "missing", B_WRITE_ONLY | B_CREATE_FILE, B_OK, "new"},
	OpenCase{"Overwrite", "existing", B_WRITE_ONLY, B_OK, "new contents"},
	OpenCase{"Erase", "existing", B_WRITE_ONLY | B_ERASE_FILE, B_OK, "new"},
	OpenCase{"AtEnd", "existing", B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "old contentsnew"},
	OpenCase{"FailIfExists", "existing", B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
		B_FILE_EXISTS, nullptr},
	OpenCase{"Folder", ".", B_READ_ONLY, B_IS_A_DIRECTORY, nullptr},
	OpenCase{"BadMode", "existing", 0x40000000, B_BAD_VALUE, nullptr}),
	[](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST_F(FileTest, CreatedFiles_GetTheRequestedPermissions)
{
	BFile normal((fFolder / "normal").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	ASSERT_EQ(normal.InitCheck(), B_OK);
	EXPECT_EQ(PermissionsOf(fFolder / "normal"), 0644u);

	// The third argument narrows the permissions from the moment of creation, with no later change
	// needed.
	BFile secret((fFolder / "secret").c_str(), B_WRITE_ONLY | B_CREATE_FILE,
		B_OWNER_ONLY_FILE_PERMISSIONS);
	ASSERT_EQ(secret.InitCheck(), B_OK);
	EXPECT_EQ(PermissionsOf(fFolder / "secret"), 0600u);
	mode_t permissions = 0;
	ASSERT_EQ(secret.GetPermissions(&permissions), B_OK);
	EXPECT_EQ(permissions, 0600u);

	ASSERT_EQ(normal.SetPermissions(0640), B_OK);
	EXPECT_EQ(PermissionsOf(fFolder / "normal"), 0640u);
}

TEST_F(FileTest, ReadWriteSeekAndSize)
{
	BFile file((fFolder / "io").c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_TRUE(file.IsWritable());

	ASSERT_EQ(file.Write("hello world", 11), 11);
	EXPECT_EQ(file.Position(), 11);
	off_t size = 0;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 11);

	EXPECT_EQ(file.Seek(6, SEEK_SET), 6);
	char buffer[16] = {};
	// The buffer has room for 16 bytes, but 11 - 6 = 5 are left: a short read is a success, and
	// the next read returns 0 for the end of the file.
	ASSERT_EQ(file.Read(buffer, sizeof(buffer)), 5);
	EXPECT_STREQ(buffer, "world");
	EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);

	ASSERT_EQ(file.WriteAt(0, "J", 1), 1);
	EXPECT_EQ(file.Position(), 11);   // WriteAt leaves the position alone
	// Clearing removes the "world" of the earlier read, so old bytes cannot pass for new ones.
	memset(buffer, 0, sizeof(buffer));
	ASSERT_EQ(file.ReadAt(0, buffer, 5), 5);
	EXPECT_STREQ(buffer, "Jello");
	// A negative offset is refused as a bad value.
	EXPECT_EQ(file.ReadAt(-1, buffer, 1), B_BAD_VALUE);

	// Shrinking from 11 to 5 bytes cuts off " world" and keeps "Jello".
	ASSERT_EQ(file.SetSize(5), B_OK);
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 5);
	// Two bytes before the end of a file of 5 is position 3.
	EXPECT_EQ(file.Seek(-2, SEEK_END), 3);
	ASSERT_EQ(file.Sync(), B_OK);
	file.Unset();
	EXPECT_EQ(ReadWholeFile(fFolder / "io"), "Jello");
}

TEST_F(FileTest, ReadOnlyFile_RefusesWrites)
{
	BFile file((fFolder / "existing").c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_FALSE(file.IsWritable());
	// Failures come back as negative numbers in the place of a byte count, so callers must test
	// the sign.
	EXPECT_LT(file.Write("x", 1), 0);
	EXPECT_EQ(ReadWholeFile(fFolder / "existing"), "old contents");

	// A BFile that was not opened answers with errors and can be asked without harm.
	BFile unset;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	EXPECT_FALSE(unset.IsReadable());
	char byte;
	EXPECT_LT(unset.Read(&byte, 1), 0);
}

TEST_F(FileTest, SetTo_FromEntryRefAndFolder)
{
	BDirectory dir(fFolder.Path().c_str());
	BFile inFolder(&dir, "existing", B_READ_ONLY);
	EXPECT_EQ(inFolder.InitCheck(), B_OK);

	BEntry entry((fFolder / "existing").c_str());
	BFile fromEntry(&entry, B_READ_ONLY);
	EXPECT_EQ(fromEntry.InitCheck(), B_OK);

	entry_ref ref;
	ASSERT_EQ(entry.GetRef(&ref), B_OK);
	BFile fromRef(&ref, B_READ_ONLY);
	ASSERT_EQ(fromRef.InitCheck(), B_OK);
	// The third byte stays zero and ends the string after the two bytes read.
	char buffer[3] = {};
	ASSERT_EQ(fromRef.Read(buffer, 2), 2);
	EXPECT_STREQ(buffer, "ol");

	time_t modified = 0;
	ASSERT_EQ(fromRef.GetModificationTime(&modified), B_OK);
	EXPECT_GT(modified, 0);
}

TEST_F(FileTest, Opening_FollowsLinks)
{
	ASSERT_EQ(symlink("existing", (fFolder / "link").c_str()), 0);
	BFile file((fFolder / "link").c_str(), B_READ_ONLY);
	ASSERT_EQ(file.InitCheck(), B_OK);
	off_t size = 0;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	// 12 is the length of "old contents"; the link's own size would be 8, the length of its target
	// text "existing".
	EXPECT_EQ(size, 12);
}

}  // namespace
