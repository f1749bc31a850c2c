#pragma once

// ReconnectWait: one wait before logging in again after a lost connection.
// It owns the one-shot timer that ends the wait (RECONNECT) and the
// countdown that keeps the connection line's "Reconnecting in N s…"
// current (RECONNECT_TICK once a second); both messages name the wait's
// generation, so that one of a wait given up does nothing.
//
// Made by its Network, kept under the session lock and deleted with no
// lock held (deleting a timer waits for the timer thread to let go of it).

#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

#include <memory>

class BMessageRunner;

class ReconnectWait {
public:
	// `delay` in milliseconds from now.
	ReconnectWait(const BMessenger& target, int32 generation, bigtime_t delay);
	~ReconnectWait();

	// The connection line's text at the start of the wait.
	BString FirstText();
	// The text for the time left now, when it says something else than the
	// last one given; false when it would say the same or the wait is over.
	bool Tick(BString* text);

	// "Reconnecting in N s…" for `milliseconds` left (whole seconds,
	// rounded up).
	static BString Text(bigtime_t milliseconds);

private:
	bigtime_t fEnd;
	int64 fShownSeconds = -1;
	std::unique_ptr<BMessageRunner> fLogin;
	std::unique_ptr<BMessageRunner> fCountdown;
};
