#pragma once

// MessageNotifier: what the desktop hears of incoming messages for one
// open profile. Every conversation window tells it each incoming message
// it shows (MessageShown: the one hook, on the window's thread) and when
// it gets the focus (ConversationFocused); the notifier decides the rest:
//
// - a message to a window without the focus raises a desktop notification
//   (BNotification): the sender's name, the start of the text (or only
//   that a message came, when the text is hidden), one per contact,
//   replaced as more come; a click on it, or its "Reply", posts
//   OPEN_MESSAGE ("who") to the session controller, which opens the
//   conversation and brings it to the front;
// - none while the own status is busy, unless the user wants them;
// - such a message is unread until its conversation has the focus, which
//   also takes its notification away; every change of the unread messages
//   posts UNREAD_CHANGED to the unread target (the main window, which tells
//   the tray).
//
// Made and kept by the main window, shared (std::shared_ptr) with the
// conversation windows it makes, so it lives while any of them does. Its
// calls come from any thread and never wait for anyone: a short lock of
// its own guards its state, and everything it sends is posted. Closes its
// notifications when it goes.

#include <Locker.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

#include <map>
#include <set>

class MessageNotifier {
public:
	MessageNotifier();
	~MessageNotifier();

	MessageNotifier(const MessageNotifier&) = delete;
	MessageNotifier& operator=(const MessageNotifier&) = delete;

	// The user's choices (the profile's): notifications while busy, and
	// the text hidden from them.
	void SetPreferences(bool notifyWhenBusy, bool hideText);
	// The own status (libgadu's numbers), as the controller reports it.
	void SetOwnStatus(int status);
	// Where a click on a notification goes (the session controller).
	void SetConversationTarget(const BMessenger& controller);
	// Where UNREAD_CHANGED goes (the main window).
	void SetUnreadTarget(const BMessenger& target);

	// A conversation window has shown an incoming message of `uin`
	// (`senderName`, `text` UTF-8); `focused`: the window had the focus.
	void MessageShown(uint32 uin, const char* senderName, const char* text, bool focused);
	// The conversation with `uin` has the focus: its messages are read.
	void ConversationFocused(uint32 uin);

	// The unread messages, and the contact whose unread message is the
	// oldest (0 when none).
	int32 UnreadCount() const;
	uint32 OldestUnread() const;

	// Busy: no notifications unless the user wants them.
	static bool IsBusy(int status);
	// What a notification shows of `text`: at most kTextStart characters,
	// cut between characters and marked with an ellipsis.
	static BString TextStart(const char* text);
	static constexpr int32 kTextStart = 100;
	// The body of a notification whose text is hidden.
	static constexpr const char* kHiddenText = "New message";
	// The message ID of the notification for `uin`.
	static BString NotificationID(uint32 uin);

private:
	struct Unread {
		int32 count = 0;
		// The order in which the conversations got their first unread
		// message.
		uint64 since = 0;
	};

	void _TellUnread(const BMessenger& target);

	mutable BLocker fLock;
	bool fNotifyWhenBusy = false;
	bool fHideText = false;
	int fOwnStatus = 1;
	BMessenger fController;
	BMessenger fUnreadTarget;
	std::map<uint32, Unread> fUnread;
	uint64 fNextSince = 1;
	// The contacts whose notification may be on the screen.
	std::set<uint32> fShown;
};
