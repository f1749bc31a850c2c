/*
 * Gathers a notification's texts, actions and reply target in members, and on Send copies them
 * into a display_notification handed to DisplayNotifications with a new ActionSink. The sink holds
 * its own copies of the target and message, so replies do not depend on the BNotification still
 * existing or being unchanged. The message ID is the key throughout: for sending, for closing and
 * in the reply.
 */
#include "Notification.h"

#include <DisplayNotification.h>

#include <memory>

namespace {

// Posts the daemon's word on from the display server's thread: never waits
// for the target.
class ActionSink : public DisplayNotificationSink {
public:
	ActionSink(const BMessenger& target, const BMessage& message)
		:
		fTarget(target),
		fMessage(message)
	{
	}

	void NotificationEvent(const std::string& key, const display_notification_event& event)
		override
	{
		// Drops every event but a chosen action, and actions too when no valid target was set.
		if (event.type != kNotificationAction || !fTarget.IsValid())
			return;
		// A fresh copy for each event keeps the two added fields from piling up in fMessage.
		BMessage message(fMessage);
		message.AddString(BNotification::kActionField, event.action.c_str());
		message.AddString(BNotification::kMessageIDField, key.c_str());
		fTarget.SendMessageNoWait(&message);
	}

private:
	BMessenger fTarget;
	BMessage fMessage;
};

}  // namespace


BNotification::BNotification() = default;
BNotification::~BNotification() = default;


void BNotification::SetGroup(const char* group) { fGroup = group; }
void BNotification::SetTitle(const char* title) { fTitle = title; }
void BNotification::SetContent(const char* content) { fContent = content; }
void BNotification::SetMessageID(const char* id) { fMessageID = id; }
void BNotification::SetIconName(const char* name) { fIconName = name; }
void BNotification::SetCategory(const char* category) { fCategory = category; }
void BNotification::SetDesktopEntry(const char* entry) { fDesktopEntry = entry; }


void
BNotification::AddAction(const char* key, const char* label)
{
	// Equal keys are not merged: adding "default" twice offers two entries, in call order.
	fActions.emplace_back(BString(key), BString(label));
}


void
BNotification::SetMessenger(const BMessenger& target, const BMessage& message)
{
	fTarget = target;
	fMessage = message;
}


status_t
BNotification::Send() const
{
	if (fMessageID.IsEmpty())
		return B_BAD_VALUE;
	display_notification notification;
	notification.key = fMessageID.String();
	notification.appName = fGroup.String();
	notification.iconName = fIconName.String();
	notification.summary = fTitle.String();
	notification.body = fContent.String();
	notification.category = fCategory.String();
	notification.desktopEntry = fDesktopEntry.String();
	for (const auto& [key, label] : fActions)
		notification.actions.emplace_back(key.String(), label.String());
	DisplayNotifications::Send(std::move(notification),
		std::make_shared<ActionSink>(fTarget, fMessage));
	return B_OK;
}


void
BNotification::Close(const char* messageID)
{
	// Null and empty IDs are ignored; Send refuses an empty one as well.
	if (messageID != nullptr && messageID[0] != '\0')
		DisplayNotifications::Close(messageID);
}
