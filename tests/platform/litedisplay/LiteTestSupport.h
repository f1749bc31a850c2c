#pragma once

// What the light display server's tests share: a sink that records what a
// window receives and waits (with a deadline) for what a test needs, and
// surfaces drawn and presented as a window thread would.

#include <DisplayEventSink.h>
#include <DisplayServer.h>
#include <DisplaySurface.h>
#include <DisplayTesting.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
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

}	// namespace litetest
