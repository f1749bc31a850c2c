#pragma once

// Shared by the controls' gui tests: a looper that records what it is sent,
// a window that records the messages nobody else handled, and a fixture
// with a watchdog. Windows run on the offscreen display; input goes
// through WindowTesting, which injects it where real input enters.

#include <Looper.h>
#include <Message.h>
#include <View.h>
#include <Window.h>
#include <WindowTesting.h>

#include <DisplayTesting.h>
#include <OS.h>

#include "tests/platform/app/Deadline.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace controls_testing {

// Copies of every message the looper received, in order.
class MessageLog {
public:
	void Add(const BMessage& message)
	{
		fMessages.Update([&](std::vector<std::shared_ptr<BMessage>>& messages) {
			messages.push_back(std::make_shared<BMessage>(message));
		});
	}

	// The index-th message with code `what`, waiting for it; null when it
	// did not come in time.
	std::shared_ptr<BMessage> WaitFor(uint32 what, int32 index = 0, double seconds = 10.0)
	{
		std::shared_ptr<BMessage> found;
		fMessages.WaitFor([&](const std::vector<std::shared_ptr<BMessage>>& messages) {
			int32 seen = 0;
			for (const auto& message : messages) {
				if (message->what == what && seen++ == index) {
					found = message;
					return true;
				}
			}
			return false;
		}, seconds);
		return found;
	}

	int32 Count(uint32 what) const
	{
		int32 count = 0;
		for (const auto& message : fMessages.Get())
			count += message->what == what ? 1 : 0;
		return count;
	}

	void Clear()
	{
		fMessages.Set({});
	}

private:
	testing_support::Watched<std::vector<std::shared_ptr<BMessage>>> fMessages;
};

class MessageRecorder : public BLooper {
public:
	MessageRecorder() : BLooper("recorder") {}

	void MessageReceived(BMessage* message) override { fLog.Add(*message); }

	MessageLog& Log() { return fLog; }

	// Runs the looper until the returned handle goes.
	static std::shared_ptr<MessageRecorder> Start()
	{
		auto* recorder = new MessageRecorder;
		recorder->Run();
		return std::shared_ptr<MessageRecorder>(recorder, [](MessageRecorder* looper) {
			looper->Lock();
			looper->Quit();
		});
	}

private:
	MessageLog fLog;
};

// A window that records the messages that reach its own MessageReceived.
class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame, const char* title = "test",
		uint32 flags = B_ASYNCHRONOUS_CONTROLS)
		: BWindow(frame, title, B_TITLED_WINDOW, flags)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		fLog.Add(*message);
		BWindow::MessageReceived(message);
	}

	MessageLog& Log() { return fLog; }

private:
	MessageLog fLog;
};

// Deletes a window the way its owner must: locked, then Quit().
struct WindowCloser {
	void operator()(BWindow* window) const
	{
		if (window->Lock())
			window->Quit();
	}
};

template <typename WindowType>
using WindowHandle = std::unique_ptr<WindowType, WindowCloser>;

// Waits until the display server no longer knows the window (a window that
// quits by itself, such as an alert, is gone from the screen then).
inline bool WaitUntilGone(display_window_id window, bigtime_t timeout = 10000000)
{
	bigtime_t deadline = system_time() + timeout;
	while (system_time() < deadline) {
		display_window_info info = {};
		if (DisplayTesting::GetWindowInfo(window, &info) != kDisplayOK || !info.exists)
			return true;
		snooze(2000);
	}
	return false;
}

class ControlsTest : public testing::Test {
protected:
	// The windows' last commands reach the display before the next test
	// (or the end of the program).
	~ControlsTest() override { WindowTesting::SyncDisplay(); }

	// Shows the window and waits until its first frame is on the display.
	static void ShowAndWait(BWindow* window)
	{
		window->Show();
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	template <typename WindowType>
	WindowHandle<WindowType> Showing(WindowType* window)
	{
		ShowAndWait(window);
		return WindowHandle<WindowType>(window);
	}

	// The centre of a view, in its window's coordinates.
	static BPoint CenterOf(BView* view)
	{
		BRect frame = view->Bounds();
		BPoint center((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		if (view->LockLooper()) {
			center = view->ConvertToScreen(center);
			center = view->Window()->ConvertFromScreen(center);
			view->UnlockLooper();
		}
		return center;
	}

	testing_support::Watchdog fWatchdog{60.0, "controls test"};
};

}  // namespace controls_testing
