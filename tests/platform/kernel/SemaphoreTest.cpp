#include <OS.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Release {
	sem_id sem;
	bigtime_t after;
};

int32 ReleaseLater(void* data)
{
	Release* release = static_cast<Release*>(data);
	snooze(release->after);
	release_sem(release->sem);
	return B_OK;
}

}  // namespace


// Timeouts far beyond any real wait (a caller's "forever" that is not
// B_INFINITE_TIMEOUT) wait for the release instead of ending at once.
TEST(SemaphoreTest, AcquireWithAHugeTimeout_WaitsForTheRelease)
{
	const bigtime_t timeouts[] = { INT64_MAX - 1, INT64_MAX / 2, 100000000000000000LL };
	for (bigtime_t timeout : timeouts) {
		SCOPED_TRACE(timeout);
		sem_id sem = create_sem(0, "huge timeout");
		ASSERT_GE(sem, 0);
		Release release{sem, 50000};
		thread_id thread = spawn_thread(ReleaseLater, "releaser", B_NORMAL_PRIORITY, &release);
		ASSERT_GT(thread, 0);
		ASSERT_EQ(resume_thread(thread), B_OK);
		EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, timeout), B_OK);
		ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
		delete_sem(sem);
	}
}
