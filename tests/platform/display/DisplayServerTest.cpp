// The display server on Qt's offscreen platform: windows, frames, input
// injected through the server's own handlers, pop-ups and modal windows.
// The test thread plays the window thread: it draws surfaces and presents
// them, and a recording sink stands in for the window's looper.

#include <DisplayFonts.h>
#include <DisplayServer.h>
#include <DisplaySurface.h>
#include <DisplayTesting.h>
#include <DisplayEventSink.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Drives the display server through its public calls and checks what comes back. A window test
// opens a window, hands over a frame drawn on a DisplaySurface, injects input through
// DisplayTesting, then reads the events from that window's RecordingSink or the state from
// GetWindowInfo and CaptureFrame. Window state is read after a Sync or after an event that shows
// the work was done; Take does its own waiting. The suite shares one running server, so windows,
// held buttons and modal blocking would leak from test to test if they were not undone. The two
// start tests run in child processes instead.
constexpr int64_t kTimeout = 5000000;

// Events are kept in order of arrival under a lock, so the server may deliver them from another
// thread while the test waits. The window id is dropped, so a test that must tell two windows
// apart gives each its own sink.
class RecordingSink : public DisplayEventSink {
public:
	void EventArrived(display_window_id, const display_event& event) override
	{
		{
			std::lock_guard<std::mutex> locker(fLock);
			fEvents.push_back(event);
		}
		// Notified after the lock is released, so a woken Take does not at once block on the mutex
		// again.
		fChanged.notify_all();
	}

	// The first recorded event of `type` not yet taken, waiting for it.
	bool Take(uint32_t type, display_event* event)
	{
		std::unique_lock<std::mutex> locker(fLock);
		// The predicate runs before the first wait, so an event already recorded is returned
		// without delay. After five seconds without a match the result is false and `*event` is
		// left as it was.
		bool found = fChanged.wait_for(locker, std::chrono::seconds(5), [&] {
			for (size_t i = 0; i < fEvents.size(); i++) {
				if (fEvents[i].type == type) {
					*event = fEvents[i];
					// Removing the event makes the next Take of the same type return the following
					// one. Events of other types stay, so a test may take types in a different
					// order from their arrival.
					fEvents.erase(fEvents.begin() + static_cast<long>(i));
					return true;
				}
			}
			return false;
		});
		return found;
	}

	// Does not wait. A count of zero therefore proves something only after a Sync, or after a
	// later event has been taken.
	int Count(uint32_t type)
	{
		std::lock_guard<std::mutex> locker(fLock);
		int count = 0;
		for (const display_event& event : fEvents)
			count += event.type == type ? 1 : 0;
		return count;
	}

	void Clear()
	{
		std::lock_guard<std::mutex> locker(fLock);
		fEvents.clear();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<display_event> fEvents;
};

display_paint Solid(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255,
	uint32_t mode = kDisplayOpCopy)
{
	display_paint paint = {};
	paint.high = {red, green, blue, alpha};
	paint.low = {255, 255, 255, 255};
	paint.mode = mode;
	paint.penSize = 1.0f;
	// All pattern bits are set, so a fill shows the high colour throughout and the white low
	// colour nowhere.
	std::memset(paint.pattern, 0xff, sizeof(paint.pattern));
	return paint;
}

// Packs an opaque pixel with red in the high colour byte: Rgb(10, 20, 30) gives 0xff0a141e. The
// alpha byte is always 0xff, so it matches only opaque frame pixels.
uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue)
{
	return 0xff000000u | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}

uint32_t PixelOf(DisplaySurface& surface, int x, int y)
{
	display_pixels pixels = surface.Pixels();
	const uint8_t* row = static_cast<const uint8_t*>(pixels.bits) + y * pixels.bytesPerRow;
	return reinterpret_cast<const uint32_t*>(row)[x] | 0xff000000u;
}

class DisplayServerTest : public testing::Test {
protected:
	// Runs once before the first test of the suite. The tests then share this server and whatever
	// state they leave in it.
	static void SetUpTestSuite() { ASSERT_EQ(DisplayServer::Start(), kDisplayOK); }

	// Each window starts at (40, 30) on the screen, which the coordinate checks below rely on.
	// With `sinkOut` the new sink goes to the caller and fSink still belongs to the earlier
	// window; without it fSink is replaced.
	display_window_id Open(display_window_kind kind = kDisplayNormalWindow, uint32_t flags = 0,
		float width = 200, float height = 100, display_window_id parent = 0,
		std::shared_ptr<RecordingSink>* sinkOut = nullptr)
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
		// Recorded at once, so TearDown destroys the window even when an assertion ends the test
		// early.
		fWindows.push_back(id);
		if (sinkOut != nullptr)
			*sinkOut = sink;
		else
			fSink = sink;
		return id;
	}

	// Draws a filled frame, hands it over and shows the window.
	void ShowFilled(display_window_id id, DisplaySurface& surface, float width, float height,
		display_color fill = {255, 255, 255, 255})
	{
		// A scale of 1.0 makes one unit one pixel, so tests can use window coordinates as pixel
		// positions. A failed ASSERT leaves only this helper, not the test that called it.
		ASSERT_TRUE(surface.SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height),
			1.0f, fill));
		// A null dirty rectangle hands over the whole surface. The frame comes before ShowWindow
		// because a window without a frame does not appear yet.
		DisplayServer::PresentFrame(id, surface, nullptr);
		DisplayServer::ShowWindow(id);
		ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	}

	// Also runs after a failed test. A window the test destroyed itself is still in the list and
	// is destroyed a second time, which the server has to tolerate. The Sync lets the destruction
	// finish before the next test opens its windows.
	void TearDown() override
	{
		for (display_window_id id : fWindows)
			DisplayServer::DestroyWindow(id);
		DisplayTesting::Sync(kTimeout);
	}

	// The sink of the last window opened without `sinkOut`. A test that opens more windows keeps
	// its own copy of the pointer.
	std::shared_ptr<RecordingSink> fSink;
	std::vector<display_window_id> fWindows;
};

TEST_F(DisplayServerTest, Screen_ReportsTheOffscreenGeometry)
{
	ASSERT_GE(DisplayServer::CountScreens(), 1);
	display_screen screen = {};
	ASSERT_EQ(DisplayServer::GetScreen(0, &screen), kDisplayOK);
	EXPECT_GT(screen.width, 0);
	EXPECT_GT(screen.height, 0);
	EXPECT_GT(screen.scale, 0);
	// An index past the last screen is answered with an error instead of a screen.
	EXPECT_EQ(DisplayServer::GetScreen(99, &screen), kDisplayBadValue);
}

TEST_F(DisplayServerTest, Window_ShowsItsTitleGeometryAndLatestFrame)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100, {10, 20, 30, 255});

	display_window_info info;
	ASSERT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayOK);
	EXPECT_TRUE(info.visible);
	EXPECT_EQ(info.title, "Test window");
	EXPECT_EQ(info.width, 200);
	EXPECT_EQ(info.height, 100);
	EXPECT_EQ(info.x, 40);
	// Only a lower bound, since the window may be painted more than once for a single frame.
	EXPECT_GE(info.framesShown, 1);

	// Rectangle edges are inclusive: 5 to 14 covers ten columns and 5 to 9 five rows. So (14, 9)
	// must turn red while (15, 9) keeps the first fill.
	surface.FillRect({5, 5, 14, 9}, Solid(200, 0, 0));
	display_rect dirty = {5, 5, 14, 9};
	// Only the changed rectangle is named this time; the pixels outside it must still show the
	// first frame.
	DisplayServer::PresentFrame(id, surface, &dirty);
	DisplayServer::SetTitle(id, "Zażółć");
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);

	display_frame frame;
	ASSERT_EQ(DisplayTesting::CaptureFrame(id, &frame), kDisplayOK);
	ASSERT_EQ(frame.width, 200);
	EXPECT_EQ(frame.PixelAt(0, 0), Rgb(10, 20, 30));
	EXPECT_EQ(frame.PixelAt(5, 5), Rgb(200, 0, 0));
	EXPECT_EQ(frame.PixelAt(14, 9), Rgb(200, 0, 0));
	EXPECT_EQ(frame.PixelAt(15, 9), Rgb(10, 20, 30));
	ASSERT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayOK);
	EXPECT_EQ(info.title, "Zażółć");

	DisplayServer::HideWindow(id);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayOK);
	EXPECT_FALSE(info.visible);
}

TEST_F(DisplayServerTest, Window_WaitsForItsFirstFrameBeforeAppearing)
{
	display_window_id id = Open();
	DisplayServer::ShowWindow(id);
	// Without this Sync the window could be hidden merely because the show request had not been
	// handled yet.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	display_window_info info;
	ASSERT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayOK);
	EXPECT_FALSE(info.visible);

	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(200, 100, 1.0f, {255, 255, 255, 255}));
	// No second ShowWindow follows: the server has to remember the earlier request and carry it
	// out when the frame arrives.
	DisplayServer::PresentFrame(id, surface, nullptr);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayOK);
	EXPECT_TRUE(info.visible);
}

TEST_F(DisplayServerTest, Mouse_PressesCountClicksAndCarryButtonsAndPosition)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);

	DisplayTesting::InjectMouseMove(id, 20, 10, 0, 0);
	DisplayTesting::InjectMouseDown(id, 20, 10, kDisplayPrimaryButton, kDisplayShiftKey);
	DisplayTesting::InjectMouseUp(id, 20, 10, kDisplayPrimaryButton, 0);
	// One pixel away from the first press and right after it, so it still counts as the second
	// click of a double click.
	DisplayTesting::InjectMouseDown(id, 21, 10, kDisplayPrimaryButton, 0);
	DisplayTesting::InjectMouseUp(id, 21, 10, kDisplayPrimaryButton, 0);
	// Another button, far from the earlier presses, starts the click count again at 1.
	DisplayTesting::InjectMouseDown(id, 150, 80, kDisplaySecondaryButton, 0);

	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayMouseMoved, &event));
	EXPECT_EQ(event.x, 20);
	ASSERT_TRUE(fSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.x, 20);
	EXPECT_EQ(event.y, 10);
	// Screen position is the window's origin plus the position inside it: 40 + 20 = 60 and 30 + 10
	// = 40.
	EXPECT_EQ(event.screenX, 60);
	EXPECT_EQ(event.screenY, 40);
	// On a press `buttons` already includes the button going down; on the release below it no
	// longer includes the one going up.
	EXPECT_EQ(event.buttons, kDisplayPrimaryButton);
	EXPECT_EQ(event.clicks, 1);
	EXPECT_TRUE(event.modifiers & kDisplayShiftKey);
	EXPECT_GT(event.when, 0);
	ASSERT_TRUE(fSink->Take(kDisplayMouseUp, &event));
	EXPECT_EQ(event.buttons, 0u);
	ASSERT_TRUE(fSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.clicks, 2);
	// Taken although nothing in it is checked: left in the sink, it would satisfy the last Take of
	// this test in place of the final release.
	ASSERT_TRUE(fSink->Take(kDisplayMouseUp, &event));
	ASSERT_TRUE(fSink->Take(kDisplayMouseDown, &event));
	EXPECT_EQ(event.buttons, kDisplaySecondaryButton);
	EXPECT_EQ(event.clicks, 1);

	display_pointer pointer;
	ASSERT_EQ(DisplayServer::GetPointer(id, &pointer), kDisplayOK);
	EXPECT_EQ(pointer.x, 150);
	EXPECT_EQ(pointer.y, 80);
	EXPECT_EQ(pointer.buttons, kDisplaySecondaryButton);
	// Releases the button so that no held state is carried into the next test.
	DisplayTesting::InjectMouseUp(id, 150, 80, kDisplaySecondaryButton, 0);
	ASSERT_TRUE(fSink->Take(kDisplayMouseUp, &event));
}

TEST_F(DisplayServerTest, Wheel_CountsNotchesDownwardsAsPositive)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	// The last two arguments are the horizontal and vertical notches, so (0, 2) must arrive as
	// deltaX 0 and deltaY 2, with the sign kept.
	DisplayTesting::InjectWheel(id, 10, 10, 0, 2);
	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayMouseWheel, &event));
	EXPECT_FLOAT_EQ(event.deltaY, 2.0f);
	EXPECT_FLOAT_EQ(event.deltaX, 0.0f);
}

TEST_F(DisplayServerTest, Keys_BecomeBeBytesKeyCodesAndModifiers)
{
	struct Case {
		const char* typed;
		uint32_t modifiers;
		const char* bytes;
		int32_t key;
		// Bits that must be set in the event. Further bits are allowed, so a 0 here checks
		// nothing.
		uint32_t modifierBits;
	};
	// "a" and "A" share one key code and differ only in bytes and Shift, so the code stands for
	// the key, not the character. Control must set the Command bit as well, yet the byte stays
	// "c". A character with no key of its own, "ż", reports key 0.
	const Case cases[] = {
		{"a", 0, "a", 0x3c, 0},
		{"A", kDisplayShiftKey, "A", 0x3c, kDisplayShiftKey},
		{"c", kDisplayControlKey, "c", 0x4e, kDisplayControlKey | kDisplayCommandKey},
		{"\n", 0, "\n", 0x47, 0},
		{"\t", kDisplayShiftKey, "\t", 0x26, kDisplayShiftKey},
		{"\x1c", 0, "\x1c", 0x61, 0},
		{"\x7f", 0, "\x7f", 0x34, 0},
		{"\x1b", 0, "\x1b", 0x01, 0},
		{"ż", 0, "ż", 0, 0},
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
		// Both events are taken in each round, so a case never reads what an earlier one left
		// behind.
		ASSERT_TRUE(fSink->Take(kDisplayKeyDown, &down));
		ASSERT_TRUE(fSink->Take(kDisplayKeyUp, &up));
		EXPECT_STREQ(down.bytes, test.bytes);
		// The count is in bytes, not characters: "ż" arrives as one key with a byteCount of 2.
		EXPECT_EQ(down.byteCount, static_cast<int32_t>(std::strlen(test.bytes)));
		EXPECT_EQ(down.key, test.key);
		EXPECT_EQ(down.modifiers & test.modifierBits, test.modifierBits);
		EXPECT_STREQ(up.bytes, test.bytes);
	}
}

TEST_F(DisplayServerTest, InputMethod_CommitsOneKeyPerCharacter)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	// One commit of three characters must become three key presses of 2, 2 and 4 UTF-8 bytes. The
	// emoji is a surrogate pair in Qt's UTF-16 strings, so splitting by code unit would tear it
	// into two broken keys.
	DisplayTesting::InjectInputMethodText(id, "ąę😀");
	const char* expected[] = {"ą", "ę", "😀"};
	for (const char* character : expected) {
		display_event event;
		ASSERT_TRUE(fSink->Take(kDisplayKeyDown, &event));
		EXPECT_STREQ(event.bytes, character);
	}
}

TEST_F(DisplayServerTest, CloseBox_AsksAndKeepsTheWindow)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	DisplayTesting::InjectCloseRequest(id);
	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayCloseRequested, &event));
	// Gives the server the chance to finish handling the request before the window is checked.
	// Closing is left to the program, so the window must still be visible.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	display_window_info info;
	ASSERT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayOK);
	EXPECT_TRUE(info.visible);
}

TEST_F(DisplayServerTest, UserResize_StaysWithinTheLimitsAndIsReported)
{
	display_window_id id = Open();
	// The limits are minimum and maximum width, then minimum and maximum height. The user's 500 x
	// 50 is therefore held to 300 x 80, each side on its own.
	DisplayServer::SetSizeLimits(id, 150, 300, 80, 200);
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);

	DisplayTesting::InjectUserResize(id, 500, 50);
	display_event event;
	ASSERT_TRUE(fSink->Take(kDisplayWindowResized, &event));
	EXPECT_EQ(event.width, 300);
	EXPECT_EQ(event.height, 80);

	// The program's own resize is not reported back.
	DisplayServer::ResizeWindow(id, 250, 150);
	// The move doubles as a marker: once its event has been taken, a report of the program's
	// resize had its chance to arrive, so a count of zero means something.
	DisplayTesting::InjectUserMove(id, 70, 90);
	ASSERT_TRUE(fSink->Take(kDisplayWindowMoved, &event));
	EXPECT_EQ(event.x, 70);
	EXPECT_EQ(event.y, 90);
	EXPECT_EQ(fSink->Count(kDisplayWindowResized), 0);
	display_window_info info;
	ASSERT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayOK);
	EXPECT_EQ(info.width, 250);
	EXPECT_EQ(info.height, 150);
}

TEST_F(DisplayServerTest, Activation_FollowsTheShownWindow)
{
	display_window_id first = Open();
	DisplaySurface surface;
	ShowFilled(first, surface, 200, 100);
	display_event event;
	// Taken out now so that the next activation event in this sink is the one for losing the
	// focus.
	ASSERT_TRUE(fSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	std::shared_ptr<RecordingSink> firstSink = fSink;

	std::shared_ptr<RecordingSink> secondSink;
	display_window_id second = Open(kDisplayNormalWindow, 0, 200, 100, 0, &secondSink);
	DisplaySurface other;
	ShowFilled(second, other, 200, 100);
	ASSERT_TRUE(secondSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
	// Losing activation uses the same event type as gaining it; only the `active` flag tells them
	// apart.
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_FALSE(event.active);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), second);

	DisplayServer::ActivateWindow(first);
	ASSERT_TRUE(firstSink->Take(kDisplayWindowActivated, &event));
	EXPECT_TRUE(event.active);
}

TEST_F(DisplayServerTest, Popup_GetsTheInputAndIsDismissedByAPressOutside)
{
	display_window_id main = Open();
	DisplaySurface surface;
	ShowFilled(main, surface, 200, 100);
	std::shared_ptr<RecordingSink> mainSink = fSink;

	std::shared_ptr<RecordingSink> popupSink;
	display_window_id popup = Open(kDisplayPopupWindow, kDisplayDismissOnOutsideClick, 80, 60,
		0, &popupSink);
	// Placed before it is shown. The main window stays at (40, 30), so its point (25, 25) is (65,
	// 55) on the screen.
	DisplayServer::MoveWindow(popup, 60, 50);
	DisplaySurface popupSurface;
	ShowFilled(popup, popupSurface, 80, 60);
	// Drops the activation event from showing the main window; otherwise the final count of
	// activations could not be zero.
	mainSink->Clear();

	// Main window coordinates (25, 25) are (5, 5) in the pop-up at (60, 50).
	DisplayTesting::InjectMouseMove(main, 25, 25, 0, 0);
	DisplayTesting::InjectKey(main, "x", 0);
	display_event event;
	ASSERT_TRUE(popupSink->Take(kDisplayMouseMoved, &event));
	EXPECT_EQ(event.x, 5);
	EXPECT_EQ(event.y, 5);
	ASSERT_TRUE(popupSink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "x");

	// This is (230, 120) on the screen, outside the pop-up, which spans 60 to 140 across and 50 to
	// 110 down. The press is used up by the dismissal: neither window receives a mouse-down.
	DisplayTesting::InjectMouseDown(main, 190, 90, kDisplayPrimaryButton, 0);
	ASSERT_TRUE(popupSink->Take(kDisplayPopupDismissed, &event));
	EXPECT_EQ(popupSink->Count(kDisplayMouseDown), 0);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	display_window_info info;
	ASSERT_EQ(DisplayTesting::GetWindowInfo(popup, &info), kDisplayOK);
	EXPECT_FALSE(info.visible);
	EXPECT_EQ(mainSink->Count(kDisplayMouseDown), 0);
	EXPECT_EQ(mainSink->Count(kDisplayWindowActivated), 0);

	// With the pop-up gone, input reaches the window again.
	DisplayTesting::InjectMouseUp(main, 190, 90, kDisplayPrimaryButton, 0);
	// The swallowed press is released first, so this one begins with no button held.
	DisplayTesting::InjectMouseDown(main, 10, 10, kDisplayPrimaryButton, 0);
	ASSERT_TRUE(mainSink->Take(kDisplayMouseDown, &event));
	DisplayTesting::InjectMouseUp(main, 10, 10, kDisplayPrimaryButton, 0);
}

TEST_F(DisplayServerTest, Modal_BlocksInputToTheOtherWindowsWhileShown)
{
	display_window_id main = Open();
	DisplaySurface surface;
	ShowFilled(main, surface, 200, 100);
	std::shared_ptr<RecordingSink> mainSink = fSink;

	std::shared_ptr<RecordingSink> alertSink;
	display_window_id alert = Open(kDisplayModalWindow, 0, 100, 60, 0, &alertSink);
	DisplaySurface alertSurface;
	ShowFilled(alert, alertSurface, 100, 60);
	// The alert was opened with no parent, yet it blocks this window too. The key is injected
	// before the alert's own, so once "w" has arrived "q" has had its turn.
	DisplayTesting::InjectKey(main, "q", 0);
	DisplayTesting::InjectKey(alert, "w", 0);
	display_event event;
	ASSERT_TRUE(alertSink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "w");
	EXPECT_EQ(mainSink->Count(kDisplayKeyDown), 0);

	DisplayServer::HideWindow(alert);
	DisplayTesting::InjectKey(main, "e", 0);
	// Take returns the oldest key, so reading "e" also shows that "q" was thrown away and not kept
	// until the alert closed.
	ASSERT_TRUE(mainSink->Take(kDisplayKeyDown, &event));
	EXPECT_STREQ(event.bytes, "e");
}

TEST_F(DisplayServerTest, Destroy_StopsEventsAndForgetsTheWindow)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	DisplayServer::DestroyWindow(id);
	DisplayTesting::InjectKey(id, "a", 0);
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	// The test still holds the sink, so it can be read after its window is gone.
	EXPECT_EQ(fSink->Count(kDisplayKeyDown), 0);
	display_window_info info;
	EXPECT_EQ(DisplayTesting::GetWindowInfo(id, &info), kDisplayBadWindow);
	// Calls on a destroyed window are harmless.
	DisplayServer::PresentFrame(id, surface, nullptr);
	DisplayServer::ShowWindow(id);
	EXPECT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
}

TEST_F(DisplayServerTest, InputMethod_IsToldWhereTheCaretIs)
{
	display_window_id id = Open();
	DisplaySurface surface;
	ShowFilled(id, surface, 200, 100);
	display_rect caret;
	ASSERT_EQ(DisplayTesting::QueryInputCaret(id, &caret, kTimeout), kDisplayOK);
	// A left edge beyond the right edge means there is no caret, which is the state before one is
	// set.
	EXPECT_GT(caret.left, caret.right);

	// Left and right are equal: a caret of zero width is valid and differs from no caret. Setting
	// {1, 0, 0, 0} further down takes it away again.
	DisplayServer::SetCaretRect(id, {30, 10, 30, 25});
	ASSERT_EQ(DisplayTesting::QueryInputCaret(id, &caret, kTimeout), kDisplayOK);
	EXPECT_EQ(caret.left, 30);
	EXPECT_EQ(caret.top, 10);
	EXPECT_EQ(caret.right, 30);
	EXPECT_EQ(caret.bottom, 25);

	DisplayServer::SetCaretRect(id, {1, 0, 0, 0});
	ASSERT_EQ(DisplayTesting::QueryInputCaret(id, &caret, kTimeout), kDisplayOK);
	EXPECT_GT(caret.left, caret.right);
}

// The text set reaches the system clipboard, where other programs read it;
// what another program puts there is what Get answers next.
TEST_F(DisplayServerTest, Clipboard_KeepsTheTextSetAndFollowsTheSystemClipboard)
{
	// The length is in bytes: 19 for these 12 characters.
	DisplayServer::SetClipboardText("Zażółć gęślą", static_cast<int32_t>(strlen("Zażółć gęślą")));
	std::string text;
	// Read before the Sync, so the server must answer with the new text even if the system
	// clipboard does not have it yet.
	ASSERT_EQ(DisplayServer::GetClipboardText(&text), kDisplayOK);
	EXPECT_EQ(text, "Zażółć gęślą");
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	std::string system;
	ASSERT_EQ(DisplayTesting::GetSystemClipboardText(&system, kTimeout), kDisplayOK);
	EXPECT_EQ(system, "Zażółć gęślą");
	ASSERT_EQ(DisplayServer::GetClipboardText(&text), kDisplayOK);
	EXPECT_EQ(text, "Zażółć gęślą");

	ASSERT_EQ(DisplayTesting::SetSystemClipboardText("z innego programu", kTimeout), kDisplayOK);
	// Lets the server notice the change made from outside before it is asked for the text.
	ASSERT_EQ(DisplayTesting::Sync(kTimeout), kDisplayOK);
	ASSERT_EQ(DisplayServer::GetClipboardText(&text), kDisplayOK);
	EXPECT_EQ(text, "z innego programu");
}

TEST(DisplayServerStartTest, NoDisplay_SaysSoAndExitsWithAnError)
{
	// This style runs the test program again for the child instead of only forking, so no threads
	// or display state from this process are involved. Changes to the environment stay in the
	// child as well.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			unsetenv("QT_QPA_PLATFORM");
			unsetenv("DISPLAY");
			unsetenv("WAYLAND_DISPLAY");
			DisplayServer::Start();
		},
		testing::ExitedWithCode(1), "no display is available");
}

TEST(DisplayServerStartTest, NoDisplay_TryStartReportsIt)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// TryStart must return instead of ending the process, and name the variable in its reason.
	// Code 7 cannot be mistaken for the exit code 1 of Start, and _Exit skips exit handlers and
	// static destructors.
	EXPECT_EXIT(
		{
			unsetenv("QT_QPA_PLATFORM");
			unsetenv("DISPLAY");
			std::string reason;
			bool refused = DisplayServer::TryStart(&reason) == kDisplayNoDisplay
				&& reason.find("DISPLAY") != std::string::npos;
			std::_Exit(refused ? 7 : 0);
		},
		testing::ExitedWithCode(7), "");
}

}  // namespace
