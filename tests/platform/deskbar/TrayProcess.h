#pragma once

// TrayProcess: a real program started from a test, with extra environment,
// its standard input on a pipe and its standard output and error together
// on another, read line by line against a deadline. Whatever the program
// starts inherits that output, so the tray host that a test application
// launches writes its traces into the same stream. The destructor kills and
// reaps the process.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

class TrayProcess {
public:
	TrayProcess() = default;
	TrayProcess(const TrayProcess&) = delete;
	TrayProcess& operator=(const TrayProcess&) = delete;

	~TrayProcess()
	{
		if (fPid > 0 && !fExited) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		if (fInput >= 0)
			close(fInput);
		if (fOutput >= 0)
			close(fOutput);
	}

	// `environment` entries replace or add to the test's own ("NAME=value";
	// "NAME=" with nothing after it removes the name).
	bool Start(const std::vector<std::string>& arguments,
		const std::vector<std::string>& environment = {})
	{
		std::map<std::string, std::string> variables;
		for (char** entry = environ; *entry != nullptr; entry++) {
			std::string text(*entry);
			size_t equals = text.find('=');
			if (equals != std::string::npos)
				variables[text.substr(0, equals)] = text.substr(equals + 1);
		}
		for (const std::string& text : environment) {
			size_t equals = text.find('=');
			if (equals == text.size() - 1)
				variables.erase(text.substr(0, equals));
			else
				variables[text.substr(0, equals)] = text.substr(equals + 1);
		}
		std::vector<std::string> flat;
		for (auto& entry : variables)
			flat.push_back(entry.first + "=" + entry.second);
		std::vector<char*> envp;
		for (std::string& entry : flat)
			envp.push_back(entry.data());
		envp.push_back(nullptr);
		std::vector<std::string> copies = arguments;
		std::vector<char*> argv;
		for (std::string& argument : copies)
			argv.push_back(argument.data());
		argv.push_back(nullptr);

		int input[2];
		int output[2];
		if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
		posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
		int result = posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data());
		posix_spawn_file_actions_destroy(&actions);
		close(input[0]);
		close(output[1]);
		fInput = input[1];
		fOutput = output[0];
		return result == 0;
	}

	// Reads until a line containing `text` arrives (after what earlier waits
	// consumed); gives the line. False at the deadline or at the end of the
	// output.
	bool WaitFor(const std::string& text, std::string* found = nullptr, double seconds = 15)
	{
		auto deadline = std::chrono::steady_clock::now()
			+ std::chrono::duration<double>(seconds);
		while (true) {
			size_t newline;
			while ((newline = fPending.find('\n')) != std::string::npos) {
				std::string line = fPending.substr(0, newline);
				fPending.erase(0, newline + 1);
				fLog += line + "\n";
				if (line.find(text) != std::string::npos) {
					if (found != nullptr)
						*found = line;
					return true;
				}
			}
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0)
				return false;
			if (!_Read(static_cast<int>(left)))
				return false;
		}
	}

	// Like WaitFor, but also true when such a line was read already (for
	// events whose order against others does not matter).
	bool Saw(const std::string& text, double seconds = 15)
	{
		if (fLog.find(text) != std::string::npos)
			return true;
		return WaitFor(text, nullptr, seconds);
	}

	// Everything read in the next `seconds` (for "nothing more came").
	std::string Collect(double seconds)
	{
		auto deadline = std::chrono::steady_clock::now()
			+ std::chrono::duration<double>(seconds);
		while (true) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0 || !_Read(static_cast<int>(left)))
				break;
		}
		std::string text = fPending;
		fLog += fPending;
		fPending.clear();
		return text;
	}

	bool Send(const std::string& line) { return Write(line + "\n"); }

	// The text as it is, with no line break added.
	bool Write(const std::string& text)
	{
		return write(fInput, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	}

	// Ends the program's standard input (for programs that read it whole).
	void CloseInput()
	{
		if (fInput >= 0)
			close(fInput);
		fInput = -1;
	}

	void Kill(int signal) { kill(fPid, signal); }

	// The exit status, or -1 when it did not end in time or ended by a signal.
	// What the program wrote before it ended is in the log then, also when
	// it ended between two looks (what it started may keep the pipe open:
	// no wait for its end).
	int Wait(double seconds = 10)
	{
		auto deadline = std::chrono::steady_clock::now()
			+ std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < deadline) {
			int status;
			pid_t done = waitpid(fPid, &status, WNOHANG);
			if (done == fPid) {
				fExited = true;
				_Drain();
				fLog += fPending;
				fPending.clear();
				return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
			}
			Collect(0.02);
		}
		return -1;
	}

	pid_t Pid() const { return fPid; }
	// Every line read so far, for failure messages.
	const std::string& Log() const { return fLog; }

private:
	// Reads what is in the pipe now, without waiting for more (for a
	// moment at most: what the program started may still write).
	void _Drain()
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
		pollfd descriptor{fOutput, POLLIN, 0};
		while (std::chrono::steady_clock::now() < deadline && poll(&descriptor, 1, 0) > 0
			&& _Read(0)) {
		}
	}

	bool _Read(int milliseconds)
	{
		pollfd descriptor{fOutput, POLLIN, 0};
		int ready = poll(&descriptor, 1, milliseconds);
		if (ready <= 0)
			return ready == 0;
		char buffer[4096];
		ssize_t count = read(fOutput, buffer, sizeof(buffer));
		if (count <= 0)
			return false;
		fPending.append(buffer, static_cast<size_t>(count));
		return true;
	}

	pid_t fPid = -1;
	int fInput = -1;
	int fOutput = -1;
	bool fExited = false;
	std::string fPending;
	std::string fLog;
};
