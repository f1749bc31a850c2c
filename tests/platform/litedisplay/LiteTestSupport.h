#pragma once

// What the light display server's tests share: a sink that records what a
// window receives and waits (with a deadline) for what a test needs, and
// surfaces drawn and presented as a window thread would.

#include <DisplayEventSink.h>
#include <DisplayServer.h>
#include <DisplaySurface.h>
#include <DisplayTesting.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace litetest {

constexpr int64_t kTimeout = 5000000;

class RecordingSink : public DisplayEventSink {
public:
	void EventArrived(display_window_id, const display_event& event) override
	{
		{
			std::lock_guard<std::mutex> locker(fLock);
			fEvents.push_back(event);
		}
		fChanged.notify_all();
	}

	// Takes the first recorded event of `type`, waiting for it.
	bool Take(uint32_t type, display_event* event)
	{
		std::unique_lock<std::mutex> locker(fLock);
		return fChanged.wait_for(locker, std::chrono::seconds(5), [&] {
			for (size_t i = 0; i < fEvents.size(); i++) {
				if (fEvents[i].type == type) {
					*event = fEvents[i];
					fEvents.erase(fEvents.begin() + static_cast<long>(i));
					return true;
				}
			}
			return false;
		});
	}

	int Count(uint32_t type)
	{
		std::lock_guard<std::mutex> locker(fLock);
		int count = 0;
		for (const display_event& event : fEvents)
			count += event.type == type ? 1 : 0;
		return count;
	}

	void Clear()
	{
		std::lock_guard<std::mutex> locker(fLock);
		fEvents.clear();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<display_event> fEvents;
};

inline display_paint Solid(uint8_t red, uint8_t green, uint8_t blue)
{
	display_paint paint = {};
	paint.high = {red, green, blue, 255};
	paint.low = {255, 255, 255, 255};
	paint.mode = kDisplayOpCopy;
	paint.penSize = 1.0f;
	std::memset(paint.pattern, 0xff, sizeof(paint.pattern));
	return paint;
}

inline uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue)
{
	return 0xff000000u | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}

// Waits (syncing with the GUI thread) until `condition` holds or 5 s pass.
inline bool WaitUntil(const std::function<bool()>& condition)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		DisplayTesting::Sync(kTimeout);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

inline display_window_info Info(display_window_id id)
{
	display_window_info info = {};
	DisplayTesting::GetWindowInfo(id, &info);
	return info;
}

// Starts an Xvfb of the test's own, on a display number it picks itself
// (so that nothing else moves its pointer); false if it cannot.
inline bool StartOwnXServer(std::string* display, pid_t* pid)
{
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return false;
	*pid = fork();
	if (*pid == 0) {
		// The server goes with the test, however the test ends.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		close(pipeFds[0]);
		std::string fd = std::to_string(pipeFds[1]);
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
			"-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
		_exit(127);
	}
	close(pipeFds[1]);
	char number[32] = {};
	size_t at = 0;
	while (at < sizeof(number) - 1 && read(pipeFds[0], number + at, 1) == 1
		&& number[at] != '\n') {
		at++;
	}
	close(pipeFds[0]);
	if (at == 0)
		return false;
	number[at] = '\0';
	*display = std::string(":") + number;
	return true;
}

// Ends a child process the test started.
inline void StopChild(pid_t pid)
{
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	waitpid(pid, nullptr, 0);
}

}	// namespace litetest
