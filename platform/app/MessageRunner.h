#pragma once

// BMessageRunner: sends a copy of a message to a target every `interval`
// microseconds, `count` times (-1: until the runner is deleted). All runners
// share one timer thread that sleeps until the next one is due; it is
// started with the first runner and kept for the life of the process. Sends never wait:
// when the target's queue is full that one send is skipped, and a runner
// whose target is gone stops.
//
// Thread-safe; delete the runner from any thread to stop it (after the
// destructor returns nothing more is sent).

#include <Messenger.h>

class BMessage;

class BMessageRunner {
public:
	BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
		int32 count = -1);
	BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
		int32 count = -1);
	~BMessageRunner();

	BMessageRunner(const BMessageRunner&) = delete;
	BMessageRunner& operator=(const BMessageRunner&) = delete;

	// B_OK, or B_BAD_VALUE for a null message or an interval <= 0.
	status_t InitCheck() const { return fInitStatus; }
	// Changing the interval starts the next period from now.
	status_t SetInterval(bigtime_t interval);
	status_t SetCount(int32 count);
	status_t GetInfo(bigtime_t* interval, int32* count) const;

private:
	status_t fInitStatus;
	int32 fId = -1;
};
