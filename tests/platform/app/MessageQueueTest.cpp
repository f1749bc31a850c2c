// BMessageQueue::RemoveMessages: every message of one code goes in one pass,
// the others keep their order, the queue stays usable at both ends, and a
// poster waiting for room is let in.

#include "tests/platform/app/Deadline.h"

#include <Message.h>
#include <MessageQueue.h>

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
