/*
 * Runs one wait as two timers to the same target, a single login message and a repeating tick; the
 * text is worked out from the clock, not by counting ticks, so a late tick still shows the right
 * number.
 */
#include "net/ReconnectWait.h"

#include "catalogue/Messages.h"

#include <Message.h>
#include <MessageRunner.h>
#include <OS.h>

namespace {

constexpr bigtime_t kSecond = 1000000;

int64 SecondsUp(bigtime_t microseconds)
{
	return (microseconds + kSecond - 1) / kSecond;
}

}  // namespace


ReconnectWait::ReconnectWait(const BMessenger& target, int32 generation, bigtime_t delay)
	:
	fEnd(system_time() + delay * 1000)
{
	BMessage login(RECONNECT);
	login.AddInt32("generation", generation);
	fLogin = std::make_unique<BMessageRunner>(target, login, delay * 1000, 1);
	int64 seconds = SecondsUp(delay * 1000);
	// One tick fewer than the rounded-up seconds: a 4200 ms wait opens with 5, and its four ticks
	// show 4, 3, 2, 1.
	if (seconds > 1) {
		BMessage tick(RECONNECT_TICK);
		tick.AddInt32("generation", generation);
		fCountdown = std::make_unique<BMessageRunner>(target, tick, kSecond,
			static_cast<int32>(seconds - 1));
	}
}


ReconnectWait::~ReconnectWait()
{
}


BString ReconnectWait::FirstText()
{
	// Remembered so that Tick answers false until the number changes.
	fShownSeconds = SecondsUp(fEnd - system_time());
	return Text(fShownSeconds * 1000);
}


bool ReconnectWait::Tick(BString* text)
{
	bigtime_t left = fEnd - system_time();
	int64 seconds = SecondsUp(left);
	// A tick that comes as the wait ends says nothing: the login follows.
	if (left <= 0 || seconds == fShownSeconds)
		return false;
	fShownSeconds = seconds;
	*text = Text(seconds * 1000);
	return true;
}


BString ReconnectWait::Text(bigtime_t milliseconds)
{
	BString text;
	text.SetToFormat("Reconnecting in %lld s…",
		static_cast<long long>((milliseconds + 999) / 1000));
	return text;
}
