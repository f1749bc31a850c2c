// BStringView on the offscreen display: where its text lands for each
// alignment, in which colour, and that long text stays inside.

#include "ControlsTesting.h"

#include <Bitmap.h>
#include <StringView.h>

using namespace controls_testing;

namespace {

// Finds drawn text by its colour in a capture of the window and compares its outer columns with
// the view's frame. TextExtent does the measuring for the drawing tests, which first set text,
// colour or alignment under the lock. The preferred size is checked without showing the window,
// against the view's own font measurements.
const BRect kFrame(10, 10, 290, 40);

class StringViewTest : public ControlsTest {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 400, 160));
		fHandle.reset(fWindow);
		fView = new BStringView(kFrame, "iConnStatus", "Connected");
		fWindow->AddChild(fView);
	}

	void TearDown() override { fHandle.reset(); }

	// The leftmost and rightmost columns (window coordinates) holding a pixel
	// of the text colour's hue within the view.
	void TextExtent(rgb_color color, float* left, float* right)
	{
		// Changes made just before the call must be drawn before the capture, or the old text
		// would be measured.
		ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
		ASSERT_NE(frame, nullptr);
		float scale = (frame->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
		// The corner pixel lies outside the view, which starts at 10, 10, so text cannot hide the
		// background there.
		rgb_color background = WindowTesting::PixelAt(frame.get(), 0, 0);
		*left = 1e9f;
		*right = -1e9f;
		// The extent starts out reversed, with left at 1e9 and right at -1e9. If no pixel matches
		// it stays that way, so left > right means no text.
		for (int32 y = 0; y <= frame->Bounds().IntegerHeight(); y++) {
			for (int32 x = 0; x <= frame->Bounds().IntegerWidth(); x++) {
				rgb_color pixel = WindowTesting::PixelAt(frame.get(), x, y);
				if (pixel == background)
					continue;
				// Antialiased edges blend towards the background; keep the
				// pixels that lean clearly to the text colour.
				int32 distance = std::abs(pixel.red - color.red)
					+ std::abs(pixel.green - color.green) + std::abs(pixel.blue - color.blue);
				// For black text on a grey of 200, a grey pixel of 80 is 240 from the text and 360
				// from the background and counts. One of 120 has these distances swapped and is
				// skipped.
				int32 fromBackground = std::abs(pixel.red - background.red)
					+ std::abs(pixel.green - background.green)
					+ std::abs(pixel.blue - background.blue);
				if (distance >= fromBackground)
					continue;
				// The whole window is scanned, so text drawn above or below the view fails here.
				// The columns are left to the caller.
				EXPECT_GE(y / scale, kFrame.top - 1);
				EXPECT_LE(y / scale, kFrame.bottom + 1);
				*left = std::min(*left, x / scale);
				*right = std::max(*right, x / scale);
			}
		}
	}

	RecordingWindow* fWindow = nullptr;
	BStringView* fView = nullptr;
	WindowHandle<RecordingWindow> fHandle;
};

TEST_F(StringViewTest, Alignment_PlacesTheTextInItsHighColour)
{
	const rgb_color red = make_color(200, 0, 0);
	fView->SetHighColor(red);
	ShowAndWait(fWindow);
	struct Case {
		const char* name;
		alignment align;
	} cases[] = {{"left", B_ALIGN_LEFT}, {"right", B_ALIGN_RIGHT}, {"center", B_ALIGN_CENTER}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		ASSERT_TRUE(fWindow->Lock());
		fView->SetAlignment(test.align);
		EXPECT_EQ(fView->Alignment(), test.align);
		fWindow->Unlock();
		float left;
		float right;
		TextExtent(red, &left, &right);
		ASSERT_LT(left, right);
		switch (test.align) {
			case B_ALIGN_LEFT:
				EXPECT_NEAR(left, kFrame.left, 3);
				break;
			case B_ALIGN_RIGHT:
				EXPECT_NEAR(right, kFrame.right, 3);
				break;
			default:
				// The middle of the text is compared with the middle of the view, (10 + 290) / 2 =
				// 150, so the text's width need not be known.
				EXPECT_NEAR((left + right) / 2, (kFrame.left + kFrame.right) / 2, 3);
				break;
		}
	}
}

TEST_F(StringViewTest, SetText_RedrawsAndLongTextStaysInside)
{
	ShowAndWait(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	fView->SetText("A status description far too long for the little view it is shown in");
	// Shortening affects only what is drawn; Text() still returns the full string.
	EXPECT_STREQ(fView->Text(), "A status description far too long for the little view it is "
		"shown in");
	fWindow->Unlock();
	float left;
	float right;
	TextExtent(make_color(0, 0, 0), &left, &right);
	EXPECT_NEAR(left, kFrame.left, 3);
	EXPECT_LE(right, kFrame.right + 1);
	// Near the right edge: the ellipsis.
	EXPECT_GT(right, kFrame.right - 20);

	ASSERT_TRUE(fWindow->Lock());
	// Clearing the text must also erase the old pixels. Any that remained would give an extent
	// with left below right.
	fView->SetText("");
	fWindow->Unlock();
	TextExtent(make_color(0, 0, 0), &left, &right);
	EXPECT_GT(left, right);
}

TEST_F(StringViewTest, PreferredSize_IsTheTextsWidthAndLineHeight)
{
	float width = 0;
	float height = 0;
	fView->GetPreferredSize(&width, &height);
	EXPECT_NEAR(width, fView->StringWidth("Connected"), 1);
	font_height fontHeight;
	fView->GetFontHeight(&fontHeight);
	// A view's height is one less than the rows it covers, so 1 is added before comparing with
	// ascent plus descent.
	EXPECT_NEAR(height + 1, fontHeight.ascent + fontHeight.descent, 2);
}

}  // namespace
