/*
 * Grants a recursive lock in order of arrival, with fMutex guarding the state and one condition
 * variable for each waiting thread. LockWithTimeout() queues a Waiter from its own stack; Unlock()
 * unlinks the first one and makes its thread the owner before waking it, so a newcomer cannot slip
 * in between. A Waiter must be off the queue before its function returns.
 */
#include <Locker.h>

#include <OS.h>

#include <chrono>

// A thread waiting for the lock; lives on that thread's stack while it waits.
struct BLocker::Waiter {
	thread_id thread;
	std::condition_variable wake;
	bool granted = false;
	bool failed = false;
	Waiter* next = nullptr;
};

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
	for (Waiter* waiter = fFirstWaiter; waiter != nullptr; waiter = waiter->next) {
		waiter->failed = true;
		waiter->wake.notify_one();
	}
	fFirstWaiter = fLastWaiter = nullptr;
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
	if (fCount > 0 && fOwner == self) {
		fCount++;
		return B_OK;
	}
	if (fCount == 0 && fFirstWaiter == nullptr) {
		fOwner = self;
		fCount = 1;
		return B_OK;
	}
	if (timeout <= 0)
		return B_TIMED_OUT;

	Waiter waiter;
	waiter.thread = self;
	if (fLastWaiter != nullptr)
		fLastWaiter->next = &waiter;
	else
		fFirstWaiter = &waiter;
	fLastWaiter = &waiter;

	// Tested under fMutex, so a spurious wakeup waits on, and a grant that arrives just as the
	// time runs out still counts.
	auto done = [&waiter] { return waiter.granted || waiter.failed; };
	// Timeouts of decades are waits without end (and would overflow the
	// clock arithmetic).
	constexpr bigtime_t kForever = 1000000000000000LL;
	if (timeout >= kForever) {
		waiter.wake.wait(guard, done);
	} else if (!waiter.wake.wait_for(guard, std::chrono::microseconds(timeout), done)) {
		// Timed out while still queued: leave the queue.
		Waiter** link = &fFirstWaiter;
		// The queue is singly linked, so the walk remembers the predecessor. If this waiter was
		// last, fLastWaiter steps back to it, or to null; otherwise the next arrival would link to
		// a dead stack object.
		Waiter* previous = nullptr;
		while (*link != &waiter) {
			previous = *link;
			link = &(*link)->next;
		}
		*link = waiter.next;
		if (fLastWaiter == &waiter)
			fLastWaiter = previous;
		return B_TIMED_OUT;
	}
	if (waiter.failed)
		return B_BAD_VALUE;
	// Unlock() made us the owner before waking us.
	return B_OK;
}

void BLocker::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fCount == 0 || fOwner != find_thread(nullptr))
		return;
	if (--fCount > 0)
		return;
	Waiter* next = fFirstWaiter;
	if (next == nullptr) {
		// Clearing the owner makes IsLocked() turn false for the thread that just released.
		fOwner = -1;
		return;
	}
	fFirstWaiter = next->next;
	if (fFirstWaiter == nullptr)
		fLastWaiter = nullptr;
	fOwner = next->thread;
	fCount = 1;
	next->granted = true;
	next->wake.notify_one();
}

bool BLocker::IsLocked() const
{
	return fOwner.load(std::memory_order_relaxed) == find_thread(nullptr);
}

thread_id BLocker::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 ? fOwner.load() : -1;
}

int32 BLocker::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}

int32 BLocker::CountLockRequests() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	// A recursive hold counts once: a holder with fCount 3 and two waiters give 3 requests.
	int32 requests = fCount > 0 ? 1 : 0;
	for (Waiter* waiter = fFirstWaiter; waiter != nullptr; waiter = waiter->next)
		requests++;
	return requests;
}
