// BScrollView: the frame it builds around its target for each border and
// set of bars, the bars following a resize, and the border it draws.

#include "ControlsTesting.h"

#include <Bitmap.h>
#include <ScrollBar.h>
#include <ScrollView.h>

using namespace controls_testing;

namespace {

// Checks scroll view geometry first on views without a window, then resizing and drawing in a real
// one. The layout test computes each expected frame from the target's frame, the border width and
// the bar size, and runs once for each listed combination. The window tests share a fixture with a
// plain border and a vertical bar, whose outer lines coincide. Coordinates are inclusive, so a
// view with a width of 100 covers 101 columns.
const BRect kTargetFrame(10, 10, 110, 90);

// One combination of border and bars. The border width is stated as an expected number, not asked
// from the view, so a wrong width cannot confirm itself.
struct LayoutCase {
	const char* name;
	border_style border;
	bool horizontal;
	bool vertical;
	float borderWidth;
};

class ScrollViewLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(ScrollViewLayoutTest, FrameGrowsAroundTargetAndBarsSitBesideIt)
{
	const LayoutCase& test = GetParam();
	BView parent(BRect(0, 0, 300, 300), "parent", B_FOLLOW_NONE, 0);
	BView* target = new BView(kTargetFrame, "target", B_FOLLOW_ALL, B_WILL_DRAW);
	// The target already has a parent when it is wrapped. The scroll view takes it over as its own
	// child and settles around the place where it was.
	parent.AddChild(target);
	auto* scrollView = new BScrollView("scroll", target, B_FOLLOW_ALL, 0, test.horizontal,
		test.vertical, test.border);
	parent.AddChild(scrollView);

	float b = test.borderWidth;
	// The bar's outer line lies on the border's outer line when there is one.
	float overlap = test.border == B_NO_BORDER ? 0 : 1;
	// A bar of width 14 covers 15 columns and shares one with a border. For the plain vertical
	// case the right edge is 110 + 1 + 14 = 125; without a border it is 110 + 0 + 15, also 125.
	float barSpace = B_V_SCROLL_BAR_WIDTH + 1 - overlap;
	BRect expected(kTargetFrame.left - b, kTargetFrame.top - b,
		kTargetFrame.right + b + (test.vertical ? barSpace : 0),
		kTargetFrame.bottom + b + (test.horizontal ? barSpace : 0));
	EXPECT_EQ(scrollView->Frame(), expected);
	EXPECT_EQ(target->Parent(), scrollView);
	EXPECT_EQ(target->Frame(), BRect(b, b, b + kTargetFrame.Width(), b + kTargetFrame.Height()));

	BRect bounds = scrollView->Bounds();
	BScrollBar* vertical = scrollView->ScrollBar(B_VERTICAL);
	BScrollBar* horizontal = scrollView->ScrollBar(B_HORIZONTAL);
	// Must stay ahead of the blocks below: it fails both for a missing bar and for one that was
	// not asked for.
	ASSERT_EQ(vertical != nullptr, test.vertical);
	ASSERT_EQ(horizontal != nullptr, test.horizontal);
	if (vertical != nullptr) {
		EXPECT_EQ(vertical->Target(), target);
		EXPECT_EQ(target->ScrollBar(B_VERTICAL), vertical);
		EXPECT_EQ(vertical->Orientation(), B_VERTICAL);
		EXPECT_EQ(vertical->Frame().Width(), B_V_SCROLL_BAR_WIDTH);
		EXPECT_EQ(vertical->Frame().left, target->Frame().right + 1);
		// With a fancy border the scroll view's right edge is 118 in its own coordinates and the
		// bar ends at 117, under the inner of the two border lines.
		EXPECT_EQ(vertical->Frame().right, bounds.right - b + overlap);
		EXPECT_EQ(vertical->Frame().top, b - overlap);
		// A lone bar runs down to the border. With both bars it stops level with the target, which
		// leaves the corner between them free.
		if (horizontal == nullptr)
			EXPECT_EQ(vertical->Frame().bottom, bounds.bottom - b + overlap);
		else
			EXPECT_EQ(vertical->Frame().bottom, target->Frame().bottom);
	}
	if (horizontal != nullptr) {
		EXPECT_EQ(horizontal->Target(), target);
		EXPECT_EQ(target->ScrollBar(B_HORIZONTAL), horizontal);
		EXPECT_EQ(horizontal->Frame().Height(), B_H_SCROLL_BAR_HEIGHT);
		EXPECT_EQ(horizontal->Frame().top, target->Frame().bottom + 1);
		EXPECT_EQ(horizontal->Frame().bottom, bounds.bottom - b + overlap);
		EXPECT_EQ(horizontal->Frame().left, b - overlap);
	}
}

// The function at the end supplies the test name suffixes, so the case names must be unique and
// contain no spaces or punctuation that gtest rejects.
INSTANTIATE_TEST_SUITE_P(Borders, ScrollViewLayoutTest,
	testing::Values(LayoutCase{"plain_vertical", B_PLAIN_BORDER, false, true, 1},
		LayoutCase{"fancy_vertical", B_FANCY_BORDER, false, true, 2},
		LayoutCase{"none_vertical", B_NO_BORDER, false, true, 0},
		LayoutCase{"plain_both", B_PLAIN_BORDER, true, true, 1},
		LayoutCase{"fancy_horizontal", B_FANCY_BORDER, true, false, 2},
		LayoutCase{"none_none", B_NO_BORDER, false, false, 0}),
	[](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

class ScrollViewTest : public ControlsTest {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 300, 250),
			"scroll", B_ASYNCHRONOUS_CONTROLS);
		fHandle.reset(fWindow);
		// The window is 200 wide. The target's right edge at 186, plus 1 for the border and 14 for
		// the bar, puts the scroll view's right edge at 201, and its bottom is 140 + 1 = 141.
		fTarget = new BView(BRect(0, 0, 200 - 14, 140), "content", B_FOLLOW_ALL, B_WILL_DRAW);
		// A known white gives the drawing test a sure colour just inside the border.
		fTarget->SetViewColor(255, 255, 255);
		fScrollView = new BScrollView("scroll", fTarget, B_FOLLOW_ALL, 0, false, true,
			B_PLAIN_BORDER);
		fWindow->AddChild(fScrollView);
	}

	void TearDown() override { fHandle.reset(); }

	rgb_color PixelAt(BBitmap* frame, float x, float y)
	{
		// Callers pass window coordinates, and the capture may have more pixels than the window
		// has units.
		float scale = (frame->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
		return WindowTesting::PixelAt(frame, static_cast<int32>(x * scale),
			static_cast<int32>(y * scale));
	}

	RecordingWindow* fWindow = nullptr;
	BView* fTarget = nullptr;
	BScrollView* fScrollView = nullptr;
	WindowHandle<RecordingWindow> fHandle;
};

TEST_F(ScrollViewTest, WindowResize_BarFollowsTheRightEdgeAndTargetGrows)
{
	ShowAndWait(fWindow);
	// The window grows by 100 and 50, and with B_FOLLOW_ALL the scroll view grows as much: its
	// right edge goes from 201 to 301.
	ASSERT_EQ(WindowTesting::UserResize(fWindow, 300, 200), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	ASSERT_TRUE(fWindow->Lock());
	BRect bounds = fScrollView->Bounds();
	BScrollBar* bar = fScrollView->ScrollBar(B_VERTICAL);
	EXPECT_EQ(fScrollView->Frame().right, 301);
	EXPECT_EQ(bar->Frame().right, bounds.right);
	EXPECT_EQ(bar->Frame().bottom, bounds.bottom);
	EXPECT_EQ(fTarget->Frame().right, bar->Frame().left - 1);
	EXPECT_EQ(fTarget->Frame().bottom, bounds.bottom - 1);
	fWindow->Unlock();
}

TEST_F(ScrollViewTest, Border_IsDrawnPlainOrHighlighted)
{
	ShowAndWait(fWindow);
	// The scroll view reaches one pixel past the window's top, left and
	// right; its bottom line is inside, at 141.
	std::unique_ptr<BBitmap> plain(WindowTesting::Capture(fWindow));
	ASSERT_NE(plain, nullptr);
	rgb_color line = PixelAt(plain.get(), 60, 141);
	rgb_color inside = PixelAt(plain.get(), 60, 140);
	EXPECT_EQ(inside, make_color(255, 255, 255));
	// Equal red and blue make the plain line neutral, and below 200 it stands out from the white
	// inside.
	EXPECT_LT(line.red, 200);
	EXPECT_EQ(line.red, line.blue);

	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fScrollView->SetBorderHighlighted(true), B_OK);
	EXPECT_TRUE(fScrollView->IsBorderHighlighted());
	fWindow->Unlock();
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	std::unique_ptr<BBitmap> highlighted(WindowTesting::Capture(fWindow));
	ASSERT_NE(highlighted, nullptr);
	rgb_color accent = PixelAt(highlighted.get(), 60, 141);
	EXPECT_GT(accent.blue, accent.red + 40);
	// Along the bar too, where the bar's own line lies under the border.
	rgb_color barEdge = PixelAt(highlighted.get(), 196, 141);
	EXPECT_EQ(barEdge, accent);
}

TEST_F(ScrollViewTest, SetBorder_RefitsTheTarget)
{
	ASSERT_TRUE(fWindow->Lock());
	BRect before = fScrollView->Frame();
	fScrollView->SetBorder(B_FANCY_BORDER);
	EXPECT_EQ(fScrollView->Border(), B_FANCY_BORDER);
	// The outer frame stays put, so the second border line takes its room from the target, whose
	// corner moves from 1 to 2.
	EXPECT_EQ(fScrollView->Frame(), before);
	EXPECT_EQ(fTarget->Frame().LeftTop(), BPoint(2, 2));
	EXPECT_EQ(fScrollView->ScrollBar(B_VERTICAL)->Frame().right,
		fScrollView->Bounds().right - 1);
	fScrollView->SetBorder(B_NO_BORDER);
	EXPECT_EQ(fTarget->Frame().LeftTop(), BPoint(0, 0));
	// Without a border there is nothing to highlight, and the call has to say so.
	EXPECT_EQ(fScrollView->SetBorderHighlighted(true), B_ERROR);
	fWindow->Unlock();
}

}  // namespace
