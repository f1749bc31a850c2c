/*
 * Forwards alerts to the installed function, or prints them when there is none.
 */
#include "model/UserAlert.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<user_alert_function> sAlertFunction{nullptr};

}  // namespace


void SetUserAlertFunction(user_alert_function function)
{
	sAlertFunction.store(function);
}


void ShowUserAlert(const char* title, const char* text, const char* button)
{
	// Loaded once, so the pointer tested is the pointer called.
	if (user_alert_function function = sAlertFunction.load()) {
		function(title, text, button);
		return;
	}
	fprintf(stderr, "%s: %s\n", title != nullptr ? title : "",
		text != nullptr ? text : "");
}
