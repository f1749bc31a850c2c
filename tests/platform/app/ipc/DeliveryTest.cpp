// Delivery of messages from another process to the loopers of this one: a
// looper whose queue is full does not hold up the others.

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include "IpcTestSupport.h"
#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

// Busy (until its gate opens) with a queue of two: the third message from
// another process already finds it full.
class BusyLooper : public BLooper {
public:
	BusyLooper() : BLooper("busy looper", B_NORMAL_PRIORITY, 2) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'echd') {
			BLooper::MessageReceived(message);
			return;
		}
		gate.WaitFor([](bool open) { return open; }, 30.0);
		int32 index = message->GetInt32("index", -1);
		indexes.Update([index](std::vector<int32>& all) { all.push_back(index); });
	}

	Watched<bool> gate{false};
	Watched<std::vector<int32>> indexes;
};

class DeliveryTest : public ServedRecorderTest {
};

}  // namespace

TEST_F(DeliveryTest, AFullQueue_HoldsUpOnlyItsOwnLooper)
{
	Watchdog watchdog(60, "delivery past a full queue");
	ChildProcess helper;
	ASSERT_TRUE(StartHelper(helper));
	BMessenger toHelper(kHelperSignature);
	ASSERT_TRUE(toHelper.IsValid());
	auto* busy = new BusyLooper;
	busy->Run();

	constexpr int32 kToBusy = 20;
	for (int32 index = 0; index < kToBusy; index++) {
		BMessage echo('echo');
		echo.AddInt32("index", index);
		echo.AddMessenger("reply", BMessenger(busy));
		ASSERT_EQ(B_OK, toHelper.SendMessage(&echo));
	}
	BMessage echo('echo');
	echo.AddInt32("index", 100);
	echo.AddMessenger("reply", Recorder());
	ASSERT_EQ(B_OK, toHelper.SendMessage(&echo));

	// Comes back behind the busy looper's messages, but is not held up by them.
	EXPECT_TRUE(fRecorder->WaitFor(1, 'echd', 5000000))
		<< "the message to an idle looper waited for a busy one";

	busy->gate.Set(true);
	ASSERT_TRUE(busy->indexes.WaitFor(
		[](const std::vector<int32>& all) { return all.size() == kToBusy; }));
	std::vector<int32> indexes = busy->indexes.Get();
	for (int32 index = 0; index < kToBusy; index++)
		EXPECT_EQ(index, indexes[index]) << "out of order";
	ASSERT_TRUE(busy->Lock());
	busy->Quit();
}
