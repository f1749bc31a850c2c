// OTDeskbar in a window of this process on the offscreen display, talking
// to the stand-in application (another process with OwlTalk's signature)
// through the application's socket: what it draws, what its menus send,
// what it does without the application, and its archive.

#include "deskbar/OTDeskbar.h"

#include "catalogue/Messages.h"
#include "ui/widgets/GaduMenuItem.h"
#include "tests/platform/interface/InterfaceTestSupport.h"

#include "TrayFixture.h"
#include "TrayPictures.h"

#include <Menu.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <Message.h>
#include <Messenger.h>
#include <PopUpMenu.h>
#include <Window.h>
#include <WindowTesting.h>

#include <cmath>
#include <functional>

namespace {

const char* const kSignature = "application/x-vnd.OwlTalk";
constexpr rgb_color kTray = {40, 90, 160, 255};
constexpr uint32_t kTrayPixel = 0xff285aa0;

class OTDeskbarTest : public TrayFixture {
protected:
	void TearDown() override
	{
		EXPECT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
		if (fWindow != nullptr && fWindow->Lock())
			fWindow->Quit();
		TrayFixture::TearDown();
	}

	// The replicant in a 16 x 16 window on a tray of kTray, pulsing fast.
	void MakeReplicant()
	{
		fWindow = new BWindow(BRect(300, 200, 315, 215), "tray", B_NO_BORDER_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, B_AVOID_FOCUS);
		BView* tray = new BView(fWindow->Bounds(), "tray", B_FOLLOW_ALL, 0);
		tray->SetViewColor(kTray);
		fWindow->AddChild(tray);
		fView = static_cast<OTDeskbar*>(instantiate_deskbar_item());
		tray->AddChild(fView);
		fWindow->SetPulseRate(50000);
		fWindow->Show();
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	}

	// Waits until the window shows `picture` on the tray (the pulse redraws).
	bool WaitForPicture(const char* name, std::string* why)
	{
		std::unique_ptr<BBitmap> picture = LoadPicture(TRAY_TEST_APP, name);
		if (!picture) {
			*why = "no picture";
			return false;
		}
		for (int round = 0; round < 100; round++) {
			WindowTesting::WaitForIdle(fWindow);
			std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
			int compared = 0;
			why->clear();
			if (frame && CountMismatches(picture.get(), [&](int x, int y) {
					rgb_color color = WindowTesting::PixelAt(frame.get(), x, y);
					return 0xff000000 | (uint32_t(color.red) << 16)
						| (uint32_t(color.green) << 8) | color.blue;
				}, kTrayPixel, &compared, why) == 0 && compared > 100) {
				return true;
			}
			snooze(20000);
		}
		return false;
	}

	template <typename Read>
	auto Locked(Read read)
	{
		EXPECT_TRUE(fWindow->Lock());
		auto value = read();
		fWindow->Unlock();
		return value;
	}

	// A secondary click on the icon; the menu it opens, shown.
	BWindow* OpenMenu(BPopUpMenu** menu)
	{
		*menu = Locked([&] { return fView->CurrentMenu(); });
		EXPECT_EQ(WindowTesting::Click(fWindow, BPoint(8, 8), B_SECONDARY_MOUSE_BUTTON), B_OK);
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(*menu);
		if (menuWindow != nullptr) {
			EXPECT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
		}
		return menuWindow;
	}

	void Choose(BWindow* menuWindow, BPopUpMenu* menu, const char* label)
	{
		BMenuItem* item = menu->FindItem(label);
		ASSERT_NE(item, nullptr) << label;
		BRect frame = item->Frame();
		BPoint middle(std::floor((frame.left + frame.right) / 2),
			std::floor((frame.top + frame.bottom) / 2));
		ASSERT_EQ(WindowTesting::MouseMove(menuWindow, middle), B_OK);
		ASSERT_EQ(WindowTesting::Click(menuWindow, middle), B_OK);
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	}

	void Post(uint32 what, int16* status = nullptr)
	{
		BMessage message(what);
		if (status != nullptr)
			message.AddInt16("iStatus", *status);
		ASSERT_EQ(BMessenger(fView).SendMessage(&message), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	}

	BWindow* fWindow = nullptr;
	OTDeskbar* fView = nullptr;
};


TEST_F(OTDeskbarTest, WithTheApplication_MenusSendTheirCodesAndDismissSendsNothing)
{
	TrayProcess application;
	StartApplication(&application);
	MakeReplicant();
	ASSERT_TRUE(application.WaitFor("got 0037")) << application.Log();
	std::string why;
	EXPECT_TRUE(WaitForPicture("offline", &why)) << why;

	// No profile yet: the short menu; Escape closes it and nothing is sent,
	// so the next thing the application gets is the primary click's.
	BPopUpMenu* menu = nullptr;
	BWindow* menuWindow = OpenMenu(&menu);
	ASSERT_NE(menuWindow, nullptr);
	EXPECT_STREQ(menu->Name(), "OTDeskbarMenuNotSelected");
	EXPECT_EQ(menu->CountItems(), 4);
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1b"), B_OK);
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	ASSERT_EQ(WindowTesting::Click(fWindow, BPoint(8, 8)), B_OK);
	std::string line;
	ASSERT_TRUE(application.WaitFor("got ", &line)) << application.Log();
	EXPECT_EQ(line, "got 0035");

	// "Change profile" goes to the application as PROFILE_SELECT.
	menuWindow = OpenMenu(&menu);
	ASSERT_NE(menuWindow, nullptr);
	Choose(menuWindow, menu, "Change profile");
	ASSERT_TRUE(application.WaitFor("got ", &line));
	EXPECT_EQ(line, "got 0092");

	// A profile is open: the full menu, its icons the pictures, and a choice
	// sends its code.
	Post(PROFILE_SELECTED);
	menuWindow = OpenMenu(&menu);
	ASSERT_NE(menuWindow, nullptr);
	EXPECT_STREQ(menu->Name(), "OTDeskbarMenuSelected");
	EXPECT_EQ(menu->CountItems(), 8);
	Choose(menuWindow, menu, "Be right back");
	ASSERT_TRUE(application.WaitFor("got ", &line));
	EXPECT_EQ(line, "got 0020");

	Post(PROFILE_NOT_SELECTED);
	EXPECT_STREQ(Locked([&] { return fView->CurrentMenu()->Name(); }),
		"OTDeskbarMenuNotSelected");
}


TEST_F(OTDeskbarTest, StatusMessages_PickTheIconAtTheNextPulse)
{
	TrayProcess application;
	StartApplication(&application);
	MakeReplicant();
	struct Case {
		int16 status;
		const char* picture;
	};
	const Case cases[] = {
		{4, "online_d"}, {2, "online"}, {3, "busy"}, {5, "busy_d"}, {20, "invisible"},
		{22, "invisible_d"}, {21, "offline_d"}, {1, "offline"}, {4, "online_d"},
		// Not a status: the icon stays.
		{6, "online_d"}, {0, "online_d"},
	};
	for (const Case& test : cases) {
		int16 status = test.status;
		Post(OTDESKBAR_CHSTATE, &status);
		std::string why;
		EXPECT_TRUE(WaitForPicture(test.picture, &why)) << test.status << ": " << why;
	}
	// The status in another width is not found: the icon stays.
	BMessage wide(OTDESKBAR_CHSTATE);
	wide.AddInt32("iStatus", 2);
	ASSERT_EQ(BMessenger(fView).SendMessage(&wide), B_OK);
	std::string why;
	EXPECT_TRUE(WaitForPicture("online_d", &why)) << why;
}


TEST_F(OTDeskbarTest, UnreadMessages_MarkThePictureAndTheClickOpensTheOldest)
{
	TrayProcess application;
	StartApplication(&application);
	MakeReplicant();
	auto markShown = [&](bool wanted) {
		for (int round = 0; round < 100; round++) {
			WindowTesting::WaitForIdle(fWindow);
			std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
			if (frame) {
				rgb_color dot = WindowTesting::PixelAt(frame.get(), 11, 3);
				bool red = dot.red == OTDeskbar::kUnreadDot.red
					&& dot.green == OTDeskbar::kUnreadDot.green
					&& dot.blue == OTDeskbar::kUnreadDot.blue;
				if (red == wanted)
					return true;
			}
			snooze(20000);
		}
		return false;
	};
	BMessage unread(OTDESKBAR_CHSTATE);
	unread.AddInt16("iStatus", 2);
	unread.AddInt32("iUnread", 2);
	ASSERT_EQ(BMessenger(fView).SendMessage(&unread), B_OK);
	EXPECT_TRUE(markShown(true));
	EXPECT_TRUE(Locked([&] { return fView->NeedsAttention(); }));
	EXPECT_STREQ(Locked([&] { return BString(fView->ToolTipText()); }).String(),
		"OwlTalk: Available \u2014 2 unread messages");
	// Outside the mark, the status picture.
	std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
	std::unique_ptr<BBitmap> online = LoadPicture(TRAY_TEST_APP, "online");
	ASSERT_TRUE(frame && online);
	rgb_color corner = WindowTesting::PixelAt(frame.get(), 2, 13);
	uint32_t expected = PicturePixel(online.get(), 2, 13);
	if (expected >> 24 == 255) {
		EXPECT_EQ((uint32_t(corner.red) << 16) | (uint32_t(corner.green) << 8) | corner.blue,
			expected & 0xffffff);
	}

	ASSERT_EQ(WindowTesting::Click(fWindow, BPoint(8, 8)), B_OK);
	EXPECT_TRUE(application.WaitFor("got 0902")) << application.Log();

	// Read: the plain picture, and the click shows the main window.
	int16 status = 2;
	Post(OTDESKBAR_CHSTATE, &status);
	EXPECT_TRUE(markShown(false));
	std::string why;
	EXPECT_TRUE(WaitForPicture("online", &why)) << why;
	EXPECT_FALSE(Locked([&] { return fView->NeedsAttention(); }));
	ASSERT_EQ(WindowTesting::Click(fWindow, BPoint(8, 8)), B_OK);
	EXPECT_TRUE(application.WaitFor("got 0035")) << application.Log();
}


TEST_F(OTDeskbarTest, WithoutTheApplication_LaunchesItAndDrawsAGreySquare)
{
	ASSERT_EQ(be_roster->RegisterApp(kSignature, TRAY_TEST_APP), B_OK);
	ASSERT_FALSE(be_roster->IsRunning(kSignature));
	MakeReplicant();
	bigtime_t deadline = system_time() + 10000000;
	while (!be_roster->IsRunning(kSignature) && system_time() < deadline)
		snooze(20000);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));

	std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
	ASSERT_TRUE(frame);
	int grey = 0;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++)
			grey += WindowTesting::PixelAt(frame.get(), x, y) == make_color(110, 110, 110);
	}
	EXPECT_EQ(grey, 256);
	// Its menus have no icons, and stay so once the application runs.
	BPopUpMenu* menu = Locked([&] { return fView->CurrentMenu(); });
	for (int32 i = 0; i < menu->CountItems(); i++) {
		auto* item = dynamic_cast<GaduMenuItem*>(menu->ItemAt(i));
		if (item != nullptr) {
			EXPECT_EQ(item->Icon(), nullptr) << item->Label();
		}
	}
	EXPECT_EQ(Locked([&] { return fView->CurrentIcon(); }), nullptr);
}


TEST_F(OTDeskbarTest, Archive_NamesTheProgram_InstantiateChecksTheClass)
{
	// No application runs and none is installed here: the view is made
	// without pictures and the launch finds nothing.
	OTDeskbar view;
	BMessage archive;
	ASSERT_EQ(view.Archive(&archive), B_OK);
	const char* className = nullptr;
	ASSERT_EQ(archive.FindString("class", &className), B_OK);
	EXPECT_STREQ(className, "OTDeskbar");
	const char* addOn = nullptr;
	ASSERT_EQ(archive.FindString("add_on", &addOn), B_OK);
	EXPECT_STREQ(addOn, kSignature);

	std::unique_ptr<BArchivable> rebuilt(OTDeskbar::Instantiate(&archive));
	auto* rebuiltView = dynamic_cast<OTDeskbar*>(rebuilt.get());
	ASSERT_NE(rebuiltView, nullptr);
	EXPECT_STREQ(rebuiltView->Name(), "OTDeskbar");
	EXPECT_EQ(rebuiltView->Frame(), BRect(0, 0, 15, 15));

	BMessage plainView;
	BView(BRect(0, 0, 9, 9), "plain", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0).Archive(&plainView);
	BMessage empty;
	BMessage otherClass(archive);
	otherClass.ReplaceString("class", "BView");
	for (BMessage* rejected : {&plainView, &empty, &otherClass})
		EXPECT_EQ(OTDeskbar::Instantiate(rejected), nullptr);
}

}  // namespace
