// The main window on a real X display, logged in to the GG test server
// with a dozen contacts: the window appears with the contact list, the
// status field is worked with xdotool (the server sees the status chosen),
// a contact coming online moves into the first group, and the window is
// screenshot with the contacts in mixed states with Polish descriptions
// (e2e-screenshots/mainwindow-*.png in the build tree) for a person to look
// at. This process plays OwlTalk: it carries the program's pictures.

#include "tests/net/GGServerFixture.h"
#include "tests/ui/main/MainWindowTestSupport.h"

#include "tests/e2e/XDisplay.h"
#include "tests/platform/app/Deadline.h"

#include <DisplayServer.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <PopUpMenu.h>
#include <StringView.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

using e2e_support::RunProgram;
using e2e_support::VirtualDisplay;

// One entry feeds three places: an account on the test server, the presence the server reports for
// it, and a row in the profile's contact list.
struct Contact {
	uint32 uin;
	const char* display;
	uint32 status;
	const char* description;   // UTF-8
};

// A dozen contacts in every state, with Polish descriptions.
const Contact kContacts[] = {
	{3000001, "Agnieszka", GG_STATUS_AVAIL, ""},
	{3000002, "Bartosz", GG_STATUS_BUSY_DESCR, "Zaraz wracam, idę po kawę"},
	{3000003, "Celina", GG_STATUS_AVAIL_DESCR, "Pracuję nad projektem"},
	{3000004, "Dariusz", GG_STATUS_NOT_AVAIL, ""},
	{3000005, "Elżbieta", GG_STATUS_NOT_AVAIL_DESCR, "Urlop w Zakopanem"},
	{3000006, "Franciszek", GG_STATUS_BUSY, ""},
	{3000007, "Grażyna", GG_STATUS_AVAIL_DESCR, "Żółć gęślą jaźń"},
	{3000008, "Henryk", GG_STATUS_NOT_AVAIL, ""},
	{3000009, "Iwona", GG_STATUS_BUSY_DESCR, "Na spotkaniu do 15:00"},
	{3000010, "Józef", GG_STATUS_AVAIL, ""},
	{3000011, "Katarzyna", GG_STATUS_NOT_AVAIL_DESCR, "Śpię, nie budzić"},
	{3000012, "łukasz", GG_STATUS_NOT_AVAIL, ""},
};
// Its account exists but the setup loop gives it no presence, so the status in the table above is
// never sent. It has to start below the first group for the later move to prove anything.
constexpr uint32 kLateContact = 3000004;   // Dariusz comes online later

// The result of mkdir is ignored on purpose of reuse: a folder left by an earlier run serves as
// well. Only the last folder is created, and without OWLTALK_BINARY_DIR the path is relative to
// the current directory.
std::string ScreenshotPath(const char* name)
{
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	std::string folder = std::string(binary != nullptr ? binary : ".") + "/e2e-screenshots";
	mkdir(folder.c_str(), 0755);
	return folder + "/mainwindow-" + name + ".png";
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout.
// Call this without holding the window's lock: the window's thread needs that lock to handle the
// messages being waited for.
bool Eventually(const std::function<bool()>& condition,
	std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
	auto end = std::chrono::steady_clock::now() + timeout;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

// Coordinates are cut to whole pixels. The --sync option holds xdotool until the pointer has
// moved, so the click cannot land at the old place, and a failed move skips the click.
bool ClickAt(BPoint screen)
{
	return RunProgram({"xdotool", "mousemove", "--sync", std::to_string(int(screen.x)),
			std::to_string(int(screen.y))}) == 0
		&& RunProgram({"xdotool", "click", "1"}) == 0;
}

// Reads the rows in list order under the window's lock. Every call is a separate look, so an index
// and a group size taken one after the other may come from different moments; callers that combine
// them while the list changes do so inside Eventually.
std::vector<ShownRow> RowsOf(MainWindow* window)
{
	std::vector<ShownRow> rows;
	BAutolock lock(window);
	auto* list = dynamic_cast<GaduListView*>(window->FindView("iListView"));
	for (int32 i = 0; i < list->CountItems(); i++) {
		auto* row = static_cast<GaduListItem*>(list->ItemAt(i));
		rows.push_back({row->UIN(), row->Display(), row->Status(), row->Description(),
			row->Icon() != nullptr});
	}
	return rows;
}

// The index of a contact's row, or -1.
int32 IndexOf(MainWindow* window, uint32 uin)
{
	std::vector<ShownRow> rows = RowsOf(window);
	for (size_t i = 0; i < rows.size(); i++) {
		if (rows[i].uin == uin)
			return int32(i);
	}
	return -1;
}

// Rows in the first group: those before the first contact whose presence
// is not available.
int32 FirstGroupSize(MainWindow* window)
{
	// Only the leading run counts. An available contact sorted below an unavailable one is left
	// out, so the expected number also checks the order of the rows.
	std::vector<ShownRow> rows = RowsOf(window);
	int32 count = 0;
	for (const ShownRow& row : rows) {
		if (row.status == GG_STATUS_NOT_AVAIL || row.status == GG_STATUS_NOT_AVAIL_DESCR)
			break;
		count++;
	}
	return count;
}

}  // namespace

TEST(MainWindowE2ETest, WindowWithAContactListWorkedWithXdotool)
{
	testing_support::Watchdog watchdog(110.0, "main window e2e test");
	VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	// Set before the application object and the window exist, because Qt reads the platform name
	// when it starts up.
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	TemporaryFolder runtime;
	setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
	setenv("XDG_DATA_HOME", (runtime / "data").c_str(), 1);
	setenv("XDG_DATA_DIRS", (runtime / "system").c_str(), 1);
	SettingsFolder settings;
	auto* application = new BApplication(kOwlTalkSignature);

	GGTestServer server;
	// Only a missing variable silences the server; one that is set but empty keeps its log.
	if (getenv("OWLTALK_GGSERVER_LOG") == nullptr)
		server.SetLogHandler(nullptr);
	server.AddAccount(kAlice, "secret");
	for (const Contact& contact : kContacts) {
		server.AddAccount(contact.uin, "x");
		if (contact.uin != kLateContact)
			server.SetPresence(contact.uin, contact.status, contact.description);
	}
	ASSERT_TRUE(server.Start()) << server.ErrorText();

	{
		// The window below is given just the profile's name, so account, port and contacts must be
		// saved before it is made. The port is taken from the server already started.
		Profile profile;
		profile.SetProfileName(kProfileName);
		profile.SetUIN(kAlice);
		profile.SetPassword("secret");
		profile.SetServerHost("127.0.0.1");
		profile.SetServerPort(server.Port());
		profile.SetAutoStatus(GG_STATUS_BUSY);
		profile.SetNeedImport(false);
		for (const Contact& contact : kContacts)
			profile.GetUserlist()->Add(contact.uin, "", "", "", contact.display, "", "");
		profile.GetUserlist()->SetValid(true);
		profile.Save();
	}

	BString name(kProfileName);
	MainWindow* window = new MainWindow(&name);
	window->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		kProfileName}), 0);

	// Logged in busy, with every contact's presence in the rows.
	ASSERT_TRUE(server.WaitForLogin(kAlice, kTimeout));
	EXPECT_TRUE(Eventually([&] { return server.Presence(kAlice).status == GG_STATUS_BUSY; }));
	// Presence reaches the rows some time after the login, hence the polling. Of the twelve
	// contacts, 3000001, 3000002, 3000003, 3000006, 3000007, 3000009 and 3000010 are available or
	// busy, which makes 7.
	EXPECT_TRUE(Eventually([&] {
		std::vector<ShownRow> rows = RowsOf(window);
		return rows.size() == std::size(kContacts) && FirstGroupSize(window) == 7;
	})) << "the rows did not take the contacts' presence";
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock lock(window);
		EXPECT_STREQ(dynamic_cast<BStringView*>(window->FindView("iConnStatus"))->Text(),
			"Connected");
		EXPECT_STREQ(dynamic_cast<BMenuField*>(window->FindView("iStatus"))->MenuItem()
			->Label(), "Be right back");
	}
	std::string shot = ScreenshotPath("contacts");
	EXPECT_EQ(RunProgram({"import", "-window", "root", shot}), 0);
	std::printf("screenshot: %s\n", shot.c_str());

	// A contact coming online moves into the first group.
	int32 before = IndexOf(window, kLateContact);
	// Indexes start at 0, so the seven present contacts hold rows 0 to 6 and an absent one is at 7
	// or later. A missing row gives -1 and fails too.
	EXPECT_GE(before, 7);
	ASSERT_TRUE(server.SetPresence(kLateContact, GG_STATUS_AVAIL_DESCR, "Już jestem"));
	EXPECT_TRUE(Eventually([&] {
		int32 index = IndexOf(window, kLateContact);
		// The group grows from 7 to 8. The test for 0 is needed because -1, a missing row, would
		// also be less than the group's size.
		return index >= 0 && index < FirstGroupSize(window) && FirstGroupSize(window) == 8;
	})) << "Dariusz stayed where he was";
	EXPECT_EQ(RowsOf(window)[size_t(IndexOf(window, kLateContact))].description, "Już jestem");

	// The status field, worked with the pointer: "Available".
	BMenuField* field;
	BPoint inField;
	{
		BAutolock lock(window);
		field = dynamic_cast<BMenuField*>(window->FindView("iStatus"));
		// The divider separates the label from the menu part, so 30 pixels to its right falls on
		// the menu. The point is kept for the second click further down, which relies on the
		// window not moving.
		inField = field->ConvertToScreen(BPoint(field->Divider() + 30,
			field->Bounds().Height() / 2));
	}
	ASSERT_TRUE(ClickAt(inField));
	BMenu* menu = field->Menu();
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu, 15000000);
	ASSERT_NE(menuWindow, nullptr) << "the status menu did not open";
	std::string open = ScreenshotPath("status-menu");
	EXPECT_EQ(RunProgram({"import", "-window", "root", open}), 0);
	std::printf("screenshot: %s\n", open.c_str());
	BPoint onItem;
	{
		// The open menu sits in a window of its own, so that window's lock, not the main window's,
		// covers reading the item's frame. The lock is released before the click, which the menu
		// needs to be free to handle.
		BAutolock lock(menuWindow);
		BRect frame = menu->FindItem("Available")->Frame();
		onItem = menu->ConvertToScreen(BPoint(frame.left + 40, (frame.top + frame.bottom) / 2));
	}
	ASSERT_TRUE(ClickAt(onItem));
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	EXPECT_TRUE(Eventually([&] { return server.Presence(kAlice).status == GG_STATUS_AVAIL; }))
		<< "the server did not see the status chosen";
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock lock(window);
		EXPECT_STREQ(field->MenuItem()->Label(), "Available");
	}
	std::string after = ScreenshotPath("available");
	EXPECT_EQ(RunProgram({"import", "-window", "root", after}), 0);
	std::printf("screenshot: %s\n", after.c_str());

	// "Not available" from the field ends the session.
	ASSERT_TRUE(ClickAt(inField));
	// The window is asked for again, since the one found earlier belonged to the first opening.
	menuWindow = MenuTesting::WaitForMenuWindow(menu, 15000000);
	ASSERT_NE(menuWindow, nullptr);
	{
		BAutolock lock(menuWindow);
		BRect frame = menu->FindItem("Not available")->Frame();
		onItem = menu->ConvertToScreen(BPoint(frame.left + 40, (frame.top + frame.bottom) / 2));
	}
	ASSERT_TRUE(ClickAt(onItem));
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	EXPECT_TRUE(Eventually([&] { return !server.IsOnline(kAlice); }));
	EXPECT_TRUE(Eventually([&] {
		// The lock is taken afresh on each try and dropped during the sleep, which lets the
		// window's thread change the text in between.
		BAutolock lock(window);
		return std::string(dynamic_cast<BStringView*>(window->FindView("iConnStatus"))->Text())
			== "Disconnected";
	}));

	// Quit needs the window locked and destroys it, so there is no Unlock and the pointer is dead
	// afterwards. The window goes before the application, and the display server stops before
	// `display` is destroyed at the end of the test.
	ASSERT_TRUE(window->Lock());
	window->Quit();
	delete application;
	DisplayServer::Stop();
}
