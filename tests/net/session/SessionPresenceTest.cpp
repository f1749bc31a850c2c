// Contacts' presence through a real Network: the notify reply after login,
// status changes, the legacy packets, numbers that are not in the list; and
// the server's contact list replacing the local one.

#include "SessionFixture.h"

#include <GGPacketCodec.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class SessionPresenceTest : public SessionTest {
protected:
	explicit SessionPresenceTest(GGServerConfig config = GGServerConfig())
		:
		SessionTest(config)
	{
	}

	// The backups beside the list file: leaf name and contents.
	std::vector<std::pair<std::string, std::string>> Backups()
	{
		std::vector<std::pair<std::string, std::string>> found;
		std::string folder = settings.ProfileFolder(kSessionProfile);
		for (const auto& entry : std::filesystem::directory_iterator(folder)) {
			std::string leaf = entry.path().filename();
			if (leaf.rfind("Userlist.", 0) != 0 || leaf.size() < 4
				|| leaf.compare(leaf.size() - 4, 4, ".bak") != 0) {
				continue;
			}
			std::ifstream file(entry.path(), std::ios::binary);
			std::stringstream text;
			text << file.rdbuf();
			found.emplace_back(leaf, text.str());
		}
		std::sort(found.begin(), found.end());
		return found;
	}

	// Asks the server for its copy of the list, as the first login does.
	::testing::AssertionResult RequestImport()
	{
		Userlist* userlist = profile.GetUserlist();
		BAutolock lock(network->SessionLock());
		if (network->Session() == nullptr)
			return ::testing::AssertionFailure() << "no session";
		int error = userlist->RequestImport(network->Session(), userlist->GetList());
		if (error != 0)
			return ::testing::AssertionFailure() << "request failed: " << strerror(error);
		return ::testing::AssertionSuccess();
	}

	// A list reply the client never asked for, as anyone on the path can
	// send one.
	bool SendUnaskedListReply(const std::string& text)
	{
		return server.SendRawBytes(kAlice, gg_make_userlist_reply(kGGUserlistGetReply, text));
	}

	// A presence change sent after everything before it: once the owner
	// shows it, what came earlier has been handled.
	::testing::AssertionResult Settle(int32 status)
	{
		if (!server.SendLegacyStatus(kAlice, kBob, static_cast<uint32_t>(status), ""))
			return ::testing::AssertionFailure() << "not sent";
		if (!owner.reports.WaitForShown(kBob, status))
			return ::testing::AssertionFailure() << "the change was not shown";
		return ::testing::AssertionSuccess();
	}

	std::vector<uint32> Numbers()
	{
		Userlist* userlist = profile.GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		std::vector<uint32> numbers;
		List* list = userlist->GetList();
		for (int32 i = 0; i < list->CountItems(); i++)
			numbers.push_back(static_cast<Person*>(list->ItemAt(i))->GetUIN());
		return numbers;
	}
};


// A server that takes contact-list requests and never answers them.
class SessionSilentImportTest : public SessionPresenceTest {
protected:
	SessionSilentImportTest() : SessionPresenceTest(SilentConfig()) {}

	static GGServerConfig SilentConfig()
	{
		GGServerConfig config;
		config.answerContactListRequests = false;
		return config;
	}
};


TEST_F(SessionPresenceTest, NotifyReplyAfterLogin_SetsStatusesAndDescriptions)
{
	server.SetPresence(kBob, GG_STATUS_BUSY_DESCR, kPolishUtf8);
	server.SetPresence(kCarol, GG_STATUS_AVAIL);
	ASSERT_TRUE(Connect());
	// Descriptions are kept in UTF-8, as the session gives them.
	EXPECT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_BUSY_DESCR, kPolishUtf8));
	EXPECT_TRUE(owner.reports.WaitForShown(kCarol, GG_STATUS_AVAIL));
}


TEST_F(SessionPresenceTest, NotifyReplyWithUnknownNumbers_AppliesEveryKnownEntry)
{
	ASSERT_TRUE(Connect());
	// An unknown number first, another between the known ones.
	std::vector<std::string> packets = gg_make_notify_reply80({
		{ 5555555, GG_STATUS_AVAIL, "" },
		{ kBob, GG_STATUS_BUSY, "" },
		{ 6666666, GG_STATUS_AVAIL, "" },
		{ kCarol, GG_STATUS_AVAIL_DESCR, "opis" },
	});
	ASSERT_EQ(packets.size(), 1u);
	ASSERT_TRUE(server.SendRawBytes(kAlice, packets[0]));
	EXPECT_TRUE(owner.reports.WaitForShown(kCarol, GG_STATUS_AVAIL_DESCR, "opis"));
	EXPECT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_BUSY));
}


TEST_F(SessionPresenceTest, StatusChanges_SetStatusAndDescriptionOrClearIt)
{
	ASSERT_TRUE(Connect());
	server.SetPresence(kBob, GG_STATUS_AVAIL_DESCR, kPolishUtf8);
	ASSERT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_AVAIL_DESCR, kPolishUtf8));

	// A status without description clears the one before.
	server.SetPresence(kBob, GG_STATUS_BUSY);
	EXPECT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_BUSY, ""));
}


TEST_F(SessionPresenceTest, LegacyPackets_ChangeContactsAsTheNewOnesDo)
{
	ASSERT_TRUE(Connect());

	// GG_EVENT_NOTIFY, with an unknown number in front.
	ASSERT_TRUE(server.SendLegacyNotifyReply(kAlice,
		{ { 5555555, GG_STATUS_AVAIL }, { kBob, GG_STATUS_BUSY }, { kCarol, GG_STATUS_AVAIL } }));
	ASSERT_TRUE(owner.reports.WaitForShown(kCarol, GG_STATUS_AVAIL));
	EXPECT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_BUSY));

	// GG_EVENT_STATUS: status and description.
	ASSERT_TRUE(server.SendLegacyStatus(kAlice, kCarol, GG_STATUS_BUSY_DESCR, kPolishUtf8));
	ASSERT_TRUE(owner.reports.WaitForShown(kCarol, GG_STATUS_BUSY_DESCR, kPolishUtf8));

	// GG_EVENT_NOTIFY_DESCR: the status changes, the description stays.
	ASSERT_TRUE(server.SendLegacyNotifyReply(kAlice, { { kCarol, GG_STATUS_AVAIL_DESCR } },
		"inny"));
	ASSERT_TRUE(owner.reports.WaitForShown(kCarol, GG_STATUS_AVAIL_DESCR, kPolishUtf8));

	// GG_EVENT_STATUS60.
	ASSERT_TRUE(server.SendLegacyStatus60(kAlice, kBob, GG_STATUS_INVISIBLE_DESCR, "sześćdziesiąt"));
	EXPECT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_INVISIBLE_DESCR,
		"sześćdziesiąt"));
}


TEST_F(SessionPresenceTest, StatusOfUnknownNumber_ChangesNothingAndReportsNothing)
{
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.SendLegacyStatus(kAlice, kBob, GG_STATUS_BUSY, ""));
	ASSERT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_BUSY));
	ASSERT_TRUE(SyncOwner());
	size_t seen = owner.reports.Count(UPDATE_LIST);

	ASSERT_TRUE(server.SendLegacyStatus(kAlice, 5555555, GG_STATUS_AVAIL, ""));
	ASSERT_TRUE(server.SendLegacyStatus60(kAlice, 5555556, GG_STATUS_AVAIL, ""));
	// A message after them: once its window is there, they have been read
	// and whatever they posted is in the owner's queue, before the mark.
	ASSERT_NE(server.SendMessage(5555555, kAlice, "po"), 0u);
	ASSERT_TRUE(owner.WaitForWindows(1));
	ASSERT_TRUE(SyncOwner());
	EXPECT_EQ(owner.reports.Count(UPDATE_LIST), seen);
	EXPECT_EQ(StatusOf(kBob), GG_STATUS_BUSY);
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
	// The list that was replaced is kept beside the file first, and the
	// user is told where.
	std::vector<std::pair<std::string, std::string>> backups = Backups();
	ASSERT_EQ(backups.size(), 1u);
	EXPECT_EQ(backups[0].second, "Bob;;;Bob;;;7654321;\r\nCarol;;;Carol;;;2222222;\r\n");
	EXPECT_EQ(AlertRecorder::Texts()[0], "List: Contact list has been imported from server "
		"(1 added, 1 removed, 1 changed). The list you had is kept as " + backups[0].first
		+ ".");
	// The owner writes the new list at once.
	EXPECT_TRUE(owner.reports.WaitForCount(PROFILE_CHANGED, 1));

	// The new contacts are announced, and their presence arrives.
	std::optional<GGPacketRecord> notify = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotify105Last }, kTimeout);
	ASSERT_TRUE(notify);
	EXPECT_EQ(notify->fields.contacts, (std::vector<uint32_t>{ kBob, 3333333 }));
	// The owner is shown the new list, with the presence that follows it.
	ASSERT_TRUE(owner.reports.WaitForShown(3333333, GG_STATUS_AVAIL));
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


TEST_F(SessionPresenceTest, NeedImport_OfTheListThereIsChangesNothingAndStillAnnouncesIt)
{
	// The server keeps the very list there is (in another order, as the
	// review compares contacts, not lines).
	server.SetStoredContactList(kAlice,
		"Carol;;;Carol;;;2222222;\r\nBob;;;Bob;;;7654321;\r\n");
	profile.SetNeedImport(true);
	Person* bobBefore = profile.GetUserlist()->Find(kBob);
	const std::string fileBefore = ReadWholeFile(settings.File(kSessionProfile, "Userlist"));
	ASSERT_TRUE(Connect());
	std::optional<GGPacketRecord> notify = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotify105Last }, kTimeout);
	ASSERT_TRUE(notify);
	EXPECT_EQ(notify->fields.contacts, (std::vector<uint32_t>{ kBob, kCarol }));
	ASSERT_TRUE(AlertRecorder::WaitForCount(1, kTimeout));
	EXPECT_EQ(AlertRecorder::Texts()[0], "List: Contact list has been imported from server");
	// The same records, no backup, nothing for the owner to write.
	ASSERT_TRUE(SyncOwner());
	EXPECT_EQ(profile.GetUserlist()->Find(kBob), bobBefore);
	EXPECT_TRUE(Backups().empty());
	EXPECT_EQ(owner.reports.Count(PROFILE_CHANGED), 0u);
	EXPECT_EQ(ReadWholeFile(settings.File(kSessionProfile, "Userlist")), fileBefore);
}


TEST_F(SessionPresenceTest, Import_AnEmptyAnswerIsTheServersEmptyList)
{
	// The server keeps no list: its final reply carries no text.
	server.SetStoredContactList(kAlice, "");
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(RequestImport());
	ASSERT_TRUE(owner.reports.WaitForShown(
		[](const std::vector<std::pair<uint32, ShownContact>>& shown) { return shown.empty(); }));
	EXPECT_TRUE(Numbers().empty());
	EXPECT_TRUE(profile.GetUserlist()->IsValid());
	ASSERT_TRUE(AlertRecorder::WaitForCount(1, kTimeout));
	EXPECT_EQ(AlertRecorder::Texts()[0].rfind("List: Contact list has been imported from server "
		"(0 added, 2 removed, 0 changed). The list you had is kept as Userlist.", 0), 0u)
		<< AlertRecorder::Texts()[0];
	EXPECT_EQ(Backups().size(), 1u);
	// The empty list is announced as such.
	EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGNotify105ListEmpty }, kTimeout));
}


TEST_F(SessionSilentImportTest, UnansweredImport_KeepsTheListForTheWindowAndTheFile)
{
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(RequestImport());
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGUserlistRequest }, kTimeout));
	// The session goes on; the list is still the one it was.
	ASSERT_TRUE(Settle(GG_STATUS_BUSY));
	EXPECT_EQ(Numbers(), (std::vector<uint32>{ kBob, kCarol }));
	EXPECT_TRUE(owner.reports.WaitForShown(kCarol, GG_STATUS_NOT_AVAIL));
	// What the next save writes.
	char* text = profile.GetUserlist()->Dump();
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(std::string(text), "Bob;;;Bob;;;7654321;\r\nCarol;;;Carol;;;2222222;\r\n");
	free(text);

	// The answer never comes on this session, and a later one has not
	// asked: a list reply there is nobody's answer.
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Disconnected: connection lost"));
	ASSERT_TRUE(server.WaitForLogout(kAlice, kTimeout));
	owner.reports.Clear();
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(SendUnaskedListReply("Mallory;;;Mallory;;;6666666;\r\n"));
	ASSERT_TRUE(Settle(GG_STATUS_AVAIL));
	EXPECT_EQ(Numbers(), (std::vector<uint32>{ kBob, kCarol }));
	EXPECT_TRUE(AlertRecorder::Texts().empty());
}


TEST_F(SessionPresenceTest, UnaskedListReplies_ChangeNothingAndAlertNobody)
{
	ASSERT_TRUE(Connect());
	for (int i = 0; i < 5; i++)
		ASSERT_TRUE(SendUnaskedListReply("Mallory;;;Mallory;;;6666666;\r\n"));
	ASSERT_TRUE(Settle(GG_STATUS_BUSY));
	EXPECT_EQ(Numbers(), (std::vector<uint32>{ kBob, kCarol }));
	EXPECT_TRUE(profile.GetUserlist()->IsValid());

	// One import asked for takes one answer; what follows it is unasked.
	server.SetStoredContactList(kAlice, "Jan;;;Janek;;;7654321;\r\n");
	ASSERT_TRUE(RequestImport());
	ASSERT_TRUE(AlertRecorder::WaitForCount(1, kTimeout));
	for (int i = 0; i < 5; i++)
		ASSERT_TRUE(SendUnaskedListReply("Mallory;;;Mallory;;;6666666;\r\n"));
	ASSERT_TRUE(Settle(GG_STATUS_AVAIL));
	EXPECT_EQ(Numbers(), (std::vector<uint32>{ kBob }));
	EXPECT_FALSE(profile.GetUserlist()->IsImportPending());
	EXPECT_FALSE(AlertRecorder::WaitForCount(2, kQuietPeriod));
	EXPECT_EQ(AlertRecorder::Texts().size(), 1u);
}


TEST_F(SessionPresenceTest, PresenceBurst_TheShownListFollowsToTheLastChange)
{
	ASSERT_TRUE(Connect());
	// Each change its own packet, while the owner rebuilds as they come.
	for (int i = 0; i < 3000; i++) {
		ASSERT_TRUE(server.SendLegacyStatus(kAlice, kBob,
			i % 2 == 0 ? GG_STATUS_BUSY : GG_STATUS_AVAIL, ""));
	}
	ASSERT_TRUE(server.SendLegacyStatus(kAlice, kBob, GG_STATUS_AVAIL_DESCR, "ostatni"));
	EXPECT_TRUE(owner.reports.WaitForShown(kBob, GG_STATUS_AVAIL_DESCR, "ostatni"));
	// And the list keeps following afterwards.
	ASSERT_TRUE(server.SendLegacyStatus(kAlice, kCarol, GG_STATUS_BUSY, ""));
	EXPECT_TRUE(owner.reports.WaitForShown(kCarol, GG_STATUS_BUSY));
}


TEST_F(SessionPresenceTest, ServerClosesTheSession_LogsOutWithItsReports)
{
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Disconnected: connection lost"));
	// The logout's status, then the reconnect's wait with its own.
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_STATUS, 2));
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	std::vector<Recorded> reports = owner.reports.Entries();
	ASSERT_EQ(reports.size(), 5u);
	EXPECT_EQ(reports[0].what, UPDATE_LIST);
	EXPECT_EQ(reports[2].what, UPDATE_STATUS);
	EXPECT_EQ(reports[3].what, SET_CONN_DESCRIPTION);
	EXPECT_EQ(reports[3].text.rfind("Reconnecting in ", 0), 0u) << reports[3].text;
}


TEST_F(SessionPresenceTest, DisconnectNotice_AsksTheWindowToGoNotAvailable)
{
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.Disconnect(kAlice));
	EXPECT_TRUE(owner.reports.WaitForCount(SET_NOT_AVAIL, 1));
	// The server then closes: the session ends for good, with the reason,
	// and no retry fights the other login.
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Disconnected: logged in from another place"));
	ASSERT_TRUE(SyncOwner());
	EXPECT_EQ(network->State(), Network::kOffline);
	for (const Recorded& report : owner.reports.Entries())
		EXPECT_EQ(report.text.find("Reconnecting"), std::string::npos) << report.text;
}

}  // namespace
