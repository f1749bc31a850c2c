/*
 * Checks BDirectory on a small real tree: opening folders, looking up entries by path and kind,
 * creating folders and files, and listing. The fixture builds the tree with plain calls and opens
 * fDirectory on its top; a derived fixture runs the table of Contains cases on the same tree. An
 * open BDirectory keeps a read position between calls, so the listing test depends on the order of
 * its steps. The last test covers the free function create_directory, which makes a whole chain of
 * folders.
 */
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

#include "FileHelpers.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class DirectoryTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.IsValid());
		// The top level ends up with exactly three entries, file, sub and sublink, and the listing
		// test counts on that; deep lies one level lower.
		ASSERT_TRUE(WriteWholeFile(fFolder / "file", "data"));
		ASSERT_EQ(mkdir((fFolder / "sub").c_str(), 0755), 0);
		ASSERT_TRUE(WriteWholeFile(fFolder / "sub/deep", "x"));
		ASSERT_EQ(symlink("sub", (fFolder / "sublink").c_str()), 0);
		ASSERT_EQ(fDirectory.SetTo(fFolder.Path().c_str()), B_OK);
	}

	TemporaryFolder fFolder;
	BDirectory fDirectory;
};

TEST_F(DirectoryTest, SetTo_RefusesWhatIsNoFolder)
{
	BDirectory dir;
	EXPECT_EQ(dir.SetTo((fFolder / "missing").c_str()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(dir.SetTo((fFolder / "file").c_str()), B_NOT_A_DIRECTORY);
	// The object keeps the error of its last SetTo, yet the next line shows that it can be set
	// again.
	EXPECT_EQ(dir.InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(dir.SetTo(&fDirectory, "sub"), B_OK);
	EXPECT_TRUE(dir.Contains("deep"));
	// A link to a folder opens the folder.
	EXPECT_EQ(dir.SetTo((fFolder / "sublink").c_str()), B_OK);
	EXPECT_TRUE(dir.Contains("deep"));
}

// One question to Contains: a path, the kinds of node accepted, and the answer expected.
struct ContainsCase {
	const char* path;      // relative, or appended to the folder when absolute
	bool absolute;
	int32 flags;
	bool expected;
};

class DirectoryContainsTest : public DirectoryTest,
	public testing::WithParamInterface<ContainsCase> {};

TEST_P(DirectoryContainsTest, Contains_MatchesKindWithoutFollowingLinks)
{
	const ContainsCase& test = GetParam();
	std::string path = test.absolute ? fFolder / test.path : test.path;
	EXPECT_EQ(fDirectory.Contains(path.c_str(), test.flags), test.expected) << path;
}

// A link counts as a link even when it leads to a folder, so sublink matches B_SYMLINK_NODE but
// not B_DIRECTORY_NODE. The last case starts with the folder's own path but climbs out through
// "..", so comparing the beginning of the text would give the wrong answer.
INSTANTIATE_TEST_SUITE_P(Cases, DirectoryContainsTest, testing::Values(
	ContainsCase{"file", false, B_ANY_NODE, true},
	ContainsCase{"file", false, B_FILE_NODE, true},
	ContainsCase{"file", false, B_DIRECTORY_NODE, false},
	ContainsCase{"sub", false, B_DIRECTORY_NODE, true},
	ContainsCase{"sub/deep", false, B_FILE_NODE, true},
	ContainsCase{"sublink", false, B_DIRECTORY_NODE, false},
	ContainsCase{"sublink", false, B_SYMLINK_NODE, true},
	ContainsCase{"missing", false, B_ANY_NODE, false},
	ContainsCase{"", false, B_ANY_NODE, false},
	ContainsCase{"sub/deep", true, B_ANY_NODE, true},
	ContainsCase{"../", true, B_ANY_NODE, false}));

TEST_F(DirectoryTest, Contains_AbsolutePathOutsideIsNotContained)
{
	EXPECT_FALSE(fDirectory.Contains("/etc"));
	// A folder does not contain itself.
	EXPECT_FALSE(fDirectory.Contains(fFolder.Path().c_str()));
	BEntry deep((fFolder / "sub/deep").c_str());
	EXPECT_TRUE(fDirectory.Contains(&deep, B_FILE_NODE));
}

TEST_F(DirectoryTest, FindEntry_ReportsMissingEntriesAndKeepsLinks)
{
	BEntry entry;
	EXPECT_EQ(fDirectory.FindEntry("missing", &entry), B_ENTRY_NOT_FOUND);
	// After a failed search the entry is unset, so it cannot be mistaken for a result.
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

	ASSERT_EQ(fDirectory.FindEntry("sublink", &entry), B_OK);
	EXPECT_TRUE(entry.IsSymLink());
	// The third argument asks for links to be followed: the same name now gives the folder instead
	// of the link.
	ASSERT_EQ(fDirectory.FindEntry("sublink", &entry, true), B_OK);
	EXPECT_TRUE(entry.IsDirectory());

	ASSERT_EQ(symlink("nowhere", (fFolder / "dangling").c_str()), 0);
	EXPECT_EQ(fDirectory.FindEntry("dangling", &entry), B_OK);
	// The dangling link is found as an entry, but following it fails because its target is
	// missing.
	EXPECT_EQ(fDirectory.FindEntry("dangling", &entry, true), B_ENTRY_NOT_FOUND);
}

TEST_F(DirectoryTest, CreateDirectoryAndFile)
{
	BDirectory created;
	ASSERT_EQ(fDirectory.CreateDirectory("new", &created), B_OK);
	EXPECT_EQ(created.InitCheck(), B_OK);
	EXPECT_TRUE(fDirectory.Contains("new", B_DIRECTORY_NODE));
	EXPECT_EQ(fDirectory.CreateDirectory("new", nullptr), B_FILE_EXISTS);
	// CreateDirectory makes one level and needs the parent to exist, unlike create_directory
	// further down.
	EXPECT_EQ(fDirectory.CreateDirectory("missing/new", nullptr), B_ENTRY_NOT_FOUND);

	BFile file;
	ASSERT_EQ(created.CreateFile("f", &file), B_OK);
	EXPECT_TRUE(file.IsWritable());
	// With true as third argument an existing file is an error; without it, as in the next line,
	// the file is accepted, and the null pointer means that no open file is wanted.
	EXPECT_EQ(created.CreateFile("f", &file, true), B_FILE_EXISTS);
	EXPECT_EQ(created.CreateFile("f", nullptr), B_OK);
}

TEST_F(DirectoryTest, GetNextEntry_ListsEveryEntryOnce)
{
	std::set<std::string> names;
	BEntry entry;
	status_t status;
	while ((status = fDirectory.GetNextEntry(&entry)) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		ASSERT_EQ(entry.GetName(name), B_OK);
		// insert reports false for a name already in the set, which catches an entry listed twice.
		EXPECT_TRUE(names.insert(name).second) << name;
	}
	// The loop stops on any error, so this tells the normal end of the listing from a real
	// failure.
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
	EXPECT_EQ(names, (std::set<std::string>{"file", "sub", "sublink"}));

	// Counting does not move the listing; rewinding starts it again.
	EXPECT_EQ(fDirectory.CountEntries(), 3);
	EXPECT_EQ(fDirectory.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(fDirectory.Rewind(), B_OK);
	EXPECT_EQ(fDirectory.GetNextEntry(&entry), B_OK);
	EXPECT_EQ(fDirectory.CountEntries(), 3);
	int32 remaining = 0;
	while (fDirectory.GetNextEntry(&entry) == B_OK)
		remaining++;
	// One of the three entries was read before the count, so 3 - 1 = 2 must be left; a count that
	// moved the position would change this.
	EXPECT_EQ(remaining, 2);

	entry_ref ref;
	// The loop above ran to the end, so GetNextRef needs a fresh start.
	fDirectory.Rewind();
	ASSERT_EQ(fDirectory.GetNextRef(&ref), B_OK);
	EXPECT_TRUE(BEntry(&ref).Exists());
}

TEST_F(DirectoryTest, EmptyFolder_HasNoEntries)
{
	BDirectory empty;
	ASSERT_EQ(fDirectory.CreateDirectory("empty", &empty), B_OK);
	EXPECT_EQ(empty.CountEntries(), 0);
	BEntry entry;
	EXPECT_EQ(empty.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
}

TEST_F(DirectoryTest, CreateDirectoryFunction_MakesEveryLevel)
{
	std::string deep = fFolder / "a/b/c";
	ASSERT_EQ(create_directory(deep.c_str(), 0700), B_OK);
	// 0700 has no group or other bits, so a usual umask such as 022 does not change it; this
	// fixture sets no umask of its own.
	EXPECT_EQ(PermissionsOf(deep), 0700u);
	// Folders that already exist count as success, so the call can be repeated.
	EXPECT_EQ(create_directory(deep.c_str(), 0700), B_OK);
	EXPECT_EQ(create_directory((fFolder / "file/x").c_str(), 0700), B_NOT_A_DIRECTORY);
}

}  // namespace
