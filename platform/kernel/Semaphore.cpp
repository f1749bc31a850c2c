// Counting semaphores kept in a table by id, on a mutex and condition variable.

#include <OS.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct SemaphoreRecord {
	std::mutex lock;
	std::condition_variable changed;
	int64 count = 0;
	bool deleted = false;
	// What the threads blocked in acquire_sem_etc ask for, together.
	int64 waiting = 0;
	std::string name;
};

std::mutex sTableLock;
std::map<sem_id, std::shared_ptr<SemaphoreRecord>> sSemaphores;
std::atomic<sem_id> sNextId{1};
// The longest single wait, about 31 years: far below where the clock's
// nanoseconds overflow.
constexpr bigtime_t kLongestWait = 1000000000000000LL;

std::shared_ptr<SemaphoreRecord> FindSemaphore(sem_id sem)
{
	std::lock_guard<std::mutex> lock(sTableLock);
	auto found = sSemaphores.find(sem);
	return found == sSemaphores.end() ? nullptr : found->second;
}

}  // namespace

sem_id create_sem(int32 count, const char* name)
{
	if (count < 0)
		return B_BAD_VALUE;
	auto record = std::make_shared<SemaphoreRecord>();
	record->count = count;
	record->name = name != nullptr ? name : "";
	sem_id id = sNextId++;
	std::lock_guard<std::mutex> lock(sTableLock);
	sSemaphores[id] = record;
	return id;
}

status_t delete_sem(sem_id sem)
{
	std::shared_ptr<SemaphoreRecord> record;
	{
		std::lock_guard<std::mutex> lock(sTableLock);
		auto found = sSemaphores.find(sem);
		if (found == sSemaphores.end())
			return B_BAD_SEM_ID;
		record = found->second;
		sSemaphores.erase(found);
	}
	std::lock_guard<std::mutex> lock(record->lock);
	record->deleted = true;
	record->changed.notify_all();
	return B_OK;
}

status_t acquire_sem(sem_id sem)
{
	return acquire_sem_etc(sem, 1, 0, B_INFINITE_TIMEOUT);
}

status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout)
{
	if (count <= 0)
		return B_BAD_VALUE;
	std::shared_ptr<SemaphoreRecord> record = FindSemaphore(sem);
	if (record == nullptr)
		return B_BAD_SEM_ID;

	bool timed = (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0
		&& timeout != B_INFINITE_TIMEOUT;
	bigtime_t deadline = 0;
	if (timed) {
		if ((flags & B_ABSOLUTE_TIMEOUT) != 0) {
			deadline = timeout;
		} else {
			// Timeouts of decades are waits without end (and would overflow
			// the clock arithmetic).
			if (timeout >= kLongestWait)
				timed = false;
			else
				deadline = system_time() + timeout;
		}
	}

	std::unique_lock<std::mutex> lock(record->lock);
	auto ready = [&] { return record->deleted || record->count >= count; };
	if (!ready()) {
		if (timed && deadline - system_time() <= 0)
			return timeout == 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
		record->waiting += count;
		bool timedOut = false;
		if (!timed) {
			record->changed.wait(lock, ready);
		} else {
			while (!ready()) {
				bigtime_t left = deadline - system_time();
				if (left <= 0) {
					timedOut = true;
					break;
				}
				record->changed.wait_for(lock,
					std::chrono::microseconds(left < kLongestWait ? left : kLongestWait));
			}
		}
		record->waiting -= count;
		if (timedOut)
			return timeout == 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
	}
	if (record->deleted)
		return B_BAD_SEM_ID;
	record->count -= count;
	return B_OK;
}

status_t release_sem(sem_id sem)
{
	return release_sem_etc(sem, 1, 0);
}

status_t release_sem_etc(sem_id sem, int32 count, uint32 flags)
{
	if (count <= 0)
		return B_BAD_VALUE;
	std::shared_ptr<SemaphoreRecord> record = FindSemaphore(sem);
	if (record == nullptr)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> lock(record->lock);
	record->count += count;
	record->changed.notify_all();
	return B_OK;
}

status_t get_sem_count(sem_id sem, int32* count)
{
	if (count == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<SemaphoreRecord> record = FindSemaphore(sem);
	if (record == nullptr)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> lock(record->lock);
	// What waiting threads ask for is counted as taken already, so while
	// threads wait for more than there is the count is negative.
	*count = static_cast<int32>(record->count - record->waiting);
	return B_OK;
}
