// Chat messages through the GG test server with real libgadu: both ways with
// Polish letters, acknowledgements, offline delivery at login, and messages
// to simulated contacts.

#include "GGServerFixture.h"

#include <ctime>


namespace {

// Derived fixtures hand their own GGServerConfig through this constructor to change a server
// setting; tests that use this class directly run with a default-built one.
class GGServerMessageTest : public GGServerTest {
protected:
	GGServerMessageTest(GGServerConfig config = GGServerConfig()) : GGServerTest(config) {}
};


std::string
MessageOf(const GGEvent& event)
{
	// The event must be a GG_EVENT_MSG, since libgadu keeps its event data in a union. The text is
	// read up to its first zero byte and stays in the session's encoding.
	return std::string(reinterpret_cast<const char*>(event->event.msg.message));
}


TEST_F(GGServerMessageTest, Messages_GoBothWaysWithPolishLetters)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));

	// "Hej ąśź ĄŚŹ", given in CP1250 as a CP1250 session must.
	std::string hello = "Hej " + kPolishCp1250;
	int seq = gg_send_message(alice.Session(), GG_CLASS_CHAT, kBob,
		reinterpret_cast<const unsigned char*>(hello.c_str()));
	// gg_send_message returns the message's sequence number, or a negative value on failure, so
	// this is checked before the number is matched with the acknowledgement.
	ASSERT_GT(seq, 0);

	GGEvent received = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(received);
	EXPECT_EQ(received->event.msg.sender, kAlice);
	EXPECT_EQ(received->event.msg.msgclass, GG_CLASS_CHAT);
	EXPECT_EQ(MessageOf(received), hello);

	GGEvent ack = alice.WaitForEvent(GG_EVENT_ACK, kTimeout);
	ASSERT_TRUE(ack);
	EXPECT_EQ(ack->event.ack.status, GG_ACK_DELIVERED);
	EXPECT_EQ(ack->event.ack.recipient, kBob);
	EXPECT_EQ(ack->event.ack.seq, seq);

	// The wire carried UTF-8; Bob's libgadu acknowledged the message.
	std::optional<GGPacketRecord> sent = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGSendMessage110 }, kTimeout);
	ASSERT_TRUE(sent);
	EXPECT_EQ(sent->fields.uin, kBob);
	EXPECT_EQ(sent->fields.text, "Hej " + kPolishUtf8);
	EXPECT_EQ(sent->fields.xhtml, "<span>Hej " + kPolishUtf8 + "</span>");
	std::optional<GGPacketRecord> bobsAck = server.WaitForPacket(
		{ .uin = kBob, .type = kGGAck110 }, kTimeout);
	ASSERT_TRUE(bobsAck);
	// Bob's acknowledgement must repeat the number that his own event carried. That need not be
	// Alice's `seq`, and the test does not compare the two.
	EXPECT_EQ(bobsAck->fields.seq, received->event.msg.seq);

	// And back: "Cześć ąśź ĄŚŹ".
	std::string answer = "Cze\x9c\xe6 " + kPolishCp1250;
	ASSERT_GT(gg_send_message(bob.Session(), GG_CLASS_CHAT, kAlice,
		reinterpret_cast<const unsigned char*>(answer.c_str())), 0);
	GGEvent reply = alice.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(reply);
	EXPECT_EQ(reply->event.msg.sender, kBob);
	EXPECT_EQ(MessageOf(reply), answer);
}


TEST_F(GGServerMessageTest, SendMessage_ArrivesAsTheTranscriptsCp1250Bytes)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	// The server's own call takes UTF-8, unlike Alice's CP1250 session, and returns 0 for a
	// message it refuses.
	uint32_t seq = server.SendMessage(kBob, kAlice, "Cze\xc5\x9b\xc4\x87 " + kPolishUtf8);
	ASSERT_NE(seq, 0u);

	GGEvent received = alice.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(received);
	EXPECT_EQ(received->event.msg.sender, kBob);
	EXPECT_EQ(received->event.msg.seq, seq);
	EXPECT_EQ(received->event.msg.msgclass, GG_CLASS_CHAT);
	// The bytes are spelled out instead of built from kPolishCp1250, so a mistake in that constant
	// cannot hide a wrong conversion. The input's two UTF-8 bytes C5 9B, for example, must arrive
	// as the single byte 9C.
	EXPECT_EQ(MessageOf(received), "\x43\x7a\x65\x9c\xe6\x20\xb9\x9c\x9f\x20\xa5\x8c\x8f");
	EXPECT_EQ(std::string(received->event.msg.xhtml_message),
		"<span>\x43\x7a\x65\x9c\xe6\x20\xb9\x9c\x9f\x20\xa5\x8c\x8f</span>");
}


TEST_F(GGServerMessageTest, OfflineMessages_AreDeliveredAtLoginInOrder)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	int seq = gg_send_message(alice.Session(), GG_CLASS_CHAT, kBob,
		reinterpret_cast<const unsigned char*>("Gdzie jeste\x9c?"));
	ASSERT_GT(seq, 0);
	GGEvent ack = alice.WaitForEvent(GG_EVENT_ACK, kTimeout);
	ASSERT_TRUE(ack);
	EXPECT_EQ(ack->event.ack.status, GG_ACK_QUEUED);
	// One more, stamped an hour ago.
	uint32_t anHourAgo = uint32_t(time(nullptr)) - 3600;
	// Carol's message carries the older time but is stored second. It must also arrive second, so
	// delivery follows the order of storing and not the time stamps.
	ASSERT_NE(server.SendMessage(kCarol, kBob, "stara", anHourAgo), 0u);
	EXPECT_EQ(server.CountOfflineMessages(kBob), 2u);

	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	GGEvent first = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(first);
	EXPECT_EQ(first->event.msg.sender, kAlice);
	EXPECT_EQ(MessageOf(first), "Gdzie jeste\x9c?");
	// Stored moments ago: libgadu sees no delay.
	EXPECT_EQ(first->event.msg.msgclass, GG_CLASS_CHAT);

	GGEvent second = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(second);
	EXPECT_EQ(second->event.msg.sender, kCarol);
	EXPECT_EQ(second->event.msg.time, time_t(anHourAgo));
	// Equality asks for exactly these two flags: the hour-old stamp adds GG_CLASS_QUEUED, which
	// the fresh message above must lack.
	EXPECT_EQ(second->event.msg.msgclass, GG_CLASS_CHAT | GG_CLASS_QUEUED);
	EXPECT_EQ(server.CountOfflineMessages(kBob), 0u);
}


TEST_F(GGServerMessageTest, Acknowledgement_SaysWhatBecameOfTheMessage)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	// Bob blocks Alice.
	uin_t blocked = kAlice;
	char type = GG_USER_BLOCKED;
	ASSERT_EQ(gg_notify_ex(bob.Session(), &blocked, &type, 1), 0);
	// Bob's list travels on a different connection from Alice's messages. Without this wait the
	// server could handle her message first and deliver it, because it would not know of the block
	// yet.
	ASSERT_TRUE(server.WaitForPacket({ .uin = kBob, .type = kGGNotify105Last }, kTimeout));

	struct Case {
		uin_t recipient;
		int status;
	} cases[] = {
		{ kCarol, GG_ACK_QUEUED },
		{ kBob, GG_ACK_BLOCKED },
		{ 999999, GG_ACK_NOT_DELIVERED },
	};
	// Carol is not logged in, so her message is queued; Bob is online but blocks Alice; 999999
	// must be turned down altogether. Each acknowledgement is read before the next send, and the
	// sequence number confirms that it belongs to this message.
	for (const Case& expected : cases) {
		SCOPED_TRACE(expected.recipient);
		int seq = gg_send_message(alice.Session(), GG_CLASS_CHAT, expected.recipient,
			reinterpret_cast<const unsigned char*>("halo"));
		GGEvent ack = alice.WaitForEvent(GG_EVENT_ACK, kTimeout);
		ASSERT_TRUE(ack);
		EXPECT_EQ(ack->event.ack.status, expected.status);
		EXPECT_EQ(ack->event.ack.seq, seq);
	}
	// Bob hears of Alice's presence, but gets no message from her.
	EXPECT_FALSE(bob.WaitForEvent(GG_EVENT_MSG, kQuietPeriod));
}


class GGServerSmallMailboxTest : public GGServerMessageTest {
protected:
	GGServerSmallMailboxTest() : GGServerMessageTest(Config()) {}

	// Static because it runs before the base class is constructed, when no member function of the
	// object may be called yet.
	static GGServerConfig Config()
	{
		GGServerConfig config;
		// With one slot, the first message already fills the mailbox and the second must be
		// refused.
		config.offlineQueueLimit = 1;
		return config;
	}
};


TEST_F(GGServerSmallMailboxTest, FullMailbox_RefusesTheMessage)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	for (int expected : { GG_ACK_QUEUED, GG_ACK_MBOXFULL }) {
		gg_send_message(alice.Session(), GG_CLASS_CHAT, kBob,
			reinterpret_cast<const unsigned char*>("halo"));
		GGEvent ack = alice.WaitForEvent(GG_EVENT_ACK, kTimeout);
		ASSERT_TRUE(ack);
		EXPECT_EQ(ack->event.ack.status, expected);
	}
	EXPECT_EQ(server.CountOfflineMessages(kBob), 1u);
	// The sender is now Carol, yet the call is refused too: the limit counts what waits for Bob,
	// whoever sent it.
	EXPECT_EQ(server.SendMessage(kCarol, kBob, "jeszcze"), 0u);

	// Reading the mailbox empties it and makes room again.
	std::vector<GGStoredMessage> kept = server.TakeOfflineMessages(kBob);
	// A fatal check, since the lines below read kept[0].
	ASSERT_EQ(kept.size(), 1u);
	EXPECT_EQ(kept[0].from, kAlice);
	EXPECT_EQ(kept[0].text, "halo");
	EXPECT_NE(server.SendMessage(kCarol, kBob, "jeszcze"), 0u);
}


class GGServerAck110Test : public GGServerMessageTest {
protected:
	GGServerAck110Test() : GGServerMessageTest(Config()) {}

	static GGServerConfig Config()
	{
		GGServerConfig config;
		config.ackStyle = GGAckStyle::kSendMessageAck110;
		return config;
	}
};


TEST_F(GGServerAck110Test, Ack110_GivesAck110ThenTheQueuedAck)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	int seq = gg_send_message(alice.Session(), GG_CLASS_CHAT, kBob,
		reinterpret_cast<const unsigned char*>("halo"));

	// NextEvent is not told which type to expect, so the type checks on the two events also prove
	// their order.
	GGEvent ack110 = alice.NextEvent(kTimeout);
	ASSERT_TRUE(ack110);
	// The type is settled before event.ack110 is read, because another event would have filled a
	// different member of the union.
	ASSERT_EQ(ack110->type, GG_EVENT_ACK110);
	EXPECT_EQ(ack110->event.ack110.seq, uint32_t(seq));
	GGEvent ack = alice.NextEvent(kTimeout);
	ASSERT_TRUE(ack);
	ASSERT_EQ(ack->type, GG_EVENT_ACK);
	EXPECT_EQ(ack->event.ack.status, GG_ACK_DELIVERED);
	EXPECT_EQ(ack->event.ack.seq, seq);
}


TEST_F(GGServerMessageTest, MessageToASimulatedContact_GoesToTheHandler)
{
	std::mutex lock;
	std::condition_variable arrived;
	std::vector<std::tuple<uint32_t, uint32_t, std::string>> messages;
	// The lock guards `messages`, as the handler may run on a thread other than the test's.
	server.SetMessageHandler([&](uint32_t from, uint32_t to, const std::string& text) {
		std::lock_guard<std::mutex> guard(lock);
		messages.emplace_back(from, to, text);
		arrived.notify_all();
	});
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_AVAIL));

	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	gg_send_message(alice.Session(), GG_CLASS_CHAT, kBob,
		reinterpret_cast<const unsigned char*>(kPolishCp1250.c_str()));
	GGEvent ack = alice.WaitForEvent(GG_EVENT_ACK, kTimeout);
	ASSERT_TRUE(ack);
	EXPECT_EQ(ack->event.ack.status, GG_ACK_DELIVERED);

	std::unique_lock<std::mutex> guard(lock);
	// The acknowledgement does not tell whether the handler has run yet. wait_for checks the
	// condition before it sleeps and releases the lock while sleeping, so a call that came earlier
	// is noticed as well as a later one.
	ASSERT_TRUE(arrived.wait_for(guard, kTimeout, [&] { return !messages.empty(); }));
	EXPECT_EQ(messages.front(), std::make_tuple(kAlice, kBob, kPolishUtf8));
	// A simulated contact counts as online, so nothing may be left in the mailbox.
	EXPECT_EQ(server.CountOfflineMessages(kBob), 0u);
}

}	// namespace
