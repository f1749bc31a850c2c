#pragma once

// Helpers for the dialogs' gui tests: an application that runs on a thread
// of its own and records what the dialogs send it, and waits for windows
// and alerts with deadlines.

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <View.h>
#include <Window.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/platform/app/Deadline.h"

// Records every message it is sent (copies) until it quits.
class RecordingApplication : public BApplication {
public:
	RecordingApplication() : BApplication("application/x-vnd.OwlTalk-dialog-test") {}

	void MessageReceived(BMessage* message) override
	{
		BMessage copy(*message);
		fReceived.Update([&](std::vector<BMessage>& list) { list.push_back(copy); });
	}

	// Runs the message loop on a thread of its own until Stop().
	void Start()
	{
		fThread = std::thread([this] { Run(); });
	}
	void Stop()
	{
		PostMessage(B_QUIT_REQUESTED);
		if (fThread.joinable())
			fThread.join();
	}

	// The first received message with `what`, waiting at most `seconds`.
	bool WaitFor(uint32 what, BMessage* found = nullptr, double seconds = 10)
	{
		bool ok = fReceived.WaitFor([&](const std::vector<BMessage>& list) {
			for (const BMessage& message : list) {
				if (message.what == what)
					return true;
			}
			return false;
		}, seconds);
		if (ok && found != nullptr) {
			for (const BMessage& message : fReceived.Get()) {
				if (message.what == what) {
					*found = message;
					break;
				}
			}
		}
		return ok;
	}

	std::vector<uint32> Codes() const
	{
		std::vector<uint32> codes;
		for (const BMessage& message : fReceived.Get())
			codes.push_back(message.what);
		return codes;
	}

	void Forget()
	{
		fReceived.Set({});
	}

private:
	testing_support::Watched<std::vector<BMessage>> fReceived;
	std::thread fThread;
};

// Whether the window behind `messenger` is gone within `seconds`.
inline bool WaitUntilGone(const BMessenger& messenger, double seconds = 10)
{
	bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
	while (system_time() < deadline) {
		if (!messenger.IsValid())
			return true;
		snooze(2000);
	}
	return false;
}

// The first alert the application knows of, or null after `seconds`.
inline BAlert* WaitForAlert(double seconds = 10)
{
	bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
	while (system_time() < deadline) {
		for (int32 i = 0; i < be_app->CountWindows(); i++) {
			if (BAlert* alert = dynamic_cast<BAlert*>(be_app->WindowAt(i)))
				return alert;
		}
		snooze(5000);
	}
	return nullptr;
}

// Answers an alert with Enter and waits until it is gone.
inline void DismissAlert(BAlert* alert)
{
	BMessenger messenger(alert);
	ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(alert, "\n"), B_OK);
	ASSERT_TRUE(WaitUntilGone(messenger));
}

// A view's frame in its window's coordinates (taken under the window lock).
inline BRect WindowFrameOf(BView* view)
{
	return view->Window()->ConvertFromScreen(view->ConvertToScreen(view->Bounds()));
}

inline BPoint CentreOf(BRect frame)
{
	return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
}
