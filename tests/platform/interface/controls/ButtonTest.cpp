// BButton on the offscreen display: clicks, press tracking, the keyboard,
// the default button and what invoking sends.

#include "ControlsTesting.h"

#include <Bitmap.h>
#include <Button.h>
#include <OS.h>

using namespace controls_testing;

namespace {

// Drives a pair of buttons in a window with injected input and checks what comes out. The fixture
// builds a fresh window for each test, and the two buttons' messages have different codes, so a
// count in a log tells which button fired. Messages are looked up in the window's own log, or in a
// recorder's when a test has set a target. Button state is read under the window's lock once the
// window is shown, and drawing is judged by comparing pixels of captured frames. Because input is
// handled on the window's thread, the tests wait for a message or for idle before they look.
constexpr uint32 kFirst = 'btn1';
constexpr uint32 kSecond = 'btn2';

class ButtonTest : public ControlsTest {
protected:
	// Leaves the window hidden, so that a test can set targets, the default button or the enabled
	// state first and then call Show().
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 400, 250));
		// The handle owns the window from here on. The buttons become its children and go with it,
		// so none of the raw pointers may be used after TearDown().
		fHandle.reset(fWindow);
		fFirst = new BButton(BRect(20, 20, 120, 44), "first", "First", new BMessage(kFirst));
		fSecond = new BButton(BRect(140, 20, 240, 44), "second", "Second",
			new BMessage(kSecond));
		fWindow->AddChild(fFirst);
		fWindow->AddChild(fSecond);
	}

	void TearDown() override { fHandle.reset(); }

	void Show() { ShowAndWait(fWindow); }

	RecordingWindow* fWindow = nullptr;
	BButton* fFirst = nullptr;
	BButton* fSecond = nullptr;
	WindowHandle<RecordingWindow> fHandle;
};

TEST_F(ButtonTest, Click_PostsCopyWithWhenAndSourceToTarget)
{
	auto recorder = MessageRecorder::Start();
	fFirst->Message()->AddString("kept", "as given");
	ASSERT_EQ(fFirst->SetTarget(recorder.get()), B_OK);
	Show();

	// The clock is read before the click and again after the message has arrived, so "when" must
	// fall between the two readings.
	bigtime_t before = system_time();
	ASSERT_EQ(WindowTesting::Click(fWindow, CenterOf(fFirst)), B_OK);
	auto message = recorder->Log().WaitFor(kFirst);
	bigtime_t after = system_time();
	ASSERT_NE(message, nullptr);

	void* source = nullptr;
	ASSERT_EQ(message->FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, fFirst);
	int64 when = 0;
	ASSERT_EQ(message->FindInt64("when", &when), B_OK);
	EXPECT_GE(when, before);
	EXPECT_LE(when, after);
	EXPECT_STREQ(message->GetString("kept"), "as given");
	// The button's own message is untouched.
	EXPECT_FALSE(fFirst->Message()->HasInt64("when"));
	// Nothing reached the window, and the other button sent nothing.
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(fWindow->Log().Count(kFirst), 0);
	EXPECT_EQ(recorder->Log().Count(kSecond), 0);
}

// SetTarget() is not called here: attaching a control to a window makes that window its target, so
// the message turns up in the window's own log.
TEST_F(ButtonTest, WithoutTarget_MessageGoesToItsWindow)
{
	Show();
	ASSERT_EQ(WindowTesting::Click(fWindow, CenterOf(fSecond)), B_OK);
	auto message = fWindow->Log().WaitFor(kSecond);
	ASSERT_NE(message, nullptr);
	void* source = nullptr;
	message->FindPointer("source", &source);
	EXPECT_EQ(source, fSecond);
}

// Press inside, then moves with the button held, then the release: only a
// release inside invokes, and the face shows the press only while the
// pointer is over the button.
TEST_F(ButtonTest, PressTracking_InvokesOnlyWhenReleasedInside)
{
	Show();
	BPoint inside = CenterOf(fFirst);
	// Straight below the button and still in the window: the frame given to the button ends at y
	// 44, and the window is 150 high.
	BPoint outside(inside.x, 120);

	struct Case {
		const char* name;
		bool returnInside;
		int32 expectedMessages;
	} cases[] = {
		{"released outside", false, 0},
		{"moved out and back in", true, 1},
	};
	// The log is not cleared between the cases, so the expected count is a running total: 0 after
	// the first case, 1 after the second.
	int32 sent = 0;
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		ASSERT_EQ(WindowTesting::MouseMove(fWindow, inside), B_OK);
		ASSERT_EQ(WindowTesting::MouseDown(fWindow, inside), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		ASSERT_TRUE(fWindow->Lock());
		EXPECT_EQ(fFirst->Value(), B_CONTROL_ON);
		fWindow->Unlock();

		// The move names the primary button as still held, so that it continues the press instead
		// of being a plain move of the pointer.
		ASSERT_EQ(WindowTesting::MouseMove(fWindow, outside, B_PRIMARY_MOUSE_BUTTON), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		ASSERT_TRUE(fWindow->Lock());
		EXPECT_EQ(fFirst->Value(), B_CONTROL_OFF);
		fWindow->Unlock();

		BPoint release = outside;
		if (test.returnInside) {
			ASSERT_EQ(WindowTesting::MouseMove(fWindow, inside, B_PRIMARY_MOUSE_BUTTON), B_OK);
			release = inside;
		}
		ASSERT_EQ(WindowTesting::MouseUp(fWindow, release), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		sent += test.expectedMessages;
		EXPECT_EQ(fWindow->Log().Count(kFirst), sent);
		ASSERT_TRUE(fWindow->Lock());
		EXPECT_EQ(fFirst->Value(), B_CONTROL_OFF);
		fWindow->Unlock();
	}
}

TEST_F(ButtonTest, PressedFace_IsDrawnDarkerThanReleased)
{
	Show();
	BPoint center = CenterOf(fFirst);
	// A point of the face left of the label.
	BPoint face(fFirst->Frame().left + 6, center.y);

	// Taken before this test moves the pointer onto the button, so it shows the plain face that
	// the last frame has to match exactly.
	std::unique_ptr<BBitmap> released(WindowTesting::Capture(fWindow));
	ASSERT_NE(released, nullptr);
	ASSERT_EQ(WindowTesting::MouseMove(fWindow, center), B_OK);
	ASSERT_EQ(WindowTesting::MouseDown(fWindow, center), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	std::unique_ptr<BBitmap> pressed(WindowTesting::Capture(fWindow));
	ASSERT_NE(pressed, nullptr);
	ASSERT_EQ(WindowTesting::MouseUp(fWindow, center), B_OK);
	// Away from the button, which is lighter while the pointer is over it.
	ASSERT_EQ(WindowTesting::MouseMove(fWindow, BPoint(center.x, 120)), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	std::unique_ptr<BBitmap> after(WindowTesting::Capture(fWindow));
	ASSERT_NE(after, nullptr);

	// Converts window coordinates to bitmap pixels. Width() is right minus left, one less than the
	// number of columns, hence the + 1 on both sides. A capture 602 pixels wide of this window,
	// which is 301 wide, gives 2, and the face point at x 26 is then read at pixel 52.
	float scale = (pressed->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
	int32 x = static_cast<int32>(face.x * scale);
	int32 y = static_cast<int32>(face.y * scale);
	rgb_color up = WindowTesting::PixelAt(released.get(), x, y);
	rgb_color down = WindowTesting::PixelAt(pressed.get(), x, y);
	EXPECT_LT(down.red + down.green + down.blue, up.red + up.green + up.blue);
	EXPECT_EQ(WindowTesting::PixelAt(after.get(), x, y), up);
}

TEST_F(ButtonTest, Enter_InvokesDefaultButtonWhereverTheFocusIs)
{
	auto recorder = MessageRecorder::Start();
	fFirst->SetTarget(recorder.get());
	fSecond->SetTarget(recorder.get());
	fWindow->SetDefaultButton(fSecond);
	EXPECT_TRUE(fSecond->IsDefault());
	EXPECT_EQ(fWindow->DefaultButton(), fSecond);
	Show();

	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\n"), B_OK);
	ASSERT_NE(recorder->Log().WaitFor(kSecond), nullptr);

	ASSERT_TRUE(fWindow->Lock());
	// The focus goes to the button that is not the default, so that the next Enter can tell the
	// two roles apart.
	fFirst->MakeFocus(true);
	fWindow->Unlock();
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\n"), B_OK);
	// Index 1 asks for the second such message. Index 0 would be met at once by the one from the
	// first Enter and prove nothing.
	ASSERT_NE(recorder->Log().WaitFor(kSecond, 1), nullptr);
	// Space presses the button with the focus.
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, " "), B_OK);
	ASSERT_NE(recorder->Log().WaitFor(kFirst), nullptr);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(recorder->Log().Count(kFirst), 1);
	EXPECT_EQ(recorder->Log().Count(kSecond), 2);
}

TEST_F(ButtonTest, DefaultButton_MovesAndIsDrawnWithAccentFrame)
{
	fFirst->MakeDefault(true);
	Show();
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_TRUE(fFirst->IsDefault());
	// A window has one default button, so giving the role to the second must take it from the
	// first without a call on the first.
	fSecond->MakeDefault(true);
	EXPECT_FALSE(fFirst->IsDefault());
	EXPECT_TRUE(fSecond->IsDefault());
	EXPECT_EQ(fWindow->DefaultButton(), fSecond);
	fWindow->Unlock();
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);

	std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
	ASSERT_NE(frame, nullptr);
	float scale = (frame->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
	// Samples the middle of a button's left edge, where the frame is drawn. Frame() is in the
	// parent's coordinates, which serve as window coordinates here only because the buttons are
	// direct children of the window.
	auto edge = [&](BButton* button) {
		BRect rect = button->Frame();
		float y = (rect.top + rect.bottom) / 2;
		return WindowTesting::PixelAt(frame.get(), static_cast<int32>(rect.left * scale),
			static_cast<int32>(y * scale));
	};
	rgb_color plain = edge(fFirst);
	rgb_color accent = edge(fSecond);
	// The default frame is blue, the plain one grey.
	EXPECT_GT(accent.blue, accent.red + 40);
	// Red and blue nearly equal means no tint, whatever the brightness of the grey.
	EXPECT_LT(std::abs(plain.blue - plain.red), 10);

	// Enter now presses the second button.
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\n"), B_OK);
	EXPECT_NE(fWindow->Log().WaitFor(kSecond), nullptr);
	EXPECT_EQ(fWindow->Log().Count(kFirst), 0);
}

TEST_F(ButtonTest, Disabled_IgnoresClicksAndKeys)
{
	// The disabled button is also made the default, so that Enter is aimed at it and not merely at
	// nothing.
	fWindow->SetDefaultButton(fFirst);
	fFirst->SetEnabled(false);
	Show();
	ASSERT_EQ(WindowTesting::Click(fWindow, CenterOf(fFirst)), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\n"), B_OK);
	// A click on the enabled one shows that the input was handled.
	ASSERT_EQ(WindowTesting::Click(fWindow, CenterOf(fSecond)), B_OK);
	ASSERT_NE(fWindow->Log().WaitFor(kSecond), nullptr);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(fWindow->Log().Count(kFirst), 0);
}

TEST_F(ButtonTest, FrameLowerThanPreferred_GrowsToPreferredHeight)
{
	// As dialogs give it: the bottom above the top.
	BButton button(BRect(110, 170, 175, -5), "ok button", "OK", new BMessage(kFirst));
	float width = 0;
	float height = 0;
	button.GetPreferredSize(&width, &height);
	EXPECT_GT(height, 10.0f);
	EXPECT_EQ(button.Frame().top, 170.0f);
	EXPECT_EQ(button.Frame().Height(), height);
	EXPECT_EQ(button.Frame().Width(), 65.0f);

	// The preferred height is a lower limit, not a fixed size: a frame of 80 - 10 = 70 is kept and
	// not cut down.
	BButton tall(BRect(10, 10, 70, 80), "tall", "Tall", nullptr);
	EXPECT_EQ(tall.Frame().Height(), 70.0f);
}

}  // namespace
