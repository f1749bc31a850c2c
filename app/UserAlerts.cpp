#include "app/UserAlerts.h"

#include "model/UserAlert.h"

#include <Alert.h>

namespace {

void ShowAlertWindow(const char* title, const char* text, const char* button)
{
	BAlert* alert = new BAlert(title, text, button, nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_INFO_ALERT);
	// Go() waits for the choice and deletes the alert.
	(void)alert->Go();
}

void ShowNoticeWindow(const char* title, const char* text, const char* button)
{
	BAlert* alert = new BAlert(title, text, button, nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_WARNING_ALERT);
	// Shown and left: the alert deletes itself when it is closed (or at a
	// quit, which refuses it).
	(void)alert->Go(nullptr);
}

}  // namespace

void InstallUserAlerts()
{
	SetUserAlertFunction(&ShowAlertWindow);
	SetUserNoticeFunction(&ShowNoticeWindow);
}
