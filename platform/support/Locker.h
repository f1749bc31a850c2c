#pragma once

// BLocker: a recursive lock. The thread that holds it may lock it again and
// must unlock it as often. Lock() on a locker being destroyed fails.

#include <SupportDefs.h>

#include <condition_variable>
#include <mutex>

class BLocker {
public:
	BLocker();
	explicit BLocker(const char* name);
	~BLocker();

	bool Lock();
	// Waits at most `timeout` microseconds: B_OK, B_TIMED_OUT, or B_BAD_VALUE
	// when the locker is being deleted.
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();

	bool IsLocked() const;          // held by the calling thread
	thread_id LockingThread() const;
	int32 CountLocks() const;
	const char* Name() const { return fName; }

private:
	mutable std::mutex fMutex;
	std::condition_variable fReleased;
	thread_id fOwner = -1;
	int32 fCount = 0;
	bool fDeleting = false;
	const char* fName;
};
