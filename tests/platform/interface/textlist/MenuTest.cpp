// Menus: items are added, found, marked (radio mode keeps one), and label
// the field of a BMenuField; a menu bar opens its menus in windows of their
// own and a chosen item posts its message with "index", "source" and
// "when"; BPopUpMenu::Go returns the chosen item, or none after Escape or a
// click outside, also when a window thread calls it; the keyboard moves
// through menus and submenus.

#include "TextListTestSupport.h"

#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <Screen.h>

#include "tests/platform/app/Deadline.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr uint32 kOpen = 'open';
constexpr uint32 kSave = 'save';
constexpr uint32 kQuit = 'quit';
constexpr uint32 kAvailable = '0019';
constexpr uint32 kBusy = '0020';
constexpr uint32 kInvisible = '0021';
constexpr uint32 kGoFromWindow = 'gofw';

class MenuTest : public WindowFixture {
protected:
	void TearDown() override
	{
		EXPECT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
		WindowFixture::TearDown();
	}

	BWindow* NewWindow(BRect frame = BRect(100, 100, 399, 299))
	{
		return Open(new RecordingWindow(frame, "Menus", fLog));
	}

	// The item's middle in its menu window's coordinates.
	static BPoint Middle(BMenuItem* item)
	{
		BRect frame = item->Frame();
		return BPoint(floorf((frame.left + frame.right) / 2),
			floorf((frame.top + frame.bottom) / 2));
	}

	// Clicks the item in the menu window its menu is shown in.
	void ClickItem(BMenu* menu, int32 index)
	{
		BWindow* window = MenuTesting::WaitForMenuWindow(menu);
		ASSERT_NE(window, nullptr);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		BPoint where = Middle(menu->ItemAt(index));
		ASSERT_EQ(WindowTesting::MouseMove(window, where), B_OK);
		ASSERT_EQ(WindowTesting::Click(window, where), B_OK);
	}

	static BPopUpMenu* StatusMenu()
	{
		BPopUpMenu* menu = new BPopUpMenu("change_status");
		menu->AddItem(new BMenuItem("Available", new BMessage(kAvailable)));
		menu->AddItem(new BMenuItem("Be right back", new BMessage(kBusy)));
		menu->AddItem(new BMenuItem("Invisible", new BMessage(kInvisible)));
		return menu;
	}

	std::shared_ptr<MessageLog> fLog = std::make_shared<MessageLog>();
};

TEST_F(MenuTest, Items_AreAddedFoundAndRemoved)
{
	BMenu menu("Menu");
	BMenu* profiles = new BMenu("Profiles");
	BMenuItem* work = new BMenuItem("Work", new BMessage('0095'));
	profiles->AddItem(work);
	EXPECT_TRUE(menu.AddItem(profiles));
	EXPECT_TRUE(menu.AddSeparatorItem());
	BMenuItem* quit = new BMenuItem("Quit", new BMessage(kQuit));
	BMenuItem* about = new BMenuItem("About…", new BMessage('0015'));
	EXPECT_TRUE(menu.AddItem(quit));
	EXPECT_TRUE(menu.AddItem(about, 2));
	EXPECT_FALSE(menu.AddItem(quit));             // already in a menu
	EXPECT_FALSE(menu.AddItem(static_cast<BMenuItem*>(nullptr)));

	ASSERT_EQ(menu.CountItems(), 4);
	EXPECT_EQ(menu.SubmenuAt(0), profiles);
	EXPECT_STREQ(menu.ItemAt(0)->Label(), "Profiles");
	EXPECT_EQ(menu.ItemAt(0)->Submenu(), profiles);
	EXPECT_EQ(profiles->Supermenu(), &menu);
	EXPECT_EQ(profiles->Superitem(), menu.ItemAt(0));
	EXPECT_FALSE(menu.ItemAt(1)->IsEnabled());    // the separator
	EXPECT_EQ(menu.IndexOf(about), 2);
	EXPECT_EQ(menu.IndexOf(profiles), 0);
	EXPECT_EQ(menu.FindItem(kQuit), quit);
	EXPECT_EQ(menu.FindItem("Work"), work);       // found in the submenu
	EXPECT_EQ(menu.FindItem('0095'), work);
	EXPECT_EQ(menu.FindItem("Nobody"), nullptr);
	EXPECT_EQ(work->Menu(), profiles);

	EXPECT_TRUE(menu.RemoveItem(about));
	EXPECT_EQ(about->Menu(), nullptr);
	delete about;
	EXPECT_EQ(menu.RemoveItem(2), quit);
	delete quit;
	EXPECT_TRUE(menu.RemoveItem(profiles));
	EXPECT_EQ(profiles->Supermenu(), nullptr);
	delete profiles;
	EXPECT_EQ(menu.CountItems(), 1);

	// Column items are stacked under each other, all as wide as the menu.
	menu.AddItem(new BMenuItem("A much longer label", nullptr));
	menu.AddItem(new BMenuItem("B", nullptr));
	float width;
	float height;
	menu.GetPreferredSize(&width, &height);
	BRect first = menu.ItemAt(1)->Frame();
	BRect second = menu.ItemAt(2)->Frame();
	EXPECT_EQ(second.top, first.bottom + 1);
	EXPECT_EQ(second.left, first.left);
	EXPECT_EQ(second.right, first.right);
	EXPECT_GT(first.Width(), menu.StringWidth("A much longer label"));
	EXPECT_LE(first.right, width);
}

TEST_F(MenuTest, RadioMode_KeepsOneMarkAndTheFieldShowsItsLabel)
{
	BWindow* window = NewWindow();
	BPopUpMenu* menu = StatusMenu();
	EXPECT_TRUE(menu->IsRadioMode());
	EXPECT_TRUE(menu->IsLabelFromMarked());
	menu->ItemAt(2)->SetMarked(true);
	BMenuField* field = new BMenuField(BRect(5, 150, 250, 175), "iStatus", "Status:", menu);
	field->SetDivider(50);
	window->AddChild(field);
	EXPECT_STREQ(field->MenuItem()->Label(), "Invisible");

	menu->ItemAt(0)->SetMarked(true);
	EXPECT_EQ(menu->FindMarked(), menu->ItemAt(0));
	EXPECT_EQ(menu->FindMarkedIndex(), 0);
	EXPECT_FALSE(menu->ItemAt(2)->IsMarked());
	EXPECT_STREQ(field->MenuItem()->Label(), "Available");
	ShowAndWait(window);

	// Choosing an item in the open field marks it and posts its message.
	BPoint inField = field->Frame().LeftTop() + BPoint(60, 12);
	ASSERT_EQ(WindowTesting::Click(window, inField), B_OK);
	ClickItem(menu, 1);
	ASSERT_TRUE(fLog->WaitFor(kBusy));
	Idle(window);
	Locked(window, [&] {
		EXPECT_EQ(menu->FindMarked(), menu->ItemAt(1));
		EXPECT_FALSE(menu->ItemAt(0)->IsMarked());
		EXPECT_STREQ(field->MenuItem()->Label(), "Be right back");
	});
	EXPECT_EQ(fLog->Count(kAvailable), 0u);

	// The field draws the marked label: its text is about that wide.
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	BRect bar;
	float labelWidth = 0;
	Locked(window, [&] {
		bar = field->MenuBar()->Frame().OffsetByCopy(field->Frame().LeftTop());
		labelWidth = field->StringWidth("Be right back");
	});
	int32 rightmost = -1;
	for (int32 y = static_cast<int32>(bar.top) + 2; y < bar.bottom - 1; y++) {
		for (int32 x = static_cast<int32>(bar.left) + 2; x < bar.right - 20; x++) {
			if (IsDark(Pixel(capture, x, y)))
				rightmost = std::max(rightmost, x);
		}
	}
	EXPECT_NEAR(rightmost - (bar.left + 6), labelWidth, 4.0f);
}

TEST_F(MenuTest, MenuBar_OpensItsMenuAndAChosenItemPostsItsMessage)
{
	BWindow* window = NewWindow();
	BMenuBar* bar = new BMenuBar(window->Bounds(), "menu bar");
	BMenu* file = new BMenu("File");
	file->AddItem(new BMenuItem("Open", new BMessage(kOpen)));
	file->AddItem(new BMenuItem("Save", new BMessage(kSave)));
	file->AddSeparatorItem();
	file->AddItem(new BMenuItem("Quit", new BMessage(kQuit)));
	bar->AddItem(file);
	BMenu* help = new BMenu("Help");
	help->AddItem(new BMenuItem("About", new BMessage('abou')));
	bar->AddItem(help);
	window->AddChild(bar);
	// The bar spans the window and is as high as its items.
	EXPECT_EQ(bar->Bounds().Width(), window->Bounds().Width());
	EXPECT_LT(bar->Bounds().Height(), 30);
	ShowAndWait(window);

	BPoint onFile = Middle(bar->ItemAt(0));
	ASSERT_EQ(WindowTesting::Click(window, onFile), B_OK);
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(file);
	ASSERT_NE(menuWindow, nullptr);
	// The menu opens below the bar item.
	Locked(window, [&] {
		BRect item = bar->ConvertToScreen(bar->ItemAt(0)->Frame());
		EXPECT_EQ(menuWindow->Frame().left, item.left);
		EXPECT_EQ(menuWindow->Frame().top, bar->ConvertToScreen(bar->Bounds()).bottom + 1);
	});

	ClickItem(file, 3);
	ASSERT_TRUE(fLog->WaitFor(kQuit));
	BMessage quit = fLog->Only(kQuit)[0];
	int32 index = -1;
	EXPECT_EQ(quit.FindInt32("index", &index), B_OK);
	EXPECT_EQ(index, 3);
	void* source = nullptr;
	EXPECT_EQ(quit.FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, file->ItemAt(3));
	int64 when = 0;
	EXPECT_EQ(quit.FindInt64("when", &when), B_OK);
	EXPECT_GT(when, 0);
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);

	// Open File, slide over to Help: its menu replaces File's.
	ASSERT_EQ(WindowTesting::Click(window, onFile), B_OK);
	menuWindow = MenuTesting::WaitForMenuWindow(file);
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_EQ(WindowTesting::MouseMove(window, Middle(bar->ItemAt(1))), B_OK);
	BWindow* helpWindow = MenuTesting::WaitForMenuWindow(help);
	ASSERT_NE(helpWindow, nullptr);
	ASSERT_EQ(WindowTesting::TypeKey(helpWindow, "\x1b"), B_OK);
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	Idle(window);
	EXPECT_EQ(fLog->Count('abou'), 0u);
	EXPECT_EQ(fLog->Count(kOpen), 0u);
}

// The window system closing an open menu (Wayland ends a pop-up's grab so,
// on a click outside the program's pop-ups) dismisses it: tracking ends
// with no choice, and the menu, still the bar's, opens again.
TEST_F(MenuTest, MenuClosedByTheWindowSystem_IsDismissedAndOpensAgain)
{
	BWindow* window = NewWindow();
	BMenuBar* bar = new BMenuBar(window->Bounds(), "menu bar");
	BMenu* file = new BMenu("File");
	file->AddItem(new BMenuItem("Open", new BMessage(kOpen)));
	BMenu* recent = new BMenu("Recent");
	recent->AddItem(new BMenuItem("Save", new BMessage(kSave)));
	file->AddItem(recent);
	bar->AddItem(file);
	window->AddChild(bar);
	ShowAndWait(window);

	for (int round = 0; round < 2; round++) {
		ASSERT_EQ(WindowTesting::Click(window, Middle(bar->ItemAt(0))), B_OK);
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(file);
		ASSERT_NE(menuWindow, nullptr) << round;
		ASSERT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
		BWindow* closed = menuWindow;
		if (round == 1) {
			// A submenu's window closed: all of the tracking ends.
			ASSERT_EQ(WindowTesting::MouseMove(menuWindow, Middle(file->ItemAt(1))), B_OK);
			closed = MenuTesting::WaitForMenuWindow(recent);
			ASSERT_NE(closed, nullptr);
			ASSERT_EQ(WindowTesting::WaitForIdle(closed), B_OK);
		}
		ASSERT_EQ(WindowTesting::PressCloseBox(closed), B_OK);
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK) << round;
		EXPECT_EQ(MenuTesting::WaitForMenuClosed(file), B_OK);
		Locked(window, [&] {
			EXPECT_EQ(file->Superitem(), bar->ItemAt(0));
			EXPECT_EQ(file->CountItems(), 2);
		});
	}
	Idle(window);
	EXPECT_EQ(fLog->Count(kOpen), 0u);
	EXPECT_EQ(fLog->Count(kSave), 0u);
}

TEST_F(MenuTest, Keyboard_MovesThroughItemsAndSubmenus)
{
	BWindow* window = NewWindow();
	BMenuBar* bar = new BMenuBar(window->Bounds(), "menu bar");
	BMenu* menu = new BMenu("Menu");
	BMenu* userlist = new BMenu("Userlist");
	userlist->AddItem(new BMenuItem("Get from server", new BMessage('0024')));
	userlist->AddItem(new BMenuItem("Send to server", new BMessage('0025')));
	menu->AddItem(new BMenuItem("Preferences", new BMessage('0014')));
	menu->AddSeparatorItem();
	menu->AddItem(userlist);
	menu->AddItem(new BMenuItem("Quit", new BMessage(kQuit)));
	bar->AddItem(menu);
	window->AddChild(bar);
	ShowAndWait(window);

	ASSERT_EQ(WindowTesting::Click(window, Middle(bar->ItemAt(0))), B_OK);
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu);
	ASSERT_NE(menuWindow, nullptr);
	// Down twice skips the separator to "Userlist"; Right opens it with its
	// first item selected; Down and Enter choose "Send to server".
	for (const char* key : {"\x1f", "\x1f", "\x1d"})
		ASSERT_EQ(WindowTesting::TypeKey(menuWindow, key), B_OK);
	BWindow* submenuWindow = MenuTesting::WaitForMenuWindow(userlist);
	ASSERT_NE(submenuWindow, nullptr);
	Locked(menuWindow, [&] {
		EXPECT_GE(submenuWindow->Frame().left, menuWindow->Frame().right);
	});
	ASSERT_EQ(WindowTesting::TypeKey(submenuWindow, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(submenuWindow, "\n"), B_OK);
	ASSERT_TRUE(fLog->WaitFor('0025'));
	EXPECT_EQ(fLog->Count('0024'), 0u);
	EXPECT_EQ(fLog->Count('0014'), 0u);
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);

	// Hovering opens the submenu; Escape closes it, a second Escape the menu.
	ASSERT_EQ(WindowTesting::Click(window, Middle(bar->ItemAt(0))), B_OK);
	menuWindow = MenuTesting::WaitForMenuWindow(menu);
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
	ASSERT_EQ(WindowTesting::MouseMove(menuWindow, Middle(menu->ItemAt(2))), B_OK);
	submenuWindow = MenuTesting::WaitForMenuWindow(userlist);
	ASSERT_NE(submenuWindow, nullptr);
	ASSERT_EQ(WindowTesting::TypeKey(submenuWindow, "\x1b"), B_OK);
	ASSERT_EQ(MenuTesting::WaitForMenuClosed(userlist), B_OK);
	EXPECT_TRUE(MenuTesting::IsTracking());
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1b"), B_OK);
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
}

// Calls Go on another thread (it blocks) and hands back what it returned.
class GoThread {
public:
	GoThread(BPopUpMenu* menu, BPoint where)
		:
		fThread([this, menu, where] {
			fResult = menu->Go(where, false, true, false);
			fDone = true;
		})
	{
	}
	~GoThread()
	{
		if (fThread.joinable())
			fThread.join();
	}
	BMenuItem* Join()
	{
		fThread.join();
		return fResult;
	}
	bool Done() const { return fDone; }

private:
	BMenuItem* fResult = nullptr;
	std::atomic<bool> fDone{false};
	std::thread fThread;
};

TEST_F(MenuTest, PopUpGo_ReturnsTheChosenItemOrNoneAfterEscapeOrAClickOutside)
{
	testing_support::Watchdog watchdog(60, "BPopUpMenu::Go");
	BWindow* window = NewWindow();
	ShowAndWait(window);
	std::unique_ptr<BPopUpMenu> menu(StatusMenu());
	BPoint where(200, 200);

	{
		GoThread go(menu.get(), where);
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu.get());
		ASSERT_NE(menuWindow, nullptr);
		EXPECT_EQ(menuWindow->Frame().LeftTop(), where);
		EXPECT_FALSE(go.Done());
		ClickItem(menu.get(), 2);
		EXPECT_EQ(go.Join(), menu->ItemAt(2));
		// Radio mode: the chosen item is marked; no message was delivered.
		EXPECT_TRUE(menu->ItemAt(2)->IsMarked());
		EXPECT_EQ(fLog->Count(kInvisible), 0u);
	}
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	{
		GoThread go(menu.get(), where);
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu.get());
		ASSERT_NE(menuWindow, nullptr);
		ASSERT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
		ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1b"), B_OK);
		EXPECT_EQ(go.Join(), nullptr);
	}
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	{
		GoThread go(menu.get(), where);
		ASSERT_NE(MenuTesting::WaitForMenuWindow(menu.get()), nullptr);
		// A press on the ordinary window, away from the menu.
		ASSERT_EQ(WindowTesting::Click(window, BPoint(10, 10)), B_OK);
		EXPECT_EQ(go.Join(), nullptr);
	}
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	Idle(window);
	// The click that closed the menu reached no view of the window.
	EXPECT_EQ(menu->FindMarked(), menu->ItemAt(2));
}

// A window whose thread calls Go, as a list view does on a right click.
class GoWindow : public RecordingWindow {
public:
	GoWindow(std::shared_ptr<MessageLog> log, BPopUpMenu* menu)
		:
		RecordingWindow(BRect(100, 100, 399, 299), "Go", log),
		fMenu(menu),
		fLog(log)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kGoFromWindow) {
			RecordingWindow::MessageReceived(message);
			return;
		}
		BMenuItem* chosen = fMenu->Go(ConvertToScreen(BPoint(50, 50)), false, true);
		BMessage result('rslt');
		result.AddPointer("item", chosen);
		fLog->Add(result);
	}

private:
	BPopUpMenu* fMenu;
	std::shared_ptr<MessageLog> fLog;
};

TEST_F(MenuTest, PopUpGo_FromAWindowThreadDoesNotDeadlock)
{
	testing_support::Watchdog watchdog(60, "BPopUpMenu::Go on a window thread");
	std::unique_ptr<BPopUpMenu> menu(StatusMenu());
	BWindow* window = Open(new GoWindow(fLog, menu.get()));
	ShowAndWait(window);
	window->PostMessage(kGoFromWindow);
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu.get());
	ASSERT_NE(menuWindow, nullptr);
	// The window's thread waits inside Go, while the menu still draws and
	// takes input.
	ASSERT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
	std::unique_ptr<BBitmap> capture(WindowTesting::Capture(menuWindow));
	ASSERT_NE(capture, nullptr);
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\n"), B_OK);
	ASSERT_TRUE(fLog->WaitFor('rslt'));
	void* item = nullptr;
	EXPECT_EQ(fLog->Only('rslt')[0].FindPointer("item", &item), B_OK);
	EXPECT_EQ(item, menu->ItemAt(1));
	Idle(window);
}

// While a window's thread waits in Go, the window goes on with its own
// messages and can be locked; quit meanwhile, its menu closes with no choice
// and the window ends.
TEST_F(MenuTest, PopUpGo_FromAWindowThreadKeepsHandlingMessagesAndEndsWithAQuit)
{
	testing_support::Watchdog watchdog(60, "BPopUpMenu::Go on a window thread, quit");
	std::unique_ptr<BPopUpMenu> menu(StatusMenu());
	BWindow* window = new GoWindow(fLog, menu.get());
	ShowAndWait(window);
	window->PostMessage(kGoFromWindow);
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu.get());
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);

	ASSERT_EQ(BMessenger(window).SendMessage('ping'), B_OK);
	EXPECT_TRUE(fLog->WaitFor('ping')) << "the window handled nothing while its menu was open";
	EXPECT_EQ(fLog->Count('rslt'), 0u);

	ASSERT_EQ(window->LockWithTimeout(5000000), B_OK)
		<< "the window stayed locked while its menu was open";
	window->Quit();
	ASSERT_TRUE(fLog->WaitFor('rslt'));
	void* item = menu.get();
	EXPECT_EQ(fLog->Only('rslt')[0].FindPointer("item", &item), B_OK);
	EXPECT_EQ(item, nullptr);
	EXPECT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
}

TEST_F(MenuTest, PopUpGoAsync_ReturnsAtOnceAndDeliversTheMessageToItsTarget)
{
	BPopUpMenu* menu = StatusMenu();
	menu->SetAsyncAutoDestruct(true);
	BMenuItem* busy = menu->ItemAt(1);
	BWindow* window = NewWindow();
	ShowAndWait(window);
	Locked(window, [&] {
		EXPECT_EQ(menu->SetTargetForItems(window), B_OK);
		EXPECT_EQ(menu->Go(window->ConvertToScreen(BPoint(20, 20)), true, true, true), nullptr);
	});
	ClickItem(menu, 1);
	ASSERT_TRUE(fLog->WaitFor(kBusy));
	void* source = nullptr;
	EXPECT_EQ(fLog->Only(kBusy)[0].FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, busy);
	// The menu deleted itself once closed.
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
}

}  // namespace
