// A real button on a real X display: xdotool moves the pointer onto it and
// clicks, then presses Return for the default button, and the messages
// arrive at their target. A screenshot of the screen is kept in the build
// tree (e2e-screenshots/controls-smoke.png) for a person to look at.

#include <Button.h>
#include <DisplayServer.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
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

constexpr uint32 kClicked = 'clck';
constexpr uint32 kDefault = 'dflt';
const char* kTitle = "Controls smoke test";

class Recorder : public BLooper {
public:
	Recorder() : BLooper("smoke recorder") {}

	void MessageReceived(BMessage* message) override
	{
		uint32 what = message->what;
		fReceived.Update([what](std::vector<uint32>& codes) { codes.push_back(what); });
	}

	bool WaitFor(uint32 what)
	{
		return fReceived.WaitFor([what](const std::vector<uint32>& codes) {
			for (uint32 code : codes) {
				if (code == what)
					return true;
			}
			return false;
		}, 15.0);
	}

private:
	testing_support::Watched<std::vector<uint32>> fReceived;
};

std::string ScreenshotPath()
{
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	std::string folder = std::string(binary != nullptr ? binary : ".") + "/e2e-screenshots";
	mkdir(folder.c_str(), 0755);
	return folder + "/controls-smoke.png";
}

TEST(ControlsSmokeTest, XdotoolClickAndReturn_ReachTheButtonsTarget)
{
	testing_support::Watchdog watchdog(90.0, "controls smoke test");
	VirtualDisplay display;
	ASSERT_TRUE(display.Start()) << "no X display and Xvfb could not be started";
	// A real X window, not the offscreen stand-in.
	setenv("QT_QPA_PLATFORM", "xcb", 1);

	Recorder* recorder = new Recorder;
	recorder->Run();

	BWindow* window = new BWindow(BRect(200, 200, 420, 300), kTitle, B_TITLED_WINDOW,
		B_ASYNCHRONOUS_CONTROLS);
	BButton* button = new BButton(BRect(20, 20, 140, 0), "click me", "Click me",
		new BMessage(kClicked));
	BButton* other = new BButton(BRect(20, 60, 140, 0), "default", "Default",
		new BMessage(kDefault));
	button->SetTarget(recorder);
	other->SetTarget(recorder);
	window->AddChild(button);
	window->AddChild(other);
	window->SetDefaultButton(other);
	window->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);

	ASSERT_TRUE(window->Lock());
	BRect frame = button->Frame();
	BPoint center = window->ConvertToScreen(
		BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
	window->Unlock();

	// Waits until X shows the window, then clicks where the button is.
	ASSERT_EQ(RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", kTitle}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(center.x)),
		std::to_string(static_cast<int>(center.y))}), 0);
	ASSERT_EQ(RunProgram({"xdotool", "click", "1"}), 0);
	EXPECT_TRUE(recorder->WaitFor(kClicked)) << "the click did not reach the button";

	ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
	EXPECT_TRUE(recorder->WaitFor(kDefault)) << "Return did not press the default button";

	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	std::string screenshot = ScreenshotPath();
	EXPECT_EQ(RunProgram({"import", "-window", "root", screenshot}), 0);
	std::printf("screenshot: %s\n", screenshot.c_str());

	ASSERT_TRUE(window->Lock());
	window->Quit();
	ASSERT_TRUE(recorder->Lock());
	recorder->Quit();
	// Off the X display before an Xvfb of our own goes away.
	DisplayServer::Stop();
}

}  // namespace
