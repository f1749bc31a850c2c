// The tray on a real X display with no session bus (as under Xvfb or a bare
// window manager): the stand-in application adds its replicant, the tray
// host shows it in a small window of its own near the bottom-right corner,
// and real clicks from xdotool reach the replicant: the left button sends
// SHOW_MAIN_WINDOW, the right one opens the status menu, whose choice goes
// to the application. Screenshots (e2e-screenshots/tray-*.png) are kept for
// a person to look at.

#include "tests/platform/deskbar/TrayFixture.h"
#include "tests/platform/app/Deadline.h"

#include "XDisplay.h"

#include <Rect.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>

using e2e_support::RunProgram;
using e2e_support::VirtualDisplay;

namespace {

// The tray's menu windows are titled with the menu's name (one for each
// state of the item).
constexpr const char* kMenuTitle = "^OTDeskbarMenu(Not)?Selected$";

std::string ScreenshotPath(const char* name)
{
	std::string folder = TrayFixture::BinaryDir() + "/e2e-screenshots";
	mkdir(folder.c_str(), 0755);
	return folder + "/tray-" + name + ".png";
}

// The geometry of the visible window with that title, from xdotool.
bool WindowGeometry(const char* title, BRect* frame)
{
	std::string command = std::string("xdotool search --onlyvisible --name '") + title
		+ "' getwindowgeometry --shell";
	FILE* output = popen(command.c_str(), "r");
	if (output == nullptr)
		return false;
	int x = -1, y = -1, width = -1, height = -1;
	char line[256];
	while (fgets(line, sizeof(line), output) != nullptr) {
		sscanf(line, "X=%d", &x);
		sscanf(line, "Y=%d", &y);
		sscanf(line, "WIDTH=%d", &width);
		sscanf(line, "HEIGHT=%d", &height);
	}
	pclose(output);
	if (x < 0 || y < 0 || width <= 0 || height <= 0)
		return false;
	*frame = BRect(x, y, x + width - 1, y + height - 1);
	return true;
}

// xdotool's `mousemove --sync` waits long for a move to where the pointer
// is already, so only real moves are made.
bool MoveAndClick(int x, int y, int button)
{
	static int lastX = -1;
	static int lastY = -1;
	if ((x != lastX || y != lastY) && RunProgram({"xdotool", "mousemove", "--sync",
			std::to_string(x), std::to_string(y)}) != 0) {
		return false;
	}
	lastX = x;
	lastY = y;
	return RunProgram({"xdotool", "click", std::to_string(button)}) == 0;
}

class TrayE2ETest : public TrayFixture {};

TEST_F(TrayE2ETest, FallbackWindow_TakesRealClicks)
{
	testing_support::Watchdog watchdog(110.0, "tray e2e test");
	VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	setenv("QT_QPA_PLATFORM", "xcb", 1);

	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	ASSERT_TRUE(application.Saw("in a window of its own")) << application.Log();
	ASSERT_TRUE(application.Saw("got 0037")) << application.Log();
	application.Send("send 0090");
	ASSERT_TRUE(application.WaitFor("deskbar:selected"));

	// The window is titled with the tooltip; it sits 4 pixels from the
	// bottom-right corner of the 1280 x 1024 screen.
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		"^OwlTalk: Not available$"}), 0);
	BRect tray;
	ASSERT_TRUE(WindowGeometry("^OwlTalk: Not available$", &tray));
	EXPECT_EQ(tray, BRect(1260, 1004, 1275, 1019));
	EXPECT_EQ(RunProgram({"import", "-window", "root", ScreenshotPath("window")}), 0);
	const int x = 1267;
	const int y = 1011;

	// Left: the main window is asked for.
	ASSERT_TRUE(MoveAndClick(x, y, 1));
	std::string line;
	ASSERT_TRUE(application.WaitFor("got ", &line)) << application.Log();
	EXPECT_EQ(line, "got 0035");

	// Right: the status menu; Escape closes it and sends nothing (the next
	// thing the application gets is the next left click's).
	ASSERT_TRUE(MoveAndClick(x, y, 3));
	ASSERT_TRUE(application.WaitFor("OTDeskbar: MouseDown( B_SECONDARY_MOUSE_BUTTON )"))
		<< application.Log();
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		kMenuTitle}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		"^OwlTalk: Not available$"}), 0);
	ASSERT_TRUE(MoveAndClick(x, y, 1));
	ASSERT_TRUE(application.WaitFor("got ", &line)) << application.Log();
	EXPECT_EQ(line, "got 0035");

	// Right again, and "Be right back", the second item (each 26 pixels
	// high), goes to the application as SET_BRB.
	ASSERT_TRUE(MoveAndClick(x, y, 3));
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		kMenuTitle}), 0);
	BRect menu;
	ASSERT_TRUE(WindowGeometry(kMenuTitle, &menu));
	EXPECT_EQ(menu.right, 1279) << "the menu is kept on the screen";
	EXPECT_EQ(RunProgram({"import", "-window", "root", ScreenshotPath("menu")}), 0);
	ASSERT_TRUE(MoveAndClick(static_cast<int>(menu.left) + 40,
		static_cast<int>(menu.top) + 38, 1));
	ASSERT_TRUE(application.WaitFor("got ", &line)) << application.Log();
	EXPECT_EQ(line, "got 0020");
}


TEST_F(TrayE2ETest, FallbackMenuOpen_RemovingTheItemAndQuittingDoNotWaitForIt)
{
	testing_support::Watchdog watchdog(60.0, "tray e2e menu test");
	VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	setenv("QT_QPA_PLATFORM", "xcb", 1);

	TrayProcess application;
	StartApplication(&application);
	application.Send("add");
	ASSERT_TRUE(application.WaitFor("added 0")) << application.Log();
	ASSERT_TRUE(application.Saw("in a window of its own")) << application.Log();
	application.Send("send 0090");
	ASSERT_TRUE(application.WaitFor("deskbar:selected"));
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		"^OwlTalk: Not available$"}), 0);

	// A right click opens the status menu, and it stays open.
	ASSERT_TRUE(MoveAndClick(1267, 1011, 3));
	ASSERT_TRUE(application.WaitFor("OTDeskbar: MouseDown( B_SECONDARY_MOUSE_BUTTON )"))
		<< application.Log();
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name",
		kMenuTitle}), 0);

	// The application's quit: the item goes at once, menu and all, and the
	// application ends.
	auto start = std::chrono::steady_clock::now();
	application.Send("remove");
	EXPECT_TRUE(application.WaitFor("removed 0", nullptr, 5)) << application.Log();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
	EXPECT_TRUE(application.Saw("OTDeskbar::~OTdeskbar()", 5)) << application.Log();
	application.Send("quit");
	EXPECT_EQ(application.Wait(5), 0) << application.Log();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
	EXPECT_NE(RunProgram({"xdotool", "search", "--onlyvisible", "--name", kMenuTitle}), 0)
		<< "the menu is still on the screen";
}

}  // namespace
