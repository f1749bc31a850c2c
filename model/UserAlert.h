#pragma once

// What the model has to tell the user goes through here. Two kinds:
//
// - ShowUserAlert: an information alert with one button, waited for (a
//   failed contact list request, an export that is not there). Never call
//   it while holding the contact-list lock, nor on a thread that serves
//   others (the application's, a connection thread): the caller waits for
//   the user.
// - ShowUserNotice: an alert that is shown and left to the user; the call
//   returns at once, so any thread may tell the user this way (a file that
//   was set aside, a save that failed).
//
// The application installs the functions that show real alerts; until then
// the text is written to standard error. Installing is meant for start-up;
// showing may happen on any thread.

typedef void (*user_alert_function)(const char* title, const char* text,
	const char* button);

void SetUserAlertFunction(user_alert_function function);
void ShowUserAlert(const char* title, const char* text, const char* button);

// The function must not wait for the user.
void SetUserNoticeFunction(user_alert_function function);
void ShowUserNotice(const char* title, const char* text, const char* button);
