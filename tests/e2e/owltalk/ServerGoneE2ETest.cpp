// The server going away in the middle of a conversation, on the installed
// OwlTalk under X: the main window says "Disconnected", a line typed then is
// marked as not sent, the windows keep answering, and once the server is
// back "Available" logs in again.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

namespace owltalk_e2e {
namespace {

constexpr uint32_t kEwa = 4100022;

class ServerGoneE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kEwa, "ewa");
		server.SetPresence(kEwa, 2);
	}
};

TEST_F(ServerGoneE2ETest, DisconnectedNotSentResponsiveAndBackAgain)
{
	testing_support::Watchdog watchdog(280, "server gone e2e test");
	ProfileRequest profile;
	profile.profileName = "Zofia";
	profile.uin = kUser;
	profile.password = kPassword;
	profile.firstContact = kEwa;
	profile.contacts = 1;
	MakeProfile(profile);

	OwlTalkProcess& program = Start();
	std::string main = XDriver::WaitForWindow("Zofia");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();

	// A conversation.
	ASSERT_NE(fServer->SendMessage(kEwa, kUser, "Jesteś tam?"), 0u);
	std::string title = ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0)
		+ " 1 (" + std::to_string(kEwa) + ")";
	std::string chat = XDriver::WaitForConversation(title);
	ASSERT_FALSE(chat.empty()) << program.TraceTail();
	Shot("01-conversation");

	// The server goes away.
	uint16_t port = fServer->Port();
	size_t before = program.TraceLength();
	fServer->Stop();
	EXPECT_TRUE(program.WaitForTrace("Connection lost.", 30, before)) << program.TraceTail();
	EXPECT_TRUE(program.WaitForTrace("SET_CONN_DESCRIPTION", 10, before));
	// The conversation window sits over the main window: a look at the
	// main window's connection text means bringing it forward.
	ASSERT_TRUE(XDriver::Raise(main));
	Shot("02-disconnected");

	// A line typed now is marked as not sent.
	WindowGeometry geometry = XDriver::Geometry(chat);
	ASSERT_TRUE(XDriver::ClickToFocus(chat, geometry.width / 2, geometry.height - 12));
	before = program.TraceLength();
	ASSERT_TRUE(XDriver::Type("Halo? Słychać mnie?"));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	EXPECT_TRUE(program.WaitForTrace("ChatWindow::MessageReceived( MESSAGE_NOT_SENT )", 15,
		before)) << program.TraceTail();
	Shot("03-not-sent");

	// Both windows answer: the main menu opens and closes, the chat takes
	// more text.
	OpenMainMenu(main);
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	before = program.TraceLength();
	ASSERT_TRUE(XDriver::ClickToFocus(chat, geometry.width / 2, geometry.height - 12));
	ASSERT_TRUE(XDriver::Type("Jeszcze raz"));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	EXPECT_TRUE(program.WaitForTrace("MESSAGE_NOT_SENT", 15, before)) << program.TraceTail();

	// The server is back; "Available" logs in again.
	StartServer(port);
	ChooseStatus(main, "a");
	EXPECT_TRUE(fServer->WaitForLogin(kUser, 30s)) << program.TraceTail();
	EXPECT_TRUE(WaitForPresence(kUser, 2, ""));
	Shot("04-back-again");

	ChooseFromMainMenu(main, {"q"});
	ExpectExit(program);
}

}	// namespace
}	// namespace owltalk_e2e
