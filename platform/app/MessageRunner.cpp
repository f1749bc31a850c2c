/*
 * Active runners live in one map keyed by id; a single thread picks the entry that is due first,
 * sends its message and plans the next send. A BMessageRunner holds just an id into that map, and
 * its methods work on the entry under the shared lock. The lock is released during a send, so the
 * map can change meanwhile; the thread then looks its entry up again by id.
 */
#include <MessageRunner.h>

#include <Message.h>
#include <OS.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

struct Runner {
	BMessenger target;
	BMessage message;
	bigtime_t interval;
	int32 count;        // sends left; < 0: without end
	bigtime_t next;     // system_time() of the next send
};

// The one timer thread and the runners it serves. Created with the first
// runner and kept for the life of the process; it sleeps while there is
// nothing to send.
struct Scheduler {
	std::mutex lock;
	std::condition_variable changed;
	std::condition_variable sendDone;
	std::map<int32, Runner> runners;
	int32 nextId = 1;
	// Id of the runner whose send is under way with the lock released, else -1. The destructor
	// waits on it.
	int32 sendingId = -1;
	thread_id thread = -1;

	void Start();
	void Loop();
};

// Never deleted, so the timer thread can still use it while the process shuts down.
Scheduler& TheScheduler()
{
	static Scheduler* scheduler = new Scheduler;
	return *scheduler;
}

int32 SchedulerEntry(void*)
{
	TheScheduler().Loop();
	return B_OK;
}

void Scheduler::Start()
{
	// Called with the lock held.
	if (thread >= 0)
		return;
	thread = spawn_thread(SchedulerEntry, "message runner", B_NORMAL_PRIORITY, nullptr);
	if (thread >= 0)
		resume_thread(thread);
}

void Scheduler::Loop()
{
	std::unique_lock<std::mutex> guard(lock);
	while (true) {
		if (runners.empty()) {
			changed.wait(guard);
			continue;
		}
		auto due = runners.begin();
		for (auto entry = runners.begin(); entry != runners.end(); ++entry) {
			// Strictly less, so of two runners due at the same time the lower id goes first.
			if (entry->second.next < due->second.next)
				due = entry;
		}
		bigtime_t now = system_time();
		if (due->second.next > now) {
			// Ends at the due time or when the runners change. The loop searches afresh either
			// way, so a spurious wakeup does no harm.
			changed.wait_for(guard, std::chrono::microseconds(due->second.next - now));
			continue;
		}
		int32 id = due->first;
		Runner& runner = due->second;
		BMessenger target = runner.target;
		// Copies, because the entry may be erased once the lock is released; `runner` must not be
		// used after that.
		BMessage message(runner.message);
		// The next period counts from the planned time, so pulses do not
		// drift; after a long stall it starts again from now.
		runner.next += runner.interval;
		// With interval 100 and next 1000, a send at 1030 plans 1100. A send at 1350 would also
		// plan 1100, already past, so it becomes 1450 and the missed pulses are dropped.
		if (runner.next <= now)
			runner.next = now + runner.interval;
		sendingId = id;
		guard.unlock();
		// Never waits: a full queue skips this send.
		status_t status = target.SendMessage(&message, nullptr, 0);
		guard.lock();
		sendingId = -1;
		// Several destructors may be waiting, each for its own id, so all are woken.
		sendDone.notify_all();
		auto entry = runners.find(id);
		if (entry == runners.end())
			continue;
		if (status == B_BAD_PORT_ID) {
			runners.erase(entry);
		} else if (status == B_OK && entry->second.count > 0 && --entry->second.count == 0) {
			runners.erase(entry);
		}
	}
}

}  // namespace

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
	int32 count)
	: fInitStatus(B_BAD_VALUE)
{
	if (message == nullptr || interval <= 0 || count == 0)
		return;
	Scheduler& scheduler = TheScheduler();
	std::lock_guard<std::mutex> guard(scheduler.lock);
	scheduler.Start();
	if (scheduler.thread < 0) {
		fInitStatus = scheduler.thread;
		return;
	}
	fId = scheduler.nextId++;
	// The first send comes one full interval from now, not at once.
	scheduler.runners.emplace(fId,
		Runner{target, *message, interval, count < 0 ? -1 : count, system_time() + interval});
	scheduler.changed.notify_one();
	fInitStatus = B_OK;
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
	int32 count)
	: BMessageRunner(target, &message, interval, count)
{
}

BMessageRunner::~BMessageRunner()
{
	if (fId < 0)
		return;
	Scheduler& scheduler = TheScheduler();
	std::unique_lock<std::mutex> guard(scheduler.lock);
	// Erased before waiting, so the thread cannot pick this runner for another send.
	scheduler.runners.erase(fId);
	// A send of ours under way finishes before we return.
	scheduler.sendDone.wait(guard, [&] { return scheduler.sendingId != fId; });
	scheduler.changed.notify_one();
}

status_t BMessageRunner::SetInterval(bigtime_t interval)
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	if (interval <= 0)
		return B_BAD_VALUE;
	Scheduler& scheduler = TheScheduler();
	std::lock_guard<std::mutex> guard(scheduler.lock);
	auto entry = scheduler.runners.find(fId);
	// The entry is gone once the count is used up or the target has vanished, although InitCheck()
	// still says B_OK.
	if (entry == scheduler.runners.end())
		return B_BAD_VALUE;
	entry->second.interval = interval;
	entry->second.next = system_time() + interval;
	scheduler.changed.notify_one();
	return B_OK;
}

status_t BMessageRunner::SetCount(int32 count)
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	Scheduler& scheduler = TheScheduler();
	std::lock_guard<std::mutex> guard(scheduler.lock);
	auto entry = scheduler.runners.find(fId);
	if (entry == scheduler.runners.end())
		return B_BAD_VALUE;
	if (count == 0) {
		// The thread needs no wakeup: it finds the entry missing when its present wait ends.
		scheduler.runners.erase(entry);
		return B_OK;
	}
	entry->second.count = count < 0 ? -1 : count;
	return B_OK;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	Scheduler& scheduler = TheScheduler();
	std::lock_guard<std::mutex> guard(scheduler.lock);
	auto entry = scheduler.runners.find(fId);
	if (entry == scheduler.runners.end())
		return B_BAD_VALUE;
	if (interval != nullptr)
		*interval = entry->second.interval;
	if (count != nullptr)
		*count = entry->second.count;
	return B_OK;
}
