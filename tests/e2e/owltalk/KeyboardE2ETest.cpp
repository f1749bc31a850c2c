// OwlTalk without a pointer: every step below is X keys (xdotool key and
// type); windows get the keyboard focus as a window manager gives it to a
// window that opens. The first-run wizard to a logged-in main window,
// preferences opened and cancelled, the status and its description
// changed, a conversation opened from the list and a line sent.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

namespace owltalk_e2e {
namespace {

constexpr uint32_t kAla = 4100002;
const char* const kAlaLine = "Ala;Nowak;;Ala;;;4100002;\r\n";
const char* const kAlaTitle = "Ala (4100002)";
const char* const kLine = "Piszę bez myszy";
const char* const kDescription = "Tylko klawiatura";

class KeyboardE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kAla, "ala");
		server.SetPresence(kAla, 2);
		server.SetStoredContactList(kUser, kAlaLine);
	}

	// The focused field's text replaced by `text`, keys only.
	void Retype(const std::string& text)
	{
		ASSERT_TRUE(XDriver::Key({"End"}));
		std::vector<std::string> erase(30, "BackSpace");
		ASSERT_TRUE(XDriver::Key(erase));
		ASSERT_TRUE(XDriver::Type(text, 250));
	}

	// Presses `keys` and waits for the menu (or any window) they open; the
	// windows mapped before count for nothing.
	bool KeysOpenAWindow(const std::vector<std::string>& keys)
	{
		while (WaitForNewWindow(0) != 0) {
		}
		return XDriver::Key(keys) && WaitForNewWindow() != 0;
	}

	std::string Focused(const std::string& title)
	{
		std::string window = XDriver::WaitForWindow(title);
		EXPECT_FALSE(window.empty()) << title;
		if (!window.empty())
			EXPECT_TRUE(XDriver::Focus(window));
		return window;
	}
};

TEST_F(KeyboardE2ETest, WizardLoginPreferencesStatusDescriptionAndAConversation)
{
	testing_support::Watchdog watchdog(280, "keyboard e2e test");
	OwlTalkProcess& program = Start();

	// The wizard: Return is Next on each page; the form's first field has
	// the keyboard as the page shows, Tab walks the others.
	Focused("Profile Wizard");
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	Retype("Próba");
	ASSERT_TRUE(XDriver::Key({"Tab"}));
	Retype(std::to_string(kUser));
	ASSERT_TRUE(XDriver::Key({"Tab"}));
	Retype(kPassword);
	Shot("01-wizard-form");
	ASSERT_TRUE(XDriver::Key({"Return"}));

	// The main window; F10 opens its menu, the preferences take the
	// server's address (Tab to the field), Return is OK.
	std::string main = Focused("Próba");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	Shot("02-main-window");
	ASSERT_TRUE(KeysOpenAWindow({"F10"})) << "F10 opened no menu";
	Shot("03-menu-by-f10");
	// Opened from the keyboard, the menu has its first item ("Profiles")
	// chosen already: one "p" moves on to "Preferences".
	ChooseByLetters({"p"});
	Focused("Preferences");
	// The number has the keyboard as it opens: two Tabs to the server.
	ASSERT_TRUE(XDriver::Key({"Tab", "Tab"}));
	Retype("127.0.0.1");
	ASSERT_TRUE(XDriver::Key({"Tab"}));
	Retype(std::to_string(fServer->Port()));
	Shot("04-preferences");
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(XDriver::WaitForWindowGone("Preferences")) << program.TraceTail();

	// Opened again (Alt+M this time) and cancelled with Escape: the change
	// typed is not kept (the login below goes to the address set above).
	XDriver::Focus(main);
	ASSERT_TRUE(KeysOpenAWindow({"alt+m"})) << "Alt+M opened no menu";
	ChooseByLetters({"p"});
	Focused("Preferences");
	ASSERT_TRUE(XDriver::Key({"Tab", "Tab", "Tab"}));
	Retype("10.9.8.7");
	Shot("05-preferences-changed");
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	ASSERT_TRUE(XDriver::WaitForWindowGone("Preferences")) << program.TraceTail();

	// The status field: Shift+Tab reaches it (the last control), space
	// opens its menu, "a" and Return log in.
	XDriver::Focus(main);
	ASSERT_TRUE(XDriver::Key({"shift+Tab"}));
	Shot("06-status-focused");
	ASSERT_TRUE(KeysOpenAWindow({"space"})) << "the status menu did not open";
	ChooseByLetters({"a"});
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	EXPECT_TRUE(WaitForPresence(kUser, 2, "")) << program.TraceTail();
	std::string imported = XDriver::WaitForWindow("List", 15);
	if (!imported.empty()) {
		XDriver::Focus(imported);
		ASSERT_TRUE(XDriver::Key({"Return"}));
		EXPECT_TRUE(XDriver::WaitForWindowGone("List"));
	}
	Shot("07-logged-in");

	// The description: the dialog from the status menu (the status field
	// keeps the focus), its text box has the keyboard as it opens, Return
	// is Change.
	XDriver::Focus(main);
	ASSERT_TRUE(KeysOpenAWindow({"space"})) << "the status menu did not open";
	ChooseByLetters({"d"});
	Focused("Change description");
	ASSERT_TRUE(XDriver::Type(kDescription, 250));
	Shot("08-description");
	ASSERT_TRUE(XDriver::Key({"Return"}));
	EXPECT_TRUE(WaitForPresence(kUser, 4, kDescription)) << program.TraceTail();

	// A conversation: Tab to the list, Down to Ala, Return opens her
	// conversation, whose field has the focus; Return sends the line.
	XDriver::Focus(main);
	ASSERT_TRUE(XDriver::Key({"Tab", "Down", "Return"}));
	Focused(kAlaTitle);
	ASSERT_TRUE(XDriver::Type(kLine, 250));
	ASSERT_TRUE(XDriver::Key({"Return"}));
	ASSERT_TRUE(WaitForMessages(1)) << program.TraceTail();
	EXPECT_EQ(Messages()[0].to, kAla);
	EXPECT_EQ(Messages()[0].text, kLine);
	Shot("09-line-sent");

	// The row menu from the keyboard: Shift+F10 on the selected row.
	XDriver::Focus(main);
	ASSERT_TRUE(KeysOpenAWindow({"shift+F10"})) << "Shift+F10 opened no row menu";
	Shot("10-row-menu");
	ASSERT_TRUE(XDriver::Key({"Escape"}));

	// Quit from the menu.
	ASSERT_TRUE(KeysOpenAWindow({"F10"}));
	ChooseByLetters({"q"});
	ExpectExit(program);
}

}	// namespace
}	// namespace owltalk_e2e
