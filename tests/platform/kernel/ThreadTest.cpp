#include <OS.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr bigtime_t kDeadline = 10000000;

struct Ending {
	sem_id done;
	int32 value;
};

int32 EndAtOnce(void* data)
{
	Ending* ending = static_cast<Ending*>(data);
	release_sem(ending->done);
	return ending->value;
}

// The size of the process's address space, in kB.
long VirtualSize()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmSize:", 0) == 0)
			return std::stol(line.substr(7));
	}
	return -1;
}

size_t DefaultStackSize()
{
	pthread_attr_t attributes;
	size_t size = 0;
	if (pthread_getattr_default_np(&attributes) == 0) {
		pthread_attr_getstacksize(&attributes, &size);
		pthread_attr_destroy(&attributes);
	}
	return size;
}

}  // namespace


// Loopers that quit on their own thread end it without anybody waiting for
// it: such a thread must give its stack back when it ends.
TEST(ThreadTest, ThreadsNobodyWaitsFor_GiveBackTheirStacks)
{
	constexpr int kThreads = 128;
	size_t stack = DefaultStackSize();
	ASSERT_GT(stack, 0u);
	Ending ending{create_sem(0, "ended"), 0};
	ASSERT_GE(ending.done, 0);

	long before = VirtualSize();
	ASSERT_GT(before, 0);
	for (int i = 0; i < kThreads; i++) {
		thread_id thread = spawn_thread(EndAtOnce, "ends alone", B_NORMAL_PRIORITY, &ending);
		ASSERT_GT(thread, 0);
		ASSERT_EQ(resume_thread(thread), B_OK);
		ASSERT_EQ(acquire_sem_etc(ending.done, 1, B_RELATIVE_TIMEOUT, kDeadline), B_OK);
	}
	long grown = VirtualSize() - before;
	// Kept stacks would add one stack per thread.
	EXPECT_LT(grown, static_cast<long>(kThreads / 2 * (stack / 1024)))
		<< grown << " kB more address space after " << kThreads << " threads of "
		<< stack / 1024 << " kB stacks";
	delete_sem(ending.done);
}


TEST(ThreadTest, WaitForThread_GivesTheExitValueOfAThreadThatHasEnded)
{
	Ending ending{create_sem(0, "ended"), 42};
	thread_id thread = spawn_thread(EndAtOnce, "ends first", B_NORMAL_PRIORITY, &ending);
	ASSERT_GT(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	ASSERT_EQ(acquire_sem_etc(ending.done, 1, B_RELATIVE_TIMEOUT, kDeadline), B_OK);
	snooze(20000);

	status_t value = -1;
	EXPECT_EQ(wait_for_thread(thread, &value), B_OK);
	EXPECT_EQ(value, 42);
	EXPECT_EQ(wait_for_thread(thread, &value), B_BAD_THREAD_ID);
	delete_sem(ending.done);
}
