// BMessageQueue::RemoveMessages: every message of one code goes in one pass,
// the others keep their order, the queue stays usable at both ends, and a
// poster waiting for room is let in. AddMessageReplacingLast: a message
// merges only with the last one queued, of its code and target.

#include "tests/platform/app/Deadline.h"

#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using testing_support::Watchdog;

namespace {

constexpr uint32 kFold = 'fold';
constexpr uint32 kKeep = 'keep';

BMessage* Numbered(uint32 what, int32 number)
{
	BMessage* message = new BMessage(what);
	message->AddInt32("n", number);
	return message;
}

std::vector<int32> Drain(BMessageQueue* queue)
{
	std::vector<int32> numbers;
	while (BMessage* message = queue->NextMessage()) {
		numbers.push_back(message->GetInt32("n", -1));
		delete message;
	}
	return numbers;
}

}  // namespace

TEST(MessageQueueTest, RemoveMessages_TakesEveryMessageOfTheCodeAndKeepsTheOrderOfTheRest)
{
	struct Case {
		const char* name;
		std::vector<uint32> codes;
	};
	const Case cases[] = {
		{"head, middle and tail", {kFold, kKeep, kFold, kKeep, kFold}},
		{"only folded", {kFold, kFold, kFold}},
		{"none to fold", {kKeep, kKeep}},
		{"empty", {}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		BMessageQueue queue;
		std::vector<int32> kept;
		int32 folded = 0;
		for (size_t i = 0; i < test.codes.size(); i++) {
			ASSERT_EQ(queue.AddMessage(Numbered(test.codes[i], int32(i))), B_OK);
			if (test.codes[i] == kKeep)
				kept.push_back(int32(i));
			else
				folded++;
		}
		EXPECT_EQ(queue.RemoveMessages(kFold), folded);
		EXPECT_EQ(queue.CountMessages(), int32(kept.size()));
		EXPECT_EQ(queue.FindMessage(kFold), nullptr);
		// Both ends still hold: a message added now comes last.
		ASSERT_EQ(queue.AddMessage(Numbered(kFold, 99)), B_OK);
		kept.push_back(99);
		EXPECT_EQ(Drain(&queue), kept);
	}
}

TEST(MessageQueueTest, RemoveMessages_LetsInAPosterWaitingForRoom)
{
	Watchdog watchdog(20, "remove messages with a full queue");
	BMessageQueue queue(2);
	ASSERT_EQ(queue.AddMessage(Numbered(kFold, 0), B_INFINITE_TIMEOUT), B_OK);
	ASSERT_EQ(queue.AddMessage(Numbered(kFold, 1), B_INFINITE_TIMEOUT), B_OK);
	std::atomic<bool> posted{false};
	std::thread poster([&] {
		EXPECT_EQ(queue.AddMessage(Numbered(kKeep, 2), B_INFINITE_TIMEOUT), B_OK);
		posted = true;
	});
	// The poster is stuck until room is made; then it gets in.
	EXPECT_FALSE(posted.load());
	EXPECT_EQ(queue.RemoveMessages(kFold), 2);
	poster.join();
	EXPECT_TRUE(posted.load());
	EXPECT_EQ(Drain(&queue), std::vector<int32>{2});
}

// AddMessageReplacingLast merges only with the message queued last, and
// only when code and target are the same: a move after a press, or one aimed
// at another handler, keeps its own place.
TEST(MessageQueueTest, AddMessageReplacingLast_MergesOnlyWithTheLastMessageOfTheSameCode)
{
	struct Case {
		const char* name;
		std::vector<uint32> queued;      // numbered 0, 1, ...
		std::vector<int32> expected;     // after adding kFold numbered 99
	};
	const Case cases[] = {
		{"empty queue", {}, {99}},
		{"last has the code", {kKeep, kFold}, {0, 99}},
		{"only message has the code", {kFold}, {99}},
		{"an earlier one has the code", {kFold, kKeep}, {0, 1, 99}},
		{"none has the code", {kKeep, kKeep}, {0, 1, 99}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		BMessageQueue queue(1);     // a capacity changes nothing: it never waits
		for (size_t i = 0; i < test.queued.size(); i++)
			ASSERT_EQ(queue.AddMessage(Numbered(test.queued[i], int32(i))), B_OK);
		ASSERT_EQ(queue.AddMessageReplacingLast(Numbered(kFold, 99)), B_OK);
		// The tail is still the tail: the next message comes after it.
		ASSERT_EQ(queue.AddMessage(Numbered(kKeep, 100)), B_OK);
		std::vector<int32> expected = test.expected;
		expected.push_back(100);
		EXPECT_EQ(Drain(&queue), expected);
	}
}

TEST(MessageQueueTest, SendReplacingLast_KeepsMessagesForAnotherHandlerApart)
{
	// A looper that never runs keeps what is posted to it.
	BLooper* looper = new BLooper("replacing");
	BHandler first("first");
	BHandler second("second");
	looper->AddHandler(&first);
	looper->AddHandler(&second);
	BMessage* message = Numbered(kFold, 0);
	ASSERT_EQ(BPrivate::send_replacing_last(BMessenger(&first), message), B_OK);
	message->ReplaceInt32("n", 1);
	ASSERT_EQ(BPrivate::send_replacing_last(BMessenger(&second), message), B_OK);
	message->ReplaceInt32("n", 2);
	ASSERT_EQ(BPrivate::send_replacing_last(BMessenger(&second), message), B_OK);
	delete message;
	EXPECT_EQ(Drain(looper->MessageQueue()), (std::vector<int32>{0, 2}));
	looper->RemoveHandler(&first);
	looper->RemoveHandler(&second);
	looper->Quit();

	BMessageQueue queue;
	queue.Close();
	EXPECT_EQ(queue.AddMessageReplacingLast(Numbered(kFold, 3)), B_BAD_PORT_ID);
}
