#pragma once

// Helpers for tests that wait on other threads: a watchdog that fails the
// test program instead of letting it hang, and a wait for a condition with a
// time limit.

#include <OS.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace testing_support {

// Aborts the whole test program with a message when it is still alive after
// `seconds` (a deadlock in the code under test).
class Watchdog {
public:
	explicit Watchdog(double seconds, const char* what = "test")
		: fThread([this, seconds, what] {
			std::unique_lock<std::mutex> guard(fLock);
			if (!fDone.wait_for(guard, std::chrono::duration<double>(seconds),
					[this] { return fCancelled; })) {
				std::fprintf(stderr, "FAILED: %s did not finish within %.1f s (deadlock?)\n",
					what, seconds);
				std::fflush(stderr);
				std::_Exit(1);
			}
		})
	{
	}

	~Watchdog()
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			fCancelled = true;
		}
		fDone.notify_all();
		fThread.join();
	}

private:
	std::mutex fLock;
	std::condition_variable fDone;
	bool fCancelled = false;
	std::thread fThread;
};

// Something tests set from one thread and wait for on another.
template <typename T>
class Watched {
public:
	explicit Watched(T initial = T()) : fValue(initial) {}

	// Both notify with the lock held: a waiter that sees the change may
	// destroy this object at once, so the setter must be done with it by then.
	void Set(T value)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fValue = value;
		fChanged.notify_all();
	}

	void Update(const std::function<void(T&)>& change)
	{
		std::lock_guard<std::mutex> guard(fLock);
		change(fValue);
		fChanged.notify_all();
	}

	T Get() const
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fValue;
	}

	// True when `ready(value)` held within `seconds`.
	bool WaitFor(const std::function<bool(const T&)>& ready, double seconds = 10.0) const
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fChanged.wait_for(guard, std::chrono::duration<double>(seconds),
			[&] { return ready(fValue); });
	}

private:
	mutable std::mutex fLock;
	mutable std::condition_variable fChanged;
	T fValue;
};

}  // namespace testing_support
