// The light display server on a real X server: an Xvfb of the test's own
// (no window manager), so that nothing else moves its pointer. What the
// server puts on the screen is read back from the root with xcb_get_image;
// clicks and keys are real X input made with XTEST.

#include "LiteTestSupport.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace litetest;

namespace {

// Runs the display server against a private X server and checks it from outside, through a second
// X connection. The X server, the display server and that connection live for the whole suite; the
// windows a test opens are its own and go away in TearDown. A test drives DisplayServer, then
// looks at the events in a RecordingSink, at pixels of the root or at window properties. The two
// connections are not ordered against each other, so a check through sConnection first needs
// DisplayTesting::Sync, an awaited event or polling with WaitUntil.
class LiteServerX11Test : public testing::Test {
protected:
	// The environment is set before Start(), so that whatever opens the default display from it
	// reaches the Xvfb just started and not the desktop of whoever runs the tests. A failed ASSERT
	// leaves this function at once, without the steps after it.
	static void SetUpTestSuite()
	{
		std::string display;
		ASSERT_TRUE(StartOwnXServer(&display, &sXvfb)) << "Xvfb did not start";
		setenv("DISPLAY", display.c_str(), 1);
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		ASSERT_EQ(DisplayServer::Start(), kDisplayOK);
		sConnection = xcb_connect(display.c_str(), nullptr);
		// xcb_connect does not return null on failure but a connection in an error state, so the
		// error has to be asked for.
		ASSERT_EQ(xcb_connection_has_error(sConnection), 0);
		sRoot = xcb_setup_roots_iterator(xcb_get_setup(sConnection)).data->root;
	}

	static void TearDownTestSuite()
	{
		// Clients go before the X server: stopping Xvfb first would break the connections of the
		// display server and of the test while they are still open.
		DisplayServer::Stop();
		if (sConnection != nullptr)
			xcb_disconnect(sConnection);
		StopChild(sXvfb);
	}

	// Destroys what the test registered in fWindows, also after a failed ASSERT. The Sync keeps a
	// leftover window from covering the pixels the next test reads.
	void TearDown() override
	{
		for (display_window_id id : fWindows)
			DisplayServer::DestroyWindow(id);
		DisplayTesting::Sync(kTimeout);
	}

	// Creates the window without showing it; the caller presents a frame and calls ShowWindow. The
	// id goes into fWindows for TearDown, so a window created without this method must be added
	// there by hand.
	display_window_id Open(display_window_kind kind, uint32_t flags, float x, float y,
		float width, float height, std::shared_ptr<RecordingSink>* sink, const char* title)
	{
		*sink = std::make_shared<RecordingSink>();
		// Zeroed first, so fields not set below, such as the parent, are zero.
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
		// An image of the root includes the visible windows above it, so this reads what is really
		// on the screen. The call waits for the reply, which makes it usable as a polled condition
		// in WaitUntil.
		xcb_get_image_reply_t* reply = xcb_get_image_reply(sConnection,
			xcb_get_image(sConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, sRoot, x, y, 1, 1, ~0u),
			nullptr);
		if (reply == nullptr)
			return 0;
		// Stays 0 if the reply holds fewer than the four bytes of one 32-bit pixel; the result is
		// then opaque black.
		uint32_t pixel = 0;
		if (xcb_get_image_data_length(reply) >= 4)
			std::memcpy(&pixel, xcb_get_image_data(reply), 4);
		std::free(reply);
		// On a 24-bit screen the top byte of the pixel carries no colour. Setting it to 0xff makes
		// the value comparable with Rgb().
		return pixel | 0xff000000u;
	}

	// Sends one XTEST event without delay. The coordinates matter for motion only, where detail 0
	// means an absolute position on the root. xcb buffers requests, so without the flush the event
	// could wait here while the test waits for its effect.
	static void Fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
	{
		xcb_test_fake_input(sConnection, type, detail, XCB_CURRENT_TIME, sRoot, x, y, 0);
		xcb_flush(sConnection);
	}

	// Moves the pointer, then presses and releases button 1 there.
	static void Click(int16_t x, int16_t y)
	{
		Fake(XCB_MOTION_NOTIFY, 0, x, y);
		Fake(XCB_BUTTON_PRESS, 1);
		Fake(XCB_BUTTON_RELEASE, 1);
		// The focus itself is of no interest: the reply comes only after the X server has handled
		// the requests before it, so the click has happened when this returns. The display server
		// may still have its events to read.
		std::free(xcb_get_input_focus_reply(sConnection, xcb_get_input_focus(sConnection),
			nullptr));
	}

	// The keycode that types `keysym` without modifiers.
	static uint8_t KeycodeFor(uint32_t keysym)
	{
		const xcb_setup_t* setup = xcb_get_setup(sConnection);
		// X keycodes lie between 8 and 255, so the count is at most 248 and fits the byte the
		// request takes.
		uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
		xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(sConnection,
			xcb_get_keyboard_mapping(sConnection, setup->min_keycode, count), nullptr);
		uint8_t found = 0;
		if (reply != nullptr) {
			const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
			for (int code = 0; code < count && found == 0; code++) {
				// The reply is one flat table with keysyms_per_keycode entries for each keycode,
				// the first being the one without modifiers. With 7 entries per keycode, code 30
				// looks at index 210, and with a min_keycode of 8 a match there gives keycode 38.
				if (keysyms[code * reply->keysyms_per_keycode] == keysym)
					found = static_cast<uint8_t>(setup->min_keycode + code);
			}
			std::free(reply);
		}
		// 0 means that no key types it; real keycodes start at 8, so the two cannot be confused.
		return found;
	}

	static xcb_atom_t Atom(const char* name)
	{
		// The 0 is only_if_exists: a name nobody has used yet gets a new atom instead of XCB_NONE.
		// Asking for a property by such an atom simply finds nothing.
		xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(sConnection,
			xcb_intern_atom(sConnection, 0, static_cast<uint16_t>(std::strlen(name)), name),
			nullptr);
		xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
		std::free(reply);
		return atom;
	}

	// A property's 32-bit values (or its bytes as a string in `text`).
	static std::vector<uint32_t> Property(xcb_window_t window, xcb_atom_t property,
		std::string* text = nullptr)
	{
		// Stays empty when the window is gone, the property is missing or its format is not 32.
		// The tests rely on this to compare an absent property with an empty vector.
		std::vector<uint32_t> values;
		// The length limit of 64 counts 32-bit units, so up to 256 bytes are read; a longer value
		// would be cut.
		xcb_get_property_reply_t* reply = xcb_get_property_reply(sConnection,
			xcb_get_property(sConnection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
			nullptr);
		if (reply == nullptr)
			return values;
		int length = xcb_get_property_value_length(reply);
		const char* bytes = static_cast<const char*>(xcb_get_property_value(reply));
		if (text != nullptr)
			text->assign(bytes, static_cast<size_t>(length));
		if (reply->format == 32) {
			const uint32_t* words = reinterpret_cast<const uint32_t*>(bytes);
			// The length is in bytes: a property of five 32-bit values has length 20 and gives 20
			// / 4 = 5 words.
			values.assign(words, words + length / 4);
		}
		std::free(reply);
		return values;
	}

	// Our X window with this title (_NET_WM_NAME), or 0: a child of the
	// root, or inside a window manager's frame.
	static xcb_window_t FindWindow(const std::string& title, xcb_window_t below = 0,
		int depth = 0)
	{
		// Searches depth first and stops at the first match. The tree lists windows that are not
		// mapped too, so a window can be found before it is shown.
		xcb_query_tree_reply_t* tree = xcb_query_tree_reply(sConnection,
			xcb_query_tree(sConnection, below != 0 ? below : sRoot), nullptr);
		if (tree == nullptr)
			return 0;
		xcb_window_t found = 0;
		const xcb_window_t* children = xcb_query_tree_children(tree);
		for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; i++) {
			// A window without the property leaves the name empty, which matches no title the
			// tests use.
			std::string name;
			Property(children[i], Atom("_NET_WM_NAME"), &name);
			if (name == title)
				found = children[i];
			else if (depth < 2)
				found = FindWindow(title, children[i], depth + 1);
		}
		std::free(tree);
		return found;
	}

	// Static because the suite functions are static. The derived fixture uses the same variables
	// and fills them again in its own set-up.
	static pid_t sXvfb;
	static xcb_connection_t* sConnection;
	static xcb_window_t sRoot;
	std::vector<display_window_id> fWindows;
};

pid_t LiteServerX11Test::sXvfb = 0;
xcb_connection_t* LiteServerX11Test::sConnection = nullptr;
xcb_window_t LiteServerX11Test::sRoot = 0;

TEST_F(LiteServerX11Test, Screen_IsTheRootWindow)
{
	display_screen screen = {};
	ASSERT_EQ(DisplayServer::GetScreen(0, &screen), kDisplayOK);
	EXPECT_EQ(screen.width, 640);
	EXPECT_EQ(screen.height, 480);
	// With no window manager or panel to reserve an edge, the whole width is available.
	EXPECT_EQ(screen.availableWidth, 640);
	EXPECT_EQ(screen.depth, 24);
}

// One long sequence in which each step builds on the pixels left by the one before: the green
// corner painted in the second frame is expected again after the window was hidden and after it
// was covered.
TEST_F(LiteServerX11Test, Window_AppearsWithItsPixelsAndTheirChanges)
{
	std::shared_ptr<RecordingSink> sink;
	display_window_id id = Open(kDisplayNormalWindow, 0, 50, 60, 40, 30, &sink, "Okno");
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(40, 30, 1.0f, {200, 10, 10, 255}));
	// Rectangles include their last row and column: this one is 10 by 5 pixels. With the window at
	// (50, 60) it covers (60, 70) to (69, 74) on the screen, hence the checks at (69, 74) and just
	// past it at (70, 74).
	surface.FillRect({10, 10, 19, 14}, Solid(10, 10, 200));
	// Nothing shows before the window is shown.
	DisplayServer::PresentFrame(id, surface, nullptr);
	// Without the Sync the next check could pass only because the frame had not been handled yet.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_NE(ScreenPixel(51, 61), Rgb(200, 10, 10));

	DisplayServer::ShowWindow(id);
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(51, 61) == Rgb(200, 10, 10); }));
	EXPECT_EQ(ScreenPixel(60, 70), Rgb(10, 10, 200));
	EXPECT_EQ(ScreenPixel(69, 74), Rgb(10, 10, 200));
	EXPECT_EQ(ScreenPixel(70, 74), Rgb(200, 10, 10));
	// The window's last pixel is (50 + 39, 60 + 29) = (89, 89); (90, 90) is already outside.
	EXPECT_EQ(ScreenPixel(89, 89), Rgb(200, 10, 10));
	EXPECT_NE(ScreenPixel(90, 90), Rgb(200, 10, 10));

	surface.FillRect({0, 0, 3, 3}, Solid(0, 250, 0));
	// Covers 4 by 4 pixels, the part just painted green. The blue area lies outside it and has to
	// survive the partial update.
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

	// Covered and uncovered, a window is drawn again from the server's image.
	DisplayServer::ShowWindow(id);
	// Either pixel proves the window is back: (51, 61) lies in the green corner, (55, 65) in the
	// red background beside it.
	ASSERT_TRUE(WaitUntil([] { return ScreenPixel(51, 61) == Rgb(0, 250, 0)
		|| ScreenPixel(55, 65) == Rgb(200, 10, 10); }));
	std::shared_ptr<RecordingSink> coverSink;
	// Spans (40, 50) to (99, 99) and so hides the window below completely. No frame is presented
	// for that window after this, so the pixels that come back cannot be the program's.
	display_window_id cover = Open(kDisplayPopupWindow, 0, 40, 50, 60, 50, &coverSink, "Cover");
	DisplaySurface coverSurface;
	ASSERT_TRUE(coverSurface.SetSize(60, 50, 1.0f, {5, 5, 5, 255}));
	DisplayServer::PresentFrame(cover, coverSurface, nullptr);
	DisplayServer::ShowWindow(cover);
	ASSERT_TRUE(WaitUntil([] { return ScreenPixel(60, 70) == Rgb(5, 5, 5); }));
	DisplayServer::HideWindow(cover);
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(60, 70) == Rgb(10, 10, 200); }));
	EXPECT_EQ(ScreenPixel(51, 61), Rgb(0, 250, 0));
	EXPECT_EQ(ScreenPixel(80, 85), Rgb(200, 10, 10));
	DisplayServer::HideWindow(id);

	// A frame bigger than one request goes in strips, its last row too.
	std::shared_ptr<RecordingSink> bigSink;
	display_window_id big = Open(kDisplayBorderlessWindow, 0, 100, 100, 400, 300, &bigSink,
		"Big");
	DisplaySurface bigSurface;
	ASSERT_TRUE(bigSurface.SetSize(400, 300, 1.0f, {30, 60, 90, 255}));
	// Only the bottom row gets its own colour, so losing or misplacing that single row would show.
	bigSurface.FillRect({0, 299, 399, 299}, Solid(90, 60, 30));
	DisplayServer::PresentFrame(big, bigSurface, nullptr);
	DisplayServer::ShowWindow(big);
	// The frame is 400 * 300 * 4 = 480000 bytes, above the 262140 of a core X request. The wait is
	// for the bottom right corner, (100 + 399, 100 + 299), because a pixel from an earlier strip
	// could appear while the rest is still on its way.
	ASSERT_TRUE(WaitUntil([] { return ScreenPixel(499, 399) == Rgb(90, 60, 30); }));
	EXPECT_EQ(ScreenPixel(100, 100), Rgb(30, 60, 90));
	EXPECT_EQ(ScreenPixel(300, 250), Rgb(30, 60, 90));
	EXPECT_EQ(ScreenPixel(100, 399), Rgb(90, 60, 30));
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
	// Key events go to the window with the focus, so the test has to wait for activation before it
	// types.
	ASSERT_TRUE(sink->Take(kDisplayWindowActivated, &event));

	Click(110, 120);
	ASSERT_TRUE(sink->Take(kDisplayMouseDown, &event));
	// Window coordinates are the screen's less the window's origin: (110 - 100, 120 - 100) = (10,
	// 20).
	EXPECT_EQ(event.x, 10);
	EXPECT_EQ(event.y, 20);
	EXPECT_EQ(event.screenX, 110);
	EXPECT_EQ(event.buttons, kDisplayPrimaryButton);
	EXPECT_EQ(event.clicks, 1);
	ASSERT_TRUE(sink->Take(kDisplayMouseUp, &event));
	EXPECT_EQ(event.buttons, 0u);
	// Taken after the press and the release, so this checks that the event came, not when.
	ASSERT_TRUE(sink->Take(kDisplayMouseEntered, &event));

	display_pointer pointer;
	ASSERT_EQ(DisplayServer::GetPointer(id, &pointer), kDisplayOK);
	EXPECT_EQ(pointer.x, 10);
	EXPECT_EQ(pointer.screenY, 120);

	// X reports the wheel as buttons: 5 is one notch down, which is to arrive as a wheel event
	// with a positive deltaY and not as a press.
	Fake(XCB_BUTTON_PRESS, 5);
	Fake(XCB_BUTTON_RELEASE, 5);
	ASSERT_TRUE(sink->Take(kDisplayMouseWheel, &event));
	EXPECT_EQ(event.deltaY, 1);

	// Keycodes depend on the keyboard map of the X server, so they are looked up from keysyms at
	// run time.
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
	// Shift is held around the whole stroke, so the key's text has to change from "a" to "A" and
	// the modifier has to be reported by an event of its own as well.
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
	// An arrow types no character, but its event still carries one control byte as text.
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
	// The pop-up has to be on the screen before the grab is tested, since showing it is what takes
	// the pointer.
	ASSERT_TRUE(WaitUntil([] { return ScreenPixel(210, 210) == Rgb(0, 128, 255); }));

	// The pointer is ours: another client cannot grab it.
	xcb_grab_pointer_reply_t* grab = xcb_grab_pointer_reply(sConnection,
		xcb_grab_pointer(sConnection, 0, sRoot, XCB_EVENT_MASK_BUTTON_PRESS,
			XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
		nullptr);
	ASSERT_NE(grab, nullptr);
	// The status X gives while another client holds the pointer; here that client is the display
	// server.
	EXPECT_EQ(grab->status, XCB_GRAB_STATUS_ALREADY_GRABBED);
	std::free(grab);

	// A press inside the pop-up is a press, in its own coordinates.
	Click(220, 230);
	ASSERT_TRUE(popupSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.x, 20);
	EXPECT_EQ(event.y, 30);

	// The pointer over our main window: its moves belong to the pop-up.
	mainSink->Clear();
	// Waits for the release that ends the click above before emptying the sink; otherwise it could
	// arrive after Clear().
	ASSERT_TRUE(popupSink->Take(kDisplayMouseUp, &event));
	popupSink->Clear();
	Fake(XCB_MOTION_NOTIFY, 0, 310, 60);
	ASSERT_TRUE(popupSink->Take(kDisplayMouseMoved, &event));
	// (310, 60) is inside the main window, but measured from the pop-up's origin (200, 200) it is
	// (110, -140). Coordinates outside the window, negative ones included, are passed on as they
	// are.
	EXPECT_EQ(event.x, 110);
	EXPECT_EQ(event.y, -140);
	EXPECT_EQ(mainSink->Count(kDisplayMouseMoved), 0);

	// Outside both the pop-up and the main window, which ends at (399, 149).
	Click(600, 400);
	ASSERT_TRUE(popupSink->Take(kDisplayPopupDismissed, &event));
	EXPECT_EQ(event.screenX, 600);
	// The event may be seen before the window is hidden, so its state and its pixels are waited
	// for separately.
	ASSERT_TRUE(WaitUntil([popup] { return !Info(popup).visible; }));
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(210, 210) != Rgb(0, 128, 255); }));
	// Counted since the Clear() above: the dismissing press did not leak into the main window, and
	// closing the pop-up did not activate that window again.
	EXPECT_EQ(mainSink->Count(kDisplayMouseDown), 0);
	EXPECT_EQ(mainSink->Count(kDisplayWindowActivated), 0);

	// The grab went with it: the main window gets its own clicks again.
	Click(310, 60);
	ASSERT_TRUE(mainSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.x, 10);

	// Shown again, a press over another of our windows dismisses it too.
	mainSink->Clear();
	DisplayServer::ShowWindow(popup);
	ASSERT_TRUE(WaitUntil([] { return ScreenPixel(210, 210) == Rgb(0, 128, 255); }));
	Click(320, 70);
	ASSERT_TRUE(popupSink->Take(kDisplayPopupDismissed, &event));
	// 320 - 200: the press is reported in the pop-up's coordinates although it fell on the main
	// window.
	EXPECT_EQ(event.x, 120);
	// Gives a press wrongly passed to the main window time to arrive before its absence is
	// checked.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_EQ(mainSink->Count(kDisplayMouseDown), 0);
	EXPECT_FALSE(Info(popup).visible);
}

// What each kind of window tells the window manager, and what a window
// manager's close request becomes.
TEST_F(LiteServerX11Test, Kinds_AreDescribedToTheWindowManager)
{
	// One window to create, followed by what its X window is expected to say about itself.
	struct Case {
		const char* title;
		display_window_kind kind;
		uint32_t flags;
		// An override-redirect window is left alone by the window manager: neither framed nor
		// placed by it.
		bool overrideRedirect;
		const char* type;
		// The input field of WM_HINTS: whether the window wants the keyboard focus from the window
		// manager.
		bool input;
		bool undecorated;
		bool above;
		// All cases are given the same parent, but only the floating and the modal window are
		// expected to name it in WM_TRANSIENT_FOR.
		bool transient;
	};
	// The first title is not plain ASCII, and FindWindow compares the bytes of _NET_WM_NAME, so
	// that case also checks that titles arrive as UTF-8.
	const Case cases[] = {
		{"Zażółć normal", kDisplayNormalWindow, 0, false, "_NET_WM_WINDOW_TYPE_NORMAL", true,
			false, false, false},
		{"floating", kDisplayFloatingWindow, kDisplayStaysOnTop, false,
			"_NET_WM_WINDOW_TYPE_UTILITY", true, false, true, true},
		{"modal", kDisplayModalWindow, 0, false, "_NET_WM_WINDOW_TYPE_DIALOG", true, false,
			false, true},
		{"borderless", kDisplayBorderlessWindow, kDisplayAvoidFocus, false,
			"_NET_WM_WINDOW_TYPE_NORMAL", false, true, false, false},
		{"popup", kDisplayPopupWindow, 0, true, "_NET_WM_WINDOW_TYPE_POPUP_MENU", false, true,
			false, false},
		{"tooltip", kDisplayToolTipWindow, 0, true, "_NET_WM_WINDOW_TYPE_TOOLTIP", false, true,
			false, false},
	};
	std::shared_ptr<RecordingSink> parentSink;
	display_window_id parent = Open(kDisplayNormalWindow, 0, 10, 10, 30, 30, &parentSink,
		"parent");
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	xcb_window_t parentWindow = FindWindow("parent");
	ASSERT_NE(parentWindow, 0u);
	for (const Case& test : cases) {
		SCOPED_TRACE(test.title);
		auto sink = std::make_shared<RecordingSink>();
		display_window_description windowDescription = {};
		windowDescription.kind = test.kind;
		windowDescription.flags = test.flags;
		windowDescription.x = 20;
		windowDescription.y = 20;
		windowDescription.width = 30;
		windowDescription.height = 20;
		windowDescription.parent = parent;
		windowDescription.title = test.title;
		display_window_id id = DisplayServer::CreateWindow(windowDescription, sink);
		fWindows.push_back(id);
		// The X window is created over the server's own connection; without the Sync FindWindow
		// could look too early. The window is never shown, so its properties have to be there
		// before it is mapped.
		ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
		xcb_window_t window = FindWindow(test.title);
		ASSERT_NE(window, 0u);

		xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
			sConnection, xcb_get_window_attributes(sConnection, window), nullptr);
		ASSERT_NE(attributes, nullptr);
		EXPECT_EQ(attributes->override_redirect != 0, test.overrideRedirect);
		std::free(attributes);
		EXPECT_EQ(Property(window, Atom("_NET_WM_WINDOW_TYPE")),
			std::vector<uint32_t>{Atom(test.type)});
		std::vector<uint32_t> hints = Property(window, XCB_ATOM_WM_HINTS);
		ASSERT_GE(hints.size(), 2u);
		// The first word of WM_HINTS holds flags; bit 0 says that the second word, input, is
		// valid.
		EXPECT_TRUE(hints[0] & 1);
		EXPECT_EQ(hints[1] != 0, test.input);
		std::vector<uint32_t> motif = Property(window, Atom("_MOTIF_WM_HINTS"));
		// The Motif hints are five words. Bit 1 of the first says that the third, the decorations,
		// counts, and 0 there asks for none. Checking the size first keeps a window without the
		// property from being indexed; it counts as decorated.
		EXPECT_EQ(motif.size() == 5 && (motif[0] & 2) && motif[2] == 0, test.undecorated);
		std::vector<uint32_t> states = Property(window, Atom("_NET_WM_STATE"));
		EXPECT_EQ(std::find(states.begin(), states.end(), Atom("_NET_WM_STATE_ABOVE"))
			!= states.end(), test.above);
		EXPECT_EQ(Property(window, XCB_ATOM_WM_TRANSIENT_FOR),
			test.transient ? std::vector<uint32_t>{parentWindow} : std::vector<uint32_t>{});
	}

	// The window manager's close box.
	xcb_window_t window = FindWindow("parent");
	xcb_client_message_event_t close = {};
	close.response_type = XCB_CLIENT_MESSAGE;
	close.format = 32;
	close.window = window;
	close.type = Atom("WM_PROTOCOLS");
	close.data.data32[0] = Atom("WM_DELETE_WINDOW");
	// With an empty event mask X delivers the event to the client that created the window, which
	// is the display server. This is how a window manager asks for a close.
	xcb_send_event(sConnection, 0, window, XCB_EVENT_MASK_NO_EVENT,
		reinterpret_cast<const char*>(&close));
	xcb_flush(sConnection);
	display_event event;
	ASSERT_TRUE(parentSink->Take(kDisplayCloseRequested, &event));

	// A not resizable window's limits are its size.
	std::shared_ptr<RecordingSink> fixedSink;
	Open(kDisplayNormalWindow, kDisplayNotResizable, 10, 10, 64, 48, &fixedSink, "fixed");
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	std::vector<uint32_t> size = Property(FindWindow("fixed"), XCB_ATOM_WM_NORMAL_HINTS);
	ASSERT_EQ(size.size(), 18u);
	// In WM_NORMAL_HINTS words 5 and 6 are the minimum size, 7 and 8 the maximum, and 17 the
	// gravity. Equal limits leave a window manager no other size to choose.
	EXPECT_EQ(size[5], 64u);
	EXPECT_EQ(size[6], 48u);
	EXPECT_EQ(size[7], 64u);
	EXPECT_EQ(size[8], 48u);
	EXPECT_EQ(size[17], 10u);	// static gravity: the position is the content's
}

// The same server under a reparenting window manager (openbox), started
// again on an X server of its own.
class LiteServerWindowManagerTest : public LiteServerX11Test {
protected:
	// The base set-up runs first because openbox finds its display in the DISPLAY it sets,
	// inherited through fork. The display server is thus already running when the window manager
	// arrives.
	static void SetUpTestSuite()
	{
		LiteServerX11Test::SetUpTestSuite();
		ASSERT_NE(sConnection, nullptr);
		sManager = fork();
		if (sManager == 0) {
			// Ends openbox if the test process dies without reaching TearDownTestSuite. The
			// setting outlasts the exec.
			prctl(PR_SET_PDEATHSIG, SIGTERM);
			execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
			// Reached only if openbox could not be executed. _exit leaves without running the exit
			// handlers the child copied from the test process.
			_exit(127);
		}
		// Managing once a window of the test's own is taken into a frame
		// (openbox announces itself on the root before it takes requests).
		xcb_window_t probe = xcb_generate_id(sConnection);
		xcb_create_window(sConnection, XCB_COPY_FROM_PARENT, probe, sRoot, 0, 0, 10, 10, 0,
			XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		for (bool framed = false; !framed;) {
			// The child is not watched, so a missing openbox also ends here, after ten seconds.
			ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openbox did not start";
			xcb_map_window(sConnection, probe);
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			xcb_query_tree_reply_t* tree = xcb_query_tree_reply(sConnection,
				xcb_query_tree(sConnection, probe), nullptr);
			// A framed window has the window manager's frame as its parent instead of the root. A
			// failed query counts as not framed and is tried again.
			framed = tree != nullptr && tree->parent != sRoot;
			std::free(tree);
		}
		// The probe must not stay on the screen, where it would take part in focus and stacking
		// during the tests.
		xcb_destroy_window(sConnection, probe);
		xcb_flush(sConnection);
	}

	static void TearDownTestSuite()
	{
		// The window manager is a client of the same Xvfb, so it goes before the base class stops
		// that.
		StopChild(sManager);
		LiteServerX11Test::TearDownTestSuite();
	}

	static pid_t sManager;
};

pid_t LiteServerWindowManagerTest::sManager = 0;

TEST_F(LiteServerWindowManagerTest, DecoratedWindow_ContentStandsWhereAskedAndFollowsMoves)
{
	std::shared_ptr<RecordingSink> sink;
	display_window_id id = Open(kDisplayNormalWindow, 0, 100, 80, 60, 40, &sink, "Framed");
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(60, 40, 1.0f, {250, 100, 0, 255}));
	DisplayServer::PresentFrame(id, surface, nullptr);
	DisplayServer::ShowWindow(id);
	ASSERT_TRUE(WaitUntil([] { return ScreenPixel(100, 80) == Rgb(250, 100, 0); }));
	EXPECT_EQ(ScreenPixel(159, 119), Rgb(250, 100, 0));
	// Just outside the content's corner is the frame: the decoration is put around the requested
	// place and does not push the content down or right.
	EXPECT_NE(ScreenPixel(99, 79), Rgb(250, 100, 0));
	display_event event;
	ASSERT_TRUE(sink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	// Being put into a frame changes the window's place in the X tree, but it is not a move to
	// tell the program about. The Sync lets a wrong report arrive before the count.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_EQ(sink->Count(kDisplayWindowMoved), 0);
	EXPECT_EQ(Info(id).x, 100);

	// Moved by someone else (through the window manager): reported with
	// the content's new place.
	xcb_window_t window = FindWindow("Framed");
	ASSERT_NE(window, 0u);
	uint32_t place[] = {200, 150};
	// Under a window manager X does not carry out another client's request itself but redirects it
	// to the manager, which moves the frame.
	xcb_configure_window(sConnection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
	xcb_flush(sConnection);
	ASSERT_TRUE(WaitUntil([&sink] { return sink->Count(kDisplayWindowMoved) > 0; }));
	ASSERT_TRUE(WaitUntil([id] { return Info(id).x == 200 && Info(id).y == 150; }));
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(200, 150) == Rgb(250, 100, 0); }));

	// The program's own move lands the content there too, unreported.
	sink->Clear();
	DisplayServer::MoveWindow(id, 300, 250);
	EXPECT_TRUE(WaitUntil([] { return ScreenPixel(300, 250) == Rgb(250, 100, 0); }));
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_EQ(Info(id).x, 300);
	EXPECT_EQ(sink->Count(kDisplayWindowMoved), 0);
}

TEST_F(LiteServerWindowManagerTest, Activation_GoesThroughTheWindowManager)
{
	std::shared_ptr<RecordingSink> firstSink;
	display_window_id first = Open(kDisplayNormalWindow, 0, 50, 50, 60, 40, &firstSink, "One");
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(60, 40, 1.0f, {255, 255, 255, 255}));
	DisplayServer::PresentFrame(first, surface, nullptr);
	DisplayServer::ShowWindow(first);
	display_event event;
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);

	std::shared_ptr<RecordingSink> secondSink;
	display_window_id second = Open(kDisplayNormalWindow, 0, 200, 50, 60, 40, &secondSink,
		"Two");
	DisplaySurface other;
	ASSERT_TRUE(other.SetSize(60, 40, 1.0f, {255, 255, 255, 255}));
	DisplayServer::PresentFrame(second, other, nullptr);
	DisplayServer::ShowWindow(second);
	ASSERT_TRUE(secondSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	// The first window's earlier activation was already taken, so this is the second event of that
	// kind: the loss of activity when the other window got it.
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_FALSE(event.active);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), second);

	// Asked for while the other is active: the urgency stays until it is activated.
	DisplayServer::RequestAttention(first);
	xcb_window_t firstWindow = FindWindow("One");
	xcb_atom_t demands = Atom("_NET_WM_STATE_DEMANDS_ATTENTION");
	// Reads the property anew at each call, so it can be polled for the state's arrival and,
	// negated, for its removal.
	auto demanding = [firstWindow, demands] {
		std::vector<uint32_t> states = Property(firstWindow, Atom("_NET_WM_STATE"));
		return std::find(states.begin(), states.end(), demands) != states.end();
	};
	EXPECT_TRUE(WaitUntil(demanding));
	EXPECT_TRUE(Info(first).attention);

	DisplayServer::ActivateWindow(first);
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	ASSERT_TRUE(secondSink->Take(kDisplayWindowActivated, &event));
	EXPECT_FALSE(event.active);
	// Nothing withdraws the request explicitly; activation alone has to end it, in the server's
	// own state and in the window's X property.
	EXPECT_FALSE(Info(first).attention);
	EXPECT_TRUE(WaitUntil([&demanding] { return !demanding(); }));
}

}	// namespace
