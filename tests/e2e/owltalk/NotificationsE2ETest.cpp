// The installed OwlTalk on a private session bus with our own notification
// daemon: a message from a contact to a conversation without the focus
// raises a desktop notification with the contact's name and the text, sent
// by the program as it runs for a user (the main window's notifier, handed
// to the conversation window the controller opens). Without a daemon on the
// bus the conversation goes on as before.
//
// The controller brings a conversation window to the front as a message
// arrives; its notification is sent first and taken away as the window gets
// the focus. The test moves the focus to the main window before the
// message; nothing tells it when the conversation window has heard that,
// so a message shown before is sent again (a few times at most).

#include "tests/e2e/owltalk/OwlTalkE2E.h"
#include "tests/support/notifyserver/NotificationBus.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kEwa = 4100031;
const std::string kIncoming = "Czy wpadniesz dzi\xc5\x9b na herbat\xc4\x99?";

class NotificationsE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kEwa, "ewa");
		server.SetPresence(kEwa, 2);
	}

	// Logs the profile in on the bus; the conversation window the message
	// opens.
	std::string IncomingMessage(OwlTalkProcess** started)
	{
		ProfileRequest profile;
		profile.profileName = "Zofia";
		profile.uin = kUser;
		profile.password = kPassword;
		profile.firstContact = kEwa;
		profile.contacts = 1;
		MakeProfile(profile);
		OwlTalkProcess& program = Start({std::string("DBUS_SESSION_BUS_ADDRESS=")
			+ std::getenv("DBUS_SESSION_BUS_ADDRESS")});
		*started = &program;
		fMain = XDriver::WaitForWindow("Zofia");
		EXPECT_FALSE(fMain.empty()) << program.TraceTail();
		EXPECT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
		EXPECT_NE(fServer->SendMessage(kEwa, kUser, kIncoming), 0u);
		std::string chat = XDriver::WaitForConversation(Name() + " (" + std::to_string(kEwa) + ")");
		EXPECT_FALSE(chat.empty()) << program.TraceTail();
		EXPECT_TRUE(program.WaitForTrace("ChatWindow::MessageReceived( SHOW_MESSAGE )"))
			<< program.TraceTail();
		fShownTraces = program.Traces().rfind("ChatWindow::MessageReceived( SHOW_MESSAGE )")
			+ 1;
		return chat;
	}

	// A message from Ewa with the main window focused, until one is shown
	// without the focus: true once `shown` says so.
	bool UnfocusedMessage(OwlTalkProcess& program, const std::string& main,
		const std::function<bool(const std::string& text)>& shown)
	{
		for (int attempt = 1; attempt <= 5; attempt++) {
			if (!XDriver::Focus(main))
				return false;
			std::string text = "Halo " + std::to_string(attempt);
			if (fServer->SendMessage(kEwa, kUser, text) == 0)
				return false;
			if (!program.WaitForTrace("ChatWindow::MessageReceived( SHOW_MESSAGE )", 20,
					fShownTraces))
				return false;
			fShownTraces = program.Traces().rfind("ChatWindow::MessageReceived( SHOW_MESSAGE )")
				+ 1;
			if (shown(text))
				return true;
		}
		return false;
	}

	static std::string Name()
	{
		return ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0) + " 1";
	}

	NotificationBus fBus;
	size_t fShownTraces = 0;
	std::string fMain;
};

}  // namespace


TEST_F(NotificationsE2ETest, AMessage_RaisesANotificationWithTheNameAndTheText)
{
	testing_support::Watchdog watchdog(200, "notifications e2e test");
	ASSERT_TRUE(fBus.Start());
	ASSERT_TRUE(fBus.StartDaemon()) << fBus.Log();
	OwlTalkProcess* program = nullptr;
	std::string chat = IncomingMessage(&program);
	ASSERT_FALSE(chat.empty());
	Notified notified;
	ASSERT_TRUE(UnfocusedMessage(*program, fMain, [&](const std::string& text) {
		// Skips one of an earlier message, whose window was quicker.
		while (fBus.WaitForNotify(&notified, 5)) {
			if (notified.body == text)
				return true;
		}
		return false;
	})) << fBus.Log() << program->TraceTail();
	EXPECT_EQ(notified.app, "OwlTalk");
	EXPECT_EQ(notified.summary, Name());
	EXPECT_EQ(notified.actions, "default=Open,reply=Reply");
	EXPECT_EQ(notified.hints, "category=im.received,desktop-entry=OwlTalk");
	Shot("01-conversation");
}


TEST_F(NotificationsE2ETest, NoDaemon_TheConversationGoesOn)
{
	testing_support::Watchdog watchdog(200, "notifications e2e test");
	ASSERT_TRUE(fBus.Start());
	OwlTalkProcess* program = nullptr;
	std::string chat = IncomingMessage(&program);
	ASSERT_FALSE(chat.empty());
	// Told once on standard error; the window goes on.
	ASSERT_TRUE(UnfocusedMessage(*program, fMain, [&](const std::string&) {
		return program->WaitForTrace("no notification shown", 5);
	})) << program->TraceTail();
	// A reply goes out: the conversation window answers the keyboard.
	WindowGeometry geometry = XDriver::Geometry(chat);
	ASSERT_TRUE(XDriver::Click(chat, geometry.width / 2, geometry.height - 12));
	ASSERT_TRUE(XDriver::Type("Tak"));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(WaitForMessages(1)) << program->TraceTail();
	EXPECT_EQ(Messages()[0].text, "Tak");
}

}  // namespace owltalk_e2e
