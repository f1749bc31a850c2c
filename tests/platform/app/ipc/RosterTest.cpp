/*
 * Exercises be_roster's lookup, launch and single-launch behaviour with real helper processes. Two
 * sources of knowledge are played against each other: install records, small files that hold a
 * program's path in the user's and the system's data folders, and sockets in the runtime folder,
 * on which a running program answers for its signature. The fixture points both at temporary
 * folders before a test body runs. The tests then plant records or start helpers, and read the
 * outcome from the roster's answers, the lines the helpers print and the messages the recorder
 * receives.
 */
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <Roster.h>

#include <OS.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "IpcTestSupport.h"

namespace {

// The slash is written as %2F so that the name stays one path component. Install records and the
// helper's socket file both go by it.
const char* kRecordName = "application%2Fx-vnd.OwlTalk-IpcHelper";

// Points the user's data directory and the system's data directories at
// folders inside the test's runtime folder.
class DataFolders {
public:
	explicit DataFolders(const std::string& root)
		:
		fUser(root + "/data-home"),
		fSystemFirst(root + "/share-first"),
		fSystemSecond(root + "/share-second")
	{
		setenv("XDG_DATA_HOME", fUser.c_str(), 1);
		// No record is written under the relative entry; the search has to get past it to reach
		// the two absolute folders.
		setenv("XDG_DATA_DIRS", ("relative/share:" + fSystemFirst + ":" + fSystemSecond).c_str(),
			1);
	}
	~DataFolders()
	{
		unsetenv("XDG_DATA_HOME");
		unsetenv("XDG_DATA_DIRS");
	}

	// Writes a record as the install step does.
	static void WriteRecord(const std::string& share, const std::string& content)
	{
		// An ofstream does not create missing folders, and the tests delete them between cases.
		// The temporary stream closes at the end of its statement, so the record is complete
		// before a lookup reads it.
		std::filesystem::create_directories(share + "/owltalk/applications");
		std::ofstream(share + "/owltalk/applications/" + kRecordName) << content;
	}

	std::string fUser;
	std::string fSystemFirst;
	std::string fSystemSecond;
};


// A ref that does not resolve gives an empty string, so a comparison with a real path fails
// cleanly.
std::string PathOf(const entry_ref& ref)
{
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : "";
}


std::string Canonical(const std::string& path)
{
	// With an error code the call does not throw; a path that cannot be resolved comes back empty.
	std::error_code ignored;
	return std::filesystem::canonical(path, ignored).string();
}


// Waits for a process that is not our child to end.
bool WaitForEnd(pid_t process, int timeoutMilliseconds = 10000)
{
	// waitpid works for children alone, so this takes a pidfd, which polls as readable once the
	// process terminates. ESRCH means that the process is already gone, which counts as ended.
	int handle = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
	if (handle < 0)
		return errno == ESRCH;
	pollfd waitFor = { handle, POLLIN, 0 };
	bool ended = poll(&waitFor, 1, timeoutMilliseconds) == 1;
	close(handle);
	return ended;
}


class RosterTest : public ServedRecorderTest {
protected:
	// The base class is built first, so the runtime folder's path is there when fData takes it.
	RosterTest() : fData(fRuntime.Path()) {}

	std::string HelperPath() const { return Canonical(ipc_test_helper_path()); }

	DataFolders fData;
};

} // namespace


TEST_F(RosterTest, IsRunning_FollowsTheProcessAndSeesThroughAStaleSocket)
{
	EXPECT_FALSE(be_roster->IsRunning(kHelperSignature));

	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));
	EXPECT_TRUE(be_roster->IsRunning(kHelperSignature));
	EXPECT_EQ(helper.Process(), be_roster->TeamFor(kHelperSignature));

	// Killed: its socket file stays behind, but nobody answers on it.
	helper.Kill(SIGKILL);
	// Kill returns before the process is gone; without this wait the helper might still answer the
	// checks below.
	helper.Wait();
	std::string socket = fRuntime.SocketFolder() + "/" + kRecordName;
	struct stat info;
	// Proves that the file is still there, so the false answer that follows cannot come from a
	// missing socket.
	EXPECT_EQ(0, lstat(socket.c_str(), &info));
	EXPECT_FALSE(be_roster->IsRunning(kHelperSignature));
	status_t status;
	BMessenger gone(kHelperSignature, -1, &status);
	EXPECT_EQ(B_APP_NOT_RUNNING, status);

	// The next start takes the name over and is reachable by it.
	ChildProcess next;
	ASSERT_TRUE(StartHelper(next));
	EXPECT_EQ(next.Process(), be_roster->TeamFor(kHelperSignature));
	BMessage mark('mark');
	mark.AddInt32("index", 1);
	ASSERT_EQ(B_OK, BMessenger(kHelperSignature).SendMessage(&mark));
	EXPECT_TRUE(next.WaitForLine("got mark 1"));

	// A clean quit removes the sockets it made.
	next.CloseInput();
	EXPECT_EQ(0, next.Wait());
	EXPECT_NE(0, lstat(socket.c_str(), &info));
	EXPECT_FALSE(be_roster->IsRunning(kHelperSignature));
}


TEST_F(RosterTest, FindApp_UsesTheFirstUsableInstallRecord)
{
	std::string helper = HelperPath();
	std::string notExecutable = fRuntime.Path() + "/plain-file";
	std::ofstream(notExecutable) << "text";

	struct Case {
		const char* name;
		std::string userRecord;       // empty: none (written with RegisterApp otherwise)
		std::string firstShare;       // record contents in the first system folder
		std::string secondShare;
		status_t result;
	};
	// Folders are searched in the order user, first, second. In "unusable records are passed over"
	// the first folder names a file without execute permission, so the search goes on to the
	// second and finds the helper. Record contents count with or without the final newline.
	const Case cases[] = {
		{ "nothing recorded", "", "", "", B_ENTRY_NOT_FOUND },
		{ "user record", helper, "", "", B_OK },
		{ "installed record", "", "", helper + "\n", B_OK },
		{ "user record comes first", helper, "/bin/true\n", "", B_OK },
		{ "unusable records are passed over", "", notExecutable + "\n", helper, B_OK },
		{ "relative path", "", "ipc_test_helper\n", "", B_ENTRY_NOT_FOUND },
		{ "missing file", "", "/nonexistent/program\n", "", B_ENTRY_NOT_FOUND },
	};
	for (const Case& testCase : cases) {
		SCOPED_TRACE(testCase.name);
		// Records left from the case before would answer for this one: the user record of the
		// second case would hide the installed record of the third.
		std::filesystem::remove_all(fData.fUser);
		std::filesystem::remove_all(fData.fSystemFirst);
		std::filesystem::remove_all(fData.fSystemSecond);
		if (!testCase.userRecord.empty()) {
			ASSERT_EQ(B_OK, be_roster->RegisterApp(kHelperSignature,
				testCase.userRecord.c_str()));
		}
		if (!testCase.firstShare.empty())
			DataFolders::WriteRecord(fData.fSystemFirst, testCase.firstShare);
		if (!testCase.secondShare.empty())
			DataFolders::WriteRecord(fData.fSystemSecond, testCase.secondShare);

		entry_ref ref;
		EXPECT_EQ(testCase.result, be_roster->FindApp(kHelperSignature, &ref));
		if (testCase.result == B_OK) {
			EXPECT_EQ(helper, PathOf(ref));
		}
	}

	// RegisterApp refuses such a file at once, while a record written by hand can still name it,
	// which is why FindApp is tested with one above.
	EXPECT_EQ(B_BAD_VALUE, be_roster->RegisterApp(kHelperSignature, notExecutable.c_str()));
	EXPECT_EQ(B_BAD_VALUE, be_roster->RegisterApp("", helper.c_str()));
}


TEST_F(RosterTest, FindApp_OfARunningProgramIsItsOwnExecutable)
{
	// The record says another program; the running one answers for itself.
	ASSERT_EQ(B_OK, be_roster->RegisterApp(kHelperSignature, "/bin/true"));
	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));

	entry_ref ref;
	ASSERT_EQ(B_OK, be_roster->FindApp(kHelperSignature, &ref));
	EXPECT_EQ(HelperPath(), PathOf(ref));

	BMessage find('find');
	find.AddString("signature", kHelperSignature);
	ASSERT_EQ(B_OK, BMessenger(kHelperSignature).SendMessage(&find));
	std::string line;
	ASSERT_TRUE(helper.WaitForLine("found", &line));
	EXPECT_EQ("found 0 " + HelperPath(), line);
}


TEST_F(RosterTest, Launch_StartsTheInstalledProgramWithoutArguments)
{
	ASSERT_EQ(B_OK, be_roster->RegisterApp(kHelperSignature, HelperPath().c_str()));
	// Launch passes no arguments here, so the helper's signature and the receiver of its report
	// travel in the environment.
	setenv("OWLTALK_IPC_HELPER_SIGNATURE", kHelperSignature, 1);
	setenv("OWLTALK_IPC_REPORT_TO", kTestSignature, 1);

	team_id team = -1;
	ASSERT_EQ(B_OK, be_roster->Launch(kHelperSignature, &team));
	ASSERT_GT(team, 0);
	ASSERT_TRUE(fRecorder->WaitFor(1, 'up!!'));
	BMessage up = fRecorder->Messages('up!!')[0];
	EXPECT_EQ(team, up.GetInt32("team", -1));
	EXPECT_EQ(HelperPath(), up.GetString("executable", ""));
	EXPECT_TRUE(be_roster->IsRunning(kHelperSignature));
	EXPECT_EQ(team, be_roster->TeamFor(kHelperSignature));
	// Detached: it is not this process's child.
	EXPECT_NE(getpid(), [team] {
		// The fields of stat begin with process id, name in parentheses, state and parent id, so
		// three are skipped. This holds while the program's name contains no space.
		std::ifstream status("/proc/" + std::to_string(team) + "/stat");
		std::string skip;
		pid_t parent = 0;
		status >> skip >> skip >> skip >> parent;
		return parent;
	}());

	// SIGTERM quits it like a normal quit, which takes its socket away.
	ASSERT_EQ(0, kill(team, SIGTERM));
	ASSERT_TRUE(WaitForEnd(team));
	EXPECT_FALSE(be_roster->IsRunning(kHelperSignature));
	unsetenv("OWLTALK_IPC_HELPER_SIGNATURE");
	unsetenv("OWLTALK_IPC_REPORT_TO");
}


TEST_F(RosterTest, Launch_ReportsWhatCannotBeStarted)
{
	EXPECT_EQ(B_ENTRY_NOT_FOUND, be_roster->Launch("application/x-vnd.OwlTalk-NotInstalled"));

	// Executable by its mode, but no program the system can run.
	std::string broken = fRuntime.Path() + "/broken-program";
	// The literal is split because a hex escape takes in all hex digits that follow, and the E
	// would become part of it.
	std::ofstream(broken) << "\x7f" "ELF but not really";
	chmod(broken.c_str(), 0755);
	// Registering succeeds because the file has its execute bits; the failure shows up first in
	// Launch.
	ASSERT_EQ(B_OK, be_roster->RegisterApp(kHelperSignature, broken.c_str()));
	EXPECT_NE(B_OK, be_roster->Launch(kHelperSignature));
	EXPECT_FALSE(be_roster->IsRunning(kHelperSignature));
}


TEST_F(RosterTest, SingleLaunch_SecondStartTellsTheFirstAndExitsWithZero)
{
	ChildProcess first;
	ASSERT_TRUE(StartHelper(first, "single"));

	ChildProcess second;
	ASSERT_TRUE(second.Start({ ipc_test_helper_path(), "single", kHelperSignature }));
	pid_t secondProcess = second.Process();
	EXPECT_TRUE(second.WaitForLine("handed over"));
	EXPECT_EQ(0, second.Wait());
	// The message the second start gave (it carries that process's id).
	std::string line;
	ASSERT_TRUE(first.WaitForLine("got shw!", &line));
	EXPECT_EQ("got shw! " + std::to_string(secondProcess), line);
	EXPECT_EQ(first.Process(), be_roster->TeamFor(kHelperSignature));
}


TEST_F(RosterTest, SingleLaunch_OfSeveralAtOnceLeavesOneRunning)
{
	const int kStarts = 5;
	std::vector<std::unique_ptr<ChildProcess>> starts;
	for (int index = 0; index < kStarts; index++) {
		starts.push_back(std::make_unique<ChildProcess>());
		ASSERT_TRUE(starts.back()->Start({ ipc_test_helper_path(), "single", kHelperSignature }));
	}

	ChildProcess* running = nullptr;
	int handedOver = 0;
	for (auto& start : starts) {
		std::string line;
		ASSERT_TRUE(start->ReadLine(&line));
		// rfind with position 0 tests whether the line starts with "ready".
		if (line.rfind("ready", 0) == 0) {
			EXPECT_EQ(nullptr, running) << "two copies run";
			running = start.get();
		} else {
			EXPECT_EQ("handed over", line);
			EXPECT_EQ(0, start->Wait());
			handedOver++;
		}
	}
	ASSERT_NE(nullptr, running);
	EXPECT_EQ(kStarts - 1, handedOver);
	// Of five starts one prints "ready" and four hand over, so the survivor must report four
	// messages.
	for (int index = 0; index < handedOver; index++)
		EXPECT_TRUE(running->WaitForLine("got shw!"));
}
