// Threads on pthreads, kept in one table by id.
//
// A thread's exit value lives in its record, which wait_for_thread reads and
// removes. A thread that somebody waits for while it runs is joined, so that
// wait_for_thread returns only once the thread is really gone: its
// thread-local data (Qt keeps some for every thread that draws) is destroyed
// by then, and cannot be destroyed after the waiter has let the process exit.
// Several threads may wait for one thread at once (two threads quitting the
// same looper): the first of them joins it, and every one of them returns
// only once that join is done, each with the exit value. The record goes
// with the last of them; a wait that begins after that finds no thread.
// A thread that finishes with nobody waiting is joined later: by a late
// wait_for_thread, by the next spawn_thread once it is gone, or by
// reap_ended_threads (also at exit).
//
// A thread that nobody waits for (a looper that quit on its own thread)
// would otherwise keep its record forever, so the records of finished
// threads that nobody has waited for are kept only up to
// kMaximumExitRecords, the oldest dropped first; waiting for a dropped one
// gives B_BAD_THREAD_ID, as for any thread that no longer exists.

#include <OS.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr size_t kMaximumExitRecords = 4096;

struct ThreadRecord {
	thread_id id = 0;
	std::string name;   // guarded by the table lock
	thread_func function = nullptr;
	void* data = nullptr;
	int32 priority = B_NORMAL_PRIORITY;
	pthread_t handle{};

	// Guarded by `lock`.
	std::mutex lock;
	std::condition_variable changed;
	bool resumed = false;
	bool finished = false;
	status_t exitValue = B_OK;

	bool waited = false;   // guarded by the table lock
	bool endedUnwaited = false; // guarded by the table lock
	int32 waiters = 0;     // guarded by the table lock
	bool collected = false; // guarded by `lock`: joined (or ours to forget)
};

struct ThreadTable {
	std::mutex lock;
	std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
	// Finished threads nobody has waited for yet, oldest first.
	std::deque<thread_id> unwaitedExits;
	// Threads whose function ended with nobody waiting, not joined yet.
	std::map<thread_id, pthread_t> unjoined;
};

// Never destroyed: unwaited threads may still be finishing when static
// destructors run.
ThreadTable& Table()
{
	static ThreadTable* table = new ThreadTable;
	return *table;
}

std::atomic<thread_id> sNextId{1};
thread_local thread_id tCurrentId = 0;
thread_local ThreadRecord* tCurrentRecord = nullptr;

void SetOsThreadName(pthread_t handle, const std::string& name)
{
	char shortName[16];
	std::strncpy(shortName, name.c_str(), sizeof(shortName) - 1);
	shortName[sizeof(shortName) - 1] = '\0';
	pthread_setname_np(handle, shortName);
}

// Marks the thread finished when its function returns or exit_thread
// unwinds it.
class FinishGuard {
public:
	explicit FinishGuard(std::shared_ptr<ThreadRecord> record) : fRecord(std::move(record)) {}

	~FinishGuard()
	{
		{
			std::lock_guard<std::mutex> guard(fRecord->lock);
			fRecord->finished = true;
			fRecord->changed.notify_all();
		}
		ThreadTable& table = Table();
		std::lock_guard<std::mutex> guard(table.lock);
		if (fRecord->waited)
			return;   // the waiter joins this thread
		fRecord->endedUnwaited = true;
		table.unjoined[fRecord->id] = pthread_self();
		table.unwaitedExits.push_back(fRecord->id);
		while (table.unwaitedExits.size() > kMaximumExitRecords) {
			thread_id oldest = table.unwaitedExits.front();
			table.unwaitedExits.pop_front();
			auto found = table.threads.find(oldest);
			if (found != table.threads.end() && !found->second->waited)
				table.threads.erase(found);
		}
	}

private:
	std::shared_ptr<ThreadRecord> fRecord;
};

void* ThreadEntry(void* argument)
{
	std::unique_ptr<std::shared_ptr<ThreadRecord>> holder(
		static_cast<std::shared_ptr<ThreadRecord>*>(argument));
	std::shared_ptr<ThreadRecord> record = *holder;
	holder.reset();
	tCurrentId = record->id;
	tCurrentRecord = record.get();
	{
		std::unique_lock<std::mutex> guard(record->lock);
		record->changed.wait(guard, [&record] { return record->resumed; });
	}
	FinishGuard finish(record);
	status_t value = record->function(record->data);
	std::lock_guard<std::mutex> guard(record->lock);
	record->exitValue = value;
	return nullptr;
}

// Joins the threads that ended unwaited and are gone by now, so that they do
// not keep their stacks. With the table locked.
void ReapEndedThreads(ThreadTable& table)
{
	for (auto entry = table.unjoined.begin(); entry != table.unjoined.end();) {
		if (pthread_tryjoin_np(entry->second, nullptr) == 0)
			entry = table.unjoined.erase(entry);
		else
			++entry;
	}
}

std::shared_ptr<ThreadRecord> FindRecord(thread_id thread)
{
	ThreadTable& table = Table();
	std::lock_guard<std::mutex> guard(table.lock);
	auto found = table.threads.find(thread);
	return found == table.threads.end() ? nullptr : found->second;
}

}  // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
	if (function == nullptr)
		return B_BAD_VALUE;
	static std::once_flag sReapAtExit;
	std::call_once(sReapAtExit, [] { std::atexit(reap_ended_threads); });

	auto record = std::make_shared<ThreadRecord>();
	record->id = sNextId++;
	record->name = name != nullptr ? name : "unnamed thread";
	record->function = function;
	record->data = data;
	record->priority = priority;

	ThreadTable& table = Table();
	{
		std::lock_guard<std::mutex> guard(table.lock);
		ReapEndedThreads(table);
		table.threads[record->id] = record;
	}
	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
	auto* argument = new std::shared_ptr<ThreadRecord>(record);
	int error = pthread_create(&record->handle, &attributes, ThreadEntry, argument);
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		delete argument;
		std::lock_guard<std::mutex> guard(table.lock);
		table.threads.erase(record->id);
		return error == EAGAIN ? B_NO_MEMORY : status_from_errno(error);
	}
	// The thread waits for resume_thread, so its handle is still valid here.
	SetOsThreadName(record->handle, record->name);
	return record->id;
}

status_t resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = FindRecord(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(record->lock);
	if (record->resumed)
		return B_BAD_THREAD_STATE;
	record->resumed = true;
	record->changed.notify_all();
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	if (thread == find_thread(nullptr))
		return B_DONT_DO_THAT;
	ThreadTable& table = Table();
	std::shared_ptr<ThreadRecord> record;
	bool first = false;
	bool join = false;
	pthread_t handle{};
	{
		std::lock_guard<std::mutex> guard(table.lock);
		auto found = table.threads.find(thread);
		if (found == table.threads.end())
			return B_BAD_THREAD_ID;
		record = found->second;
		record->waiters++;
		if (!record->waited) {
			// The first waiter joins. Not ended yet: the thread sees
			// `waited` when it finishes and leaves itself to us. Ended: it
			// is ours if nobody joined it since.
			record->waited = true;
			first = true;
			join = !record->endedUnwaited;
			auto unjoined = table.unjoined.find(thread);
			if (unjoined != table.unjoined.end()) {
				join = true;
				table.unjoined.erase(unjoined);
			}
			handle = record->handle;
		}
	}
	status_t value;
	{
		std::unique_lock<std::mutex> guard(record->lock);
		if (!record->resumed) {
			record->resumed = true;
			record->changed.notify_all();
		}
		record->changed.wait(guard, [&record] { return record->finished; });
		value = record->exitValue;
	}
	if (first) {
		if (join)
			pthread_join(handle, nullptr);
		std::lock_guard<std::mutex> guard(record->lock);
		record->collected = true;
		record->changed.notify_all();
	} else {
		// Another waiter joins: the thread is gone only once it has.
		std::unique_lock<std::mutex> guard(record->lock);
		record->changed.wait(guard, [&record] { return record->collected; });
	}
	if (exitValue != nullptr)
		*exitValue = value;
	std::lock_guard<std::mutex> guard(table.lock);
	if (--record->waiters > 0)
		return B_OK;
	auto found = table.threads.find(thread);
	if (found != table.threads.end() && found->second == record)
		table.threads.erase(found);
	for (auto entry = table.unwaitedExits.begin(); entry != table.unwaitedExits.end(); ++entry) {
		if (*entry == thread) {
			table.unwaitedExits.erase(entry);
			break;
		}
	}
	return B_OK;
}

void reap_ended_threads()
{
	ThreadTable& table = Table();
	std::map<thread_id, pthread_t> ended;
	{
		std::lock_guard<std::mutex> guard(table.lock);
		ended.swap(table.unjoined);
	}
	for (const auto& [id, handle] : ended)
		pthread_join(handle, nullptr);
}

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		if (tCurrentId == 0)
			tCurrentId = sNextId++;
		return tCurrentId;
	}
	ThreadTable& table = Table();
	std::lock_guard<std::mutex> guard(table.lock);
	for (const auto& [id, record] : table.threads) {
		if (record->name == name && !record->waited) {
			std::lock_guard<std::mutex> recordGuard(record->lock);
			if (!record->finished)
				return id;
		}
	}
	return B_NAME_NOT_FOUND;
}

status_t rename_thread(thread_id thread, const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ThreadRecord> record = FindRecord(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	{
		std::lock_guard<std::mutex> guard(Table().lock);
		record->name = name;
	}
	std::lock_guard<std::mutex> guard(record->lock);
	if (!record->finished)
		SetOsThreadName(record->handle, name);
	return B_OK;
}

status_t set_thread_priority(thread_id thread, int32 priority)
{
	// Priorities are kept for the record; normal Linux threads share one
	// scheduling class, so nothing changes underneath.
	std::shared_ptr<ThreadRecord> record = FindRecord(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> guard(Table().lock);
	int32 old = record->priority;
	record->priority = priority;
	return old;
}

void exit_thread(status_t value)
{
	if (tCurrentRecord != nullptr) {
		std::lock_guard<std::mutex> guard(tCurrentRecord->lock);
		tCurrentRecord->exitValue = value;
	}
	// Unwinds the thread's stack, so ThreadEntry's guard marks it finished.
	pthread_exit(nullptr);
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	timespec delay{static_cast<time_t>(microseconds / 1000000),
		static_cast<long>((microseconds % 1000000) * 1000)};
	while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
	}
	return B_OK;
}

status_t snooze_until(bigtime_t time)
{
	return snooze(time - system_time());
}

bigtime_t system_time()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bigtime_t real_time_clock_usecs()
{
	timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
