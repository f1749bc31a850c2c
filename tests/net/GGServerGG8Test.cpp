// The GG 8 side of the test server, and what it does between peers of
// different protocols, against real libgadu clients: the GG 8 contact list
// (0x0f/0x10/0x12, 0x0d/0x0e) answered with the GG 8 presence packets,
// status changes, messages (0x2d out, 0x2e in) with their acknowledgement,
// every character carried to GG 8 and GG 10 peers and the Windows-1250 form
// to a peer that reads only that; typing notifications; the GG 10 contact
// list (0x40/0x41) and its version notice; the notify answer's summary.

#include "GGServerFixture.h"

#include "tests/support/text/UnicodeSamples.h"

#include <GGPacketCodec.h>

namespace {

constexpr int kGG8 = 0x2e;

class GGServerGG8Test : public GGServerTest {
protected:
	static std::string Text(const char* text) { return text != nullptr ? text : ""; }

	static std::string MessageOf(const GGEvent& event)
	{
		return Text(reinterpret_cast<const char*>(event->event.msg.message));
	}
};


TEST_F(GGServerGG8Test, ContactList_IsAnsweredWithPresenceAndFollowsChanges)
{
	const std::string description = "Nie przeszkadzać – ważne 😀 中";
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_BUSY_DESCR, description, GG_ENCODING_UTF8));
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8, kGG8));

	ASSERT_TRUE(Watch(alice, kAlice, { kBob, kCarol }));
	std::optional<GGPacketRecord> list = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotifyLast }, kTimeout);
	ASSERT_TRUE(list);
	EXPECT_EQ(list->fields.contacts, (std::vector<uint32_t>{ kBob, kCarol }));
	GGEvent notify = alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout);
	ASSERT_TRUE(notify);
	EXPECT_EQ(notify->event.notify60[0].uin, kBob);
	EXPECT_EQ(notify->event.notify60[0].status, GG_STATUS_BUSY_DESCR);
	EXPECT_EQ(Text(notify->event.notify60[0].descr), description);
	EXPECT_EQ(notify->event.notify60[1].uin, 0u);

	// Bob's change reaches Alice; her own change (0x38) reaches Bob.
	ASSERT_EQ(gg_change_status_descr(bob.Session(), GG_STATUS_AVAIL_DESCR, "Jestem 👍🏽"), 0);
	GGEvent status = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->event.status60.uin, kBob);
	EXPECT_EQ(Text(status->event.status60.descr), "Jestem 👍🏽");

	ASSERT_TRUE(Watch(bob, kBob, { kAlice }));
	ASSERT_TRUE(bob.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout));
	ASSERT_EQ(gg_change_status_descr(alice.Session(), GG_STATUS_BUSY_DESCR, "Gotuję „obiad” 🍲"),
		0);
	GGEvent alicesStatus = bob.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(alicesStatus);
	EXPECT_EQ(alicesStatus->event.status60.uin, kAlice);
	EXPECT_EQ(alicesStatus->event.status60.status, GG_STATUS_BUSY_DESCR);
	EXPECT_EQ(Text(alicesStatus->event.status60.descr), "Gotuję „obiad” 🍲");

	// One contact at a time, and the empty list.
	ASSERT_EQ(gg_remove_notify(alice.Session(), kBob), 0);
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGRemoveNotify }, kTimeout));
	ASSERT_EQ(gg_add_notify(alice.Session(), kBob), 0);
	std::optional<GGPacketRecord> added = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGAddNotify }, kTimeout);
	ASSERT_TRUE(added);
	EXPECT_EQ(added->fields.uin, kBob);
	GGEvent again = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(again);
	EXPECT_EQ(again->event.status60.uin, kBob);
	ASSERT_TRUE(Watch(alice, kAlice, {}));
	EXPECT_TRUE(server.Packets({ .uin = kAlice, .type = kGGNotify105Last }).empty());
}


// Every text of the table, both ways between a GG 8 and a GG 10 peer, byte
// for byte; and to a GG 8 peer in a Windows-1250 session (all that an old
// client reads: the plain part), the Windows-1250 form.
TEST_F(GGServerGG8Test, Messages_CarryEveryCharacterBetweenProtocols)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8, kGG8));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));
	GGTestClient carol;
	ASSERT_TRUE(LogIn(carol, kCarol, GG_STATUS_AVAIL, "", GG_ENCODING_CP1250, kGG8));

	for (const UnicodeSample& sample : UnicodeSamples()) {
		SCOPED_TRACE(sample.name);
		const unsigned char* text = reinterpret_cast<const unsigned char*>(sample.text.c_str());

		// GG 8 to GG 10: 0x2d carries HTML in UTF-8 and the plain part in
		// CP1250; Alice is acknowledged with 0x05.
		uint64_t before = server.LastSerial();
		int seq = gg_send_message(alice.Session(), GG_CLASS_CHAT, kBob, text);
		ASSERT_GT(seq, 0);
		GGEvent atBob = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(atBob);
		EXPECT_EQ(atBob->event.msg.sender, kAlice);
		EXPECT_EQ(MessageOf(atBob), sample.text);
		std::optional<GGPacketRecord> sent = server.WaitForPacket(
			{ .uin = kAlice, .type = kGGSendMessage80, .after = before }, kTimeout);
		ASSERT_TRUE(sent);
		EXPECT_EQ(sent->fields.text, Windows1250Of(sample.text));
		GGEvent ack = alice.WaitForEvent(GG_EVENT_ACK, kTimeout);
		ASSERT_TRUE(ack);
		EXPECT_EQ(ack->event.ack.status, GG_ACK_DELIVERED);
		EXPECT_EQ(ack->event.ack.seq, seq);

		// GG 10 to GG 8: 0x2e, acknowledged by Alice's libgadu with 0x46.
		before = server.LastSerial();
		ASSERT_GT(gg_send_message(bob.Session(), GG_CLASS_CHAT, kAlice, text), 0);
		GGEvent atAlice = alice.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(atAlice);
		EXPECT_EQ(atAlice->event.msg.sender, kBob);
		EXPECT_EQ(MessageOf(atAlice), sample.text);
		ASSERT_TRUE(server.WaitForPacket(
			{ .uin = kAlice, .type = kGGRecvMessageAck, .after = before }, kTimeout));

		// To a peer that reads Windows-1250 only.
		ASSERT_GT(gg_send_message(bob.Session(), GG_CLASS_CHAT, kCarol, text), 0);
		GGEvent atCarol = carol.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(atCarol);
		EXPECT_EQ(MessageOf(atCarol), Windows1250Of(sample.text));
		if (sample.fitsWindows1250)
			EXPECT_EQ(MessageOf(atCarol).find('?'), std::string::npos);
	}
}


TEST_F(GGServerGG8Test, OfflineMessages_ReachAGG8PeerAtLogin)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));
	ASSERT_GT(gg_send_message(bob.Session(), GG_CLASS_CHAT, kAlice,
		reinterpret_cast<const unsigned char*>("Czekam 👨‍👩‍👧‍👦")), 0);
	ASSERT_TRUE(server.WaitForPacket({ .uin = kBob, .type = kGGSendMessage110 }, kTimeout));
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8, kGG8));
	GGEvent message = alice.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(message);
	EXPECT_EQ(MessageOf(message), "Czekam 👨‍👩‍👧‍👦");
}


TEST_F(GGServerGG8Test, TypingNotification_IsPassedOnAtEitherProtocol)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8, kGG8));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));

	ASSERT_EQ(gg_typing_notification(alice.Session(), kBob, 7), 0);
	GGEvent atBob = bob.WaitForEvent(GG_EVENT_TYPING_NOTIFICATION, kTimeout);
	ASSERT_TRUE(atBob);
	EXPECT_EQ(atBob->event.typing_notification.uin, kAlice);
	EXPECT_EQ(atBob->event.typing_notification.length, 7);

	// Stopped typing (0) the other way.
	ASSERT_EQ(gg_typing_notification(bob.Session(), kAlice, 0), 0);
	GGEvent atAlice = alice.WaitForEvent(GG_EVENT_TYPING_NOTIFICATION, kTimeout);
	ASSERT_TRUE(atAlice);
	EXPECT_EQ(atAlice->event.typing_notification.uin, kBob);
	EXPECT_EQ(atAlice->event.typing_notification.length, 0);

	// To somebody who is not there: nothing to pass on, and no harm.
	ASSERT_EQ(gg_typing_notification(bob.Session(), kCarol, 3), 0);
	EXPECT_TRUE(server.WaitForLogLine("typing to 2222222 (3): nobody to tell", kTimeout));
}


TEST_F(GGServerGG8Test, GG10ContactList_IsKeptByVersion)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));
	const char* list = "Jan;Kowalski;;Janek 😀;;;7654321;;0;;0;\r\n";

	ASSERT_EQ(gg_userlist100_request(alice.Session(), GG_USERLIST100_PUT, 0,
		GG_USERLIST100_FORMAT_TYPE_GG70, list), 0);
	GGEvent put = alice.WaitForEvent(GG_EVENT_USERLIST100_REPLY, kTimeout);
	ASSERT_TRUE(put);
	EXPECT_EQ(put->event.userlist100_reply.type, GG_USERLIST100_REPLY_ACK);
	EXPECT_EQ(put->event.userlist100_reply.version, 1u);
	EXPECT_EQ(server.StoredContactList(kAlice), list);

	// A put against an old version is refused with the version held.
	ASSERT_EQ(gg_userlist100_request(alice.Session(), GG_USERLIST100_PUT, 0,
		GG_USERLIST100_FORMAT_TYPE_GG70, "x;;;;;;1\r\n"), 0);
	GGEvent refused = alice.WaitForEvent(GG_EVENT_USERLIST100_REPLY, kTimeout);
	ASSERT_TRUE(refused);
	EXPECT_EQ(refused->event.userlist100_reply.type, GG_USERLIST100_REPLY_REJECT);
	EXPECT_EQ(refused->event.userlist100_reply.version, 1u);
	EXPECT_EQ(server.StoredContactList(kAlice), list);

	ASSERT_EQ(gg_userlist100_request(alice.Session(), GG_USERLIST100_GET, 0,
		GG_USERLIST100_FORMAT_TYPE_GG70, nullptr), 0);
	GGEvent got = alice.WaitForEvent(GG_EVENT_USERLIST100_REPLY, kTimeout);
	ASSERT_TRUE(got);
	EXPECT_EQ(got->event.userlist100_reply.type, GG_USERLIST100_REPLY_LIST);
	EXPECT_EQ(got->event.userlist100_reply.version, 1u);
	EXPECT_EQ(Text(got->event.userlist100_reply.reply), list);

	ASSERT_EQ(gg_userlist100_request(alice.Session(), GG_USERLIST100_GET, 1,
		GG_USERLIST100_FORMAT_TYPE_GG70, nullptr), 0);
	GGEvent upToDate = alice.WaitForEvent(GG_EVENT_USERLIST100_REPLY, kTimeout);
	ASSERT_TRUE(upToDate);
	EXPECT_EQ(upToDate->event.userlist100_reply.type, GG_USERLIST100_REPLY_UPTODATE);

	// Changed elsewhere: the client is told the new version.
	ASSERT_TRUE(server.SetStoredContactList(kAlice, "Ola;;;;;;2222222;\r\n"));
	GGEvent version = alice.WaitForEvent(GG_EVENT_USERLIST100_VERSION, kTimeout);
	ASSERT_TRUE(version);
	EXPECT_EQ(version->event.userlist100_version.version, 2u);
}


// libgadu drops a notify answer shorter than one 28-byte record without an
// event, so when nobody on the list is present the server sends none; its
// log says so in one line, as it sums up every answer.
TEST_F(GGServerGG8Test, NotifyAnswer_NoneWhenNobodyIsPresentAndSummedUpInTheLog)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8, kGG8));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob, kCarol }));
	EXPECT_TRUE(server.WaitForLogLine("(1234567): contact list of 2, 0 present: no answer",
		kTimeout));
	EXPECT_TRUE(server.Packets({ .uin = kAlice, .type = kGGNotifyReply80,
		.fromServer = true }).empty());

	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	ASSERT_TRUE(Watch(bob, kBob, { kAlice, kCarol }));
	EXPECT_TRUE(server.WaitForLogLine(
		"(7654321): contact list of 2, 1 present: answered in 1 packet", kTimeout));
}

}  // namespace
