// The light display server with its windows in memory (QT_QPA_PLATFORM=
// offscreen, as every test runs): windows, frames, the frame registry,
// input injected through the windows' own handlers, pop-ups, modal windows
// and activation, with the same outcomes the Qt server gives. The test
// thread plays the window thread: it draws surfaces and presents them.

#include "LiteTestSupport.h"

#include "platform/litedisplay/LiteFrames.h"
#include "platform/litedisplay/LiteServer.h"

#include <DisplayServer.h>
#include <DisplayTesting.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace litetest;

namespace {

// The tests act as a program using the display server: they open windows whose events go to a
// RecordingSink, draw DisplaySurfaces and present them, then inject input or read back state
// through DisplayTesting. Much of the work happens on the server's GUI thread, so a test syncs or
// waits before it checks what a call did. The fixture starts the server once for its suite and
// destroys the windows a test opened when that test ends. Tests that need another environment, or
// that end the process, run their bodies in a child process. The last test stops the server and
// starts it again.
class LiteServerTest : public testing::Test {
protected:
	// Runs once, before the suite's first test. The tests share this one server, so whatever state
	// one leaves behind is there for the next.
	static void SetUpTestSuite() { ASSERT_EQ(DisplayServer::Start(), kDisplayOK); }

	// Opens a window at (40, 30) without showing it, so until it is moved its screen coordinates
	// are its own plus 40 and 30. The sink goes to sinkOut if given, else to fSink, where it
	// replaces the one of the window opened before.
	display_window_id Open(display_window_kind kind = kDisplayNormalWindow, uint32_t flags = 0,
		float width = 200, float height = 100, std::shared_ptr<RecordingSink>* sinkOut = nullptr,
		display_window_id parent = 0)
	{
		auto sink = std::make_shared<RecordingSink>();
		display_window_description windowDescription = {};
		windowDescription.kind = kind;
		windowDescription.flags = flags;
		windowDescription.x = 40;
		windowDescription.y = 30;
		windowDescription.width = width;
		windowDescription.height = height;
		windowDescription.parent = parent;
		windowDescription.title = "Test window";
		display_window_id id = DisplayServer::CreateWindow(windowDescription, sink);
		// Noted for TearDown, which destroys it even when the test stops early at a failed
		// assertion.
		fWindows.push_back(id);
		if (sinkOut != nullptr)
			*sinkOut = sink;
		else
			fSink = sink;
		return id;
	}

	// Presents a frame before showing the window, so the window has something to appear with, and
	// syncs so that the caller can check its state at once. A failed assertion in here ends only
	// this helper, not the test that called it.
	void ShowFilled(display_window_id id, DisplaySurface& surface, float width, float height,
		display_color fill = {255, 255, 255, 255}, bool activate = true)
	{
		ASSERT_TRUE(surface.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height),
			1.0f, fill));
		// No dirty rectangle means the whole surface.
		DisplayServer::PresentFrame(id, surface, nullptr);
		DisplayServer::ShowWindow(id, activate);
		ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	}

	void TearDown() override
	{
		// Some tests have destroyed their windows already; destroying an id a second time does no
		// harm.
		for (display_window_id id : fWindows)
			DisplayServer::DestroyWindow(id);
		// Waits until the windows are really gone, so that none is still active or holding the
		// input when the next test begins.
		DisplayTesting::Sync(kTimeout);
	}

	std::shared_ptr<RecordingSink> fSink;
	std::vector<display_window_id> fWindows;
};

// Frames a listener heard, in order.
struct HeardFrames {
	// Guards the frames, which a listener adds while the test thread polls for them.
	std::mutex lock;
	std::vector<litedisplay::Frame> frames;

	size_t Count()
	{
		std::lock_guard<std::mutex> locker(lock);
		return frames.size();
	}

	// Returns a copy, so the caller can look at it after the lock is released. There must be a
	// frame already: callers check Count first.
	litedisplay::Frame Last()
	{
		std::lock_guard<std::mutex> locker(lock);
		return frames.back();
	}
};

TEST_F(LiteServerTest, Screen_IsOneOffscreenScreen)
{
	// Asserted first, as the calls below rely on 0 being the only valid screen index.
	ASSERT_EQ(DisplayServer::CountScreens(), 1);
	display_screen screen = {};
	ASSERT_EQ(DisplayServer::GetScreen(0, &screen), kDisplayOK);
	EXPECT_EQ(screen.width, 800);
	EXPECT_EQ(screen.height, 600);
	EXPECT_EQ(screen.availableWidth, 800);
	EXPECT_EQ(screen.scale, 1);
	EXPECT_EQ(DisplayServer::GetScreen(1, &screen), kDisplayBadValue);
	EXPECT_EQ(DisplayServer::GetScreen(0, nullptr), kDisplayBadValue);
	EXPECT_TRUE(DisplayServer::PlacesWindows());
	EXPECT_FALSE(DisplayServer::AccessibilityActive());
}

TEST_F(LiteServerTest, Window_ShowsItsTitleGeometryAndLatestFrame)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100, {10, 20, 30, 255});

	display_window_info info = Info(id);
	EXPECT_TRUE(info.visible);
	EXPECT_EQ(info.title, "Test window");
	EXPECT_EQ(info.width, 200);
	EXPECT_EQ(info.height, 100);
	EXPECT_EQ(info.x, 40);
	EXPECT_EQ(info.y, 30);
	EXPECT_GE(info.framesShown, 1);

	// Only the dirty part is taken over: a pixel drawn outside it but not
	// presented stays as it was.
	surface.FillRect({5, 5, 14, 9}, Solid(200, 0, 0));
	// Rectangles include their right and bottom edges, so this paints the single pixel (100, 50).
	// It lies outside the dirty part below and reaches the surface only.
	surface.FillRect({100, 50, 100, 50}, Solid(0, 200, 0));
	display_rect dirty = {5, 5, 14, 9};
	DisplayServer::PresentFrame(id, surface, &dirty);
	DisplayServer::SetTitle(id, "Zażółć");
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);

	display_frame frame;
	ASSERT_EQ(DisplayTesting::CaptureFrame(id, &frame), kDisplayOK);
	ASSERT_EQ(frame.width, 200);
	ASSERT_EQ(frame.height, 100);
	EXPECT_EQ(frame.PixelAt(0, 0), Rgb(10, 20, 30));
	EXPECT_EQ(frame.PixelAt(5, 5), Rgb(200, 0, 0));
	EXPECT_EQ(frame.PixelAt(14, 9), Rgb(200, 0, 0));
	// The first pixel to the right of the dirty part, whose last column is 14.
	EXPECT_EQ(frame.PixelAt(15, 9), Rgb(10, 20, 30));
	EXPECT_EQ(frame.PixelAt(100, 50), Rgb(10, 20, 30));
	EXPECT_EQ(Info(id).title, "Zażółć");

	// A new size takes the whole surface.
	ASSERT_TRUE(surface.SetSize(120, 60, 1.0f, {1, 2, 3, 255}));
	DisplayServer::PresentFrame(id, surface, &dirty);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(DisplayTesting::CaptureFrame(id, &frame), kDisplayOK);
	EXPECT_EQ(frame.width, 120);
	// The pixel drawn earlier and held back now shows, although it lies outside the dirty
	// rectangle passed again. It also shows that SetSize keeps what was drawn: the new fill colour
	// did not replace it.
	EXPECT_EQ(frame.PixelAt(100, 50), Rgb(0, 200, 0));

	DisplayServer::HideWindow(id);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_FALSE(Info(id).visible);
}

TEST_F(LiteServerTest, Window_AppearsWithItsFirstFrameOrAfterWaitingForIt)
{
	display_window_id id = Open();
	DisplayServer::ShowWindow(id);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	// The request to show is kept until there is something to draw; the frame presented below is
	// enough to carry it out, with no second ShowWindow.
	EXPECT_FALSE(Info(id).visible);
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(200, 100, 1.0f, {255, 255, 255, 255}));
	DisplayServer::PresentFrame(id, surface, nullptr);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_TRUE(Info(id).visible);

	// A window thread that never draws does not keep its window hidden.
	display_window_id slow = Open();
	DisplayServer::ShowWindow(slow);
	// No frame is ever presented here, so only the server's own limit on waiting can make the
	// window visible.
	EXPECT_TRUE(WaitUntil([slow] { return Info(slow).visible; }));
}

TEST_F(LiteServerTest, Frames_ReachTheListenersOfTheirWindowOnly)
{
	// Shared with the listener, which holds its own reference, so the record outlives an assertion
	// that ends the test with the listener still added.
	auto heard = std::make_shared<HeardFrames>();
	auto other = std::make_shared<HeardFrames>();
	// The tray's window: never on the screen, its frames still go round.
	display_window_id id = Open(kDisplayBorderlessWindow, kDisplayOffscreen, 16, 16);
	// A second window that never presents a frame: its listener must stay silent while the first
	// window's frames go round.
	display_window_id second = Open(kDisplayNormalWindow, 0, 20, 20);
	int32_t handle = litedisplay::AddFrameListener(id, [heard](const litedisplay::Frame& frame) {
		std::lock_guard<std::mutex> locker(heard->lock);
		heard->frames.push_back(frame);
	});
	int32_t otherHandle = litedisplay::AddFrameListener(second,
		[other](const litedisplay::Frame& frame) {
			std::lock_guard<std::mutex> locker(other->lock);
			other->frames.push_back(frame);
		});

	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(16, 16, 1.0f, {0, 0, 255, 255}));
	DisplayServer::PresentFrame(id, surface, nullptr);
	DisplayServer::ShowWindow(id, false);
	ASSERT_TRUE(WaitUntil([heard] { return heard->Count() >= 1; }));
	litedisplay::Frame frame = heard->Last();
	ASSERT_EQ(frame.width, 16);
	// 16 * 16 pixels with no padding between rows, so pixel (x, y) is at y * width + x.
	ASSERT_EQ(frame.pixels.size(), 256u);
	EXPECT_EQ(frame.pixels[0], Rgb(0, 0, 255));

	surface.FillRect({2, 3, 2, 3}, Solid(255, 255, 0));
	display_rect dirty = {2, 3, 2, 3};
	DisplayServer::PresentFrame(id, surface, &dirty);
	// Waits for the picture as well as the count, so a second frame with the old picture would not
	// end the wait. Pixel (2, 3) is at 3 * 16 + 2 = 50.
	ASSERT_TRUE(WaitUntil([heard] {
		return heard->Count() >= 2 && heard->Last().pixels[3 * 16 + 2] == Rgb(255, 255, 0);
	}));
	// A listener gets the whole picture even when only a part was presented: pixels outside the
	// dirty rectangle are still there.
	EXPECT_EQ(heard->Last().pixels[0], Rgb(0, 0, 255));
	EXPECT_FALSE(Info(id).visible);
	EXPECT_EQ(other->Count(), 0u);

	// A listener added later hears the latest frame at once.
	size_t late = 0;
	int32_t lateHandle = litedisplay::AddFrameListener(id,
		[&late](const litedisplay::Frame&) { late++; });
	// Checked without waiting: the listener is called before AddFrameListener returns.
	EXPECT_EQ(late, 1u);
	// The listener holds a reference to a local variable, so it has to be removed before the test
	// ends.
	litedisplay::RemoveFrameListener(lateHandle);
	litedisplay::RemoveFrameListener(handle);
	litedisplay::RemoveFrameListener(otherHandle);

	// A destroyed window's frame is forgotten.
	DisplayServer::DestroyWindow(id);
	// The destruction must have been carried out before a listener is added, or that listener
	// could still find the old frame.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	late = 0;
	lateHandle = litedisplay::AddFrameListener(id, [&late](const litedisplay::Frame&) { late++; });
	EXPECT_EQ(late, 0u);
	litedisplay::RemoveFrameListener(lateHandle);
}

TEST_F(LiteServerTest, Mouse_PressesCountClicksAndCarryButtonsAndPosition)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);

	DisplayTesting::InjectMouseMove(id, 20, 10, 0, 0);
	DisplayTesting::InjectMouseDown(id, 20, 10, kDisplayPrimaryButton, kDisplayShiftKey);
	DisplayTesting::InjectMouseUp(id, 20, 10, kDisplayPrimaryButton, 0);
	// One pixel away from the first press, which still makes it the second click of a pair.
	DisplayTesting::InjectMouseDown(id, 21, 10, kDisplayPrimaryButton, 0);
	DisplayTesting::InjectMouseUp(id, 21, 10, kDisplayPrimaryButton, 0);
	// Another button at another place: the count starts again from 1.
	DisplayTesting::InjectMouseDown(id, 150, 80, kDisplaySecondaryButton, 0);

	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayMouseMoved, &event));
	EXPECT_EQ(event.x, 20);
	ASSERT_TRUE(fSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.x, 20);
	EXPECT_EQ(event.y, 10);
	// The window is at (40, 30), so the point (20, 10) in it is (60, 40) on the screen.
	EXPECT_EQ(event.screenX, 60);
	EXPECT_EQ(event.screenY, 40);
	EXPECT_EQ(event.buttons, kDisplayPrimaryButton);
	EXPECT_EQ(event.clicks, 1);
	// Tests the one bit, since the event may carry others beside it, such as the one for the left
	// Shift key.
	EXPECT_TRUE(event.modifiers & kDisplayShiftKey);
	EXPECT_GT(event.when, 0);
	ASSERT_TRUE(fSink->Take(kDisplayMouseUp, &event));
	// The buttons are those held after the event: a press includes its own button, a release no
	// longer does.
	EXPECT_EQ(event.buttons, 0u);
	ASSERT_TRUE(fSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.clicks, 2);
	ASSERT_TRUE(fSink->Take(kDisplayMouseUp, &event));
	ASSERT_TRUE(fSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.buttons, kDisplaySecondaryButton);
	EXPECT_EQ(event.clicks, 1);

	display_pointer pointer;
	// The pointer's state follows injected input: it is where the last press was, with that button
	// still down.
	ASSERT_EQ(DisplayServer::GetPointer(id, &pointer), kDisplayOK);
	EXPECT_EQ(pointer.x, 150);
	EXPECT_EQ(pointer.y, 80);
	EXPECT_EQ(pointer.screenX, 190);
	EXPECT_EQ(pointer.buttons, kDisplaySecondaryButton);
	EXPECT_EQ(pointer.window, id);
	// Lets go of the button, so that the next test does not begin with one held.
	DisplayTesting::InjectMouseUp(id, 150, 80, kDisplaySecondaryButton, 0);
	ASSERT_TRUE(fSink->Take(kDisplayMouseUp, &event));
}

TEST_F(LiteServerTest, Wheel_CountsNotchesDownwardsAsPositive)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	DisplayTesting::InjectWheel(id, 10, 10, 0, 2);
	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayMouseWheel, &event));
	// Two notches go in as 2 and come out as 2, with the sign unchanged.
	EXPECT_FLOAT_EQ(event.deltaY, 2.0f);
	EXPECT_FLOAT_EQ(event.deltaX, 0.0f);
	EXPECT_EQ(event.x, 10);
}

TEST_F(LiteServerTest, Keys_BecomeBeBytesKeyCodesAndModifiers)
{
	struct Case {
		const char* typed;
		uint32_t modifiers;
		const char* bytes;
		int32_t key;
		uint32_t modifierBits;
	};
	// The key code names the key, not the character: a and A both give 0x3c. With Control the byte
	// stays the plain letter, and the Command bit is set as well. Characters without a code of
	// their own, such as ż, give key 0.
	const Case cases[] = {
		{"a", 0, "a", 0x3c, 0},
		{"A", kDisplayShiftKey, "A", 0x3c, kDisplayShiftKey},
		{"c", kDisplayControlKey, "c", 0x4e, kDisplayControlKey | kDisplayCommandKey},
		{"\n", 0, "\n", 0x47, 0},
		{"\t", kDisplayShiftKey, "\t", 0x26, kDisplayShiftKey},
		{"\x1c", 0, "\x1c", 0x61, 0},
		{"\x1f", 0, "\x1f", 0x62, 0},
		{"\x7f", 0, "\x7f", 0x34, 0},
		{"\x1b", 0, "\x1b", 0x01, 0},
		{"\x01", 0, "\x01", 0x20, 0},
		{"\x0b", 0, "\x0b", 0x21, 0},
		{"\x08", 0, "\x08", 0x1e, 0},
		{"ż", 0, "ż", 0, 0},
		{"ą", kDisplayOptionKey, "ą", 0, kDisplayOptionKey},
		{"€", 0, "€", 0, 0},
		{"7", 0, "7", 0x18, 0},
	};
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	for (const Case& test : cases) {
		SCOPED_TRACE(test.typed);
		ASSERT_EQ(DisplayTesting::InjectKey(id, test.typed, test.modifiers), kDisplayOK);
		display_event down;
		display_event up;
		// One injected key makes both a press and a release, and both are taken here so that none
		// is left over for the next case.
		ASSERT_TRUE(fSink->Take(kDisplayKeyDown, &down));
		ASSERT_TRUE(fSink->Take(kDisplayKeyUp, &up));
		EXPECT_STREQ(down.bytes, test.bytes);
		EXPECT_EQ(down.byteCount, static_cast<int32_t>(std::strlen(test.bytes)));
		EXPECT_EQ(down.key, test.key);
		// Only the listed bits are compared; the event may have more, such as those telling left
		// from right.
		EXPECT_EQ(down.modifiers & test.modifierBits, test.modifierBits);
		EXPECT_STREQ(up.bytes, test.bytes);
	}
	// No key types this byte, so the call refuses it and does not send an event with something
	// else.
	EXPECT_EQ(DisplayTesting::InjectKey(id, "\x02", 0), kDisplayBadValue);
}

TEST_F(LiteServerTest, InputMethodText_ArrivesOneKeyPerCharacter)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	DisplayTesting::InjectInputMethodText(id, "ąę😀");
	// The text is split by characters, not bytes: ą and ę take two bytes each in UTF-8 and the
	// last character four, and each arrives whole in one event.
	for (const char* character : {"ą", "ę", "😀"}) {
		display_event event;
		ASSERT_TRUE(fSink->Take(kDisplayKeyDown, &event));
		EXPECT_STREQ(event.bytes, character);
	}
	// No input method asks where the caret is: no window takes text.
	DisplayServer::SetCaretRect(id, {30, 10, 30, 25});
	display_rect caret;
	ASSERT_EQ(DisplayTesting::QueryInputCaret(id, &caret, kTimeout), kDisplayOK);
	// A left edge beyond the right one is an empty rectangle: the call succeeds, but the caret set
	// above is not reported.
	EXPECT_GT(caret.left, caret.right);
}

TEST_F(LiteServerTest, CloseBox_AsksAndKeepsTheWindow)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	DisplayTesting::InjectCloseRequest(id);
	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayCloseRequested, &event));
	// After the sync a window closed by the request would be gone, so its still being visible
	// means that closing is left to the program.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_TRUE(Info(id).visible);
}

TEST_F(LiteServerTest, UserResize_StaysWithinTheLimitsAndIsReported)
{
	display_window_id id = Open();
	// The order is least width, greatest width, least height, greatest height. The 500 by 50 asked
	// for below therefore becomes 300 by 80.
	DisplayServer::SetSizeLimits(id, 150, 300, 80, 200);
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);

	DisplayTesting::InjectUserResize(id, 500, 50);
	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayWindowResized, &event));
	EXPECT_EQ(event.width, 300);
	EXPECT_EQ(event.height, 80);

	// The program's own resize and move are not reported back.
	DisplayServer::ResizeWindow(id, 250, 150);
	DisplayServer::MoveWindow(id, 5, 6);
	DisplayTesting::InjectUserMove(id, 70, 90);
	// The first move reported is the user's to (70, 90); had the program's own to (5, 6) been
	// reported, it would have come before it.
	ASSERT_TRUE(fSink->Take(kDisplayWindowMoved, &event));
	EXPECT_EQ(event.x, 70);
	EXPECT_EQ(event.y, 90);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	// Take removes the event it returns, so nothing may be left: neither the program's resize nor
	// its move.
	EXPECT_EQ(fSink->Count(kDisplayWindowResized), 0);
	EXPECT_EQ(fSink->Count(kDisplayWindowMoved), 0);
	display_window_info info = Info(id);
	EXPECT_EQ(info.width, 250);
	EXPECT_EQ(info.height, 150);
	EXPECT_EQ(info.minWidth, 150);
	EXPECT_EQ(info.maxHeight, 200);

	// Not resizable: the user cannot, the program can.
	display_window_id fixed = Open(kDisplayNormalWindow, kDisplayNotResizable, 100, 50);
	DisplaySurface fixedSurface;
	ShowFilled(fixed, fixedSurface, 100, 50);
	DisplayTesting::InjectUserResize(fixed, 300, 300);
	// The same flag that stops the user's resize lets this one through, and the size becomes 120
	// by 70.
	DisplayServer::ResizeWindow(fixed, 120, 70);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	// Open has put the new window's sink into fSink, so this counts the fixed window's events.
	EXPECT_EQ(fSink->Count(kDisplayWindowResized), 0);
	info = Info(fixed);
	EXPECT_EQ(info.width, 120);
	// For a window the user cannot resize, both limits follow its present size.
	EXPECT_EQ(info.minWidth, 120);
	EXPECT_EQ(info.maxWidth, 120);
}

TEST_F(LiteServerTest, Activation_FollowsTheShownWindow)
{
	display_window_id first = Open();
	DisplaySurface surface;
	ShowFilled(first, surface, 200, 100);
	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	std::shared_ptr<RecordingSink> firstSink = fSink;

	std::shared_ptr<RecordingSink> secondSink;
	display_window_id second = Open(kDisplayNormalWindow, 0, 200, 100, &secondSink);
	DisplaySurface other;
	// Showing the second window takes the activation from the first, and each is told: one that it
	// is active, the other that it no longer is.
	ShowFilled(second, other, 200, 100);
	ASSERT_TRUE(secondSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_FALSE(event.active);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), second);

	// A window already on the screen can be made active again without being shown anew.
	DisplayServer::ActivateWindow(first);
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	ASSERT_TRUE(secondSink->Take(kDisplayWindowActivated, &event));
	EXPECT_FALSE(event.active);

	// The active window hidden: it says so, and nobody is active.
	DisplayServer::HideWindow(first);
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_FALSE(event.active);
	// The second window is still visible, yet activation does not fall back to it. 0 means that no
	// window is active.
	EXPECT_EQ(DisplayTesting::ActiveWindow(), 0);
}

// Which windows take the keyboard from the active one when shown.
TEST_F(LiteServerTest, Activation_OnlyWindowsThatTakeTheKeyboardGetIt)
{
	struct Case {
		const char* name;
		display_window_kind kind;
		uint32_t flags;
		bool activate;
		// Whether showing the window is enough to make it the active one.
		bool takes;
	};
	const Case cases[] = {
		{"normal", kDisplayNormalWindow, 0, true, true},
		{"shown without activation", kDisplayNormalWindow, 0, false, false},
		{"avoids focus", kDisplayBorderlessWindow, kDisplayAvoidFocus, true, false},
		{"tooltip", kDisplayToolTipWindow, 0, true, false},
		{"pop-up", kDisplayPopupWindow, 0, true, false},
		{"offscreen", kDisplayBorderlessWindow, kDisplayOffscreen, true, false},
		{"floating", kDisplayFloatingWindow, 0, true, true},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		std::shared_ptr<RecordingSink> mainSink;
		display_window_id main = Open(kDisplayNormalWindow, 0, 200, 100, &mainSink);
		DisplaySurface surface;
		ShowFilled(main, surface, 200, 100);
		ASSERT_EQ(DisplayTesting::ActiveWindow(), main);

		std::shared_ptr<RecordingSink> sink;
		display_window_id shown = Open(test.kind, test.flags, 50, 50, &sink);
		DisplaySurface shownSurface;
		ShowFilled(shown, shownSurface, 50, 50, {255, 255, 255, 255}, test.activate);
		EXPECT_EQ(DisplayTesting::ActiveWindow(), test.takes ? shown : main);
		// The main window loses its activation exactly when the new window takes it; there is
		// never a case with both or neither.
		EXPECT_EQ(Info(main).active, !test.takes);
		// The sink belongs to the new window alone, so a window refused the keyboard must not hear
		// of any change, not even a brief one.
		EXPECT_EQ(sink->Count(kDisplayWindowActivated), test.takes ? 1 : 0);
		// Asked for later, it still does not take it.
		DisplayServer::ActivateWindow(shown);
		ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
		// The normal window shown without activation is the one case that changes its answer here:
		// it can take the keyboard and merely was not given it. The kinds and flags that refuse it
		// go on refusing.
		EXPECT_EQ(DisplayTesting::ActiveWindow(),
			test.takes || (test.kind == kDisplayNormalWindow && !test.activate) ? shown : main);
		// Destroyed now and not in TearDown, because the next case needs its own main window to
		// become active and a pop-up left open would get in the way.
		DisplayServer::DestroyWindow(shown);
		DisplayServer::DestroyWindow(main);
		ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	}
}

TEST_F(LiteServerTest, Attention_LastsUntilTheWindowIsActivated)
{
	display_window_id main = Open();
	DisplaySurface surface;
	ShowFilled(main, surface, 200, 100);
	std::shared_ptr<RecordingSink> sink;
	display_window_id other = Open(kDisplayNormalWindow, 0, 100, 100, &sink);
	DisplaySurface otherSurface;
	ShowFilled(other, otherSurface, 100, 100, {255, 255, 255, 255}, false);

	DisplayServer::RequestAttention(main);
	DisplayServer::RequestAttention(other);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	// The active window has the user's attention already, so asking for it does nothing.
	EXPECT_FALSE(Info(main).attention);
	// This window was shown without being activated, so its request stands until the activation
	// below clears it.
	EXPECT_TRUE(Info(other).attention);
	DisplayServer::ActivateWindow(other);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_TRUE(Info(other).active);
	EXPECT_FALSE(Info(other).attention);
}

TEST_F(LiteServerTest, Popup_GetsTheInputAndIsDismissedByAPressOutside)
{
	display_window_id main = Open();
	DisplaySurface surface;
	ShowFilled(main, surface, 200, 100);
	std::shared_ptr<RecordingSink> mainSink = fSink;

	std::shared_ptr<RecordingSink> popupSink;
	// The flag makes a press outside close the pop-up; without it, such a press would be passed on
	// to the pop-up.
	display_window_id popup = Open(kDisplayPopupWindow, kDisplayDismissOnOutsideClick, 80, 60,
		&popupSink);
	DisplayServer::MoveWindow(popup, 60, 50);
	DisplaySurface popupSurface;
	ShowFilled(popup, popupSurface, 80, 60);
	// Drops what showing the two windows recorded, so the zero counts at the end speak only of
	// what follows.
	mainSink->Clear();
	// The pop-up receives the keys although the main window stays the active one: where input goes
	// and which window is active are separate things.
	EXPECT_EQ(DisplayTesting::ActiveWindow(), main);

	// Main window coordinates (25, 25) are (5, 5) in the pop-up at (60, 50).
	DisplayTesting::InjectMouseMove(main, 25, 25, 0, 0);
	// Sent to the main window, but the open pop-up gets it.
	DisplayTesting::InjectKey(main, "x", 0);
	display_event event;
	ASSERT_TRUE(popupSink->Take(kDisplayMouseMoved, &event));
	EXPECT_EQ(event.x, 5);
	EXPECT_EQ(event.y, 5);
	ASSERT_TRUE(popupSink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "x");

	// (230, 120) on the screen, outside the pop-up, which is 80 by 60 and starts at (60, 50).
	DisplayTesting::InjectMouseDown(main, 190, 90, kDisplayPrimaryButton, 0);
	ASSERT_TRUE(popupSink->Take(kDisplayPopupDismissed, &event));
	EXPECT_EQ(event.screenX, 230);
	// The press is used up by the dismissal: the pop-up does not get it as a press, and neither
	// does the main window, as checked below.
	EXPECT_EQ(popupSink->Count(kDisplayMouseDown), 0);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	// The server has hidden the pop-up itself; the test never asked for it.
	EXPECT_FALSE(Info(popup).visible);
	EXPECT_EQ(mainSink->Count(kDisplayMouseDown), 0);
	// The main window was active all along, so the pop-up's going brings it no new activation.
	EXPECT_EQ(mainSink->Count(kDisplayWindowActivated), 0);

	// With the pop-up gone, input reaches the window again.
	DisplayTesting::InjectMouseUp(main, 190, 90, kDisplayPrimaryButton, 0);
	DisplayTesting::InjectMouseDown(main, 10, 10, kDisplayPrimaryButton, 0);
	ASSERT_TRUE(mainSink->Take(kDisplayMouseDown, &event));
	DisplayTesting::InjectMouseUp(main, 10, 10, kDisplayPrimaryButton, 0);
}

// A submenu takes the grab from its menu and hands it back when it goes;
// a menu that is not dismissable gets the press outside as a press.
TEST_F(LiteServerTest, Popup_GrabPassesToASubmenuAndBack)
{
	display_window_id main = Open();
	DisplaySurface surface;
	ShowFilled(main, surface, 200, 100);

	std::shared_ptr<RecordingSink> menuSink;
	// Without the flag for dismissal, a press outside is delivered and the window stays.
	display_window_id menu = Open(kDisplayPopupWindow, 0, 80, 60, &menuSink);
	DisplayServer::MoveWindow(menu, 60, 50);
	DisplaySurface menuSurface;
	ShowFilled(menu, menuSurface, 80, 60);
	std::shared_ptr<RecordingSink> submenuSink;
	display_window_id submenu = Open(kDisplayPopupWindow, 0, 50, 40, &submenuSink);
	DisplayServer::MoveWindow(submenu, 140, 50);
	DisplaySurface submenuSurface;
	// The pop-up shown last holds the input, so from here on the submenu has it and not the menu.
	ShowFilled(submenu, submenuSurface, 50, 40);

	// A press over the menu goes to the submenu, in the submenu's place.
	DisplayTesting::InjectMouseDown(menu, 10, 10, kDisplayPrimaryButton, 0);
	display_event event;
	ASSERT_TRUE(submenuSink->Take(kDisplayMouseDown, &event));
	// The menu is at (60, 50), so the point is (70, 60) on the screen. Seen from the submenu at
	// (140, 50) that is 70 - 140 = -70: coordinates may be negative while a pop-up has the input.
	EXPECT_EQ(event.x, -70);
	EXPECT_EQ(event.screenX, 70);
	DisplayTesting::InjectMouseUp(menu, 10, 10, kDisplayPrimaryButton, 0);
	ASSERT_TRUE(submenuSink->Take(kDisplayMouseUp, &event));
	EXPECT_TRUE(Info(submenu).visible);

	// The menu is still shown, so the input goes back to it and not straight to the main window.
	DisplayServer::HideWindow(submenu);
	DisplayTesting::InjectKey(main, "q", 0);
	ASSERT_TRUE(menuSink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "q");
	EXPECT_EQ(submenuSink->Count(kDisplayKeyDown), 0);

	DisplayServer::HideWindow(menu);
	DisplayTesting::InjectKey(main, "w", 0);
	// With both pop-ups hidden the key reaches the main window. Its sink is still in fSink, as the
	// pop-ups were opened with sinks of their own.
	ASSERT_TRUE(fSink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "w");
}

TEST_F(LiteServerTest, Modal_BlocksInputToTheOtherWindowsWhileShown)
{
	display_window_id main = Open();
	DisplaySurface surface;
	ShowFilled(main, surface, 200, 100);
	std::shared_ptr<RecordingSink> mainSink = fSink;

	std::shared_ptr<RecordingSink> alertSink;
	// No parent is given: the window blocks the main one by its kind alone.
	display_window_id alert = Open(kDisplayModalWindow, 0, 100, 60, &alertSink);
	DisplaySurface alertSurface;
	ShowFilled(alert, alertSurface, 100, 60);
	// Sent before the key for the alert, so once that one has arrived, this one would have too if
	// it were let through.
	DisplayTesting::InjectKey(main, "q", 0);
	DisplayTesting::InjectKey(alert, "w", 0);
	display_event event;
	ASSERT_TRUE(alertSink->Take(kDisplayKeyDown, &event));
	// The first key the alert hears is its own: a blocked key is dropped, not passed to the modal
	// window as a pop-up would get it.
	EXPECT_STREQ(event.bytes, "w");
	EXPECT_EQ(mainSink->Count(kDisplayKeyDown), 0);

	DisplayServer::HideWindow(alert);
	DisplayTesting::InjectKey(main, "e", 0);
	ASSERT_TRUE(mainSink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "e");
}

// The tray host's window: offscreen while a tray shows its frames, a
// window on the screen of its own when it takes the flag away.
TEST_F(LiteServerTest, SetKind_BringsAnOffscreenWindowOntoTheScreenAndBack)
{
	display_window_id id = Open(kDisplayBorderlessWindow, kDisplayOffscreen | kDisplayAvoidFocus,
		16, 16);
	DisplaySurface surface;
	ShowFilled(id, surface, 16, 16, {0, 255, 0, 255}, false);
	EXPECT_FALSE(Info(id).visible);
	// Frames count as shown even though the window itself is not on the screen.
	EXPECT_GE(Info(id).framesShown, 1);

	// The new flags replace the old ones, so leaving out kDisplayOffscreen is what brings the
	// window up. The earlier ShowWindow and frame still hold, and neither is repeated.
	DisplayServer::SetKind(id, kDisplayBorderlessWindow, kDisplayAvoidFocus | kDisplayStaysOnTop);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_TRUE(Info(id).visible);
	// Coming onto the screen this way does not take the keyboard, as kDisplayAvoidFocus is set.
	EXPECT_FALSE(Info(id).active);

	DisplayServer::SetKind(id, kDisplayBorderlessWindow, kDisplayOffscreen);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_FALSE(Info(id).visible);
	display_frame frame;
	// The last frame outlives both changes and can be captured while the window is off the screen.
	ASSERT_EQ(DisplayTesting::CaptureFrame(id, &frame), kDisplayOK);
	EXPECT_EQ(frame.PixelAt(8, 8), Rgb(0, 255, 0));
}

TEST_F(LiteServerTest, Destroy_StopsEventsAndForgetsTheWindow)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	DisplayServer::DestroyWindow(id);
	// The result is not looked at: what matters is that no key reaches the sink, which the test
	// still holds and can read after the window has gone.
	DisplayTesting::InjectKey(id, "a", 0);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_EQ(fSink->Count(kDisplayKeyDown), 0);
	display_window_info info;
	EXPECT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayBadWindow);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), 0);
	// Calls on a destroyed window are harmless.
	DisplayServer::PresentFrame(id, surface, nullptr);
	DisplayServer::ShowWindow(id);
	DisplayServer::SetKind(id, kDisplayPopupWindow, 0);
	// Shows that the GUI thread got through the calls above and still answers.
	EXPECT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	display_frame frame;
	EXPECT_EQ(DisplayTesting::CaptureFrame(id, &frame), kDisplayBadWindow);
}

TEST_F(LiteServerTest, SaveFramePNG_WritesTheFramesPixels)
{
	display_window_id id = Open(kDisplayNormalWindow, 0, 4, 3);
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(4, 3, 1.0f, {10, 20, 30, 255}));
	// Paints only the last pixel, (3, 2), in three different values, so a wrong row order or
	// swapped colours would show in the file.
	surface.FillRect({3, 2, 3, 2}, Solid(250, 128, 1));
	DisplayServer::PresentFrame(id, surface, nullptr);
	// The window is never shown: a presented frame is enough for saving.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	// The process number keeps test runs going on at the same time from writing to the same file.
	std::string path = testing::TempDir() + "lite-frame-" + std::to_string(getpid()) + ".png";
	ASSERT_EQ(DisplayTesting::SaveFramePNG(id, path.c_str()), kDisplayOK);

	png_image image = {};
	// libpng checks the version before it does anything else with the structure.
	image.version = PNG_IMAGE_VERSION;
	ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
	// Set after the header is read and before the buffer is sized: PNG_IMAGE_SIZE depends on the
	// format, here 4 * 3 pixels of 3 bytes, 36 in all.
	image.format = PNG_FORMAT_RGB;
	std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
	ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
	// Removed before the checks, so a failed one does not leave the file behind.
	std::remove(path.c_str());
	ASSERT_EQ(image.width, 4u);
	ASSERT_EQ(image.height, 3u);
	EXPECT_EQ(pixels[0], 10);
	EXPECT_EQ(pixels[1], 20);
	EXPECT_EQ(pixels[2], 30);
	// Pixel (3, 2) in rows of 4: (2 * 4 + 3) * 3 = 33, the last three bytes of 36.
	size_t last = (2 * 4 + 3) * 3;
	EXPECT_EQ(pixels[last], 250);
	EXPECT_EQ(pixels[last + 1], 128);
	EXPECT_EQ(pixels[last + 2], 1);

	// A file that cannot be created is reported as an error even though the window and its frame
	// are there.
	EXPECT_EQ(DisplayTesting::SaveFramePNG(id, "/nonexistent/folder/frame.png"), kDisplayError);
}

// The clipboard is the process's own copy: what is set is what is read.
TEST_F(LiteServerTest, Clipboard_KeepsTheTextSetInTheProcess)
{
	// The length is in bytes, not characters: these 12 characters take 19 bytes in UTF-8.
	DisplayServer::SetClipboardText("Zażółć gęślą", static_cast<int32_t>(strlen("Zażółć gęślą")));
	std::string text;
	ASSERT_EQ(DisplayServer::GetClipboardText(&text), kDisplayOK);
	EXPECT_EQ(text, "Zażółć gęślą");
	// Text set from the system's side is read back through the server's own call, and the other
	// way round below: both reach the same text.
	ASSERT_EQ(DisplayTesting::SetSystemClipboardText("inny", kTimeout), kDisplayOK);
	ASSERT_EQ(DisplayServer::GetClipboardText(&text), kDisplayOK);
	EXPECT_EQ(text, "inny");
	// No text and a length of 0 empty the clipboard; reading it afterwards succeeds and gives an
	// empty string.
	DisplayServer::SetClipboardText(nullptr, 0);
	ASSERT_EQ(DisplayTesting::GetSystemClipboardText(&text, kTimeout), kDisplayOK);
	EXPECT_EQ(text, "");
}

TEST_F(LiteServerTest, Accessibility_HasNoBridgeAndSaysSo)
{
	// Turning it on fails as there is nothing to turn on, while turning it off succeeds because
	// that is already so.
	EXPECT_EQ(DisplayTesting::SetAccessibilityActive(true, kTimeout), kDisplayError);
	EXPECT_EQ(DisplayTesting::SetAccessibilityActive(false, kTimeout), kDisplayOK);
	// Filled beforehand, so the call has to empty the list and not just add nothing to it.
	std::vector<std::string> events = {"left over"};
	ASSERT_EQ(DisplayTesting::TakeAccessibleEvents(&events, kTimeout), kDisplayOK);
	EXPECT_TRUE(events.empty());
}

// What the other parts (the session bus) hang on the GUI thread: a
// descriptor's readiness, only while asked for, and timers, until cancelled.
TEST_F(LiteServerTest, WatchesAndTimers_RunOnTheGuiThreadWhileTheyAreSet)
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	struct Seen {
		std::mutex lock;
		std::string bytes;
		bool onGuiThread = true;
		int timers = 0;
	};
	// Held by the callbacks too, so it stays valid for one that runs after the test has stopped at
	// a failed assertion.
	auto seen = std::make_shared<Seen>();
	auto bytes = [seen] {
		std::lock_guard<std::mutex> locker(seen->lock);
		return seen->bytes;
	};
	// Written and read only inside posted functions, which run one after another on the GUI
	// thread, so it needs no lock.
	auto watch = std::make_shared<int32_t>(0);
	litedisplay::Server& server = litedisplay::Server::Get();
	int readEnd = fds[0];
	server.Post([&server, seen, watch, readEnd] {
		*watch = server.WatchDescriptor(readEnd, POLLIN, [&server, seen, readEnd](short) {
			char buffer[16];
			ssize_t got = read(readEnd, buffer, sizeof(buffer));
			std::lock_guard<std::mutex> locker(seen->lock);
			// A failed read returns -1, which must not be turned into a huge length; it adds
			// nothing.
			seen->bytes.append(buffer, got > 0 ? static_cast<size_t>(got) : 0);
			// Once false it stays false, so a single call on the wrong thread is remembered until
			// the check at the end.
			seen->onGuiThread = seen->onGuiThread && server.OnGuiThread();
		});
	});
	// The watch may not be set yet. That does not matter: the bytes wait in the pipe, and the
	// descriptor is ready as soon as it is watched.
	ASSERT_EQ(write(fds[1], "ab", 2), 2);
	ASSERT_TRUE(WaitUntil([&bytes] { return bytes() == "ab"; }));

	// Not asked for now: what arrives waits.
	server.Post([&server, watch] { server.SetWatchEvents(*watch, 0); });
	// The change is only posted, so it must have run before the next byte is written; otherwise
	// the old watch could still read it.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(write(fds[1], "c", 1), 1);
	// Two trips through the GUI thread give it the chance to look at its descriptors and run a
	// callback, if it were still listening.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_EQ(bytes(), "ab");
	server.Post([&server, watch] { server.SetWatchEvents(*watch, POLLIN); });
	// The byte written during the pause was not lost: it is read once readiness is asked for
	// again, with no new write.
	ASSERT_TRUE(WaitUntil([&bytes] { return bytes() == "abc"; }));

	server.Post([&server, watch] { server.UnwatchDescriptor(*watch); });
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(write(fds[1], "d", 1), 1);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	EXPECT_EQ(bytes(), "abc");
	// Closed only after the watch is gone, so the GUI thread never polls a closed descriptor or
	// another file that was given the same number.
	close(fds[0]);
	close(fds[1]);

	// The cancelled timer was due first: had it run, it would have by now.
	server.Post([&server, seen] {
		int32_t cancelled = server.AddTimer(1000, [seen] {
			std::lock_guard<std::mutex> locker(seen->lock);
			// The two timers add different amounts, so the sum tells which ran: 1 for the right
			// one alone, 101 for both.
			seen->timers += 100;
		});
		server.AddTimer(20000, [seen, &server] {
			std::lock_guard<std::mutex> locker(seen->lock);
			seen->timers += 1;
			seen->onGuiThread = seen->onGuiThread && server.OnGuiThread();
		});
		// Cancelled in the same posted function that added it. Timers run on this very thread, so
		// it cannot go off in between.
		server.CancelTimer(cancelled);
	});
	ASSERT_TRUE(WaitUntil([seen] {
		std::lock_guard<std::mutex> locker(seen->lock);
		return seen->timers != 0;
	}));
	// Held for the last checks, since the fields were written on the GUI thread.
	std::lock_guard<std::mutex> locker(seen->lock);
	EXPECT_EQ(seen->timers, 1);
	EXPECT_TRUE(seen->onGuiThread);
}

TEST(LiteServerScaleTest, DefaultScale_IsTheScaleFactorWhenItIsANumber)
{
	struct Case {
		const char* factor;
		float scale;
	};
	// A null factor stands for a variable that is not set. The whole text must be a number above
	// zero: 2x, -2 and 0 all give the scale of 1.
	const Case cases[] = {{nullptr, 1}, {"2", 2}, {"1.5", 1.5f}, {"abc", 1}, {"-2", 1},
		{"0", 1}, {"2x", 1}, {"", 1}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.factor != nullptr ? test.factor : "unset");
		if (test.factor != nullptr)
			setenv("QT_SCALE_FACTOR", test.factor, 1);
		else
			unsetenv("QT_SCALE_FACTOR");
		// The variable is read at each call, so one process can go through all the cases.
		EXPECT_FLOAT_EQ(DisplayServer::DefaultScale(), test.scale);
	}
	// Cleared, so that tests running later do not get a scale from here.
	unsetenv("QT_SCALE_FACTOR");
}

TEST(LiteServerStartTest, NoDisplay_SaysSoAndExitsWithAnError)
{
	// This style runs the test program anew for the child. A plain fork would copy a process whose
	// server may be running, but without its GUI thread.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Start does not return here: it prints the reason and ends the process with 1. The text is
	// looked for in what the child writes to its error output.
	EXPECT_EXIT(
		{
			unsetenv("QT_QPA_PLATFORM");
			unsetenv("DISPLAY");
			DisplayServer::Start();
		},
		testing::ExitedWithCode(1), "no display is available");
}

TEST(LiteServerStartTest, OtherPlatforms_AreRefusedWithTheReason)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case {
		const char* platform;
		const char* display;
		const char* reason;
	};
	// Each case has a word the reason must contain: the refused platform, the missing variable, or
	// the display that does not answer.
	const Case cases[] = {
		{"wayland", ":0", "wayland"},
		{"xcb", nullptr, "DISPLAY"},
		{"xcb", ":57193", "cannot connect to the X display \":57193\""},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.platform);
		// A failed expectation inside the child would not count in the parent, so the result
		// travels as the exit code: 7 if all three conditions hold, else 0. TryStart returns the
		// reason where Start would end the process.
		EXPECT_EXIT(
			{
				setenv("QT_QPA_PLATFORM", test.platform, 1);
				if (test.display != nullptr)
					setenv("DISPLAY", test.display, 1);
				else
					unsetenv("DISPLAY");
				std::string reason;
				bool refused = DisplayServer::TryStart(&reason) == kDisplayNoDisplay
					&& reason.find(test.reason) != std::string::npos
					&& !DisplayServer::IsRunning();
				std::_Exit(refused ? 7 : 0);
			},
			testing::ExitedWithCode(7), "");
	}
}

TEST(LiteServerStartTest, ScaleFactor_ScalesTheScreenTheWindowsDrawOn)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The environment is set before the first call to the server, and GetScreen starts it without
	// a call to Start. The screen of 800 by 600 at scale 2 gives windows 400 by 300 to draw on.
	EXPECT_EXIT(
		{
			setenv("QT_QPA_PLATFORM", "offscreen", 1);
			setenv("QT_SCALE_FACTOR", "2", 1);
			display_screen screen = {};
			bool scaled = DisplayServer::GetScreen(0, &screen) == kDisplayOK
				&& screen.width == 400 && screen.height == 300 && screen.scale == 2;
			std::_Exit(scaled ? 7 : 0);
		},
		testing::ExitedWithCode(7), "");
}

// The program ends with windows open and frames on their way: the GUI
// thread stops at exit without tearing anything down, and the exit is clean.
TEST(LiteServerStartTest, Exit_WithWindowsOpenIsClean)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The sync makes sure that the window is up, and the 50 frames after it are not waited for, so
	// some may still be under way when exit begins. A crash while leaving would change the code
	// from 5.
	EXPECT_EXIT(
		{
			setenv("QT_QPA_PLATFORM", "offscreen", 1);
			display_window_description windowDescription = {};
			windowDescription.kind = kDisplayPopupWindow;
			windowDescription.width = 30;
			windowDescription.height = 20;
			display_window_id id = DisplayServer::CreateWindow(windowDescription,
				std::make_shared<RecordingSink>());
			DisplaySurface surface;
			surface.SetSize(30, 20, 1.0f, {1, 2, 3, 255});
			DisplayServer::PresentFrame(id, surface, nullptr);
			DisplayServer::ShowWindow(id);
			DisplayTesting::Sync(kTimeout);
			for (int i = 0; i < 50; i++)
				DisplayServer::PresentFrame(id, surface, nullptr);
			std::exit(5);
		},
		testing::ExitedWithCode(5), "");
}

// Stop destroys what windows are left; the server starts again after it.
TEST(LiteServerStopTest, Stop_EndsTheWindowsAndTheServerStartsAgain)
{
	// Succeeds whether or not an earlier suite in this process has left the server running.
	ASSERT_EQ(DisplayServer::Start(), kDisplayOK);
	auto sink = std::make_shared<RecordingSink>();
	display_window_description windowDescription = {};
	windowDescription.kind = kDisplayNormalWindow;
	windowDescription.width = 30;
	windowDescription.height = 20;
	display_window_id id = DisplayServer::CreateWindow(windowDescription, sink);
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(30, 20, 1.0f, {1, 2, 3, 255}));
	DisplayServer::PresentFrame(id, surface, nullptr);
	DisplayServer::ShowWindow(id);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_TRUE(Info(id).visible);

	DisplayServer::Stop();
	EXPECT_FALSE(DisplayServer::IsRunning());
	// Calls that would need the GUI thread say that there is no display and do not start the
	// server again.
	EXPECT_EQ(DisplayTesting::Sync(kTimeout), kDisplayNoDisplay);
	EXPECT_EQ(DisplayTesting::InjectKey(id, "a", 0), kDisplayNoDisplay);
	size_t heard = 0;
	int32_t listener = litedisplay::AddFrameListener(id,
		[&heard](const litedisplay::Frame&) { heard++; });
	// The window's frame went with it: otherwise the listener would have been called at once.
	EXPECT_EQ(heard, 0u);
	litedisplay::RemoveFrameListener(listener);
	DisplayServer::DestroyWindow(id);
	// Neither destroying a window that is gone nor stopping a stopped server does any harm.
	DisplayServer::Stop();

	ASSERT_EQ(DisplayServer::Start(), kDisplayOK);
	std::shared_ptr<RecordingSink> again = std::make_shared<RecordingSink>();
	display_window_id next = DisplayServer::CreateWindow(windowDescription, again);
	// Numbers are not used again after a restart, so an id kept from before cannot mean a new
	// window by accident.
	EXPECT_NE(next, id);
	DisplayServer::PresentFrame(next, surface, nullptr);
	DisplayServer::ShowWindow(next);
	display_event event;
	// The activation reaching the new sink shows that the restarted server really runs windows and
	// delivers events.
	ASSERT_TRUE(again->Take(kDisplayWindowActivated, &event));
	// There is no fixture here to clean up, so the test destroys its own window; the server is
	// left running.
	DisplayServer::DestroyWindow(next);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
}

}	// namespace
