// Kernel threads, time and semaphores with real threads.

#include <OS.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;

namespace {

// Counts the runs of CountAndReturn. It is atomic because the spawned thread writes it while the
// test thread may read it, and it outlives a single test, so a test that checks it sets it to 0
// first.
std::atomic<int> sStarted{0};

// The data pointer carries a number, not an address: intptr_t{42} goes in as void* and comes back
// as the exit value 42, so no storage has to outlive the thread.
int32 CountAndReturn(void* data)
{
	sStarted++;
	return static_cast<int32>(reinterpret_cast<intptr_t>(data));
}

// Reports twice: the OS thread's name through data, the thread's own id as exit value. The string
// belongs to the caller and may be read only after wait_for_thread.
int32 ReportName(void* data)
{
	// A Linux thread name has at most 15 bytes and a terminating zero, so 16 hold it whole.
	char name[16] = {};
	pthread_getname_np(pthread_self(), name, sizeof(name));
	*static_cast<std::string*>(data) = name;
	return find_thread(nullptr);
}

// Has no return statement because exit_thread does not come back; 77 can reach the waiter only
// through it.
int32 ExitEarly(void*)
{
	exit_thread(77);
}

// Passes the status of acquire_sem on as exit value, so the test can see why the wait ended.
int32 WaitOnSemaphore(void* data)
{
	return acquire_sem(static_cast<sem_id>(reinterpret_cast<intptr_t>(data)));
}

// Lives on the test's stack, so the thread reading it must be waited for before the scope ends.
struct DelayedRelease {
	sem_id sem;
	bigtime_t after;
};

// Sleeps first, so that the caller has time to block on the semaphore before the release comes.
int32 ReleaseLater(void* data)
{
	DelayedRelease* release = static_cast<DelayedRelease*>(data);
	snooze(release->after);
	release_sem(release->sem);
	return B_OK;
}

int32 Nothing(void*)
{
	return 0;
}

std::atomic<int> sReturned{0};

int32 CountReturn(void*)
{
	sReturned++;
	return 0;
}

}  // namespace

TEST(ThreadTest, SpawnedThread_StartsOnlyWhenResumedAndReturnsItsValue)
{
	Watchdog watchdog(20, "thread start");
	sStarted = 0;
	thread_id thread = spawn_thread(CountAndReturn, "counter", B_NORMAL_PRIORITY,
		reinterpret_cast<void*>(intptr_t{42}));
	ASSERT_GT(thread, 0);
	// 20 ms in which a thread started too early would count itself and fail the next check.
	snooze(20000);
	EXPECT_EQ(sStarted.load(), 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	// Holds whether the body is still running or has already returned: a finished thread stays
	// known until it is waited for.
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_STATE);
	status_t value = 0;
	ASSERT_EQ(wait_for_thread(thread, &value), B_OK);
	EXPECT_EQ(value, 42);
	EXPECT_EQ(sStarted.load(), 1);
	// The first wait collected the thread, so its id means nothing to either call now.
	EXPECT_EQ(wait_for_thread(thread, &value), B_BAD_THREAD_ID);
	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
}

// There is no resume_thread here on purpose: if the wait did not start the thread itself, it would
// never end.
TEST(ThreadTest, WaitForAThreadNeverResumed_StartsIt)
{
	Watchdog watchdog(20, "wait for unresumed thread");
	thread_id thread = spawn_thread(CountAndReturn, "never resumed", B_LOW_PRIORITY,
		reinterpret_cast<void*>(intptr_t{7}));
	status_t value = 0;
	ASSERT_EQ(wait_for_thread(thread, &value), B_OK);
	EXPECT_EQ(value, 7);
	// A thread waiting for itself could never finish, so this must be refused at once.
	EXPECT_EQ(wait_for_thread(find_thread(nullptr), &value), B_DONT_DO_THAT);
	EXPECT_EQ(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
}

TEST(ThreadTest, ThreadName_IsSetOnTheOsThreadAndFound)
{
	Watchdog watchdog(20, "thread names");
	std::string seen;
	thread_id thread = spawn_thread(ReportName, "Network Loop", B_NORMAL_PRIORITY, &seen);
	// Looked up before the resume: the name is known from the spawn on, and is gone once the
	// thread has been collected, as the last check shows.
	EXPECT_EQ(find_thread("Network Loop"), thread);
	resume_thread(thread);
	status_t value = 0;
	wait_for_thread(thread, &value);
	EXPECT_EQ(seen, "Network Loop");
	EXPECT_EQ(value, thread);   // find_thread(nullptr) inside is the thread's own id

	thread = spawn_thread(ReportName, "a name longer than fifteen", B_NORMAL_PRIORITY, &seen);
	resume_thread(thread);
	wait_for_thread(thread, nullptr);
	// Cut to the first 15 characters, the longest name the OS thread can have.
	EXPECT_EQ(seen, "a name longer t");
	EXPECT_EQ(find_thread("Network Loop"), B_NAME_NOT_FOUND);
}

TEST(ThreadTest, ExitThread_EndsWithItsValue)
{
	Watchdog watchdog(20, "exit_thread");
	thread_id thread = spawn_thread(ExitEarly, "exits early", B_NORMAL_PRIORITY, nullptr);
	resume_thread(thread);
	status_t value = 0;
	ASSERT_EQ(wait_for_thread(thread, &value), B_OK);
	EXPECT_EQ(value, 77);
}

// set_thread_priority returns the priority it replaces, so each call checks what the one before it
// stored. The thread stays unresumed meanwhile and cannot end; the wait then starts and collects
// it.
TEST(ThreadTest, Priorities_AreKept)
{
	thread_id thread = spawn_thread(Nothing, "priority", B_NORMAL_PRIORITY, nullptr);
	EXPECT_EQ(set_thread_priority(thread, B_DISPLAY_PRIORITY), B_NORMAL_PRIORITY);
	EXPECT_EQ(set_thread_priority(thread, B_LOW_PRIORITY), B_DISPLAY_PRIORITY);
	EXPECT_EQ(B_NORMAL_PRIORITY, 10);
	wait_for_thread(thread, nullptr);
	EXPECT_EQ(set_thread_priority(thread, B_LOW_PRIORITY), B_BAD_THREAD_ID);
}

TEST(ThreadTest, ThreadsNobodyWaitsFor_AreForgottenInTime)
{
	Watchdog watchdog(60, "unwaited threads");
	// Far more finished threads than records are kept for: the oldest go,
	// the newest can still be waited for, and nothing runs out.
	constexpr int kThreads = 5000;
	sReturned = 0;
	std::vector<thread_id> threads;
	for (int i = 0; i < kThreads; i++) {
		thread_id thread = spawn_thread(CountReturn, "short lived", B_NORMAL_PRIORITY, nullptr);
		ASSERT_GT(thread, 0) << "spawn " << i;
		resume_thread(thread);
		threads.push_back(thread);
		// Keep only a few running at a time.
		if (i % 64 == 63)
			snooze(1000);
	}
	// Every one has returned (however busy the machine): far more than the
	// kept records have ended since the first.
	bigtime_t giveUp = system_time() + 30000000;
	// Gives up after 30 seconds, so that a thread that never counts itself fails the assertion
	// below instead of looping forever.
	while (sReturned.load() < kThreads && system_time() < giveUp)
		snooze(1000);
	ASSERT_EQ(sReturned.load(), kThreads);
	EXPECT_EQ(wait_for_thread(threads.front(), nullptr), B_BAD_THREAD_ID);
	EXPECT_EQ(wait_for_thread(threads.back(), nullptr), B_OK);
}

TEST(TimeTest, SnoozeSleepsAtLeastAsLongAndTheClockMovesOn)
{
	bigtime_t start = system_time();
	snooze(20000);
	bigtime_t slept = system_time() - start;
	EXPECT_GE(slept, 20000);
	// Two seconds leave room for a busy machine, yet 20000 taken as milliseconds (20 s) would
	// fail.
	EXPECT_LT(slept, 2000000);
	start = system_time();
	snooze_until(start + 10000);
	EXPECT_GE(system_time() - start, 10000);
	// 1.6e15 microseconds after 1970 falls in 2020, so a clock counting from boot fails here.
	EXPECT_GT(real_time_clock_usecs(), 1600000000LL * 1000000);
}

TEST(SemaphoreTest, AcquireWaitsForReleaseTimesOutAndFailsOnDelete)
{
	Watchdog watchdog(20, "semaphores");
	sem_id sem = create_sem(0, "test sem");
	ASSERT_GT(sem, 0);
	// A timeout of 0 only tries, and has its own error, distinct from a wait that ran out.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 20000), B_TIMED_OUT);
	ASSERT_EQ(release_sem_etc(sem, 2, 0), B_OK);
	int32 count = 0;
	get_sem_count(sem, &count);
	EXPECT_EQ(count, 2);
	// Takes both units, bringing the count back to 0; otherwise the waiter below would get one and
	// never block.
	EXPECT_EQ(acquire_sem_etc(sem, 2, 0, 0), B_OK);

	thread_id waiter = spawn_thread(WaitOnSemaphore, "sem waiter", B_NORMAL_PRIORITY,
		reinterpret_cast<void*>(intptr_t{sem}));
	resume_thread(waiter);
	// Delete only once the waiter really waits (the count tells, as a
	// negative number of what waiters ask for): the delete must wake it.
	bigtime_t giveUp = system_time() + 10000000;
	while (get_sem_count(sem, &count) == B_OK && count != -1 && system_time() < giveUp)
		snooze(1000);
	ASSERT_EQ(count, -1) << "the waiter never blocked on the semaphore";
	ASSERT_EQ(delete_sem(sem), B_OK);
	status_t result = B_OK;
	wait_for_thread(waiter, &result);
	// The waiter's own acquire_sem result, handed over as its exit value: the delete ended the
	// wait with an error, not as if acquired.
	EXPECT_EQ(result, B_BAD_SEM_ID);
	EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
	EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
}

// Timeouts far beyond any real wait (a caller's "forever" that is not
// B_INFINITE_TIMEOUT) wait for the release instead of overflowing the clock.
TEST(SemaphoreTest, AcquireWithAHugeTimeout_WaitsForTheRelease)
{
	Watchdog watchdog(20, "huge semaphore timeouts");
	// The first overflows as soon as the current time is added. The last fits in microseconds, but
	// as nanoseconds it would be 1e20, above the 9.2e18 an int64 holds.
	const bigtime_t timeouts[] = { INT64_MAX - 1, INT64_MAX / 2, 100000000000000000LL };
	for (bigtime_t timeout : timeouts) {
		SCOPED_TRACE(timeout);
		sem_id sem = create_sem(0, "huge timeout");
		ASSERT_GT(sem, 0);
		DelayedRelease release{sem, 50000};
		thread_id thread = spawn_thread(ReleaseLater, "releaser", B_NORMAL_PRIORITY, &release);
		ASSERT_GT(thread, 0);
		ASSERT_EQ(resume_thread(thread), B_OK);
		EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, timeout), B_OK);
		// The thread reads release and uses sem, so it has to end before either goes away.
		ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
		delete_sem(sem);
	}
}
