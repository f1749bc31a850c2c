#pragma once

// What the dialog tests share: a looper that keeps every message it gets
// (it stands where the session controller or the main window would receive
// the windows' messages), and a small owner for conversation windows with a
// real profile and contact list.

#include "net/NetworkOwner.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/platform/app/Deadline.h"

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include <OS.h>

#include <cstring>
#include <ctime>
#include <vector>

// Keeps a copy of each message, in arrival order. Sync() returns once
// everything posted to it before has been handled.
class RecordingLooper : public BLooper {
public:
	static constexpr uint32 kSync = 'sync';

	explicit RecordingLooper(int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
		:
		BLooper("recording looper", B_NORMAL_PRIORITY, capacity)
	{
		Run();
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kSync) {
			fSyncs.Update([](int& count) { count++; });
			return;
		}
		BMessage copy(*message);
		fMessages.Update([&copy](std::vector<BMessage>& messages) {
			messages.push_back(copy);
		});
	}

	bool Sync(double seconds = 10.0)
	{
		int before = fSyncs.Get();
		BMessage sync(kSync);
		if (BMessenger(this).SendMessageNoWait(&sync) != B_OK)
			return false;
		return fSyncs.WaitFor([before](const int& count) { return count > before; }, seconds);
	}

	// The messages with that code received so far.
	std::vector<BMessage> Received(uint32 what) const
	{
		std::vector<BMessage> found;
		for (const BMessage& message : fMessages.Get()) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

	size_t Count() const { return fMessages.Get().size(); }

	bool WaitFor(uint32 what, size_t count, double seconds = 10.0) const
	{
		return fMessages.WaitFor([what, count](const std::vector<BMessage>& messages) {
			size_t seen = 0;
			for (const BMessage& message : messages)
				seen += message.what == what ? 1 : 0;
			return seen >= count;
		}, seconds);
	}

	// Waits for a message with that code and that string field.
	bool WaitForString(uint32 what, const char* field, const char* value,
		double seconds = 10.0) const
	{
		return fMessages.WaitFor([=](const std::vector<BMessage>& messages) {
			for (const BMessage& message : messages) {
				const char* found = nullptr;
				if (message.what == what && message.FindString(field, &found) == B_OK
						&& strcmp(found, value) == 0) {
					return true;
				}
			}
			return false;
		}, seconds);
	}

	// Ends the looper (from the test's thread).
	void End()
	{
		if (Lock())
			Quit();
	}

private:
	testing_support::Watched<std::vector<BMessage>> fMessages;
	testing_support::Watched<int> fSyncs{0};
};

// The owner of conversation windows in tests: a profile named "Ja" with
// contacts, and optionally a window to centre on.
class TestOwner : public NetworkOwner {
public:
	TestOwner()
	{
		fProfile.SetProfileName("Ja");
	}

	Profile* GetProfile() const override { return const_cast<Profile*>(&fProfile); }
	BMessenger ReportTarget() const override { return fReportTarget; }
	ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) override
	{
		ChatWindow* window = new ChatWindow(network, this, uin);
		if (fLocalTime)
			window->SetLocalTimeSource(fLocalTime);
		fMade.Update([window](std::vector<ChatWindow*>& made) { made.push_back(window); });
		return window;
	}
	BWindow* OwnerWindow() const override { return fOwnerWindow; }

	void AddContact(uint32 uin, const char* display)
	{
		fProfile.GetUserlist()->Add(uin, display, "", "", display, "", "");
	}
	void SetOwnerWindow(BWindow* window) { fOwnerWindow = window; }
	// The stamps of the windows made from now on.
	void SetLocalTimeSource(ChatWindow::LocalTimeSource source) { fLocalTime = source; }

	// The conversation windows made so far, in order (they may have quit).
	std::vector<ChatWindow*> Made() const { return fMade.Get(); }
	// Waits until `count` windows have been made; the last of them, or null.
	ChatWindow* WaitForWindow(size_t count, double seconds = 10.0) const
	{
		if (!fMade.WaitFor([count](const std::vector<ChatWindow*>& made) {
				return made.size() >= count; }, seconds)) {
			return nullptr;
		}
		return fMade.Get()[count - 1];
	}
	void SetReportTarget(const BMessenger& target) { fReportTarget = target; }

private:
	Profile fProfile;
	BWindow* fOwnerWindow = nullptr;
	BMessenger fReportTarget;
	ChatWindow::LocalTimeSource fLocalTime;
	testing_support::Watched<std::vector<ChatWindow*>> fMade;
};

// True once the looper the messenger aims at has quit (within `seconds`).
// Nothing tells a test that a window deleted itself, so this looks every
// 10 ms until the deadline.
inline bool WaitUntilGone(const BMessenger& messenger, double seconds = 10.0)
{
	bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
	while (messenger.IsValid()) {
		if (system_time() > deadline)
			return false;
		snooze(10000);
	}
	return true;
}

// Receives what a dialog sends the main window: an unshown window that
// keeps a copy of every message.
class RecordingWindow : public BWindow {
public:
	RecordingWindow()
		:
		BWindow(BRect(300, 300, 500, 500), "main window", B_TITLED_WINDOW, 0)
	{
		Run();
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == RecordingLooper::kSync) {
			fSyncs.Update([](int& count) { count++; });
			return;
		}
		BMessage copy(*message);
		fMessages.Update([&copy](std::vector<BMessage>& messages) {
			messages.push_back(copy);
		});
	}

	bool Sync(double seconds = 10.0)
	{
		int before = fSyncs.Get();
		BMessage sync(RecordingLooper::kSync);
		if (BMessenger(this).SendMessageNoWait(&sync) != B_OK)
			return false;
		return fSyncs.WaitFor([before](const int& count) { return count > before; }, seconds);
	}

	std::vector<BMessage> Received() const { return fMessages.Get(); }

	bool WaitFor(uint32 what, size_t count, double seconds = 10.0) const
	{
		return fMessages.WaitFor([what, count](const std::vector<BMessage>& messages) {
			size_t seen = 0;
			for (const BMessage& message : messages)
				seen += message.what == what ? 1 : 0;
			return seen >= count;
		}, seconds);
	}

private:
	testing_support::Watched<std::vector<BMessage>> fMessages;
	testing_support::Watched<int> fSyncs{0};
};

// A fixed local time for the lines' stamps.
inline ChatWindow::LocalTimeSource FixedLocalTime(int hour, int minute)
{
	return [hour, minute] {
		struct tm local {};
		local.tm_hour = hour;
		local.tm_min = minute;
		return local;
	};
}
