// BMessageRunner: counted and endless runners on the shared timer thread.

#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

// Counts the messages that runners deliver to a live looper. TickLooper receives them on its own
// thread and publishes two counters, which the test thread reads or waits on, so the looper must
// be started with Run before a count can move. Teardown takes the looper's lock before Quit, which
// also frees the object.
constexpr uint32 kTick = 'tick';
constexpr uint32 kFlush = 'flsh';

class TickLooper : public BLooper {
public:
	TickLooper() : BLooper("ticks") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kTick)
			ticks.Update([](int32& n) { n++; });
		else if (message->what == kFlush)
			flushed.Update([](int32& n) { n++; });
	}

	// Returns once every message queued so far has been handled.
	bool Flush()
	{
		// Reading the count before posting means a flush handled right after PostMessage is not
		// missed. Messages are handled in order, so a higher count also means the earlier ticks
		// are done.
		int32 before = flushed.Get();
		PostMessage(kFlush);
		return flushed.WaitFor([before](int32 n) { return n > before; });
	}

	Watched<int32> ticks{0};
	Watched<int32> flushed{0};
};

}  // namespace

TEST(MessageRunnerTest, CountedRunner_SendsExactlyThatManyAtTheInterval)
{
	Watchdog watchdog(20, "counted runner");
	auto* looper = new TickLooper;
	looper->Run();
	BMessage tick(kTick);
	bigtime_t start = system_time();
	BMessageRunner runner(BMessenger(looper), &tick, 20000, 3);
	ASSERT_EQ(runner.InitCheck(), B_OK);
	ASSERT_TRUE(looper->ticks.WaitFor([](int32 n) { return n == 3; }));
	// Three sends, the first after one full interval, take at least 3 × 20000 = 60000
	// microseconds.
	EXPECT_GE(system_time() - start, 60000);
	EXPECT_FALSE(looper->ticks.WaitFor([](int32 n) { return n > 3; }, 0.1));
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(MessageRunnerTest, EndlessRunner_StopsWhenDeleted)
{
	Watchdog watchdog(20, "endless runner");
	auto* looper = new TickLooper;
	looper->Run();
	BMessage tick(kTick);
	auto runner = std::make_unique<BMessageRunner>(BMessenger(looper), tick, 5000);
	bigtime_t interval = 0;
	int32 count = 0;
	ASSERT_EQ(runner->GetInfo(&interval, &count), B_OK);
	EXPECT_EQ(interval, 5000);
	EXPECT_EQ(count, -1);
	ASSERT_TRUE(looper->ticks.WaitFor([](int32 n) { return n >= 3; }));
	runner.reset();
	// Ticks sent before the runner went may still be queued.
	ASSERT_TRUE(looper->Flush());
	int32 seen = looper->ticks.Get();
	// This sleep spans ten intervals of 5000 microseconds, so a runner still sending would raise
	// the count.
	snooze(50000);
	EXPECT_EQ(looper->ticks.Get(), seen);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

TEST(MessageRunnerTest, RunnerToAGoneTarget_StopsQuietly)
{
	Watchdog watchdog(20, "runner to a gone target");
	auto* looper = new TickLooper;
	looper->Run();
	BMessenger target(looper);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	BMessage tick(kTick);
	BMessageRunner runner(target, &tick, 1000);
	// It stops at its first send, whenever the timer thread gets to run.
	bigtime_t deadline = system_time() + 10000000;
	// The ten-second bound ends the loop if the runner never stops; the expectation below then
	// fails.
	while (runner.GetInfo(nullptr, nullptr) != B_BAD_VALUE && system_time() < deadline)
		snooze(1000);
	EXPECT_EQ(runner.GetInfo(nullptr, nullptr), B_BAD_VALUE);   // it has stopped

	BMessageRunner refused(target, nullptr, 1000);
	EXPECT_EQ(refused.InitCheck(), B_BAD_VALUE);
	BMessageRunner noInterval(target, &tick, 0);
	EXPECT_EQ(noInterval.InitCheck(), B_BAD_VALUE);
}
