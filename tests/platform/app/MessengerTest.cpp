// BMessenger within the process, its flattened form and the remote seam.

#include <Autolock.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <RemoteTransport.h>

#include <gtest/gtest.h>

#include <memory>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

constexpr uint32 kPing = 'ping';

// Adds one to an outside count for each kPing, ignoring other codes. MessageReceived runs in the
// looper's thread while the test waits in its own, so the number goes through Watched; the handler
// only borrows the pointer, and the Watched must outlive it.
class Counter : public BHandler {
public:
	explicit Counter(Watched<int32>* count) : BHandler("counter"), fCount(count) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kPing)
			fCount->Update([](int32& n) { n++; });
	}

private:
	Watched<int32>* fCount;
};

class CountingLooper : public BLooper {
public:
	CountingLooper() : BLooper("counting looper") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kPing)
			count.Update([](int32& n) { n++; });
	}
	// Lives inside the looper, so it can be read only until Quit() destroys the looper.
	Watched<int32> count{0};
};

}  // namespace

TEST(MessengerTest, SendMessage_ReachesTheNamedHandler)
{
	Watchdog watchdog(20, "messenger test");
	// Allocated with new because a running BLooper deletes itself in Quit(); the test must not
	// delete it as well.
	auto* looper = new CountingLooper;
	Watched<int32> handlerCount(0);
	// Lives on the stack, unlike the looper, so it has to be removed from the looper before the
	// test returns.
	Counter handler(&handlerCount);
	{
		// AddHandler needs the looper locked; the inner block releases the lock before Run().
		BAutolock lock(looper);
		looper->AddHandler(&handler);
	}
	looper->Run();

	BMessenger toHandler(&handler);
	// With no handler given, the messenger names the looper itself, so its pings raise
	// looper->count and leave handlerCount alone.
	BMessenger toLooper(nullptr, looper);
	EXPECT_TRUE(toHandler.IsValid());
	EXPECT_TRUE(toHandler.IsTargetLocal());
	BLooper* owner = nullptr;
	EXPECT_EQ(toHandler.Target(&owner), &handler);
	EXPECT_EQ(owner, looper);

	BMessage ping(kPing);
	EXPECT_EQ(toHandler.SendMessage(&ping), B_OK);
	EXPECT_EQ(toLooper.SendMessage(kPing), B_OK);
	EXPECT_TRUE(handlerCount.WaitFor([](int32 n) { return n == 1; }));
	EXPECT_TRUE(looper->count.WaitFor([](int32 n) { return n == 1; }));

	// On success LockTarget leaves the looper locked by this thread, which RemoveHandler needs;
	// the Unlock() below gives that lock back.
	ASSERT_TRUE(toHandler.LockTarget());
	EXPECT_TRUE(looper->IsLocked());
	looper->RemoveHandler(&handler);
	looper->Unlock();
	// The handler left: the messenger still names a live looper but its
	// target is gone, so sends are dropped quietly.
	EXPECT_FALSE(toHandler.LockTarget());
	EXPECT_EQ(toHandler.SendMessage(kPing), B_OK);
	// Acts as a fence: the looper takes its messages in order, so once its own count goes from 1
	// to 2, the ping sent to the removed handler has already been passed over and handlerCount can
	// be checked without a delay.
	EXPECT_EQ(toLooper.SendMessage(kPing), B_OK);
	EXPECT_TRUE(looper->count.WaitFor([](int32 n) { return n == 2; }));
	EXPECT_EQ(handlerCount.Get(), 1);

	// Quit() must be called with the lock held and destroys the looper. After it the pointer
	// dangles, so the remaining checks use only the messenger.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_FALSE(toLooper.IsValid());
	EXPECT_EQ(toLooper.SendMessage(kPing), B_BAD_PORT_ID);
	EXPECT_EQ(toLooper.SendMessageNoWait(&ping), B_BAD_PORT_ID);
	EXPECT_FALSE(toLooper.LockTarget());
}

TEST(MessengerTest, Construction_RefusesHandlersWithoutALooper)
{
	Watched<int32> count(0);
	Counter loose(&count);
	status_t result = B_OK;
	BMessenger fromLoose(&loose, nullptr, &result);
	EXPECT_EQ(result, B_BAD_HANDLER);
	EXPECT_FALSE(fromLoose.IsValid());
	EXPECT_EQ(fromLoose.SendMessage(kPing), B_BAD_PORT_ID);

	BLooper first("first"), second("second");
	// A looper is its own handler and belongs to itself, so naming first as the handler and second
	// as the looper is a contradiction.
	BMessenger mismatched(&first, &second, &result);
	EXPECT_EQ(result, B_MISMATCHED_VALUES);
	BMessenger nothing(static_cast<BHandler*>(nullptr), nullptr, &result);
	EXPECT_EQ(result, B_BAD_VALUE);
	EXPECT_FALSE(BMessenger().IsValid());
	EXPECT_EQ(BMessenger().SendMessage(kPing), B_BAD_PORT_ID);
}

TEST(MessengerTest, TravelsInAMessageAndComparesByTarget)
{
	Watchdog watchdog(20, "messenger field test");
	auto* looper = new CountingLooper;
	looper->Run();
	BMessenger original(looper);
	BMessage carrier('0037');
	ASSERT_EQ(carrier.AddMessenger("messenger", original), B_OK);
	// Flatten writes into a buffer of exactly FlattenedSize() bytes; Unflatten then rebuilds the
	// message from those bytes alone.
	std::string bytes(static_cast<size_t>(carrier.FlattenedSize()), '\0');
	ASSERT_EQ(carrier.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	BMessage received;
	ASSERT_EQ(received.Unflatten(bytes.data(), bytes.size()), B_OK);
	BMessenger found;
	ASSERT_EQ(received.FindMessenger("messenger", &found), B_OK);
	EXPECT_EQ(found, original);
	// Neither orders before the other, so operator< agrees with operator== and both count as one
	// key in a sorted container.
	EXPECT_FALSE(found < original || original < found);
	EXPECT_NE(found, BMessenger());
	EXPECT_EQ(found.SendMessage(kPing), B_OK);
	EXPECT_TRUE(looper->count.WaitFor([](int32 n) { return n == 1; }));
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_FALSE(found.IsValid());
}

namespace {

// Stands in for the connection between processes, which lives elsewhere:
// it records what the messenger hands it.
class RecordingTransport : public BPrivate::RemoteTransport {
public:
	status_t SendMessage(const BPrivate::MessengerIdentity& target, const BMessage& message,
		bigtime_t timeout) override
	{
		// Copied, so that the test can look at the target after the call has returned.
		lastTarget = target;
		lastWhat = message.what;
		lastTimeout = timeout;
		return B_OK;
	}
	// Looks only at the team, so any looper or handler token in team 4242 counts as valid.
	bool IsValid(const BPrivate::MessengerIdentity& target) override { return target.team == 4242; }
	status_t FindApplication(const char* signature, team_id, BPrivate::MessengerIdentity* target) override
	{
		if (std::string(signature) != "application/x-vnd.Other")
			return B_APP_NOT_RUNNING;
		*target = BPrivate::MessengerIdentity{4242, 7, BPrivate::B_PREFERRED_TOKEN};
		return B_OK;
	}

	BPrivate::MessengerIdentity lastTarget{};
	uint32 lastWhat = 0;
	bigtime_t lastTimeout = 0;
};

}  // namespace

TEST(MessengerTest, AnotherProcess_IsServedByTheRegisteredTransport)
{
	// The identity holds team 4242, looper token 7 and handler token 9. No transport is registered
	// yet, so the messenger can be built but is not valid.
	BMessenger remote = BPrivate::messenger_for({4242, 7, 9});
	EXPECT_FALSE(remote.IsTargetLocal());
	EXPECT_FALSE(remote.IsValid());
	EXPECT_EQ(remote.SendMessage(kPing), B_BAD_PORT_ID);

	RecordingTransport transport;
	// The same messenger turns valid without being rebuilt, so the transport is looked up at each
	// use and not when the messenger is made.
	BPrivate::set_remote_transport(&transport);
	EXPECT_TRUE(remote.IsValid());
	BMessage message(kPing);
	EXPECT_EQ(remote.SendMessage(&message, nullptr, 1234), B_OK);
	EXPECT_EQ(transport.lastWhat, kPing);
	EXPECT_EQ(transport.lastTarget.looperToken, 7);
	EXPECT_EQ(transport.lastTarget.handlerToken, 9);
	EXPECT_EQ(transport.lastTimeout, 1234);
	EXPECT_EQ(remote.SendMessageNoWait(&message), B_OK);
	// Not waiting reaches the transport as a timeout of 0, replacing the 1234 recorded by the send
	// before.
	EXPECT_EQ(transport.lastTimeout, 0);
	EXPECT_EQ(remote.Target(nullptr), nullptr);
	EXPECT_FALSE(remote.LockTarget());

	// Starts as an error so that the B_OK expected below must have been written by the
	// constructor.
	status_t result = B_ERROR;
	BMessenger bySignature("application/x-vnd.Other", -1, &result);
	EXPECT_EQ(result, B_OK);
	EXPECT_EQ(BPrivate::identity_of(bySignature).team, 4242);
	BMessenger missing("application/x-vnd.Missing", -1, &result);
	EXPECT_EQ(result, B_APP_NOT_RUNNING);
	EXPECT_FALSE(missing.IsValid());
	// The registration refers to a transport on this stack frame, so it is cleared before that
	// object goes away.
	BPrivate::set_remote_transport(nullptr);
}
