#pragma once

// Helpers for the text, list and menu tests: a window that keeps every
// message its views send it, so that a test can wait for one and read its
// fields; and small conveniences on top of the interface kit's fixture.

#include "tests/platform/interface/InterfaceTestSupport.h"

#include <Message.h>
#include <Window.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Messages a window did not handle itself, in arrival order.
struct MessageLog {
	std::mutex lock;
	std::condition_variable added;
	std::vector<BMessage> messages;

	void Add(const BMessage& message)
	{
		{
			std::lock_guard<std::mutex> locker(lock);
			messages.push_back(message);
		}
		added.notify_all();
	}

	// Waits (five seconds at most) for `count` messages with this code.
	bool WaitFor(uint32 what, size_t count = 1)
	{
		std::unique_lock<std::mutex> locker(lock);
		return added.wait_for(locker, std::chrono::seconds(5),
			[&] { return _Count(what) >= count; });
	}

	size_t Count(uint32 what)
	{
		std::lock_guard<std::mutex> locker(lock);
		return _Count(what);
	}

	std::vector<BMessage> Only(uint32 what)
	{
		std::lock_guard<std::mutex> locker(lock);
		std::vector<BMessage> found;
		for (const BMessage& message : messages) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

	void Clear()
	{
		std::lock_guard<std::mutex> locker(lock);
		messages.clear();
	}

private:
	size_t _Count(uint32 what) const
	{
		size_t count = 0;
		for (const BMessage& message : messages)
			count += message.what == what ? 1 : 0;
		return count;
	}
};

// A window that records the program's messages (codes of four lower-case
// letters or digits) instead of dropping them.
class RecordingWindow : public BWindow {
public:
	RecordingWindow(BRect frame, const char* title, std::shared_ptr<MessageLog> log)
		:
		BWindow(frame, title, B_TITLED_WINDOW, B_ASYNCHRONOUS_CONTROLS),
		fLog(std::move(log))
	{
	}

	void MessageReceived(BMessage* message) override
	{
		uint32 what = message->what;
		bool program = true;
		for (int shift = 0; shift < 32; shift += 8) {
			char character = static_cast<char>((what >> shift) & 0xff);
			program = program && ((character >= 'a' && character <= 'z')
				|| (character >= '0' && character <= '9'));
		}
		if (program)
			fLog->Add(*message);
		else
			BWindow::MessageReceived(message);
	}

private:
	std::shared_ptr<MessageLog> fLog;
};

// Runs `function` with the window locked.
template <typename Function>
void Locked(BWindow* window, Function function)
{
	ASSERT_TRUE(window->Lock());
	function();
	window->Unlock();
}

inline bool IsDark(const rgb_color& color)
{
	return color.red + color.green + color.blue < 3 * 110;
}
