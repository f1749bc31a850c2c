#pragma once

// An X display of the test's own with a real window manager on it (Debian's
// openbox), for what only a window manager decides: which window gets the
// keyboard when one is mapped, click to focus, stacking, the urgency hint.
// Never the shared display of the other e2e tests (a window manager there
// would move and focus their windows): Start always runs a private Xvfb
// and points DISPLAY at it for the rest of the test's process. Both
// programs are ended, by their own ids, when the object goes.

#include "tests/e2e/owltalk/XDriver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace owltalk_e2e {

class WindowManagedDisplay {
public:
	WindowManagedDisplay() = default;
	WindowManagedDisplay(const WindowManagedDisplay&) = delete;
	WindowManagedDisplay& operator=(const WindowManagedDisplay&) = delete;

	~WindowManagedDisplay()
	{
		_End(fWindowManager);
		_End(fServer);
	}

	// A private Xvfb (1280 x 1024) with openbox managing it, ready to
	// manage windows when this answers true; `why` says what failed.
	bool Start(std::string* why)
	{
		int pipeFds[2];
		if (pipe(pipeFds) != 0)
			return _Fail(why, "no pipe");
		std::vector<std::string> server = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]),
			"-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
		bool spawned = _Spawn(server, &fServer);
		close(pipeFds[1]);
		if (!spawned) {
			close(pipeFds[0]);
			return _Fail(why, "Xvfb did not start");
		}
		// Xvfb writes its display number once it takes clients.
		char buffer[32] = {};
		ssize_t length = read(pipeFds[0], buffer, sizeof(buffer) - 1);
		close(pipeFds[0]);
		if (length <= 0)
			return _Fail(why, "Xvfb gave no display number");
		std::string number(buffer, static_cast<size_t>(length));
		while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
			number.pop_back();
		setenv("DISPLAY", (":" + number).c_str(), 1);

		if (!_Spawn({"openbox", "--sm-disable"}, &fWindowManager))
			return _Fail(why, "openbox did not start");
		// Managing once it has named itself on the root window.
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (std::chrono::steady_clock::now() < deadline) {
			std::string output;
			XDriver::Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &output);
			if (output.find("window id") != std::string::npos)
				return true;
			if (waitpid(fWindowManager, nullptr, WNOHANG) == fWindowManager) {
				fWindowManager = -1;
				return _Fail(why, "openbox ended at start");
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return _Fail(why, "openbox did not take the screen in 20 s");
	}

	// The X id of the window that has the keyboard, as the window manager
	// says ("" when none).
	static std::string ActiveWindow()
	{
		std::string output;
		if (XDriver::Run({"xdotool", "getactivewindow"}, &output) != 0)
			return std::string();
		while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
			output.pop_back();
		return output;
	}

	// Whether the window manager shows the window as wanting the user.
	static bool DemandsAttention(const std::string& window)
	{
		std::string output;
		XDriver::Run({"xprop", "-id", window, "_NET_WM_STATE"}, &output);
		return output.find("_NET_WM_STATE_DEMANDS_ATTENTION") != std::string::npos;
	}

private:
	static bool _Spawn(const std::vector<std::string>& arguments, pid_t* pid)
	{
		std::vector<char*> argv;
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		if (posix_spawnp(pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
			*pid = -1;
			return false;
		}
		return true;
	}

	static void _End(pid_t& pid)
	{
		if (pid <= 0)
			return;
		kill(pid, SIGTERM);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (waitpid(pid, nullptr, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() > deadline) {
				kill(pid, SIGKILL);
				waitpid(pid, nullptr, 0);
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		pid = -1;
	}

	static bool _Fail(std::string* why, const char* text)
	{
		if (why != nullptr)
			*why = text;
		return false;
	}

	pid_t fServer = -1;
	pid_t fWindowManager = -1;
};

}	// namespace owltalk_e2e
