// The first run as a person lives it, on the installed OwlTalk under X: the
// wizard makes a profile, the preferences point it at the GG test server,
// "Available" logs in and imports the server's contact list, a contact comes
// online, a message arrives and is answered with Polish letters, the tray
// menu's "Be right back" and then the description dialog set the status
// (in this order, as "Be right back" clears the description),
// "Quit" ends the program. The next start logs in busy with the description
// at once, with the contact list as it was.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

#include <fstream>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kAla = 4100002;
const char* const kAlaLine = "Ala;Nowak;;Ala;;;4100002;\r\n";
const char* const kAlaTitle = "Ala (4100002)";
const char* const kGreeting = "Cześć! Masz chwilę?";
const char* const kAnswer = "Tak, już piszę: zażółć gęślą jaźń";
const char* const kDescription = "Gotuję żurek";

class FirstRunE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kAla, "ala");
		server.SetStoredContactList(kUser, kAlaLine);
	}
};

TEST_F(FirstRunE2ETest, WizardPreferencesChatStatusQuitAndTheNextStart)
{
	testing_support::Watchdog watchdog(280, "first run e2e test");
	OwlTalkProcess& first = Start();

	// The wizard: Next, Next, the form, Finish.
	std::string wizard = XDriver::WaitForWindow("Profile Wizard");
	ASSERT_FALSE(wizard.empty()) << first.TraceTail();
	Shot("01-wizard");
	ASSERT_TRUE(XDriver::Click(wizard, 305, 262));
	ASSERT_TRUE(XDriver::Click(wizard, 305, 262));
	TypeInto(wizard, 230, 97, "Próba");
	TypeInto(wizard, 230, 127, std::to_string(kUser));
	TypeInto(wizard, 230, 157, kPassword);
	Shot("02-wizard-form");
	ASSERT_TRUE(XDriver::Click(wizard, 305, 262));

	std::string main = XDriver::WaitForWindow("Próba");
	ASSERT_FALSE(main.empty()) << first.TraceTail();
	Shot("03-main-window");

	// The preferences: the server's address.
	ChooseFromMainMenu(main, {"p", "p"});
	std::string preferences = XDriver::WaitForWindow("Preferences");
	ASSERT_FALSE(preferences.empty()) << first.TraceTail();
	TypeInto(preferences, 200, 187, "127.0.0.1");
	TypeInto(preferences, 200, 217, std::to_string(fServer->Port()));
	Shot("04-preferences");
	ASSERT_TRUE(XDriver::Click(preferences, 400, 402));
	ASSERT_TRUE(XDriver::WaitForWindowGone("Preferences")) << first.TraceTail();

	// "Available": the login, and the server's list imported (with its
	// alert, answered).
	ChooseStatus(main, "a");
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << first.TraceTail();
	EXPECT_TRUE(WaitForPresence(kUser, 2, "")) << first.TraceTail();
	std::string imported = XDriver::WaitForWindow("List", 15);
	if (!imported.empty()) {
		Shot("05-list-imported");
		ASSERT_TRUE(XDriver::Key({"Return"}));
		EXPECT_TRUE(XDriver::WaitForWindowGone("List"));
	} else {
		ADD_FAILURE() << "no alert told of the imported list: " << first.TraceTail();
	}

	// Ala comes online.
	size_t before = first.TraceLength();
	ASSERT_TRUE(fServer->SetPresence(kAla, 4, "W ogródku"));
	EXPECT_TRUE(first.WaitForTrace("UPDATE_LIST", 15, before)) << first.TraceTail();
	Shot("06-contact-online");

	// A message arrives and is answered.
	ASSERT_NE(fServer->SendMessage(kAla, kUser, kGreeting), 0u);
	std::string chat = XDriver::WaitForConversation(kAlaTitle);
	ASSERT_FALSE(chat.empty()) << first.TraceTail();
	Shot("07-message-arrived");
	WindowGeometry chatGeometry = XDriver::Geometry(chat);
	ASSERT_TRUE(XDriver::ClickToFocus(chat, chatGeometry.width / 2, chatGeometry.height - 12));
	ASSERT_TRUE(XDriver::Type(kAnswer));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(WaitForMessages(1)) << first.TraceTail();
	EXPECT_EQ(Messages()[0].from, kUser);
	EXPECT_EQ(Messages()[0].to, kAla);
	EXPECT_EQ(Messages()[0].text, kAnswer);
	Shot("08-message-answered");

	// "Be right back" from the tray menu (the tray's own window on a bare
	// X display; its title is its tool tip).
	std::string tray = XDriver::WaitForWindow("OwlTalk: Available");
	ASSERT_FALSE(tray.empty()) << "no tray icon: " << first.TraceTail();
	ForgetMappedWindows();
	ASSERT_TRUE(XDriver::Click(tray, 8, 8, 3));
	ASSERT_TRUE(WaitForNewMenu()) << "the tray menu did not open";
	Shot("09-tray-menu");
	ChooseByLetters({"b"});
	EXPECT_TRUE(WaitForPresence(kUser, 3, "")) << first.TraceTail();
	EXPECT_FALSE(XDriver::WaitForWindow("OwlTalk: Be right back").empty());

	// The description dialog: busy (its choice for "Be right back") with a
	// description.
	ChooseStatus(main, "d");
	std::string dialog = XDriver::WaitForWindow("Change description");
	ASSERT_FALSE(dialog.empty()) << first.TraceTail();
	// Its second choice ("Be right back"), its text box, its Change.
	ASSERT_TRUE(XDriver::Click(dialog, 42, 38));
	ASSERT_TRUE(XDriver::Click(dialog, 240, 60));
	ASSERT_TRUE(XDriver::Type(kDescription));
	Shot("10-description");
	ASSERT_TRUE(XDriver::Click(dialog, 227, 132));
	EXPECT_TRUE(WaitForPresence(kUser, 5, kDescription)) << first.TraceTail();
	EXPECT_FALSE(XDriver::WaitForWindow("OwlTalk: Be right back, with description").empty());
	Shot("11-busy-with-description");

	// Quit from the menu.
	ChooseFromMainMenu(main, {"q"});
	ExpectExit(first);
	EXPECT_TRUE(fServer->WaitForLogout(kUser, 10s));

	// The next start: busy with the description at once, Ala in the list.
	OwlTalkProcess& second = Start();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << second.TraceTail();
	EXPECT_TRUE(WaitForPresence(kUser, 5, kDescription)) << second.TraceTail();
	main = XDriver::WaitForWindow("Próba");
	ASSERT_FALSE(main.empty()) << second.TraceTail();
	EXPECT_TRUE(second.WaitForTrace("UPDATE_LIST")) << second.TraceTail();
	Shot("12-next-start");
	std::ifstream list(fHome + "/settings/OwlTalk/Profiles/Próba/Userlist", std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
	EXPECT_EQ(text, kAlaLine);
	ChooseFromMainMenu(main, {"q"});
	ExpectExit(second);
}

}	// namespace
}	// namespace owltalk_e2e
