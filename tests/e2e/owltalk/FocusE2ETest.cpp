// Incoming messages never take the keyboard, under a real window manager
// (openbox on an X display of the test's own): a message that opens a
// conversation leaves the keyboard in the window the user is in, marked
// "(1) ..." and wanting attention; while the user types slowly in one
// conversation (xdotool, letter by letter), another contact's messages
// open and mark a window of their own, and every letter stays in the
// first window: its peer gets exactly the typed line after Return, the
// other contact gets nothing. Screenshots of each step are kept.

#include "tests/e2e/owltalk/OwlTalkE2E.h"
#include "tests/e2e/owltalk/WindowManagedDisplay.h"

#include <GGProtocol.h>
#include <GGTestClient.h>

#include <spawn.h>
#include <sys/wait.h>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kPeerA = 4100051;
constexpr uint32_t kPeerB = kPeerA + 1;
constexpr const char* kPeerPassword = "peer";
const std::string kTyped = "to jest pisane powoli, litera po literze do Ady";

class FocusE2ETest : public OwlTalkE2ETest {
protected:
	void SetUp() override
	{
		std::string why;
		ASSERT_TRUE(fManaged.Start(&why)) << why;
		OwlTalkE2ETest::SetUp();
	}

	void TearDown() override
	{
		OwlTalkE2ETest::TearDown();
		// Its X connection goes before the display does.
		fWatch.reset();
	}

	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kPeerA, kPeerPassword);
		server.AddAccount(kPeerB, kPeerPassword);
	}

	static std::string Title(uint32_t index, uint32_t uin, int unread = 0)
	{
		std::string title = ProfileMaker::ContactName(index) + " "
			+ ProfileMaker::ContactSurname(index) + " " + std::to_string(index + 1) + " ("
			+ std::to_string(uin) + ")";
		return unread > 0 ? "(" + std::to_string(unread) + ") " + title : title;
	}

	static void LogIn(GGTestClient& peer, uint32_t uin, uint16_t port)
	{
		GGTestLogin login;
		login.uin = uin;
		login.password = kPeerPassword;
		login.status = GG_STATUS_AVAIL;
		login.encoding = GG_ENCODING_UTF8;
		ASSERT_TRUE(peer.Login(port, login)) << uin;
	}

	static void Say(GGTestClient& peer, const char* text)
	{
		ASSERT_GT(gg_send_message(peer.Session(), GG_CLASS_CHAT, kUser,
			reinterpret_cast<const unsigned char*>(text)), 0);
	}

	// Waits until the window manager gives the keyboard to `window`.
	static bool WaitUntilActive(const std::string& window, int seconds = 10)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
		while (std::chrono::steady_clock::now() < deadline) {
			if (WindowManagedDisplay::ActiveWindow() == window)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}

	WindowManagedDisplay fManaged;
};


TEST_F(FocusE2ETest, TypingInOneConversation_KeepsEveryLetterWhileAnotherContactWrites)
{
	testing_support::Watchdog watchdog(280, "focus e2e test");
	ProfileRequest request;
	request.profileName = "Ola";
	request.uin = kUser;
	request.password = kPassword;
	request.firstContact = kPeerA;
	request.contacts = 2;
	MakeProfile(request);

	GGTestClient peerA;
	GGTestClient peerB;
	LogIn(peerA, kPeerA, fServer->Port());
	LogIn(peerB, kPeerB, fServer->Port());

	OwlTalkProcess& program = Start();
	std::string main = XDriver::WaitForWindow("Ola");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	ASSERT_TRUE(WaitUntilActive(main)) << "the main window did not get the keyboard";

	// A message opens Ada's conversation behind the main window's keyboard.
	Say(peerA, "cze\xc5\x9b\xc4\x87, jeste\xc5\x9b?");
	std::string chatA = XDriver::WaitForWindow(Title(0, kPeerA, 1));
	ASSERT_FALSE(chatA.empty()) << program.TraceTail();
	EXPECT_TRUE(XDriver::VisibleWindows(Title(0, kPeerA)).empty());
	EXPECT_EQ(WindowManagedDisplay::ActiveWindow(), main);
	EXPECT_TRUE(WindowManagedDisplay::DemandsAttention(chatA));
	Shot("01-opened-behind");

	// The user clicks into it: now it has the keyboard, and the marks go.
	WindowGeometry geometry = XDriver::Geometry(chatA);
	ASSERT_GT(geometry.width, 0);
	ASSERT_TRUE(XDriver::Click(chatA, geometry.width / 2, geometry.height - 12));
	ASSERT_TRUE(WaitUntilActive(chatA)) << "the click did not give the conversation the keyboard";
	ASSERT_FALSE(XDriver::WaitForWindow(Title(0, kPeerA)).empty()) << program.TraceTail();
	EXPECT_FALSE(WindowManagedDisplay::DemandsAttention(chatA));

	// Typed slowly, letter by letter, while the other contact writes.
	std::vector<std::string> typeArguments = {"xdotool", "type", "--delay", "150", kTyped};
	std::vector<char*> argv;
	for (std::string& argument : typeArguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	pid_t typing = -1;
	ASSERT_EQ(posix_spawnp(&typing, "xdotool", nullptr, nullptr, argv.data(), environ), 0);

	Say(peerB, "hej, masz chwil\xc4\x99?");
	std::string chatB = XDriver::WaitForWindow(Title(1, kPeerB, 1));
	EXPECT_FALSE(chatB.empty()) << program.TraceTail();
	Say(peerB, "halo?");
	EXPECT_FALSE(XDriver::WaitForWindow(Title(1, kPeerB, 2)).empty()) << program.TraceTail();
	// Both came while the letters were still being typed.
	EXPECT_EQ(waitpid(typing, nullptr, WNOHANG), 0) << "the typing ended before the messages came";
	Shot("02-while-typing");

	int status = 0;
	ASSERT_EQ(waitpid(typing, &status, 0), typing);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	EXPECT_EQ(WindowManagedDisplay::ActiveWindow(), chatA);
	if (!chatB.empty()) {
		EXPECT_TRUE(WindowManagedDisplay::DemandsAttention(chatB));
	}
	ASSERT_TRUE(XDriver::Key({"Return"}));

	// Every letter went to Ada, none to the other contact.
	GGEvent received = peerA.WaitForEvent(GG_EVENT_MSG, 20s);
	ASSERT_TRUE(received) << program.TraceTail();
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(received->event.msg.message)), kTyped);
	EXPECT_FALSE(peerB.WaitForEvent(GG_EVENT_MSG, 1s)) << "a line went to the other contact";
	ASSERT_TRUE(program.WaitForTrace("SEND_MESSAGE", 10)) << program.TraceTail();
	Shot("03-sent");

	ChooseFromMainMenu(main, {"q"});
	ExpectExit(program);
}

}	// namespace
}	// namespace owltalk_e2e
