// Logging in to the GG test server with real libgadu: the hash check, the
// three accepted login replies, refusals, and a second login of one number.

#include "GGServerFixture.h"

#include <GGPacketCodec.h>

#include <cerrno>


namespace {

// Follows sessions from login to their end, looking at both sides: what the libgadu client is told
// and what the server has recorded. Login tests compare the client's result with the server's
// presence, packets and log lines. The tests that end a session tell a notice followed by a close
// from a bare close. Parameterized fixtures repeat one body for several refusals and for each
// configured login reply.
class GGServerLoginTest : public GGServerTest {
};


TEST_F(GGServerLoginTest, Login_RightPasswordConnectsAndIsCheckedAgainstTheSeed)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	EXPECT_EQ(alice.Session()->state, GG_STATE_CONNECTED);
	EXPECT_TRUE(server.IsOnline(kAlice));

	// The login has finished by now, so this finds a packet that was already recorded.
	std::optional<GGPacketRecord> login = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGLogin105 }, kTimeout);
	ASSERT_TRUE(login);
	// The filter names no number, because the welcome goes out before the client has said who it
	// is.
	std::optional<GGPacketRecord> welcome = server.WaitForPacket(
		{ .type = kGGWelcome, .fromServer = true }, kTimeout);
	ASSERT_TRUE(welcome);
	// The hash can only be checked against the seed of its own connection, so the two packets must
	// belong together.
	EXPECT_EQ(welcome->connection, login->connection);
	// What libgadu sent is SHA-1("secret" || seed), seed as 4 bytes LE.
	EXPECT_EQ(login->fields.hash, gg_login_hash("secret", welcome->fields.seq));
	EXPECT_EQ(login->fields.status, uint32_t(GG_STATUS_AVAIL));
}


TEST_F(GGServerLoginTest, Login_InitialStatusAndDescriptionBecomeThePresence)
{
	GGTestClient alice;
	// The application passes CP1250; libgadu sends UTF-8.
	ASSERT_TRUE(LogIn(alice, kAlice, GG_STATUS_AVAIL_DESCR, "Opis \xb9\x9c\x9f"));
	GGPresenceRecord presence = server.Presence(kAlice);
	EXPECT_EQ(presence.status, uint32_t(GG_STATUS_AVAIL_DESCR));
	EXPECT_EQ(presence.description, "Opis \xc4\x85\xc5\x9b\xc5\xba");
}


// The client gets the same error for every refusal. The expected log line is what tells a wrong
// password from an unknown number.
struct RefusedLogin {
	const char* name;
	uint32_t uin;
	const char* password;
	const char* logLine;
};

class GGServerRefusedLoginTest : public GGServerTest,
	public ::testing::WithParamInterface<RefusedLogin> {
};


TEST_P(GGServerRefusedLoginTest, Login_IsRefusedAndGivesNoSession)
{
	const RefusedLogin& refused = GetParam();
	GGTestClient client;
	// Filled in by hand because the fixture's LogIn would supply the account's real password.
	GGTestLogin login;
	login.uin = refused.uin;
	login.password = refused.password;
	EXPECT_FALSE(client.Login(server.Port(), login));
	EXPECT_EQ(client.LoginErrno(), EACCES);
	EXPECT_FALSE(server.IsOnline(refused.uin));
	EXPECT_TRUE(server.WaitForPacket({ .type = kGGLogin80Failed, .fromServer = true },
		kTimeout));
	EXPECT_TRUE(server.WaitForLogLine(refused.logLine, kTimeout));
	// The refused connection goes away: the client hung up, the server follows.
	EXPECT_TRUE(server.WaitForConnectionCount(0, kTimeout));
}


INSTANTIATE_TEST_SUITE_P(Refusals, GGServerRefusedLoginTest, ::testing::Values(
	RefusedLogin{ "WrongPassword", kAlice, "wrong", "wrong password" },
	RefusedLogin{ "AnotherAccountsPassword", kAlice, "haslo", "wrong password" },
	RefusedLogin{ "EmptyPassword", kBob, "", "wrong password" },
	RefusedLogin{ "UnknownNumber", 999999, "secret", "no such account" }),
	[](const ::testing::TestParamInfo<RefusedLogin>& info) { return info.param.name; });


class GGServerLoginReplyTest : public GGServerTest,
	public ::testing::WithParamInterface<GGLoginReply> {
protected:
	// The server takes its configuration when it is constructed, so the parameter is needed before
	// this object exists. GetParam is static and can be called that early.
	GGServerLoginReplyTest() : GGServerTest(ConfigFor(GetParam())) {}

	static GGServerConfig ConfigFor(GGLoginReply reply)
	{
		GGServerConfig config;
		config.loginReply = reply;
		return config;
	}
};


TEST_P(GGServerLoginReplyTest, Login_EveryReplyKindGivesAWorkingSession)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	// A ping after the login shows that the session carries traffic in both directions, beyond the
	// client having accepted the reply.
	ASSERT_EQ(gg_ping(alice.Session()), 0);
	EXPECT_TRUE(alice.WaitForEvent(GG_EVENT_PONG, kTimeout));
}


INSTANTIATE_TEST_SUITE_P(Replies, GGServerLoginReplyTest, ::testing::Values(
	GGLoginReply::kLogin110Ok, GGLoginReply::kLogin80Ok, GGLoginReply::kLoginOk));


TEST_F(GGServerLoginTest, SecondLogin_DisconnectsTheFirstWithoutAnOfflineFlicker)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	GGTestClient first;
	ASSERT_TRUE(LogIn(first, kAlice));
	// Bob must be watching before the second login, and his first report about Alice must be taken
	// here. Otherwise that report would be the next event read at the end of the test.
	ASSERT_TRUE(Watch(bob, kBob, { kAlice }));
	ASSERT_TRUE(bob.WaitForEvent(GG_EVENT_NOTIFY60, kTimeout));

	GGTestClient second;
	// A different status from the first login makes the change visible to Bob and shows which
	// session it came from.
	ASSERT_TRUE(LogIn(second, kAlice, GG_STATUS_BUSY));

	// The first session is told, then its connection ends.
	GGEvent notice = first.NextEvent(kTimeout);
	ASSERT_TRUE(notice);
	EXPECT_EQ(notice->type, GG_EVENT_DISCONNECT);
	EXPECT_TRUE(first.WaitForConnectionLost(kTimeout));

	// The second one works and is the one the server counts.
	ASSERT_EQ(gg_ping(second.Session()), 0);
	EXPECT_TRUE(second.WaitForEvent(GG_EVENT_PONG, kTimeout));
	EXPECT_TRUE(server.IsOnline(kAlice));

	// Bob's next news of Alice is the new status, not an "offline" first.
	GGEvent status = bob.NextEvent(kTimeout);
	ASSERT_TRUE(status);
	ASSERT_EQ(status->type, GG_EVENT_STATUS60);
	EXPECT_EQ(status->event.status60.uin, kAlice);
	// An offline report in between would have been the event read here, and would fail on this
	// value or on the type above.
	EXPECT_EQ(status->event.status60.status, GG_STATUS_BUSY);
}


TEST_F(GGServerLoginTest, Disconnect_SendsTheNoticeThenCloses)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	ASSERT_TRUE(server.Disconnect(kAlice));
	GGEvent notice = alice.NextEvent(kTimeout);
	ASSERT_TRUE(notice);
	EXPECT_EQ(notice->type, GG_EVENT_DISCONNECT);
	EXPECT_TRUE(alice.WaitForConnectionLost(kTimeout));
	EXPECT_FALSE(server.IsOnline(kAlice));
}


TEST_F(GGServerLoginTest, DropConnection_EndsTheSessionWithoutANotice)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	ASSERT_TRUE(server.DropConnection(kAlice));
	EXPECT_TRUE(alice.WaitForConnectionLost(kTimeout));
	// A notice would have been passed over while waiting for the connection to end, so the list of
	// skipped types is where it would appear.
	EXPECT_TRUE(alice.SkippedTypes().empty());
	EXPECT_FALSE(server.IsOnline(kAlice));
}


TEST_F(GGServerLoginTest, Logoff_IsSeenAsTheEndOfTheSession)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	alice.Logout();
	// The server has to notice the end by itself, so the test waits for it instead of reading its
	// state right after the client's call.
	EXPECT_TRUE(server.WaitForLogout(kAlice, kTimeout));
	EXPECT_TRUE(server.WaitForLogLine("logged out", kTimeout));
	EXPECT_TRUE(server.WaitForConnectionCount(0, kTimeout));
}


TEST_F(GGServerLoginTest, Start_OnAPortInUseFailsWithAReason)
{
	GGServerConfig config;
	// The fixture's server is already listening on this port, which makes the clash certain
	// without picking a fixed number.
	config.port = server.Port();
	GGTestServer second(config);
	second.SetLogHandler(nullptr);
	EXPECT_FALSE(second.Start());
	EXPECT_NE(second.ErrorText().find("Address already in use"), std::string::npos)
		<< second.ErrorText();
	EXPECT_FALSE(second.IsRunning());

	// Port 0 lets the system choose a free one, so the earlier clash is out of the way and the
	// address is the reason for the failure. A host name is refused; the address has to be in
	// numeric form.
	config.port = 0;
	config.address = "localhost";
	GGTestServer named(config);
	EXPECT_FALSE(named.Start());
	EXPECT_NE(named.ErrorText().find("not an IPv4 address"), std::string::npos);
}


TEST_F(GGServerLoginTest, Ping_GetsAPong)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	ASSERT_EQ(gg_ping(alice.Session()), 0);
	EXPECT_TRUE(alice.WaitForEvent(GG_EVENT_PONG, kTimeout));
	// The event proves only the client's side. The two recorded packets show that the ping arrived
	// and that the answer was sent to the same number.
	EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing }, kTimeout));
	EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPong, .fromServer = true },
		kTimeout));
}

}	// namespace
