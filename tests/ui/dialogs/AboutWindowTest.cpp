// The about window and the debug window on the offscreen display: two
// about windows open at once, both centred, each gone when closed; the
// panel's text drawn in white on dark grey; the debug window's text view
// and its protocol dumps box.

#include "ui/dialogs/AboutView.h"
#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/DebugWindow.h"

#include "catalogue/Messages.h"
#include "net/TraceFilter.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <Autolock.h>
#include <Bitmap.h>
#include <CheckBox.h>
#include <Font.h>
#include <Screen.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <memory>

// Drives real windows on the offscreen display and checks what they show and how they go away.
// Each test starts a RecordingApplication before it makes a window and stops it after the windows
// are gone. Between those steps it lets a shown window settle with WaitForIdle before using it,
// and reads the window's state under its lock, because the window runs on its own thread. A window
// deletes itself when it quits, so a BMessenger taken beforehand, not the pointer, tells whether
// it still exists.
TEST(AboutWindowTest, TwoWindows_BothCentredBothCloseOnTheirOwn)
{
	RecordingApplication application;
	application.Start();
	AboutWindow* first = new AboutWindow();
	AboutWindow* second = new AboutWindow();
	BMessenger firstMessenger(first);
	BMessenger secondMessenger(second);
	first->Show();
	second->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(first), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(second), B_OK);

	display_mode mode;
	ASSERT_EQ(BScreen(first).GetMode(&mode), B_OK);
	// Half the 400 by 300 window is taken off the middle of the screen: on a 1024 by 768 display
	// that gives 512 - 200 = 312 and 384 - 150 = 234.
	BPoint centred(mode.virtual_width / 2 - 200, mode.virtual_height / 2 - 150);
	for (AboutWindow* window : {first, second}) {
		BAutolock lock(window);
		EXPECT_STREQ(window->Title(), "About");
		EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
		EXPECT_EQ(window->Bounds(), BRect(0, 0, 400, 300));
		EXPECT_EQ(window->Frame().LeftTop(), centred);
		BView* view = window->FindView("AboutView");
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(view->Frame(), window->Bounds());
		EXPECT_EQ(view->ResizingMode(), uint32(B_FOLLOW_ALL));
		EXPECT_EQ(view->ViewColor(), make_color(60, 60, 60, 255));
	}

	// White letters across the top middle, dark grey elsewhere.
	std::unique_ptr<BBitmap> frame(WindowTesting::Capture(first));
	ASSERT_NE(frame, nullptr);
	BFont font(be_plain_font);
	font.SetSize(18);
	float width = font.StringWidth("OwlTalk 0.0");
	int white = 0;
	for (int32 y = 0; y < 25; y++) {
		for (int32 x = 0; x < 400; x++) {
			rgb_color pixel = WindowTesting::PixelAt(frame.get(), x, y);
			// The threshold picks out the solid parts of the letters; blended edge pixels closer
			// to the grey of 60 are not counted.
			if (pixel.red > 200 && pixel.green > 200 && pixel.blue > 200) {
				white++;
				// With a text width of 100, white may appear from x = 148 to x = 252: half the
				// width on either side of 200, plus two pixels of slack.
				EXPECT_GE(x, int32(200 - width / 2) - 2);
				EXPECT_LE(x, int32(200 + width / 2) + 2);
			}
		}
	}
	// Without a minimum count a panel that drew no text would pass, since the position checks
	// above run only for white pixels.
	EXPECT_GT(white, 30);
	EXPECT_EQ(WindowTesting::PixelAt(frame.get(), 200, 200), make_color(60, 60, 60, 255));

	ASSERT_EQ(WindowTesting::PressCloseBox(first), B_OK);
	EXPECT_TRUE(WaitUntilGone(firstMessenger));
	EXPECT_TRUE(secondMessenger.IsValid());
	ASSERT_EQ(WindowTesting::PressCloseBox(second), B_OK);
	EXPECT_TRUE(WaitUntilGone(secondMessenger));
	application.Stop();
}

// It has nothing to cancel but itself: Escape closes it, as its close box.
TEST(AboutWindowTest, Escape_ClosesIt)
{
	RecordingApplication application;
	application.Start();
	AboutWindow* window = new AboutWindow();
	BMessenger messenger(window);
	window->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1b"), B_OK);
	EXPECT_TRUE(WaitUntilGone(messenger));
	// The expectation above does not end the test when it fails. LockTarget succeeds only if the
	// window survived Escape, and then it must be quit here before the application stops.
	if (messenger.LockTarget())
		window->Quit();
	application.Stop();
}

TEST(DebugWindowTest, Build_AndAddLogAppendsAsIs)
{
	RecordingApplication application;
	application.Start();
	DebugWindow* window = new DebugWindow();
	window->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock lock(window);
		EXPECT_STREQ(window->Title(), "Debug output");
		EXPECT_EQ(window->Type(), B_FLOATING_WINDOW);
		EXPECT_TRUE(window->Flags() & B_NOT_CLOSABLE);
		EXPECT_EQ(window->Frame(), BRect(150, 50, 500, 350));
		BTextView* text = dynamic_cast<BTextView*>(window->FindView("debug"));
		ASSERT_EQ(text, window->TextView());
		EXPECT_FALSE(text->IsEditable());
		EXPECT_EQ(text->ViewColor(), make_color(0, 0, 0, 255));
		BFont font;
		rgb_color color;
		text->GetFontAndColor(0, &font, &color);
		EXPECT_EQ(font.Size(), 18);
		EXPECT_EQ(color.green, 255);
		EXPECT_EQ(color.red, 0);
		// AddLog puts in no separator or line break of its own: "one" lands directly after the
		// ":)" of the opening text, and the line ends only where the caller passes "\n".
		window->AddLog("one");
		window->AddLog(" two\n");
		EXPECT_STREQ(text->Text(), "Debug window created, starting logging :)one two\n");
	}
	// The window has no close box to press, so the test ends it directly. Quit needs the window
	// locked and deletes it, so the pointer is dead afterwards.
	ASSERT_TRUE(window->Lock());
	window->Quit();
	application.Stop();
}

// The box asks the controller it was given; it shows what is on now.
TEST(DebugWindowTest, DumpsBox_TellsTheControllerWhatTheUserChose)
{
	RecordingApplication application;
	application.Start();
	// The switch is set before the window is built because the box takes its first value from it.
	SetLibgaduDebug(false);
	DebugWindow* window = new DebugWindow(BMessenger(&application));
	window->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	BPoint where;
	{
		BAutolock lock(window);
		EXPECT_EQ(window->DumpsBox()->Value(), B_CONTROL_OFF);
		// The point is worked out under the lock but clicked after its release, as the window's
		// thread needs that lock to handle the click.
		BRect box = window->DumpsBox()->Frame();
		where = BPoint(box.left + 8, (box.top + box.bottom) / 2);
	}
	ASSERT_EQ(WindowTesting::Click(window, where), B_OK);
	BMessage asked;
	ASSERT_TRUE(application.WaitFor(SET_PROTOCOL_DEBUG, &asked));
	EXPECT_TRUE(asked.GetBool("on", false));
	// The window only asks: the switch is the controller's to turn.
	EXPECT_FALSE(LibgaduDebug());
	ASSERT_TRUE(window->Lock());
	window->Quit();

	SetLibgaduDebug(true);
	window = new DebugWindow(BMessenger(&application));
	{
		// This window is never shown, so the box must already be right when the constructor
		// returns.
		BAutolock lock(window);
		EXPECT_EQ(window->DumpsBox()->Value(), B_CONTROL_ON);
	}
	ASSERT_TRUE(window->Lock());
	window->Quit();
	// The switch outlives the window, so it is turned off again for the tests that follow.
	SetLibgaduDebug(false);
	application.Stop();
}
