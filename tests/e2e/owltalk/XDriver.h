#pragma once

// XDriver: real X input and looks at the screen for the end-to-end tests,
// through xdotool and ImageMagick's import, on the display in DISPLAY. Every
// wait has a deadline (xdotool's own --sync waits are bounded with
// timeout(1)). Windows are named by their X window id.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace owltalk_e2e {

struct WindowGeometry {
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
};

class XDriver {
public:
	// Runs a program to its end; its standard output in `output` when given.
	// The exit status, or -1 when it could not run or was killed.
	static int Run(const std::vector<std::string>& arguments, std::string* output = nullptr)
	{
		std::vector<char*> argv;
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		int pipeFds[2] = {-1, -1};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (output != nullptr) {
			if (pipe2(pipeFds, O_CLOEXEC) != 0)
				return -1;
			posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
		}
		pid_t pid;
		int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (output != nullptr) {
			close(pipeFds[1]);
			if (spawned == 0) {
				char buffer[4096];
				ssize_t count;
				while ((count = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
					output->append(buffer, static_cast<size_t>(count));
			}
			close(pipeFds[0]);
		}
		if (spawned != 0)
			return -1;
		int status = 0;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	// The visible windows whose title is exactly `title`, waiting up to
	// `seconds` for one to show up. Empty when none did.
	static std::vector<std::string> WaitForWindows(const std::string& title, int seconds = 20)
	{
		std::string output;
		Run({"timeout", std::to_string(seconds), "xdotool", "search", "--sync",
			"--onlyvisible", "--name", "^" + Escaped(title) + "$"}, &output);
		return Lines(output);
	}

	static std::string WaitForWindow(const std::string& title, int seconds = 20)
	{
		std::vector<std::string> windows = WaitForWindows(title, seconds);
		return windows.empty() ? std::string() : windows.back();
	}

	// A conversation window titled `title`, with or without the count of
	// lines not seen yet before it ("(2) Ala (4100002)"): one that opened
	// for an incoming message is marked so until it has the keyboard.
	static std::string WaitForConversation(const std::string& title, int seconds = 20)
	{
		std::string output;
		Run({"timeout", std::to_string(seconds), "xdotool", "search", "--sync",
			"--onlyvisible", "--name", "^(\\([0-9]+\\) )?" + Escaped(title) + "$"}, &output);
		std::vector<std::string> windows = Lines(output);
		return windows.empty() ? std::string() : windows.back();
	}

	// Now, without waiting.
	static std::vector<std::string> VisibleWindows(const std::string& title)
	{
		std::string output;
		Run({"xdotool", "search", "--onlyvisible", "--name", "^" + Escaped(title) + "$"},
			&output);
		return Lines(output);
	}

	// Waits until no visible window has the title.
	static bool WaitForWindowGone(const std::string& title, int seconds = 20)
	{
		for (int i = 0; i < seconds * 10; i++) {
			if (VisibleWindows(title).empty())
				return true;
			usleep(100000);
		}
		return false;
	}

	static WindowGeometry Geometry(const std::string& window)
	{
		std::string output;
		WindowGeometry geometry;
		if (Run({"xdotool", "getwindowgeometry", "--shell", window}, &output) != 0)
			return geometry;
		std::istringstream lines(output);
		std::string line;
		while (std::getline(lines, line)) {
			size_t equals = line.find('=');
			if (equals == std::string::npos)
				continue;
			std::string key = line.substr(0, equals);
			int value = atoi(line.c_str() + equals + 1);
			if (key == "X")
				geometry.x = value;
			else if (key == "Y")
				geometry.y = value;
			else if (key == "WIDTH")
				geometry.width = value;
			else if (key == "HEIGHT")
				geometry.height = value;
		}
		return geometry;
	}

	// Brings the window to the front, as a window manager does on a click
	// (a bare X display has none).
	static bool Raise(const std::string& window)
	{
		return Run({"xdotool", "windowraise", window}) == 0;
	}

	// Gives the window the keyboard focus, as a window manager does when a
	// window opens (a bare X display has none); no pointer is involved.
	static bool Focus(const std::string& window)
	{
		return Raise(window) && Run({"xdotool", "windowfocus", "--sync", window}) == 0;
	}

	// A click into a window that does not have the keyboard: a window
	// manager gives it the keyboard (a bare X display has none to do so).
	static bool ClickToFocus(const std::string& window, int x, int y)
	{
		return Focus(window) && Click(window, x, y);
	}

	// A click of the first button at (x, y) of the window, brought to the
	// front first.
	static bool Click(const std::string& window, int x, int y, int button = 1)
	{
		return Raise(window) && Run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x),
				std::to_string(y)}) == 0
			&& Run({"xdotool", "click", std::to_string(button)}) == 0;
	}

	static bool DoubleClick(const std::string& window, int x, int y)
	{
		return Raise(window) && Run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x),
				std::to_string(y)}) == 0
			&& Run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}) == 0;
	}

	static bool MoveTo(const std::string& window, int x, int y)
	{
		return Run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x),
			std::to_string(y)}) == 0;
	}

	// Keys by their X names ("Return", "Down", "ctrl+a").
	static bool Key(const std::vector<std::string>& keys)
	{
		std::vector<std::string> arguments = {"xdotool", "key", "--delay", "60"};
		arguments.insert(arguments.end(), keys.begin(), keys.end());
		return Run(arguments) == 0;
	}

	// Text typed letter by letter; letters that need a keymap change are
	// lost when they come faster.
	static bool Type(const std::string& text, int delay = 120)
	{
		return Run({"xdotool", "type", "--delay", std::to_string(delay), text}) == 0;
	}

	// The whole screen into <build>/e2e-screenshots/<name>.png; its path.
	static std::string Screenshot(const std::string& name)
	{
		const char* binary = std::getenv("OWLTALK_BINARY_DIR");
		std::string folder = std::string(binary != nullptr ? binary : ".") + "/e2e-screenshots";
		mkdir(folder.c_str(), 0755);
		std::string path = folder + "/" + name + ".png";
		if (Run({"import", "-window", "root", path}) == 0)
			std::printf("screenshot: %s\n", path.c_str());
		return path;
	}

private:
	static std::vector<std::string> Lines(const std::string& text)
	{
		std::vector<std::string> lines;
		std::istringstream stream(text);
		std::string line;
		while (std::getline(stream, line)) {
			if (!line.empty())
				lines.push_back(line);
		}
		return lines;
	}

	// A title as an extended regular expression that matches it exactly.
	static std::string Escaped(const std::string& title)
	{
		std::string escaped;
		for (char c : title) {
			if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
				escaped += '\\';
			escaped += c;
		}
		return escaped;
	}
};

}	// namespace owltalk_e2e
