// A submenu opened by hovering takes the keyboard on a real X display. X
// gives a client one keyboard grab, not one a window: when the pointer
// opens a submenu, the menu it came from hands its grab over, and keys must
// then reach the submenu, not the window under the menus. xdotool clicks a
// menu bar's menu open, moves the pointer onto an item with a submenu, and
// then only types: Escape closes the submenu and then the menu; arrows and
// Enter choose an item; a letter picks one; the focused text control under
// the menus gets none of these keys.

#include <DisplayServer.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <Message.h>
#include <String.h>
#include <TextControl.h>
#include <Window.h>
#include <WindowTesting.h>

#include "tests/e2e/XDisplay.h"
#include "tests/platform/app/Deadline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e_support::RunProgram;

constexpr uint32 kChosen = 'chsn';
constexpr uint32 kEdited = 'edit';
const char* kTitle = "Submenu keyboard e2e test";

BMessage* ChoiceMessage(const char* name)
{
	BMessage* message = new BMessage(kChosen);
	message->AddString("name", name);
	return message;
}

// A window with a menu bar ("Menu" holding the "Profiles" submenu and two
// plain items) above a focused text control; it keeps what was chosen and
// counts the text control's edits.
class SubmenuWindow : public BWindow {
public:
	SubmenuWindow()
		:
		BWindow(BRect(200, 200, 560, 330), kTitle, B_TITLED_WINDOW, B_ASYNCHRONOUS_CONTROLS)
	{
		fBar = new BMenuBar(Bounds(), "menu bar");
		fMenu = new BMenu("Menu");
		fProfiles = new BMenu("Profiles");
		for (const char* name : {"Dom", "Praca", "Test"})
			fProfiles->AddItem(new BMenuItem(name, ChoiceMessage(name)));
		fMenu->AddItem(fProfiles);
		fMenu->AddSeparatorItem();
		fMenu->AddItem(new BMenuItem("Preferences", ChoiceMessage("Preferences")));
		fMenu->AddItem(new BMenuItem("Quit", ChoiceMessage("Quit")));
		fBar->AddItem(fMenu);
		AddChild(fBar);

		fText = new BTextControl(BRect(10, 50, 350, 75), "text", "Text:", "", nullptr);
		fText->SetModificationMessage(new BMessage(kEdited));
		AddChild(fText);
		fText->MakeFocus(true);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kChosen: {
				const char* name = nullptr;
				message->FindString("name", &name);
				std::string chosen = name != nullptr ? name : "";
				fChosen.Update([&](std::vector<std::string>& all) { all.push_back(chosen); });
				break;
			}
			case kEdited:
				fEdits.Update([](int32& edits) { edits++; });
				break;
			default:
				BWindow::MessageReceived(message);
				break;
		}
	}

	bool WaitForChoice(size_t count, double seconds)
	{
		return fChosen.WaitFor(
			[count](const std::vector<std::string>& all) { return all.size() >= count; }, seconds);
	}

	std::vector<std::string> Chosen() const { return fChosen.Get(); }
	int32 Edits() const { return fEdits.Get(); }

	BMenuBar* fBar;
	BMenu* fMenu;
	BMenu* fProfiles;
	BTextControl* fText;

private:
	testing_support::Watched<std::vector<std::string>> fChosen;
	testing_support::Watched<int32> fEdits{0};
};

int MoveTo(BPoint screen)
{
	return RunProgram({"xdotool", "mousemove", "--sync",
		std::to_string(static_cast<int>(screen.x)), std::to_string(static_cast<int>(screen.y))});
}

BPoint Middle(BRect frame)
{
	return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
}

// Clicks "Menu" open in the bar and hovers "Profiles" until its submenu is
// shown; true when both menus are open.
bool OpenSubmenuByHovering(SubmenuWindow* window)
{
	if (!window->Lock())
		return false;
	BPoint onBarItem = window->fBar->ConvertToScreen(Middle(window->fBar->ItemAt(0)->Frame()));
	window->Unlock();
	if (MoveTo(onBarItem) != 0 || RunProgram({"xdotool", "click", "1"}) != 0)
		return false;
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(window->fMenu, 15000000);
	if (menuWindow == nullptr)
		return false;
	// The item's frame is the menu's, and the menu fills its window.
	BPoint onProfiles = menuWindow->ConvertToScreen(
		Middle(window->fMenu->ItemAt(0)->Frame()));
	if (MoveTo(onProfiles) != 0)
		return false;
	return MenuTesting::WaitForMenuWindow(window->fProfiles, 15000000) != nullptr;
}

int PressKeys(const std::vector<std::string>& keys)
{
	std::vector<std::string> arguments = {"xdotool", "key", "--delay", "150"};
	arguments.insert(arguments.end(), keys.begin(), keys.end());
	return RunProgram(arguments);
}

TEST(SubmenuKeyboardE2ETest, KeysReachASubmenuOpenedByHovering)
{
	testing_support::Watchdog watchdog(110.0, "submenu keyboard e2e test");
	e2e_support::VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	setenv("QT_QPA_PLATFORM", "xcb", 1);

	SubmenuWindow* window = new SubmenuWindow;
	window->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", kTitle}), 0);

	// Escape closes the hovered submenu, then the menu it came from.
	ASSERT_TRUE(OpenSubmenuByHovering(window)) << "the submenu did not open on hovering";
	ASSERT_EQ(PressKeys({"Escape"}), 0);
	EXPECT_EQ(MenuTesting::WaitForMenuClosed(window->fProfiles, 5000000), B_OK)
		<< "Escape did not close the submenu";
	EXPECT_TRUE(MenuTesting::IsTracking()) << "one Escape closed every menu";
	ASSERT_EQ(PressKeys({"Escape"}), 0);
	EXPECT_EQ(MenuTesting::WaitForTrackingEnd(5000000), B_OK)
		<< "the second Escape did not close the menu";
	if (MenuTesting::IsTracking()) {
		// Leave no menu open for the next steps.
		ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "1000", "900", "click", "1"}), 0);
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	}

	// Down, Down, Enter in the hovered submenu chooses its second item.
	ASSERT_TRUE(OpenSubmenuByHovering(window)) << "the submenu did not open again";
	ASSERT_EQ(PressKeys({"Down", "Down", "Return"}), 0);
	EXPECT_TRUE(window->WaitForChoice(1, 10.0)) << "arrows and Enter chose nothing";
	EXPECT_EQ(MenuTesting::WaitForTrackingEnd(5000000), B_OK);
	if (MenuTesting::IsTracking()) {
		ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "1000", "900", "click", "1"}), 0);
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	}

	// A letter picks the item it starts with; Enter chooses it.
	ASSERT_TRUE(OpenSubmenuByHovering(window)) << "the submenu did not open a third time";
	ASSERT_EQ(PressKeys({"t", "Return"}), 0);
	EXPECT_TRUE(window->WaitForChoice(2, 10.0)) << "a letter and Enter chose nothing";
	EXPECT_EQ(MenuTesting::WaitForTrackingEnd(5000000), B_OK);

	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(window->Chosen(), (std::vector<std::string>{"Praca", "Test"}));
	// None of the keys went to the window under the menus.
	ASSERT_TRUE(window->Lock());
	std::string typed = window->fText->Text();
	window->Unlock();
	EXPECT_EQ(typed, "");
	EXPECT_EQ(window->Edits(), 0);

	ASSERT_TRUE(window->Lock());
	window->Quit();
	DisplayServer::Stop();
}

}  // namespace
