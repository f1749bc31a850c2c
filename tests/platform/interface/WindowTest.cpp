// Windows on the offscreen display: geometry and resizing modes, size
// limits, showing and the display server's view of it, quitting with queued
// messages, and input routed to the right view.

#include "InterfaceTestSupport.h"

#include <AppDefs.h>
#include <MessageQueue.h>
#include <OS.h>
#include <Screen.h>
#include <ToolTipWindow.h>

#include <Application.h>
#include <Autolock.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives real windows against the offscreen display and checks the result from two sides: the
// window's own state, and what the display server reports through GetInfo, ActiveWindow or a
// captured frame. Input is injected through WindowTesting, travels as messages to the window's
// thread and ends in view hooks, which RecordingView notes in a ViewLog shared with the test.
// Because that thread works on its own, the tests call Idle, and SyncDisplay where the server is
// involved, before they read results. Window state is mostly read under the window's lock, which
// must be released again before waiting, or the thread cannot handle its messages.
constexpr uint32 kRecord = 'rcrd';

// Adds nothing to the fixture; it gives the tests below their suite name.
class WindowTest : public WindowFixture {};

TEST_F(WindowTest, Show_PutsTheWindowOnTheDisplayWithItsTitleAndFrame)
{
	BWindow* window = Open(new BWindow(BRect(50, 60, 300, 350), "Main", B_TITLED_WINDOW,
		B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE));
	// A new window starts hidden, and its bounds already start at zero: 300 - 50 = 250 wide and
	// 350 - 60 = 290 high.
	EXPECT_TRUE(window->IsHidden());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 290));
	ShowAndWait(window);

	display_window_info info;
	ASSERT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
	EXPECT_TRUE(info.visible);
	EXPECT_EQ(info.title, "Main");
	EXPECT_EQ(info.x, 50);
	EXPECT_EQ(info.y, 60);
	// Be widths count from the left edge to the right one, inclusive.
	EXPECT_EQ(info.width, 251);
	EXPECT_EQ(info.height, 291);
	EXPECT_FALSE(window->IsHidden());

	ASSERT_TRUE(window->Lock());
	window->SetTitle("Friend (123)");
	window->MoveTo(80, 90);
	// Hide calls nest. Two of them followed by one Show leave one outstanding, so the window stays
	// hidden until the second Show further down balances it.
	window->Hide();
	window->Hide();
	window->Show();
	EXPECT_TRUE(window->IsHidden());
	window->Unlock();
	// The lock is given up first, since the window's thread needs it to work through what is
	// queued. Only then is the server's view worth comparing.
	Idle(window);
	ASSERT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
	EXPECT_EQ(info.title, "Friend (123)");
	EXPECT_EQ(info.x, 80);
	EXPECT_FALSE(info.visible);
	EXPECT_EQ(window->Frame().LeftTop(), BPoint(80, 90));

	ASSERT_TRUE(window->Lock());
	window->Show();
	window->Unlock();
	Idle(window);
	ASSERT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
	EXPECT_TRUE(info.visible);
}

// All views start with the same frame and differ only in their mode, so a single resize tests
// every mode at once.
TEST_F(WindowTest, ResizingModes_FollowTheParentsEdges)
{
	struct Case {
		const char* name;
		uint32 mode;
		BRect expected;   // after the window grows by 100 x 50
	};
	// The view starts at (150, 100, 190, 140). An edge that follows right or bottom moves by the
	// full growth: 190 + 100 = 290 and 140 + 50 = 190. A centred view moves by half of it, 50 and
	// 25, and keeps its size, giving (200, 125, 240, 165). Following both opposite edges stretches
	// the view instead of moving it.
	const Case cases[] = {
		{"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(150, 100, 190, 140)},
		{"none", B_FOLLOW_NONE, BRect(150, 100, 190, 140)},
		{"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(250, 150, 290, 190)},
		{"all", B_FOLLOW_ALL, BRect(150, 100, 290, 190)},
		{"left right, bottom", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, BRect(150, 150, 290, 190)},
		{"centre", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(200, 125, 240, 165)},
		{"top bottom", B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT, BRect(250, 100, 290, 190)},
	};
	BWindow* window = Open(new BWindow(BRect(10, 10, 209, 159), "Follow", B_TITLED_WINDOW, 0));
	// Filled in the order of the cases, so that one index finds both a view and its expected
	// frame.
	std::vector<BView*> views;
	for (const Case& test : cases) {
		BView* view = new BView(BRect(150, 100, 190, 140), test.name, test.mode, B_WILL_DRAW);
		window->AddChild(view);
		views.push_back(view);
	}
	ShowAndWait(window);
	ASSERT_TRUE(window->Lock());
	// The frames are compared before the lock is released, so the layout has to be complete when
	// ResizeBy returns, not after a later message.
	window->ResizeBy(100, 50);
	for (size_t i = 0; i < views.size(); i++)
		EXPECT_EQ(views[i]->Frame(), cases[i].expected) << cases[i].name;
	window->Unlock();
}

TEST_F(WindowTest, FollowRightBottom_KeepsItsDistanceWhenTheUserGrowsTheWindow)
{
	BWindow* window = Open(new BWindow(BRect(20, 20, 219, 149), "Grow", B_TITLED_WINDOW, 0));
	BView* corner = new BView(BRect(170, 120, 189, 129), "corner",
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW);
	corner->SetViewColor(200, 0, 0);
	window->AddChild(corner);
	ShowAndWait(window);

	// The sizes are Be widths, one less than the pixel count. The window grows from 199 x 129 to
	// 299 x 229, by 100 each way, which takes the corner from (170, 120) to (270, 220).
	ASSERT_EQ(WindowTesting::UserResize(window, 299, 229), B_OK);
	// A resize by the user comes in from the display, so unlike ResizeBy it shows in the window
	// only once its thread has handled the message.
	Idle(window);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 299, 229));
	EXPECT_EQ(corner->Frame(), BRect(270, 220, 289, 229));
	window->Unlock();

	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(frame->Bounds(), BRect(0, 0, 299, 229));
	// Still 10 pixels from the right edge, flush with the bottom.
	EXPECT_EQ(Pixel(frame, 270, 220), make_color(200, 0, 0));
	EXPECT_EQ(Pixel(frame, 289, 229), make_color(200, 0, 0));
	EXPECT_EQ(Pixel(frame, 290, 225), make_color(255, 255, 255));
	// This point lies within the corner's old frame, (170, 120) to (189, 129). White here shows
	// that the place it left was painted over.
	EXPECT_EQ(Pixel(frame, 180, 125), make_color(255, 255, 255));
}

TEST_F(WindowTest, SizeLimits_RefuseResizesBeyondThem)
{
	class LimitWindow : public BWindow {
	public:
		LimitWindow() : BWindow(BRect(50, 50, 300, 350), "Limits", B_TITLED_WINDOW, 0) {}
		// Runs in the window's thread, under its lock. The test therefore reads the list only
		// while holding that lock.
		void FrameResized(float width, float height) override
		{
			resizes.push_back(BPoint(width, height));
		}
		std::vector<BPoint> resizes;
	};
	LimitWindow* window = new LimitWindow;
	Open(window);
	// The order is minimum and maximum width, then minimum and maximum height. The window starts
	// at 250 x 300, exactly its smallest size.
	window->SetSizeLimits(250, 600, 300, 600);
	ShowAndWait(window);

	// By the program.
	ASSERT_TRUE(window->Lock());
	// Each dimension is limited by itself: 100 x 100 becomes 250 x 300, while 900 x 450 below
	// loses only width and becomes 600 x 450.
	window->ResizeTo(100, 100);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 300));
	window->ResizeTo(900, 450);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 600, 450));
	// Leaves the window at a size inside the limits, so that the user's resize below has to change
	// both dimensions to arrive at 250 x 600.
	window->ResizeTo(400, 400);
	window->Unlock();
	Idle(window);

	// By the user.
	ASSERT_EQ(WindowTesting::UserResize(window, 200, 700), B_OK);
	Idle(window);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 600));
	// Copied under the lock, so that the checks below can run without it while the window's thread
	// goes on.
	std::vector<BPoint> resizes = window->resizes;
	window->Unlock();
	display_window_info info;
	ASSERT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
	// The server counts pixels, so a width of 250 is 251 there, and the limits are passed on with
	// the same one added.
	EXPECT_EQ(info.width, 251);
	EXPECT_EQ(info.height, 601);
	EXPECT_EQ(info.minWidth, 251);
	EXPECT_EQ(info.maxHeight, 601);
	ASSERT_FALSE(resizes.empty());
	// Only the last notification is compared; how many came before it is left open.
	EXPECT_EQ(resizes.back(), BPoint(250, 600));

	// New limits apply to the window as it is.
	ASSERT_TRUE(window->Lock());
	// Narrower limits resize the window at once: the width of 250 still fits into 100 to 300, the
	// height of 600 is cut to 300.
	window->SetSizeLimits(100, 300, 100, 300);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 300));
	window->Unlock();
}

TEST_F(WindowTest, Quit_FromAnotherThreadHandlesTheQueuedMessagesFirst)
{
	// Held by both the test and the window, because the results are read after Quit has destroyed
	// the window. The mutex guards the list, which the window's thread fills.
	struct Shared {
		std::mutex lock;
		std::vector<int32> handled;
		std::atomic<bool> destroyed{false};
	};
	auto shared = std::make_shared<Shared>();

	class SlowWindow : public BWindow {
	public:
		explicit SlowWindow(std::shared_ptr<Shared> shared)
			:
			BWindow(BRect(10, 10, 109, 109), "Slow", B_TITLED_WINDOW, 0),
			fShared(std::move(shared))
		{
		}
		~SlowWindow() override { fShared->destroyed = true; }
		void MessageReceived(BMessage* message) override
		{
			if (message->what != kRecord) {
				BWindow::MessageReceived(message);
				return;
			}
			int32 index = -1;
			message->FindInt32("index", &index);
			// Sleeping 100 ms on the first message gives the test time to post the others and call
			// Quit while they still wait.
			if (index == 0)
				snooze(100000);   // the rest queue up meanwhile
			std::lock_guard<std::mutex> locker(fShared->lock);
			fShared->handled.push_back(index);
		}

	private:
		std::shared_ptr<Shared> fShared;
	};

	// Not handed to Open, as this test quits the window itself.
	SlowWindow* window = new SlowWindow(shared);
	window->Show();
	// Fetched now, because the window object is gone once Quit returns and the server can then be
	// asked only by this id.
	display_window_id displayWindow = window->DisplayWindow();
	for (int32 i = 0; i < 20; i++) {
		BMessage message(kRecord);
		message.AddInt32("index", i);
		ASSERT_EQ(window->PostMessage(&message), B_OK);
	}
	// Quit is called with the window locked. The lock is not released afterwards, since there is
	// no window left to unlock.
	ASSERT_TRUE(window->Lock());
	// Has to block until the window's thread has handled everything posted before and the window
	// is deleted; the check of the destroyed flag right after it relies on that.
	window->Quit();

	EXPECT_TRUE(shared->destroyed);
	// Comparing whole lists, 0 to 19, catches lost, repeated and reordered messages alike.
	std::vector<int32> expected;
	for (int32 i = 0; i < 20; i++)
		expected.push_back(i);
	{
		std::lock_guard<std::mutex> locker(shared->lock);
		EXPECT_EQ(shared->handled, expected);
	}
	// Lets the server finish the removal first; otherwise it might still know the id.
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	display_window_info info;
	EXPECT_NE(DisplayTesting::GetWindowInfo(displayWindow, &info), kDisplayOK);
}

// Presses the close box of a window that refuses and of one that agrees. The first must survive
// being asked; the second must end its thread and be destroyed.
TEST_F(WindowTest, CloseBox_AsksQuitRequested)
{
	// Atomic, because the window's thread writes the values and the test reads them without a
	// lock.
	struct Shared {
		std::atomic<int> asked{0};
		std::atomic<bool> destroyed{false};
	};
	auto shared = std::make_shared<Shared>();
	class AskingWindow : public BWindow {
	public:
		AskingWindow(std::shared_ptr<Shared> shared, bool agree)
			:
			BWindow(BRect(10, 10, 109, 109), "Ask", B_TITLED_WINDOW, 0),
			fShared(std::move(shared)),
			fAgree(agree)
		{
		}
		~AskingWindow() override { fShared->destroyed = true; }
		// The returned value decides whether the close box ends the window; the counter proves
		// that the question was put exactly once.
		bool QuitRequested() override
		{
			fShared->asked++;
			return fAgree;
		}

	private:
		std::shared_ptr<Shared> fShared;
		bool fAgree;
	};

	BWindow* stays = Open(new AskingWindow(shared, false));
	ShowAndWait(stays);
	ASSERT_EQ(WindowTesting::PressCloseBox(stays), B_OK);
	Idle(stays);
	EXPECT_EQ(shared->asked, 1);
	EXPECT_FALSE(shared->destroyed);

	// A record of its own, so that the second window's question is not added to the first one's.
	auto other = std::make_shared<Shared>();
	BWindow* goes = new AskingWindow(other, true);
	goes->Show();
	// Taken before the press, since the window may delete itself at any moment after it.
	thread_id thread = goes->Thread();
	ASSERT_EQ(WindowTesting::WaitForIdle(goes), B_OK);
	ASSERT_EQ(WindowTesting::PressCloseBox(goes), B_OK);
	status_t result;
	// Waiting for the thread to end avoids touching the window pointer and ensures that the
	// destructor has run before the flag is read.
	ASSERT_EQ(wait_for_thread(thread, &result), B_OK);
	EXPECT_EQ(other->asked, 1);
	EXPECT_TRUE(other->destroyed);
}

TEST_F(WindowTest, Mouse_ReachesTheViewUnderThePointerInItsCoordinates)
{
	auto leftLog = std::make_shared<ViewLog>();
	auto rightLog = std::make_shared<ViewLog>();
	auto innerLog = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(100, 100, 299, 199), "Mouse", B_TITLED_WINDOW, 0));
	RecordingView* left = new RecordingView(BRect(0, 0, 99, 99), "left", B_FOLLOW_NONE,
		B_WILL_DRAW, leftLog);
	RecordingView* right = new RecordingView(BRect(100, 0, 199, 99), "right", B_FOLLOW_NONE,
		B_WILL_DRAW, rightLog);
	RecordingView* inner = new RecordingView(BRect(10, 10, 49, 49), "inner", B_FOLLOW_NONE,
		B_WILL_DRAW, innerLog);
	window->AddChild(left);
	window->AddChild(right);
	right->AddChild(inner);
	ShowAndWait(window);
	// Drops whatever showing the window recorded, so that the counts below come from the clicks
	// alone.
	leftLog->Take();
	rightLog->Take();
	innerLog->Take();

	ASSERT_EQ(WindowTesting::Click(window, BPoint(30, 40)), B_OK);
	ASSERT_EQ(WindowTesting::Click(window, BPoint(170, 80), B_SECONDARY_MOUSE_BUTTON), B_OK);
	// The inner view starts at 100 + 10 = 110 across and 10 down in the window, so (125, 25) is
	// (15, 15) in its coordinates. Clicking twice in the same place makes the second press a
	// double click.
	ASSERT_EQ(WindowTesting::Click(window, BPoint(125, 25)), B_OK);
	ASSERT_EQ(WindowTesting::Click(window, BPoint(125, 25)), B_OK);
	Idle(window);

	std::vector<ViewLog::Entry> downs = leftLog->Only("MouseDown");
	ASSERT_EQ(downs.size(), 1u);
	EXPECT_EQ(downs[0].where, BPoint(30, 40));
	EXPECT_EQ(downs[0].buttons, B_PRIMARY_MOUSE_BUTTON);
	EXPECT_EQ(leftLog->Count("MouseUp"), 1);

	downs = rightLog->Only("MouseDown");
	// One press, although two more landed within this view's frame: those went to its child and
	// are not reported to the parent as well.
	ASSERT_EQ(downs.size(), 1u);
	EXPECT_EQ(downs[0].where, BPoint(70, 80));
	// GetMouse in MouseDown sees the press that caused it, though the
	// button was already up again when the window got to it.
	EXPECT_EQ(downs[0].buttons, B_SECONDARY_MOUSE_BUTTON);

	downs = innerLog->Only("MouseDown");
	ASSERT_EQ(downs.size(), 2u);
	// The size is asserted before the entries are indexed, so a missing press fails the test
	// instead of reading past the end.
	EXPECT_EQ(downs[0].where, BPoint(15, 15));
	EXPECT_EQ(downs[0].clicks, 1);
	EXPECT_EQ(downs[1].clicks, 2);
}

TEST_F(WindowTest, MouseMoved_ReportsEnteringAndLeavingAndFollowsAHeldButton)
{
	auto leftLog = std::make_shared<ViewLog>();
	auto rightLog = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(100, 100, 299, 199), "Moves", B_TITLED_WINDOW, 0));
	window->AddChild(new RecordingView(BRect(0, 0, 99, 99), "left", B_FOLLOW_NONE, 0, leftLog));
	window->AddChild(new RecordingView(BRect(100, 0, 199, 99), "right", B_FOLLOW_NONE, 0,
		rightLog));
	ShowAndWait(window);

	// Each move handled before the next (moves still waiting merge).
	for (BPoint where : {BPoint(10, 10), BPoint(20, 10), BPoint(150, 10)}) {
		WindowTesting::MouseMove(window, where);
		Idle(window);
	}
	std::vector<ViewLog::Entry> moves = leftLog->Only("MouseMoved");
	// Three moves although the pointer was over this view only twice: the move to (150, 10) is
	// also reported here, as the exit.
	ASSERT_EQ(moves.size(), 3u);
	EXPECT_EQ(moves[0].transit, B_ENTERED_VIEW);
	EXPECT_EQ(moves[1].transit, B_INSIDE_VIEW);
	EXPECT_EQ(moves[2].transit, B_EXITED_VIEW);
	moves = rightLog->Only("MouseMoved");
	ASSERT_EQ(moves.size(), 1u);
	EXPECT_EQ(moves[0].transit, B_ENTERED_VIEW);
	// The right view starts at 100, so 150 in the window is 50 here.
	EXPECT_EQ(moves[0].where, BPoint(50, 10));
	leftLog->Take();
	rightLog->Take();

	// Pressed in the left view, dragged over the right one and let go there:
	// the left view keeps getting the pointer until the release.
	WindowTesting::MouseMove(window, BPoint(50, 50));
	WindowTesting::MouseDown(window, BPoint(50, 50));
	WindowTesting::MouseMove(window, BPoint(160, 50), B_PRIMARY_MOUSE_BUTTON);
	WindowTesting::MouseUp(window, BPoint(160, 50));
	Idle(window);
	EXPECT_EQ(leftLog->Count("MouseDown"), 1);
	std::vector<ViewLog::Entry> ups = leftLog->Only("MouseUp");
	ASSERT_EQ(ups.size(), 1u);
	// In the left view's coordinates this lies outside its bounds, which end at 99; the position
	// is not clipped to the view.
	EXPECT_EQ(ups[0].where, BPoint(160, 50));
	EXPECT_EQ(rightLog->Count("MouseUp"), 0);
	EXPECT_EQ(rightLog->Count("MouseDown"), 0);
}

// A window that is busy (or waits in an alert) while the pointer moves over
// it collects the latest position, not a queue full of moves: consecutive
// moves merge, and a press between them keeps its place.
TEST_F(WindowTest, MouseMoved_WhileTheWindowIsBusyOnlyTheLatestMoveWaits)
{
	class BusyWindow : public BWindow {
	public:
		BusyWindow()
			:
			BWindow(BRect(100, 100, 299, 199), "Busy", B_TITLED_WINDOW, 0)
		{
		}
		void MessageReceived(BMessage* message) override
		{
			if (message->what != kRecord) {
				BWindow::MessageReceived(message);
				return;
			}
			// Tells the test that the window's thread is inside this hook, then blocks there until
			// the test releases the second semaphore. Until then nothing else in the queue is
			// handled.
			release_sem(message->GetInt32("entered", -1));
			acquire_sem(message->GetInt32("release", -1));
		}
	};

	auto log = std::make_shared<ViewLog>();
	BWindow* window = Open(new BusyWindow);
	window->AddChild(new RecordingView(BRect(0, 0, 199, 99), "all", B_FOLLOW_ALL, 0, log));
	ShowAndWait(window);
	sem_id entered = create_sem(0, "busy entered");
	sem_id release = create_sem(0, "busy release");
	BMessage hold(kRecord);
	hold.AddInt32("entered", entered);
	hold.AddInt32("release", release);
	ASSERT_EQ(window->PostMessage(&hold), B_OK);
	// From here on the window is known to be busy. The limit of five seconds turns a window that
	// never gets here into a failure instead of a hang.
	ASSERT_EQ(acquire_sem_etc(entered, 1, B_RELATIVE_TIMEOUT, 5000000), B_OK);

	// The last move has i = 299, so its x is 10 + 299 % 150 = 159. The two runs differ in y, 20
	// and 60, which tells later whose final position survived.
	constexpr int32 kMoves = 300;
	for (int32 i = 0; i < kMoves; i++)
		WindowTesting::MouseMove(window, BPoint(10 + i % 150, 20));
	// The press and release stand between the two runs of moves. Merging across them would report
	// the pointer in the wrong place at the time of the press.
	WindowTesting::MouseDown(window, BPoint(5, 5));
	WindowTesting::MouseUp(window, BPoint(5, 5));
	for (int32 i = 0; i < kMoves; i++)
		WindowTesting::MouseMove(window, BPoint(10 + i % 150, 60));
	// Makes sure the injected events have reached the window's queue before it is counted.
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	// A move, the press, the release, a move.
	EXPECT_LE(window->MessageQueue()->CountMessages(), 4);

	// Only now does the window get to the waiting input; Idle returns when it is through.
	release_sem(release);
	Idle(window);
	std::vector<ViewLog::Entry> entries = log->Take();
	std::vector<std::string> hooks;
	for (const ViewLog::Entry& entry : entries) {
		// Other hooks, such as drawing, may be recorded as well and would disturb the comparison
		// of the order.
		if (entry.hook == "MouseMoved" || entry.hook == "MouseDown" || entry.hook == "MouseUp")
			hooks.push_back(entry.hook);
	}
	EXPECT_EQ(hooks, (std::vector<std::string>{"MouseMoved", "MouseDown", "MouseUp",
		"MouseMoved"}));
	std::vector<ViewLog::Entry> all;
	for (const ViewLog::Entry& entry : entries) {
		if (entry.hook == "MouseMoved")
			all.push_back(entry);
	}
	ASSERT_FALSE(all.empty());
	EXPECT_EQ(all.front().where, BPoint(10 + (kMoves - 1) % 150, 20));
	EXPECT_EQ(all.back().where, BPoint(10 + (kMoves - 1) % 150, 60));
	// Safe to delete only after the Idle above, when the window's thread has left the hook that
	// waits on them.
	delete_sem(entered);
	delete_sem(release);
}

TEST_F(WindowTest, PointerEventMask_GetsMovesAndReleasesElsewhere)
{
	auto watcherLog = std::make_shared<ViewLog>();
	auto otherLog = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(100, 100, 299, 199), "Mask", B_TITLED_WINDOW, 0));
	RecordingView* watcher = new RecordingView(BRect(0, 0, 49, 49), "watcher", B_FOLLOW_NONE, 0,
		watcherLog);
	window->AddChild(watcher);
	window->AddChild(new RecordingView(BRect(100, 0, 199, 99), "other", B_FOLLOW_NONE, 0,
		otherLog));
	// With this mask the view hears of the pointer even when it is elsewhere in the window: it
	// gets the move, marked as outside, and the release, but not the press.
	watcher->SetEventMask(B_POINTER_EVENTS);
	ShowAndWait(window);

	WindowTesting::Click(window, BPoint(150, 50));
	Idle(window);
	std::vector<ViewLog::Entry> moves = watcherLog->Only("MouseMoved");
	ASSERT_EQ(moves.size(), 1u);
	EXPECT_EQ(moves[0].transit, B_OUTSIDE_VIEW);
	// The watcher sits at the window's origin, so its coordinates equal the window's, even for a
	// point beyond its 50 x 50 pixels.
	EXPECT_EQ(moves[0].where, BPoint(150, 50));
	EXPECT_EQ(watcherLog->Count("MouseUp"), 1);
	EXPECT_EQ(watcherLog->Count("MouseDown"), 0);
	EXPECT_EQ(otherLog->Count("MouseDown"), 1);
	EXPECT_EQ(otherLog->Count("MouseUp"), 1);
}

TEST_F(WindowTest, Keys_GoToTheFocusViewAndTabMovesTheFocus)
{
	auto firstLog = std::make_shared<ViewLog>();
	auto plainLog = std::make_shared<ViewLog>();
	auto secondLog = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(100, 100, 299, 199), "Keys", B_TITLED_WINDOW, 0));
	// The two outer views are navigable and the one between them is not, so Tab has to skip it.
	RecordingView* first = new RecordingView(BRect(0, 0, 49, 49), "first", B_FOLLOW_NONE,
		B_NAVIGABLE, firstLog);
	RecordingView* plain = new RecordingView(BRect(50, 0, 99, 49), "plain", B_FOLLOW_NONE, 0,
		plainLog);
	RecordingView* second = new RecordingView(BRect(100, 0, 149, 49), "second", B_FOLLOW_NONE,
		B_NAVIGABLE, secondLog);
	window->AddChild(first);
	window->AddChild(plain);
	window->AddChild(second);
	first->MakeFocus(true);
	ShowAndWait(window);

	// The focus goes through these keys as follows: h and ą to the first view, Tab on to the
	// second, x there, Shift+Tab back, y to the first, Tab to the second, and Tab again past the
	// end round to the first, which gets z.
	WindowTesting::TypeText(window, "hą");
	WindowTesting::TypeKey(window, "\t");
	WindowTesting::TypeKey(window, "x");
	WindowTesting::TypeKey(window, "\t", B_SHIFT_KEY);
	WindowTesting::TypeKey(window, "y");
	WindowTesting::TypeKey(window, "\t");
	WindowTesting::TypeKey(window, "\t");
	WindowTesting::TypeKey(window, "z");
	Idle(window);

	std::vector<std::string> firstKeys;
	for (const ViewLog::Entry& entry : firstLog->Only("KeyDown"))
		firstKeys.push_back(entry.bytes);
	// A Tab is recorded by the view that had the focus when it was typed, as the focus moves only
	// in answer to it. The two-byte ą arrives as one key.
	EXPECT_EQ(firstKeys, (std::vector<std::string>{"h", "ą", "\t", "y", "\t", "z"}));
	std::vector<std::string> secondKeys;
	for (const ViewLog::Entry& entry : secondLog->Only("KeyDown"))
		secondKeys.push_back(entry.bytes);
	EXPECT_EQ(secondKeys, (std::vector<std::string>{"x", "\t", "\t"}));
	EXPECT_EQ(plainLog->Count("KeyDown"), 0);
	// The second view loses the focus twice, once to Shift+Tab and once to the Tab that wraps
	// round.
	EXPECT_EQ(secondLog->Count("Unfocus"), 2);
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->CurrentFocus(), first);
	window->Unlock();
}

TEST_F(WindowTest, InputMethodText_ArrivesAsKeys)
{
	auto log = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(100, 100, 199, 199), "IME", B_TITLED_WINDOW, 0));
	RecordingView* view = new RecordingView(BRect(0, 0, 99, 99), "text", B_FOLLOW_ALL,
		B_NAVIGABLE, log);
	window->AddChild(view);
	view->MakeFocus();
	ShowAndWait(window);
	WindowTesting::InputMethodText(window, "żółw");
	Idle(window);
	std::string typed;
	// The pieces are joined before comparing, so the test requires the complete text in order but
	// not a particular number of key events.
	for (const ViewLog::Entry& entry : log->Only("KeyDown"))
		typed += entry.bytes;
	EXPECT_EQ(typed, "żółw");
}

TEST_F(WindowTest, Pulse_ReachesViewsThatAskForIt)
{
	auto log = std::make_shared<ViewLog>();
	auto quietLog = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(10, 10, 59, 59), "Pulse", B_TITLED_WINDOW, 0));
	// In microseconds, so a pulse is due every 20 ms.
	window->SetPulseRate(20000);
	window->AddChild(new RecordingView(BRect(0, 0, 9, 9), "pulsed", B_FOLLOW_NONE,
		B_PULSE_NEEDED, log));
	window->AddChild(new RecordingView(BRect(10, 0, 19, 9), "quiet", B_FOLLOW_NONE, 0,
		quietLog));
	ShowAndWait(window);
	// Waiting for three pulses also gives the quiet view time to receive a wrong one before its
	// count is checked.
	EXPECT_TRUE(log->WaitFor("Pulse", 3));
	EXPECT_EQ(quietLog->Count("Pulse"), 0);
}

TEST_F(WindowTest, Activation_IsToldToTheWindowAndItsViews)
{
	auto log = std::make_shared<ViewLog>();
	BWindow* first = Open(new BWindow(BRect(10, 10, 59, 59), "First", B_TITLED_WINDOW, 0));
	first->AddChild(new RecordingView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, 0, log));
	ShowAndWait(first);
	ASSERT_TRUE(first->Lock());
	EXPECT_TRUE(first->IsActive());
	first->Unlock();
	EXPECT_EQ(log->Count("Activated"), 1);

	BWindow* second = Open(new BWindow(BRect(80, 10, 129, 59), "Second", B_TITLED_WINDOW, 0));
	ShowAndWait(second);
	// The first window learns of its loss through a message of its own, so it is this queue that
	// has to run empty, not the second window's.
	Idle(first);
	EXPECT_EQ(log->Count("Deactivated"), 1);
	ASSERT_TRUE(first->Lock());
	EXPECT_FALSE(first->IsActive());
	first->Activate();
	first->Unlock();
	Idle(first);
	EXPECT_EQ(log->Count("Activated"), 2);
}

// Follows one window through three stages: shown without the keyboard, marked as wanting
// attention, and activated, which clears the mark. The first window's log proves that it was not
// even briefly deactivated by the showing.
TEST_F(WindowTest, ShowWithoutActivating_LeavesTheKeyboardAndAttentionWaitsForActivation)
{
	auto log = std::make_shared<ViewLog>();
	BWindow* first = Open(new BWindow(BRect(10, 10, 59, 59), "First", B_TITLED_WINDOW, 0));
	first->AddChild(new RecordingView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, 0, log));
	ShowAndWait(first);
	// The starting condition: without an active first window the checks below would prove nothing
	// about keeping the keyboard.
	ASSERT_EQ(DisplayTesting::ActiveWindow(), first->DisplayWindow());

	BWindow* second = Open(new BWindow(BRect(80, 10, 129, 59), "Second", B_TITLED_WINDOW, 0));
	second->ShowWithoutActivating();
	Idle(second);
	// Whatever focus changes the showing queued have been handled.
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	Idle(first);
	display_window_info info;
	ASSERT_EQ(WindowTesting::GetInfo(second, &info), B_OK);
	EXPECT_TRUE(info.visible);
	EXPECT_FALSE(info.active);
	EXPECT_FALSE(info.attention);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), first->DisplayWindow());
	EXPECT_EQ(log->Count("Deactivated"), 0);
	{
		// The braces end the lock before the display is synchronised and the windows are waited
		// for.
		BAutolock locker(second);
		EXPECT_FALSE(second->IsActive());
		second->RequestAttention();
	}
	// The active window asks in vain.
	{
		BAutolock locker(first);
		first->RequestAttention();
	}
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	ASSERT_EQ(WindowTesting::GetInfo(second, &info), B_OK);
	EXPECT_TRUE(info.attention);
	ASSERT_EQ(WindowTesting::GetInfo(first, &info), B_OK);
	EXPECT_FALSE(info.attention);

	// Activated, it takes the keyboard and the mark goes.
	{
		BAutolock locker(second);
		second->Activate();
	}
	Idle(second);
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	ASSERT_EQ(WindowTesting::GetInfo(second, &info), B_OK);
	EXPECT_TRUE(info.active);
	EXPECT_FALSE(info.attention);
	EXPECT_EQ(DisplayTesting::ActiveWindow(), second->DisplayWindow());
}

TEST_F(WindowTest, ShowWithoutActivating_WithNoWindowActive_StillWaitsForActivation)
{
	BWindow* window = Open(new BWindow(BRect(10, 10, 59, 59), "Alone", B_TITLED_WINDOW, 0));
	window->ShowWithoutActivating();
	// Waits in three steps: the window sends its requests, the server carries them out, and the
	// window handles what came back. Checking after the first step could miss an activation still
	// on its way.
	Idle(window);
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	Idle(window);
	{
		BAutolock locker(window);
		EXPECT_FALSE(window->IsActive());
	}
	// The platform may count it focused already; activating it still
	// reaches the window.
	{
		BAutolock locker(window);
		window->Activate();
	}
	Idle(window);
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	Idle(window);
	// Held to the end of the test body; it is released before the fixture cleans up.
	BAutolock locker(window);
	EXPECT_TRUE(window->IsActive());
	EXPECT_EQ(DisplayTesting::ActiveWindow(), window->DisplayWindow());
}

// A window that keeps the codes of the messages it gets.
class LoggingWindow : public BWindow {
public:
	LoggingWindow(BRect frame, uint32 flags, window_look look = B_TITLED_WINDOW_LOOK,
		window_feel feel = B_NORMAL_WINDOW_FEEL)
		:
		BWindow(frame, "Logging", look, feel, flags)
	{
	}
	// Notes the code, then lets BWindow handle the message as usual. The mutex is released before
	// that call, so Count never waits for the handling.
	void MessageReceived(BMessage* message) override
	{
		{
			std::lock_guard<std::mutex> locker(lock);
			codes.push_back(message->what);
		}
		BWindow::MessageReceived(message);
	}
	// Takes only the mutex, so the test can call it from its own thread without locking the
	// window.
	int Count(uint32 what)
	{
		std::lock_guard<std::mutex> locker(lock);
		return static_cast<int>(std::count(codes.begin(), codes.end(), what));
	}

	// Guards codes, which the window's thread appends to while the test counts.
	std::mutex lock;
	std::vector<uint32> codes;
};

TEST_F(WindowTest, Shortcuts_PostTheirMessageOnCommandKeys)
{
	auto log = std::make_shared<ViewLog>();
	LoggingWindow* window = new LoggingWindow(BRect(10, 10, 109, 109), 0);
	Open(window);
	RecordingView* view = new RecordingView(window->Bounds(), "v", B_FOLLOW_ALL, B_NAVIGABLE,
		log);
	window->AddChild(view);
	view->MakeFocus();
	// The modifiers given here come on top of the command key, which is implied: 0 stands for that
	// key alone. The keys typed below hold Control for it.
	window->AddShortcut('w', 0, new BMessage(kRecord));
	window->AddShortcut('W', B_SHIFT_KEY, new BMessage('shft'));
	EXPECT_TRUE(window->HasShortcut('w', 0));
	ShowAndWait(window);

	WindowTesting::TypeKey(window, "w", B_CONTROL_KEY);
	WindowTesting::TypeKey(window, "W", B_CONTROL_KEY | B_SHIFT_KEY);
	// Without the command key the same letter is ordinary typing. It must reach the view and must
	// not post the message a second time.
	WindowTesting::TypeKey(window, "w");
	Idle(window);
	EXPECT_EQ(window->Count(kRecord), 1);
	EXPECT_EQ(window->Count('shft'), 1);
	std::vector<ViewLog::Entry> keys = log->Only("KeyDown");
	// A single key: the two shortcuts were used up by the window and did not show up as typing.
	ASSERT_EQ(keys.size(), 1u);
	EXPECT_EQ(keys[0].bytes, "w");
}

TEST_F(WindowTest, Wheel_GoesToTheViewUnderThePointer)
{
	class WheelView : public BView {
	public:
		WheelView(BRect frame) : BView(frame, "wheel", B_FOLLOW_NONE, 0) {}
		void MessageReceived(BMessage* message) override
		{
			float value = 0;
			// Only a wheel message that carries a vertical delta is taken; anything else goes on
			// to BView.
			if (message->what == B_MOUSE_WHEEL_CHANGED
				&& message->FindFloat("be:wheel_delta_y", &value) == B_OK) {
				delta = value;
			} else
				BView::MessageReceived(message);
		}
		// Atomic, as the window's thread sets it and the test reads it without the lock.
		std::atomic<float> delta{0};
	};
	BWindow* window = Open(new BWindow(BRect(10, 10, 109, 109), "Wheel", B_TITLED_WINDOW, 0));
	WheelView* top = new WheelView(BRect(0, 0, 99, 49));
	WheelView* bottom = new WheelView(BRect(0, 50, 99, 99));
	window->AddChild(top);
	window->AddChild(bottom);
	ShowAndWait(window);
	// A y of 70 falls into the bottom view, which covers 50 to 99. The last two numbers are the
	// horizontal and the vertical delta.
	WindowTesting::Wheel(window, BPoint(10, 70), 0, 3);
	Idle(window);
	EXPECT_EQ(bottom->delta, 3.0f);
	EXPECT_EQ(top->delta, 0.0f);
}

TEST_F(WindowTest, PopupWindow_TakesTheInputAndIsDismissedOutside)
{
	auto mainLog = std::make_shared<ViewLog>();
	auto menuLog = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(100, 100, 299, 299), "Main", B_TITLED_WINDOW, 0));
	RecordingView* mainView = new RecordingView(window->Bounds(), "main", B_FOLLOW_ALL,
		B_NAVIGABLE, mainLog);
	window->AddChild(mainView);
	mainView->MakeFocus();
	ShowAndWait(window);

	// The pop-up covers (150, 150) to (229, 209) on the screen and so lies wholly within the main
	// window. Events can therefore be aimed at the main window both over the pop-up and beside it.
	LoggingWindow* menu = new LoggingWindow(BRect(150, 150, 229, 209),
		B_POPUP_WINDOW | B_DISMISS_ON_OUTSIDE_CLICK | B_NOT_MOVABLE, B_NO_BORDER_WINDOW_LOOK,
		B_FLOATING_ALL_WINDOW_FEEL);
	Open(menu);
	RecordingView* menuView = new RecordingView(menu->Bounds(), "menu", B_FOLLOW_ALL,
		B_NAVIGABLE, menuLog);
	menu->AddChild(menuView);
	menuView->MakeFocus();
	ShowAndWait(menu);
	Idle(window);
	mainLog->Take();

	// Aimed at the main window, taken by the pop-up: (60, 60) in the main
	// window is (10, 10) in the menu at (150, 150).
	WindowTesting::Click(window, BPoint(60, 60));
	WindowTesting::TypeKey(window, "\x1f");
	Idle(menu);
	std::vector<ViewLog::Entry> downs = menuLog->Only("MouseDown");
	ASSERT_EQ(downs.size(), 1u);
	EXPECT_EQ(downs[0].where, BPoint(10, 10));
	EXPECT_EQ(menuLog->Count("KeyDown"), 1);
	EXPECT_EQ(mainLog->Count("MouseDown"), 0);
	// The main window counts as active all the while, although the pop-up takes its keys and
	// clicks.
	EXPECT_EQ(mainLog->Count("Deactivated"), 0);

	// On the screen this is (105, 105), left of and above the pop-up. The press hides the pop-up
	// and tells it so, and is used up by that: the main window does not see it.
	WindowTesting::MouseDown(window, BPoint(5, 5));
	Idle(menu);
	EXPECT_EQ(menu->Count(B_POPUP_DISMISSED), 1);
	ASSERT_TRUE(menu->Lock());
	EXPECT_TRUE(menu->IsHidden());
	menu->Unlock();
	EXPECT_EQ(mainLog->Count("MouseDown"), 0);
	// Ends the press that dismissed the pop-up. The click after it is a fresh one and shows that
	// the main window gets its input back.
	WindowTesting::MouseUp(window, BPoint(5, 5));
	WindowTesting::Click(window, BPoint(5, 5));
	Idle(window);
	EXPECT_EQ(mainLog->Count("MouseDown"), 1);
}

TEST_F(WindowTest, IdleWindow_UsesNoProcessorTime)
{
	auto log = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(10, 10, 209, 209), "Idle", B_TITLED_WINDOW, 0));
	window->AddChild(new RecordingView(window->Bounds(), "v", B_FOLLOW_ALL, B_WILL_DRAW, log));
	ShowAndWait(window);
	// Every thread of the process (GUI, window, timers) sleeps until there is
	// work: half a second of nothing costs (next to) no processor time.
	timespec before;
	timespec after;
	// This clock adds up the time of all threads in the process, so a busy loop in any of them
	// would show.
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
	snooze(500000);
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
	// The difference in nanoseconds may be negative and still add up: from 1.9 s to 2.1 s it is
	// 1000000000 - 800000000 = 200000000.
	int64 used = (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
	// The limit is 20 ms of processor time within 500 ms, or 4 percent of one processor.
	EXPECT_LT(used, 20000000) << used / 1000 << " us of processor time";
	EXPECT_EQ(log->Count("Draw"), 1);
}

// The window is never shown; positions, conversions and lookups have to work from the view tree
// alone.
TEST_F(WindowTest, Conversions_UseTheWindowFrameAndTheViewPlace)
{
	BWindow* window = Open(new BWindow(BRect(50, 60, 249, 259), "Convert", B_TITLED_WINDOW, 0));
	BView* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_NONE, 0);
	BView* inner = new BView(BRect(5, 5, 54, 54), "inner", B_FOLLOW_NONE, 0);
	window->AddChild(outer);
	outer->AddChild(inner);
	// Window, view and point add up: 50 + 10 + 1 = 61 and 60 + 20 + 2 = 82. The inner view adds
	// its own 5, which makes (65, 85).
	EXPECT_EQ(outer->ConvertToScreen(BPoint(1, 2)), BPoint(61, 82));
	EXPECT_EQ(inner->ConvertToScreen(BPoint(0, 0)), BPoint(65, 85));
	EXPECT_EQ(inner->ConvertFromScreen(BPoint(65, 85)), BPoint(0, 0));
	EXPECT_EQ(inner->ConvertToParent(BRect(0, 0, 9, 9)), BRect(5, 5, 14, 14));
	// Scrolling moves the origin of the outer view's bounds, not its frame, so its contents go up
	// by 30: the inner view's 85 becomes 55 on the screen.
	outer->ScrollTo(0, 30);
	EXPECT_EQ(inner->ConvertToScreen(BPoint(0, 0)), BPoint(65, 55));
	EXPECT_EQ(outer->Bounds(), BRect(0, 30, 99, 129));
	EXPECT_EQ(window->FindView("inner"), inner);
	// Lookups respect the scrolling: (20, 30) in the window is (10, 40) in the outer view, within
	// the inner one's 5 to 54. The point (100, 100) becomes (90, 110), which only the outer view
	// covers.
	EXPECT_EQ(window->FindView(BPoint(20, 30)), inner);
	EXPECT_EQ(window->FindView(BPoint(100, 100)), outer);
	EXPECT_EQ(window->FindView(BPoint(150, 150)), nullptr);
	// A view added directly to the window reports no parent.
	EXPECT_EQ(outer->Parent(), nullptr);
	EXPECT_EQ(inner->Parent(), outer);
	EXPECT_EQ(inner->Window(), window);
	EXPECT_EQ(inner->Looper(), window);
}

TEST_F(WindowTest, Screen_GivesTheMainScreenMode)
{
	BScreen screen(B_MAIN_SCREEN_ID);
	ASSERT_TRUE(screen.IsValid());
	display_mode mode;
	ASSERT_EQ(screen.GetMode(&mode), B_OK);
	EXPECT_GT(mode.virtual_width, 0);
	// The mode counts pixels while the frame spans from the first to the last one, hence the added
	// one.
	EXPECT_EQ(mode.virtual_width, screen.Frame().IntegerWidth() + 1);
	EXPECT_EQ(mode.virtual_height, screen.Frame().IntegerHeight() + 1);
	EXPECT_EQ(screen.Frame().LeftTop(), BPoint(0, 0));
}

TEST_F(WindowTest, AttachAndDetach_CallTheHooksAndClearTheFocus)
{
	auto log = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(10, 10, 109, 109), "Attach", B_TITLED_WINDOW, 0));
	RecordingView* view = new RecordingView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, B_NAVIGABLE,
		log);
	window->AddChild(view);
	// The hook has run by the time AddChild returns, even though the window was not shown yet.
	EXPECT_EQ(log->Count("AttachedToWindow"), 1);
	view->MakeFocus();
	ASSERT_TRUE(window->RemoveChild(view));
	EXPECT_EQ(log->Count("DetachedFromWindow"), 1);
	// The window must let go of a removed view that had the focus, or it would keep a pointer to a
	// view the test deletes below.
	EXPECT_EQ(window->CurrentFocus(), nullptr);
	EXPECT_EQ(view->Window(), nullptr);
	EXPECT_EQ(view->Looper(), nullptr);
	// Once removed, the view belongs to the caller again.
	delete view;
}

}  // namespace

namespace {

// The tooltip windows of the application, and whether one of them shows.
std::vector<BPrivate::ToolTipWindow*> ToolTipWindows()
{
	std::vector<BPrivate::ToolTipWindow*> found;
	// Without an application object there is no window list to search.
	if (be_app == nullptr)
		return found;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (auto* tip = dynamic_cast<BPrivate::ToolTipWindow*>(be_app->WindowAt(i)))
			found.push_back(tip);
	}
	return found;
}

std::string ShownToolTipText()
{
	for (BPrivate::ToolTipWindow* tip : ToolTipWindows()) {
		// Locked while its state is read, since the tooltip's own thread may show, hide or change
		// it.
		BAutolock lock(tip);
		if (!tip->IsHidden())
			return tip->Text();
	}
	return "";
}

bool WaitForToolTipText(const std::string& wanted)
{
	// In microseconds: at most five seconds, looked at every 10 ms. The text is compared before
	// the time, so a match found late still counts.
	bigtime_t deadline = system_time() + 5000000;
	while (ShownToolTipText() != wanted) {
		if (system_time() > deadline)
			return false;
		snooze(10000);
	}
	return true;
}

}  // namespace

// A pointer resting on a view with a tooltip shows it after a moment, near
// the pointer; moving off, or a press, hides it; the tooltip window goes
// with its window.
TEST_F(WindowTest, ToolTip_ShowsWhereThePointerRestsAndGoesWithItsWindow)
{
	// The application lists its windows, the tooltip window among them.
	BApplication application("application/x-vnd.OwlTalk-tooltip-test");
	BWindow* window = Open(new BWindow(BRect(100, 100, 400, 300), "Tips", B_TITLED_WINDOW,
		0, B_CURRENT_WORKSPACE));
	BView* tipped = new BView(BRect(10, 10, 110, 60), "tipped", B_FOLLOW_NONE, B_WILL_DRAW);
	tipped->SetToolTip("Sto lat!");
	window->AddChild(tipped);
	window->AddChild(new BView(BRect(150, 10, 250, 60), "plain", B_FOLLOW_NONE, B_WILL_DRAW));
	ShowAndWait(window);

	// Taken before the move, so the measured time can only be longer than the real delay. That
	// suits the check below, which sets only a lower bound.
	bigtime_t moved = system_time();
	ASSERT_EQ(WindowTesting::MouseMove(window, BPoint(30, 30)), B_OK);
	ASSERT_TRUE(WaitForToolTipText("Sto lat!"));
	EXPECT_GE(system_time() - moved, BWindow::kToolTipDelay);
	{
		std::vector<BPrivate::ToolTipWindow*> tips = ToolTipWindows();
		ASSERT_EQ(tips.size(), 1u);
		BAutolock lock(tips[0]);
		// The pointer at (30, 30) is at (130, 130) on the screen; the tooltip opens 20 below it,
		// at the same x.
		EXPECT_EQ(tips[0]->Frame().LeftTop(), BPoint(130, 150));
		EXPECT_NE(tips[0]->Flags() & B_AVOID_FOCUS, 0u);
	}

	// Off the view, onto one without a tooltip.
	ASSERT_EQ(WindowTesting::MouseMove(window, BPoint(200, 30)), B_OK);
	ASSERT_TRUE(WaitForToolTipText(""));
	// Back, then a press.
	ASSERT_EQ(WindowTesting::MouseMove(window, BPoint(40, 30)), B_OK);
	ASSERT_TRUE(WaitForToolTipText("Sto lat!"));
	ASSERT_EQ(WindowTesting::Click(window, BPoint(40, 30)), B_OK);
	ASSERT_TRUE(WaitForToolTipText(""));

	// The window quits: its tooltip window too.
	BMessenger tip(ToolTipWindows().at(0));
	ASSERT_TRUE(window->Lock());
	window->Quit();
	// The fixture still lists the window that Quit has just deleted. Emptying the list keeps it
	// from touching that window again; this was the only one opened here.
	fWindows.clear();
	bigtime_t deadline = system_time() + 5000000;
	// Asks through the messenger, which can still be queried when its window is gone, and allows
	// five seconds because the tooltip window may end a little later than its owner.
	while (tip.IsValid() && system_time() < deadline)
		snooze(5000);
	EXPECT_FALSE(tip.IsValid());
}
