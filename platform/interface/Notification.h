#pragma once

// BNotification: a desktop notification (the desktop's notification
// daemon, org.freedesktop.Notifications on the session bus), described and
// then sent. Notifications of one message ID replace each other on the
// screen: a program keeps one per subject (one per contact) and sends it
// anew as things change; Close takes it away.
//
// Actions are offered as (key, label); the key "default" is what a click
// on the notification itself does. Where the desktop's daemon offers
// actions, a chosen one comes back as a copy of the message given to
// SetMessenger, with "be:action" (the key) and "be:message_id" added, posted
// to its target without waiting; a daemon without actions shows none.
//
// Send and Close never wait, on any thread: the daemon is talked to by the
// display server's thread, asynchronously. Without a session bus or a
// daemon nothing is shown and nothing else happens (one line on standard
// error). A plain value, copied freely; what was sent does not change with
// it.

#include <Message.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

#include <utility>
#include <vector>

class BNotification {
public:
	BNotification();
	~BNotification();

	// The program's name, as the daemon shows it ("OwlTalk").
	void SetGroup(const char* group);
	void SetTitle(const char* title);
	void SetContent(const char* content);
	// Notifications of one ID replace each other.
	void SetMessageID(const char* id);
	// An icon theme name; the daemon's own picture when empty.
	void SetIconName(const char* name);
	// The "category" hint ("im.received"), and the desktop entry that
	// names the program ("owltalk").
	void SetCategory(const char* category);
	void SetDesktopEntry(const char* entry);
	void AddAction(const char* key, const char* label);
	// Where chosen actions go (see above); a copy of `message` is kept.
	void SetMessenger(const BMessenger& target, const BMessage& message);

	const char* Group() const { return fGroup.String(); }
	const char* Title() const { return fTitle.String(); }
	const char* Content() const { return fContent.String(); }
	const char* MessageID() const { return fMessageID.String(); }

	// Shows it, in place of the one of the same ID. B_BAD_VALUE without a
	// message ID; otherwise B_OK (which says nothing of the daemon).
	status_t Send() const;
	// Takes the notification of `messageID` away; its actions go nowhere
	// from then on.
	static void Close(const char* messageID);

	// The field names of an action's message.
	static constexpr const char* kActionField = "be:action";
	static constexpr const char* kMessageIDField = "be:message_id";

private:
	BString fGroup;
	BString fTitle;
	BString fContent;
	BString fMessageID;
	BString fIconName;
	BString fCategory;
	BString fDesktopEntry;
	std::vector<std::pair<BString, BString>> fActions;
	BMessenger fTarget;
	BMessage fMessage;
};
