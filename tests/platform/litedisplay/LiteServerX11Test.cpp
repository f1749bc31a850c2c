// The light display server on a real X server: an Xvfb of the test's own
// (no window manager), so that nothing else moves its pointer. What the
// server puts on the screen is read back from the root with xcb_get_image;
// clicks and keys are real X input made with XTEST.

#include "LiteTestSupport.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace litetest;

namespace {

pid_t sXvfb = 0;

// Starts Xvfb on a display number it picks itself; false if it cannot.
bool StartXvfb(std::string* display)
{
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return false;
	sXvfb = fork();
	if (sXvfb == 0) {
		// The server goes with the test, however the test ends.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		close(pipeFds[0]);
		std::string fd = std::to_string(pipeFds[1]);
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
			"-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
		_exit(127);
	}
	close(pipeFds[1]);
	char number[32] = {};
	ssize_t got = 0;
	size_t at = 0;
	while (at < sizeof(number) - 1 && (got = read(pipeFds[0], number + at, 1)) == 1
		&& number[at] != '\n') {
		at++;
	}
	close(pipeFds[0]);
	if (at == 0)
		return false;
	number[at] = '\0';
	*display = std::string(":") + number;
	return true;
}

class LiteServerX11Test : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		std::string display;
		ASSERT_TRUE(StartXvfb(&display)) << "Xvfb did not start";
		setenv("DISPLAY", display.c_str(), 1);
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		ASSERT_EQ(DisplayServer::Start(), kDisplayOK);
		sConnection = xcb_connect(display.c_str(), nullptr);
		ASSERT_EQ(xcb_connection_has_error(sConnection), 0);
		sRoot = xcb_setup_roots_iterator(xcb_get_setup(sConnection)).data->root;
	}

	static void TearDownTestSuite()
	{
		DisplayServer::Stop();
		if (sConnection != nullptr)
			xcb_disconnect(sConnection);
		if (sXvfb > 0) {
			kill(sXvfb, SIGTERM);
			waitpid(sXvfb, nullptr, 0);
		}
	}

	void TearDown() override
	{
		for (display_window_id id : fWindows)
			DisplayServer::DestroyWindow(id);
		DisplayTesting::Sync(kTimeout);
	}

	display_window_id Open(display_window_kind kind, uint32_t flags, float x, float y,
		float width, float height, std::shared_ptr<RecordingSink>* sink, const char* title)
	{
		*sink = std::make_shared<RecordingSink>();
		display_window_description windowDescription = {};
		windowDescription.kind = kind;
		windowDescription.flags = flags;
		windowDescription.x = x;
		windowDescription.y = y;
		windowDescription.width = width;
		windowDescription.height = height;
		windowDescription.title = title;
		display_window_id id = DisplayServer::CreateWindow(windowDescription, *sink);
		fWindows.push_back(id);
		return id;
	}

	// The root's pixel at (x, y), as another X client sees the screen.
	static uint32_t ScreenPixel(int16_t x, int16_t y)
	{
		xcb_get_image_reply_t* reply = xcb_get_image_reply(sConnection,
			xcb_get_image(sConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, sRoot, x, y, 1, 1, ~0u),
			nullptr);
		if (reply == nullptr)
			return 0;
		uint32_t pixel = 0;
		if (xcb_get_image_data_length(reply) >= 4)
			std::memcpy(&pixel, xcb_get_image_data(reply), 4);
		std::free(reply);
		return pixel | 0xff000000u;
	}

	static void Fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
	{
		xcb_test_fake_input(sConnection, type, detail, XCB_CURRENT_TIME, sRoot, x, y, 0);
		xcb_flush(sConnection);
	}

	static void Click(int16_t x, int16_t y)
	{
		Fake(XCB_MOTION_NOTIFY, 0, x, y);
		Fake(XCB_BUTTON_PRESS, 1);
		Fake(XCB_BUTTON_RELEASE, 1);
		std::free(xcb_get_input_focus_reply(sConnection, xcb_get_input_focus(sConnection),
			nullptr));
	}

	// The keycode that types `keysym` without modifiers.
	static uint8_t KeycodeFor(uint32_t keysym)
	{
		const xcb_setup_t* setup = xcb_get_setup(sConnection);
		uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
		xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(sConnection,
			xcb_get_keyboard_mapping(sConnection, setup->min_keycode, count), nullptr);
		uint8_t found = 0;
		if (reply != nullptr) {
			const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
			for (int code = 0; code < count && found == 0; code++) {
				if (keysyms[code * reply->keysyms_per_keycode] == keysym)
					found = static_cast<uint8_t>(setup->min_keycode + code);
			}
			std::free(reply);
		}
		return found;
	}

	static xcb_connection_t* sConnection;
	static xcb_window_t sRoot;
	std::vector<display_window_id> fWindows;
};

xcb_connection_t* LiteServerX11Test::sConnection = nullptr;
xcb_window_t LiteServerX11Test::sRoot = 0;

TEST_F(LiteServerX11Test, Screen_IsTheRootWindow)
{
	display_screen screen = {};
	ASSERT_EQ(DisplayServer::GetScreen(0, &screen), kDisplayOK);
	EXPECT_EQ(screen.width, 640);
	EXPECT_EQ(screen.height, 480);
	EXPECT_EQ(screen.availableWidth, 640);
	EXPECT_EQ(screen.depth, 24);
}

TEST_F(LiteServerX11Test, Window_AppearsWithItsPixelsAndTheirChanges)
{
	std::shared_ptr<RecordingSink> sink;
	display_window_id id = Open(kDisplayNormalWindow, 0, 50, 60, 40, 30, &sink, "Okno");
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(40, 30, 1.0f, {200, 10, 10, 255}));
	surface.FillRect({10, 10, 19, 14}, Solid(10, 10, 200));
	// Nothing shows before the window is shown.
	DisplayServer::PresentFrame(id, surface, nullptr);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_NE(ScreenPixel(51, 61), Rgb(200, 10, 10));

	DisplayServer::ShowWindow(id);
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(51, 61) == Rgb(200, 10, 10); }));
	EXPECT_EQ(ScreenPixel(60, 70), Rgb(10, 10, 200));
	EXPECT_EQ(ScreenPixel(69, 74), Rgb(10, 10, 200));
	EXPECT_EQ(ScreenPixel(70, 74), Rgb(200, 10, 10));
	EXPECT_EQ(ScreenPixel(89, 89), Rgb(200, 10, 10));
	EXPECT_NE(ScreenPixel(90, 90), Rgb(200, 10, 10));

	surface.FillRect({0, 0, 3, 3}, Solid(0, 250, 0));
	display_rect dirty = {0, 0, 3, 3};
	DisplayServer::PresentFrame(id, surface, &dirty);
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(50, 60) == Rgb(0, 250, 0); }));
	EXPECT_EQ(ScreenPixel(60, 70), Rgb(10, 10, 200));

	// Without a window manager nobody refuses it the keyboard.
	display_event event;
	ASSERT_TRUE(sink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);

	DisplayServer::HideWindow(id);
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(51, 61) != Rgb(200, 10, 10); }));
}

TEST_F(LiteServerX11Test, RealClicksAndKeys_ReachTheSink)
{
	std::shared_ptr<RecordingSink> sink;
	display_window_id id = Open(kDisplayNormalWindow, 0, 100, 100, 80, 60, &sink, "Klik");
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(80, 60, 1.0f, {255, 255, 255, 255}));
	DisplayServer::PresentFrame(id, surface, nullptr);
	DisplayServer::ShowWindow(id);
	display_event event;
	ASSERT_TRUE(sink->Take(kDisplayWindowActivated, &event));

	Click(110, 120);
	ASSERT_TRUE(sink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.x, 10);
	EXPECT_EQ(event.y, 20);
	EXPECT_EQ(event.screenX, 110);
	EXPECT_EQ(event.buttons, kDisplayPrimaryButton);
	EXPECT_EQ(event.clicks, 1);
	ASSERT_TRUE(sink->Take(kDisplayMouseUp, &event));
	EXPECT_EQ(event.buttons, 0u);
	ASSERT_TRUE(sink->Take(kDisplayMouseEntered, &event));

	display_pointer pointer;
	ASSERT_EQ(DisplayServer::GetPointer(id, &pointer), kDisplayOK);
	EXPECT_EQ(pointer.x, 10);
	EXPECT_EQ(pointer.screenY, 120);

	Fake(XCB_BUTTON_PRESS, 5);
	Fake(XCB_BUTTON_RELEASE, 5);
	ASSERT_TRUE(sink->Take(kDisplayMouseWheel, &event));
	EXPECT_EQ(event.deltaY, 1);

	uint8_t a = KeycodeFor('a');
	uint8_t shift = KeycodeFor(0xffe1);
	uint8_t left = KeycodeFor(0xff51);
	ASSERT_NE(a, 0);
	ASSERT_NE(shift, 0);
	ASSERT_NE(left, 0);
	Fake(XCB_KEY_PRESS, a);
	Fake(XCB_KEY_RELEASE, a);
	ASSERT_TRUE(sink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "a");
	EXPECT_EQ(event.key, 0x3c);
	ASSERT_TRUE(sink->Take(kDisplayKeyUp, &event));
	Fake(XCB_KEY_PRESS, shift);
	Fake(XCB_KEY_PRESS, a);
	Fake(XCB_KEY_RELEASE, a);
	Fake(XCB_KEY_RELEASE, shift);
	ASSERT_TRUE(sink->Take(kDisplayModifiersChanged, &event));
	EXPECT_TRUE(event.modifiers & kDisplayShiftKey);
	ASSERT_TRUE(sink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "A");
	EXPECT_TRUE(event.modifiers & kDisplayShiftKey);
	Fake(XCB_KEY_PRESS, left);
	Fake(XCB_KEY_RELEASE, left);
	ASSERT_TRUE(sink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "\x1c");
	EXPECT_EQ(event.key, 0x61);
}

TEST_F(LiteServerX11Test, Popup_GrabsAndIsDismissedByAPressOutsideOurWindows)
{
	std::shared_ptr<RecordingSink> mainSink;
	display_window_id main = Open(kDisplayNormalWindow, 0, 300, 50, 100, 100, &mainSink,
		"Main");
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(100, 100, 1.0f, {255, 255, 255, 255}));
	DisplayServer::PresentFrame(main, surface, nullptr);
	DisplayServer::ShowWindow(main);
	display_event event;
	ASSERT_TRUE(mainSink->Take(kDisplayWindowActivated, &event));

	std::shared_ptr<RecordingSink> popupSink;
	display_window_id popup = Open(kDisplayPopupWindow, kDisplayDismissOnOutsideClick, 200, 200,
		50, 50, &popupSink, "Menu");
	DisplaySurface popupSurface;
	ASSERT_TRUE(popupSurface.SetSize(50, 50, 1.0f, {0, 128, 255, 255}));
	DisplayServer::PresentFrame(popup, popupSurface, nullptr);
	DisplayServer::ShowWindow(popup);
	ASSERT_TRUE(WaitUntil([] { return ScreenPixel(210, 210) == Rgb(0, 128, 255); }));

	// The pointer is ours: another client cannot grab it.
	xcb_grab_pointer_reply_t* grab = xcb_grab_pointer_reply(sConnection,
		xcb_grab_pointer(sConnection, 0, sRoot, XCB_EVENT_MASK_BUTTON_PRESS,
			XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
		nullptr);
	ASSERT_NE(grab, nullptr);
	EXPECT_EQ(grab->status, XCB_GRAB_STATUS_ALREADY_GRABBED);
	std::free(grab);

	// A press inside the pop-up is a press, in its own coordinates.
	Click(220, 230);
	ASSERT_TRUE(popupSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.x, 20);
	EXPECT_EQ(event.y, 30);

	Click(600, 400);
	ASSERT_TRUE(popupSink->Take(kDisplayPopupDismissed, &event));
	EXPECT_EQ(event.screenX, 600);
	ASSERT_TRUE(WaitUntil([popup] { return !Info(popup).visible; }));
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(210, 210) != Rgb(0, 128, 255); }));
	EXPECT_EQ(mainSink->Count(kDisplayMouseDown), 0);
	EXPECT_EQ(mainSink->Count(kDisplayWindowActivated), 0);

	// The grab went with it: the main window gets its own clicks again.
	Click(310, 60);
	ASSERT_TRUE(mainSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.x, 10);
}

}	// namespace
