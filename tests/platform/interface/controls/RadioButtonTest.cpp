// BRadioButton groups on the offscreen display: radio buttons under one
// parent stay exclusive, whether switched by clicks, keys or the program.

#include "ControlsTesting.h"

#include <Bitmap.h>
#include <Box.h>
#include <RadioButton.h>

#include <string>

using namespace controls_testing;

namespace {

// Builds a window with two sets of radio buttons, acts on it from the test's thread and compares
// the whole on/off pattern after each action. Every button carries an "index" in its message,
// which tells the tests who sent what they find in the window's log. Views are touched under the
// window's lock, while simulated input is sent without it, because the window's own thread has to
// handle it. The tests start from the pattern "100" "01".
constexpr uint32 kChosen = 'radi';

class RadioButtonTest : public ControlsTest {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 420, 300));
		fHandle.reset(fWindow);
		// Two groups: three buttons in a box, two at the window's top level.
		fBox = new BBox(BRect(10, 10, 160, 120), "group");
		fWindow->AddChild(fBox);
		// Indexes 0 to 2 mark the boxed buttons and 10 and 11 the top level ones, so a logged
		// message names both group and button.
		for (int32 i = 0; i < 3; i++) {
			BMessage* message = new BMessage(kChosen);
			message->AddInt32("index", i);
			std::string name = "boxed " + std::to_string(i);
			fBoxed[i] = new BRadioButton(BRect(10, 10 + 30 * i, 140, 30 + 30 * i),
				name.c_str(), name.c_str(), message);
			fBox->AddChild(fBoxed[i]);
		}
		for (int32 i = 0; i < 2; i++) {
			BMessage* message = new BMessage(kChosen);
			message->AddInt32("index", 10 + i);
			std::string name = "top " + std::to_string(i);
			fTop[i] = new BRadioButton(BRect(180, 20 + 30 * i, 300, 40 + 30 * i),
				name.c_str(), name.c_str(), message);
			fWindow->AddChild(fTop[i]);
		}
		// One button of each group is on from the start. Setting the value from the program sends
		// no message, so the log is still empty when a test begins.
		fBoxed[0]->SetValue(B_CONTROL_ON);
		fTop[1]->SetValue(B_CONTROL_ON);
	}

	void TearDown() override { fHandle.reset(); }

	// Which of the box's buttons are on, as "010".
	std::string BoxedState()
	{
		// The result has five digits: three for the box, then two for the top level. The expected
		// "010" "01" is a single literal, "01001", split only to show the groups.
		std::string state;
		// EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
		// returns void.
		EXPECT_TRUE(fWindow->Lock());
		for (BRadioButton* radio : fBoxed)
			state += radio->Value() == B_CONTROL_ON ? '1' : '0';
		for (BRadioButton* radio : fTop)
			state += radio->Value() == B_CONTROL_ON ? '1' : '0';
		fWindow->Unlock();
		return state;
	}

	RecordingWindow* fWindow = nullptr;
	BBox* fBox = nullptr;
	BRadioButton* fBoxed[3] = {};
	BRadioButton* fTop[2] = {};
	WindowHandle<RecordingWindow> fHandle;
};

TEST_F(RadioButtonTest, Clicks_KeepEachGroupExclusive)
{
	ShowAndWait(fWindow);
	EXPECT_EQ(BoxedState(), "100" "01");

	// The rows run in order on the same window, so each expected state builds on the click before
	// it.
	struct Click {
		const char* name;
		bool boxed;
		int32 index;
		const char* expectedState;
	} clicks[] = {
		{"third in the box", true, 2, "001" "01"},
		{"second in the box", true, 1, "010" "01"},
		{"the one already on", true, 1, "010" "01"},
		{"first at the top level", false, 0, "010" "10"},
	};
	int32 sent = 0;
	for (const Click& click : clicks) {
		SCOPED_TRACE(click.name);
		BRadioButton* radio = click.boxed ? fBoxed[click.index] : fTop[click.index];
		ASSERT_EQ(WindowTesting::Click(fWindow, CenterOf(radio)), B_OK);
		// The counter asks for the next message in turn. The third click hits a button that is
		// already on and must still produce a message of its own, though the state stays the same.
		auto message = fWindow->Log().WaitFor(kChosen, sent++);
		ASSERT_NE(message, nullptr);
		EXPECT_EQ(message->GetInt32("index", -1), click.index + (click.boxed ? 0 : 10));
		void* source = nullptr;
		message->FindPointer("source", &source);
		EXPECT_EQ(source, radio);
		EXPECT_EQ(BoxedState(), click.expectedState);
	}
}

TEST_F(RadioButtonTest, SetValueOn_TurnsSiblingsOffWithoutInvoking)
{
	ShowAndWait(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	fBoxed[2]->SetValue(B_CONTROL_ON);
	fWindow->Unlock();
	EXPECT_EQ(BoxedState(), "001" "01");

	// Turning the one that is on off leaves the group with none on.
	ASSERT_TRUE(fWindow->Lock());
	fBoxed[2]->SetValue(B_CONTROL_OFF);
	fWindow->Unlock();
	EXPECT_EQ(BoxedState(), "000" "01");

	// A message sent by mistake could still be on its way, so the queue has to drain before a
	// count of zero means anything.
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(fWindow->Log().Count(kChosen), 0);
}

TEST_F(RadioButtonTest, AddedWhileOn_TurnsTheGroupOff)
{
	ShowAndWait(fWindow);
	// Switched on while it has no parent, so there are no siblings to turn off yet. That has to
	// happen when it joins the box.
	BRadioButton* late = new BRadioButton(BRect(10, 95, 140, 110), "late", "Late", nullptr);
	late->SetValue(B_CONTROL_ON);
	ASSERT_TRUE(fWindow->Lock());
	fBox->AddChild(late);
	EXPECT_EQ(late->Value(), B_CONTROL_ON);
	fWindow->Unlock();
	EXPECT_EQ(BoxedState(), "000" "01");
}

TEST_F(RadioButtonTest, SpaceOnFocused_SwitchesItOn_DisabledOnesStayOff)
{
	fBoxed[1]->SetEnabled(false);
	ShowAndWait(fWindow);
	ASSERT_EQ(WindowTesting::Click(fWindow, CenterOf(fBoxed[1])), B_OK);
	// A click on a disabled button gives no message to wait for, so the test waits for the window
	// to go idle instead.
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(BoxedState(), "100" "01");

	ASSERT_TRUE(fWindow->Lock());
	fBoxed[2]->MakeFocus(true);
	fWindow->Unlock();
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, " "), B_OK);
	auto message = fWindow->Log().WaitFor(kChosen);
	ASSERT_NE(message, nullptr);
	EXPECT_EQ(message->GetInt32("index", -1), 2);
	EXPECT_EQ(BoxedState(), "001" "01");
}

TEST_F(RadioButtonTest, MarkOfTheButtonThatIsOn_IsDrawnInTheAccentColour)
{
	ShowAndWait(fWindow);
	std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
	ASSERT_NE(frame, nullptr);
	// Bitmap pixels per window unit. Width() is right minus left, one less than the number of
	// columns, hence the + 1: a window 321 columns wide captured into 642 gives 2.
	float scale = (frame->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
	// Count blue pixels in the left 20 pixels of each button (its mark).
	auto bluePixels = [&](BRadioButton* radio) {
		EXPECT_TRUE(fWindow->Lock());
		// Bounds() is in the button's own coordinates and the boxed buttons sit one level deeper,
		// so the way to window coordinates goes through the screen.
		BRect mark = radio->ConvertToScreen(radio->Bounds());
		mark = fWindow->ConvertFromScreen(mark);
		fWindow->Unlock();
		int32 count = 0;
		for (float y = mark.top; y <= mark.bottom; y++) {
			for (float x = mark.left; x < mark.left + 20; x++) {
				rgb_color pixel = WindowTesting::PixelAt(frame.get(),
					static_cast<int32>(x * scale), static_cast<int32>(y * scale));
				// Greys have equal channels and do not count. The sum is computed as int, so
				// adding 40 to a bright red cannot wrap around.
				count += pixel.blue > pixel.red + 40 ? 1 : 0;
			}
		}
		return count;
	};
	EXPECT_GT(bluePixels(fBoxed[0]), 20);
	EXPECT_EQ(bluePixels(fBoxed[1]), 0);
	EXPECT_EQ(bluePixels(fBoxed[2]), 0);
}

}  // namespace
