// OwlTalk on a screen of twice the density (QT_SCALE_FACTOR=2): the main
// window twice the size of the same window at 1×, and the frames kept in
// the profile in the same logical units (a start at 1× after it opens the
// window as before). Screenshots of the main window, a conversation and the
// preferences at 2× are kept for a person to look at.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

#include <algorithm>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kEwa = 4100030;

class HighDpiE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kEwa, "ewa");
		server.SetPresence(kEwa, 4, "Na spacerze");
	}

	WindowGeometry MainWindow(OwlTalkProcess& program, std::string* window)
	{
		*window = XDriver::WaitForWindow("Zofia");
		EXPECT_FALSE(window->empty()) << program.TraceTail();
		return window->empty() ? WindowGeometry{} : XDriver::Geometry(*window);
	}

	// F10 in the window, waiting for the menu it opens (windows mapped
	// before count for nothing).
	void OpenMenu(const std::string& window)
	{
		while (WaitForNewWindow(0) != 0) {
		}
		ASSERT_TRUE(XDriver::Focus(window));
		ASSERT_TRUE(XDriver::Key({"F10"}));
		ASSERT_NE(WaitForNewWindow(), 0u) << "F10 opened no menu";
	}

	void Quit(OwlTalkProcess& program, const std::string& window)
	{
		OpenMenu(window);
		ChooseByLetters({"q"});
		ExpectExit(program);
	}
};

TEST_F(HighDpiE2ETest, TwiceTheSizeAtTwiceTheDensity_FramesStayLogical)
{
	testing_support::Watchdog watchdog(280, "high dpi e2e test");
	ProfileRequest profile;
	profile.profileName = "Zofia";
	profile.uin = kUser;
	profile.password = kPassword;
	profile.firstContact = kEwa;
	profile.contacts = 1;
	MakeProfile(profile);

	std::string window;
	OwlTalkProcess& plain = Start();
	WindowGeometry normal = MainWindow(plain, &window);
	ASSERT_GT(normal.width, 0);
	Shot("01-main-window-1x");
	Quit(plain, window);

	OwlTalkProcess& doubled = Start({"QT_SCALE_FACTOR=2"});
	WindowGeometry large = MainWindow(doubled, &window);
	// Twice the size, as far as the screen (1280 x 1024) allows: a window
	// taller than the screen is fitted to it, so that the status field at
	// its foot stays in sight.
	constexpr int kScreenHeight = 1024;
	EXPECT_EQ(large.width, 2 * normal.width);
	EXPECT_EQ(large.height, std::min(2 * normal.height, kScreenHeight));
	EXPECT_LE(large.y + large.height, kScreenHeight);
	ASSERT_TRUE(fServer->WaitForLogin(kUser, 20s)) << doubled.TraceTail();
	EXPECT_TRUE(doubled.WaitForTrace("UPDATE_LIST")) << doubled.TraceTail();
	Shot("02-main-window-2x");

	ASSERT_NE(fServer->SendMessage(kEwa, kUser, "Zażółć gęślą jaźń"), 0u);
	std::string title = ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0)
		+ " 1 (" + std::to_string(kEwa) + ")";
	ASSERT_FALSE(XDriver::WaitForConversation(title).empty()) << doubled.TraceTail();
	Shot("03-conversation-2x");

	OpenMenu(window);
	ChooseByLetters({"p"});
	std::string preferences = XDriver::WaitForWindow("Preferences");
	ASSERT_FALSE(preferences.empty()) << doubled.TraceTail();
	Shot("04-preferences-2x");
	ASSERT_TRUE(XDriver::Focus(preferences));
	ASSERT_TRUE(XDriver::Key({"Escape"}));
	ASSERT_TRUE(XDriver::WaitForWindowGone("Preferences"));
	Quit(doubled, window);

	// What the 2× run kept is in logical units: at 1× the window is as it
	// was.
	OwlTalkProcess& again = Start();
	WindowGeometry after = MainWindow(again, &window);
	EXPECT_EQ(after.width, normal.width);
	EXPECT_EQ(after.height, normal.height);
	EXPECT_EQ(after.x, normal.x);
	EXPECT_EQ(after.y, normal.y);
	Quit(again, window);
}

}	// namespace
}	// namespace owltalk_e2e
