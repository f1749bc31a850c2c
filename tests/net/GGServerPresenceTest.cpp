// Presence through the GG test server with real libgadu: the notify list and
// its reply, status changes with Polish descriptions in both session
// encodings, going offline, invisibility and the friends-only flag.

#include "GGServerFixture.h"


namespace {

// Adds nothing to GGServerTest but a suite name of its own.
class GGServerPresenceTest : public GGServerTest {
};


std::string
DescriptionOf(const char* description)
{
	// Building a std::string from a null pointer is undefined, so a missing description becomes a
	// visible "(null)". A mismatch then shows up as a failed comparison, and an empty description
	// stays distinct from a missing one.
	return description != nullptr ? std::string(description) : std::string("(null)");
}


TEST_F(GGServerPresenceTest, NotifyList_GetsTheReplyWithDescriptionsInCp1250)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL_DESCR, kPolishCp1250));
	GGTestClient carol;
	ASSERT_TRUE(LogIn(carol, kCarol, GG_STATUS_BUSY));

	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	// Bob and Carol online, 999 no account, 1000 offline.
	ASSERT_TRUE(Watch(alice, kAlice, { kBob, 999, kCarol }));

	GGEvent reply = alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout);
	ASSERT_TRUE(reply);
	// The array belongs to the event, so it must not be used once `reply` is gone. An entry with
	// number 0 ends it.
	gg_event_notify60* entries = reply->event.notify60;
	// Alice listed Bob first, yet Carol's entry leads, so the reply does not follow the order of
	// the list. The fatal checks on the numbers stop the test before it could read past the end of
	// a shorter reply.
	ASSERT_EQ(entries[0].uin, kCarol);
	EXPECT_EQ(entries[0].status, GG_STATUS_BUSY);
	EXPECT_EQ(entries[0].descr, nullptr);
	ASSERT_EQ(entries[1].uin, kBob);
	EXPECT_EQ(entries[1].status, GG_STATUS_AVAIL_DESCR);
	EXPECT_EQ(DescriptionOf(entries[1].descr), kPolishCp1250);
	EXPECT_EQ(entries[2].uin, 0u);

	// On the wire the description was UTF-8.
	std::optional<GGPacketRecord> packet = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotifyReply80, .fromServer = true }, kTimeout);
	ASSERT_TRUE(packet);
	// This looks at the server's side: number 999 must be absent from the packet itself, not just
	// from what libgadu passes on.
	EXPECT_EQ(packet->fields.contacts, (std::vector<uint32_t>{ kCarol, kBob }));
}


TEST_F(GGServerPresenceTest, NotifyList_WithNobodyOnlineGetsNoReply)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob, kCarol }));
	EXPECT_FALSE(alice.NextEvent(kQuietPeriod));
	// Silence at Alice could also mean that libgadu dropped an empty reply. The packet record
	// settles that the server sent none.
	EXPECT_TRUE(server.Packets({ .type = kGGNotifyReply80, .fromServer = true }).empty());
}


TEST_F(GGServerPresenceTest, LongNotifyList_SentInPartsIsCollectedWhole)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	// 300 numbers go as 0x77 packets and a final 0x78; Bob is the last one.
	std::vector<uin_t> contacts;
	// Makes 299 numbers, 3000000 to 3000298; Bob brings the list to 300.
	for (uin_t uin = 3000000; uin < 3000299; uin++)
		contacts.push_back(uin);
	// Standing last, Bob is in the final packet, so a server that looked only at the first part
	// would miss him.
	contacts.push_back(kBob);
	ASSERT_TRUE(Watch(alice, kAlice, contacts));
	// Proves that the list really was split. If it had gone out in one packet, the rest of the
	// test would pass without any collecting.
	EXPECT_FALSE(server.Packets({ .uin = kAlice, .type = kGGNotify105First }).empty());

	GGEvent reply = alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout);
	ASSERT_TRUE(reply);
	EXPECT_EQ(reply->event.notify60[0].uin, kBob);
	EXPECT_EQ(reply->event.notify60[1].uin, 0u);
}


TEST_F(GGServerPresenceTest, StatusChange_ReachesWatchersAsTheDocumentedCp1250Bytes)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	// Takes the first reply out of the way and shows that the server has handled Alice's list.
	// Bob's change must then reach her as a separate status event.
	ASSERT_TRUE(alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout));

	// "Zajęty ąśź ĄŚŹ" given in CP1250.
	ASSERT_EQ(gg_change_status_descr(bob.Session(), GG_STATUS_BUSY_DESCR,
		("Zaj\xeaty " + kPolishCp1250).c_str()), 0);

	GGEvent status = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->event.status60.uin, kBob);
	EXPECT_EQ(status->event.status60.status, GG_STATUS_BUSY_DESCR);
	EXPECT_EQ(DescriptionOf(status->event.status60.descr), "Zaj\xeaty " + kPolishCp1250);

	// The bytes of both packets, as the protocol notes give them.
	std::optional<GGPacketRecord> sent = server.WaitForPacket(
		{ .uin = kBob, .type = kGGNewStatus80 }, kTimeout);
	ASSERT_TRUE(sent);
	// The explicit length is needed because the literal holds zero bytes, at which a plain
	// conversion would stop: twelve bytes of numbers and eight of "Zajęty " make 20. The third
	// number, 0x15, is 21, the length of the whole text in UTF-8 bytes: 8 plus the 13 of
	// kPolishUtf8. The zero byte after the text is not counted in it.
	EXPECT_EQ(sent->payload, std::string("\x05\0\0\0\x14\0\0\0\x15\0\0\0"
		"Zaj\xc4\x99ty ", 20) + kPolishUtf8 + std::string("\0", 1));
	std::optional<GGPacketRecord> forwarded = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGStatus80, .fromServer = true }, kTimeout);
	ASSERT_TRUE(forwarded);
	EXPECT_EQ(forwarded->fields.text, "Zaj\xc4\x99ty " + kPolishUtf8);
}


// One text in two encodings: `utf8` goes into the server, and `cp1250` is what a CP1250 session
// must receive.
struct DescriptionCase {
	// Ends up in the test's name, so it must be unique among the cases and keep to letters and
	// digits.
	const char* name;
	std::string utf8;
	std::string cp1250;
};

class GGServerDescriptionTest : public GGServerTest,
	public ::testing::WithParamInterface<DescriptionCase> {
};


TEST_P(GGServerDescriptionTest, SetPresence_DescriptionArrivesConverted)
{
	const DescriptionCase& description = GetParam();
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	// Uses Carol's account with a UTF-8 session. Both watchers are told of the same change, so one
	// description is checked in both encodings.
	GGTestClient alice8;
	ASSERT_TRUE(LogIn(alice8, kCarol, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	ASSERT_TRUE(Watch(alice8, kCarol, { kBob }));

	// Bob has no client here; the change is made on the server itself. Both lists go out before
	// it, so the watchers get it as a status event and not in a notify reply.
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_BUSY_DESCR, description.utf8));

	GGEvent status = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->event.status60.status, GG_STATUS_BUSY_DESCR);
	EXPECT_EQ(DescriptionOf(status->event.status60.descr), description.cp1250);

	// A UTF-8 session gets the wire bytes unchanged.
	GGEvent status8 = alice8.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(status8);
	EXPECT_EQ(DescriptionOf(status8->event.status60.descr), description.utf8);
}


// The conversion replaces whole characters, not bytes: the euro sign's three bytes become the
// single byte 80, and the emoji's four bytes give one question mark, so the six bytes of the last
// text shrink to three. A character without a CP1250 form is replaced, not dropped.
INSTANTIATE_TEST_SUITE_P(Descriptions, GGServerDescriptionTest, ::testing::Values(
	DescriptionCase{ "PolishLetters", kPolishUtf8, kPolishCp1250 },
	DescriptionCase{ "Euro", "\xe2\x82\xac", "\x80" },
	DescriptionCase{ "ArrowHasNoCp1250Form", "\xe2\x86\x92", "?" },
	DescriptionCase{ "EmojiIsOneQuestionMark", "a\xf0\x9f\x98\x80z", "a?z" }),
	[](const ::testing::TestParamInfo<DescriptionCase>& info) { return info.param.name; });


TEST_F(GGServerPresenceTest, SetPresence_SendsTheTranscriptsStatusPacket)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_BUSY_DESCR, kPolishUtf8));
	std::optional<GGPacketRecord> packet = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGStatus80, .fromServer = true }, kTimeout);
	ASSERT_TRUE(packet);
	// The first 28 bytes are the fixed part, given with their length because of the zeros among
	// them. B1 CB 74 00 is 0x0074CBB1 in little-endian order, or 7654321, the contact's number. 0D
	// is 13, the length of the text in UTF-8 bytes. Unlike the status packet that Bob's client
	// sends in the test above, this one has no zero byte after the text.
	EXPECT_EQ(packet->payload, std::string("\xb1\xcb\x74\x00\x05\0\0\0" "\0\0\0\0\0\0\0\0"
		"\0\0\0\0\0\0\0\0\x0d\0\0\0", 28) + kPolishUtf8);
}


TEST_F(GGServerPresenceTest, Logoff_ReachesWatchersAsNotAvailable)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL_DESCR, "jestem"));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	ASSERT_TRUE(alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout));

	bob.Logout();
	GGEvent status = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->event.status60.uin, kBob);
	EXPECT_EQ(status->event.status60.status, GG_STATUS_NOT_AVAIL);
	// Bob logged in with "jestem"; a plain logoff must reach Alice without it.
	EXPECT_EQ(status->event.status60.descr, nullptr);
}


TEST_F(GGServerPresenceTest, NotAvailableWithDescription_IsAcknowledgedAndStaysVisible)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	ASSERT_TRUE(alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout));

	ASSERT_EQ(gg_change_status_descr(bob.Session(), GG_STATUS_NOT_AVAIL_DESCR, "pa pa"), 0);
	// Bob has not hung up yet: the leaving status is confirmed while his session is still open.
	EXPECT_TRUE(bob.WaitForEvent(GG_EVENT_DISCONNECT_ACK, kTimeout));
	GGEvent status = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->event.status60.status, GG_STATUS_NOT_AVAIL_DESCR);
	EXPECT_EQ(DescriptionOf(status->event.status60.descr), "pa pa");

	// Hanging up afterwards changes nothing more for Alice.
	bob.Logout();
	// Without this wait, the silence checked next might only mean that the server had not noticed
	// the hang-up yet.
	ASSERT_TRUE(server.WaitForLogout(kBob, kTimeout));
	EXPECT_FALSE(alice.NextEvent(kQuietPeriod));
	// The description sent with the leaving status outlasts the session.
	EXPECT_EQ(server.Presence(kBob).description, "pa pa");
}


TEST_F(GGServerPresenceTest, Invisible_LooksNotAvailableToWatchers)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_INVISIBLE));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	// Bob is logged in, but Alice does not even get a reply to her list, just as for a contact who
	// is offline.
	EXPECT_FALSE(alice.NextEvent(kQuietPeriod));

	ASSERT_EQ(gg_change_status(bob.Session(), GG_STATUS_AVAIL), 0);
	GGEvent shown = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(shown);
	EXPECT_EQ(shown->event.status60.status, GG_STATUS_AVAIL);

	ASSERT_EQ(gg_change_status_descr(bob.Session(), GG_STATUS_INVISIBLE_DESCR, "cicho"), 0);
	GGEvent hidden = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(hidden);
	EXPECT_EQ(hidden->event.status60.status, GG_STATUS_NOT_AVAIL);
	// The text "cicho" must not reach Alice. A bare GG_STATUS_NOT_AVAIL gives her no sign that Bob
	// is still connected.
	EXPECT_EQ(hidden->event.status60.descr, nullptr);
}


TEST_F(GGServerPresenceTest, FriendsOnly_ShowsTheStatusOnlyToListedContacts)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	ASSERT_TRUE(alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout));

	// The login packet carries only the status' low byte, so the flag comes
	// with a status change.
	ASSERT_EQ(gg_change_status(bob.Session(), GG_STATUS_AVAIL | GG_STATUS_FRIENDS_MASK), 0);
	// Bob has sent no contact list so far, so Alice is not on it and the flag hides him from her.
	GGEvent hidden = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(hidden);
	EXPECT_EQ(hidden->event.status60.status, GG_STATUS_NOT_AVAIL);

	// Once Bob lists Alice she sees him again.
	ASSERT_TRUE(Watch(bob, kBob, { kAlice }));
	GGEvent shown = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(shown);
	EXPECT_EQ(shown->event.status60.uin, kBob);
	// The comparison is exact, so the friends flag that Bob set must not show in the status Alice
	// gets.
	EXPECT_EQ(shown->event.status60.status, GG_STATUS_AVAIL);
}


TEST_F(GGServerPresenceTest, AddAndRemove_StartAndStopTheReports)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	// The list starts empty, so that Bob and Carol come in solely through gg_add_notify.
	ASSERT_TRUE(Watch(alice, kAlice, {}));
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_BUSY));
	ASSERT_TRUE(server.SetPresence(kCarol, GG_STATUS_AVAIL));

	ASSERT_EQ(gg_add_notify(alice.Session(), kBob), 0);
	// Adding a contact who is already online is answered with his current status, as a single
	// status event.
	GGEvent added = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(added);
	EXPECT_EQ(added->event.status60.uin, kBob);
	EXPECT_EQ(added->event.status60.status, GG_STATUS_BUSY);
	ASSERT_EQ(gg_add_notify(alice.Session(), kCarol), 0);
	// Carol's first report is consumed here; otherwise NextEvent below could return it in place of
	// her later change.
	ASSERT_TRUE(alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout));

	ASSERT_EQ(gg_remove_notify(alice.Session(), kBob), 0);
	// The removal goes over Alice's connection, while SetPresence acts on the server directly.
	// Without the wait, Bob's change could overtake the removal and rightly be reported.
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGRemoveNotify105 }, kTimeout));
	// Bob's change is no longer reported; Carol's, made after it, is next.
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_AVAIL));
	ASSERT_TRUE(server.SetPresence(kCarol, GG_STATUS_BUSY));
	// A report about Bob would come before Carol's, so taking the very next event proves its
	// absence without sitting out a quiet period.
	GGEvent next = alice.NextEvent(kTimeout);
	ASSERT_TRUE(next);
	ASSERT_EQ(next->type, GG_EVENT_STATUS60);
	EXPECT_EQ(next->event.status60.uin, kCarol);
}


TEST_F(GGServerPresenceTest, SimulatedContact_IsOnlineWithoutAClient)
{
	// Set before Alice logs in, so Bob must already be in the reply to her list.
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_AVAIL_DESCR, "Na spacerze"));
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	ASSERT_TRUE(Watch(alice, kAlice, { kBob }));
	GGEvent reply = alice.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout);
	ASSERT_TRUE(reply);
	EXPECT_EQ(reply->event.notify60[0].uin, kBob);
	EXPECT_EQ(DescriptionOf(reply->event.notify60[0].descr), "Na spacerze");
	// IsOnline asks for a client's session, so it is false for Bob although watchers see him as
	// available.
	EXPECT_FALSE(server.IsOnline(kBob));

	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_NOT_AVAIL));
	GGEvent gone = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(gone);
	EXPECT_EQ(gone->event.status60.status, GG_STATUS_NOT_AVAIL);
}

}	// namespace
