/*
 * Checks BEntry and entry_ref, which name a place in a folder whether or not something is there.
 * The fixture lays out a file, a folder and three links, one of them dangling. A table first asks
 * what kind each entry is; later tests follow links, go up to the parent, turn paths into refs and
 * back, and remove, rename and move entries. Results are compared with the disk through POSIX
 * helpers, so a wrong answer from the class cannot confirm itself.
 */
#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include "FileHelpers.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// file, dir, link-to-file, link-to-dir, dangling link.
class EntryTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.IsValid());
		ASSERT_TRUE(WriteWholeFile(fFolder / "file", "data"));
		ASSERT_EQ(mkdir((fFolder / "dir").c_str(), 0755), 0);
		// The link targets are relative, so they resolve inside the temporary folder wherever that
		// lies.
		ASSERT_EQ(symlink("file", (fFolder / "filelink").c_str()), 0);
		ASSERT_EQ(symlink("dir", (fFolder / "dirlink").c_str()), 0);
		ASSERT_EQ(symlink("nowhere", (fFolder / "dangling").c_str()), 0);
	}

	std::string At(const char* leaf) const { return fFolder / leaf; }

	TemporaryFolder fFolder;
};

// The answers expected from the four questions about one entry, asked without following links.
struct KindCase {
	const char* leaf;
	bool exists;
	bool isFile;
	bool isDirectory;
	bool isLink;
};

class EntryKindTest : public EntryTest, public testing::WithParamInterface<KindCase> {};

TEST_P(EntryKindTest, WithoutTraverse_LooksAtTheEntryItself)
{
	const KindCase& test = GetParam();
	BEntry entry(At(test.leaf).c_str());
	// This holds for the missing leaf too: an entry is valid as soon as its folder exists, and
	// Exists answers separately.
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_EQ(entry.Exists(), test.exists);
	EXPECT_EQ(entry.IsFile(), test.isFile);
	EXPECT_EQ(entry.IsDirectory(), test.isDirectory);
	EXPECT_EQ(entry.IsSymLink(), test.isLink);
}

// The dangling link exists, since the link itself is there; a link is neither file nor folder,
// whatever it leads to.
INSTANTIATE_TEST_SUITE_P(Kinds, EntryKindTest, testing::Values(
	KindCase{"file", true, true, false, false},
	KindCase{"dir", true, false, true, false},
	KindCase{"filelink", true, false, false, true},
	KindCase{"dirlink", true, false, false, true},
	KindCase{"dangling", true, false, false, true},
	KindCase{"missing", false, false, false, false}));

TEST_F(EntryTest, Traverse_FollowsLinksToTheirTarget)
{
	BEntry file(At("filelink").c_str(), true);
	ASSERT_EQ(file.InitCheck(), B_OK);
	EXPECT_TRUE(file.IsFile());
	BPath path;
	ASSERT_EQ(file.GetPath(&path), B_OK);
	// The path is that of the target; the name of the link is gone after following it.
	EXPECT_EQ(std::string(path.Path()), At("file"));

	BEntry dir(At("dirlink").c_str(), true);
	EXPECT_TRUE(dir.IsDirectory());

	BEntry dangling(At("dangling").c_str(), true);
	EXPECT_EQ(dangling.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, SetTo_NeedsAnExistingFolder)
{
	EXPECT_EQ(BEntry(At("missing/leaf").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	// A file in the place of a folder gives a different error from a folder that is missing.
	EXPECT_EQ(BEntry(At("file/leaf").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	// The cast picks the path constructor, since a bare nullptr would fit several pointer types.
	EXPECT_EQ(BEntry(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BEntry("/").InitCheck(), B_OK);
}

TEST_F(EntryTest, NameAndParent)
{
	BEntry entry(At("dir").c_str());
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, "dir");

	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	BPath parentPath(&parent);
	EXPECT_EQ(std::string(parentPath.Path()), fFolder.Path());

	BDirectory parentDir;
	ASSERT_EQ(entry.GetParent(&parentDir), B_OK);
	EXPECT_TRUE(parentDir.Contains("dir", B_DIRECTORY_NODE));

	// The root has no folder above it, so asking for its parent fails.
	EXPECT_EQ(BEntry("/").GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, Ref_LeadsBackToTheSameEntry)
{
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(At("file").c_str(), &ref), B_OK);
	EXPECT_STREQ(ref.name, "file");
	struct stat folderStatus;
	ASSERT_EQ(stat(fFolder.Path().c_str(), &folderStatus), 0);
	// The ref holds the device and inode of the folder that contains the entry, not those of the
	// file itself.
	EXPECT_EQ(ref.device, folderStatus.st_dev);
	EXPECT_EQ(ref.directory, folderStatus.st_ino);

	entry_ref copy = ref;
	EXPECT_EQ(copy, ref);
	// The entry and the path are built from the copy, which shows that copying a ref loses nothing
	// needed to resolve it.
	BEntry entry(&copy);
	ASSERT_EQ(entry.InitCheck(), B_OK);
	BPath path(&copy);
	EXPECT_EQ(std::string(path.Path()), At("file"));

	// A ref for an entry that does not exist yet is fine; its folder counts.
	entry_ref future;
	EXPECT_EQ(get_ref_for_path(At("not-yet").c_str(), &future), B_OK);
	EXPECT_FALSE(BEntry(&future).Exists());
}

TEST_F(EntryTest, Ref_FailsOnceItsFolderIsReplaced)
{
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(At("dir/inner").c_str(), &ref), B_OK);
	// The old folder is moved, not deleted, so its inode number stays in use and the new dir must
	// get another one. The path is the same as before, but the ref has to notice that the folder
	// behind it is not.
	ASSERT_EQ(rename(At("dir").c_str(), At("moved").c_str()), 0);
	ASSERT_EQ(mkdir(At("dir").c_str(), 0755), 0);
	EXPECT_EQ(BEntry(&ref).InitCheck(), B_ENTRY_NOT_FOUND);

	// Made by hand, without a location: cannot be resolved here.
	entry_ref bare(ref.device, ref.directory, "inner");
	EXPECT_EQ(BEntry(&bare).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, Remove_TakesTheEntryNotWhatALinkPointsAt)
{
	BEntry link(At("filelink").c_str());
	ASSERT_EQ(link.Remove(), B_OK);
	EXPECT_FALSE(PathExists(At("filelink")));
	// The file behind the link keeps its contents: Remove took the link alone.
	EXPECT_EQ(ReadWholeFile(At("file")), "data");

	BEntry dir(At("dir").c_str());
	ASSERT_TRUE(WriteWholeFile(At("dir/inside"), "x"));
	// A folder with something in it is refused, and the same object can remove it once it is
	// empty.
	EXPECT_EQ(dir.Remove(), B_DIRECTORY_NOT_EMPTY);
	ASSERT_EQ(unlink(At("dir/inside").c_str()), 0);
	EXPECT_EQ(dir.Remove(), B_OK);
	EXPECT_FALSE(dir.Exists());
}

TEST_F(EntryTest, Rename_RefusesToClobberUnlessAsked)
{
	ASSERT_TRUE(WriteWholeFile(At("other"), "other"));
	BEntry entry(At("file").c_str());

	EXPECT_EQ(entry.Rename("other"), B_FILE_EXISTS);
	// A refused rename must leave both files as they were, so both are read back.
	EXPECT_EQ(ReadWholeFile(At("file")), "data");
	EXPECT_EQ(ReadWholeFile(At("other")), "other");

	// With true as second argument the existing file is replaced: other now holds "data" and the
	// old name is gone.
	ASSERT_EQ(entry.Rename("other", true), B_OK);
	EXPECT_EQ(ReadWholeFile(At("other")), "data");
	EXPECT_FALSE(PathExists(At("file")));

	// The entry follows the file.
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_STREQ(name, "other");

	BDirectory dir(At("dir").c_str());
	// MoveTo is given no new name, so the entry keeps "other", the one it got from the rename.
	ASSERT_EQ(entry.MoveTo(&dir), B_OK);
	EXPECT_EQ(ReadWholeFile(At("dir/other")), "data");
}

}  // namespace
