// BBox on the offscreen display: the plain line, the etched fancy border,
// no border, and a label set into the top edge.

#include "ControlsTesting.h"

#include <Bitmap.h>
#include <Box.h>

using namespace controls_testing;

namespace {

class BoxTest : public ControlsTest {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 300, 200));
		fHandle.reset(fWindow);
		// On a panel, as boxes usually are: the etched line's light half
		// is lighter than the panel then.
		BView* panel = new BView(fWindow->Bounds(), "panel", B_FOLLOW_ALL, 0);
		panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		fWindow->AddChild(panel);
		fBox = new BBox(BRect(10, 10, 190, 90), "box");
		panel->AddChild(fBox);
	}

	void TearDown() override { fHandle.reset(); }

	std::unique_ptr<BBitmap> Capture()
	{
		EXPECT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		std::unique_ptr<BBitmap> frame(WindowTesting::Capture(fWindow));
		EXPECT_NE(frame, nullptr);
		fScale = (frame->Bounds().Width() + 1) / (fWindow->Bounds().Width() + 1);
		return frame;
	}

	rgb_color PixelAt(BBitmap* frame, float x, float y)
	{
		return WindowTesting::PixelAt(frame, static_cast<int32>(x * fScale),
			static_cast<int32>(y * fScale));
	}

	static int32 Brightness(rgb_color color) { return color.red + color.green + color.blue; }

	RecordingWindow* fWindow = nullptr;
	BBox* fBox = nullptr;
	WindowHandle<RecordingWindow> fHandle;
	float fScale = 1;
};

TEST_F(BoxTest, Borders_AreDrawnAsTheirStyleSays)
{
	ShowAndWait(fWindow);
	struct Case {
		const char* name;
		border_style border;
	} cases[] = {{"fancy", B_FANCY_BORDER}, {"plain", B_PLAIN_BORDER}, {"none", B_NO_BORDER}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		ASSERT_TRUE(fWindow->Lock());
		fBox->SetBorder(test.border);
		EXPECT_EQ(fBox->Border(), test.border);
		fWindow->Unlock();
		std::unique_ptr<BBitmap> frame = Capture();
		rgb_color panel = PixelAt(frame.get(), 100, 50);
		rgb_color outer = PixelAt(frame.get(), 10, 50);
		rgb_color inner = PixelAt(frame.get(), 11, 50);
		rgb_color bottomOuter = PixelAt(frame.get(), 100, 90);
		switch (test.border) {
			case B_FANCY_BORDER:
				// A dark line with a light one inside; at the bottom the
				// light line is outermost.
				EXPECT_LT(Brightness(outer), Brightness(panel));
				EXPECT_GT(Brightness(inner), Brightness(panel));
				EXPECT_GT(Brightness(bottomOuter), Brightness(panel));
				break;
			case B_PLAIN_BORDER:
				EXPECT_LT(Brightness(outer), Brightness(panel));
				EXPECT_EQ(inner, panel);
				EXPECT_EQ(bottomOuter, outer);
				break;
			default:
				EXPECT_EQ(outer, panel);
				EXPECT_EQ(inner, panel);
				break;
		}
	}
}

TEST_F(BoxTest, Label_SitsInAGapOfTheTopEdge)
{
	fBox->SetBorder(B_PLAIN_BORDER);
	fBox->SetLabel("Status");
	EXPECT_STREQ(fBox->Label(), "Status");
	ShowAndWait(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	float top = fBox->TopBorderOffset();
	BRect inner = fBox->InnerFrame();
	fWindow->Unlock();
	EXPECT_GT(top, 3);
	EXPECT_GT(inner.top, top);

	std::unique_ptr<BBitmap> frame = Capture();
	float lineY = 10 + top;
	rgb_color line = PixelAt(frame.get(), 180, lineY);
	rgb_color panel = PixelAt(frame.get(), 100, 50);
	EXPECT_LT(Brightness(line), Brightness(panel));
	// Where the label is, the line gives way (to text and background).
	int32 lineColoured = 0;
	for (float x = 22; x < 40; x++)
		lineColoured += PixelAt(frame.get(), x, lineY) == line ? 1 : 0;
	EXPECT_LT(lineColoured, 18);
	// The left edge starts at the line, not above it.
	EXPECT_EQ(PixelAt(frame.get(), 10, 10), panel);
	EXPECT_EQ(PixelAt(frame.get(), 10, lineY + 5), line);
}

}  // namespace
