// BLooper and BHandler with real threads: ordering, locking, quitting.

#include <AppDefs.h>
#include <Autolock.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

// Drives real looper threads from the test thread and reads the results through Watched values and
// atomics. The usual course is Run(), post, wait for a count, then QuitAndWait(). Loopers are made
// with new and deleted by their own quitting, so their members may be read only before that; what
// a test needs afterwards goes into a Watched on its own stack, which the destructor sets. The
// message code selects what RecordingLooper does: record, sleep, wait at a gate, quit or post to
// itself. In most tests a Watchdog ends the program if a thread hangs.
constexpr uint32 kNumbered = 'numb';
constexpr uint32 kSlow = 'slow';
constexpr uint32 kQuitHere = 'quit';
constexpr uint32 kPostToSelf = 'self';
constexpr uint32 kRecord = 'rcrd';
constexpr uint32 kGated = 'gate';

// Records what it handles; when deleted, tells the test how many messages
// it had handled (the watched value starts at -1).
class RecordingLooper : public BLooper {
public:
	RecordingLooper(Watched<int32>* deleted = nullptr, int32 capacity = 200)
		: BLooper("recording looper", B_NORMAL_PRIORITY, capacity), fDeleted(deleted) {}

	~RecordingLooper() override
	{
		// Members are destroyed after this body, so the count can still be read. It is 0 or more,
		// which is why a start value of -1 can mean "not deleted yet".
		if (fDeleted != nullptr)
			fDeleted->Set(handled.Get());
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kNumbered: {
				int32 producer = message->GetInt32("producer", -1);
				int32 sequence = message->GetInt32("sequence", -1);
				// The sequence is stored before the count rises, so a test that has waited for the
				// count finds every counted entry in the map.
				fSequences.Update([&](std::map<int32, std::vector<int32>>& all) {
					all[producer].push_back(sequence);
				});
				handled.Update([](int32& count) { count++; });
				break;
			}
			case kSlow:
				// Set only while the message runs, and cleared before the count rises. A test
				// spins on it to be sure that its next lock attempt meets a busy looper.
				inside.store(true);
				snooze(message->GetInt64("micros", 50000));
				inside.store(false);
				handled.Update([](int32& count) { count++; });
				break;
			case kGated:
				// Runs until the test opens the gate (ten seconds at most).
				inside.store(true);
				gate.WaitFor([](bool open) { return open; });
				inside.store(false);
				handled.Update([](int32& count) { count++; });
				break;
			case kQuitHere:
				// Counted before Quit(), since the object should not be relied on after it. The
				// destructor then reports a count that includes this message.
				handled.Update([](int32& count) { count++; });
				Quit();
				break;
			case kPostToSelf: {
				int32 left = message->GetInt32("left", 0);
				handled.Update([](int32& count) { count++; });
				for (int32 i = 0; i < left; i++) {
					// The new message carries no "left", so it reads 0 and posts nothing further.
					// A first message with left = 20 therefore leads to 21 handled in all, not to
					// an endless chain.
					BMessage next(kPostToSelf);
					EXPECT_EQ(PostMessage(&next), B_OK);
				}
				break;
			}
			case kRecord:
				// Both observations are stored before the count rises, so the test may read them
				// once it has seen the count.
				sawLocked.store(IsLocked());
				sawCurrent.store(CurrentMessage() == message);
				handled.Update([](int32& count) { count++; });
				break;
			default:
				BLooper::MessageReceived(message);
		}
	}

	bool QuitRequested() override
	{
		quitAsked.Update([](int32& count) { count++; });
		// Atomic, because a test changes the answer from its own thread while the looper runs.
		return allowQuit.load();
	}

	Watched<int32> handled{0};
	Watched<int32> quitAsked{0};
	Watched<bool> gate{false};
	Watched<std::map<int32, std::vector<int32>>> fSequences;
	std::atomic<bool> inside{false};
	std::atomic<bool> allowQuit{true};
	std::atomic<bool> sawLocked{false};
	std::atomic<bool> sawCurrent{false};

private:
	// May be null, when a test does not care about the deletion. Otherwise the test owns it and
	// must keep it alive until the looper is gone.
	Watched<int32>* fDeleted;
};

class CountingHandler : public BHandler {
public:
	explicit CountingHandler(const char* name) : BHandler(name) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kRecord)
			count.Update([](int32& value) { value++; });
		else
			BHandler::MessageReceived(message);
	}
	Watched<int32> count{0};
};

void QuitAndWait(BLooper* looper)
{
	// Quit() needs the lock and uses it up: the looper is deleted, so there is no Unlock() and the
	// caller's pointer is dead afterwards. A failed assertion leaves only this helper, not the
	// test that called it.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

}  // namespace

TEST(LooperTest, PostMessage_DeliversInPostingOrderFromEveryThread)
{
	Watchdog watchdog(30, "ordering test");
	// A small queue, so that producers also wait for room.
	auto* looper = new RecordingLooper(nullptr, 8);
	ASSERT_GT(looper->Run(), 0);

	constexpr int32 kProducers = 4;
	constexpr int32 kEach = 2000;
	std::vector<std::thread> producers;
	for (int32 p = 0; p < kProducers; p++) {
		producers.emplace_back([looper, p] {
			BMessenger target(looper);
			for (int32 i = 0; i < kEach; i++) {
				BMessage message(kNumbered);
				message.AddInt32("producer", p);
				message.AddInt32("sequence", i);
				// A failure here returns from the lambda only. That producer stops, and the wait
				// for the full count below then times out and fails the test.
				ASSERT_EQ(target.SendMessage(&message), B_OK);
			}
		});
	}
	for (std::thread& producer : producers)
		producer.join();

	// Joined producers have only queued their last messages, so the test still has to wait for the
	// handling: 4 * 2000 = 8000 messages.
	ASSERT_TRUE(looper->handled.WaitFor([](int32 n) { return n == kProducers * kEach; }));
	// Takes a copy under the Watched's own lock, so the checks below need no locking.
	std::map<int32, std::vector<int32>> sequences = looper->fSequences.Get();
	ASSERT_EQ(sequences.size(), static_cast<size_t>(kProducers));
	for (const auto& [producer, seen] : sequences) {
		ASSERT_EQ(seen.size(), static_cast<size_t>(kEach)) << "producer " << producer;
		// Order is promised per sender only. The producers may interleave in any way, but each
		// one's own numbers must read 0, 1, 2 and so on.
		for (int32 i = 0; i < kEach; i++)
			ASSERT_EQ(seen[i], i) << "producer " << producer << " out of order";
	}
	QuitAndWait(looper);
}

TEST(LooperTest, Lock_WaitsForTheCurrentMessageAndHoldsOffTheNext)
{
	Watchdog watchdog(20, "lock test");
	auto* looper = new RecordingLooper;
	looper->Run();

	BMessage slow(kSlow);
	slow.AddInt64("micros", 100000);
	looper->PostMessage(&slow);
	// Without this wait the lock could be taken before the message starts, and the checks below
	// would prove nothing.
	while (!looper->inside.load())
		snooze(1000);
	ASSERT_TRUE(looper->Lock());
	// The slow message had to finish before we got the lock.
	EXPECT_FALSE(looper->inside.load());
	EXPECT_EQ(looper->handled.Get(), 1);
	EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

	// Nothing runs while we hold it.
	looper->PostMessage(kRecord);
	// Passing means timing out here: the record stays queued for the whole 0.1 s because the
	// looper needs the lock we hold.
	EXPECT_FALSE(looper->handled.WaitFor([](int32 n) { return n == 2; }, 0.1));
	looper->Unlock();
	EXPECT_TRUE(looper->handled.WaitFor([](int32 n) { return n == 2; }));
	EXPECT_TRUE(looper->sawLocked.load());
	EXPECT_TRUE(looper->sawCurrent.load());
	QuitAndWait(looper);
}

TEST(LooperTest, LockWithTimeout_TimesOutWhileAMessageRuns)
{
	Watchdog watchdog(20, "lock timeout test");
	auto* looper = new RecordingLooper;
	looper->Run();
	// The message runs until the gate opens, however slowly this thread gets
	// to try the lock.
	looper->PostMessage(kGated);
	while (!looper->inside.load())
		snooze(1000);
	// The looper holds its lock while it handles a message, and the gate is still shut, so the 20
	// ms must run out.
	EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
	looper->gate.Set(true);
	// Now the message can end. The lock comes only after that, which is why `inside` must read
	// false below.
	EXPECT_EQ(looper->LockWithTimeout(5000000), B_OK);
	EXPECT_FALSE(looper->inside.load());
	looper->Unlock();
	QuitAndWait(looper);
}

TEST(LooperTest, Lock_IsNotStarvedByABusyLooper)
{
	Watchdog watchdog(30, "lock fairness test");
	auto* looper = new RecordingLooper;
	looper->Run();
	std::atomic<bool> stop{false};
	std::thread flood([looper, &stop] {
		BMessenger target(looper);
		while (!stop.load()) {
			BMessage message(kSlow);
			// Each message holds the lock for at least 200 microseconds with the next one usually
			// waiting, so the lock is free only for moments. The test thread must still get its
			// turn within 2 s, fifty times over.
			message.AddInt64("micros", 200);
			target.SendMessage(&message);
		}
	});
	for (int i = 0; i < 50; i++) {
		ASSERT_EQ(looper->LockWithTimeout(2000000), B_OK) << "lock " << i << " starved";
		looper->Unlock();
	}
	stop.store(true);
	// The sender has to be finished before the looper is quit, so that it does not go on sending
	// to a looper that is gone.
	flood.join();
	QuitAndWait(looper);
}

TEST(LooperTest, Quit_FromAnotherThread_HandlesQueuedMessagesFirst)
{
	Watchdog watchdog(20, "quit test");
	Watched<int32> deleted(-1);
	auto* looper = new RecordingLooper(&deleted);
	looper->Run();

	// Holding the lock keeps the looper from starting on the queue, so all 100 messages are still
	// waiting when Quit() is called. They fit the default capacity of 200; a larger batch could
	// wait here for room that the stalled looper cannot make.
	ASSERT_TRUE(looper->Lock());
	for (int32 i = 0; i < 100; i++) {
		BMessage message(kNumbered);
		message.AddInt32("producer", 0);
		message.AddInt32("sequence", i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	// Quit waits for the thread: everything queued ran, and the looper is
	// deleted, when it returns.
	looper->Quit();
	EXPECT_EQ(deleted.Get(), 100);
}

TEST(LooperTest, Quit_OnItsOwnThread_EndsAfterTheCurrentMessage)
{
	Watchdog watchdog(20, "own-thread quit test");
	Watched<int32> deleted(-1);
	auto* looper = new RecordingLooper(&deleted);
	BMessenger messenger(looper);

	// Locked before Run(), so that both messages are queued before the first is handled. Otherwise
	// the quit could delete the looper before the second post, which would then use a dead
	// pointer.
	ASSERT_TRUE(looper->Lock());
	looper->Run();
	looper->PostMessage(kQuitHere);
	looper->PostMessage(kRecord);   // queued behind the quit: never handled
	looper->Unlock();

	ASSERT_TRUE(deleted.WaitFor([](int32 value) { return value >= 0; }));
	// Only the quit message was counted. A value of 2 would mean that the record behind it had run
	// as well.
	EXPECT_EQ(deleted.Get(), 1);
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage(kRecord), B_BAD_PORT_ID);
}

TEST(LooperTest, QuitRequested_DecidesWhetherQuitRequestedEndsTheLooper)
{
	Watchdog watchdog(20, "quit requested test");
	Watched<int32> deleted(-1);
	auto* looper = new RecordingLooper(&deleted);
	looper->allowQuit.store(false);
	looper->Run();
	BMessenger messenger(looper);

	messenger.SendMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(looper->quitAsked.WaitFor([](int32 n) { return n == 1; }));
	// Proves that the refusal left the loop running: this message comes after the quit request and
	// is still handled.
	messenger.SendMessage(kRecord);
	ASSERT_TRUE(looper->handled.WaitFor([](int32 n) { return n == 1; }));
	EXPECT_EQ(deleted.Get(), -1);

	looper->allowQuit.store(true);
	messenger.SendMessage(B_QUIT_REQUESTED);
	// The looper deletes itself this time, so the test only waits for the report and must not call
	// QuitAndWait() on the pointer.
	EXPECT_TRUE(deleted.WaitFor([](int32 value) { return value >= 0; }));
}

TEST(LooperTest, PostMessage_ToItsOwnFullQueueDoesNotDeadlock)
{
	Watchdog watchdog(20, "self-post test");
	// Room for 2, while one handler posts 20. Only the looper's own thread empties this queue, so
	// a post from that thread that waited for room would wait forever.
	auto* looper = new RecordingLooper(nullptr, 2);
	looper->Run();
	BMessage first(kPostToSelf);
	first.AddInt32("left", 20);
	looper->PostMessage(&first);
	EXPECT_TRUE(looper->handled.WaitFor([](int32 n) { return n == 21; }));
	QuitAndWait(looper);
}

TEST(LooperTest, PostMessage_ReachesTheChosenHandlerOnly)
{
	Watchdog watchdog(20, "handler test");
	auto* looper = new RecordingLooper;
	CountingHandler handler("counter");
	CountingHandler stranger("stranger");
	{
		BAutolock lock(looper);
		looper->AddHandler(&handler);
	}
	EXPECT_EQ(handler.Looper(), looper);
	EXPECT_EQ(handler.NextHandler(), looper);
	// The looper is a handler of its own and sits at index 0, so adding one handler gives a count
	// of 2 and index 1.
	EXPECT_EQ(looper->CountHandlers(), 2);
	EXPECT_EQ(looper->HandlerAt(0), looper);
	EXPECT_EQ(looper->IndexOf(&handler), 1);
	looper->Run();

	EXPECT_EQ(looper->PostMessage(kRecord, &handler), B_OK);
	// The stranger was never added to this looper, so the post is turned down at once instead of
	// being queued and dropped later.
	EXPECT_EQ(looper->PostMessage(kRecord, &stranger), B_MISMATCHED_VALUES);
	ASSERT_TRUE(handler.count.WaitFor([](int32 n) { return n == 1; }));
	EXPECT_EQ(looper->handled.Get(), 0);

	// A message to a handler that has left by the time it runs is dropped.
	{
		BAutolock lock(looper);
		// The lock spans the post and the removal, so the looper cannot deliver the message in
		// between.
		looper->PostMessage(kRecord, &handler);
		looper->RemoveHandler(&handler);
	}
	// Queued behind the message to the removed handler. Once this one has been handled, the
	// earlier one has had its turn, so a count still at 1 shows that it was dropped.
	looper->PostMessage(kRecord);
	ASSERT_TRUE(looper->handled.WaitFor([](int32 n) { return n == 1; }));
	EXPECT_EQ(handler.count.Get(), 1);
	EXPECT_EQ(handler.Looper(), nullptr);

	// The preferred handler gets what is posted without a target, except
	// quit requests.
	{
		BAutolock lock(looper);
		looper->AddHandler(&handler);
		looper->SetPreferredHandler(&handler);
	}
	looper->PostMessage(kRecord);
	// The first targeted record gave 1 and the dropped one added nothing, so this record brings
	// the count to 2.
	ASSERT_TRUE(handler.count.WaitFor([](int32 n) { return n == 2; }));
	{
		BAutolock lock(looper);
		// Leaving the looper also ends the handler's role as the preferred one; otherwise
		// untargeted messages would still be aimed at a handler that is no longer there.
		looper->RemoveHandler(&handler);
		EXPECT_EQ(looper->PreferredHandler(), nullptr);
	}
	QuitAndWait(looper);
}

TEST(LooperTest, LockTarget_OfAQuitLooperFails)
{
	Watchdog watchdog(20, "gone looper test");
	Watched<int32> deleted(-1);
	auto* looper = new RecordingLooper(&deleted);
	looper->Run();
	BMessenger messenger(looper);
	QuitAndWait(looper);
	// Can be read without waiting, because Quit() from another thread returns after the deletion.
	// It is 0 since nothing was posted.
	ASSERT_EQ(deleted.Get(), 0);
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_FALSE(messenger.IsValid());
	BLooper* target = nullptr;
	EXPECT_EQ(messenger.Target(&target), nullptr);
	EXPECT_EQ(target, nullptr);
}

TEST(LooperTest, NeverRunLooper_QuitDeletesIt)
{
	Watched<int32> deleted(-1);
	auto* looper = new RecordingLooper(&deleted);
	looper->PostMessage(kRecord);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	// No thread ever ran, so the queued record is discarded unhandled and the destructor reports
	// 0.
	EXPECT_EQ(deleted.Get(), 0);
}

TEST(LooperTest, PostMessageNoWait_IgnoresTheCapacity)
{
	auto* looper = new RecordingLooper(nullptr, 2);
	// Not running yet, so nothing drains the queue.
	BMessage message(kRecord);
	for (int i = 0; i < 10; i++)
		ASSERT_EQ(looper->PostMessageNoWait(&message), B_OK);
	EXPECT_EQ(looper->MessageQueue()->CountMessages(), 10);
	// A timeout of 0 turns a full queue into an immediate error, and this message is not added.
	// The no-wait send after it is, which makes 10 + 1 = 11 to handle.
	EXPECT_EQ(BMessenger(looper).SendMessage(&message, nullptr, 0), B_WOULD_BLOCK);
	EXPECT_EQ(BMessenger(looper).SendMessageNoWait(&message), B_OK);
	Watchdog watchdog(20, "no-wait test");
	looper->Run();
	EXPECT_TRUE(looper->handled.WaitFor([](int32 n) { return n == 11; }));
	QuitAndWait(looper);
}

TEST(LooperTest, DetachCurrentMessage_HandsOverTheMessage)
{
	Watchdog watchdog(20, "detach test");
	struct Detacher : BLooper {
		void MessageReceived(BMessage* message) override
		{
			// Detaching passes ownership to the caller, so the loop no longer deletes the message
			// when this hook returns.
			detached.Set(DetachCurrentMessage());
		}
		Watched<BMessage*> detached{nullptr};
	};
	auto* looper = new Detacher;
	looper->Run();
	BMessage message(kRecord);
	message.AddString("text", "kept");
	looper->PostMessage(&message);
	ASSERT_TRUE(looper->detached.WaitFor([](BMessage* m) { return m != nullptr; }));
	BMessage* kept = looper->detached.Get();
	QuitAndWait(looper);
	// Read after the looper is gone, which shows that the message does not depend on it. The test
	// now owns the message and has to delete it.
	EXPECT_STREQ(kept->GetString("text"), "kept");
	delete kept;
}

TEST(LooperTest, Run_NamesTheThreadAndRefusesASecondRun)
{
	Watchdog watchdog(20, "run test");
	auto* looper = new BLooper("Network Loop", B_NORMAL_PRIORITY, 100);
	thread_id thread = looper->Run();
	ASSERT_GT(thread, 0);
	EXPECT_EQ(looper->Thread(), thread);
	// Refused while the first loop is running, and the thread checked above stays the looper's
	// only one.
	EXPECT_EQ(looper->Run(), B_BAD_THREAD_STATE);
	EXPECT_EQ(find_thread("Network Loop"), thread);
	EXPECT_EQ(BLooper::LooperForThread(thread), looper);
	EXPECT_EQ(looper->MessageQueue()->Capacity(), 100);
	QuitAndWait(looper);
	EXPECT_EQ(BLooper::LooperForThread(thread), nullptr);
}

TEST(LooperTest, QuittingALooperThatPostsBackToAFullQueue_DoesNotDeadlock)
{
	Watchdog watchdog(20, "quit with posts back");
	constexpr uint32 kPostBack = 'back';
	constexpr uint32 kQuitOther = 'qoth';
	constexpr uint32 kFiller = 'fill';

	// The other looper's queued messages post to the first one, as a window's
	// last messages post to the application that is quitting it.
	struct Poster : BLooper {
		explicit Poster(BMessenger target) : BLooper("poster"), fTarget(target) {}
		void MessageReceived(BMessage* message) override
		{
			if (message->what == kPostBack)
				fTarget.SendMessage(kFiller);
		}
		BMessenger fTarget;
	};
	struct Quitter : BLooper {
		Quitter() : BLooper("quitter", B_NORMAL_PRIORITY, 2) {}
		void MessageReceived(BMessage* message) override
		{
			if (message->what == kQuitOther) {
				// The other looper has messages queued that will post to us,
				// and our queue is full while we wait for it.
				ASSERT_TRUE(other->Lock());
				// The poster's lock is held here, so none of these can run before Quit() lets its
				// thread go on.
				for (int i = 0; i < 5; i++)
					other->PostMessage(kPostBack);
				BMessage filler(kFiller);
				// Two fillers reach this queue's capacity of 2, and the no-wait call never blocks
				// the one thread that could empty it.
				PostMessageNoWait(&filler);
				PostMessageNoWait(&filler);
				// Waits for the poster to work off its five messages, each of which sends to our
				// full queue while we stand here. If those sends waited for room, neither thread
				// could go on.
				other->Quit();
				quitDone.Set(true);
			}
		}
		BLooper* other = nullptr;
		Watched<bool> quitDone{false};
	};

	auto* quitter = new Quitter;
	auto* poster = new Poster(BMessenger(quitter));
	quitter->other = poster;
	poster->Run();
	quitter->Run();
	quitter->PostMessage(kQuitOther);
	EXPECT_TRUE(quitter->quitDone.WaitFor([](bool done) { return done; }));
	QuitAndWait(quitter);
}

namespace {

// Two messages that each run until their own gate opens.
class TwoGateLooper : public BLooper {
public:
	static constexpr uint32 kFirst = 'gt1_';
	static constexpr uint32 kSecond = 'gt2_';

	explicit TwoGateLooper(Watched<bool>* deleted) : BLooper("two gates"), fDeleted(deleted) {}
	~TwoGateLooper() override { fDeleted->Set(true); }

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kFirst || message->what == kSecond) {
			Watched<bool>& gate = message->what == kFirst ? firstGate : secondGate;
			// Holds the code of the message that runs now or ran last; it is not reset afterwards,
			// so tests wait for one particular code. The gate's wait is limited to the default 10
			// s.
			inside.Set(message->what);
			gate.WaitFor([](bool open) { return open; });
			return;
		}
		BLooper::MessageReceived(message);
	}

	Watched<bool> firstGate{false};
	Watched<bool> secondGate{false};
	Watched<uint32> inside{0};

private:
	Watched<bool>* fDeleted;
};

}  // namespace

TEST(LooperTest, Quit_FromTwoThreads_NeitherReturnsBeforeTheLooperIsGone)
{
	Watchdog watchdog(30, "quit from two threads");
	Watched<bool> deleted(false);
	auto* looper = new TwoGateLooper(&deleted);
	looper->Run();
	looper->PostMessage(TwoGateLooper::kFirst);
	looper->PostMessage(TwoGateLooper::kSecond);
	// The first message must be running, and so holding the looper's lock, before the quitters
	// start; otherwise one of them could get the lock at once.
	ASSERT_TRUE(looper->inside.WaitFor([](uint32 what) { return what == TwoGateLooper::kFirst; }));

	// Both quitters wait for the lock while the first message runs, so both
	// get it (in turn) before the second message can start.
	Watched<int32> returned(0);
	bool sawGone[2] = {false, false};
	std::vector<std::thread> quitters;
	for (int i = 0; i < 2; i++) {
		quitters.emplace_back([&, i] {
			if (looper->Lock())
				looper->Quit();
			// Read as soon as Quit() returns, so an early return is caught as false. Each thread
			// writes its own element, and the test reads them after joining both.
			sawGone[i] = deleted.Get();
			returned.Update([](int32& n) { n++; });
		});
	}
	bigtime_t deadline = system_time() + 10000000;
	// Three requests are the looper's own, held while the first message runs, and one from each
	// quitter. The loop gives up after 10 s, so a miscount fails the assertion instead of spinning
	// on.
	while (looper->CountLockRequests() < 3 && system_time() < deadline)
		snooze(1000);
	ASSERT_EQ(looper->CountLockRequests(), 3) << "the quitters never queued for the lock";
	looper->firstGate.Set(true);

	ASSERT_TRUE(looper->inside.WaitFor([](uint32 what) { return what == TwoGateLooper::kSecond; }));
	// Timing out is the pass here. The second gate is shut, so the looper cannot be gone, and a
	// quitter that returned within 0.3 s did not wait for it.
	EXPECT_FALSE(returned.WaitFor([](int32 n) { return n > 0; }, 0.3))
		<< "a Quit() returned while the looper was still handling a message";
	looper->secondGate.Set(true);
	for (std::thread& quitter : quitters)
		quitter.join();
	EXPECT_TRUE(sawGone[0]);
	EXPECT_TRUE(sawGone[1]);
}

TEST(LooperTest, Run_CalledFromTwoThreadsAtOnce_StartsOneLoop)
{
	Watchdog watchdog(60, "concurrent Run");
	// The two calls collide only within a short window, so the race is tried 100 times, each with
	// a new looper.
	for (int round = 0; round < 100; round++) {
		SCOPED_TRACE(round);
		auto* looper = new BLooper("run twice");
		std::atomic<int> ready{0};
		thread_id results[2] = {0, 0};
		std::vector<std::thread> runners;
		for (int i = 0; i < 2; i++) {
			runners.emplace_back([&, i] {
				ready++;
				// Spins until both threads are here, so that they call Run() as nearly together as
				// possible.
				while (ready.load() < 2) {
				}
				results[i] = looper->Run();
			});
		}
		for (std::thread& runner : runners)
			runner.join();
		int started = (results[0] > 0 ? 1 : 0) + (results[1] > 0 ? 1 : 0);
		ASSERT_EQ(started, 1) << results[0] << ", " << results[1];
		// The call that did not start the loop must report why, and Thread() must name the
		// winner's thread. Which of the two wins is left open.
		EXPECT_EQ(results[0] > 0 ? results[1] : results[0], B_BAD_THREAD_STATE);
		EXPECT_EQ(looper->Thread(), results[0] > 0 ? results[0] : results[1]);
		QuitAndWait(looper);
	}
}

TEST(LooperTest, Quit_FromAHandler_LetsTheQuitLoopersLastMessagesLockTheCaller)
{
	Watchdog watchdog(30, "quit while the other needs our lock");
	constexpr uint32 kLockCaller = 'lkcl';
	constexpr uint32 kQuitOther = 'qoth';

	// A message left for the looper being quit that needs the quitting
	// looper's lock, as a window's last message may need the application's.
	struct NeedsCaller : BLooper {
		NeedsCaller(BLooper* caller, std::atomic<bool>* gotLock)
			: BLooper("needs the caller"), fCaller(caller), fGotLock(gotLock) {}
		void MessageReceived(BMessage* message) override
		{
			if (message->what != kLockCaller) {
				BLooper::MessageReceived(message);
				return;
			}
			// Bounded, so that the fault shows as a failure, not a hang.
			if (fCaller->LockWithTimeout(5000000) == B_OK) {
				fGotLock->store(true);
				fCaller->Unlock();
			}
		}
		BLooper* fCaller;
		std::atomic<bool>* fGotLock;
	};
	struct Quitter : BLooper {
		Quitter() : BLooper("quitter") {}
		void MessageReceived(BMessage* message) override
		{
			if (message->what != kQuitOther) {
				BLooper::MessageReceived(message);
				return;
			}
			ASSERT_TRUE(other->Lock());
			// Posted with the other looper's lock held, so it cannot run until Quit() is under
			// way. That makes it the message left over for the quit to handle.
			other->PostMessage(kLockCaller);
			// This thread holds the quitter's lock because it is handling a message, and the
			// leftover message wants that same lock. Quit() therefore has to give it up while it
			// waits and take it back before returning, or the two would block each other.
			other->Quit();
			other = nullptr;
			// Our own lock is ours again, as it was when the message began.
			lockedAfter.store(IsLocked() && CountLocks() == 1);
			// Set last, so that the test, once it sees it, reads the final value of lockedAfter.
			done.Set(true);
		}
		BLooper* other = nullptr;
		std::atomic<bool> lockedAfter{false};
		Watched<bool> done{false};
	};

	std::atomic<bool> otherGotLock{false};
	auto* quitter = new Quitter;
	auto* other = new NeedsCaller(quitter, &otherGotLock);
	quitter->other = other;
	other->Run();
	quitter->Run();
	quitter->PostMessage(kQuitOther);
	// Allows 20 s, well above the 5 s that the other looper waits for the lock, so a failed lock
	// still gets as far as the checks below and is reported by them.
	ASSERT_TRUE(quitter->done.WaitFor([](bool done) { return done; }, 20.0));
	EXPECT_TRUE(otherGotLock.load()) << "the quit looper's last message never got our lock";
	EXPECT_TRUE(quitter->lockedAfter.load());
	QuitAndWait(quitter);
}
