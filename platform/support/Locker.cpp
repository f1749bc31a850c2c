#include <Locker.h>

#include <OS.h>

#include <chrono>

BLocker::BLocker()
	: fName("some BLocker")
{
}

BLocker::BLocker(const char* name)
	: fName(name != nullptr ? name : "some BLocker")
{
}

BLocker::~BLocker()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fDeleting = true;
	fReleased.notify_all();
}

bool BLocker::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
	thread_id self = find_thread(nullptr);
	std::unique_lock<std::mutex> guard(fMutex);
	if (fDeleting)
		return B_BAD_VALUE;
	if (fOwner == self) {
		fCount++;
		return B_OK;
	}
	auto free = [this] { return fCount == 0 || fDeleting; };
	if (timeout == B_INFINITE_TIMEOUT) {
		fReleased.wait(guard, free);
	} else if (!fReleased.wait_for(guard, std::chrono::microseconds(timeout > 0 ? timeout : 0), free)) {
		return B_TIMED_OUT;
	}
	if (fDeleting)
		return B_BAD_VALUE;
	fOwner = self;
	fCount = 1;
	return B_OK;
}

void BLocker::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fCount == 0 || fOwner != find_thread(nullptr))
		return;
	if (--fCount == 0) {
		fOwner = -1;
		fReleased.notify_one();
	}
}

bool BLocker::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 && fOwner == find_thread(nullptr);
}

thread_id BLocker::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 ? fOwner : -1;
}

int32 BLocker::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}
