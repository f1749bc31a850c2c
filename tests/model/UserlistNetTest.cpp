// Userlist::Send and Userlist::Import on a real libgadu session logged in to
// the GG test server, checked by what the server receives.

#include "model/Person.h"
#include "model/UserAlert.h"
#include "model/Userlist.h"

#include "ContactRows.h"
#include "tests/net/GGServerFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds copies of the strings, so a test can read them after the alert call has returned.
struct Alert {
	std::string title;
	std::string text;
};

// Lives outside the fixture because the alert function is a plain function pointer without a
// context argument; SetUp empties it for the next test.
std::vector<Alert> sAlerts;

void RecordAlert(const char* title, const char* text, const char*)
{
	sAlerts.push_back({title, text});
}

class UserlistNetTest : public GGServerTest {
protected:
	void SetUp() override
	{
		GGServerTest::SetUp();
		sAlerts.clear();
		SetUserAlertFunction(&RecordAlert);
	}

	// Takes the recorder out again, so no alert raised after the test lands in sAlerts.
	void TearDown() override { SetUserAlertFunction(nullptr); }
};

TEST_F(UserlistNetTest, Send_AnnouncesEveryNumberInListOrder)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	Userlist userlist;
	userlist.Add(kCarol, "", "", "", "Carol", "", "");
	userlist.Add(kBob, "", "", "", "Bob", "", "");
	userlist.Add(999, "", "", "", "Nobody", "", "");

	// The serial is read before Send, so the wait below looks for a packet that came after this
	// point and not for one from the login.
	uint64_t before = server.LastSerial();
	userlist.Send(alice.Session());
	std::optional<GGPacketRecord> packet = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotify105Last, .after = before }, kTimeout);
	ASSERT_TRUE(packet);
	// The numbers are expected in the order of the Add calls, and 999 is announced although no
	// client logs in with it.
	EXPECT_EQ(packet->fields.contacts, (std::vector<uint32_t>{ kCarol, kBob, 999 }));

	// The server now reports the contacts that are online.
	GGTestClient bob;
	// Bob logs in after the list was announced, so his status reaches Alice because he is on that
	// list.
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_BUSY));
	GGEvent status = alice.WaitForEvent(GG_EVENT_STATUS60, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->event.status60.uin, kBob);
}

// An empty list still has to produce a packet, of a type of its own; sending nothing would make
// the wait time out.
TEST_F(UserlistNetTest, Send_EmptyListIsAnnouncedAsEmpty)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	Userlist userlist;
	uint64_t before = server.LastSerial();
	userlist.Send(alice.Session());
	EXPECT_TRUE(server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotify105ListEmpty, .after = before }, kTimeout));
}

TEST_F(UserlistNetTest, Import_AsksTheServerAndTheAnswerReplacesTheList)
{
	ASSERT_TRUE(server.SetStoredContactList(kAlice,
		"Bob;Nowak;bobek;Bob;600;;7654321;bob@example.pl\r\n"
		"# a comment\r\n"
		"Carol;;;Carol;;;2222222;c@example.pl;x\r\n"));
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));

	Userlist userlist;
	userlist.Add(1, "old", "", "", "", "", "");
	// Marked valid beforehand, so the check after Import shows that the request itself does not
	// withdraw the mark.
	userlist.SetValid(true);
	uint64_t before = server.LastSerial();
	userlist.Import(alice.Session(), userlist.GetList());
	// The list stays whole until the answer is there.
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_TRUE(userlist.IsImportPending());
	EXPECT_EQ(RowsOf(userlist), (std::vector<ContactRow>{ { 1, "old", "", "", "", "", "" } }));
	EXPECT_TRUE(sAlerts.empty());

	// Import returned with the request merely sent; its arrival is checked here, before the answer
	// is waited for.
	std::optional<GGPacketRecord> request = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGUserlistRequest, .after = before }, kTimeout);
	ASSERT_TRUE(request);
	EXPECT_EQ(request->fields.subtype, kGGUserlistGet);

	// The answer, as the connection thread hands it over.
	GGEvent reply = alice.WaitForEvent(GG_EVENT_USERLIST, kTimeout);
	ASSERT_TRUE(reply);
	ASSERT_EQ(reply->event.userlist.type, GG_USERLIST_GET_REPLY);
	ASSERT_NE(reply->event.userlist.reply, nullptr);
	// Keeps what the call writes to stderr out of the test's output.
	testing::internal::CaptureStderr();
	EXPECT_TRUE(userlist.TakeImportReply(reply->event.userlist.reply));
	testing::internal::GetCapturedStderr();
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_FALSE(userlist.IsImportPending());
	EXPECT_EQ(RowsOf(userlist), (std::vector<ContactRow>{
		{ kBob, "Bob", "Nowak", "bobek", "Bob", "600", "bob@example.pl" },
		{ kCarol, "Carol", "", "", "Carol", "", "c@example.pl;x" } }));
	// One answer per request: a second reply is nobody's answer.
	EXPECT_FALSE(userlist.TakeImportReply("Mallory;;;Mallory;;;6666666;\r\n"));
	// The refused reply left the two contacts alone.
	EXPECT_EQ(RowsOf(userlist).size(), 2u);

	// And the new list is announced.
	before = server.LastSerial();
	// The serial was taken anew, so the notify packet found must belong to this Send.
	userlist.Send(alice.Session());
	std::optional<GGPacketRecord> notify = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotify105Last, .after = before }, kTimeout);
	ASSERT_TRUE(notify);
	EXPECT_EQ(notify->fields.contacts, (std::vector<uint32_t>{ kBob, kCarol }));
}

TEST_F(UserlistNetTest, Import_OnALostSessionAlertsAndKeepsTheList)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	// Logging off first leaves a session on which the request fails at once, so no answer is
	// waited for.
	gg_logoff(alice.Session());

	Userlist userlist;
	userlist.Add(1, "kept", "", "", "", "", "");
	userlist.SetValid(true);
	userlist.Import(alice.Session(), userlist.GetList());
	EXPECT_TRUE(userlist.IsValid());
	EXPECT_FALSE(userlist.IsImportPending());
	EXPECT_EQ(userlist.GetList()->CountItems(), 1);
	ASSERT_EQ(sAlerts.size(), 1u);
	EXPECT_EQ(sAlerts[0].title, "Lista");
	// rfind with position 0 yields 0 just when the text starts with the prefix. The reason after
	// it depends on the system, so the next check asks merely that there is one.
	EXPECT_EQ(sAlerts[0].text.rfind("Błąd pobierania listy kontaktów: ", 0), 0u)
		<< sAlerts[0].text;
	EXPECT_GT(sAlerts[0].text.size(), strlen("Błąd pobierania listy kontaktów: "));
}

}  // namespace
