/*
 * Records messages shown without focus as unread, raises desktop notifications for them, and
 * undoes both when the conversation gets the focus. MessageShown and ConversationFocused change
 * fUnread and fShown under fLock, copy out the targets they need, and send or close only after the
 * lock is released. The setters just store values, so a new status or preference counts from the
 * next message on and leaves notifications already raised alone. UnreadCount and OldestUnread work
 * their answers out of fUnread at each call.
 */
#include "ui/notify/MessageNotifier.h"

#include "catalogue/Messages.h"

#include <Autolock.h>
#include <Message.h>
#include <Notification.h>

#include <libgadu.h>

#include <cstdio>
#include <vector>

namespace {

const char* const kProgramName = "OwlTalk";
const char* const kIconName = "owltalk";
const char* const kDesktopEntry = "OwlTalk";

bool IsContinuationByte(char c)
{
	return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

}  // namespace


MessageNotifier::MessageNotifier() = default;


MessageNotifier::~MessageNotifier()
{
	// A click on one of them would reach nobody now.
	for (uint32 uin : fShown)
		BNotification::Close(NotificationID(uin).String());
}


bool
MessageNotifier::IsBusy(int status)
{
	return status == GG_STATUS_BUSY || status == GG_STATUS_BUSY_DESCR
		|| status == GG_STATUS_DND || status == GG_STATUS_DND_DESCR;
}


BString
MessageNotifier::TextStart(const char* text)
{
	if (text == nullptr)
		return BString();
	int32 characters = 0;
	const char* end = text;
	while (*end != '\0') {
		// Only a character's first byte counts, and the limit is tested there, so the cut falls
		// between characters. A text of exactly 100 characters runs to its end and stays whole;
		// with 101, the loop stops at the first byte of the last one.
		if (!IsContinuationByte(*end)) {
			if (characters == kTextStart)
				break;
			characters++;
		}
		end++;
	}
	BString start;
	start.SetTo(text, static_cast<int32>(end - text));
	if (*end != '\0') {
		start.Trim();
		start << "\u2026";
	}
	return start;
}


BString
MessageNotifier::NotificationID(uint32 uin)
{
	BString id("owltalk-message-");
	id << uin;
	return id;
}


void
MessageNotifier::SetPreferences(bool notifyWhenBusy, bool hideText)
{
	BAutolock lock(fLock);
	fNotifyWhenBusy = notifyWhenBusy;
	fHideText = hideText;
}


void
MessageNotifier::SetOwnStatus(int status)
{
	BAutolock lock(fLock);
	fOwnStatus = status;
}


void
MessageNotifier::SetConversationTarget(const BMessenger& controller)
{
	BAutolock lock(fLock);
	fController = controller;
}


void
MessageNotifier::SetUnreadTarget(const BMessenger& target)
{
	BAutolock lock(fLock);
	fUnreadTarget = target;
}


void
MessageNotifier::MessageShown(uint32 uin, const char* senderName, const char* text,
	bool focused)
{
	// Read where it is shown: nothing to tell.
	if (focused)
		return;
	BMessenger unreadTarget;
	BMessenger controller;
	bool notify;
	bool hideText;
	{
		BAutolock lock(fLock);
		Unread& unread = fUnread[uin];
		// Later messages keep the place the first one took. Once ConversationFocused has erased
		// the entry, the contact's next message queues behind the others.
		if (unread.count++ == 0)
			unread.since = fNextSince++;
		unreadTarget = fUnreadTarget;
		controller = fController;
		notify = !IsBusy(fOwnStatus) || fNotifyWhenBusy;
		hideText = fHideText;
		if (notify)
			fShown.insert(uin);
	}
	_TellUnread(unreadTarget);
	if (!notify)
		return;

	BNotification notification;
	notification.SetGroup(kProgramName);
	notification.SetMessageID(NotificationID(uin).String());
	notification.SetTitle(senderName);
	notification.SetContent(hideText ? BString(kHiddenText).String()
		: TextStart(text).String());
	notification.SetIconName(kIconName);
	notification.SetCategory("im.received");
	notification.SetDesktopEntry(kDesktopEntry);
	// The click and "Reply" both bring the conversation up, its input line
	// ready.
	notification.AddAction("default", "Open");
	notification.AddAction("reply", "Reply");
	BMessage open(OPEN_MESSAGE);
	// A number above 2147483647 travels as a negative int32; casting back to uint32 restores it.
	open.AddInt32("who", static_cast<int32>(uin));
	notification.SetMessenger(controller, open);
	notification.Send();
}


void
MessageNotifier::ConversationFocused(uint32 uin)
{
	BMessenger unreadTarget;
	bool hadUnread;
	bool wasShown;
	{
		BAutolock lock(fLock);
		// erase returns 0 or 1 here, so focusing a conversation with nothing pending closes
		// nothing and posts nothing.
		hadUnread = fUnread.erase(uin) != 0;
		wasShown = fShown.erase(uin) != 0;
		unreadTarget = fUnreadTarget;
	}
	if (wasShown)
		BNotification::Close(NotificationID(uin).String());
	if (hadUnread)
		_TellUnread(unreadTarget);
}


int32
MessageNotifier::UnreadCount() const
{
	BAutolock lock(fLock);
	int32 count = 0;
	for (const auto& [uin, unread] : fUnread)
		count += unread.count;
	return count;
}


uint32
MessageNotifier::OldestUnread() const
{
	BAutolock lock(fLock);
	uint32 oldest = 0;
	uint64 since = 0;
	for (const auto& [uin, unread] : fUnread) {
		// Zero means none found yet, so the first entry is taken whatever its place. With places
		// 5, 2 and 7, the contact holding 2 is returned.
		if (oldest == 0 || unread.since < since) {
			oldest = uin;
			since = unread.since;
		}
	}
	return oldest;
}


void
MessageNotifier::_TellUnread(const BMessenger& target)
{
	// The window reads the count when it gets to it: one message waiting
	// or ten, it shows what there is then.
	BMessage changed(UNREAD_CHANGED);
	target.SendMessageNoWait(&changed);
}
