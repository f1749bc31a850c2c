// The real OwlTalk executable as a child process: it starts, runs, and on
// SIGTERM or SIGINT quits through B_QUIT_REQUESTED, saving its configuration;
// a second start hands over to the running one and ends at once.

#include <File.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string ProgramPath()
{
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	return std::string(binary != nullptr ? binary : ".") + "/app/OwlTalk";
}

// One run of the program with its standard error on a pipe.
class Program {
public:
	// `runtime`: the runtime folder to run with, else the tests' own.
	explicit Program(const std::string& settingsHome, const std::string& runtime = "")
	{
		int pipeFds[2];
		EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
		fErrors = pipeFds[0];
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
		std::vector<std::string> environment{"XDG_CONFIG_HOME=" + settingsHome,
			"HOME=" + settingsHome, "QT_QPA_PLATFORM=offscreen"};
		// The runtime folder where a running OwlTalk is found: the tests'
		// own, never the user's.
		if (!runtime.empty())
			environment.push_back("XDG_RUNTIME_DIR=" + runtime);
		else if (const char* inherited = std::getenv("XDG_RUNTIME_DIR"))
			environment.push_back(std::string("XDG_RUNTIME_DIR=") + inherited);
		std::vector<char*> envp;
		for (std::string& entry : environment)
			envp.push_back(entry.data());
		envp.push_back(nullptr);
		std::string path = ProgramPath();
		char* argv[] = {path.data(), nullptr};
		EXPECT_EQ(posix_spawn(&fPid, path.c_str(), &actions, nullptr, argv, envp.data()), 0)
			<< path;
		posix_spawn_file_actions_destroy(&actions);
		close(pipeFds[1]);
	}

	~Program()
	{
		if (fPid > 0 && !fExited) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		close(fErrors);
	}

	// Reads standard error until `text` shows up; false after `seconds`.
	bool WaitForTrace(const std::string& text, double seconds = 10)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (fTraces.find(text) == std::string::npos) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0)
				return false;
			pollfd fd{fErrors, POLLIN, 0};
			if (poll(&fd, 1, static_cast<int>(left)) <= 0)
				continue;
			char buffer[4096];
			ssize_t count = read(fErrors, buffer, sizeof(buffer));
			if (count <= 0)
				return fTraces.find(text) != std::string::npos;
			fTraces.append(buffer, static_cast<size_t>(count));
		}
		return true;
	}

	void Signal(int signal) { kill(fPid, signal); }

	// The exit status, or -1 when it has not ended within `seconds`.
	int WaitForExit(double seconds = 10)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < deadline) {
			int status = 0;
			pid_t done = waitpid(fPid, &status, WNOHANG);
			if (done == fPid) {
				fExited = true;
				WaitForTrace("\x01never", 0.2);   // collect what is left
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			}
			// Reading the pipe doubles as the pause between checks.
			WaitForTrace("\x01never", 0.05);
		}
		return -1;
	}

	const std::string& Traces() const { return fTraces; }

private:
	pid_t fPid = -1;
	int fErrors = -1;
	bool fExited = false;
	std::string fTraces;
};

class ProgramTest : public ::testing::TestWithParam<int> {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/owltalk-program-XXXXXX";
		fHome = mkdtemp(pattern);
	}
	void TearDown() override
	{
		std::error_code ignored;
		std::filesystem::remove_all(fHome, ignored);
	}
	std::string fHome;
};

}  // namespace

TEST_P(ProgramTest, QuitSignal_SavesTheConfigurationAndExitsCleanly)
{
	int quitSignal = GetParam();
	std::string configuration = fHome + "/OwlTalk/Config";
	{
		Program program(fHome);
		ASSERT_TRUE(program.WaitForTrace("OwlTalk::MessageReceived( OPEN_PROFILE_WIZARD )\n"))
			<< program.Traces();
		EXPECT_NE(program.Traces().find("Loading configuration from " + configuration + "\n"
			"First run, starting Profile Wizard...\n"
			"OwlTalk::ReadyToRun()\n"), std::string::npos) << program.Traces();
		program.Signal(quitSignal);
		EXPECT_EQ(program.WaitForExit(), 0) << program.Traces();
		EXPECT_NE(program.Traces().find("Saving configuration to " + configuration + "\n"),
			std::string::npos) << program.Traces();
	}
	std::ifstream file(configuration, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	BMessage saved;
	ASSERT_EQ(saved.Unflatten(bytes.data(), bytes.size()), B_OK);
	EXPECT_TRUE(saved.GetBool("iFirstRun", false));
	EXPECT_FALSE(saved.GetBool("iHideAtStart", true));
	EXPECT_STREQ(saved.GetString("iLastProfile", "absent"), "");

	// The second start reads what the first one saved.
	Program again(fHome);
	ASSERT_TRUE(again.WaitForTrace("OwlTalk::ReadyToRun()\n")) << again.Traces();
	again.Signal(quitSignal);
	EXPECT_EQ(again.WaitForExit(), 0) << again.Traces();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTest, ::testing::Values(SIGTERM, SIGINT),
	[](const ::testing::TestParamInfo<int>& info) {
		return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
	});

namespace {

// Every entry under `root` with its size and modification time.
std::map<std::string, std::pair<uintmax_t, int64_t>> Snapshot(const std::string& root)
{
	std::map<std::string, std::pair<uintmax_t, int64_t>> entries;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
		struct stat info;
		if (lstat(entry.path().c_str(), &info) != 0)
			continue;
		entries[entry.path().string()] = {uintmax_t(info.st_size),
			int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
	}
	return entries;
}

}  // namespace

TEST_F(ProgramTest, SecondStart_HandsOverAndExitsWithoutTouchingAFile)
{
	// A profile that opens hidden and stays offline.
	std::string profiles = fHome + "/OwlTalk/Profiles";
	std::filesystem::create_directories(profiles + "/Domowy");
	BMessage profile(0);
	profile.AddInt32("iAutoStatus", 1);
	profile.AddString("iProfileName", "Domowy");
	{
		BFile file((profiles + "/Domowy/Profile").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(profile.Flatten(&file), B_OK);
		BMessage configuration(0);
		configuration.AddBool("iFirstRun", false);
		configuration.AddBool("iHideAtStart", true);
		configuration.AddString("iLastProfile", "Domowy");
		BFile config((fHome + "/OwlTalk/Config").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
		ASSERT_EQ(configuration.Flatten(&config), B_OK);
	}

	Program first(fHome);
	ASSERT_TRUE(first.WaitForTrace("OwlTalk::MessageReceived( CONFIG_OK )\n")) << first.Traces();
	ASSERT_TRUE(first.WaitForTrace("MainWindow::")) << first.Traces();
	auto before = Snapshot(fHome);
	{
		Program second(fHome);
		EXPECT_EQ(second.WaitForExit(), 0) << second.Traces();
		// It never got as far as reading the configuration.
		EXPECT_EQ(second.Traces().find("Loading configuration"), std::string::npos)
			<< second.Traces();
	}
	EXPECT_TRUE(first.WaitForTrace("MainWindow::MessageReceived( SHOW_MAIN_WINDOW )\n"))
		<< first.Traces();
	EXPECT_EQ(Snapshot(fHome), before);

	first.Signal(SIGTERM);
	EXPECT_EQ(first.WaitForExit(), 0) << first.Traces();
}

namespace {

// A profile that opens hidden and stays offline, named in the
// configuration.
void MakeQuietProfile(const std::string& home)
{
	std::string profiles = home + "/OwlTalk/Profiles";
	std::filesystem::create_directories(profiles + "/Domowy");
	BMessage profile(0);
	profile.AddInt32("iAutoStatus", 1);
	profile.AddString("iProfileName", "Domowy");
	BFile file((profiles + "/Domowy/Profile").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	ASSERT_EQ(profile.Flatten(&file), B_OK);
	BMessage configuration(0);
	configuration.AddBool("iFirstRun", false);
	configuration.AddBool("iHideAtStart", true);
	configuration.AddString("iLastProfile", "Domowy");
	BFile config((home + "/OwlTalk/Config").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
	ASSERT_EQ(configuration.Flatten(&config), B_OK);
}

}  // namespace

// Where the runtime folder cannot be used (here it is a link, which is never
// trusted), a second start cannot find the running OwlTalk; the lock on the
// settings folder still keeps it off the same settings: it says why and
// ends, touching no file. Once the first has gone (even killed), the lock
// is free again.
TEST_F(ProgramTest, SecondStartWithoutARuntimeFolder_SaysWhyAndTouchesNoFile)
{
	MakeQuietProfile(fHome);
	std::string runtime = fHome + "/runtime";
	std::filesystem::create_directories(runtime);
	std::filesystem::create_directories(fHome + "/elsewhere");
	ASSERT_EQ(symlink((fHome + "/elsewhere").c_str(), (runtime + "/owltalk").c_str()), 0);

	auto first = std::make_unique<Program>(fHome, runtime);
	ASSERT_TRUE(first->WaitForTrace("OwlTalk::MessageReceived( CONFIG_OK )\n"))
		<< first->Traces();
	ASSERT_TRUE(first->WaitForTrace("MainWindow::")) << first->Traces();
	auto before = Snapshot(fHome);
	{
		Program second(fHome, runtime);
		ASSERT_TRUE(second.WaitForTrace("Another OwlTalk (process ")) << second.Traces();
		EXPECT_NE(second.Traces().find(" is using the settings in " + fHome + "/OwlTalk"),
			std::string::npos) << second.Traces();
		// It shows the same in an alert and ends when that is closed (or,
		// here, when it is told to).
		second.Signal(SIGTERM);
		EXPECT_NE(second.WaitForExit(), 0);
		EXPECT_EQ(second.Traces().find("Loading configuration"), std::string::npos)
			<< second.Traces();
	}
	EXPECT_EQ(Snapshot(fHome), before);

	// The lock goes with its process, however it ends.
	first->Signal(SIGKILL);
	EXPECT_NE(first->WaitForExit(), 0);
	first.reset();
	Program third(fHome, runtime);
	ASSERT_TRUE(third.WaitForTrace("OwlTalk::MessageReceived( CONFIG_OK )\n")) << third.Traces();
	third.Signal(SIGTERM);
	EXPECT_EQ(third.WaitForExit(), 0) << third.Traces();
}
