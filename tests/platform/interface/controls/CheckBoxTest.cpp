// BCheckBox on the offscreen display: clicks and Space toggle it and send
// the message with the new value; a press released outside changes nothing.

#include "ControlsTesting.h"

#include <Bitmap.h>
#include <CheckBox.h>

using namespace controls_testing;

namespace {

// Toggles a single check box by mouse, by keyboard and by code, and checks its value, its messages
// and its drawing. No target is set, so the messages land in the log of the window that holds the
// box. User input is expected to change the value and send a message together, while SetValue()
// changes the value alone.
constexpr uint32 kToggled = 'chkb';

class CheckBoxTest : public ControlsTest {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 300, 200));
		fHandle.reset(fWindow);
		fCheckBox = new BCheckBox(BRect(10, 10, 180, 30), "check", "Remember me",
			new BMessage(kToggled));
		fWindow->AddChild(fCheckBox);
	}

	void TearDown() override { fHandle.reset(); }

	// Takes the window's lock because the window's thread changes the value while handling input.
	// Wait for the message or for idle first, or the value may still be the one from before the
	// input.
	int32 Value()
	{
		EXPECT_TRUE(fWindow->Lock());
		int32 value = fCheckBox->Value();
		fWindow->Unlock();
		return value;
	}

	RecordingWindow* fWindow = nullptr;
	BCheckBox* fCheckBox = nullptr;
	WindowHandle<RecordingWindow> fHandle;
};

TEST_F(CheckBoxTest, ClicksAndSpace_ToggleAndInvoke)
{
	ShowAndWait(fWindow);
	BPoint label(CenterOf(fCheckBox));
	struct Step {
		const char* name;
		bool click;
		int32 expected;
	} steps[] = {
		{"click on the label", true, B_CONTROL_ON},
		{"click again", true, B_CONTROL_OFF},
		{"space", false, B_CONTROL_ON},
	};
	ASSERT_TRUE(fWindow->Lock());
	// Space goes to the view with the focus, so the last step depends on this.
	fCheckBox->MakeFocus(true);
	fWindow->Unlock();
	int32 index = 0;
	for (const Step& step : steps) {
		SCOPED_TRACE(step.name);
		if (step.click)
			ASSERT_EQ(WindowTesting::Click(fWindow, label), B_OK);
		else
			ASSERT_EQ(WindowTesting::TypeKey(fWindow, " "), B_OK);
		// Messages of earlier steps stay in the log, so the steps wait for index 0, 1 and 2 in
		// turn.
		auto message = fWindow->Log().WaitFor(kToggled, index++);
		ASSERT_NE(message, nullptr);
		EXPECT_EQ(Value(), step.expected);
		void* source = nullptr;
		message->FindPointer("source", &source);
		EXPECT_EQ(source, fCheckBox);
		EXPECT_TRUE(message->HasInt64("when"));
	}
}

TEST_F(CheckBoxTest, PressReleasedOutside_ChangesNothing)
{
	ShowAndWait(fWindow);
	BPoint inside = CenterOf(fCheckBox);
	ASSERT_EQ(WindowTesting::MouseDown(fWindow, inside), B_OK);
	// y 80 is below the box, whose frame ends at 30, but still inside the window, which is 100
	// high.
	ASSERT_EQ(WindowTesting::MouseMove(fWindow, BPoint(inside.x, 80), B_PRIMARY_MOUSE_BUTTON),
		B_OK);
	ASSERT_EQ(WindowTesting::MouseUp(fWindow, BPoint(inside.x, 80)), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(Value(), B_CONTROL_OFF);
	EXPECT_EQ(fWindow->Log().Count(kToggled), 0);
}

TEST_F(CheckBoxTest, SetValue_RedrawsTheMark)
{
	ShowAndWait(fWindow);
	std::unique_ptr<BBitmap> before(WindowTesting::Capture(fWindow));
	ASSERT_TRUE(fWindow->Lock());
	fCheckBox->SetValue(B_CONTROL_ON);
	fWindow->Unlock();
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	std::unique_ptr<BBitmap> after(WindowTesting::Capture(fWindow));
	ASSERT_NE(before, nullptr);
	ASSERT_NE(after, nullptr);
	// The loop below takes its limits from one bitmap and reads both, so they have to match in
	// size.
	ASSERT_EQ(before->BitsLength(), after->BitsLength());

	// Only the mark changed: some pixels in the left part differ, none in
	// the label's part.
	float scale = (after->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
	int32 markChanged = 0;
	int32 elsewhereChanged = 0;
	for (int32 y = 0; y <= after->Bounds().IntegerHeight(); y++) {
		for (int32 x = 0; x <= after->Bounds().IntegerWidth(); x++) {
			if (WindowTesting::PixelAt(before.get(), x, y)
				== WindowTesting::PixelAt(after.get(), x, y)) {
				continue;
			}
			// x counts bitmap pixels, so the limit is scaled too: at a scale of 2, columns 0 to 51
			// belong to the mark.
			if (x < 26 * scale)
				markChanged++;
			else
				elsewhereChanged++;
		}
	}
	EXPECT_GT(markChanged, 20);
	EXPECT_EQ(elsewhereChanged, 0);
	// Setting the value from code is not an invocation, so no message may have been sent.
	EXPECT_EQ(fWindow->Log().Count(kToggled), 0);
}

}  // namespace
