#pragma once

// MessageRecorder: a running looper that keeps a copy of every message it
// gets, for tests to wait on with a deadline. The tests serve it to other
// processes as their "application" (SocketTransport::StartServing). Made with
// new and ended with Quit(), as every running looper is.

#include <Looper.h>
#include <Message.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class MessageRecorder : public BLooper {
public:
	MessageRecorder() : BLooper("message recorder") {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(*message);
		fChanged.notify_all();
	}

	// Waits until `count` messages with code `what` are in (0: any code).
	bool WaitFor(size_t count, uint32 what = 0, int64 timeoutMicroseconds = 10000000)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(timeoutMicroseconds),
			[&] { return _Count(what) >= count; });
	}

	std::vector<BMessage> Messages(uint32 what = 0)
	{
		std::lock_guard<std::mutex> lock(fLock);
		std::vector<BMessage> found;
		for (const BMessage& message : fMessages) {
			if (what == 0 || message.what == what)
				found.push_back(message);
		}
		return found;
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.clear();
	}

	// Quits the running looper and waits for it (it deletes itself).
	static void End(MessageRecorder* recorder)
	{
		if (recorder != nullptr && recorder->Lock())
			recorder->Quit();
	}

private:
	size_t _Count(uint32 what) const
	{
		size_t count = 0;
		for (const BMessage& message : fMessages)
			count += what == 0 || message.what == what ? 1 : 0;
		return count;
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<BMessage> fMessages;
};
