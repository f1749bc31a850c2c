// A process killed while it saves must leave the previous files whole. The
// child processes here die at the worst moment: after the new file is on the
// disk and before it is renamed into place.

#include "model/Profile.h"
#include "model/Userlist.h"

#include "ContactRows.h"
#include "SettingsFolder.h"

#include <AtomicFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> sRenamesBeforeKill{0};

void KillAtTheChosenRename()
{
	if (--sRenamesBeforeKill == 0)
		raise(SIGKILL);
}

class FaultInjectionTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fSettings.IsValid());
		Profile profile;
		profile.SetProfileName("p");
		profile.SetUIN(111);
		profile.SetPassword("old password");
		for (uint32 uin = 1; uin <= 2000; uin++)
			profile.GetUserlist()->Add(uin, "old", "contact", "", "Old", "", "");
		testing::internal::CaptureStderr();
		profile.Save();
		testing::internal::GetCapturedStderr();
		fOldSettings = ReadWholeFile(fSettings.File("p", "Profile"));
		fOldUserlist = ReadWholeFile(fSettings.File("p", "Userlist"));
		ASSERT_FALSE(fOldSettings.empty());
		ASSERT_FALSE(fOldUserlist.empty());
	}

	void TearDown() override { BAtomicFile::SetBeforeRenameHookForTesting(nullptr); }

	// Saves a changed profile in a child killed at its `renameNumber`-th
	// rename (1: the settings file, 2: the contact list).
	void SaveInAChildKilledAt(int renameNumber)
	{
		fflush(nullptr);
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			Profile profile;
			BString name("p");
			if (profile.Load(&name) != 0)
				_exit(2);
			profile.SetUIN(222);
			profile.SetPassword("new password");
			profile.GetUserlist()->Clear();
			for (uint32 uin = 5000; uin < 9000; uin++)
				profile.GetUserlist()->Add(uin, "new", "", "", "New", "", "");
			sRenamesBeforeKill = renameNumber;
			BAtomicFile::SetBeforeRenameHookForTesting(&KillAtTheChosenRename);
			profile.Save();
			_exit(3);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
		EXPECT_EQ(WTERMSIG(status), SIGKILL);
	}

	SettingsFolder fSettings;
	std::string fOldSettings;
	std::string fOldUserlist;
};

TEST_F(FaultInjectionTest, KilledWhileSavingTheProfile_OldFilesAreWhole)
{
	SaveInAChildKilledAt(1);
	EXPECT_EQ(ReadWholeFile(fSettings.File("p", "Profile")), fOldSettings);
	EXPECT_EQ(ReadWholeFile(fSettings.File("p", "Userlist")), fOldUserlist);

	Profile profile;
	BString name("p");
	ASSERT_EQ(profile.Load(&name), 0);
	EXPECT_EQ(profile.GetUIN(), 111u);
	EXPECT_STREQ(profile.GetPassword(), "old password");
	EXPECT_EQ(profile.GetUserlist()->GetList()->CountItems(), 2000);
}

TEST_F(FaultInjectionTest, KilledWhileWritingTheContactList_OldListIsWhole)
{
	SaveInAChildKilledAt(2);
	EXPECT_EQ(ReadWholeFile(fSettings.File("p", "Userlist")), fOldUserlist);

	Profile profile;
	BString name("p");
	ASSERT_EQ(profile.Load(&name), 0);
	// The settings file was already replaced, whole.
	EXPECT_EQ(profile.GetUIN(), 222u);
	std::vector<ContactRow> rows = RowsOf(*profile.GetUserlist());
	ASSERT_EQ(rows.size(), 2000u);
	EXPECT_EQ(rows.front().uin, 1u);
	EXPECT_EQ(rows.back().uin, 2000u);
}

TEST_F(FaultInjectionTest, FailedWrite_KeepsTheOldListAndReportsIt)
{
	fflush(nullptr);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Room for a few bytes only: the write fails with EFBIG.
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit limit = {64, 64};
		setrlimit(RLIMIT_FSIZE, &limit);
		Userlist userlist;
		for (uint32 uin = 1; uin <= 100; uin++)
			userlist.Add(uin, "new", "", "", "", "", "");
		BString name("p");
		if (userlist.Write(&name) != -2)
			_exit(4);
		// With the reason: the file would be too large.
		_exit(userlist.LastWriteError() == status_from_errno(EFBIG) ? 0 : 5);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(ReadWholeFile(fSettings.File("p", "Userlist")), fOldUserlist);
}

}  // namespace
