// The tray host with real processes: the test application (OwlTalk's
// signature) adds its replicant through BDeskbar, which starts the host
// through the roster; the host shows it on a private session bus to our own
// status watcher, or in a window of its own where there is no watcher.

#include "TrayFixture.h"
#include "TrayPictures.h"

#include <signal.h>

#include <fstream>
#include <functional>

namespace {

constexpr uint32_t kClear = 0x00000000;

class TrayHostTest : public TrayFixture {
protected:
	// Asks the watcher for the icon until `ready` holds for it.
	bool WaitForIcon(const std::function<bool(const ReportedIcon&)>& ready, ReportedIcon* icon,
		double seconds = 10)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < deadline) {
			std::string line;
			fWatcher->Send("icon");
			if (fWatcher->WaitFor("icon ", &line, 5) && ReportedIcon::Parse(line, icon)
					&& ready(*icon)) {
				return true;
			}
			fWatcher->Collect(0.1);
		}
		return false;
	}

	static int Mismatches(const BBitmap* picture, const ReportedIcon& icon, int* compared,
		std::string* first = nullptr)
	{
		return CountMismatches(picture, [&](int x, int y) {
			uint32_t pixel = icon.pixels[y * icon.width + x];
			return (pixel >> 24) == 0 ? kClear : pixel;
		}, kClear, compared, first);
	}
};


TEST_F(TrayHostTest, StatusNotifierItem_CarriesMessagesIconAndClicks)
{
	StartBusAndWatcher();
	TrayProcess application;
	StartApplication(&application);
	std::unique_ptr<BBitmap> offline = LoadPicture(TRAY_TEST_APP, "offline");
	std::unique_ptr<BBitmap> onlineDescription = LoadPicture(TRAY_TEST_APP, "online_d");
	ASSERT_TRUE(offline && onlineDescription);

	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	// The replicant announced itself to the application, across processes.
	ASSERT_TRUE(application.Saw("got 0037")) << application.Log();
	std::string line;
	ASSERT_TRUE(fWatcher->WaitFor("registered org.kde.StatusNotifierItem-", &line))
		<< fWatcher->Log();
	EXPECT_TRUE(application.Saw("is in the desktop's tray")) << application.Log();

	// The icon is the view's frame: the "offline" sun, the tray clear, at
	// 16 x 16 and twice that.
	ReportedIcon icon;
	int compared = 0;
	std::string first;
	ASSERT_TRUE(WaitForIcon([&](const ReportedIcon& shown) {
		first.clear();
		return shown.width == 16 && Mismatches(offline.get(), shown, &compared, &first) == 0;
	}, &icon)) << first;
	EXPECT_GT(compared, 100);
	EXPECT_EQ(icon.doubleWidth, 32);
	EXPECT_EQ(icon.doubleHeight, 32);
	ASSERT_GT(Mismatches(onlineDescription.get(), icon, &compared), 0)
		<< "the two pictures must differ for the next step to show anything";

	// Status 4 shows "online_d" at a following pulse, announced by NewIcon.
	application.Send("send 0036 4");
	ASSERT_TRUE(application.WaitFor("sent 0"));
	EXPECT_TRUE(fWatcher->WaitFor("newicon")) << fWatcher->Log();
	EXPECT_TRUE(WaitForIcon([&](const ReportedIcon& shown) {
		return Mismatches(onlineDescription.get(), shown, &compared) == 0;
	}, &icon)) << fWatcher->Log();
	fWatcher->Send("tooltip");
	EXPECT_TRUE(fWatcher->WaitFor(
		"tooltip OwlTalk: Available, with description|OwlTalk: Available, with description"))
		<< fWatcher->Log();

	// Status 6 is no status: nothing changes over the next pulses.
	application.Send("send 0036 6");
	ASSERT_TRUE(application.WaitFor("OTDESKBAR_CHSTATE")) << application.Log();
	std::string later = fWatcher->Collect(1.5);
	EXPECT_EQ(later.find("newicon"), std::string::npos) << later;
	EXPECT_TRUE(WaitForIcon([&](const ReportedIcon& shown) {
		return Mismatches(onlineDescription.get(), shown, &compared) == 0;
	}, &icon, 2));

	// The primary button (Activate) sends SHOW_MAIN_WINDOW to the application.
	fWatcher->Send("activate 200 300");
	EXPECT_TRUE(application.WaitFor("OTDeskbar: MouseDown( B_PRIMARY_MOUSE_BUTTON )"))
		<< application.Log();
	EXPECT_TRUE(application.WaitFor("got 0035")) << application.Log();

	// The menus follow the application's word.
	application.Send("send 0090");
	EXPECT_TRUE(application.WaitFor("deskbar:selected")) << application.Log();
	application.Send("send 0091");
	EXPECT_TRUE(application.WaitFor("deskbar:not selected")) << application.Log();

	// HasItem and RemoveItem through the running host.
	application.Send("has");
	EXPECT_TRUE(application.WaitFor("has 1"));
	application.Send("remove");
	EXPECT_TRUE(application.WaitFor("removed 0")) << application.Log();
	application.Send("has");
	EXPECT_TRUE(application.WaitFor("has 0"));
	application.Send("remove");
	EXPECT_TRUE(application.WaitFor("removed " + std::to_string(B_NAME_NOT_FOUND)));
}


TEST_F(TrayHostTest, ContextMenu_OpensTheReplicantsMenu)
{
	StartBusAndWatcher();
	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	ASSERT_TRUE(fWatcher->WaitFor("registered")) << fWatcher->Log();

	fWatcher->Send("context 400 500");
	EXPECT_TRUE(application.WaitFor("OTDeskbar: MouseDown( B_SECONDARY_MOUSE_BUTTON )"))
		<< application.Log();
	// The menu stays open (nobody chooses on this display): nothing is sent.
	std::string later = application.Collect(1.0);
	EXPECT_EQ(later.find("got "), std::string::npos) << later;
}


TEST_F(TrayHostTest, WatcherComingAndGoing_MovesTheItemBetweenTrayAndWindow)
{
	StartBus();
	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	// A bus without a tray: the window of its own.
	ASSERT_TRUE(application.Saw("in a window of its own")) << application.Log();

	StartWatcher();
	EXPECT_TRUE(fWatcher->WaitFor("registered org.kde.StatusNotifierItem-")) << fWatcher->Log();
	EXPECT_TRUE(application.WaitFor("is in the desktop's tray")) << application.Log();

	// The panel goes (a crash, a restart): the window comes back.
	fWatcher.reset();
	EXPECT_TRUE(application.WaitFor("in a window of its own")) << application.Log();
}


TEST_F(TrayHostTest, WithoutDisplay_AddFailsAtOnce)
{
	// The host finds no screen to show items on; the application hears so
	// at once (no waiting out a timeout) and goes on.
	TrayProcess application;
	ASSERT_TRUE(application.Start({TRAY_TEST_APP},
		{"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="}));
	ASSERT_TRUE(application.WaitFor("ready")) << application.Log();
	auto start = std::chrono::steady_clock::now();
	application.Send("add");
	EXPECT_TRUE(application.WaitFor("added " + std::to_string(B_LAUNCH_FAILED)))
		<< application.Log();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
	EXPECT_TRUE(application.Saw("owltalk-tray: ")) << application.Log();
	application.Send("has");
	EXPECT_TRUE(application.WaitFor("has 0"));
}


TEST_F(TrayHostTest, WithoutBus_ShowsItsOwnWindow)
{
	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	EXPECT_TRUE(application.Saw("in a window of its own")) << application.Log();
	EXPECT_TRUE(application.Saw("got 0037")) << application.Log();
	application.Send("has");
	EXPECT_TRUE(application.WaitFor("has 1"));
	// A second add finds the name taken.
	application.Send("add");
	EXPECT_TRUE(application.WaitFor("added " + std::to_string(B_FILE_EXISTS)))
		<< application.Log();
}


TEST_F(TrayHostTest, ApplicationEnding_RemovesItsItem_HostCrash_LeavesApplication)
{
	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	team_id host = be_roster->TeamFor(BPrivate::kDeskbarSignature);
	ASSERT_GT(host, 0);

	// The host dies: the application goes on, and the next add starts a
	// new host.
	kill(host, SIGKILL);
	application.Send("has");
	ASSERT_TRUE(application.WaitFor("has 0")) << application.Log();
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	team_id second = be_roster->TeamFor(BPrivate::kDeskbarSignature);
	EXPECT_GT(second, 0);
	EXPECT_NE(second, host);

	// The application crashes: its item goes, and the empty host quits.
	application.Kill(SIGKILL);
	EXPECT_TRUE(application.WaitFor("ended, removing OTDeskbar")) << application.Log();
	EXPECT_TRUE(application.WaitFor("no items left, quitting", nullptr, 20))
		<< application.Log();
}


TEST_F(TrayHostTest, Requests_LoadOnlyTheAskersOwnReplicant)
{
	// A program whose replicant object is damaged: the host says why in one
	// line, answers with an error and goes on serving.
	std::string copyFolder = fRoot + "/broken";
	std::filesystem::create_directories(copyFolder);
	std::string copy = copyFolder + "/tray_test_app";
	std::filesystem::copy_file(TRAY_TEST_APP, copy);
	{
		std::ofstream damaged(copyFolder + "/OTDeskbar.so");
		damaged << "not an object\n";
	}
	chmod((copyFolder + "/OTDeskbar.so").c_str(), 0644);
	TrayProcess broken;
	StartApplication(&broken, copy);
	broken.Send("add");
	EXPECT_TRUE(broken.WaitFor("cannot load " + copyFolder + "/OTDeskbar.so"))
		<< broken.Log();
	EXPECT_TRUE(broken.WaitFor("added " + std::to_string(B_ERROR))) << broken.Log();

	// Naming a file other than its own executable is refused: the host
	// loads nothing named by a request.
	broken.Send("addpath " + std::string(TRAY_TEST_APP));
	EXPECT_TRUE(broken.WaitFor("added " + std::to_string(B_NOT_ALLOWED))) << broken.Log();
	broken.Send("quit");
	broken.Wait();

	// An object others may write to is not loaded either.
	std::string openFolder = fRoot + "/open";
	std::filesystem::create_directories(openFolder);
	std::filesystem::copy_file(TRAY_TEST_APP, openFolder + "/tray_test_app");
	std::filesystem::copy_file(OTDESKBAR_OBJECT, openFolder + "/OTDeskbar.so");
	chmod((openFolder + "/OTDeskbar.so").c_str(), 0666);
	TrayProcess open;
	StartApplication(&open, openFolder + "/tray_test_app");
	open.Send("add");
	EXPECT_TRUE(open.WaitFor("added " + std::to_string(B_NOT_ALLOWED))) << open.Log();
	// The host that the first program started writes where that one reads.
	EXPECT_TRUE(broken.Saw("will not load " + openFolder + "/OTDeskbar.so: writable by others"))
		<< broken.Log();
	open.Send("quit");
	open.Wait();

	// Installed as the install step lays it out: the program in bin/, its
	// replicant in lib/owltalk/.
	std::string prefix = fRoot + "/prefix";
	std::filesystem::create_directories(prefix + "/bin");
	std::filesystem::create_directories(prefix + "/lib/owltalk");
	std::filesystem::copy_file(TRAY_TEST_APP, prefix + "/bin/tray_test_app");
	std::filesystem::copy_file(OTDESKBAR_OBJECT, prefix + "/lib/owltalk/OTDeskbar.so");
	TrayProcess application;
	StartApplication(&application, prefix + "/bin/tray_test_app");
	application.Send("add");
	EXPECT_TRUE(application.WaitFor("added 0")) << application.Log();
	EXPECT_TRUE(application.Saw("got 0037")) << application.Log();
}

}  // namespace
