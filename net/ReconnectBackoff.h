#pragma once

// ReconnectBackoff: how long to wait before each attempt to log in again
// after a lost connection. The waits double from the first one up to a cap,
// each shortened by a random part of up to a quarter (so that many clients
// that lost the same server do not all come back at the same moment), and
// start again from the first once a connection has held (Reset).
//
// The random source is given, so that tests can fix it; it answers a number
// in [0, 1). Not thread-safe: its Network uses it under the session lock.

#include <SupportDefs.h>

#include <functional>

class ReconnectBackoff {
public:
	using Random = std::function<double()>;

	static constexpr bigtime_t kDefaultFirst = 2000;     // milliseconds
	static constexpr bigtime_t kDefaultCap = 300000;     // 5 minutes
	// The largest part of a wait that the jitter takes off.
	static constexpr double kJitter = 0.25;

	explicit ReconnectBackoff(bigtime_t first = kDefaultFirst, bigtime_t cap = kDefaultCap,
		Random random = Random());

	// The wait before the next attempt, in milliseconds; each call is one
	// attempt further.
	bigtime_t NextDelay();
	// Back to the first wait.
	void Reset() { fAttempts = 0; }
	int32 Attempts() const { return fAttempts; }

private:
	bigtime_t fFirst;
	bigtime_t fCap;
	Random fRandom;
	int32 fAttempts = 0;
};
