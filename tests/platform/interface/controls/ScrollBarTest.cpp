// BScrollBar on the offscreen display: value, range and proportion, the
// target scrolling with the value and the value following the target, and
// the input: arrows, trough, thumb dragging, holding, the wheel.

#include "ControlsTesting.h"

#include <Bitmap.h>
#include <ScrollBar.h>

#include <cmath>

using namespace controls_testing;

namespace {

// Checks that a bar's value and its target's scroll position stay equal, whichever of the two
// moves first. The fixture puts a 201 pixel high target beside a bar with a range of 800, a
// proportion of 0.2 and steps of 10 and 100, and the expected numbers derive from these. Changes
// made by the program are checked under the window's lock. Simulated input is sent without the
// lock and followed by a wait, since the window's thread handles it.
constexpr float kRange = 800.0f;
constexpr float kSmallStep = 10.0f;
constexpr float kLargeStep = 100.0f;

// Records every value it is told about.
class RecordingScrollBar : public BScrollBar {
public:
	RecordingScrollBar(BRect frame, BView* target)
		: BScrollBar(frame, "bar", target, 0, kRange, B_VERTICAL)
	{
	}

	void ValueChanged(float newValue) override
	{
		// Called on the window's thread while the test reads from its own, so the list is changed
		// only through the Watched wrapper, which also lets a test wait for a value.
		fValues.Update([&](std::vector<float>& values) { values.push_back(newValue); });
		// The base class still gets the call, so recording does not replace its handling of the
		// change.
		BScrollBar::ValueChanged(newValue);
	}

	testing_support::Watched<std::vector<float>> fValues;
};

class ScrollBarTest : public ControlsTest {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 320, 320));
		fHandle.reset(fWindow);
		fTarget = new BView(BRect(0, 0, 200, 200), "content", B_FOLLOW_NONE, B_WILL_DRAW);
		fWindow->AddChild(fTarget);
		// The target's last column is 200, so the bar starts at 201. It is 14 wide, which makes
		// 208, the x used for input, its middle.
		fBar = new RecordingScrollBar(BRect(201, 0, 201 + B_V_SCROLL_BAR_WIDTH, 200), fTarget);
		fBar->SetProportion(0.2f);
		fBar->SetSteps(kSmallStep, kLargeStep);
		fWindow->AddChild(fBar);
	}

	void TearDown() override { fHandle.reset(); }

	float Value()
	{
		// Takes the lock itself, so a test can call it between simulated events without locking.
		EXPECT_TRUE(fWindow->Lock());
		float value = fBar->Value();
		fWindow->Unlock();
		return value;
	}

	float TargetTop()
	{
		EXPECT_TRUE(fWindow->Lock());
		float top = fTarget->Bounds().top;
		fWindow->Unlock();
		return top;
	}

	// Window coordinates of a point of the bar, `along` pixels from its top.
	BPoint OnBar(float along) { return BPoint(208, along); }

	RecordingWindow* fWindow = nullptr;
	BView* fTarget = nullptr;
	RecordingScrollBar* fBar = nullptr;
	WindowHandle<RecordingWindow> fHandle;
};

TEST_F(ScrollBarTest, SetValue_IsClampedAndScrollsTheTarget)
{
	ShowAndWait(fWindow);
	// The range is 0 to 800: -50 ends at 0 and 5000 at 800. The value 33.4 becomes 33, because the
	// bar keeps whole numbers.
	struct Case {
		float value;
		float expected;
	} cases[] = {{250, 250}, {-50, 0}, {5000, kRange}, {33.4f, 33}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.value);
		ASSERT_TRUE(fWindow->Lock());
		fBar->SetValue(test.value);
		fWindow->Unlock();
		EXPECT_EQ(Value(), test.expected);
		EXPECT_EQ(TargetTop(), test.expected);
	}
}

TEST_F(ScrollBarTest, RangeProportionAndSteps_AreKeptInBounds)
{
	ASSERT_TRUE(fWindow->Lock());
	// 700 lies outside the new range of 0 to 400, so narrowing the range has to pull both the
	// value and the target back to 400.
	fBar->SetValue(700);
	fBar->SetRange(0, 400);
	EXPECT_EQ(fBar->Value(), 400);
	EXPECT_EQ(fTarget->Bounds().top, 400);
	// A maximum below the minimum is raised to it. The range becomes 50 to 50, and the value has
	// nowhere to go but 50.
	fBar->SetRange(50, 10);
	float min = -1;
	float max = -1;
	fBar->GetRange(&min, &max);
	EXPECT_EQ(min, 50);
	EXPECT_EQ(max, 50);
	EXPECT_EQ(fBar->Value(), 50);

	fBar->SetProportion(1.7f);
	EXPECT_EQ(fBar->Proportion(), 1.0f);
	fBar->SetProportion(-1);
	EXPECT_EQ(fBar->Proportion(), 0.0f);
	// NaN fails every comparison, so clamping with less-than and greater-than alone would let it
	// through.
	fBar->SetProportion(NAN);
	EXPECT_EQ(fBar->Proportion(), 0.0f);

	// Each step is bounded separately: -3 becomes 0 while 20 is kept.
	fBar->SetSteps(-3, 20);
	float smallStep = -1;
	float largeStep = -1;
	fBar->GetSteps(&smallStep, &largeStep);
	EXPECT_EQ(smallStep, 0);
	EXPECT_EQ(largeStep, 20);
	fWindow->Unlock();
}

TEST_F(ScrollBarTest, TargetScrolledElsewhere_MovesTheValue)
{
	ShowAndWait(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	// The lock stays held between scrolling and checking, so the bar has to follow within the call
	// and not by a later message.
	fTarget->ScrollTo(0, 250);
	EXPECT_EQ(fBar->Value(), 250);
	// Beyond the range, the bar pulls the target back.
	fTarget->ScrollTo(0, 2000);
	EXPECT_EQ(fBar->Value(), kRange);
	EXPECT_EQ(fTarget->Bounds().top, kRange);
	// The other axis is none of a vertical bar's business.
	fTarget->ScrollTo(40, kRange);
	EXPECT_EQ(fBar->Value(), kRange);
	EXPECT_EQ(fTarget->Bounds().left, 40);
	fWindow->Unlock();
}

TEST_F(ScrollBarTest, ArrowsAndTrough_StepTheValue)
{
	ShowAndWait(fWindow);
	// Each row starts from the value the previous one left. At 110 the thumb begins about 19
	// pixels into the trough (110 / 800 of 137), near 34, so a click at 17 lies above it and goes
	// back by one large step to 10.
	struct Click {
		const char* name;
		float along;
		float expected;
	} clicks[] = {
		{"down arrow", 195, 10},
		{"down arrow again", 195, 20},
		{"up arrow", 5, 10},
		{"trough below the thumb", 150, 110},
		{"trough above the thumb", 17, 10},
		{"up arrow at the start", 5, 0},
		{"up arrow below zero", 5, 0},
	};
	for (const Click& click : clicks) {
		SCOPED_TRACE(click.name);
		ASSERT_EQ(WindowTesting::Click(fWindow, OnBar(click.along)), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		EXPECT_EQ(Value(), click.expected);
		EXPECT_EQ(TargetTop(), click.expected);
	}
}

TEST_F(ScrollBarTest, HeldArrow_RepeatsUntilReleased)
{
	ShowAndWait(fWindow);
	ASSERT_EQ(WindowTesting::MouseDown(fWindow, OnBar(195)), B_OK);
	// Waits for the fifth step, value 50, instead of sleeping for a guessed time, so the repeat
	// rate does not matter.
	ASSERT_TRUE(fBar->fValues.WaitFor([](const std::vector<float>& values) {
		return !values.empty() && values.back() >= 5 * kSmallStep;
	}));
	ASSERT_EQ(WindowTesting::MouseUp(fWindow, OnBar(195)), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	float released = Value();
	// Every step was one small step.
	std::vector<float> values = fBar->fValues.Get();
	// The values must read 10, 20, 30 and so on. A skipped, doubled or reversed step breaks the
	// sequence at its index.
	for (size_t i = 0; i < values.size(); i++)
		EXPECT_EQ(values[i], kSmallStep * static_cast<float>(i + 1));
	// A repeat that outlived the release would get 0.2 seconds to change the value again.
	snooze(200000);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(Value(), released);
}

TEST_F(ScrollBarTest, DraggingTheThumb_MapsThePointerToTheValue)
{
	ShowAndWait(fWindow);
	// Trough from 15 to 186 (171 pixels); the thumb 34 long; 137 pixels of
	// travel for a range of 800: 50 pixels are 292 (291.97), 100 are 584
	// (583.94), the whole travel is the end of the range.
	BPoint grab = OnBar(15 + 17);
	// At value 0 the thumb starts at 15, so 32 is its middle.
	ASSERT_EQ(WindowTesting::MouseDown(fWindow, grab), B_OK);
	// Offsets count from the grab point, not from the previous move. The last two leave the
	// window, at y 432 and -68, and the drag must still follow and stop at the ends of the range.
	struct Move {
		float by;
		float expected;
	} moves[] = {
		{50, 292},
		{100, 584},
		{137, kRange},
		{400, kRange},
		{-100, 0},
	};
	for (const Move& move : moves) {
		SCOPED_TRACE(move.by);
		ASSERT_EQ(WindowTesting::MouseMove(fWindow, BPoint(grab.x, grab.y + move.by),
			B_PRIMARY_MOUSE_BUTTON), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		EXPECT_EQ(Value(), move.expected);
		EXPECT_EQ(TargetTop(), Value());
	}
	ASSERT_EQ(WindowTesting::MouseUp(fWindow, grab), B_OK);
}

TEST_F(ScrollBarTest, Wheel_OverTargetOrBar_MovesThreeStepsANotch)
{
	ShowAndWait(fWindow);
	// Two notches of three small steps of 10 give 60. One notch back, this time over the bar,
	// leaves 30.
	ASSERT_EQ(WindowTesting::Wheel(fWindow, BPoint(100, 100), 0, 2), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(Value(), 2 * 3 * kSmallStep);
	EXPECT_EQ(TargetTop(), 2 * 3 * kSmallStep);
	ASSERT_EQ(WindowTesting::Wheel(fWindow, OnBar(100), 0, -1), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(Value(), 3 * kSmallStep);
}

TEST_F(ScrollBarTest, TargetDeletedFirst_IsForgottenByTheBar)
{
	ShowAndWait(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	// Removing the view first takes it away from the window, which would otherwise delete it too.
	fWindow->RemoveChild(fTarget);
	delete fTarget;
	fTarget = nullptr;
	EXPECT_EQ(fBar->Target(), nullptr);
	// Still works, with nothing to scroll.
	fBar->SetValue(300);
	EXPECT_EQ(fBar->Value(), 300);
	fWindow->Unlock();
	EXPECT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
}

TEST_F(ScrollBarTest, EmptyRange_DisablesTheBar)
{
	fBar->SetRange(0, 0);
	ShowAndWait(fWindow);
	ASSERT_EQ(WindowTesting::Click(fWindow, OnBar(195)), B_OK);
	ASSERT_EQ(WindowTesting::Wheel(fWindow, BPoint(100, 100), 0, 2), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(Value(), 0);
	// Looking at the value alone would miss a change reported with the same 0, so the record
	// itself must be empty.
	EXPECT_TRUE(fBar->fValues.Get().empty());
}

// The thumb is the run of pixels in the bar's middle column that differ
// from the trough; its length follows the proportion.
TEST_F(ScrollBarTest, ThumbLength_FollowsTheProportion)
{
	ShowAndWait(fWindow);
	auto thumbLength = [&]() {
		std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
		EXPECT_NE(frame, nullptr);
		float scale = (frame->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
		// The reference colour is read in this column at 184, near the lower end of the trough.
		// The value is 0, so the thumb lies at the top and even at proportion 0.5 ends near 101,
		// well clear of it.
		int32 x = static_cast<int32>(208 * scale);
		// A trough pixel just below the up arrow's frame, where no thumb is.
		rgb_color trough = WindowTesting::PixelAt(frame.get(), x,
			static_cast<int32>(184 * scale));
		int32 count = 0;
		// Rows 16 to 184 stay inside the trough, so the arrows are not counted. Dividing by the
		// scale turns bitmap rows back into window units.
		for (int32 y = static_cast<int32>(16 * scale); y < 185 * scale; y++)
			count += WindowTesting::PixelAt(frame.get(), x, y) != trough ? 1 : 0;
		return count / scale;
	};
	struct Case {
		float proportion;
	} cases[] = {{0.2f}, {0.5f}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.proportion);
		ASSERT_TRUE(fWindow->Lock());
		fBar->SetProportion(test.proportion);
		fWindow->Unlock();
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		// The trough is 171 pixels long, so about 34 are expected for 0.2 and 86 for 0.5. The
		// tolerance of 3 leaves room for the thumb's outline and rounding.
		EXPECT_NEAR(thumbLength(), 171 * test.proportion, 3.0f);
	}
}

}  // namespace
