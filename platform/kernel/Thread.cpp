// Threads on pthreads, kept in one table by id.

#include <OS.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct ThreadRecord {
	thread_id id = 0;
	std::string name;
	thread_func function = nullptr;
	void* data = nullptr;
	int32 priority = B_NORMAL_PRIORITY;
	pthread_t handle{};
	// Under startLock.
	bool created = false;
	bool resumed = false;
	status_t exitValue = B_OK;
	// Under sTableLock.
	bool waited = false;
	bool joinClaimed = false;   // somebody joins (or joined) the OS thread
	bool joined = false;
	std::mutex startLock;
	std::condition_variable startCondition;
};

std::mutex sTableLock;
std::map<thread_id, std::shared_ptr<ThreadRecord>> sThreads;
// Threads that have ended with nobody waiting for them (a looper that quit
// on its own thread), to be joined so that their stacks are given back.
std::vector<std::shared_ptr<ThreadRecord>> sEnded;
std::condition_variable sJoinedCondition;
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

std::shared_ptr<ThreadRecord> FindRecord(thread_id thread)
{
	std::lock_guard<std::mutex> lock(sTableLock);
	auto found = sThreads.find(thread);
	return found == sThreads.end() ? nullptr : found->second;
}

// When the thread ends (by returning or through exit_thread, whose
// pthread_exit unwinds the stack), it leaves itself to be joined unless
// somebody waits for it already.
class ReportEnd {
public:
	explicit ReportEnd(ThreadRecord* record) : fRecord(record) {}
	~ReportEnd()
	{
		std::lock_guard<std::mutex> lock(sTableLock);
		if (fRecord->joinClaimed)
			return;
		auto found = sThreads.find(fRecord->id);
		if (found != sThreads.end())
			sEnded.push_back(found->second);
	}

private:
	ThreadRecord* fRecord;
};

void* ThreadEntry(void* argument)
{
	// The record stays alive in the table until wait_for_thread removes it,
	// which is only after the OS thread is joined.
	ThreadRecord* record = static_cast<ThreadRecord*>(argument);
	ReportEnd reportEnd(record);
	tCurrentId = record->id;
	tCurrentRecord = record;
	{
		std::unique_lock<std::mutex> lock(record->startLock);
		record->startCondition.wait(lock,
			[record] { return record->resumed && record->created; });
	}
	status_t value = record->function(record->data);
	std::lock_guard<std::mutex> lock(record->startLock);
	record->exitValue = value;
	return nullptr;
}

// Joins the threads that ended unwaited for. Each has finished its function,
// so a join only waits for the thread's last clean-up.
void JoinEndedThreads()
{
	std::vector<std::shared_ptr<ThreadRecord>> ended;
	{
		std::lock_guard<std::mutex> lock(sTableLock);
		for (std::shared_ptr<ThreadRecord>& record : sEnded) {
			if (!record->joinClaimed) {
				record->joinClaimed = true;
				ended.push_back(std::move(record));
			}
		}
		sEnded.clear();
	}
	if (ended.empty())
		return;
	for (const std::shared_ptr<ThreadRecord>& record : ended)
		pthread_join(record->handle, nullptr);
	{
		std::lock_guard<std::mutex> lock(sTableLock);
		for (const std::shared_ptr<ThreadRecord>& record : ended)
			record->joined = true;
	}
	sJoinedCondition.notify_all();
}

}  // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
	if (function == nullptr)
		return B_BAD_VALUE;
	JoinEndedThreads();

	auto record = std::make_shared<ThreadRecord>();
	record->id = sNextId++;
	record->name = name != nullptr ? name : "unnamed thread";
	record->function = function;
	record->data = data;
	record->priority = priority;

	{
		std::lock_guard<std::mutex> lock(sTableLock);
		sThreads[record->id] = record;
	}
	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	int error = pthread_create(&record->handle, &attributes, ThreadEntry, record.get());
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		std::lock_guard<std::mutex> lock(sTableLock);
		sThreads.erase(record->id);
		return error == EAGAIN ? B_NO_MEMORY : status_from_errno(error);
	}
	// The thread waits for `created` before it runs, so it is alive here
	// and its handle is known before anybody can join it.
	SetOsThreadName(record->handle, record->name);
	{
		std::lock_guard<std::mutex> lock(record->startLock);
		record->created = true;
		record->startCondition.notify_all();
	}
	return record->id;
}

status_t resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = FindRecord(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> lock(record->startLock);
	if (record->resumed)
		return B_BAD_THREAD_STATE;
	record->resumed = true;
	record->startCondition.notify_all();
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	if (thread == find_thread(nullptr))
		return B_DONT_DO_THAT;
	std::shared_ptr<ThreadRecord> record;
	bool join;
	{
		std::lock_guard<std::mutex> lock(sTableLock);
		auto found = sThreads.find(thread);
		if (found == sThreads.end() || found->second->waited)
			return B_BAD_THREAD_ID;
		record = found->second;
		record->waited = true;
		join = !record->joinClaimed;
		record->joinClaimed = true;
	}
	{
		std::lock_guard<std::mutex> lock(record->startLock);
		if (!record->resumed) {
			record->resumed = true;
			record->startCondition.notify_all();
		}
	}
	if (join) {
		pthread_join(record->handle, nullptr);
	} else {
		// Ended already and being joined by JoinEndedThreads.
		std::unique_lock<std::mutex> lock(sTableLock);
		sJoinedCondition.wait(lock, [&record] { return record->joined; });
	}
	if (exitValue != nullptr) {
		std::lock_guard<std::mutex> lock(record->startLock);
		*exitValue = record->exitValue;
	}
	std::lock_guard<std::mutex> lock(sTableLock);
	sThreads.erase(thread);
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		if (tCurrentId == 0)
			tCurrentId = sNextId++;
		return tCurrentId;
	}
	std::lock_guard<std::mutex> lock(sTableLock);
	for (const auto& [id, record] : sThreads) {
		if (record->name == name && !record->waited)
			return id;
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
	std::lock_guard<std::mutex> lock(sTableLock);
	record->name = name;
	// A handle that is joined, or about to be, is no longer good.
	if (!record->joinClaimed)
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
	std::lock_guard<std::mutex> lock(sTableLock);
	int32 old = record->priority;
	record->priority = priority;
	return old;
}

void exit_thread(status_t value)
{
	if (tCurrentRecord != nullptr) {
		std::lock_guard<std::mutex> lock(tCurrentRecord->startLock);
		tCurrentRecord->exitValue = value;
	}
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
