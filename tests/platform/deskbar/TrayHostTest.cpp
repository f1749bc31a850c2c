// The tray host with real processes: the test application (OwlTalk's
// signature) adds its replicant through BDeskbar, which starts the host
// through the roster; the host shows it on a private session bus to our own
// status watcher, or in a window of its own where there is no watcher.

#include "TrayFixture.h"
#include "TrayPictures.h"

#include "deskbar/OTDeskbar.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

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

	// Asks the watcher for the menu's layout until its entries are
	// `entries`; gives the revision it came with.
	bool WaitForLayout(const std::string& entries, std::string* revision = nullptr,
		double seconds = 10)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < deadline) {
			std::string line;
			fWatcher->Send("layout");
			if (fWatcher->WaitFor("layout ", &line, 5)) {
				std::istringstream words(line);
				std::string tag;
				std::string number;
				words >> tag >> number;
				std::string rest;
				std::getline(words, rest);
				if (rest == " " + entries) {
					if (revision != nullptr)
						*revision = number;
					return true;
				}
			}
			fWatcher->Collect(0.1);
		}
		return false;
	}

	// Ends the running host, if any, so that the next add starts one whose
	// lines come out with the asking program's.
	static void StopHost()
	{
		team_id host = be_roster->TeamFor(BPrivate::kDeskbarSignature);
		if (host <= 0)
			return;
		kill(host, SIGKILL);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (be_roster->IsRunning(BPrivate::kDeskbarSignature)
				&& std::chrono::steady_clock::now() < deadline)
			usleep(10000);
		EXPECT_FALSE(be_roster->IsRunning(BPrivate::kDeskbarSignature));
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


TEST_F(TrayHostTest, UnreadMessages_AskForAttentionWithTheCountAndTheClickOpensThem)
{
	StartBusAndWatcher();
	TrayProcess application;
	StartApplication(&application);
	std::unique_ptr<BBitmap> online = LoadPicture(TRAY_TEST_APP, "online");
	ASSERT_TRUE(online);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	ASSERT_TRUE(fWatcher->WaitFor("registered org.kde.StatusNotifierItem-")) << fWatcher->Log();
	ASSERT_TRUE(application.Saw("got 0037")) << application.Log();
	fWatcher->Send("status");
	EXPECT_TRUE(fWatcher->WaitFor("status Active")) << fWatcher->Log();

	// Available with three unread messages, as the main window says it.
	application.Send("send 0036 2 3");
	ASSERT_TRUE(application.WaitFor("sent 0"));
	EXPECT_TRUE(fWatcher->WaitFor("newstatus NeedsAttention")) << fWatcher->Log();
	fWatcher->Send("status");
	EXPECT_TRUE(fWatcher->WaitFor("status NeedsAttention")) << fWatcher->Log();
	fWatcher->Send("tooltip");
	EXPECT_TRUE(fWatcher->WaitFor("tooltip OwlTalk: Available \u2014 3 unread messages|"
		"OwlTalk: Available \u2014 3 unread messages")) << fWatcher->Log();
	// The status picture with the red dot at its top right, as the
	// attention icon too.
	ReportedIcon icon;
	int compared = 0;
	EXPECT_TRUE(WaitForIcon([&](const ReportedIcon& shown) {
		if (shown.width != 16 || shown.pixels[3 * 16 + 11] != 0xffe01b24u)
			return false;
		// Outside the mark, the status picture as it was.
		int outside = CountMismatches(online.get(), [&](int x, int y) {
			uint32_t pixel = shown.pixels[y * shown.width + x];
			if (OTDeskbar::kUnreadMark.Contains(BPoint(x, y)))
				return PicturePixel(online.get(), x, y) >> 24 == 0 ? kClear
					: PicturePixel(online.get(), x, y);
			return (pixel >> 24) == 0 ? kClear : pixel;
		}, kClear, &compared);
		return outside == 0;
	}, &icon)) << [&] {
		std::string dump;
		for (int y = 0; y < 8 && y < icon.height; y++) {
			for (int x = 8; x < 16; x++) {
				char text[12];
				snprintf(text, sizeof(text), "%08x ", icon.pixels[y * icon.width + x]);
				dump += text;
			}
			dump += "\n";
		}
		return dump;
	}();
	fWatcher->Send("attentionicon");
	EXPECT_TRUE(fWatcher->WaitFor("attentionicon 16 16")) << fWatcher->Log();

	// A click opens the oldest unread conversation instead of the window.
	fWatcher->Send("activate 200 300");
	EXPECT_TRUE(application.WaitFor("got 0902")) << application.Log();

	// One unread: the tooltip says so in the singular. Still asking for
	// attention, nothing announces it: the watcher asks until it is there.
	application.Send("send 0036 2 1");
	ASSERT_TRUE(application.WaitFor("sent 0"));
	bool singular = false;
	for (int attempt = 0; attempt < 100 && !singular; attempt++) {
		std::string line;
		fWatcher->Send("tooltip");
		singular = fWatcher->WaitFor("tooltip ", &line, 5)
			&& line == "tooltip OwlTalk: Available \u2014 1 unread message|"
				"OwlTalk: Available \u2014 1 unread message";
		if (!singular)
			fWatcher->Collect(0.05);
	}
	EXPECT_TRUE(singular) << fWatcher->Log();

	// Read: the status, the picture and the click are as before.
	application.Send("send 0036 2 0");
	ASSERT_TRUE(application.WaitFor("sent 0"));
	EXPECT_TRUE(fWatcher->WaitFor("newstatus Active")) << fWatcher->Log();
	fWatcher->Send("tooltip");
	EXPECT_TRUE(fWatcher->WaitFor("tooltip OwlTalk: Available|OwlTalk: Available"))
		<< fWatcher->Log();
	EXPECT_TRUE(WaitForIcon([&](const ReportedIcon& shown) {
		return Mismatches(online.get(), shown, &compared) == 0;
	}, &icon)) << fWatcher->Log();
	fWatcher->Send("attentionicon");
	EXPECT_TRUE(fWatcher->WaitFor("attentionicon 0 0")) << fWatcher->Log();
	fWatcher->Send("activate 200 300");
	EXPECT_TRUE(application.WaitFor("got 0035")) << application.Log();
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


TEST_F(TrayHostTest, DBusMenu_DescribesTheReplicantsMenuAndCarriesOutItsChoices)
{
	StartBusAndWatcher();
	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	ASSERT_TRUE(application.Saw("got 0037")) << application.Log();
	ASSERT_TRUE(fWatcher->WaitFor("registered")) << fWatcher->Log();

	// The item names its menu, and the menu is the view's: without a
	// profile, the one offering to choose it.
	fWatcher->Send("menu");
	ASSERT_TRUE(fWatcher->WaitFor("menu /MenuBar")) << fWatcher->Log();
	EXPECT_TRUE(WaitForLayout("1 Change profile | 2 separator | 3 About OwlTalk | 4 Quit"))
		<< fWatcher->Log();

	// With a profile, the status menu: a new layout, the status the icon
	// starts with marked among the four choices.
	auto statusMenu = [](int available, int back, int invisible, int notAvailable) {
		return "1 Available radio=" + std::to_string(available)
			+ " | 2 Be right back radio=" + std::to_string(back)
			+ " | 3 Invisible radio=" + std::to_string(invisible)
			+ " | 4 Not available radio=" + std::to_string(notAvailable)
			+ " | 5 Change description | 6 separator | 7 About OwlTalk | 8 Quit";
	};
	application.Send("send 0090");
	ASSERT_TRUE(application.WaitFor("deskbar:selected")) << application.Log();
	EXPECT_TRUE(fWatcher->Saw("layoutupdated")) << fWatcher->Log();
	std::string revision;
	ASSERT_TRUE(WaitForLayout(statusMenu(0, 0, 0, 1), &revision)) << fWatcher->Log();

	// The application's status moves the mark, the layout staying.
	struct {
		int status;
		int marks[4];
	} const kStatuses[] = {
		{4, {1, 0, 0, 0}},
		{3, {0, 1, 0, 0}},
		{22, {0, 0, 1, 0}},
		{21, {0, 0, 0, 1}},
		{2, {1, 0, 0, 0}},
	};
	for (const auto& entry : kStatuses) {
		SCOPED_TRACE("status " + std::to_string(entry.status));
		application.Send("send 0036 " + std::to_string(entry.status));
		ASSERT_TRUE(application.WaitFor("sent 0")) << application.Log();
		std::string now;
		EXPECT_TRUE(WaitForLayout(statusMenu(entry.marks[0], entry.marks[1], entry.marks[2],
			entry.marks[3]), &now)) << fWatcher->Log();
		EXPECT_EQ(now, revision);
	}
	EXPECT_TRUE(fWatcher->Saw("propertiesupdated")) << fWatcher->Log();
	// Some entries by id; one the menu lacks is left out.
	fWatcher->Send("props 2 4 6 99");
	EXPECT_TRUE(fWatcher->WaitFor("props 2 Be right back radio=0 | 4 Not available radio=0"
		" | 6 separator")) << fWatcher->Log();

	// "Be right back" chosen in the tray's menu reaches the application as
	// the pop-up's choice would (SET_BRB).
	fWatcher->Send("click 2");
	ASSERT_TRUE(fWatcher->WaitFor("clicked 2 ok")) << fWatcher->Log();
	EXPECT_TRUE(application.WaitFor("got 0020")) << application.Log();

	// The separator sends nothing: the next choice (About OwlTalk) is the
	// next thing the application gets. An id the menu lacks is an error.
	fWatcher->Send("click 6");
	ASSERT_TRUE(fWatcher->WaitFor("clicked 6 ok")) << fWatcher->Log();
	fWatcher->Send("click 7");
	ASSERT_TRUE(fWatcher->WaitFor("clicked 7 ok")) << fWatcher->Log();
	std::string got;
	EXPECT_TRUE(application.WaitFor("got ", &got)) << application.Log();
	EXPECT_EQ(got, "got 0015");
	fWatcher->Send("click 99");
	std::string error;
	ASSERT_TRUE(fWatcher->WaitFor("clicked 99 ", &error)) << fWatcher->Log();
	EXPECT_EQ(error.find(" ok"), std::string::npos) << error;

	// The pop-up of the secondary button is still there beside it.
	fWatcher->Send("context 400 500");
	EXPECT_TRUE(application.WaitFor("OTDeskbar: MouseDown( B_SECONDARY_MOUSE_BUTTON )"))
		<< application.Log();
}


TEST_F(TrayHostTest, ContextMenuOpen_RemovingTheItemAndQuittingDoNotWaitForIt)
{
	StartBusAndWatcher();
	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	ASSERT_TRUE(fWatcher->WaitFor("registered")) << fWatcher->Log();
	application.Send("send 0090");
	ASSERT_TRUE(application.WaitFor("deskbar:selected")) << application.Log();

	// The desktop's tray asks for the menu; it stays open (nobody chooses
	// on this display) and the item's window waits in it.
	fWatcher->Send("context 400 500");
	ASSERT_TRUE(application.WaitFor("OTDeskbar: MouseDown( B_SECONDARY_MOUSE_BUTTON )"))
		<< application.Log();

	// The application's quit removes its item: answered at once, the menu
	// closed and the view gone with it, and the application ends.
	auto start = std::chrono::steady_clock::now();
	application.Send("remove");
	EXPECT_TRUE(application.WaitFor("removed 0", nullptr, 5)) << application.Log();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
	EXPECT_TRUE(application.Saw("OTDeskbar::~OTdeskbar()", 5)) << application.Log();
	application.Send("quit");
	EXPECT_EQ(application.Wait(5), 0) << application.Log();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
	// The menu closed without a choice: nothing but the announcement came.
	std::istringstream lines(application.Log());
	for (std::string line; std::getline(lines, line);) {
		if (line.rfind("got ", 0) == 0) {
			EXPECT_EQ(line, "got 0037");
		}
	}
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

TEST_F(TrayHostTest, SymlinkToTheExecutable_GetsTheObjectInstalledWithTheRealOne)
{
	// A folder of someone's choosing with a link to the program and an
	// object of its own: the request names the link.
	std::string folder = fRoot + "/planted";
	std::filesystem::create_directories(folder);
	std::filesystem::create_symlink(TRAY_TEST_APP, folder + "/tray_test_app");
	std::filesystem::copy_file(PLANTED_OBJECT, folder + "/OTDeskbar.so");
	TrayProcess application;
	StartApplication(&application, folder + "/tray_test_app");
	application.Send("addpath " + folder + "/tray_test_app");
	// The object beside the executable the process really runs.
	EXPECT_TRUE(application.WaitFor("added 0")) << application.Log();
	EXPECT_TRUE(application.Saw("got 0037")) << application.Log();
	EXPECT_EQ(application.Log().find("planted object"), std::string::npos) << application.Log();
}


TEST_F(TrayHostTest, ObjectOrAFolderOnItsPathWritableByOthers_IsNotLoaded)
{
	// Each case: a program copied into fRoot/<folder>, its object beside it,
	// and what is wrong there.
	struct Case {
		const char* name;
		const char* folder;
		std::function<bool(const std::string& folder)> spoil;
		const char* reason;
	};
	const Case cases[] = {
		{"object writable by others", "a/b", [](const std::string& folder) {
			return chmod((folder + "/OTDeskbar.so").c_str(), 0646) == 0;
		}, "writable by others"},
		{"object writable by its group", "c/d", [](const std::string& folder) {
			return chmod((folder + "/OTDeskbar.so").c_str(), 0664) == 0;
		}, "writable by others"},
		{"its folder writable by others", "e/f", [](const std::string& folder) {
			return chmod(folder.c_str(), 0777) == 0;
		}, "writable by others"},
		{"a folder above writable by others", "g/h", [this](const std::string&) {
			return chmod((fRoot + "/g").c_str(), 0757) == 0;
		}, "writable by others"},
		{"object owned by another user", "i/j", [](const std::string& folder) {
			return chown((folder + "/OTDeskbar.so").c_str(), 65534, 65534) == 0;
		}, "owned by another user"},
		{"object a link", "k/l", [](const std::string& folder) {
			std::filesystem::rename(folder + "/OTDeskbar.so", folder + "/elsewhere.so");
			std::filesystem::create_symlink(folder + "/elsewhere.so", folder + "/OTDeskbar.so");
			return true;
		}, "OTDeskbar.so: it is a link"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		std::string folder = fRoot + "/" + test.folder;
		std::filesystem::create_directories(folder);
		std::filesystem::copy_file(TRAY_TEST_APP, folder + "/tray_test_app");
		std::filesystem::copy_file(PLANTED_OBJECT, folder + "/OTDeskbar.so");
		chmod((folder + "/OTDeskbar.so").c_str(), 0644);
		if (!test.spoil(folder)) {
			// Only root may give a file away.
			EXPECT_NE(geteuid(), 0u);
			continue;
		}
		StopHost();
		TrayProcess application;
		StartApplication(&application, folder + "/tray_test_app");
		application.Send("add");
		EXPECT_TRUE(application.WaitFor("added " + std::to_string(B_NOT_ALLOWED)))
			<< application.Log();
		EXPECT_TRUE(application.Saw("will not load")) << application.Log();
		EXPECT_TRUE(application.Saw(test.reason)) << application.Log();
		EXPECT_EQ(application.Log().find("planted object"), std::string::npos)
			<< application.Log();
		application.Send("quit");
		application.Wait();
	}

	// A folder others may write to but with the sticky bit (as /tmp), owned
	// by root: nobody else can move what is in it. The program's own copy
	// of the object loads.
	std::string sticky = fRoot + "/sticky";
	std::filesystem::create_directories(sticky + "/mine");
	if (geteuid() == 0)
		chmod(sticky.c_str(), 01777);
	std::filesystem::copy_file(TRAY_TEST_APP, sticky + "/mine/tray_test_app");
	std::filesystem::copy_file(OTDESKBAR_OBJECT, sticky + "/mine/OTDeskbar.so");
	chmod((sticky + "/mine/OTDeskbar.so").c_str(), 0644);
	StopHost();
	TrayProcess application;
	StartApplication(&application, sticky + "/mine/tray_test_app");
	application.Send("add");
	EXPECT_TRUE(application.WaitFor("added 0")) << application.Log();
}


TEST_F(TrayHostTest, RequestClaimingAnotherProcess_IsRefused)
{
	// The victim: the program, with its object, no item of its own.
	TrayProcess victim;
	StartApplication(&victim);
	ASSERT_TRUE(victim.Saw("ready ")) << victim.Log();
	std::string victimPid = std::to_string(victim.Pid());

	// Another program, with an item of its own (it started the host, whose
	// lines come out with its own).
	std::string folder = fRoot + "/other";
	std::filesystem::create_directories(folder);
	std::filesystem::copy_file(TRAY_TEST_APP, folder + "/tray_test_app");
	std::filesystem::copy_file(OTDESKBAR_OBJECT, folder + "/OTDeskbar.so");
	TrayProcess other;
	StartApplication(&other, folder + "/tray_test_app");
	other.Send("add");
	ASSERT_TRUE(other.WaitFor("added 0")) << other.Log();

	// It asks for the victim's replicant in the victim's name: the
	// request's reply_to names the victim's application. The host goes by
	// who sent it, and answers nobody.
	other.Send("addclaim " + victimPid + " " + TRAY_TEST_APP);
	ASSERT_TRUE(other.WaitFor("claimed 0")) << other.Log();
	EXPECT_TRUE(other.Saw("owltalk-tray: refused a request from process "
		+ std::to_string(other.Pid()))) << other.Log();

	// The victim got no answer it never asked for: the host handles
	// requests in order, and the victim's application handles what it gets
	// in order, so two round trips of its own come after any such answer.
	victim.Send("has");
	EXPECT_TRUE(victim.WaitFor("has 1")) << victim.Log();
	victim.Send("has");
	EXPECT_TRUE(victim.WaitFor("has 1")) << victim.Log();
	EXPECT_EQ(victim.Log().find("got _DRp"), std::string::npos) << victim.Log();
}

}  // namespace
