/*
 * Checks that a file written through BAtomicFile either replaces its target as a whole or leaves
 * it as it was. The fixture puts one finished settings file in a temporary folder; the tests write
 * new text, commit or not, and then compare what is on disk. Several also count the folder's
 * entries, so that a leftover temporary file shows up. The two tests that break a save halfway run
 * it in a forked child, which reports through its wait status while the parent inspects the folder
 * both share.
 */
#include <AtomicFile.h>
#include <Directory.h>

#include "FileHelpers.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class AtomicFileTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.IsValid());
		// A fixed umask makes the expected permissions hold on every machine: 0644 & ~022 is still
		// 0644.
		fOldMask = umask(022);
		fTarget = fFolder / "settings";
		ASSERT_TRUE(WriteWholeFile(fTarget, "old settings, whole", 0644));
	}

	void TearDown() override
	{
		// The hook belongs to the class, not to one object, so it would outlast the test that set
		// it.
		BAtomicFile::SetBeforeRenameHookForTesting(nullptr);
		umask(fOldMask);
	}

	int32 EntriesInFolder() const { return BDirectory(fFolder.Path().c_str()).CountEntries(); }

	// Runs `body` in a child process; returns its wait status.
	template <typename Body>
	int RunInChild(Body body)
	{
		pid_t child = fork();
		if (child == 0) {
			body();
			// _exit ends the child here; returning would run the rest of the test a second time in
			// the copy.
			_exit(0);
		}
		int status = 0;
		waitpid(child, &status, 0);
		return status;
	}

	TemporaryFolder fFolder;
	std::string fTarget;
	mode_t fOldMask = 0;
};

TEST_F(AtomicFileTest, Commit_ReplacesTheTargetWithOwnerOnlyFile)
{
	BAtomicFile file(fTarget.c_str(), B_OWNER_ONLY_FILE_PERMISSIONS);
	ASSERT_EQ(file.InitCheck(), B_OK);
	std::string temporary = file.TemporaryPath();
	// rfind from position 0 can match only at the start, so this is a prefix check. It also shows
	// that the temporary file lies beside the target, where a rename can replace it in one step.
	EXPECT_EQ(temporary.rfind(fTarget + ".", 0), 0u) << temporary;
	ASSERT_EQ(file.WriteExactly("new settings", 12), B_OK);
	EXPECT_EQ(ReadWholeFile(fTarget), "old settings, whole");

	ASSERT_EQ(file.Commit(), B_OK);
	EXPECT_EQ(ReadWholeFile(fTarget), "new settings");
	// The old file had 0644, so the permissions come from the new file and not from the one
	// replaced.
	EXPECT_EQ(PermissionsOf(fTarget), 0600u);
	EXPECT_FALSE(PathExists(temporary));
	EXPECT_EQ(EntriesInFolder(), 1);
	// A commit uses the object up: a second one reports B_NO_INIT.
	EXPECT_EQ(file.InitCheck(), B_NO_INIT);
	EXPECT_EQ(file.Commit(), B_NO_INIT);
}

TEST_F(AtomicFileTest, WithoutCommit_TheTargetStaysAndTheTemporaryFileGoes)
{
	std::string temporary;
	{
		// The inner block ends the object's life without a commit, so its destructor has to remove
		// the temporary file.
		BAtomicFile file(fTarget.c_str());
		ASSERT_EQ(file.InitCheck(), B_OK);
		temporary = file.TemporaryPath();
		ASSERT_EQ(file.WriteExactly("half", 4), B_OK);
		EXPECT_TRUE(PathExists(temporary));
	}
	EXPECT_FALSE(PathExists(temporary));
	EXPECT_EQ(ReadWholeFile(fTarget), "old settings, whole");
	EXPECT_EQ(EntriesInFolder(), 1);
}

TEST_F(AtomicFileTest, Commit_CreatesAMissingTarget)
{
	std::string fresh = fFolder / "fresh";
	BAtomicFile file(fresh.c_str());
	ASSERT_EQ(file.WriteExactly("x", 1), B_OK);
	ASSERT_EQ(file.Commit(), B_OK);
	EXPECT_EQ(ReadWholeFile(fresh), "x");
	EXPECT_EQ(PermissionsOf(fresh), 0644u);
}

TEST_F(AtomicFileTest, SetTo_FailsWithoutTheFolder)
{
	BAtomicFile file((fFolder / "missing/settings").c_str());
	EXPECT_EQ(file.InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_LT(file.Write("x", 1), 0);
	// Commit repeats the error from opening instead of a general B_NO_INIT.
	EXPECT_EQ(file.Commit(), B_ENTRY_NOT_FOUND);
}

TEST_F(AtomicFileTest, TwoWritersAtOnce_UseTheirOwnTemporaryFiles)
{
	BAtomicFile first(fTarget.c_str());
	BAtomicFile second(fTarget.c_str());
	ASSERT_EQ(first.InitCheck(), B_OK);
	ASSERT_EQ(second.InitCheck(), B_OK);
	EXPECT_STRNE(first.TemporaryPath(), second.TemporaryPath());
	ASSERT_EQ(first.WriteExactly("first", 5), B_OK);
	ASSERT_EQ(second.WriteExactly("second", 6), B_OK);
	ASSERT_EQ(first.Commit(), B_OK);
	ASSERT_EQ(second.Commit(), B_OK);
	// The last commit wins, and neither writer disturbs the other's unfinished text.
	EXPECT_EQ(ReadWholeFile(fTarget), "second");
	EXPECT_EQ(EntriesInFolder(), 1);
}

TEST_F(AtomicFileTest, Commit_ReplacesALinkInsteadOfWritingThroughIt)
{
	std::string elsewhere = fFolder / "elsewhere";
	ASSERT_TRUE(WriteWholeFile(elsewhere, "must stay"));
	std::string link = fFolder / "link";
	ASSERT_EQ(symlink("elsewhere", link.c_str()), 0);

	BAtomicFile file(link.c_str());
	ASSERT_EQ(file.WriteExactly("new", 3), B_OK);
	ASSERT_EQ(file.Commit(), B_OK);
	EXPECT_EQ(ReadWholeFile(elsewhere), "must stay");
	struct stat status;
	// lstat looks at the link's own entry; stat would report a regular file even if the link were
	// still there.
	ASSERT_EQ(lstat(link.c_str(), &status), 0);
	EXPECT_TRUE(S_ISREG(status.st_mode));
	EXPECT_EQ(ReadWholeFile(link), "new");
}

TEST_F(AtomicFileTest, FailedWrite_MakesCommitFailAndKeepsTheTarget)
{
	// A file size limit makes the second write fail with EFBIG.
	int status = RunInChild([this] {
		// By default SIGXFSZ would kill the child; ignored, it lets the write return an error.
		signal(SIGXFSZ, SIG_IGN);
		// The limit is 8 bytes: the first write ends at 4, the second would end at 12.
		struct rlimit limit = {8, 8};
		setrlimit(RLIMIT_FSIZE, &limit);
		BAtomicFile file(fTarget.c_str());
		if (file.WriteExactly("1234", 4) != B_OK)
			_exit(2);
		if (file.WriteExactly("56789abc", 8) == B_OK)
			_exit(3);
		// Exit status 0 means that Commit failed as expected. The destructor does not run after
		// _exit, so the temporary file must be gone by then for the entry count below to be 1.
		_exit(file.Commit() == B_OK ? 4 : 0);
	});
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(ReadWholeFile(fTarget), "old settings, whole");
	EXPECT_EQ(EntriesInFolder(), 1);
}

TEST_F(AtomicFileTest, KilledBeforeTheRename_TheOldFileIsWhole)
{
	int status = RunInChild([this] {
		// Set in the child, the hook leaves the parent's copy of the class untouched.
		BAtomicFile::SetBeforeRenameHookForTesting([] { raise(SIGKILL); });
		BAtomicFile file(fTarget.c_str());
		std::string big(1 << 20, 'n');
		if (file.WriteExactly(big.data(), big.size()) != B_OK)
			_exit(2);
		(void)file.Commit();
		_exit(3);
	});
	ASSERT_TRUE(WIFSIGNALED(status));
	EXPECT_EQ(WTERMSIG(status), SIGKILL);
	// The entries are not counted here, because a killed process cannot remove its temporary file.
	EXPECT_EQ(ReadWholeFile(fTarget), "old settings, whole");
}

}  // namespace
