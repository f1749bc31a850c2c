#include "model/UserAlert.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<user_alert_function> sAlertFunction{nullptr};
std::atomic<user_alert_function> sNoticeFunction{nullptr};

void WriteToStandardError(const char* title, const char* text)
{
	fprintf(stderr, "%s: %s\n", title != nullptr ? title : "",
		text != nullptr ? text : "");
}

}  // namespace


void SetUserAlertFunction(user_alert_function function)
{
	sAlertFunction.store(function);
}


void ShowUserAlert(const char* title, const char* text, const char* button)
{
	if (user_alert_function function = sAlertFunction.load()) {
		function(title, text, button);
		return;
	}
	WriteToStandardError(title, text);
}


void SetUserNoticeFunction(user_alert_function function)
{
	sNoticeFunction.store(function);
}


void ShowUserNotice(const char* title, const char* text, const char* button)
{
	// Written down in any case: a notice may come while nobody can see a
	// window (a quit, no display).
	WriteToStandardError(title, text);
	if (user_alert_function function = sNoticeFunction.load())
		function(title, text, button);
}
