/*
 * Starts a helper program with its standard input and output on pipes, and gives a test line-based
 * reading and a bounded wait for its end. Start() sets the process id and both descriptors, which
 * the other methods take as absent when not positive or negative respectively. ReadLine() keeps
 * what it read past a newline in fPending for the next call, and WaitForLine() is built on it.
 */
#include "ChildProcess.h"

#include <OS.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ChildProcess::ChildProcess()
{
}


ChildProcess::~ChildProcess()
{
	CloseInput();
	if (fProcess > 0) {
		kill(fProcess, SIGKILL);
		Wait();
	}
	if (fOutput >= 0)
		close(fOutput);
}


bool
ChildProcess::Start(const std::vector<std::string>& arguments)
{
	int input[2];
	int output[2];
	// Close-on-exec keeps these descriptors out of executed programs; dup2 clears the flag on its
	// copies, so the child keeps just its standard input and output.
	if (pipe2(input, O_CLOEXEC) != 0)
		return false;
	if (pipe2(output, O_CLOEXEC) != 0) {
		close(input[0]);
		close(input[1]);
		return false;
	}

	std::vector<char*> argv;
	// The pointers borrow the strings' memory, so `arguments` must stay unchanged until execv.
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);

	pid_t process = fork();
	if (process == 0) {
		dup2(input[0], STDIN_FILENO);
		dup2(output[1], STDOUT_FILENO);
		execv(argv[0], argv.data());
		// Reached only if execv failed; _exit skips the exit handlers and stdio buffers copied
		// from the test.
		_exit(127);
	}
	// With the child's ends closed here, the end of the child shows up as end of file on the
	// output pipe.
	close(input[0]);
	close(output[1]);
	if (process < 0) {
		close(input[1]);
		close(output[0]);
		return false;
	}
	fProcess = process;
	fInput = input[1];
	fOutput = output[0];
	return true;
}


bool
ChildProcess::ReadLine(std::string* line, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (true) {
		// Looked at before the deadline, so a line already buffered is returned even with a
		// timeout of 0.
		size_t end = fPending.find('\n');
		if (end != std::string::npos) {
			*line = fPending.substr(0, end);
			fPending.erase(0, end + 1);
			return true;
		}
		bigtime_t left = deadline - system_time();
		if (left <= 0 || fOutput < 0)
			return false;
		pollfd waitFor = { fOutput, POLLIN, 0 };
		// Rounds up to whole milliseconds: 1 microsecond left gives 1, where plain division would
		// give 0 and make the loop spin.
		int ready = poll(&waitFor, 1, static_cast<int>((left + 999) / 1000));
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			return false;
		char buffer[4096];
		ssize_t size = read(fOutput, buffer, sizeof(buffer));
		if (size <= 0)
			return false;
		fPending.append(buffer, size);
	}
}


bool
ChildProcess::WaitForLine(const std::string& prefix, std::string* line, bigtime_t timeout)
{
	// One deadline covers all lines, so skipped output does not extend the wait.
	bigtime_t deadline = system_time() + timeout;
	std::string next;
	while (ReadLine(&next, deadline - system_time())) {
		if (next.compare(0, prefix.size(), prefix) == 0) {
			if (line != nullptr)
				*line = next;
			return true;
		}
	}
	return false;
}


bool
ChildProcess::WriteLine(const std::string& line)
{
	if (fInput < 0)
		return false;
	std::string text = line + "\n";
	return write(fInput, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}


void
ChildProcess::CloseInput()
{
	if (fInput >= 0)
		close(fInput);
	fInput = -1;
}


void
ChildProcess::Kill(int signal)
{
	if (fProcess > 0)
		kill(fProcess, signal);
}


int
ChildProcess::Wait(bigtime_t timeout)
{
	if (fProcess <= 0)
		return -1;
	// A pidfd becomes readable when the process ends.
	int processHandle = static_cast<int>(syscall(SYS_pidfd_open, fProcess, 0));
	if (processHandle >= 0) {
		bigtime_t deadline = system_time() + timeout;
		while (true) {
			bigtime_t left = deadline - system_time();
			pollfd waitFor = { processHandle, POLLIN, 0 };
			int ready = left > 0 ? poll(&waitFor, 1, static_cast<int>((left + 999) / 1000)) : 0;
			if (ready < 0 && errno == EINTR)
				continue;
			break;
		}
		close(processHandle);
	}
	int status = 0;
	pid_t done = waitpid(fProcess, &status, WNOHANG);
	// Still running: fProcess is kept, so Kill() and another Wait() still work.
	if (done == 0)
		return -1;
	// Once reaped, the id may be reused by the system, so it is forgotten before anything could
	// signal it.
	fProcess = -1;
	if (done < 0)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


const char*
ipc_test_helper_path()
{
	return OWLTALK_IPC_TEST_HELPER;
}
