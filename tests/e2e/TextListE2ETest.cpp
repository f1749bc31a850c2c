// A real text control and a real pop-up menu on a real X display: xdotool
// types Polish text into the text control (one letter every 250 ms, as
// letters that need a keymap change are otherwise lost) and the control
// holds exactly its UTF-8 bytes; then xdotool clicks a menu field, which
// opens its pop-up menu in a window of its own, and clicks an item, which
// marks it, renames the field and posts the item's message. Screenshots of
// the screen, with the menu open and after, are kept in the build tree
// (e2e-screenshots/textlist-*.png) for a person to look at.

#include <DisplayServer.h>
#include <Looper.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <Message.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <String.h>
#include <TextControl.h>
#include <Window.h>
#include <WindowTesting.h>

#include "tests/platform/app/Deadline.h"

#include "tests/e2e/XDisplay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using e2e_support::RunProgram;
using e2e_support::VirtualDisplay;

constexpr uint32 kEdited = 'edit';
constexpr uint32 kAvailable = '0019';
constexpr uint32 kBusy = '0020';
const char* kTitle = "Text and menu e2e test";
const char* kPolish = "zażółć gęślą jaźń";

// A window that keeps the codes of the messages its controls send.
class E2EWindow : public BWindow {
public:
	E2EWindow()
		:
		BWindow(BRect(200, 200, 560, 330), kTitle, B_TITLED_WINDOW, B_ASYNCHRONOUS_CONTROLS)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kEdited:
			case kAvailable:
			case kBusy: {
				uint32 what = message->what;
				fReceived.Update([what](std::vector<uint32>& codes) { codes.push_back(what); });
				break;
			}
			default:
				BWindow::MessageReceived(message);
				break;
		}
	}

	bool WaitFor(uint32 what, size_t count, double seconds)
	{
		return fReceived.WaitFor([what, count](const std::vector<uint32>& codes) {
			size_t seen = 0;
			for (uint32 code : codes)
				seen += code == what ? 1 : 0;
			return seen >= count;
		}, seconds);
	}

private:
	testing_support::Watched<std::vector<uint32>> fReceived;
};

std::string ScreenshotPath(const char* name)
{
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	std::string folder = std::string(binary != nullptr ? binary : ".") + "/e2e-screenshots";
	mkdir(folder.c_str(), 0755);
	return folder + "/textlist-" + name + ".png";
}

size_t CountCharacters(const char* text)
{
	size_t count = 0;
	for (; *text != '\0'; text++)
		count += (static_cast<unsigned char>(*text) & 0xC0) != 0x80 ? 1 : 0;
	return count;
}

TEST(TextListE2ETest, XdotoolTypesPolishAndChoosesFromARealPopUpMenu)
{
	testing_support::Watchdog watchdog(110.0, "text and menu e2e test");
	VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	setenv("QT_QPA_PLATFORM", "xcb", 1);

	E2EWindow* window = new E2EWindow;
	BTextControl* say = new BTextControl(BRect(10, 10, 350, 35), "say control", "Say:", "",
		nullptr);
	say->SetModificationMessage(new BMessage(kEdited));
	window->AddChild(say);
	BPopUpMenu* status = new BPopUpMenu("change_status");
	status->AddItem(new BMenuItem("Available", new BMessage(kAvailable)));
	status->AddItem(new BMenuItem("Be right back", new BMessage(kBusy)));
	status->ItemAt(0)->SetMarked(true);
	BMenuField* field = new BMenuField(BRect(10, 60, 250, 85), "iStatus", "Status:", status);
	field->SetDivider(50);
	window->AddChild(field);
	say->MakeFocus(true);
	window->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", kTitle}), 0);

	// Typed by X, letter by letter.
	ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "250", kPolish}), 0);
	EXPECT_TRUE(window->WaitFor(kEdited, CountCharacters(kPolish), 20.0))
		<< "not every letter arrived";
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_TRUE(window->Lock());
	std::string typed = say->Text();
	BPoint inField = window->ConvertToScreen(field->Frame().LeftTop() + BPoint(100, 12));
	window->Unlock();
	EXPECT_EQ(typed, kPolish);

	// The menu field opens its pop-up menu on a click.
	ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync",
		std::to_string(static_cast<int>(inField.x)), std::to_string(static_cast<int>(inField.y))}),
		0);
	ASSERT_EQ(RunProgram({"xdotool", "click", "1"}), 0);
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(status, 15000000);
	ASSERT_NE(menuWindow, nullptr) << "the pop-up menu did not open";
	std::string open = ScreenshotPath("menu-open");
	EXPECT_EQ(RunProgram({"import", "-window", "root", open}), 0);
	std::printf("screenshot: %s\n", open.c_str());

	BRect item = status->ItemAt(1)->Frame();
	BPoint onItem = menuWindow->ConvertToScreen(BPoint((item.left + item.right) / 2,
		(item.top + item.bottom) / 2));
	ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync",
		std::to_string(static_cast<int>(onItem.x)), std::to_string(static_cast<int>(onItem.y))}),
		0);
	ASSERT_EQ(RunProgram({"xdotool", "click", "1"}), 0);
	EXPECT_TRUE(window->WaitFor(kBusy, 1, 15.0)) << "the chosen item sent nothing";
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(field->MenuItem()->Label(), "Be right back");
	EXPECT_TRUE(status->ItemAt(1)->IsMarked());
	window->Unlock();
	std::string after = ScreenshotPath("chosen");
	EXPECT_EQ(RunProgram({"import", "-window", "root", after}), 0);
	std::printf("screenshot: %s\n", after.c_str());

	ASSERT_TRUE(window->Lock());
	window->Quit();
	DisplayServer::Stop();
}

}  // namespace
