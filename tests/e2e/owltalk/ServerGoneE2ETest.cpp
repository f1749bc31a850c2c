// The server going away in the middle of a conversation, on the installed
// OwlTalk under X: the main window says "Disconnected", the lines typed then
// wait in the outbox (shown as waiting), the windows keep answering, and
// once the server is back "Available" logs in again and the lines go by
// themselves, in order and once, and are delivered.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

#include <chrono>
#include <thread>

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

TEST_F(ServerGoneE2ETest, DisconnectedLinesWaitResponsiveAndGoWhenBackAgain)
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

	// A line typed now waits.
	WindowGeometry geometry = XDriver::Geometry(chat);
	ASSERT_TRUE(XDriver::ClickToFocus(chat, geometry.width / 2, geometry.height - 12));
	before = program.TraceLength();
	ASSERT_TRUE(XDriver::Type("Halo? Słychać mnie?"));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	EXPECT_TRUE(program.WaitForTrace("ChatWindow::MessageReceived( LINE_STATE )", 15,
		before)) << program.TraceTail();
	Shot("03-waiting");

	// Both windows answer: the main menu opens and closes, the chat takes
	// more text.
	OpenMainMenu(main);
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	before = program.TraceLength();
	ASSERT_TRUE(XDriver::ClickToFocus(chat, geometry.width / 2, geometry.height - 12));
	ASSERT_TRUE(XDriver::Type("Jeszcze raz"));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	EXPECT_TRUE(program.WaitForTrace("ChatWindow::MessageReceived( LINE_STATE )", 15, before))
		<< program.TraceTail();
	EXPECT_EQ(program.CountTrace("MESSAGE_NOT_SENT"), 0u);
	Shot("04-two-waiting");
	// The conversation's menu offers to take them back (not taken here).
	ForgetMappedWindows();
	ASSERT_TRUE(XDriver::Click(chat, geometry.width / 2, geometry.height / 2, 3));
	ASSERT_TRUE(WaitForNewMenu()) << "the conversation's menu did not open";
	Shot("05-menu-take-back");
	ASSERT_TRUE(XDriver::Key({"Escape"}));

	// The server is back; "Available" logs in again, and the waiting lines
	// go, in order and once, and are delivered.
	StartServer(port);
	before = program.TraceLength();
	ChooseStatus(main, "a");
	EXPECT_TRUE(fServer->WaitForLogin(kUser, 30s)) << program.TraceTail();
	EXPECT_TRUE(WaitForPresence(kUser, 2, ""));
	ASSERT_TRUE(WaitForMessages(2)) << program.TraceTail();
	EXPECT_TRUE(program.WaitForTrace("Network::MessageReceived( MESSAGE_ACKED )", 15, before));
	// A line typed once back goes after them.
	ASSERT_TRUE(XDriver::Click(chat, geometry.width / 2, geometry.height - 12));
	ASSERT_TRUE(XDriver::Type("Już jestem"));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(WaitForMessages(3)) << program.TraceTail();
	std::vector<std::string> texts;
	for (const ReceivedMessage& message : Messages())
		texts.push_back(message.text);
	EXPECT_EQ(texts, (std::vector<std::string>{"Halo? Słychać mnie?", "Jeszcze raz",
		"Już jestem"}));
	// The server's acknowledgements of all three (the window marks them
	// delivered): looked at until they are in the trace.
	auto end = std::chrono::steady_clock::now() + 15s;
	while (program.CountTrace("Network::MessageReceived( MESSAGE_ACKED )") < 3
		&& std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(20ms);
	EXPECT_EQ(program.CountTrace("Network::MessageReceived( MESSAGE_ACKED )"), 3u);
	Shot("06-back-again-delivered");

	ChooseFromMainMenu(main, {"q"});
	ExpectExit(program);
}

}	// namespace
}	// namespace owltalk_e2e
