// A profile whose password is in the keyring alone (gnome-keyring on a
// private bus, SecretServiceBus.h): the connection thread looks it up and
// logs in with it, once; a locked keyring whose prompt is refused ends the
// login with a clear reason before anything reaches the server.

#include "tests/net/session/SessionFixture.h"
#include "tests/model/SettingsFolder.h"
#include "tests/platform/keystore/SecretServiceBus.h"

#include <unistd.h>

namespace {

class SessionKeyringTest : public SessionTest {
protected:
	void SetUp() override
	{
		SessionTest::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_TRUE(fBus.Start()) << fBus.KeyringLog();
		// Saved, the password moves to the keyring; loaded again, the
		// profile holds none. (Without its contact list file the loaded
		// profile keeps the contacts it has.)
		profile.SetProfileName("Domowy");
		ASSERT_EQ(profile.Save(), B_OK);
		ASSERT_EQ(fBus.Lookup("Domowy"), "secret");
		ASSERT_EQ(unlink(fSettings.File("Domowy", "Userlist").c_str()), 0);
		BString name("Domowy");
		ASSERT_EQ(profile.Load(&name), 0);
		ASSERT_FALSE(profile.HoldsPassword());
		ASSERT_STREQ(profile.GetPassword(), "");
	}

	SettingsFolder fSettings;
	SecretServiceBus fBus;
};


TEST_F(SessionKeyringTest, PasswordInTheKeyring_IsLookedUpOnceAndLogsIn)
{
	ASSERT_TRUE(Connect());
	EXPECT_EQ(network->State(), Network::kOnline);

	// The next login needs no keyring: locked now, it is not asked again.
	network->Logout();
	ASSERT_TRUE(fBus.Lock());
	owner.reports.Clear();
	ASSERT_TRUE(Connect());
	EXPECT_FALSE(owner.reports.HasText(SET_CONN_DESCRIPTION,
		"Login failed: the keyring is locked"));
}


TEST_F(SessionKeyringTest, LockedKeyring_RefusedPromptFailsTheLoginBeforeItIsSent)
{
	ASSERT_TRUE(fBus.Lock());
	MakeNetwork();
	network->Login();
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Login failed: the keyring is locked"));
	ASSERT_TRUE(Eventually([&] { return network->State() == Network::kOffline; }));
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	EXPECT_EQ(network->Session(), nullptr);
	// Nothing went to the server, an empty password least of all, and no
	// retry will ask the user again.
	EXPECT_EQ(server.ConnectionCount(), 0u);
	EXPECT_TRUE(server.Packets().empty());
	ASSERT_TRUE(SyncOwner());
	EXPECT_FALSE(owner.reports.HasText(SET_CONN_DESCRIPTION, "Connected"));
	EXPECT_EQ(network->ReconnectDelay(), -1);
}

// A keyring that does not answer keeps the login waiting, not the user:
// Logout ends the wait at once, and the login never goes out.
TEST_F(SessionKeyringTest, KeyringThatDoesNotAnswer_LogoutEndsTheWaitAtOnce)
{
	fBus.Freeze(true);
	MakeNetwork();
	network->Login();
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connecting…"));
	EXPECT_EQ(network->State(), Network::kConnecting);
	auto start = std::chrono::steady_clock::now();
	network->Logout();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
	EXPECT_EQ(network->State(), Network::kOffline);
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Disconnected"));
	EXPECT_TRUE(server.Packets().empty());
	EXPECT_FALSE(owner.reports.HasText(SET_CONN_DESCRIPTION, "Connected"));
}

}  // namespace
