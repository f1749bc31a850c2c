#pragma once

// ChildProcess: a real process started from a test (fork + exec), with a
// pipe on its standard input (closing it tells well-behaved helpers to end)
// and one on its standard output that the test reads line by line with a
// deadline. The destructor kills and reaps whatever still runs.

#include <SupportDefs.h>

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
	ChildProcess();
	~ChildProcess();

	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	// Runs `arguments[0]` with the test's environment.
	bool Start(const std::vector<std::string>& arguments);

	// The next line of output (without its newline), or false when none came
	// within `timeout` microseconds or the output ended.
	bool ReadLine(std::string* line, bigtime_t timeout = 10000000);
	// Reads lines until one starts with `prefix`; gives that line.
	bool WaitForLine(const std::string& prefix, std::string* line = nullptr,
		bigtime_t timeout = 10000000);

	bool WriteLine(const std::string& line);
	void CloseInput();
	void Kill(int signal);
	// Waits for the process to end: its exit status, or -1 when it did not
	// end within the timeout or ended by a signal.
	int Wait(bigtime_t timeout = 10000000);

	pid_t Process() const { return fProcess; }

private:
	pid_t fProcess = -1;
	int fInput = -1;
	int fOutput = -1;
	std::string fPending;
};

// The path of the helper program built beside the tests.
const char* ipc_test_helper_path();
