#pragma once

// BAutolock: holds a BLocker (or anything with Lock()/Unlock(), such as a
// BLooper) for the lifetime of the guard. Check IsLocked() when the lock can
// fail, as a looper's does once it has quit.

#include <Locker.h>

#include <type_traits>

class BAutolock {
public:
	explicit BAutolock(BLocker* locker)
		: fLocker(locker), fUnlock(&_UnlockLocker),
		  fLocked(locker != nullptr && locker->Lock()) {}
	explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}

	// Any object with bool Lock() and void Unlock() (BLooper, BWindow).
	template <typename Lockable,
		typename = std::enable_if_t<!std::is_base_of_v<BLocker, Lockable>>>
	explicit BAutolock(Lockable* lockable)
		: fLocker(lockable), fUnlock(&_UnlockAny<Lockable>),
		  fLocked(lockable != nullptr && lockable->Lock()) {}

	~BAutolock()
	{
		if (fLocked)
			fUnlock(fLocker);
	}

	BAutolock(const BAutolock&) = delete;
	BAutolock& operator=(const BAutolock&) = delete;

	bool IsLocked() const { return fLocked; }

private:
	static void _UnlockLocker(void* locker) { static_cast<BLocker*>(locker)->Unlock(); }
	template <typename Lockable>
	static void _UnlockAny(void* lockable) { static_cast<Lockable*>(lockable)->Unlock(); }

	void* fLocker;
	void (*fUnlock)(void*);
	bool fLocked;
};
