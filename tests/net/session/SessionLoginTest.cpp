// Logging in and out with a real Network against the GG test server: what
// the login carries for each start status, the reports of a login in their
// order, a refused login, and the logout's reports.

#include "SessionFixture.h"

#include <GGPacketCodec.h>

namespace {

class SessionLoginTest : public SessionTest {};


struct StartStatus {
	const char* name;
	int32 status;
	const char* profileDescription;
	bool connects;
	// What the server must see: status and description (UTF-8).
	uint32_t sentStatus;
	const char* sentDescription;
};

const std::string kLongText = std::string(250, 'x') + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
const char* const kLongDescription = kLongText.c_str();
const std::string kCutText(250, 'x');
const char* const kCutDescription = kCutText.c_str();

class SessionStartStatusTest : public SessionTest,
	public ::testing::WithParamInterface<StartStatus> {};


TEST_P(SessionStartStatusTest, Login_CarriesTheStartStatusAndItsDescription)
{
	const StartStatus& start = GetParam();
	profile.SetAutoStatus(start.status);
	profile.SetDescription(start.profileDescription);
	MakeNetwork();
	network->Login();

	if (!start.connects) {
		// Not available: nothing starts and nothing is reported.
		EXPECT_FALSE(server.WaitForLogin(kAlice, kQuietPeriod));
		EXPECT_TRUE(owner.reports.Entries().empty());
		EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
		return;
	}

	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
	std::optional<GGPacketRecord> login = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGLogin105 }, kTimeout);
	ASSERT_TRUE(login);
	EXPECT_EQ(login->fields.status, start.sentStatus);
	EXPECT_EQ(login->fields.text, start.sentDescription);
	EXPECT_EQ(network->Status(), start.status);
	EXPECT_NE(network->Session(), nullptr);
}


INSTANTIATE_TEST_SUITE_P(Statuses, SessionStartStatusTest, ::testing::Values(
	StartStatus{ "NotAvailable", 1, "opis", false, 0, "" },
	StartStatus{ "NotAvailableDescription", 21, "opis", false, 0, "" },
	StartStatus{ "Available", 2, "ignored", true, 2, "" },
	StartStatus{ "Busy", 3, "ignored", true, 3, "" },
	StartStatus{ "Invisible", 20, "ignored", true, 20, "" },
	StartStatus{ "AvailableDescription", 4, "Jestem ąśź „tu” – 😀 中", true, 4,
		"Jestem ąśź „tu” – 😀 中" },
	StartStatus{ "BusyDescription", 5, "Zajęty", true, 5, "Zajęty" },
	// 255 bytes at most, and never a thumb without its skin tone: 250
	// letters and a thumb with a tone (8 bytes) leave the thumb out.
	StartStatus{ "LongDescription", 4, kLongDescription, true, 4, kCutDescription },
	StartStatus{ "InvisibleDescription", 22, "ukryty", true, 22, "ukryty" }),
	[](const ::testing::TestParamInfo<StartStatus>& info) { return info.param.name; });


TEST_F(SessionLoginTest, Login_ReportsInOrderUpToConnected)
{
	ASSERT_TRUE(Connect());
	std::vector<Recorded> reports = owner.reports.Entries();
	// Login's own UPDATE_STATUS comes first; then the connection thread's.
	std::vector<std::pair<uint32, std::string>> expected = {
		{ UPDATE_STATUS, "" },
		{ SET_CONN_DESCRIPTION, "Connecting…" },
		{ UPDATE_STATUS, "" },
		{ OTDESKBAR_CHSTATE, "" },
		{ UPDATE_STATUS, "" },
		{ OTDESKBAR_CHSTATE, "" },
		{ SET_CONN_DESCRIPTION, "Connected" },
	};
	ASSERT_GE(reports.size(), expected.size());
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(reports[i].what, expected[i].first) << "report " << i;
		EXPECT_EQ(reports[i].text, expected[i].second) << "report " << i;
		if (reports[i].what == OTDESKBAR_CHSTATE) {
			EXPECT_EQ(reports[i].status, GG_STATUS_AVAIL);
		}
	}
	// The local list is valid and no import is asked for: it is announced.
	std::optional<GGPacketRecord> notify = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNotify105Last }, kTimeout);
	ASSERT_TRUE(notify);
	EXPECT_EQ(notify->fields.contacts, (std::vector<uint32_t>{ kBob, kCarol }));
}


TEST_F(SessionLoginTest, WrongPassword_EndsAsLoginFailedWithStatusReset)
{
	profile.SetPassword("wrong");
	MakeNetwork();
	network->Login();
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Login failed: wrong number or password"));
	// The failed thread is deregistered and the status tells the truth.
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_STATUS, 2));
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_FALSE(owner.reports.HasText(SET_CONN_DESCRIPTION, "Connected"));
	EXPECT_FALSE(owner.reports.HasText(SET_CONN_DESCRIPTION, "Disconnected"));

	// A new login with the right password goes ahead.
	owner.reports.Clear();
	profile.SetPassword("secret");
	network->Login();
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
}


TEST_F(SessionLoginTest, Logout_ReportsListDisconnectedStatusAndClosesTheSession)
{
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	network->Logout();
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_STATUS, 1));
	std::vector<Recorded> reports = owner.reports.Entries();
	ASSERT_EQ(reports.size(), 3u);
	EXPECT_EQ(reports[0].what, UPDATE_LIST);
	EXPECT_EQ(reports[1].what, SET_CONN_DESCRIPTION);
	EXPECT_EQ(reports[1].text, "Disconnected");
	EXPECT_EQ(reports[2].what, UPDATE_STATUS);
	EXPECT_TRUE(server.WaitForLogout(kAlice, kTimeout));

	// Without a session a second logout says nothing.
	owner.reports.Clear();
	network->Logout();
	ASSERT_TRUE(SyncOwner());
	EXPECT_EQ(owner.reports.Count(UPDATE_STATUS), 0u);
	EXPECT_EQ(owner.reports.Count(SET_CONN_DESCRIPTION), 0u);
}


TEST_F(SessionLoginTest, NotAvailableOnTheSession_EndsItOnceTheServerAgrees)
{
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	network->ChooseStatus(GG_STATUS_NOT_AVAIL_DESCR, new BString("pa pa"));
	std::optional<GGPacketRecord> status = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNewStatus80 }, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->fields.text, "pa pa");
	// The server's acknowledgement ends the session instead of leaving the
	// thread to spin on it.
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Disconnected"));
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_TRUE(server.WaitForLogout(kAlice, kTimeout));
}


TEST_F(SessionLoginTest, Logout_KeepsNotAvailableWithDescription)
{
	ASSERT_TRUE(Connect());
	network->SetStatus(GG_STATUS_NOT_AVAIL_DESCR);
	network->Logout();
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL_DESCR);
}

}  // namespace


// A status picked while the login is still connecting is not lost: the
// session takes it on once it is in, and the reports tell it.
TEST_F(SessionLoginTest, StatusPickedWhileConnecting_IsTakenOnOnceConnected)
{
	profile.SetAutoStatus(GG_STATUS_AVAIL);
	MakeNetwork();
	network->Login();
	network->Login(GG_STATUS_BUSY_DESCR, new BString("zaraz wracam"));
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
	EXPECT_EQ(network->Status(), GG_STATUS_BUSY_DESCR);
	EXPECT_STREQ(network->Description().String(), "zaraz wracam");
	std::optional<GGPacketRecord> status = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNewStatus80 }, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->fields.text, "zaraz wracam");
	// What the deskbar is told after the login is the status picked.
	std::vector<Recorded> reports = owner.reports.Entries();
	auto last = std::find_if(reports.rbegin(), reports.rend(),
		[](const Recorded& report) { return report.what == OTDESKBAR_CHSTATE; });
	ASSERT_NE(last, reports.rend());
	EXPECT_EQ(last->status, GG_STATUS_BUSY_DESCR);
	// Only one login went out.
	EXPECT_EQ(server.Packets({ .uin = kAlice, .type = kGGLogin105 }).size(), 1u);
}


namespace {

// The user's status choices against each state of the session.
class SessionStatusChoiceTest : public SessionTest {};

// A server that never acknowledges a not-available status: the logoff
// waits for nothing.
class SessionSilentLogoffTest : public SessionTest {
protected:
	static GGServerConfig Silent()
	{
		GGServerConfig config;
		config.acknowledgeLogoff = false;
		return config;
	}

	SessionSilentLogoffTest() : SessionTest(Silent()) {}
};

}  // namespace


TEST_F(SessionStatusChoiceTest, Offline_NotAvailableIsOnlyTakenOn)
{
	MakeNetwork();
	network->ChooseStatus(GG_STATUS_NOT_AVAIL_DESCR, new BString("urlop"));
	EXPECT_EQ(network->State(), Network::kOffline);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL_DESCR);
	EXPECT_STREQ(network->Description().String(), "urlop");
	EXPECT_TRUE(owner.reports.WaitForCount(UPDATE_STATUS, 1));
	EXPECT_FALSE(server.WaitForConnectionCount(1, kQuietPeriod));
}


TEST_F(SessionStatusChoiceTest, Connecting_NotAvailableGivesTheLoginUp)
{
	server.SetLoginBehaviour(GGLoginBehaviour::kHeld);
	MakeNetwork();
	network->ChooseStatus(GG_STATUS_AVAIL, nullptr);
	EXPECT_EQ(network->State(), Network::kConnecting);
	ASSERT_TRUE(Eventually([&] { return server.HeldLoginCount() == 1; }));

	network->ChooseStatus(GG_STATUS_NOT_AVAIL_DESCR, new BString("jednak nie"));
	EXPECT_EQ(network->State(), Network::kOffline);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL_DESCR);
	EXPECT_STREQ(network->Description().String(), "jednak nie");
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Disconnected"));
	// The login's connection is gone before the server would answer it.
	ASSERT_TRUE(server.WaitForConnectionCount(0, kTimeout));
	server.SetLoginBehaviour(GGLoginBehaviour::kNormal);
	EXPECT_FALSE(server.WaitForLogin(kAlice, kQuietPeriod));
	EXPECT_EQ(network->Session(), nullptr);

	// The next choice logs in as usual.
	network->ChooseStatus(GG_STATUS_BUSY, nullptr);
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
	EXPECT_EQ(network->State(), Network::kOnline);
	EXPECT_TRUE(Eventually([&] { return server.Presence(kAlice).status == GG_STATUS_BUSY; }));
}


TEST_F(SessionStatusChoiceTest, NotAvailableBeforeTheLoginStarts_StartsNone)
{
	MakeNetwork();
	// Both before the controller's thread has started the login's thread.
	ASSERT_TRUE(network->Lock());
	network->ChooseStatus(GG_STATUS_AVAIL, nullptr);
	network->ChooseStatus(GG_STATUS_NOT_AVAIL, nullptr);
	network->Unlock();
	EXPECT_EQ(network->State(), Network::kOffline);
	EXPECT_FALSE(server.WaitForConnectionCount(1, kQuietPeriod));
	EXPECT_FALSE(owner.reports.HasText(SET_CONN_DESCRIPTION, "Connecting…"));
}


TEST_F(SessionStatusChoiceTest, Online_NotAvailableIsSentThenTheSessionEnds)
{
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGNotify105Last }, kTimeout));
	owner.reports.Clear();
	network->ChooseStatus(GG_STATUS_NOT_AVAIL, nullptr);
	// The user's status is not available at once; the session ends once the
	// server has heard it.
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	std::optional<GGPacketRecord> status = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNewStatus80 }, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->fields.status & 0xff, uint32_t(GG_STATUS_NOT_AVAIL));
	// Reported at once, and again after "Disconnected".
	ASSERT_TRUE(owner.reports.WaitFor([](const std::vector<Recorded>& reports) {
		auto disconnected = std::find_if(reports.begin(), reports.end(),
			[](const Recorded& report) { return report.text == "Disconnected"; });
		return disconnected != reports.end() && std::any_of(disconnected, reports.end(),
			[](const Recorded& report) { return report.what == UPDATE_STATUS; });
	}));
	EXPECT_EQ(owner.reports.Entries().front().what, UPDATE_STATUS);
	EXPECT_EQ(network->State(), Network::kOffline);
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_TRUE(server.WaitForLogout(kAlice, kTimeout));
}


TEST_F(SessionSilentLogoffTest, NoAnswerToTheLogoff_EndsTheSessionAtItsTimeOut)
{
	ASSERT_TRUE(Connect());
	network->SetLogoffTimeout(300);
	owner.reports.Clear();
	network->ChooseStatus(GG_STATUS_NOT_AVAIL_DESCR, new BString("pa"));
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGNewStatus80 }, kTimeout));
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL_DESCR);
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Disconnected"));
	EXPECT_EQ(network->State(), Network::kOffline);
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL_DESCR);
	EXPECT_TRUE(server.WaitForLogout(kAlice, kTimeout));
}


TEST_F(SessionSilentLogoffTest, StatusChosenWhileLoggingOff_LogsInAgainWithIt)
{
	ASSERT_TRUE(Connect());
	// Longer than the test: only the new choice ends the old session.
	network->SetLogoffTimeout(60000);
	network->ChooseStatus(GG_STATUS_NOT_AVAIL, nullptr);
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGNewStatus80 }, kTimeout));
	EXPECT_EQ(network->State(), Network::kLoggingOff);
	EXPECT_NE(network->Session(), nullptr);
	owner.reports.Clear();

	network->ChooseStatus(GG_STATUS_BUSY_DESCR, new BString("wracam"));
	EXPECT_EQ(network->State(), Network::kConnecting);
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
	EXPECT_EQ(network->State(), Network::kOnline);
	EXPECT_TRUE(Eventually([&] {
		GGPresenceRecord presence = server.Presence(kAlice);
		return presence.status == GG_STATUS_BUSY_DESCR && presence.description == "wracam";
	}));
	EXPECT_EQ(server.Packets({ .uin = kAlice, .type = kGGLogin105 }).size(), 2u);
}
