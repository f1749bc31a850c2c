#pragma once

// OwlTalkProcess: the real, installed OwlTalk as a child process with a
// settings, runtime and data folder of its own (XDG_CONFIG_HOME and
// XDG_DATA_HOME under one folder the caller names, XDG_RUNTIME_DIR a short
// folder in /tmp named after it), on the
// X display of DISPLAY. Its standard error is read on a thread of its own and
// kept (and copied to a log file beside the folder), so that a test can wait
// for a trace line with a deadline; no polling.
//
// The installed layout is the one `cmake --install` makes under the prefix
// in OWLTALK_E2E_PREFIX (the e2e tests' install step); the program finds its
// application record through XDG_DATA_DIRS=<prefix>/share.

#include <chrono>
#include <cstdio>
#include <functional>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace owltalk_e2e {

inline std::string BinaryDir()
{
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	if (binary != nullptr)
		return binary;
#ifdef OWLTALK_DEFAULT_BINARY_DIR
	return OWLTALK_DEFAULT_BINARY_DIR;
#else
	return ".";
#endif
}

inline std::string InstallPrefix()
{
	const char* prefix = std::getenv("OWLTALK_E2E_PREFIX");
	return prefix != nullptr ? prefix : BinaryDir() + "/e2e-prefix";
}

inline std::string InstalledProgram()
{
	return InstallPrefix() + "/bin/OwlTalk";
}

class OwlTalkProcess {
public:
	// `home` holds settings/ (XDG_CONFIG_HOME), data/ and the log.
	// `platform` is QT_QPA_PLATFORM (xcb on the X display, or offscreen).
	explicit OwlTalkProcess(const std::string& home, const std::string& platform = "xcb",
		const std::string& program = InstalledProgram())
		:
		fHome(home),
		fProgram(program),
		fPlatform(platform)
	{
	}

	~OwlTalkProcess()
	{
		if (fPid > 0 && !fExited) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
			fExited = true;
		}
		// Ends when the last holder of the pipe (the program, or a tray
		// host it started, which quits a few seconds after) lets go.
		if (fReader.joinable())
			fReader.join();
	}

	OwlTalkProcess(const OwlTalkProcess&) = delete;
	OwlTalkProcess& operator=(const OwlTalkProcess&) = delete;

	static std::string SettingsOf(const std::string& home) { return home + "/settings"; }

	// The runtime folder of a home: short, because the application sockets
	// in it must fit a socket address (108 bytes), and the same for every
	// program started in that home (a second start finds the first).
	static std::string RuntimeOf(const std::string& home)
	{
		char name[64];
		snprintf(name, sizeof(name), "/tmp/owltalk-e2e-%u-%016zx", unsigned(getuid()),
			std::hash<std::string>()(home));
		return name;
	}
	std::string Settings() const { return SettingsOf(fHome); }

	bool Start(const std::vector<std::string>& extraEnvironment = {})
	{
		for (const char* folder : {"", "/settings", "/data", "/state", "/cache"})
			mkdir((fHome + folder).c_str(), 0700);
		mkdir(RuntimeOf(fHome).c_str(), 0700);
		int pipeFds[2];
		if (pipe2(pipeFds, O_CLOEXEC) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
			(fHome + "/stdout.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
		std::vector<std::string> environment = {
			"HOME=" + fHome,
			"XDG_CONFIG_HOME=" + fHome + "/settings",
			"XDG_RUNTIME_DIR=" + RuntimeOf(fHome),
			"XDG_DATA_HOME=" + fHome + "/data",
			"XDG_STATE_HOME=" + fHome + "/state",
			"XDG_CACHE_HOME=" + fHome + "/cache",
			"XDG_DATA_DIRS=" + InstallPrefix() + "/share",
			"QT_QPA_PLATFORM=" + fPlatform,
			"LANG=C.UTF-8",
		};
		for (const char* passed : {"DISPLAY", "PATH", "XAUTHORITY", "ASAN_OPTIONS", "TSAN_OPTIONS",
				"UBSAN_OPTIONS", "QT_QPA_UPDATE_IDLE_TIME"}) {
			if (const char* value = std::getenv(passed))
				environment.push_back(std::string(passed) + "=" + value);
		}
		environment.insert(environment.end(), extraEnvironment.begin(),
			extraEnvironment.end());
		std::vector<char*> envp;
		for (std::string& entry : environment)
			envp.push_back(entry.data());
		envp.push_back(nullptr);
		char* argv[] = {fProgram.data(), nullptr};
		fStarted = std::chrono::steady_clock::now();
		int spawned = posix_spawn(&fPid, fProgram.c_str(), &actions, nullptr, argv,
			envp.data());
		posix_spawn_file_actions_destroy(&actions);
		close(pipeFds[1]);
		if (spawned != 0) {
			close(pipeFds[0]);
			fPid = -1;
			return false;
		}
		int errors = pipeFds[0];
		std::string logPath = fHome + ".stderr.log";
		fReader = std::thread([this, errors, logPath] {
			std::ofstream log(logPath, std::ios::app);
			char buffer[8192];
			ssize_t count;
			while ((count = read(errors, buffer, sizeof(buffer))) > 0) {
				log.write(buffer, count);
				std::lock_guard<std::mutex> guard(fLock);
				fTraces.append(buffer, static_cast<size_t>(count));
				fChanged.notify_all();
			}
			close(errors);
			std::lock_guard<std::mutex> guard(fLock);
			fClosed = true;
			fChanged.notify_all();
		});
		return true;
	}

	pid_t Pid() const { return fPid; }
	std::chrono::steady_clock::time_point StartTime() const { return fStarted; }

	// Waits until the traces hold `text` at or after `from` (an offset of
	// Traces()); false when the deadline passes or the program's standard
	// error closed without it.
	bool WaitForTrace(const std::string& text, double seconds = 20, size_t from = 0)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::duration<double>(seconds), [&] {
			return fTraces.find(text, from) != std::string::npos || fClosed;
		}) && fTraces.find(text, from) != std::string::npos;
	}

	// How often `text` shows up in the traces.
	size_t CountTrace(const std::string& text) const
	{
		std::lock_guard<std::mutex> guard(fLock);
		size_t count = 0;
		for (size_t at = fTraces.find(text); at != std::string::npos;
				at = fTraces.find(text, at + text.size()))
			count++;
		return count;
	}

	std::string Traces() const
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fTraces;
	}

	size_t TraceLength() const
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fTraces.size();
	}

	// The last `count` bytes of the traces, for failure messages.
	std::string TraceTail(size_t count = 3000) const
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fTraces.size() <= count ? fTraces : fTraces.substr(fTraces.size() - count);
	}

	void Signal(int signal)
	{
		if (fPid > 0 && !fExited)
			kill(fPid, signal);
	}

	// The exit status (128 + signal when killed), or -1 when it has not
	// ended within `seconds`. Its standard error may outlive it (a tray
	// host it started keeps the pipe), so the process itself is reaped:
	// looked at whenever it writes, and every 20 ms otherwise.
	int WaitForExit(double seconds = 20)
	{
		if (fPid <= 0)
			return -1;
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (!fExited) {
			int status = 0;
			pid_t done = waitpid(fPid, &status, WNOHANG);
			if (done == fPid) {
				fExited = true;
				fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
				break;
			}
			if (std::chrono::steady_clock::now() >= deadline)
				return -1;
			std::unique_lock<std::mutex> guard(fLock);
			fChanged.wait_for(guard, std::chrono::milliseconds(20));
		}
		return fStatus;
	}

	bool HasExited() const { return fExited; }

private:
	std::string fHome;
	std::string fProgram;
	std::string fPlatform;
	pid_t fPid = -1;
	bool fExited = false;
	int fStatus = -1;
	std::chrono::steady_clock::time_point fStarted;

	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::string fTraces;
	bool fClosed = false;
	std::thread fReader;
};

}	// namespace owltalk_e2e
