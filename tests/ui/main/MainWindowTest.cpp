// The main window on the offscreen display, with a profile in a temporary
// settings folder: its views and their frames (at the start size and after
// a resize), the size limits and the stored place, the menus and what they
// post, the profiles submenu read from disk, the status field, and the
// contact list: groups, rows after a disconnect, the scroll bar,
// the rows' pixels, the "Edit" menu and opening conversations.

#include "tests/ui/main/MainWindowTestSupport.h"

#include "tests/platform/app/Deadline.h"
#include "ui/notify/MessageNotifier.h"

#include <Looper.h>

#include <Alert.h>
#include <Button.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <PopUpMenu.h>
#include <Screen.h>
#include <StringView.h>

#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/BuddyEdit.h"
#include "ui/dialogs/Description.h"
#include "ui/dialogs/Preferences.h"
#include "ui/widgets/GaduMenuItem.h"

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <set>

namespace {

// Each test takes the same path: it writes a profile to the temporary settings folder, opens a
// window that loads it, drives the window by posted messages, direct calls or simulated input, and
// then reads the views or a capture back. The window works on its own thread, so a posted command
// shows its effect only after a wait for idle or for a log line. Views are read under the window's
// lock, and that lock has to be free again before the next wait, or the window could not handle
// what it is waited for.
class MainWindowTest : public MainWindowFixture {
};

// Stands where the tray replicant would: keeps what it is told.
class TrayRecorder : public BLooper {
public:
	// The looper's thread starts here, so messages can arrive as soon as the object exists. A
	// running looper is ended by locking it and calling Quit(), which also deletes it; it must not
	// be deleted directly or put on the stack.
	TrayRecorder() : BLooper("tray recorder") { Run(); }

	// Runs on the recorder's own thread while the test waits in Seen() on another one.
	void MessageReceived(BMessage* message) override
	{
		// The looper deletes the message it dispatched once this method returns, so the record has
		// to be a copy.
		BMessage copy(*message);
		fMessages.Update([&copy](std::vector<BMessage>& messages) {
			messages.push_back(copy);
		});
	}

	// Looks through everything received since the recorder was made, not just what comes after the
	// call, and then goes on waiting until a match arrives or the seconds run out. The result is
	// false when the time is up.
	bool Seen(const std::function<bool(const BMessage&)>& wanted, double seconds = 10)
	{
		return fMessages.WaitFor([&wanted](const std::vector<BMessage>& messages) {
			return std::any_of(messages.begin(), messages.end(), wanted);
		}, seconds);
	}

private:
	// Written by the looper's thread and read by the test's thread, so it is touched solely
	// through Update() and WaitFor().
	testing_support::Watched<std::vector<BMessage>> fMessages;
};

// The frame of a view in its window's content view coordinates.
BRect InContent(MainWindow* window, const char* name)
{
	// The caller holds the window's lock, since the views are looked up and measured here. A name
	// that is not found gives the default BRect (0, 0, -1, -1), which no expected frame equals. It
	// also intersects nothing, so a check for "does not intersect" proves something only for a
	// view known to exist.
	BView* content = window->FindView("vOvodIdud");
	BView* view = window->FindView(name);
	if (content == nullptr || view == nullptr)
		return BRect();
	// The way over screen coordinates works at any depth of nesting. The list sits inside the
	// scroll view, so its own Frame() would be relative to that view and not to the content.
	return content->ConvertFromScreen(view->ConvertToScreen(view->Bounds()));
}

// `startWidth`: the content width the window was built with. The status
// field keeps its width and stays at the left; the connection text has a
// row of its own above it, as wide as the window. Frames are on whole
// pixels.
void ExpectLayout(MainWindow* window, float startWidth)
{
	// One lock for the whole check: all frames then belong to the same layout, with no resize
	// handled between two reads.
	BAutolock lock(window);
	BView* bar = window->FindView("menu bar");
	BView* content = window->FindView("vOvodIdud");
	// A failed ASSERT in a helper leaves the helper, not the test that called it, so the test goes
	// on after it. The pointers used further down are covered by these checks.
	ASSERT_NE(bar, nullptr);
	ASSERT_NE(content, nullptr);
	ASSERT_NE(window->FindView("iScrollView"), nullptr);
	ASSERT_NE(dynamic_cast<GaduListView*>(window->FindView("iListView")), nullptr);
	ASSERT_NE(dynamic_cast<BMenuField*>(window->FindView("iStatus")), nullptr);
	ASSERT_NE(dynamic_cast<BStringView*>(window->FindView("iConnStatus")), nullptr);

	BRect bounds = window->Bounds();
	EXPECT_EQ(bar->Frame().left, 0);
	EXPECT_EQ(bar->Frame().right, bounds.right);
	// The content begins at the coordinate where the bar's bounds end. With bounds ending at 20
	// the content's top is 20, and its right and bottom edges are those of the window.
	EXPECT_EQ(content->Frame(), BRect(0, bar->Bounds().bottom, bounds.right, bounds.bottom));
	EXPECT_EQ(content->ViewColor(), make_color(225, 225, 225));

	// Right and bottom are coordinates of the last pixel, not counts, and the content starts at 0,
	// so they serve directly as the far edges of the expected frames.
	float width = content->Bounds().right;
	// The last 14 pixels hold the user's own description.
	float height = content->Bounds().bottom - 14;
	// With a height of 400 (content bottom at 414) the rows stack like this: the list ends at 352,
	// the connection text takes 354 to 370, the status field 375 to 400 and the user's own
	// description 401 to 414. A change to one of these numbers has to keep the rows apart, which
	// the Intersects() checks below test.
	EXPECT_EQ(InContent(window, "iListView"), BRect(0, 0, width - 14, height - 48));
	// The status field is wide enough for its longest label; the
	// connection text has the row between the list and the field.
	auto* field = dynamic_cast<BMenuField*>(window->FindView("iStatus"));
	// The preferred width depends on the font and the labels, so it is asked for at run time
	// instead of being written down as a number.
	float needed = 0;
	field->GetPreferredSize(&needed, nullptr);
	// The larger of two right edges. For a start width of 250 the half-way edge is 5 + 245 / 2 =
	// 127.5, rounded to 128; a field that needs 130.2 pixels ends at 135.2, rounded up to 136, and
	// wins. The start width is used and not the current one, because the field does not grow with
	// the window.
	float fieldRight = std::max(roundf(5 + (startWidth - 5) / 2), ceilf(5 + needed));
	EXPECT_EQ(InContent(window, "iStatus"), BRect(5, height - 25, fieldRight, height));
	EXPECT_EQ(InContent(window, "iConnStatus"), BRect(5, height - 46, width, height - 30));
	BRect scroll = InContent(window, "iScrollView");
	EXPECT_FALSE(scroll.Intersects(InContent(window, "iConnStatus")));
	EXPECT_FALSE(scroll.Intersects(InContent(window, "iStatus")));
	EXPECT_FALSE(InContent(window, "iStatus").Intersects(InContent(window, "iConnStatus")));
	BRect own = InContent(window, "iOwnDescription");
	EXPECT_EQ(own, BRect(8, height + 1, width - 5, height + 14));
	for (const char* name : {"iScrollView", "iStatus", "iConnStatus"})
		EXPECT_FALSE(own.Intersects(InContent(window, name))) << name;
	EXPECT_EQ(window->FindView("iScrollView")->Parent(), content);
}

}  // namespace

TEST_F(MainWindowTest, Layout_EveryViewInItsPlaceAtTheStartAndAfterAResize)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	{
		BAutolock lock(window);
		// 300 - 50 gives the width of 250 that both ExpectLayout() calls get as the start width.
		EXPECT_EQ(window->Frame(), BRect(50, 50, 300, 350));
		EXPECT_STREQ(window->Title(), kProfileName);
		EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
		EXPECT_NE(window->Flags() & B_NOT_ZOOMABLE, 0u);
		EXPECT_NE(window->Flags() & B_ASYNCHRONOUS_CONTROLS, 0u);

		GaduListView* list = ListView(window);
		EXPECT_EQ(list->ViewColor(), make_color(255, 255, 255));
		BFont font;
		list->GetFont(&font);
		EXPECT_EQ(font.Size(), 14.0f);
		EXPECT_EQ(list->ListType(), B_SINGLE_SELECTION_LIST);
		EXPECT_EQ(list->SelectionCommand(), OWLT_PERSON_SELECTED);
		EXPECT_EQ(list->InvocationCommand(), OWLT_PERSON_ACTION);
		auto* scroll = dynamic_cast<BScrollView*>(window->FindView("iScrollView"));
		ASSERT_NE(scroll, nullptr);
		EXPECT_NE(scroll->ScrollBar(B_VERTICAL), nullptr);
		EXPECT_EQ(scroll->ScrollBar(B_HORIZONTAL), nullptr);
		EXPECT_EQ(scroll->Border(), B_PLAIN_BORDER);

		auto* field = dynamic_cast<BMenuField*>(window->FindView("iStatus"));
		EXPECT_STREQ(field->Label(), "Status:");
		EXPECT_EQ(field->Divider(), 50.0f);
		auto* text = dynamic_cast<BStringView*>(window->FindView("iConnStatus"));
		EXPECT_STREQ(text->Text(), "");
		EXPECT_EQ(text->Alignment(), B_ALIGN_RIGHT);
	}
	ExpectLayout(window, 250);

	// The lock was given back with the scope above, so the window's thread is free to handle the
	// resize and move its views. 420 by 510 lies within the size limits (250 to 600 wide, 300 to
	// 600 high), so the bounds come out exactly as asked.
	ASSERT_EQ(WindowTesting::UserResize(window, 420, 510), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock lock(window);
		EXPECT_EQ(window->Bounds(), BRect(0, 0, 420, 510));
	}
	// Still 250 although the window is now 420 wide: the list and the texts must have followed the
	// resize, while the status field must have kept its width.
	ExpectLayout(window, 250);
}

TEST_F(MainWindowTest, Size_KeptWithinTheLimits)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	BAutolock lock(window);
	float minWidth, maxWidth, minHeight, maxHeight;
	window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
	EXPECT_EQ(minWidth, 250);
	EXPECT_EQ(maxWidth, 600);
	EXPECT_EQ(minHeight, 300);
	EXPECT_EQ(maxHeight, 600);
	// The limits apply within the call itself, so the bounds can be read at once under the same
	// lock. 100 by 100 is raised to the minimum of 250 by 300, and 900 by 900 is cut to 600 by 600
	// below.
	window->ResizeTo(100, 100);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 300));
	window->ResizeTo(900, 900);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 600, 600));
}

TEST_F(MainWindowTest, StoredRectangle_GivesTheWindowItsPlaceAndSizeWithinTheLimits)
{
	struct Case {
		const char* name;
		BRect stored;
		BRect frame;
	};
	// The second rectangle is only 20 by 20: its left top corner is kept and the size raised to
	// the minimum, which gives 10 + 250 = 260 and 20 + 300 = 320. The third has its right edge
	// left of its left edge, so nothing of it is used and the window opens at its default frame.
	const Case cases[] = {
		{"valid", BRect(200, 150, 500, 550), BRect(200, 150, 500, 550)},
		{"valid, smaller", BRect(10, 20, 30, 40), BRect(10, 20, 260, 320)},
		{"invalid", BRect(300, 300, 100, 100), BRect(50, 50, 300, 350)},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		WriteProfile({}, GG_STATUS_NOT_AVAIL, test.stored);
		MainWindow* window = OpenWindow(kProfileName, false);
		EXPECT_EQ(window->Frame(), test.frame);
		ASSERT_TRUE(window->Lock());
		// Quit() has to be called with the lock held, and it deletes the window together with its
		// lock, so no Unlock() follows. The fixture's list is emptied right after, because its
		// entry would point to a deleted window; the next round then starts with none.
		window->Quit();
		fWindows.clear();
	}

	// Larger than the limits and than the screen (a frame kept from a larger
	// screen or a lower density): the limits hold and the whole window is on
	// the screen, the status field at its foot included.
	BRect visible = BScreen(B_MAIN_SCREEN_ID).VisibleFrame();
	// The stored size is 400 pixels larger than the visible screen in both directions, so it is
	// too large on a screen of any size.
	WriteProfile({}, GG_STATUS_NOT_AVAIL,
		BRect(200, 150, 200 + visible.Width() + 400, 150 + visible.Height() + 400));
	MainWindow* window = OpenWindow(kProfileName, false);
	BRect frame = window->Frame();
	// The smaller bound decides. With a visible width of 1023 that is the limit of 600; on a
	// screen narrower than that it is the screen itself.
	EXPECT_LE(frame.Width(), std::min(visible.Width(), 600.0f)) << visible.Width();
	EXPECT_LE(frame.Height(), visible.Height());
	EXPECT_GE(frame.top, visible.top);
	EXPECT_LE(frame.bottom, visible.bottom);
	EXPECT_LE(frame.right, visible.right);
	ASSERT_TRUE(window->Lock());
	window->Quit();
	fWindows.clear();
}

TEST_F(MainWindowTest, Menus_HoldTheirItemsInOrderAndPostTheirMessagesToTheWindow)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	BMenu* menu = nullptr;
	{
		BAutolock lock(window);
		auto* bar = dynamic_cast<BMenuBar*>(window->FindView("menu bar"));
		ASSERT_NE(bar, nullptr);
		EXPECT_EQ(bar->Layout(), B_ITEMS_IN_ROW);
		EXPECT_EQ(bar->ResizingMode(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
		ASSERT_EQ(bar->CountItems(), 1);
		// The pointer is used again after this scope has ended, there too with the window locked.
		menu = bar->SubmenuAt(0);
		ASSERT_NE(menu, nullptr);
		EXPECT_STREQ(bar->ItemAt(0)->Label(), "Menu");
		EXPECT_EQ(menu->Layout(), B_ITEMS_IN_COLUMN);

		struct Item {
			const char* label;   // null: a separator
			uint32 code;         // 0: a submenu
		};
		const Item items[] = {
			{"Profiles", 0}, {nullptr, 0}, {"Userlist", 0}, {nullptr, 0},
			{"Show offline contacts", OWLT_SHOW_OFFLINE}, {nullptr, 0},
			{"Preferences", OWLT_PREFERENCES}, {"About…", OWLT_ABOUT}, {"Quit", OWLT_QUIT},
		};
		// An ASSERT, because the loop indexes the table by the menu's count; with more items than
		// entries it would read past the end.
		ASSERT_EQ(menu->CountItems(), int32(std::size(items)));
		for (int32 i = 0; i < menu->CountItems(); i++) {
			SCOPED_TRACE(i);
			BMenuItem* item = menu->ItemAt(i);
			if (items[i].label == nullptr) {
				EXPECT_NE(dynamic_cast<BSeparatorItem*>(item), nullptr);
				continue;
			}
			EXPECT_STREQ(item->Label(), items[i].label);
			EXPECT_EQ(item->Shortcut(), 0);
			// A labelled entry with code 0 stands for a submenu and has no message to compare.
			// Separators have code 0 as well, but they have left the loop by now.
			if (items[i].code == 0) {
				ASSERT_NE(item->Submenu(), nullptr);
				EXPECT_EQ(item->Submenu()->Layout(), B_ITEMS_IN_COLUMN);
			} else {
				ASSERT_NE(item->Message(), nullptr);
				EXPECT_EQ(item->Message()->what, items[i].code);
				EXPECT_TRUE(item->Message()->IsEmpty());
			}
		}
		// Separators count as items, so "Userlist" has index 2: "Profiles" is 0 and the first
		// separator 1.
		BMenu* userlist = menu->SubmenuAt(2);
		ASSERT_EQ(userlist->CountItems(), 5);
		EXPECT_STREQ(userlist->ItemAt(0)->Label(), "Get from server");
		EXPECT_EQ(userlist->ItemAt(0)->Message()->what, OWLT_IMPORT_LIST);
		EXPECT_STREQ(userlist->ItemAt(1)->Label(), "Send to server");
		EXPECT_EQ(userlist->ItemAt(1)->Message()->what, OWLT_EXPORT_LIST);
		// The separator between the server commands and the contact commands, recognised by its
		// missing message.
		EXPECT_EQ(userlist->ItemAt(2)->Message(), nullptr);
		EXPECT_STREQ(userlist->ItemAt(3)->Label(), "Add contact…");
		EXPECT_EQ(userlist->ItemAt(3)->Message()->what, ADD_CONTACT);
		EXPECT_STREQ(userlist->ItemAt(4)->Label(), "Write to number…");
		EXPECT_EQ(userlist->ItemAt(4)->Message()->what, WRITE_TO_NUMBER);
	}

	// Chosen for real, items reach the window's handler.
	StderrCapture capture;
	// The capture has to exist before the first item is invoked, or the log line of a quick
	// handler would be lost.
	for (const char* label : {"Preferences", "About…"}) {
		SCOPED_TRACE(label);
		ASSERT_TRUE(window->Lock());
		BMenuItem* item = menu->FindItem(label);
		ASSERT_NE(item, nullptr);
		// Invoke() just sends the item's message. The window handles it on its own thread once the
		// lock is given back, which is why the log lines are awaited after the loop and not here.
		item->Invoke();
		window->Unlock();
	}
	EXPECT_TRUE(capture.WaitFor("MainWindow::MessageReceived( OWLT_PREFERENCES )\n"));
	EXPECT_TRUE(capture.WaitFor("MainWindow::MessageReceived( OWLT_ABOUT )\n"));
}

TEST_F(MainWindowTest, ProfilesMenu_ListsTheFoldersInDirectoryOrderWithTheOpenOneMarked)
{
	// The names mix upper and lower case and are not in alphabetical order, so a menu sorted by
	// name is likely to differ from the folder's order. BRect(0, 0, -1, -1) is an invalid
	// rectangle, as in the last case of the stored rectangle test.
	for (const char* name : {"zeta", "Alpha", "Test", "mid"})
		WriteProfile({}, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), name);
	// A plain file is no profile.
	std::ofstream(fSettings->Profiles() + "/notes.txt") << "x";
	// readdir() returns entries in an order that depends on the file system. The test therefore
	// reads the folder itself to get the expected order, and nothing may be added or removed
	// between this reading and the opening of the window.
	std::vector<std::string> folders;
	DIR* directory = opendir(fSettings->Profiles().c_str());
	ASSERT_NE(directory, nullptr);
	while (dirent* entry = readdir(directory)) {
		std::string name = entry->d_name;
		if (name != "." && name != ".." && name != "notes.txt")
			folders.push_back(name);
	}
	closedir(directory);

	MainWindow* window = OpenWindow();
	BAutolock lock(window);
	BMenu* menu = dynamic_cast<BMenuBar*>(window->FindView("menu bar"))->SubmenuAt(0);
	BMenu* profiles = menu->SubmenuAt(0);
	ASSERT_NE(profiles, nullptr);
	// Two more than the folders: the separator and "New…". Four folders give six items, with the
	// folders at 0 to 3, the separator at 4 and "New…" at 5.
	ASSERT_EQ(profiles->CountItems(), int32(folders.size() + 2));
	for (size_t i = 0; i < folders.size(); i++) {
		BMenuItem* item = profiles->ItemAt(int32(i));
		EXPECT_EQ(item->Label(), folders[i]);
		EXPECT_EQ(item->Message()->what, PROFILE_SWITCH);
		EXPECT_EQ(item->IsMarked(), folders[i] == kProfileName) << folders[i];
	}
	EXPECT_NE(dynamic_cast<BSeparatorItem*>(profiles->ItemAt(int32(folders.size()))), nullptr);
	BMenuItem* newItem = profiles->ItemAt(int32(folders.size() + 1));
	EXPECT_STREQ(newItem->Label(), "New…");
	EXPECT_EQ(newItem->Message()->what, OPEN_PROFILE_WIZARD);
}

TEST_F(MainWindowTest, ProfilesMenu_HoldsOnlyNewWhenThereAreNoProfiles)
{
	WriteProfile({});
	// The window's own profile folder goes after it loaded.
	MainWindow* window = nullptr;
	{
		BString name(kProfileName);
		auto* probe = new RecordingMainWindow(&name);
		Open(probe);
		window = probe;
	}
	BAutolock lock(window);
	BMenu* profiles = dynamic_cast<BMenuBar*>(window->FindView("menu bar"))
		->SubmenuAt(0)->SubmenuAt(0);
	// The profile's name, the separator and "New…".
	ASSERT_EQ(profiles->CountItems(), 3);
	EXPECT_STREQ(profiles->ItemAt(0)->Label(), kProfileName);
	EXPECT_TRUE(profiles->ItemAt(0)->IsMarked());

	// With the folder gone, a new window lists nothing but "New…".
	std::string folder = fSettings->ProfileFolder(kProfileName);
	std::remove((folder + "/Profile").c_str());
	std::remove((folder + "/Userlist").c_str());
	// rmdir() removes only an empty folder, so the files go first. If a profile ever gets a
	// further file, this check fails and the file has to be removed above as well.
	ASSERT_EQ(rmdir(folder.c_str()), 0);
	BString name(kProfileName);
	// The first window stays open and locked here. It has its menu already, so the missing folder
	// matters only to the window made now.
	auto* empty = new RecordingMainWindow(&name);
	Open(empty);
	BAutolock emptyLock(empty);
	BMenu* none = dynamic_cast<BMenuBar*>(empty->FindView("menu bar"))
		->SubmenuAt(0)->SubmenuAt(0);
	// The separator stays even with no names above it, so the count is 2 and "New…" has index 1.
	ASSERT_EQ(none->CountItems(), 2);
	EXPECT_NE(dynamic_cast<BSeparatorItem*>(none->ItemAt(0)), nullptr);
	EXPECT_STREQ(none->ItemAt(1)->Label(), "New…");
}

TEST_F(MainWindowTest, StatusField_MarksTheItemOfTheControllersStatus)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	BMenu* menu = nullptr;
	BMenuField* field = nullptr;
	{
		BAutolock lock(window);
		field = dynamic_cast<BMenuField*>(window->FindView("iStatus"));
		menu = field->Menu();
		EXPECT_STREQ(menu->Name(), "change_status");
		EXPECT_TRUE(menu->IsRadioMode());
		EXPECT_TRUE(menu->IsLabelFromMarked());
		struct Item {
			const char* label;
			uint32 code;
			int32 icon;
		};
		// The order is the order of the menu, and each entry ties a label to its message and to
		// the index of the window's icon.
		const Item items[] = {
			{"Available", SET_AVAIL, MainWindow::kOnlineIcon},
			{"Be right back", SET_BRB, MainWindow::kBusyIcon},
			{"Invisible", SET_INVIS, MainWindow::kInvisibleIcon},
			{"Not available", SET_NOT_AVAIL, MainWindow::kOfflineIcon},
			{"Description…", CHANGE_DESCRIPTION, MainWindow::kOnlineDescriptionIcon},
		};
		ASSERT_EQ(menu->CountItems(), 5);
		for (int32 i = 0; i < 5; i++) {
			auto* item = dynamic_cast<GaduMenuItem*>(menu->ItemAt(i));
			ASSERT_NE(item, nullptr);
			EXPECT_STREQ(item->Label(), items[i].label);
			EXPECT_EQ(item->Message()->what, items[i].code);
			EXPECT_NE(item->Icon(), nullptr);
			// Compares pointers: the item shows the window's own bitmap and not an equal copy of
			// it.
			EXPECT_EQ(item->Icon(), window->Icon(items[i].icon));
		}
		EXPECT_STREQ(menu->FindMarked()->Label(), "Not available");
		// The field takes its label from the marked item, so the mark and the shown text have to
		// agree. Both are checked here and in the loop below.
		EXPECT_STREQ(field->MenuItem()->Label(), "Not available");
	}

	struct Case {
		int status;
		const char* marked;
	};
	// The cases run in this order on one window, each starting from the mark the one before left.
	// "Not available" between two cases of "Description…" shows that the mark moves back as well.
	// The last case has to follow one that marks "Description…", since it expects that mark to
	// stay.
	const Case cases[] = {
		{GG_STATUS_AVAIL, "Available"},
		{GG_STATUS_BUSY, "Be right back"},
		{GG_STATUS_INVISIBLE, "Invisible"},
		{GG_STATUS_AVAIL_DESCR, "Description…"},
		{GG_STATUS_NOT_AVAIL, "Not available"},
		{GG_STATUS_BUSY_DESCR, "Description…"},
		{GG_STATUS_INVISIBLE_DESCR, "Description…"},
		{GG_STATUS_NOT_AVAIL_DESCR, "Description…"},
		// No item for this one: the mark stays.
		{GG_STATUS_BLOCKED, "Description…"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.status);
		// The status is set in the controller first. UPDATE_STATUS carries no value, so the window
		// has to look the status up when it handles the message.
		window->GetNetwork()->SetStatus(test.status);
		window->PostMessage(UPDATE_STATUS);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		// Taken anew in each round and released at its end, so that the window can handle the next
		// round's message.
		BAutolock lock(window);
		EXPECT_STREQ(menu->FindMarked()->Label(), test.marked);
		EXPECT_STREQ(field->MenuItem()->Label(), test.marked);
	}
}

TEST_F(MainWindowTest, ConnectionText_ShowsWhatItIsSent)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	BMessage connecting(SET_CONN_DESCRIPTION);
	connecting.AddString("desc", "Connecting…");
	// PostMessage() sends a copy, so a message on the stack will do. The two posts are handled in
	// order: the one without "desc" arrives when the text is already there, and would show up if
	// it cleared it.
	window->PostMessage(&connecting);
	// Without "desc" the text stays.
	window->PostMessage(SET_CONN_DESCRIPTION);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	BAutolock lock(window);
	EXPECT_STREQ(dynamic_cast<BStringView*>(window->FindView("iConnStatus"))->Text(),
		"Connecting…");
}

// --- The contact list -------------------------------------------------------------

namespace {

// Written in another order than the one shown, so a list that merely keeps the file's order fails.
// One contact is available, one busy with a description and one not available, which fills both
// groups. Tests that need other statuses change a copy.
const std::vector<ContactEntry> kThree = {
	{2001, "bob", GG_STATUS_AVAIL},
	{2002, "Alice", GG_STATUS_BUSY_DESCR, "w pracy"},
	{2003, "carl", GG_STATUS_NOT_AVAIL},
};

}  // namespace

TEST_F(MainWindowTest, List_SortsByNameIgnoringCaseInTwoGroups)
{
	// The last argument adds the user's own contact, which appears as the row "me". Without it the
	// list holds just the given contacts.
	WriteProfile(kThree, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	MainWindow* window = OpenWindow();

	// The user's own row goes where others would see it: in the first group
	// while visible, in the second when offline or invisible.
	struct Case {
		int ownStatus;
		std::vector<std::string> order;
	};
	// The place of "me" tells its group. In the first group it sorts after "bob" and so stands
	// before "carl"; in the second it sorts after "carl" and comes last.
	const Case cases[] = {
		{GG_STATUS_AVAIL, {"Alice", "bob", "me", "carl"}},
		{GG_STATUS_BUSY, {"Alice", "bob", "me", "carl"}},
		{GG_STATUS_AVAIL_DESCR, {"Alice", "bob", "me", "carl"}},
		{GG_STATUS_BUSY_DESCR, {"Alice", "bob", "me", "carl"}},
		{GG_STATUS_INVISIBLE, {"Alice", "bob", "carl", "me"}},
		{GG_STATUS_INVISIBLE_DESCR, {"Alice", "bob", "carl", "me"}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.ownStatus);
		SetStatuses(window, kThree, test.ownStatus, "opis");
		EXPECT_EQ(Names(window), test.order);
		// The own row must show the status and description just set, while Alice's must not change
		// with them.
		for (const ShownRow& row : Rows(window)) {
			if (row.uin == kOwnUIN) {
				EXPECT_EQ(row.status, test.ownStatus);
				EXPECT_EQ(row.description, "opis");
			}
			if (row.display == "Alice") {
				EXPECT_EQ(row.status, GG_STATUS_BUSY_DESCR);
				EXPECT_EQ(row.description, "w pracy");
			}
		}
	}

	// Invisible contacts are in the first group.
	std::vector<ContactEntry> invisible = kThree;
	// Index 2 is carl. An invisible contact counts as present, whereas the user's own row goes to
	// the second group when invisible.
	invisible[2].status = GG_STATUS_INVISIBLE;
	SetStatuses(window, invisible, GG_STATUS_AVAIL);
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Alice", "bob", "carl", "me"}));
	invisible[2].status = GG_STATUS_INVISIBLE_DESCR;
	// Index 0 is bob. A description does not keep a contact in the first group: not available with
	// a description still puts him last, behind "me".
	invisible[0].status = GG_STATUS_NOT_AVAIL_DESCR;
	SetStatuses(window, invisible, GG_STATUS_AVAIL);
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Alice", "carl", "me", "bob"}));
}

TEST_F(MainWindowTest, List_OrderIsSortUsersOrder)
{
	// Names alike in their first bytes, letter case, non-ASCII bytes and an
	// empty name.
	const char* names[] = {"Anna Kowalska 2", "anna kowalska 10", "ANNA KOWALSKA",
		"\xc5\xbb" "aneta", "zenon", "", "b", "Anna Kowalska 1", "anna"};
	std::vector<ContactEntry> contacts;
	for (size_t i = 0; i < std::size(names); i++)
		contacts.push_back({uint32(5000 + i), names[i], GG_STATUS_AVAIL});
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	std::vector<std::string> shown = Names(window);
	ASSERT_EQ(shown.size(), std::size(names));
	// Every neighbour pair in the order SortUsers gives.
	BAutolock lock(window);
	GaduListView* list = ListView(window);
	// Comparing neighbours is enough for the order of the whole list. The condition i + 1 < count
	// also covers an empty list and one of a single row, where there is no pair.
	for (int32 i = 0; i + 1 < list->CountItems(); i++) {
		BListItem* first = list->ItemAt(i);
		BListItem* second = list->ItemAt(i + 1);
		// SortUsers takes pointers to item pointers, as a comparison function for
		// BListView::SortItems() does, hence the addresses. A result of 0 is allowed, because
		// names that compare equal may stand in either order.
		EXPECT_LE(MainWindow::SortUsers(&first, &second), 0) << shown[size_t(i)] << " / "
			<< shown[size_t(i + 1)];
	}
	// The empty name comes before every other, and the name that starts with the byte c5 comes
	// after all the ASCII ones.
	EXPECT_EQ(shown.front(), "");
	EXPECT_EQ(shown.back(), "\xc5\xbb" "aneta");
}

TEST_F(MainWindowTest, List_AfterADisconnectEveryRowIsNotAvailable)
{
	WriteProfile(kThree, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	MainWindow* window = OpenWindow();
	// The contacts still have the statuses of kThree, bob available and Alice busy with "w pracy".
	// The user's own status alone makes all rows show not available. "stary opis" must not appear,
	// since this status is one without a description.
	SetStatuses(window, kThree, GG_STATUS_NOT_AVAIL, "stary opis");
	// Every row is drawn as not available without description, in one
	// block (ContactListTest has the regrouping); the own row is offline.
	std::vector<ShownRow> rows = Rows(window);
	ASSERT_EQ(Names(window), (std::vector<std::string>{"Alice", "bob", "carl", "me"}));
	for (const ShownRow& row : rows) {
		SCOPED_TRACE(row.display);
		EXPECT_EQ(row.status, GG_STATUS_NOT_AVAIL);
		EXPECT_EQ(row.description, "");
		EXPECT_TRUE(row.hasIcon);
	}

	// Not available with a description: the own row keeps the text.
	SetStatuses(window, kThree, GG_STATUS_NOT_AVAIL_DESCR, "zaraz wracam");
	rows = Rows(window);
	// With everybody in one block "me" is last by name, so index 3 is the own row and index 0 is
	// Alice. Her own description stays hidden even though the user has one.
	EXPECT_EQ(rows[3].uin, kOwnUIN);
	EXPECT_EQ(rows[3].status, GG_STATUS_NOT_AVAIL_DESCR);
	EXPECT_EQ(rows[3].description, "zaraz wracam");
	EXPECT_EQ(rows[0].status, GG_STATUS_NOT_AVAIL);
	EXPECT_EQ(rows[0].description, "");
}

TEST_F(MainWindowTest, List_ConvertsDescriptionsFromTheServerEncoding)
{
	// "zażółć" in ISO-8859-2, and the Windows-1250 "ą" many clients send.
	std::vector<ContactEntry> contacts = {
		{2001, "ola", GG_STATUS_AVAIL_DESCR, "za\xbf\xf3\xb3\xe6 \xb9"},
		{2002, "ula", GG_STATUS_AVAIL_DESCR, "plain text"},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	std::vector<ShownRow> rows = Rows(window);
	ASSERT_EQ(rows.size(), 2u);
	// The bytes bf, f3, b3 and e6 mean the same letters in both encodings. b9 does not: ISO-8859-2
	// has "š" there, Windows-1250 has "ą". The expected c4 85 is "ą", so that byte must be read as
	// Windows-1250 even in a text that is otherwise valid ISO-8859-2.
	EXPECT_EQ(rows[0].description, "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xc4\x85");
	EXPECT_EQ(rows[1].description, "plain text");
}

TEST_F(MainWindowTest, List_RowsAre35PixelsHighWithTheIconOfTheirStatus)
{
	std::vector<ContactEntry> contacts;
	const int statuses[] = {1, 2, 3, 4, 5, 20, 21, 22, 6, GG_STATUS_FFC, GG_STATUS_FFC_DESCR,
		GG_STATUS_DND, GG_STATUS_DND_DESCR};
	for (int32 i = 0; i < int32(std::size(statuses)); i++) {
		// Static, so the names live on after the loop body that writes them. The 13 statuses fit
		// the 16 places, and names from "c00" to "c12" fit the 8 bytes; a longer list of statuses
		// needs more places.
		static char names[16][8];
		snprintf(names[i], sizeof(names[i]), "c%02d", int(i));
		contacts.push_back({uint32(3000 + i), names[i], statuses[i]});
	}
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	BAutolock lock(window);
	GaduListView* list = ListView(window);
	for (int32 i = 0; i < list->CountItems(); i++) {
		auto* row = static_cast<GaduListItem*>(list->ItemAt(i));
		SCOPED_TRACE(row->Display());
		EXPECT_EQ(row->Height(), 35.0f);
		// A BRect's height is bottom minus top. A row of 35 pixels covers for example 0 to 34, so
		// its frame has a height of 34.
		EXPECT_EQ(list->ItemFrame(i).Height(), 34.0f);
		const char* name = GaduListItem::IconName(row->Status());
		if (name == nullptr) {
			// Of the statuses in this test only 6 may be without a picture; another one that loses
			// its icon name fails here.
			EXPECT_EQ(row->Status(), 6);
			EXPECT_EQ(row->Icon(), nullptr);
			continue;
		}
		// The row's own bitmap, with the picture of its status.
		ASSERT_NE(row->Icon(), nullptr);
		// GetBitmap() hands over a bitmap that the caller has to delete. It is a different object
		// from the row's icon, so the pixels are compared and not the pointers.
		std::unique_ptr<BBitmap> expected(row->GetBitmap(name));
		ASSERT_NE(expected, nullptr);
		EXPECT_EQ(std::memcmp(expected->DisplayPixels().bits, row->Icon()->DisplayPixels().bits,
			size_t(expected->BitsLength())), 0);
	}
	EXPECT_STREQ(GaduListItem::IconName(GG_STATUS_AVAIL_DESCR), "online_d");
	EXPECT_STREQ(GaduListItem::IconName(GG_STATUS_NOT_AVAIL_DESCR), "offline_d");
	// Free for chat and do not disturb have pictures of their own.
	std::set<std::string> pictures;
	for (int status : {GG_STATUS_AVAIL, GG_STATUS_BUSY, GG_STATUS_FFC, GG_STATUS_DND,
			GG_STATUS_AVAIL_DESCR, GG_STATUS_BUSY_DESCR, GG_STATUS_FFC_DESCR,
			GG_STATUS_DND_DESCR}) {
		// Row 0 is here just to have an object to call GetBitmap() on; its own status plays no
		// part.
		auto* row = static_cast<GaduListItem*>(list->ItemAt(0));
		std::unique_ptr<BBitmap> picture(row->GetBitmap(GaduListItem::IconName(status)));
		ASSERT_NE(picture, nullptr) << status;
		pictures.insert(std::string(static_cast<const char*>(picture->Bits()),
			size_t(picture->BitsLength())));
	}
	// The set keeps equal pixel data once, so eight entries for eight statuses mean that no two of
	// the pictures are alike.
	EXPECT_EQ(pictures.size(), 8u);
}

TEST_F(MainWindowTest, ScrollBar_FollowsTheNumberOfRows)
{
	std::vector<ContactEntry> contacts;
	static char names[100][8];
	for (int32 i = 0; i < 100; i++) {
		snprintf(names[i], sizeof(names[i]), "n%03d", int(i));
		contacts.push_back({uint32(4000 + i), names[i], GG_STATUS_AVAIL});
	}
	struct Case {
		const char* name;
		size_t rows;
	};
	const Case cases[] = {{"empty", 0}, {"short", 3}, {"long", 100}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		// Takes the first contacts of the common list; with 0 rows the range is empty and the
		// profile has no contacts.
		std::vector<ContactEntry> some(contacts.begin(), contacts.begin() + long(test.rows));
		WriteProfile(some);
		MainWindow* window = OpenWindow();
		SetStatuses(window, some, GG_STATUS_AVAIL);
		{
			BAutolock lock(window);
			auto* scroll = dynamic_cast<BScrollView*>(window->FindView("iScrollView"));
			BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
			float visible = scroll->Bounds().bottom - scroll->Bounds().top;
			float total = float(test.rows) * 35;
			float min, max, smallStep, largeStep;
			bar->GetRange(&min, &max);
			bar->GetSteps(&smallStep, &largeStep);
			EXPECT_FLOAT_EQ(smallStep, visible / 8);
			EXPECT_FLOAT_EQ(largeStep, visible / 2);
			EXPECT_EQ(min, 0);
			// Three rows make 3 * 35 = 105 pixels. When all rows fit, there must be nothing to
			// scroll: a range of 0 and a knob that fills the bar.
			if (total <= visible) {
				EXPECT_EQ(max, 0);
				EXPECT_EQ(bar->Proportion(), 1.0f);
			} else {
				// The range ends where the last row reaches the bottom of the view. With 100 rows
				// (3500 pixels) and 250 visible the maximum is 3250 and the proportion 250 / 3500,
				// about 0.07.
				EXPECT_FLOAT_EQ(max, total - visible);
				EXPECT_FLOAT_EQ(bar->Proportion(), visible / total);
			}
		}
		ASSERT_TRUE(window->Lock());
		// Each case writes the same profile anew, so the window of this one has to be gone, and
		// its pointer with it, before the next is opened.
		window->Quit();
		fWindows.clear();
	}
}

namespace {

// The darkest pixel of a rectangle of a capture.
rgb_color Darkest(const std::unique_ptr<BBitmap>& capture, BRect area)
{
	// Starts with white, so an area that is entirely white, or empty, returns white. The area's
	// right and bottom edges are included, and it has to lie inside the capture.
	rgb_color darkest = make_color(255, 255, 255);
	for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
		for (int32 x = int32(area.left); x <= int32(area.right); x++) {
			rgb_color pixel = WindowTesting::PixelAt(capture.get(), x, y);
			// The channels are added as int, so a sum above 255 does not overflow. Of equally dark
			// pixels the first one found is kept.
			if (pixel.red + pixel.green + pixel.blue < darkest.red + darkest.green + darkest.blue)
				darkest = pixel;
		}
	}
	return darkest;
}

// The counterpart of Darkest() for light text on a dark background. It starts with black, which is
// also the result for an empty area.
rgb_color Brightest(const std::unique_ptr<BBitmap>& capture, BRect area)
{
	rgb_color brightest = make_color(0, 0, 0);
	for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
		for (int32 x = int32(area.left); x <= int32(area.right); x++) {
			rgb_color pixel = WindowTesting::PixelAt(capture.get(), x, y);
			if (pixel.red + pixel.green + pixel.blue
				> brightest.red + brightest.green + brightest.blue) {
				brightest = pixel;
			}
		}
	}
	return brightest;
}

// Where something else than `background` is drawn inside `area`: the
// leftmost column and the topmost row, or (-1, -1).
BPoint FirstInk(const std::unique_ptr<BBitmap>& capture, BRect area, rgb_color background)
{
	// Rows are scanned from the top, so the first hit fixes the top, while the left edge has to be
	// compared in every row. The result is the corner of the box around the ink and need not be a
	// drawn pixel itself: ink at (30, 12) and (25, 15) gives (25, 12). Colours within 8 of the
	// background count as background.
	float left = -1;
	float top = -1;
	for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
		for (int32 x = int32(area.left); x <= int32(area.right); x++) {
			if (!ColorNear(WindowTesting::PixelAt(capture.get(), x, y), background, 8)) {
				if (left < 0 || x < left)
					left = float(x);
				if (top < 0)
					top = float(y);
			}
		}
	}
	return BPoint(left, top);
}

}  // namespace

TEST_F(MainWindowTest, Rows_DrawBackgroundTextAndIconInTheirColours)
{
	std::vector<ContactEntry> contacts = {
		{2001, "Wojtek", GG_STATUS_AVAIL_DESCR, "Mam dzisiaj wolne"},
		{2002, "Zosia", GG_STATUS_BUSY_DESCR, "Pracuje nad projektem"},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	{
		BAutolock lock(window);
		ListView(window)->Select(0);
	}
	// Selecting only asks for a redraw. The capture has to wait until the window has drawn the row
	// in its new colours.
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);

	BRect selected;
	BRect unselected;
	const BBitmap* icon = nullptr;
	{
		BAutolock lock(window);
		selected = RowFrame(window, 0);
		unselected = RowFrame(window, 1);
		icon = static_cast<GaduListItem*>(ListView(window)->ItemAt(0))->Icon();
		ASSERT_NE(icon, nullptr);
	}
	struct Case {
		const char* name;
		BRect frame;
		rgb_color background;
		rgb_color nameColor;
		rgb_color descriptionColor;
	};
	// The frame, the background and the two text colours for each state. The background also
	// decides below whether the text is looked for as the darkest or the brightest ink.
	const Case cases[] = {
		{"selected", selected, make_color(100, 100, 100), make_color(255, 255, 255),
			make_color(235, 235, 235)},
		{"unselected", unselected, make_color(255, 255, 255), make_color(0, 0, 0),
			make_color(50, 50, 50)},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		BRect frame = test.frame;
		// Beyond the texts, and between the icon and the texts.
		EXPECT_TRUE(ColorNear(WindowTesting::PixelAt(capture.get(), int32(frame.right - 3),
			int32(frame.top + 1)), test.background));
		EXPECT_TRUE(ColorNear(WindowTesting::PixelAt(capture.get(), int32(frame.left + 1),
			int32(frame.bottom - 1)), test.background));
		// The name: baseline at (left + 23, top + 17), 15 points.
		BRect nameArea(frame.left + 23, frame.top + 6, frame.left + 80, frame.top + 17);
		// The description: baseline at (left + 23, top + 29), 10 points.
		BRect descriptionArea(frame.left + 23, frame.top + 22, frame.left + 100,
			frame.top + 29);
		// On white (255) the text is the darkest ink, on the selected grey (100) the brightest.
		// Smoothed edges are mixed with the background, so the strongest pixel is the one nearest
		// to the text's true colour; the tolerance of 30 allows for strokes too thin to reach it
		// fully.
		rgb_color nameInk = test.background.red > 200 ? Darkest(capture, nameArea)
			: Brightest(capture, nameArea);
		rgb_color descriptionInk = test.background.red > 200
			? Darkest(capture, descriptionArea) : Brightest(capture, descriptionArea);
		EXPECT_TRUE(ColorNear(nameInk, test.nameColor, 30));
		EXPECT_TRUE(ColorNear(descriptionInk, test.descriptionColor, 30));
		// No text to the left of where the texts start.
		EXPECT_GE(FirstInk(capture, BRect(frame.left + 21, frame.top + 5, frame.right,
			frame.top + 30), test.background).x, frame.left + 22);
	}

	// The icon in (left + 2, top + 8, left + 20, top + 24), on the row's
	// background where the picture is transparent.
	BRect iconArea(selected.left + 2, selected.top + 8, selected.left + 20, selected.top + 24);
	// Ink found inside the area cannot lie left of it or above it, so the two checks below fail
	// just for (-1, -1), when no icon was drawn at all.
	BPoint ink = FirstInk(capture, iconArea, make_color(100, 100, 100));
	EXPECT_GE(ink.x, iconArea.left);
	EXPECT_GE(ink.y, iconArea.top);
	// Nothing of the icon outside its place.
	EXPECT_EQ(FirstInk(capture, BRect(selected.left, selected.top, selected.left + 20,
		selected.top + 7), make_color(100, 100, 100)).x, -1);
	EXPECT_EQ(FirstInk(capture, BRect(selected.left, selected.top + 26, selected.left + 20,
		selected.bottom), make_color(100, 100, 100)).x, -1);

	// Deselected, the row is drawn as an unselected one.
	{
		BAutolock lock(window);
		ListView(window)->DeselectAll();
	}
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	capture = Capture(window);
	// The row has not moved, so the frame taken while it was selected still applies to the new
	// capture.
	EXPECT_TRUE(ColorNear(WindowTesting::PixelAt(capture.get(), int32(selected.right - 3),
		int32(selected.top + 1)), make_color(255, 255, 255)));
	EXPECT_TRUE(ColorNear(Darkest(capture, BRect(selected.left + 23, selected.top + 6,
		selected.left + 80, selected.top + 17)), make_color(0, 0, 0), 30));
}

namespace {

// WCAG 2 contrast ratio of two colours (1 to 21).
double ContrastRatio(rgb_color first, rgb_color second)
{
	// Each channel is turned from its stored sRGB value into linear light, and the three are
	// weighted by how bright the eye sees them. White on the selected grey (100, 100, 100) gives
	// 1.05 / 0.177, about 5.9; the description's (235, 235, 235) gives about 4.96, so that grey
	// has little room left above 4.5.
	auto luminance = [](rgb_color color) {
		auto channel = [](uint8 value) {
			double c = value / 255.0;
			return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
		};
		return 0.2126 * channel(color.red) + 0.7152 * channel(color.green)
			+ 0.0722 * channel(color.blue);
	};
	double a = luminance(first);
	double b = luminance(second);
	// The lighter colour goes on top, so the order of the arguments does not matter and the result
	// is at least 1. The added 0.05 keeps the division valid for black; black and white give 1.05
	// / 0.05 = 21.
	return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

// The texts as drawn: the ink of each text (its strongest pixel) against
// the row's background, selected or not, at least 4.5 : 1.
TEST_F(MainWindowTest, Rows_TextsHaveAContrastOfAtLeast4_5AgainstTheirBackground)
{
	std::vector<ContactEntry> contacts = {
		{2001, "Wojtek", GG_STATUS_AVAIL_DESCR, "Mam dzisiaj wolne lub nie"},
		{2002, "Zosia", GG_STATUS_BUSY_DESCR, "Pracuje nad projektem"},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	{
		BAutolock lock(window);
		ListView(window)->Select(0);
	}
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	for (int32 index : {0, 1}) {
		SCOPED_TRACE(index == 0 ? "selected" : "unselected");
		BRect frame;
		{
			BAutolock lock(window);
			frame = RowFrame(window, index);
		}
		// Sampled beyond the texts near the row's right edge, so the check works with the colour
		// really drawn and not with an expected one.
		rgb_color background = WindowTesting::PixelAt(capture.get(), int32(frame.right - 3),
			int32(frame.top + 1));
		// Tells the selected grey of 100 from white; the text is then the brightest or the darkest
		// ink.
		bool dark = background.red < 128;
		BRect nameArea(frame.left + 23, frame.top + 6, frame.left + 80, frame.top + 17);
		BRect descriptionArea(frame.left + 23, frame.top + 20, frame.left + 120,
			frame.top + 31);
		rgb_color name = dark ? Brightest(capture, nameArea) : Darkest(capture, nameArea);
		rgb_color description = dark ? Brightest(capture, descriptionArea)
			: Darkest(capture, descriptionArea);
		// Measures the ink that was drawn, not the colour that was set. Thin strokes of small text
		// can come out paler than their colour, and a text that passes by its colour alone could
		// fail here.
		EXPECT_GE(ContrastRatio(name, background), 4.5);
		EXPECT_GE(ContrastRatio(description, background), 4.5)
			<< int(description.red) << "," << int(description.green) << ","
			<< int(description.blue) << " on " << int(background.red);
	}
}

TEST_F(MainWindowTest, Rows_WithAndWithoutIconDrawTheirTextsInOnePlace)
{
	// The first row (no name, no icon) leaves the room above the second
	// blank, so the second's texts would be found if they moved up.
	std::vector<ContactEntry> contacts = {
		{2001, "", 6},
		{2002, "Marek", GG_STATUS_AVAIL, ""},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	auto firstInkOfSecondRow = [&](int status) {
		// The lambda changes the shared contact, so a call's status stays in place until the next
		// call. Row 1 is Marek, because the empty name sorts first.
		contacts[1].status = status;
		SetStatuses(window, contacts, GG_STATUS_AVAIL);
		std::unique_ptr<BBitmap> capture = Capture(window);
		BRect frame;
		{
			BAutolock lock(window);
			frame = RowFrame(window, 1);
		}
		// Right of where an icon would be.
		return FirstInk(capture, BRect(frame.left + 21, frame.top - 12, frame.right,
			frame.bottom), make_color(255, 255, 255)) - frame.LeftTop();
	};
	// The points are relative to the row's left top corner, so a row that moved as a whole would
	// still compare equal. If no ink was found, x is -1 minus the row's left edge and therefore
	// negative, which the ASSERTs below catch. A text that moved up into the blank row has a
	// negative y and differs from the other point.
	BPoint withIcon = firstInkOfSecondRow(GG_STATUS_AVAIL);
	BPoint withoutIcon = firstInkOfSecondRow(GG_STATUS_BLOCKED);
	ASSERT_GE(withIcon.x, 0);
	ASSERT_GE(withoutIcon.x, 0);
	EXPECT_EQ(withIcon, withoutIcon);
	// Reads the state left by the last call, the blocked status, so it has to stand before the
	// loop changes the status again.
	EXPECT_FALSE(Rows(window)[1].hasIcon);
	// "Do not disturb" and "free for chat" draw in the same place, with a
	// picture.
	for (int status : {GG_STATUS_DND, GG_STATUS_DND_DESCR, GG_STATUS_FFC,
			GG_STATUS_FFC_DESCR}) {
		SCOPED_TRACE(status);
		EXPECT_EQ(firstInkOfSecondRow(status), withIcon);
		EXPECT_TRUE(Rows(window)[1].hasIcon);
	}
}

TEST_F(MainWindowTest, Rows_CutALongDescriptionWithAnEllipsis)
{
	// 40 times five characters make 200, far more than a row can show. The text ends in a space,
	// and the check against Description() expects it back unchanged, that space included.
	std::string longText;
	for (int i = 0; i < 40; i++)
		longText += "opis ";
	std::vector<ContactEntry> contacts = {
		{2001, "Marek", GG_STATUS_AVAIL_DESCR, longText.c_str()},
		{2002, "Ola", GG_STATUS_AVAIL_DESCR, "krótki"},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	std::unique_ptr<BBitmap> capture = Capture(window);
	BRect frame;
	{
		BAutolock lock(window);
		frame = RowFrame(window, 0);
		// The row keeps the whole text (for the screen reader).
		EXPECT_EQ(std::string(static_cast<GaduListItem*>(
			ListView(window)->ItemAt(0))->Description()), longText);
	}
	// The description line: ink ends before the row's edge (the text was
	// cut, not clipped), and the ellipsis is drawn near it.
	BRect line(frame.left + 23, frame.top + 20, frame.right, frame.top + 31);
	BRect edge(frame.right - 2, line.top, frame.right, line.bottom);
	BRect nearEdge(frame.right - 24, line.top, frame.right, line.bottom);
	// An x below 0 means no ink. The last three columns must be blank, which a text clipped at the
	// edge would fail, and the last 24 must hold something, which a text cut much too early would
	// fail.
	EXPECT_LT(FirstInk(capture, edge, make_color(255, 255, 255)).x, 0);
	EXPECT_GE(FirstInk(capture, nearEdge, make_color(255, 255, 255)).x, 0);
}

// --- Input on the list ------------------------------------------------------------------

TEST_F(MainWindowTest, DoubleClickAndEnter_OpenAConversationThroughTheController)
{
	std::vector<ContactEntry> contacts = {{2001, "bob", GG_STATUS_AVAIL},
		{2002, "Alice", GG_STATUS_AVAIL}};
	WriteProfile(contacts, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	RecordingMainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	ASSERT_EQ(Names(window), (std::vector<std::string>{"Alice", "bob", "me"}));
	BRect alice;
	BRect bob;
	BRect own;
	{
		BAutolock lock(window);
		alice = RowFrame(window, 0);
		bob = RowFrame(window, 1);
		own = RowFrame(window, 2);
	}
	// Right of the icon and inside the first row of text, well within the 35 pixels of a row.
	auto middle = [](BRect frame) { return BPoint(frame.left + 40, frame.top + 15); };

	// Two clicks on one spot in quick succession make the double click. Nothing that takes time
	// may come between them, or they would count as two single ones.
	ASSERT_EQ(WindowTesting::Click(window, middle(bob)), B_OK);
	ASSERT_EQ(WindowTesting::Click(window, middle(bob)), B_OK);
	// The list holds every conversation asked for so far, not just the new ones, so the later
	// checks repeat the earlier numbers.
	EXPECT_EQ(window->WaitForConversations(1), std::vector<uint32>{2001});

	ASSERT_EQ(WindowTesting::Click(window, middle(alice)), B_OK);
	// The click has to have selected Alice before Enter arrives, since the key acts on the
	// selected row.
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	EXPECT_EQ(window->WaitForConversations(2), (std::vector<uint32>{2001, 2002}));

	// The own row opens nothing, by double click or by Enter; a single
	// click opens nothing either.
	StderrCapture capture;
	ASSERT_EQ(WindowTesting::Click(window, middle(own)), B_OK);
	ASSERT_EQ(WindowTesting::Click(window, middle(own)), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	// Two action messages, one from the double click and one from Enter. They show that the own
	// row's actions did reach the window, so that an unchanged list of conversations means they
	// were turned down there.
	EXPECT_TRUE(capture.WaitFor("MainWindow::MessageReceived( OWLT_PERSON_ACTION )\n", 2));
	// Once the window is idle, whatever it might have sent to the controller is queued ahead of
	// the message posted next.
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	// A conversation asked for after them comes third: what the own row's
	// actions might have asked the controller for was handled before it.
	BMessage open(OPEN_MESSAGE);
	open.AddInt32("who", 3003);
	ASSERT_EQ(window->GetNetwork()->PostMessage(&open), B_OK);
	EXPECT_EQ(window->WaitForConversations(3), (std::vector<uint32>{2001, 2002, 3003}));
	EXPECT_GE(capture.Count("MainWindow::MessageReceived( OWLT_PERSON_SELECTED )\n"), 1);
}

TEST_F(MainWindowTest, RightClick_SelectsTheRowAndItsEditMenuEditsIt)
{
	std::vector<ContactEntry> contacts = {{2001, "bob", GG_STATUS_AVAIL},
		{2002, "Alice", GG_STATUS_AVAIL}};
	WriteProfile(contacts, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	BRect bob;
	BRect own;
	std::string ownName;
	{
		BAutolock lock(window);
		bob = RowFrame(window, 1);
		own = RowFrame(window, 2);
		ownName = static_cast<GaduListItem*>(ListView(window)->ItemAt(2))->Display();
	}
	StderrCapture capture;
	// The row's menu is named after its contact.
	auto rightClickAndChoose = [&](BPoint where, bool choose, const std::string& name) {
		ASSERT_EQ(WindowTesting::MouseMove(window, where), B_OK);
		// The button stays down until the menu's window has appeared, and is released only then.
		// The menu is a window of its own with its own lock, which is why the items are read under
		// that lock and the keys go to that window.
		ASSERT_EQ(WindowTesting::MouseDown(window, where, B_SECONDARY_MOUSE_BUTTON), B_OK);
		BMenu* menu = nullptr;
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(name.c_str(), &menu);
		ASSERT_NE(menuWindow, nullptr);
		ASSERT_EQ(WindowTesting::MouseUp(window, where, B_SECONDARY_MOUSE_BUTTON), B_OK);
		{
			BAutolock lock(menuWindow);
			ASSERT_EQ(menu->CountItems(), 3);
			EXPECT_STREQ(menu->ItemAt(0)->Label(), "Edit");
			EXPECT_EQ(menu->ItemAt(0)->Message()->what, BUDDY_EDIT);
			// The row's history, for the same contact.
			EXPECT_STREQ(menu->ItemAt(1)->Label(), "History…");
			EXPECT_EQ(menu->ItemAt(1)->Message()->what, OPEN_HISTORY);
			// The two fallbacks differ on purpose of the comparison: if "uin" were missing from
			// both messages, -1 and -2 would still be unequal and the check would fail.
			EXPECT_EQ(menu->ItemAt(1)->Message()->GetInt32("uin", -1),
				menu->ItemAt(0)->Message()->GetInt32("uin", -2));
			EXPECT_STREQ(menu->ItemAt(2)->Label(), "Delete…");
			EXPECT_EQ(menu->ItemAt(2)->Message()->what, DELETE_CONTACT);
		}
		if (choose) {
			// The down arrow moves to the first item, "Edit", and Enter chooses it. In the other
			// branch Escape closes the menu without a choice.
			ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
			ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\n"), B_OK);
		} else
			ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1b"), B_OK);
		// The end of tracking comes first and the idle window second: a chosen item's message has
		// to be on its way before waiting for the window to finish its work means anything.
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	};

	rightClickAndChoose(BPoint(bob.left + 40, bob.top + 15), true, "bob");
	// Nothing but the right click has touched the selection so far, so it must be the click that
	// selected the row.
	EXPECT_EQ(Names(window)[ListView(window)->CurrentSelection()], "bob");
	EXPECT_TRUE(capture.WaitFor("MainWindow::MessageReceived( BUDDY_EDIT )\n"));
	EXPECT_TRUE(capture.WaitFor("MainWindow::EditContact( 2001 )\n"));

	// Dismissed, the menu sends nothing; on the own row "Edit" edits
	// nothing.
	rightClickAndChoose(BPoint(bob.left + 40, bob.top + 15), false, "bob");
	rightClickAndChoose(BPoint(own.left + 40, own.top + 15), true, ownName);
	EXPECT_TRUE(capture.WaitFor("MainWindow::MessageReceived( BUDDY_EDIT )\n", 2));
	// Exactly two: the choice on bob's row and the one on the own row. The dismissed menu would
	// have made it three had it sent its message. Only bob's went on to the editor, as the next
	// count shows.
	EXPECT_EQ(capture.Count("MainWindow::MessageReceived( BUDDY_EDIT )\n"), 2);
	EXPECT_EQ(capture.Count("MainWindow::EditContact("), 1);

	// A left click never opens the menu.
	ASSERT_EQ(WindowTesting::Click(window, BPoint(bob.left + 40, bob.top + 15)), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_FALSE(MenuTesting::IsTracking());
}

TEST_F(MainWindowTest, Edit_NeverHandsOnARecordThatTheListNoLongerHolds)
{
	std::vector<ContactEntry> contacts = {{2001, "bob", GG_STATUS_AVAIL},
		{2002, "Alice", GG_STATUS_AVAIL}};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	{
		BAutolock lock(window);
		// Sorted by name, Alice is row 0 and bob row 1.
		ListView(window)->Select(1);
	}
	// What an import does to the records while the rows still show them:
	// the list is emptied and its records destroyed.
	{
		Userlist* userlist = window->GetProfile()->GetUserlist();
		// Held until the list is empty and the index rebuilt, so a thread that takes the same lock
		// never meets a destroyed record in between.
		BAutolock lock(userlist->ContactListLock());
		List* list = userlist->GetList();
		for (int32 i = 0; i < list->CountItems(); i++)
			delete static_cast<Person*>(list->ItemAt(i));
		list->MakeEmpty();
		userlist->Reindex();
	}
	StderrCapture capture;
	window->PostMessage(BUDDY_EDIT);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(capture.Count("MainWindow::MessageReceived( BUDDY_EDIT )\n"), 1);
	// The row is still there and selected, and the message did arrive, but the record behind it is
	// gone. The handler has to notice that before it calls EditContact(), or it would use a
	// destroyed object.
	EXPECT_EQ(capture.Count("MainWindow::EditContact("), 0);

	// Once the server's list is in, the contact is edited by its new record.
	window->GetProfile()->GetUserlist()->Add(2001, "", "", "", "bob", "", "");
	window->PostMessage(BUDDY_EDIT);
	EXPECT_TRUE(capture.WaitFor("MainWindow::EditContact( 2001 )\n"));
	// Rows drop their dangling records with the next rebuild.
	window->PostMessage(UPDATE_LIST);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	// Only bob was added again, so the rebuild drops Alice's row.
	EXPECT_EQ(Names(window), std::vector<std::string>{"bob"});
}

TEST_F(MainWindowTest, Close_HidesTheWindowAndShowMainWindowBringsItBack)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	// The window hides instead of quitting, so the pointer stays valid and the same window can be
	// shown again.
	ASSERT_EQ(WindowTesting::PressCloseBox(window), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock lock(window);
		EXPECT_TRUE(window->IsHidden());
	}
	window->PostMessage(SHOW_MAIN_WINDOW);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	BAutolock lock(window);
	EXPECT_FALSE(window->IsHidden());
}

TEST_F(MainWindowTest, UpdateList_OneRebuildServesEveryUpdateStillQueued)
{
	std::vector<ContactEntry> contacts = {{2001, "bob", GG_STATUS_AVAIL}};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	StderrCapture capture;
	{
		// Queued while the window is busy: one rebuild, after the input
		// queued among them, shows the last state.
		BAutolock lock(window);
		// While the test holds the lock the window cannot handle anything, so 50 updates, the show
		// message and 50 more updates all queue up.
		for (int i = 0; i < 50; i++)
			window->PostMessage(UPDATE_LIST);
		window->PostMessage(SHOW_MAIN_WINDOW);
		for (int i = 0; i < 50; i++)
			window->PostMessage(UPDATE_LIST);
		Userlist* userlist = window->GetProfile()->GetUserlist();
		// Taken while the window's lock is held, and released before it.
		BAutolock listLock(userlist->ContactListLock());
		// Changed after the last update was posted but before the first can be handled, so the
		// rebuild must read the records when it runs and not when it was asked for.
		userlist->Find(2001)->SetStatus(GG_STATUS_BUSY);
	}
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	// One rebuild for 100 updates. The show message between them is still handled once, so leaving
	// out the surplus updates must not drop other messages.
	EXPECT_EQ(capture.Count("MainWindow::MessageReceived( UPDATE_LIST )\n"), 1);
	EXPECT_EQ(capture.Count("MainWindow::MessageReceived( SHOW_MAIN_WINDOW )\n"), 1);
	EXPECT_EQ(Rows(window)[0].status, GG_STATUS_BUSY);
	BAutolock lock(window);
	EXPECT_EQ(window->MessageQueue()->FindMessage(UPDATE_LIST), nullptr);
}

namespace {

// The application's windows of one kind.
template<typename Kind>
std::vector<BWindow*> WindowsOf()
{
	std::vector<BWindow*> found;
	// The windows are not held still during the loop. If one goes meanwhile, WindowAt() returns
	// null for an index past the end, and the cast passes it over. The result is a snapshot.
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (BWindow* window = dynamic_cast<Kind*>(be_app->WindowAt(i)))
			found.push_back(window);
	}
	return found;
}

// Looks every 5 milliseconds, for at most 5 seconds, until there are at least `count` windows.
// When the time is up it returns what it has, and it can also return more than asked for, so the
// caller has to check the size.
template<typename Kind>
std::vector<BWindow*> WaitForWindowsOf(size_t count)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	std::vector<BWindow*> found = WindowsOf<Kind>();
	while (found.size() < count && std::chrono::steady_clock::now() < end) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		found = WindowsOf<Kind>();
	}
	return found;
}

// Goes through the snapshot and not through the application's own list, which gets shorter with
// each Quit() and would make a loop by index skip windows. Quit() needs the lock, so a window that
// can no longer be locked is left alone.
template<typename Kind>
void QuitAll()
{
	for (BWindow* window : WindowsOf<Kind>()) {
		if (window->Lock())
			window->Quit();
	}
}

}  // namespace

TEST_F(MainWindowTest, Commands_EachPressOpensANewDialog)
{
	// What earlier tests opened goes first.
	QuitAll<Preferences>();
	QuitAll<AboutWindow>();
	QuitAll<Description>();
	QuitAll<BuddyEdit>();
	std::vector<ContactEntry> contacts = {{2001, "bob", GG_STATUS_AVAIL}};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);

	// The kind of window is a template argument and cannot be looped over, so each case brings its
	// own functions to wait for and to quit its windows.
	struct Case {
		const char* name;
		uint32 code;
		std::function<std::vector<BWindow*>(size_t)> wait;
		std::function<void()> quit;
	};
	const Case cases[] = {
		{"preferences", OWLT_PREFERENCES, WaitForWindowsOf<Preferences>, QuitAll<Preferences>},
		{"about", OWLT_ABOUT, WaitForWindowsOf<AboutWindow>, QuitAll<AboutWindow>},
		{"description", CHANGE_DESCRIPTION, WaitForWindowsOf<Description>,
			QuitAll<Description>},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		window->PostMessage(test.code);
		window->PostMessage(test.code);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		// The wait ends at two or more, so the comparison with exactly 2 also fails if a press
		// opened more than one dialog.
		EXPECT_EQ(test.wait(2).size(), 2u);
		test.quit();
	}

	// The contact editor, for the selected row's record.
	window->PostMessage(BUDDY_EDIT);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	// Meaningful only after the window is idle: the command has then been handled, and without a
	// selected row it must have opened nothing.
	EXPECT_TRUE(WindowsOf<BuddyEdit>().empty()) << "no row was selected";
	{
		BAutolock lock(window);
		ListView(window)->Select(0);
	}
	window->PostMessage(BUDDY_EDIT);
	// The editor is listed while its constructor still runs on the main
	// window's thread: quitting it then would pull it from under it.
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	std::vector<BWindow*> editors = WaitForWindowsOf<BuddyEdit>(1);
	ASSERT_EQ(editors.size(), 1u);
	{
		BAutolock lock(editors[0]);
		EXPECT_NE(std::string(editors[0]->Title()).find("bob"), std::string::npos)
			<< editors[0]->Title();
	}
	QuitAll<BuddyEdit>();
}


TEST_F(MainWindowTest, UnreadMessages_GoToTheTrayWithEveryStatus_ItsClickOpensTheOldest)
{
	WriteProfile({{2001, "bob"}, {2002, "Alice"}});
	RecordingMainWindow* window = OpenWindow();
	TrayRecorder* tray = new TrayRecorder;
	// The tray hears that count (with that status, when one is given).
	auto unreadSaid = [&](int32 count, int16 status = -1) {
		// A status of -1 means any status will do. FindInt16() finds only a field stored as int16,
		// so a status sent as another type does not match.
		return tray->Seen([count, status](const BMessage& message) {
			int16 found = -1;
			return message.what == OTDESKBAR_CHSTATE
				&& message.GetInt32("iUnread", -1) == count
				&& (status < 0 || (message.FindInt16("iStatus", &found) == B_OK
					&& found == status));
		});
	};
	{
		BAutolock lock(window);
		BMessenger messenger(tray);
		// Nothing is unread yet, so the tray is expected to hear a count of 0 once it is
		// connected.
		window->SetMessenger(messenger);
	}
	EXPECT_TRUE(unreadSaid(0));

	// As conversation windows without the focus tell it.
	window->Notifier()->MessageShown(2002, "Alice", "pierwsza", false);
	// Alice writes first. Bob comes after her in time but has the lower number, so the order in
	// which the conversations open below shows whether the age decides.
	window->Notifier()->MessageShown(2001, "bob", "druga", false);
	EXPECT_TRUE(unreadSaid(2));
	// A status report of the connection thread's knows nothing of them: the
	// window adds the count.
	BMessage status(OTDESKBAR_CHSTATE);
	// Added as int16, the type in which the check above looks for it.
	status.AddInt16("iStatus", GG_STATUS_AVAIL);
	ASSERT_EQ(window->PostMessage(&status), B_OK);
	EXPECT_TRUE(unreadSaid(2, GG_STATUS_AVAIL));

	// The tray's click: the conversation that waits longest.
	ASSERT_EQ(window->PostMessage(OPEN_UNREAD), B_OK);
	EXPECT_EQ(window->WaitForConversations(1), std::vector<uint32>{2002});
	// The test reports the focus itself, and that is what takes the conversation off the count: 2
	// unread become 1, and the next click goes on to bob.
	window->Notifier()->ConversationFocused(2002);
	EXPECT_TRUE(unreadSaid(1));
	ASSERT_EQ(window->PostMessage(OPEN_UNREAD), B_OK);
	EXPECT_EQ(window->WaitForConversations(2), (std::vector<uint32>{2002, 2001}));
	window->Notifier()->ConversationFocused(2001);
	EXPECT_TRUE(unreadSaid(0));

	// Nothing unread: the click shows the window.
	{
		BAutolock lock(window);
		// Hidden first, so that the click has something visible to do.
		window->Hide();
	}
	ASSERT_EQ(window->PostMessage(OPEN_UNREAD), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock lock(window);
		EXPECT_FALSE(window->IsHidden());
	}
	// Still the two from before: with nothing unread the click asked for no conversation.
	EXPECT_EQ(window->Conversations().size(), 2u);
	// Ends the recorder's thread and deletes it; Quit() has to be called with the lock held.
	if (tray->Lock())
		tray->Quit();
}

TEST_F(MainWindowTest, DeleteKey_AsksThenDeletesTheSelectedContactFromTheFile)
{
	std::vector<ContactEntry> contacts = {{2001, "bob"}, {2002, "Alice"}};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	{
		BAutolock lock(window);
		// Keys typed to the window go to the view with the focus, so without it the Delete key
		// would not reach the list.
		ListView(window)->MakeFocus(true);
		ListView(window)->Select(1);
	}
	ASSERT_EQ(Names(window)[1], "bob");
	// The alert opens some time after the key, so the application's windows are searched up to
	// 1000 times, 5 milliseconds apart. The result is null if none appears. An alert that was
	// found is first left to become idle, so that it can take keys.
	auto waitForQuestion = [] {
		BAlert* found = nullptr;
		for (int attempt = 0; attempt < 1000 && found == nullptr; attempt++) {
			for (int32 i = 0; i < be_app->CountWindows() && found == nullptr; i++)
				found = dynamic_cast<BAlert*>(be_app->WindowAt(i));
			if (found == nullptr)
				snooze(5000);
		}
		if (found != nullptr)
			EXPECT_EQ(WindowTesting::WaitForIdle(found), B_OK);
		return found;
	};
	auto answer = [](BAlert* alert, const char* key) {
		// Made before the key is typed, because the alert closes and deletes itself on an answer.
		// The messenger turns invalid when that has happened, which can be asked without touching
		// the alert; its pointer must not be used afterwards.
		BMessenger messenger(alert);
		ASSERT_EQ(WindowTesting::TypeKey(alert, key), B_OK);
		for (int attempt = 0; attempt < 1000 && messenger.IsValid(); attempt++)
			snooze(5000);
		ASSERT_FALSE(messenger.IsValid());
	};
	const std::string file = fSettings->File(kProfileName, "Userlist");
	// Kept to show that a cancelled question leaves the file as it was, byte for byte.
	const std::string before = ReadWholeFile(file);

	// The window goes on while it asks; Escape keeps the contact.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x7f"), B_OK);
	BAlert* question = waitForQuestion();
	ASSERT_NE(question, nullptr);
	{
		BAutolock lock(question);
		EXPECT_STREQ(question->Text(), "Delete \u201cbob\u201d (2001) from your contact list?");
		EXPECT_STREQ(question->ButtonAt(0)->Label(), "Cancel");
		EXPECT_STREQ(question->ButtonAt(1)->Label(), "Delete");
	}
	// The question is still open here. The window can become idle only if its thread does not sit
	// waiting for the answer.
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	answer(question, "\x1b");
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Alice", "bob"}));
	EXPECT_EQ(ReadWholeFile(file), before);

	// Enter deletes it, and the file is written at once.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x7f"), B_OK);
	// The cancelled question left the selection on bob, so the same key asks about him again.
	question = waitForQuestion();
	ASSERT_NE(question, nullptr);
	answer(question, "\n");
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Alice"}));
	// The one remaining line has the name in the fourth field and the number in the seventh, and
	// ends with a carriage return and a line feed. The file is read while the window is still
	// open, so it was not written on closing.
	EXPECT_EQ(ReadWholeFile(file), ";;;Alice;;;2002;\r\n");
}
