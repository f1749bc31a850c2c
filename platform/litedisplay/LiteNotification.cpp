// DisplayNotifications for the light display: the tray host shows no
// desktop notifications (OwlTalk itself sends them, through the Qt
// display), so here a notification is dropped, its sink hears nothing, and
// Close has nothing to take away. No bus is touched.

#include <DisplayNotification.h>

void
DisplayNotifications::Send(display_notification notification,
	std::shared_ptr<DisplayNotificationSink> sink)
{
}


void
DisplayNotifications::Close(const std::string& key)
{
}
