// wait_for_thread with several waiters for one thread: each of them returns
// only once the thread has ended, with its exit value.

#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

struct Gated {
	sem_id gate;
	std::atomic<bool> ending{false};
};

// Runs until the gate opens, then says it is ending and returns 33.
int32 RunUntilGateOpens(void* data)
{
	Gated* gated = static_cast<Gated*>(data);
	acquire_sem(gated->gate);
	gated->ending.store(true);
	return 33;
}

}  // namespace

TEST(WaitForThreadTest, SeveralWaiters_AllWaitForTheEndAndGetTheExitValue)
{
	Watchdog watchdog(20, "several waiters");
	constexpr int kWaiters = 3;
	Gated gated;
	gated.gate = create_sem(0, "gate");
	thread_id thread = spawn_thread(RunUntilGateOpens, "gated", B_NORMAL_PRIORITY, &gated);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);

	struct Outcome {
		status_t status = B_ERROR;
		status_t exitValue = 0;
		bool sawEnd = false;
	};
	std::vector<Outcome> outcomes(kWaiters);
	Watched<int> started(0);
	Watched<int> returned(0);
	std::vector<std::thread> waiters;
	for (int i = 0; i < kWaiters; i++) {
		waiters.emplace_back([&, i] {
			started.Update([](int& n) { n++; });
			outcomes[i].status = wait_for_thread(thread, &outcomes[i].exitValue);
			outcomes[i].sawEnd = gated.ending.load();
			returned.Update([](int& n) { n++; });
		});
	}
	ASSERT_TRUE(started.WaitFor([](int n) { return n == kWaiters; }));
	// Nobody may come back while the thread still runs.
	EXPECT_FALSE(returned.WaitFor([](int n) { return n > 0; }, 0.3))
		<< "a waiter returned while the thread was still running";
	release_sem(gated.gate);
	for (std::thread& waiter : waiters)
		waiter.join();
	for (int i = 0; i < kWaiters; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(outcomes[i].status, B_OK);
		EXPECT_EQ(outcomes[i].exitValue, 33);
		EXPECT_TRUE(outcomes[i].sawEnd);
	}
	// Once collected, the thread is unknown.
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID);
	delete_sem(gated.gate);
}
