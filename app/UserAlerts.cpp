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

}  // namespace

void InstallUserAlerts()
{
	SetUserAlertFunction(&ShowAlertWindow);
}
