// The real OwlTalk executable as a child process: it starts, runs, and on
// SIGTERM or SIGINT quits through B_QUIT_REQUESTED, saving its configuration.

#include <Message.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
	explicit Program(const std::string& settingsHome)
	{
		int pipeFds[2];
		EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
		fErrors = pipeFds[0];
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
		std::vector<std::string> environment{"XDG_CONFIG_HOME=" + settingsHome,
			"HOME=" + settingsHome, "QT_QPA_PLATFORM=offscreen"};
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
