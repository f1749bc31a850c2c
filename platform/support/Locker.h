#pragma once

// BLocker: a recursive lock. The thread that holds it may lock it again and
// must unlock it as often. Threads that wait get the lock in the order they
// asked for it: an unlock hands it straight to the first waiter, so a thread
// that locks and unlocks in a tight loop (a looper handling messages) cannot
// starve the others. Lock() on a locker being destroyed fails.

#include <SupportDefs.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

class BLocker {
public:
	BLocker();
	explicit BLocker(const char* name);
	~BLocker();

	BLocker(const BLocker&) = delete;
	BLocker& operator=(const BLocker&) = delete;

	bool Lock();
	// Waits at most `timeout` microseconds: B_OK, B_TIMED_OUT, or B_BAD_VALUE
	// when the locker is being deleted.
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();

	bool IsLocked() const;          // held by the calling thread
	thread_id LockingThread() const;
	int32 CountLocks() const;
	// The threads that hold the lock or wait for it.
	int32 CountLockRequests() const;
	const char* Name() const { return fName; }

private:
	struct Waiter;

	mutable std::mutex fMutex;
	Waiter* fFirstWaiter = nullptr;
	Waiter* fLastWaiter = nullptr;
	// Written under fMutex; read without it by IsLocked(), which only asks
	// whether the caller is the owner (a fact no other thread can change).
	std::atomic<thread_id> fOwner{-1};
	int32 fCount = 0;
	bool fDeleting = false;
	const char* fName;
};
