#pragma once

// What the model has to tell the user (a failed contact list request, an
// export that is not there) goes through here: an information alert with one
// button, waited for. The application installs the function that shows a
// real alert; until then the text is written to standard error. Installing
// is meant for start-up; showing may happen on any thread. Never call it
// while holding the contact-list lock: the caller waits for the user.

typedef void (*user_alert_function)(const char* title, const char* text,
	const char* button);

void SetUserAlertFunction(user_alert_function function);
void ShowUserAlert(const char* title, const char* text, const char* button);
