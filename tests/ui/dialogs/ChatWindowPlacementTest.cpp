// Where conversation windows open and how they keep their place, on the
// offscreen display with a real profile folder: new windows cascade from
// the owner's window instead of covering each other, a contact's window
// comes back where the user left it (also for the next start, through the
// profile's "ChatFrames"), fitted to the screen, and a drag is kept once
// it pauses rather than once a pixel. The input line follows the window's
// width; the conversation above it follows every edge.

#include "ui/dialogs/ChatWindow.h"

#include "model/ChatPlaces.h"
#include "tests/model/SettingsFolder.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <AtomicFile.h>
#include <Screen.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

constexpr uint32 kFriend = 123;
constexpr uint32 kOther = 456;
const BRect kOwnerFrame(200, 150, 600, 550);
// The conversation window's size (frame widths, as BRect counts them).
constexpr float kWidth = 400;
constexpr float kHeight = 300;

std::atomic<int> sCommits{0};
void CountCommit() { sCommits++; }

class ChatWindowPlacementTest : public WindowFixture {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fSettings.IsValid());
		// The owners' profile is "Ja".
		ASSERT_TRUE(fSettings.MakeProfileFolder("Ja"));
		fOwner = std::make_unique<TestOwner>();
		fOwner->AddContact(kFriend, "Friend");
		fOwnerWindow = Open(new BWindow(kOwnerFrame, "owner", B_TITLED_WINDOW, 0));
		fOwnerWindow->Run();
		fOwner->SetOwnerWindow(fOwnerWindow);
	}

	void TearDown() override
	{
		WindowFixture::TearDown();
		fController->End();
		BAtomicFile::SetBeforeRenameHookForTesting(nullptr);
	}

	ChatWindow* MakeShown(uint32 uin, TestOwner* owner = nullptr)
	{
		ChatWindow* window = new ChatWindow(nullptr, owner != nullptr ? owner : fOwner.get(),
			uin);
		window->SetController(BMessenger(fController));
		Open(window);
		window->Show();
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		return window;
	}

	// As the controller ends a window the user closed.
	void Close(ChatWindow* window)
	{
		fWindows.erase(std::find(fWindows.begin(), fWindows.end(), window));
		BMessenger messenger(window);
		ASSERT_TRUE(window->Lock());
		window->Quit();
		ASSERT_TRUE(WaitUntilGone(messenger));
	}

	static BRect FrameOf(BWindow* window)
	{
		BAutolock locker(window);
		return window->Frame();
	}

	// Where the display shows the window's content.
	static BPoint Shown(BWindow* window)
	{
		display_window_info info;
		EXPECT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
		return BPoint(info.x, info.y);
	}

	SettingsFolder fSettings;
	std::unique_ptr<TestOwner> fOwner;
	// Another start's profile; it outlives the windows it placed.
	std::unique_ptr<TestOwner> fNextStart;
	BWindow* fOwnerWindow = nullptr;
	RecordingLooper* fController = new RecordingLooper;
};

}	// namespace


TEST_F(ChatWindowPlacementTest, NewWindows_CascadeFromTheOwnersWindow)
{
	const float step = ChatPlaces::kCascadeStep;
	// The first is centred on the owner's window, each next one a step on
	// from the one before: no window covers another.
	const BPoint expected[] = {
		BPoint(200, 200),
		BPoint(200 + step, 200 + step),
		BPoint(200 + 2 * step, 200 + 2 * step),
	};
	uint32 uin = 1000;
	for (const BPoint& where : expected) {
		ChatWindow* window = MakeShown(uin++);
		EXPECT_EQ(FrameOf(window).LeftTop(), where);
		EXPECT_EQ(Shown(window), where);
		EXPECT_EQ(FrameOf(window).Width(), kWidth);
	}

	// The owner's window moved: the next one cascades from there.
	ASSERT_TRUE(fOwnerWindow->Lock());
	fOwnerWindow->MoveTo(300, 200);
	fOwnerWindow->Unlock();
	ChatWindow* window = MakeShown(uin++);
	EXPECT_EQ(FrameOf(window).LeftTop(), BPoint(300, 250));
}


TEST_F(ChatWindowPlacementTest, NewWindows_NearTheScreensCorner_StayOnItAndApart)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	ASSERT_TRUE(fOwnerWindow->Lock());
	fOwnerWindow->MoveTo(screen.right - 150, screen.bottom - 150);
	fOwnerWindow->Unlock();
	BPoint previous(-1, -1);
	for (uint32 uin = 2000; uin < 2004; uin++) {
		ChatWindow* window = MakeShown(uin);
		BRect frame = FrameOf(window);
		EXPECT_TRUE(screen.Contains(frame)) << uin;
		EXPECT_NE(frame.LeftTop(), previous) << uin;
		previous = frame.LeftTop();
	}
}


TEST_F(ChatWindowPlacementTest, AContactsWindow_ComesBackWhereTheUserLeftIt)
{
	ChatWindow* window = MakeShown(kFriend);
	ASSERT_EQ(WindowTesting::UserMove(window, BPoint(221, 134)), B_OK);
	ASSERT_EQ(WindowTesting::UserResize(window, 500, 350), B_OK);
	Idle(window);
	const BRect left(221, 134, 721, 484);
	ASSERT_EQ(FrameOf(window), left);
	Close(window);

	// The next window for that contact, in this run and in the next one
	// (another profile object reads the file), opens there.
	window = MakeShown(kFriend);
	EXPECT_EQ(FrameOf(window), left);
	EXPECT_EQ(Shown(window), left.LeftTop());
	fNextStart = std::make_unique<TestOwner>();
	fNextStart->SetOwnerWindow(fOwnerWindow);
	ChatWindow* again = MakeShown(kFriend, fNextStart.get());
	EXPECT_EQ(FrameOf(again), left);

	// Another contact's window does not take that place: it cascades.
	ChatWindow* other = MakeShown(kOther, fNextStart.get());
	EXPECT_EQ(FrameOf(other).LeftTop(), BPoint(200, 200));
}


TEST_F(ChatWindowPlacementTest, AFrameKeptFromALargerScreen_IsFittedOnThisOne)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	{
		Profile profile;
		profile.SetProfileName("Ja");
		profile.GetChatPlaces()->SetFrame(kFriend,
			BRect(screen.right + 500, screen.bottom + 400, screen.right + 1100,
				screen.bottom + 850));
		ASSERT_EQ(profile.GetChatPlaces()->Save(), B_OK);
	}
	ChatWindow* window = MakeShown(kFriend);
	BRect frame = FrameOf(window);
	EXPECT_EQ(frame.Width(), 600);
	EXPECT_EQ(frame.Height(), 450);
	EXPECT_EQ(frame.right, screen.right);
	EXPECT_EQ(frame.bottom, screen.bottom);
}


TEST_F(ChatWindowPlacementTest, ADrag_IsKeptOnceItPausesNotOnceAPixel)
{
	ChatWindow* window = MakeShown(kFriend);
	sCommits = 0;
	BAtomicFile::SetBeforeRenameHookForTesting(CountCommit);
	bigtime_t started = system_time();
	const int kSteps = 40;
	for (int step = 1; step <= kSteps; step++) {
		ASSERT_EQ(WindowTesting::UserMove(window, BPoint(200 + step * 3, 200 + step * 2)),
			B_OK);
		Idle(window);
	}
	bigtime_t dragTime = system_time() - started;
	const BPoint end(200 + kSteps * 3, 200 + kSteps * 2);
	ASSERT_EQ(FrameOf(window).LeftTop(), end);

	// Kept half a second after the last move, in the file.
	bigtime_t deadline = system_time() + 10000000;
	BRect kept;
	auto keptInFile = [&kept] {
		Profile profile;
		profile.SetProfileName("Ja");
		return profile.GetChatPlaces()->FrameFor(kFriend, &kept);
	};
	while (!(keptInFile() && kept.LeftTop() == end) && system_time() < deadline)
		snooze(20000);
	EXPECT_EQ(kept.LeftTop(), end);
	// One write for each pause of the store delay the drag took at most,
	// and the last: never one for each of its 40 moves.
	int allowed = 2 + static_cast<int>(dragTime / ChatWindow::kFrameStoreDelay);
	EXPECT_LE(sCommits.load(), allowed) << "drag took " << dragTime << " us";
	EXPECT_GE(sCommits.load(), 1);
}


TEST_F(ChatWindowPlacementTest, Resize_TheInputLineFollowsTheWidthAndTheConversationAllEdges)
{
	ChatWindow* window = MakeShown(kFriend);
	const struct {
		float width;
		float height;
	} sizes[] = {{700, 500}, {300, 200}, {1000, 250}};
	for (const auto& size : sizes) {
		ASSERT_EQ(WindowTesting::UserResize(window, size.width, size.height), B_OK);
		Idle(window);
		ASSERT_TRUE(window->Lock());
		ASSERT_EQ(window->Bounds(), BRect(0, 0, size.width, size.height));
		BTextControl* say = static_cast<BTextControl*>(window->FindView("say control"));
		BTextView* field = say->TextView();
		BRect sayFrame = window->ConvertFromScreen(say->ConvertToScreen(say->Bounds()));
		BRect fieldFrame = window->ConvertFromScreen(field->ConvertToScreen(field->Bounds()));
		BTextView* chat = static_cast<BTextView*>(window->FindView("chat view"));
		BRect chatFrame = window->ConvertFromScreen(chat->ConvertToScreen(chat->Bounds()));
		window->Unlock();
		// 10 pixels in from the left and right edges, at the bottom (as
		// tall as its font needs).
		EXPECT_EQ(sayFrame.left, 10) << size.width;
		EXPECT_EQ(sayFrame.right, size.width - 10) << size.width;
		EXPECT_EQ(sayFrame.top, size.height - 25) << size.width;
		EXPECT_LE(sayFrame.bottom, size.height) << size.width;
		// The field inside it is as wide: the whole line takes typing.
		EXPECT_GE(fieldFrame.left, sayFrame.left) << size.width;
		EXPECT_LE(fieldFrame.left, sayFrame.left + 2) << size.width;
		EXPECT_GE(fieldFrame.right, sayFrame.right - 2) << size.width;
		EXPECT_LE(fieldFrame.right, sayFrame.right) << size.width;
		EXPECT_EQ(chatFrame, BRect(10, 10, size.width - 24, size.height - 35)) << size.width;

		// Drawn so: the field's own background runs to its right end.
		std::unique_ptr<BBitmap> frame = Capture(window);
		ASSERT_TRUE(frame);
		int32 row = int32(fieldFrame.top + fieldFrame.Height() / 2);
		rgb_color inside = Pixel(frame, int32(fieldFrame.left) + 20, row);
		EXPECT_TRUE(ColorNear(Pixel(frame, int32(fieldFrame.right) - 3, row), inside))
			<< size.width;
		EXPECT_FALSE(ColorNear(Pixel(frame, int32(sayFrame.right) + 5, row), inside))
			<< size.width;
	}
}
