/*
 * Checks how BPath builds, tidies, splits, extends and compares path texts. Most cases need
 * nothing on disk, because doubled slashes and "." are removed from the text alone. Paths with
 * ".." and the normalize option do depend on real folders and links, so those tests build a
 * temporary tree first. Refusals are checked for the state they leave behind as well as for their
 * error: SetTo clears the path, while Append keeps it.
 */
#include <Path.h>

#include "FileHelpers.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

namespace {

// A folder, an optional leaf and the tidied text they should give together.
struct TidyCase {
	const char* dir;
	const char* leaf;
	const char* expected;
};

class PathTidyTest : public testing::TestWithParam<TidyCase> {};

TEST_P(PathTidyTest, SetTo_TidiesWithoutTouchingTheDisk)
{
	const TidyCase& test = GetParam();
	BPath path(test.dir, test.leaf);
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_STREQ(path.Path(), test.expected);
}

// A trailing slash goes, except for the root, which would otherwise become empty. An empty leaf
// adds nothing, so "/a/" with "" gives "/a".
INSTANTIATE_TEST_SUITE_P(Cases, PathTidyTest, testing::Values(
	TidyCase{"/a/b", nullptr, "/a/b"},
	TidyCase{"/a//b/", nullptr, "/a/b"},
	TidyCase{"/a/./b/.", nullptr, "/a/b"},
	TidyCase{"/", nullptr, "/"},
	TidyCase{"//", nullptr, "/"},
	TidyCase{"/a", "b/c", "/a/b/c"},
	TidyCase{"/a/", "", "/a"},
	TidyCase{"/no/such/folder", "leaf", "/no/such/folder/leaf"}));

TEST(PathTest, SetTo_MakesRelativePathsAbsolute)
{
	char cwd[PATH_MAX];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	BPath path("some/file");
	ASSERT_EQ(path.InitCheck(), B_OK);
	// A relative path is completed with the working directory of the process at the time of the
	// call.
	EXPECT_EQ(std::string(path.Path()), std::string(cwd) + "/some/file");
}

TEST(PathTest, SetTo_RefusesBadArguments)
{
	BPath path("/valid");
	EXPECT_EQ(path.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
	// The failed call also dropped "/valid": after an error there is no old path left to use by
	// mistake.
	EXPECT_EQ(path.Path(), nullptr);
	EXPECT_EQ(path.Leaf(), nullptr);
	EXPECT_EQ(path.SetTo(""), B_BAD_VALUE);
	// The leaf must be relative; an absolute one is refused and does not replace the folder.
	EXPECT_EQ(path.SetTo("/a", "/b"), B_BAD_VALUE);
	EXPECT_EQ(path.InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BPath().InitCheck(), B_NO_INIT);
}

TEST(PathTest, SetTo_RefusesPathsOfMaximumLength)
{
	// With the leading slash the path is one character longer than B_PATH_NAME_LENGTH.
	std::string longName(B_PATH_NAME_LENGTH, 'x');
	BPath path(("/" + longName).c_str());
	EXPECT_EQ(path.InitCheck(), B_NAME_TOO_LONG);
}

TEST(PathTest, SetTo_CanTakeItsOwnText)
{
	BPath path("/a/b");
	// The argument points into the object's own text, so SetTo must finish reading it before it
	// replaces or frees that text.
	ASSERT_EQ(path.SetTo(path.Path(), "c"), B_OK);
	EXPECT_STREQ(path.Path(), "/a/b/c");
}

TEST(PathTest, DotDot_IsResolvedOnDisk)
{
	TemporaryFolder folder;
	ASSERT_TRUE(folder.IsValid());
	ASSERT_EQ(mkdir((folder / "a").c_str(), 0755), 0);
	ASSERT_EQ(mkdir((folder / "a/b").c_str(), 0755), 0);

	BPath path((folder / "a/b/../c").c_str());
	ASSERT_EQ(path.InitCheck(), B_OK);
	// From a/b, ".." leads to a, so the result is a/c, although c does not exist: the last part
	// need not be there.
	EXPECT_EQ(std::string(path.Path()), folder / "a/c");

	BPath up((folder / "a/b/..").c_str());
	ASSERT_EQ(up.InitCheck(), B_OK);
	EXPECT_EQ(std::string(up.Path()), folder / "a");

	// The folder that ".." starts from must exist.
	BPath missing((folder / "gone/../c").c_str());
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(PathTest, Normalize_ResolvesLinksAboveTheLeafOnly)
{
	TemporaryFolder folder;
	ASSERT_EQ(mkdir((folder / "real").c_str(), 0755), 0);
	ASSERT_EQ(symlink("real", (folder / "link").c_str()), 0);
	// This link is relative to real, so it points at real/real, which does not exist. The path
	// below is still valid because the leaf is not followed.
	ASSERT_EQ(symlink("real", (folder / "real/leaflink").c_str()), 0);

	BPath path((folder / "link").c_str(), "leaflink", true);
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_EQ(std::string(path.Path()), folder / "real/leaflink");

	// Without normalizing, the link in the middle stays in the text.
	BPath unresolved((folder / "link").c_str(), "leaflink", false);
	EXPECT_EQ(std::string(unresolved.Path()), folder / "link/leaflink");
}

struct PartsCase {
	const char* path;
	const char* leaf;
	const char* parent;   // null: no parent
};

class PathPartsTest : public testing::TestWithParam<PartsCase> {};

TEST_P(PathPartsTest, LeafAndParent)
{
	const PartsCase& test = GetParam();
	BPath path(test.path);
	ASSERT_EQ(path.InitCheck(), B_OK);
	// The root has an empty leaf, not a null one; null is what a path in an error state gives.
	EXPECT_STREQ(path.Leaf(), test.leaf);
	BPath parent;
	if (test.parent == nullptr) {
		EXPECT_EQ(path.GetParent(&parent), B_ENTRY_NOT_FOUND);
	} else {
		ASSERT_EQ(path.GetParent(&parent), B_OK);
		EXPECT_STREQ(parent.Path(), test.parent);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, PathPartsTest, testing::Values(
	PartsCase{"/", "", nullptr},
	PartsCase{"/top", "top", "/"},
	PartsCase{"/a/b/c.txt", "c.txt", "/a/b"}));

TEST(PathTest, Append_AddsRelativePathsAndKeepsThePathOnRefusal)
{
	BPath path("/home/user");
	ASSERT_EQ(path.Append("OwlTalk/Profiles"), B_OK);
	EXPECT_STREQ(path.Path(), "/home/user/OwlTalk/Profiles");
	// An absolute path cannot be appended, and unlike a failed SetTo this leaves the old path in
	// place.
	EXPECT_EQ(path.Append("/etc"), B_BAD_VALUE);
	EXPECT_STREQ(path.Path(), "/home/user/OwlTalk/Profiles");
	// Null means nothing to add and counts as success.
	EXPECT_EQ(path.Append(nullptr), B_OK);
	EXPECT_STREQ(path.Path(), "/home/user/OwlTalk/Profiles");

	BPath unset;
	EXPECT_EQ(unset.Append("x"), B_BAD_VALUE);
}

TEST(PathTest, Equality_ComparesTheTidiedText)
{
	EXPECT_EQ(BPath("/a//b/"), BPath("/a/b"));
	EXPECT_TRUE(BPath("/a/b") == "/a/b");
	EXPECT_NE(BPath("/a/b"), BPath("/a/c"));
	// Two unset paths are equal, and an unset path differs from the root.
	EXPECT_EQ(BPath(), BPath());
	EXPECT_NE(BPath(), BPath("/"));
}

}  // namespace
