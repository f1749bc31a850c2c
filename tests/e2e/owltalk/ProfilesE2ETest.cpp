// Profiles, on the installed OwlTalk under X: a switch from the main window's
// "Profiles" menu logs the first account out and the second one in; "New…"
// there opens the wizard, and cancelling it leaves the user with the profile
// chooser, from which a profile opens again. A first run whose wizard is
// cancelled leaves the chooser too.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

namespace owltalk_e2e {
namespace {

constexpr uint32_t kSecondUser = 4100011;

class ProfilesE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kSecondUser, "drugie");
	}
};

TEST_F(ProfilesE2ETest, SwitchFromTheMenuAndTheChooserAfterACancelledWizard)
{
	testing_support::Watchdog watchdog(280, "profiles e2e test");
	ProfileRequest bartek;
	bartek.profileName = "Bartek";
	bartek.uin = kSecondUser;
	bartek.password = "drugie";
	bartek.contacts = 5;
	MakeProfile(bartek, false);
	ProfileRequest anna;
	anna.profileName = "Anna";
	anna.uin = kUser;
	anna.password = kPassword;
	anna.contacts = 3;
	MakeProfile(anna, true);

	OwlTalkProcess& program = Start();
	std::string main = XDriver::WaitForWindow("Anna");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	Shot("01-anna");

	// Menu > Profiles > Bartek.
	ChooseProfile(main, "b");
	std::string second = XDriver::WaitForWindow("Bartek");
	ASSERT_FALSE(second.empty()) << program.TraceTail();
	EXPECT_TRUE(fServer->WaitForLogout(kUser, 20s));
	EXPECT_TRUE(fServer->WaitForLogin(kSecondUser, 20s)) << program.TraceTail();
	EXPECT_TRUE(XDriver::WaitForWindowGone("Anna"));
	Shot("02-switched-to-bartek");

	// Menu > Profiles > New…: the wizard, cancelled.
	ChooseProfile(main = second, "n");
	std::string wizard = XDriver::WaitForWindow("Profile Wizard");
	ASSERT_FALSE(wizard.empty()) << program.TraceTail();
	EXPECT_TRUE(fServer->WaitForLogout(kSecondUser, 20s));
	Shot("03-wizard");
	ASSERT_TRUE(XDriver::Click(wizard, 40, 262));

	// The chooser lists both profiles; Anna (first by name) opens.
	std::string chooser = XDriver::WaitForWindow("OwlTalk profiles");
	ASSERT_FALSE(chooser.empty()) << program.TraceTail();
	Shot("04-chooser");
	ASSERT_TRUE(XDriver::DoubleClick(chooser, 80, 44));
	main = XDriver::WaitForWindow("Anna");
	ASSERT_FALSE(main.empty()) << program.TraceTail();
	EXPECT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
	Shot("05-anna-again");

	ChooseFromMainMenu(main, {"q"});
	ExpectExit(program);
}

}	// namespace
}	// namespace owltalk_e2e

namespace owltalk_e2e {
namespace {

// The first run with the wizard cancelled: the chooser (no profile to open
// yet) is what the user has left, and its "Quit" ends the program.
TEST_F(OwlTalkE2ETest, FirstRunWizardCancelledLeavesTheChooser)
{
	testing_support::Watchdog watchdog(120, "cancelled first run e2e test");
	OwlTalkProcess& program = Start();
	std::string wizard = XDriver::WaitForWindow("Profile Wizard");
	ASSERT_FALSE(wizard.empty()) << program.TraceTail();
	ASSERT_TRUE(XDriver::Click(wizard, 40, 262));
	std::string chooser = XDriver::WaitForWindow("OwlTalk profiles");
	ASSERT_FALSE(chooser.empty()) << program.TraceTail();
	EXPECT_TRUE(XDriver::VisibleWindows("Profile Wizard").empty());
	Shot("01-chooser-without-profiles");
	ASSERT_TRUE(XDriver::Click(chooser, 45, 238));
	ExpectExit(program);
	EXPECT_EQ(fServer->ConnectionCount(), 0u);
}

}	// namespace
}	// namespace owltalk_e2e
