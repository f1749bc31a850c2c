/*
 * Links the two threads of a gui test: view hooks run on the window's thread and append entries to
 * a shared log, while the test's thread waits for or reads them under the log's mutex. A test
 * registers its window with the fixture, shows it, waits for it to go idle and then captures the
 * frame to compare pixels; teardown quits the registered windows. The stream operators let failed
 * comparisons print colours, points and rectangles in a readable form.
 */
#pragma once

// Helpers for the interface kit's gui tests: a view that records what its
// hooks were told, and a fixture that opens windows and quits them after.

#include <Autolock.h>
#include <Bitmap.h>
#include <Message.h>
#include <View.h>
#include <Window.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What happened to a view, in order. Hooks run on the window's thread; the
// test reads after WaitForIdle, under the lock.
struct ViewLog {
	// Hooks fill in what they know and the rest keeps its default. `where` is the pointer position
	// for mouse hooks, the update's top left corner for Draw and the new size for FrameResized.
	struct Entry {
		std::string hook;
		BPoint where;
		uint32 transit = 0;
		uint32 buttons = 0;
		int32 clicks = 0;
		std::string bytes;
	};

	std::mutex lock;
	std::condition_variable added;
	std::vector<Entry> entries;

	void Add(Entry entry)
	{
		{
			std::lock_guard<std::mutex> locker(lock);
			entries.push_back(std::move(entry));
		}
		// Notified after the mutex is released, so a woken waiter can take it at once.
		added.notify_all();
	}
	// Waits (at most five seconds) until `hook` was logged `count` times.
	bool WaitFor(const std::string& hook, int count)
	{
		std::unique_lock<std::mutex> locker(lock);
		// Counts afresh on each wake-up over the entries now in the log, so earlier ones count too
		// unless Take() removed them. On timeout the result is that of a last count.
		return added.wait_for(locker, std::chrono::seconds(5), [&] {
			int seen = 0;
			for (const Entry& entry : entries)
				seen += entry.hook == hook ? 1 : 0;
			return seen >= count;
		});
	}
	std::vector<Entry> Take()
	{
		std::lock_guard<std::mutex> locker(lock);
		std::vector<Entry> taken;
		taken.swap(entries);
		return taken;
	}
	std::vector<Entry> Only(const std::string& hook)
	{
		std::lock_guard<std::mutex> locker(lock);
		std::vector<Entry> found;
		for (const Entry& entry : entries) {
			if (entry.hook == hook)
				found.push_back(entry);
		}
		return found;
	}
	int Count(const std::string& hook) { return static_cast<int>(Only(hook).size()); }
};

class RecordingView : public BView {
public:
	RecordingView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
		std::shared_ptr<ViewLog> log)
		:
		BView(frame, name, resizingMode, flags),
		fLog(std::move(log))
	{
	}

	void AttachedToWindow() override { fLog->Add({"AttachedToWindow"}); }
	void DetachedFromWindow() override { fLog->Add({"DetachedFromWindow"}); }
	void Draw(BRect update) override
	{
		fLog->Add({"Draw", update.LeftTop()});
	}
	void MouseDown(BPoint where) override
	{
		ViewLog::Entry entry{"MouseDown", where};
		BPoint at;
		GetMouse(&at, &entry.buttons);
		// Without a current message the click count stays 0.
		if (BMessage* message = Window()->CurrentMessage())
			message->FindInt32("clicks", &entry.clicks);
		fLog->Add(entry);
	}
	void MouseUp(BPoint where) override { fLog->Add({"MouseUp", where}); }
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		ViewLog::Entry entry{"MouseMoved", where};
		entry.transit = transit;
		fLog->Add(entry);
	}
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		ViewLog::Entry entry{"KeyDown"};
		// The length is given, so the bytes need no terminator.
		entry.bytes.assign(bytes, static_cast<size_t>(numBytes));
		fLog->Add(entry);
		// Logging doesn't use up the key: the base class still handles it.
		BView::KeyDown(bytes, numBytes);
	}
	void FrameResized(float width, float height) override
	{
		fLog->Add({"FrameResized", BPoint(width, height)});
	}
	void Pulse() override { fLog->Add({"Pulse"}); }
	void WindowActivated(bool active) override
	{
		fLog->Add({active ? "Activated" : "Deactivated"});
	}
	void MakeFocus(bool focus = true) override
	{
		BView::MakeFocus(focus);
		fLog->Add({focus ? "Focus" : "Unfocus"});
	}

private:
	std::shared_ptr<ViewLog> fLog;
};

class WindowFixture : public testing::Test {
protected:
	void TearDown() override
	{
		for (BWindow* window : fWindows) {
			// Quit() needs the lock and destroys the window with it, so no Unlock() follows.
			if (window->Lock())
				window->Quit();
		}
		fWindows.clear();
	}

	BWindow* Open(BWindow* window)
	{
		fWindows.push_back(window);
		return window;
	}

	// Shows the window and waits until its first frame is on the display.
	void ShowAndWait(BWindow* window)
	{
		window->Show();
		// A failed ASSERT leaves this helper but not the test that called it.
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	void Idle(BWindow* window) { ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK); }

	std::unique_ptr<BBitmap> Capture(BWindow* window)
	{
		// The caller owns the bitmap, and tests assert that it is not null before they pass it to
		// Pixel().
		return std::unique_ptr<BBitmap>(WindowTesting::Capture(window));
	}

	static rgb_color Pixel(const std::unique_ptr<BBitmap>& capture, int32 x, int32 y)
	{
		return WindowTesting::PixelAt(capture.get(), x, y);
	}

	std::vector<BWindow*> fWindows;
};

inline std::ostream& operator<<(std::ostream& out, const rgb_color& color)
{
	// Converted to int because 8-bit channels would print as characters.
	return out << "rgb(" << int(color.red) << ", " << int(color.green) << ", " << int(color.blue)
		<< ", " << int(color.alpha) << ")";
}

inline std::ostream& operator<<(std::ostream& out, const BPoint& point)
{
	return out << "BPoint(" << point.x << ", " << point.y << ")";
}

inline std::ostream& operator<<(std::ostream& out, const BRect& rect)
{
	return out << "BRect(" << rect.left << ", " << rect.top << ", " << rect.right << ", "
		<< rect.bottom << ")";
}

// Channel by channel within a tolerance (antialiasing, blending rounding).
inline testing::AssertionResult ColorNear(const rgb_color& actual, const rgb_color& expected,
	int tolerance = 2)
{
	// The tolerance is inclusive and alpha is not compared: with the default of 2, 176 matches 178
	// and 175 does not.
	auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
	if (near(actual.red, expected.red) && near(actual.green, expected.green)
		&& near(actual.blue, expected.blue)) {
		return testing::AssertionSuccess();
	}
	return testing::AssertionFailure() << actual << " is not near " << expected;
}
