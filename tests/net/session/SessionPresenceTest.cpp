// Contacts' presence through a real Network: the notify reply after login,
// status changes, the legacy packets, numbers that are not in the list; and
// the server's contact list replacing the local one.

#include "SessionFixture.h"

#include <GGPacketCodec.h>

namespace {

class SessionPresenceTest : public SessionTest {
protected:
	// Waits for the next UPDATE_LIST after the `seen` ones.
	::testing::AssertionResult NextListUpdate(size_t& seen)
	{
		seen++;
		if (!owner.reports.WaitForCount(UPDATE_LIST, seen))
			return ::testing::AssertionFailure() << "no UPDATE_LIST number " << seen;
		return ::testing::AssertionSuccess();
	}
};


TEST_F(SessionPresenceTest, NotifyReplyAfterLogin_SetsStatusesAndDescriptions)
{
	server.SetPresence(kBob, GG_STATUS_BUSY_DESCR, kPolishUtf8);
	server.SetPresence(kCarol, GG_STATUS_AVAIL);
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_LIST, 1));
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_BUSY_DESCR);
	// Descriptions are kept in UTF-8, as the session gives them.
	EXPECT_EQ(DescriptionOf(kBob), kPolishUtf8);
	EXPECT_EQ(StatusOf(kCarol), GG_STATUS_AVAIL);
	EXPECT_EQ(DescriptionOf(kCarol), "");
}


TEST_F(SessionPresenceTest, NotifyReplyWithUnknownNumbers_AppliesEveryKnownEntry)
{
	ASSERT_TRUE(Connect());
	size_t seen = owner.reports.Count(UPDATE_LIST);
	// An unknown number first, another between the known ones.
	std::vector<std::string> packets = gg_make_notify_reply80({
		{ 5555555, GG_STATUS_AVAIL, "" },
		{ kBob, GG_STATUS_BUSY, "" },
		{ 6666666, GG_STATUS_AVAIL, "" },
		{ kCarol, GG_STATUS_AVAIL_DESCR, "opis" },
	});
	ASSERT_EQ(packets.size(), 1u);
	ASSERT_TRUE(server.SendRawBytes(kAlice, packets[0]));
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_BUSY);
	EXPECT_EQ(StatusOf(kCarol), GG_STATUS_AVAIL_DESCR);
	EXPECT_EQ(DescriptionOf(kCarol), "opis");
}


TEST_F(SessionPresenceTest, StatusChanges_SetStatusAndDescriptionOrClearIt)
{
	ASSERT_TRUE(Connect());
	size_t seen = owner.reports.Count(UPDATE_LIST);
	server.SetPresence(kBob, GG_STATUS_AVAIL_DESCR, kPolishUtf8);
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_AVAIL_DESCR);
	EXPECT_EQ(DescriptionOf(kBob), kPolishUtf8);

	// A status without description clears the one before.
	server.SetPresence(kBob, GG_STATUS_BUSY);
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_BUSY);
	EXPECT_EQ(DescriptionOf(kBob), "");
}


TEST_F(SessionPresenceTest, LegacyPackets_ChangeContactsAsTheNewOnesDo)
{
	ASSERT_TRUE(Connect());
	size_t seen = owner.reports.Count(UPDATE_LIST);

	// GG_EVENT_NOTIFY, with an unknown number in front.
	ASSERT_TRUE(server.SendLegacyNotifyReply(kAlice,
		{ { 5555555, GG_STATUS_AVAIL }, { kBob, GG_STATUS_BUSY }, { kCarol, GG_STATUS_AVAIL } }));
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_BUSY);
	EXPECT_EQ(StatusOf(kCarol), GG_STATUS_AVAIL);

	// GG_EVENT_STATUS: status and description.
	ASSERT_TRUE(server.SendLegacyStatus(kAlice, kCarol, GG_STATUS_BUSY_DESCR, kPolishUtf8));
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kCarol), GG_STATUS_BUSY_DESCR);
	EXPECT_EQ(DescriptionOf(kCarol), kPolishUtf8);

	// GG_EVENT_NOTIFY_DESCR: the status changes, the description stays.
	ASSERT_TRUE(server.SendLegacyNotifyReply(kAlice, { { kCarol, GG_STATUS_AVAIL_DESCR } },
		"inny"));
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kCarol), GG_STATUS_AVAIL_DESCR);
	EXPECT_EQ(DescriptionOf(kCarol), kPolishUtf8);

	// GG_EVENT_STATUS60.
	ASSERT_TRUE(server.SendLegacyStatus60(kAlice, kBob, GG_STATUS_INVISIBLE_DESCR, "sześćdziesiąt"));
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_INVISIBLE_DESCR);
	EXPECT_EQ(DescriptionOf(kBob), "sześćdziesiąt");
}


TEST_F(SessionPresenceTest, StatusOfUnknownNumber_ChangesNothingAndReportsNothing)
{
	ASSERT_TRUE(Connect());
	size_t seen = owner.reports.Count(UPDATE_LIST);
	ASSERT_TRUE(server.SendLegacyStatus(kAlice, 5555555, GG_STATUS_AVAIL, ""));
	ASSERT_TRUE(server.SendLegacyStatus60(kAlice, 5555556, GG_STATUS_AVAIL, ""));
	// A known one after them shows that they were read and passed over.
	ASSERT_TRUE(server.SendLegacyStatus(kAlice, kBob, GG_STATUS_BUSY, ""));
	ASSERT_TRUE(NextListUpdate(seen));
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_BUSY);
	EXPECT_FALSE(owner.reports.WaitForCount(UPDATE_LIST, seen + 1, kQuietPeriod));
	EXPECT_EQ(profile.GetUserlist()->GetList()->CountItems(), 2);
}


TEST_F(SessionPresenceTest, NeedImport_ReplacesTheListWithTheServersAndSaysSoOnce)
{
	const std::string stored =
		"Jan;Kowalski;;Janek;;;7654321;;0;;0;\r\n"
		"Anna;Nowak;;Ania;600100200;;3333333;anna@example.com\r\n";
	server.SetStoredContactList(kAlice, stored);
	server.AddAccount(3333333, "x");
	server.SetPresence(3333333, GG_STATUS_AVAIL);
	profile.SetNeedImport(true);
	// What a window still shows until it rebuilds its rows.
	Person* shownBefore = profile.GetUserlist()->Find(kCarol);
	ASSERT_TRUE(Connect());

	// The request went out instead of the notify list; the flag is cleared.
	EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGUserlistRequest }, kTimeout));
	EXPECT_FALSE(profile.GetNeedImport());
	ASSERT_TRUE(AlertRecorder::WaitForCount(1, kTimeout));
	EXPECT_EQ(AlertRecorder::Texts()[0], "List: Contact list has been imported from server");

	// The new contacts are announced, and their presence arrives.
	std::optional<GGPacketRecord> notify = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotify105Last }, kTimeout);
	ASSERT_TRUE(notify);
	EXPECT_EQ(notify->fields.contacts, (std::vector<uint32_t>{ kBob, 3333333 }));
	// One UPDATE_LIST for the new list, one for the presence that follows.
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_LIST, 2));
	EXPECT_EQ(StatusOf(3333333), GG_STATUS_AVAIL);
	{
		Userlist* userlist = profile.GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		ASSERT_EQ(userlist->GetList()->CountItems(), 2);
		Person* jan = userlist->Find(kBob);
		ASSERT_NE(jan, nullptr);
		EXPECT_STREQ(jan->GetDisplay(), "Janek");
		EXPECT_EQ(userlist->Find(kCarol), nullptr);
		EXPECT_TRUE(userlist->IsValid());
	}
	// Once per import.
	EXPECT_FALSE(AlertRecorder::WaitForCount(2, kQuietPeriod));
	// The old records are out of the list but still there to be read.
	EXPECT_STREQ(shownBefore->GetDisplay(), "Carol");
}


TEST_F(SessionPresenceTest, ServerClosesTheSession_LogsOutWithItsReports)
{
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Disconnected"));
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_STATUS, 1));
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	std::vector<Recorded> reports = owner.reports.Entries();
	ASSERT_EQ(reports.size(), 3u);
	EXPECT_EQ(reports[0].what, UPDATE_LIST);
}


TEST_F(SessionPresenceTest, DisconnectNotice_AsksTheWindowToGoNotAvailable)
{
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.Disconnect(kAlice));
	EXPECT_TRUE(owner.reports.WaitForCount(SET_NOT_AVAIL, 1));
	// The server then closes: the session ends as a lost connection.
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Disconnected"));
}

}  // namespace
