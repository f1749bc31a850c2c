// OwlTalk as a screen reader finds it: the installed program on a private
// session bus with AT-SPI's registry, read and worked from outside the
// process through pyatspi (atspi_probe.py). The wizard's fields and buttons
// by name, "Next" pressed and the fields typed into through AT-SPI, and the
// program going on to its main window; the main window's menu bar, status
// field and contact list, its rows named with their status and description,
// a row opened through AT-SPI.

#include "tests/e2e/owltalk/AccessibilityBus.h"
#include "tests/e2e/owltalk/OwlTalkE2E.h"


namespace owltalk_e2e {
namespace {

constexpr uint32_t kEwa = 4100020;   // online with a description
constexpr const char* kEwaDescription = "W pracy do 17";

class AccessibilityE2ETest : public OwlTalkE2ETest {
protected:
	void SetUp() override
	{
		OwlTalkE2ETest::SetUp();
		if (HasFatalFailure())
			return;
		fBus = std::make_unique<AccessibilityBus>(OwlTalkProcess::RuntimeOf(fHome) + "-atspi");
		ASSERT_TRUE(fBus->Start()) << "no private session bus with the AT-SPI registry";
	}

	void TearDown() override
	{
		OwlTalkE2ETest::TearDown();
		fBus.reset();
	}

	void SetUpAccounts(GGTestServer& server) override
	{
		for (uint32_t i = 0; i < 3; i++)
			server.AddAccount(kEwa + i, "kontakt");
		server.SetPresence(kEwa, 4, kEwaDescription);
	}

	// The probe's output; a failed probe fails the test.
	std::string Probe(const std::vector<std::string>& arguments)
	{
		std::string output;
		int status = fBus->Probe(arguments, &output);
		std::string joined;
		for (const std::string& argument : arguments)
			joined += " " + argument;
		EXPECT_EQ(status, 0) << "probe" << joined << "\n" << output;
		return output;
	}

	std::unique_ptr<AccessibilityBus> fBus;
};

TEST_F(AccessibilityE2ETest, Wizard_FieldsAndButtonsByName_NextPressedAndFieldsTyped)
{
	testing_support::Watchdog watchdog(280, "accessibility wizard e2e test");
	OwlTalkProcess& program = Start(fBus->Environment());
	ASSERT_FALSE(XDriver::WaitForWindow("Profile Wizard").empty()) << program.TraceTail();

	// The first page: the three buttons by name, "Next" the one to press.
	std::string tree = Probe({"tree", "Profile Wizard"});
	std::string next = ProbeLine(tree, "push button|Next");
	ASSERT_NE(next, "") << tree;
	EXPECT_TRUE(ProbeHas(ProbeField(next, 2), "enabled")) << next;
	EXPECT_TRUE(ProbeHas(ProbeField(next, 5), "Press")) << next;
	EXPECT_NE(ProbeLine(tree, "push button|Back"), "") << tree;
	EXPECT_NE(ProbeLine(tree, "push button|Cancel"), "") << tree;
	EXPECT_NE(ProbeField(ProbeLine(tree, "text|"), 4).find("Welcome in Profile Wizard"), std::string::npos)
		<< tree;
	Shot("01-wizard");

	// "Next" through the action interface: the choice, then the form.
	Probe({"do", "Profile Wizard", "push button", "Next", "Press"});
	std::string choice = Probe({"wait", "Profile Wizard", "radio button",
		"Configure an existing account"});
	EXPECT_TRUE(ProbeHas(ProbeField(choice, 2), "checked")) << choice;
	Probe({"do", "Profile Wizard", "push button", "Next", "Press"});
	std::string name = Probe({"wait", "Profile Wizard", "text", "Profile name:"});
	EXPECT_EQ(ProbeField(name, 4), "New") << name;
	EXPECT_TRUE(ProbeHas(ProbeField(name, 2), "editable")) << name;
	Shot("02-wizard-form");

	// The fields typed into through the editable text interface.
	Probe({"type", "Profile Wizard", "text", "Profile name:", "Próba"});
	Probe({"type", "Profile Wizard", "text", "Number:", std::to_string(kUser)});
	Probe({"type", "Profile Wizard", "password text", "Password:", kPassword});
	tree = Probe({"tree", "Profile Wizard"});
	EXPECT_EQ(ProbeField(ProbeLine(tree, "text|Profile name:"), 4), "Próba") << tree;
	EXPECT_EQ(ProbeField(ProbeLine(tree, "text|Number:"), 4), std::to_string(kUser)) << tree;
	// A password reads as bullets, never as itself.
	std::string password = ProbeLine(tree, "password text|Password:");
	EXPECT_EQ(ProbeField(password, 4).find(kPassword), std::string::npos) << password;
	EXPECT_NE(ProbeField(password, 4), "") << password;
	Shot("03-wizard-typed");

	// "Finish": the profile is made and its main window opens.
	Probe({"do", "Profile Wizard", "push button", "Finish", "Press"});
	ASSERT_FALSE(XDriver::WaitForWindow("Próba").empty()) << program.TraceTail();
	Probe({"gone", "Profile Wizard"});
	Probe({"wait", "Próba", "list", "Contacts"});
	Shot("04-main-window");
}

TEST_F(AccessibilityE2ETest, MainWindow_MenuBarStatusFieldAndContactRows)
{
	testing_support::Watchdog watchdog(280, "accessibility main window e2e test");
	ProfileRequest profile;
	profile.profileName = "Zofia";
	profile.uin = kUser;
	profile.password = kPassword;
	profile.firstContact = kEwa;
	profile.contacts = 3;
	MakeProfile(profile);
	OwlTalkProcess& program = Start(fBus->Environment());
	std::string main = XDriver::WaitForWindow("Zofia");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();

	std::string ewa = ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0) + " 1";
	// The row of the contact online tells its status and description.
	Probe({"wait", "Zofia", "list item", ewa, std::string("description~") + kEwaDescription});
	std::string tree = Probe({"tree", "Zofia", "10"});
	Shot("01-main-window");

	std::string bar = ProbeLine(tree, "menu bar|");
	ASSERT_NE(bar, "") << tree;
	std::string status = ProbeLine(tree, "combo box|Status:");
	ASSERT_NE(status, "") << tree;
	EXPECT_EQ(ProbeField(status, 3), "Available") << status;
	EXPECT_TRUE(ProbeHas(ProbeField(status, 5), "ShowMenu")) << status;
	std::string list = ProbeLine(tree, "list|Contacts");
	ASSERT_NE(list, "") << tree;

	std::string row = ProbeLine(tree, "list item|" + ewa);
	ASSERT_NE(row, "") << tree;
	EXPECT_EQ(ProbeField(row, 3), std::string("Available, ") + kEwaDescription) << row;
	EXPECT_TRUE(ProbeHas(ProbeField(row, 2), "selectable")) << row;
	EXPECT_FALSE(ProbeHas(ProbeField(row, 2), "selected")) << row;
	for (uint32_t i = 1; i < 3; i++) {
		std::string other = ProfileMaker::ContactName(i) + " " + ProfileMaker::ContactSurname(i)
			+ " " + std::to_string(i + 1);
		std::string line = ProbeLine(tree, "list item|" + other);
		EXPECT_NE(line, "") << other << "\n" << tree;
		EXPECT_EQ(ProbeField(line, 3), "Not available") << line;
	}

	// F10 opens the menu bar's menu: the pop-up is on the bus as a menu of
	// its items, by name, the highlighted one focused; its opening and the
	// highlight moving on Down are announced as focus, as a screen reader
	// hears them.
	FILE* listener = fBus->StartProbe({"focus", "menu item", "Profiles", "menu item",
		"Userlist"});
	ASSERT_NE(listener, nullptr);
	char ready[64] = "";
	ASSERT_NE(fgets(ready, sizeof(ready), listener), nullptr);
	EXPECT_STREQ(ready, "listening\n");
	ASSERT_TRUE(XDriver::Focus(main));
	ASSERT_TRUE(XDriver::Key({"F10"}));
	Probe({"wait", "Menu", "menu item", "Profiles", "state=focused"});
	std::string menu = Probe({"tree", "Menu"});
	Shot("02-menu-by-f10");
	EXPECT_NE(ProbeLine(menu, "popup menu|Menu"), "") << menu;
	std::string profiles = ProbeLine(menu, "menu item|Profiles");
	EXPECT_TRUE(ProbeHas(ProbeField(profiles, 2), "selected")) << profiles;
	for (const char* name : {"Userlist", "Preferences", "About…", "Quit"}) {
		std::string item = ProbeLine(menu, std::string("menu item|") + name);
		EXPECT_NE(item, "") << name << "\n" << menu;
		EXPECT_TRUE(ProbeHas(ProbeField(item, 2), "enabled")) << item;
		EXPECT_FALSE(ProbeHas(ProbeField(item, 2), "focused")) << item;
	}
	ASSERT_TRUE(XDriver::Key({"Down"}));
	std::string userlist = Probe({"wait", "Menu", "menu item", "Userlist", "state=focused"});
	EXPECT_TRUE(ProbeHas(ProbeField(userlist, 2), "selected")) << userlist;
	EXPECT_FALSE(ProbeHas(ProbeField(Probe({"wait", "Menu", "menu item", "Profiles"}), 2), "focused"));
	std::string announced;
	EXPECT_EQ(AccessibilityBus::FinishProbe(listener, &announced), 0) << announced;
	EXPECT_NE(announced.find("focus menu item|Profiles\n"), std::string::npos) << announced;
	EXPECT_LT(announced.find("focus menu item|Profiles\n"),
		announced.find("focus menu item|Userlist\n")) << announced;
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	Probe({"gone", "Menu"});

	// The row's menu (Shift+F10 on the selected row of the focused list) is
	// named after the contact.
	Probe({"do", "Zofia", "list", "Contacts", "SetFocus"});
	Probe({"do", "Zofia", "list item", ewa, "SetFocus"});
	Probe({"wait", "Zofia", "list item", ewa, "state=selected"});
	ASSERT_TRUE(XDriver::Focus(main));
	ASSERT_TRUE(XDriver::Key({"shift+F10"}));
	Probe({"wait", ewa, "menu item", "Edit"});
	std::string rowMenu = Probe({"tree", ewa});
	EXPECT_NE(ProbeLine(rowMenu, "popup menu|" + ewa), "") << rowMenu;
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	Probe({"gone", ewa});

	// Selecting a row through AT-SPI selects it; pressing it opens the
	// conversation.
	Probe({"do", "Zofia", "list item", ewa, "SetFocus"});
	Probe({"wait", "Zofia", "list item", ewa, "state=selected"});
	Probe({"do", "Zofia", "list item", ewa, "Press"});
	std::string title = ewa + " (" + std::to_string(kEwa) + ")";
	ASSERT_FALSE(XDriver::WaitForWindow(title).empty()) << program.TraceTail();
	std::string chat = Probe({"tree", title});
	EXPECT_NE(chat.find("text|"), std::string::npos) << chat;
	Shot("03-conversation");
}

}	// namespace
}	// namespace owltalk_e2e
