#pragma once

// Stand-ins for the main window and the conversation windows around a real
// Network: the owner's reports land in a looper of its own and are recorded
// in order; conversation windows are real windows (on the offscreen display
// in tests) that record what the controller posts to them. Waits have
// deadlines.

#include "catalogue/Messages.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/ConversationWindow.h"
#include "net/Network.h"
#include "net/NetworkOwner.h"

#include <Autolock.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <OS.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A contact as a rebuild of the list read it.
struct ShownContact {
	int32 status = -1;
	std::string description;
	bool operator==(const ShownContact& other) const
	{
		return status == other.status && description == other.description;
	}
};

// One message as a recorder got it.
struct Recorded {
	uint32 what = 0;
	std::string text;       // "desc", "msg" or "reason", whichever it had
	int32 status = -1;      // "iStatus" (int16) when present
	int64 time = 0;         // SHOW_MESSAGE: "time", the time it was sent
	bool queued = false;    // SHOW_MESSAGE: "queued", kept by the server
	// LINE_STATE and MESSAGE_NOT_SENT: "state" (-1 without one) and the
	// "history id"s of the line.
	int32 state = -1;
	std::vector<int64> ids;
	// UPDATE_LIST only: the contact list as the rebuild it asks for read
	// it, by number, in list order.
	std::vector<std::pair<uint32, ShownContact>> shown;
	// When it was recorded (benchmarks time the steps between reports).
	std::chrono::steady_clock::time_point at;
};

// Messages in arrival order, waited on with a deadline.
class RecordLog {
public:
	void Add(const BMessage* message,
		std::vector<std::pair<uint32, ShownContact>> shown = {})
	{
		Recorded entry;
		entry.at = std::chrono::steady_clock::now();
		entry.shown = std::move(shown);
		entry.what = message->what;
		const char* text = nullptr;
		if (message->FindString("desc", &text) == B_OK
				|| message->FindString("msg", &text) == B_OK
				|| message->FindString("reason", &text) == B_OK) {
			entry.text = text;
		}
		int16 status;
		if (message->FindInt16("iStatus", &status) == B_OK)
			entry.status = status;
		entry.time = message->GetInt64("time", 0);
		entry.queued = message->GetBool("queued", false);
		entry.state = message->GetInt32("state", -1);
		int64 id = 0;
		for (int32 index = 0; message->FindInt64("history id", index, &id) == B_OK; index++)
			entry.ids.push_back(id);
		{
			std::lock_guard<std::mutex> lock(fLock);
			fEntries.push_back(entry);
		}
		fChanged.notify_all();
	}

	std::vector<Recorded> Entries() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fEntries;
	}

	size_t Count(uint32 what) const
	{
		std::lock_guard<std::mutex> lock(fLock);
		size_t count = 0;
		for (const Recorded& entry : fEntries)
			count += entry.what == what ? 1 : 0;
		return count;
	}

	bool HasText(uint32 what, const std::string& text) const
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (const Recorded& entry : fEntries) {
			if (entry.what == what && entry.text == text)
				return true;
		}
		return false;
	}

	// Waits until `condition` holds for the entries.
	bool WaitFor(const std::function<bool(const std::vector<Recorded>&)>& condition,
		std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, timeout, [&] { return condition(fEntries); });
	}

	bool WaitForCount(uint32 what, size_t count,
		std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		return WaitFor([&](const std::vector<Recorded>& entries) {
			size_t seen = 0;
			for (const Recorded& entry : entries)
				seen += entry.what == what ? 1 : 0;
			return seen >= count;
		}, timeout);
	}

	bool WaitForText(uint32 what, const std::string& text,
		std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		return WaitFor([&](const std::vector<Recorded>& entries) {
			for (const Recorded& entry : entries) {
				if (entry.what == what && entry.text == text)
					return true;
			}
			return false;
		}, timeout);
	}

	// Waits until the latest UPDATE_LIST shows the contact list that
	// `condition` asks for (the list as a rebuild read it).
	bool WaitForShown(
		const std::function<bool(const std::vector<std::pair<uint32, ShownContact>>&)>& condition,
		std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		return WaitFor([&](const std::vector<Recorded>& entries) {
			for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
				if (entry->what == UPDATE_LIST)
					return condition(entry->shown);
			}
			return false;
		}, timeout);
	}

	// Waits until the latest UPDATE_LIST shows `uin` with this status and
	// description.
	bool WaitForShown(uint32 uin, int32 status, const std::string& description = "",
		std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		return WaitForShown([&](const std::vector<std::pair<uint32, ShownContact>>& shown) {
			for (const auto& [number, contact] : shown) {
				if (number == uin)
					return contact == ShownContact{status, description};
			}
			return false;
		}, timeout);
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fEntries.clear();
	}

private:
	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<Recorded> fEntries;
};


class RecordingLooper : public BLooper {
public:
	RecordingLooper(RecordLog* log, Profile* profile)
		:
		BLooper("recording owner"),
		fLog(log),
		fProfile(profile)
	{
	}

	// As the main window does: an UPDATE_LIST is a rebuild, which serves
	// every UPDATE_LIST still queued (they are dropped) and reads the
	// records; what it read is recorded with the message.
	void MessageReceived(BMessage* message) override
	{
		if (message->what != UPDATE_LIST) {
			fLog->Add(message);
			return;
		}
		{
			std::lock_guard<std::mutex> lock(fServedLock);
			if (fServed != nullptr)
				fServed->TakeListUpdates(MessageQueue());
		}
		std::vector<std::pair<uint32, ShownContact>> shown;
		if (fProfile != nullptr) {
			Userlist* userlist = fProfile->GetUserlist();
			BAutolock lock(userlist->ContactListLock());
			List* contacts = userlist->GetList();
			for (int32 i = 0; i < contacts->CountItems(); i++) {
				Person* contact = static_cast<Person*>(contacts->ItemAt(i));
				shown.push_back({contact->GetUIN(),
					ShownContact{contact->GetStatus(), contact->GetDescription()}});
			}
		}
		fLog->Add(message, std::move(shown));
	}

	// The controller whose reports arrive here; null before it is quit.
	void Serve(Network* network)
	{
		std::lock_guard<std::mutex> lock(fServedLock);
		fServed = network;
	}

private:
	RecordLog* fLog;
	Profile* fProfile;
	std::mutex fServedLock;
	Network* fServed = nullptr;
};


// A conversation window that records what reaches it. Its log outlives it
// (the window deletes itself when it quits). Like the program's window, it
// never closes itself while its controller is there: asked to close, it
// asks the controller (CLOSE_MESSAGE with its messenger and the number of
// incoming lines it has taken), which quits it.
class RecordingConversationWindow : public ConversationWindow {
public:
	RecordingConversationWindow(uint32 uin, std::shared_ptr<RecordLog> log,
		const BMessenger& controller = BMessenger())
		:
		ConversationWindow(BRect(100, 100, 300, 250), "conversation", B_TITLED_WINDOW, 0),
		fUin(uin),
		fLog(std::move(log)),
		fController(controller)
	{
	}

	bool QuitRequested() override
	{
		BMessage close(CLOSE_MESSAGE);
		close.AddMessenger("win", BMessenger(this));
		close.AddInt32("shown", fShown);
		return fController.SendMessageNoWait(&close) != B_OK;
	}

	uint32 Who() const override { return fUin; }

	// Runs the window's thread without putting it on the display: the
	// session needs no screen, and its tests stay clear of the display
	// server's threads.
	void Show() override
	{
		if (Thread() < 0)
			Run();
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == SHOW_MESSAGE)
			fShown++;
		if (message->what == SHOW_MESSAGE || message->what == MESSAGE_NOT_SENT
			|| message->what == LINE_STATE)
			fLog->Add(message);
		else
			ConversationWindow::MessageReceived(message);
	}

private:
	uint32 fUin;
	std::shared_ptr<RecordLog> fLog;
	BMessenger fController;
	int32 fShown = 0;
};


// True once the looper the messenger aims at is gone, within `timeout`.
// Nothing tells a test that a window deleted itself: this looks every few
// milliseconds until the deadline.
inline bool WaitUntilGone(const BMessenger& messenger,
	std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (messenger.IsValid()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		snooze(2000);
	}
	return true;
}


// The main window's part, recorded.
class RecordingOwner : public NetworkOwner {
public:
	explicit RecordingOwner(Profile* profile)
		:
		fProfile(profile),
		fLooper(new RecordingLooper(&reports, profile))
	{
		fLooper->Run();
		fTarget = BMessenger(fLooper);
	}

	~RecordingOwner() override
	{
		if (fLooper->Lock())
			fLooper->Quit();
	}

	Profile* GetProfile() const override { return fProfile; }
	BMessenger ReportTarget() const override { return fTarget; }
	// The controller that reports here (null before it goes).
	void Serve(Network* network) { fLooper->Serve(network); }
	BWindow* OwnerWindow() const override { return nullptr; }

	ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) override
	{
		auto log = std::make_shared<RecordLog>();
		RecordingConversationWindow* window = new RecordingConversationWindow(uin, log,
			BMessenger(network));
		{
			std::lock_guard<std::mutex> lock(fWindowLock);
			fWindows.push_back({uin, log, window});
		}
		fWindowMade.notify_all();
		return window;
	}

	// The windows made so far, in order, with their logs.
	struct Made {
		uint32 uin;
		std::shared_ptr<RecordLog> log;
		// Only to name the window in messages; it may be gone.
		ConversationWindow* window;
	};
	std::vector<Made> Windows() const
	{
		std::lock_guard<std::mutex> lock(fWindowLock);
		return fWindows;
	}
	bool WaitForWindows(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		std::unique_lock<std::mutex> lock(fWindowLock);
		return fWindowMade.wait_for(lock, timeout, [&] { return fWindows.size() >= count; });
	}

	RecordLog reports;

private:
	Profile* fProfile;
	RecordingLooper* fLooper;
	BMessenger fTarget;
	mutable std::mutex fWindowLock;
	std::condition_variable fWindowMade;
	std::vector<Made> fWindows;
};
