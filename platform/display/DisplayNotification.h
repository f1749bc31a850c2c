#pragma once

// DisplayNotifications: desktop notifications through the session bus's
// org.freedesktop.Notifications (the notification daemon of GNOME, KDE,
// XFCE, dunst, mako and others).
//
// A notification is sent under a key of the caller's choosing: a later one
// under the same key replaces it on the screen (Notify's replaces_id),
// and Close takes it away. The server's capabilities are asked for once
// (again when another server takes the name over): actions are offered
// only where it lists "actions", and the body is escaped where it reads
// markup ("body-markup"). What the server says of a notification comes
// back through the sink given with it: the server's id once it is shown,
// an action invoked (the click is the action "default"), the
// notification closed, or that it could not be shown (no bus, no server).
//
// Threads: every call may be made from any thread and never waits: the
// work and every D-Bus call happen on the display server's GUI thread,
// asynchronously (nothing there waits for the server either). A
// notification sent while the one before under its key is still on its way
// to the server goes once the server has answered, replacing it; of several
// sent meanwhile only the last goes. The sink is called on the GUI thread
// (quickly; post the event on). Without a display server that can start
// (no display) nothing is shown and the sink hears kNotificationFailed.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct display_notification {
	// Notifications of one key replace each other.
	std::string key;
	std::string appName;        // UTF-8, as every text here
	std::string iconName;       // an icon theme name, or empty
	std::string summary;        // plain text
	std::string body;           // plain text
	// (action key, label); the key "default" is what a click on the
	// notification itself invokes.
	std::vector<std::pair<std::string, std::string>> actions;
	std::string category;       // the "category" hint ("im.received"), or empty
	std::string desktopEntry;   // the "desktop-entry" hint, or empty
	int32_t expireTimeout = -1; // milliseconds; -1: the server's choice
};

enum display_notification_event_type : uint32_t {
	kNotificationShown = 1,     // the server shows it: id
	kNotificationFailed,        // no bus or no server, or it refused
	kNotificationAction,        // the user chose action
	kNotificationClosed,        // gone from the screen: reason (1 expired,
	                            // 2 dismissed, 3 closed by a call, 4 other)
};

struct display_notification_event {
	uint32_t type = 0;
	uint32_t id = 0;
	uint32_t reason = 0;
	std::string action;
};

class DisplayNotificationSink {
public:
	virtual ~DisplayNotificationSink() = default;
	virtual void NotificationEvent(const std::string& key,
		const display_notification_event& event) = 0;
};

class DisplayNotifications {
public:
	// Shows `notification`, replacing the one shown under its key.
	static void Send(display_notification notification,
		std::shared_ptr<DisplayNotificationSink> sink);
	// Takes the notification of `key` off the screen; its sink hears no more.
	static void Close(const std::string& key);
};
