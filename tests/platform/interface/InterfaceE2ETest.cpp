// The window kit on a real X display (an Xvfb of the test's own): xdotool
// clicks and types into a window of its own process, which reports what its
// view received. A
// screenshot of the screen is kept in the build folder for a person to see.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int64_t NowMs()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// A child process with its standard output in a pipe.
class Child {
public:
	bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv)
	{
		int pipeEnds[2];
		if (pipe(pipeEnds) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
		posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
		std::vector<std::string> environment;
		for (char** entry = environ; *entry != nullptr; entry++) {
			std::string text = *entry;
			bool replaced = false;
			for (const std::string& extra : extraEnv) {
				if (text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0)
					replaced = true;
			}
			if (!replaced)
				environment.push_back(text);
		}
		environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
		std::vector<char*> argv;
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		std::vector<char*> envp;
		for (const std::string& entry : environment)
			envp.push_back(const_cast<char*>(entry.c_str()));
		envp.push_back(nullptr);
		int result = posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data());
		posix_spawn_file_actions_destroy(&actions);
		close(pipeEnds[1]);
		fOutput = pipeEnds[0];
		return result == 0;
	}

	// The next line of output, or "" after `timeoutMs`.
	std::string ReadLine(int timeoutMs)
	{
		int64_t deadline = NowMs() + timeoutMs;
		while (true) {
			size_t end = fBuffer.find('\n');
			if (end != std::string::npos) {
				std::string line = fBuffer.substr(0, end);
				fBuffer.erase(0, end + 1);
				return line;
			}
			int64_t left = deadline - NowMs();
			if (left <= 0)
				return "";
			pollfd fd = {fOutput, POLLIN, 0};
			if (poll(&fd, 1, static_cast<int>(left)) <= 0)
				continue;
			char chunk[256];
			ssize_t count = read(fOutput, chunk, sizeof(chunk));
			if (count <= 0)
				return "";
			fBuffer.append(chunk, static_cast<size_t>(count));
		}
	}

	// Exit status, waiting at most `timeoutMs`; -1 if it had to be killed.
	int Wait(int timeoutMs)
	{
		int64_t deadline = NowMs() + timeoutMs;
		while (fPid > 0) {
			int status = 0;
			pid_t done = waitpid(fPid, &status, WNOHANG);
			if (done == fPid) {
				fPid = -1;
				return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
			}
			if (NowMs() > deadline) {
				kill(fPid, SIGKILL);
				waitpid(fPid, &status, 0);
				fPid = -1;
				return -1;
			}
			usleep(20000);
		}
		return -1;
	}

	~Child()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		if (fOutput >= 0)
			close(fOutput);
	}

	pid_t Pid() const { return fPid; }

private:
	pid_t fPid = -1;
	int fOutput = -1;
	std::string fBuffer;
};

int Shell(const std::string& command)
{
	return std::system(command.c_str());
}

class InterfaceE2ETest : public testing::Test {
protected:
	void SetUp() override
	{
		// An X server of our own: other tests' windows on a shared display
		// could lie where the clicks go.
		ASSERT_TRUE(fXvfb.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
			"1280x1024x24", "-nolisten", "tcp"}, {}));
		std::string number = fXvfb.ReadLine(10000);
		ASSERT_FALSE(number.empty()) << "Xvfb did not start";
		fDisplay = ":" + number;
	}

	std::string Xdotool(const std::string& arguments)
	{
		return "DISPLAY=" + fDisplay + " xdotool " + arguments;
	}

	Child fXvfb;
	std::string fDisplay;
};

TEST_F(InterfaceE2ETest, RealClickAndKeys_ReachTheView)
{
	Child window;
	ASSERT_TRUE(window.Start({OWLTALK_E2E_WINDOW},
		{"DISPLAY=" + fDisplay, "QT_QPA_PLATFORM=xcb", "QT_QPA_UPDATE_IDLE_TIME=0"}));
	ASSERT_EQ(window.ReadLine(20000), "ready");

	// The window's content is at (100, 100) (Xvfb has no window manager) and
	// the view at (20, 20) in it: the screen point (150, 140) is (30, 20) in
	// the view.
	ASSERT_EQ(Shell(Xdotool("mousemove 150 140 click 1")), 0);
	EXPECT_EQ(window.ReadLine(10000), "clicked 30 20 1 1");
	ASSERT_EQ(Shell(Xdotool("click 3")), 0);
	EXPECT_EQ(window.ReadLine(10000), "clicked 30 20 2 1");

	ASSERT_EQ(Shell(Xdotool("type --delay 100 ab")), 0);
	EXPECT_EQ(window.ReadLine(10000), "key a");
	EXPECT_EQ(window.ReadLine(10000), "key b");

	std::string shot = std::string(OWLTALK_E2E_SHOTS) + "/interface-e2e-click.png";
	EXPECT_EQ(Shell("DISPLAY=" + fDisplay + " import -window root " + shot), 0);

	ASSERT_EQ(Shell(Xdotool("type q")), 0);
	EXPECT_EQ(window.ReadLine(10000), "key q");
	EXPECT_EQ(window.Wait(10000), 0);
}

}  // namespace
