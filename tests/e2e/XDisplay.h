#pragma once

// What the e2e tests share: running a program (xdotool, import) to its end,
// and the X display the test runs on, the one in DISPLAY or an Xvfb of the
// test's own.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace e2e_support {

// The program's exit status, or -1 when it could not run or was killed.
inline int RunProgram(const std::vector<std::string>& arguments)
{
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The X display given in DISPLAY, or an Xvfb of the test's own (stopped
// when this object goes).
class VirtualDisplay {
public:
	VirtualDisplay() = default;
	VirtualDisplay(const VirtualDisplay&) = delete;
	VirtualDisplay& operator=(const VirtualDisplay&) = delete;

	bool Start()
	{
		const char* display = std::getenv("DISPLAY");
		if (display != nullptr && display[0] != '\0')
			return true;
		int pipeFds[2];
		if (pipe(pipeFds) != 0)
			return false;
		std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]),
			"-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
		std::vector<char*> argv;
		for (std::string& argument : arguments)
			argv.push_back(argument.data());
		argv.push_back(nullptr);
		if (posix_spawnp(&fPid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
			fPid = -1;
			close(pipeFds[0]);
			close(pipeFds[1]);
			return false;
		}
		close(pipeFds[1]);
		// Xvfb writes the display number once it accepts clients.
		char buffer[32] = {};
		ssize_t length = read(pipeFds[0], buffer, sizeof(buffer) - 1);
		close(pipeFds[0]);
		if (length <= 0)
			return false;
		std::string number(buffer, static_cast<size_t>(length));
		while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
			number.pop_back();
		setenv("DISPLAY", (":" + number).c_str(), 1);
		return true;
	}

	~VirtualDisplay()
	{
		if (fPid > 0) {
			kill(fPid, SIGTERM);
			waitpid(fPid, nullptr, 0);
			// The display went with it: the next test starts its own.
			unsetenv("DISPLAY");
		}
	}

private:
	pid_t fPid = -1;
};

}  // namespace e2e_support
