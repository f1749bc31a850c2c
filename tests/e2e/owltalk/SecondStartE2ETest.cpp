// A second start of OwlTalk while one runs with its main window hidden: the
// second one shows the first one's main window and ends; nothing logs in
// twice.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

namespace owltalk_e2e {
namespace {

TEST_F(OwlTalkE2ETest, SecondStartShowsTheHiddenMainWindowOfTheFirst)
{
	testing_support::Watchdog watchdog(200, "second start e2e test");
	ProfileRequest profile;
	profile.profileName = "Ukryty";
	profile.uin = kUser;
	profile.password = kPassword;
	profile.contacts = 2;
	profile.hideAtStart = true;
	MakeProfile(profile);

	OwlTalkProcess& first = Start();
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << first.TraceTail();
	ASSERT_TRUE(first.WaitForTrace("Profile Ukryty loaded.")) << first.TraceTail();
	EXPECT_TRUE(XDriver::VisibleWindows("Ukryty").empty()) << "the main window did not start hidden";
	Shot("01-hidden");

	OwlTalkProcess& second = Start();
	ExpectExit(second, 0);
	std::string main = XDriver::WaitForWindow("Ukryty");
	ASSERT_FALSE(main.empty()) << first.TraceTail();
	EXPECT_EQ(fServer->ConnectionCount(), 1u);
	EXPECT_FALSE(first.HasExited());
	Shot("02-shown-by-the-second-start");

	ChooseFromMainMenu(main, {"q"});
	ExpectExit(first);
}

}	// namespace
}	// namespace owltalk_e2e
