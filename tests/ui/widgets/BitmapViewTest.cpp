// BitmapView on a window of the offscreen display: the named picture centred
// at its natural size, whatever the view's size; nothing but the background
// when the name does not load.

#include "ui/widgets/BitmapView.h"
#include "ui/widgets/ResourceBitmap.h"

#include "tests/platform/interface/InterfaceTestSupport.h"

#include <File.h>
#include <Resources.h>

#include <gtest/gtest.h>


namespace {

class BitmapViewTest : public WindowFixture {
protected:
	void SetUp() override
	{
		BFile self("/proc/self/exe", B_READ_ONLY);
		ASSERT_EQ(fResources.SetTo(&self, false), B_OK);
		fLogo.reset(GetResourceBitmap(&fResources, "logo"));
		ASSERT_NE(fLogo, nullptr);
	}

	rgb_color LogoPixel(int32 x, int32 y) const
	{
		const uint8* bits = static_cast<const uint8*>(fLogo->Bits())
			+ y * fLogo->BytesPerRow() + x * 4;
		return make_color(bits[2], bits[1], bits[0]);
	}

	// Checks that window pixel (left + x, top + y) shows logo pixel
	// (x + shiftX, y + shiftY) over the view's area, and white where the
	// logo does not reach.
	void ExpectLogo(const std::unique_ptr<BBitmap>& frame, BRect viewFrame, int32 shiftX,
		int32 shiftY)
	{
		int wrong = 0;
		for (int32 y = 0; y <= int32(viewFrame.Height()); y++) {
			for (int32 x = 0; x <= int32(viewFrame.Width()); x++) {
				int32 logoX = x + shiftX;
				int32 logoY = y + shiftY;
				bool inLogo = logoX >= 0 && logoX < 94 && logoY >= 0 && logoY < 81;
				rgb_color expected = inLogo ? LogoPixel(logoX, logoY) : make_color(255, 255, 255);
				rgb_color actual = Pixel(frame, int32(viewFrame.left) + x, int32(viewFrame.top) + y);
				if (actual != expected && wrong++ < 3)
					ADD_FAILURE() << "view pixel " << x << "," << y << ": " << actual
						<< " instead of " << expected;
			}
		}
		EXPECT_EQ(wrong, 0);
	}

	BResources fResources;
	std::unique_ptr<BBitmap> fLogo;
};

}	// namespace


TEST_F(BitmapViewTest, LargerThanItsBitmap_DrawsItCentredAtNaturalSize)
{
	BWindow* window = Open(new BWindow(BRect(100, 100, 399, 299), "Logo", B_TITLED_WINDOW, 0));
	// 200 x 101 pixels: the 94 x 81 logo sits 53 pixels in and 10 down.
	BRect viewFrame(10, 20, 209, 120);
	testing::internal::CaptureStderr();
	BitmapView* view = new BitmapView(viewFrame, "logo", &fResources);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), " bitmap ok\n");
	EXPECT_STREQ(view->Name(), "bitmap_view");
	EXPECT_EQ(view->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));
	EXPECT_EQ(view->Flags() & (B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW),
		uint32(B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW));
	EXPECT_EQ(view->BitmapBounds(), BRect(0, 0, 93, 80));
	window->AddChild(view);
	ShowAndWait(window);

	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(view->DestinationRect(), BRect(53, 10, 146, 90));
	EXPECT_EQ(view->ViewColor(), make_color(255, 255, 255));
	window->Unlock();
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	ExpectLogo(frame, viewFrame, -53, -10);
}


TEST_F(BitmapViewTest, SmallerThanItsBitmap_CentresItWithNegativeOffsets)
{
	BWindow* window = Open(new BWindow(BRect(100, 100, 199, 179), "Small", B_TITLED_WINDOW, 0));
	// 50 x 41 pixels: the logo starts 22 pixels left of the view and 20 above.
	BRect viewFrame(5, 7, 54, 47);
	BitmapView* view = new BitmapView(viewFrame, "logo", &fResources);
	window->AddChild(view);
	ShowAndWait(window);

	ASSERT_TRUE(window->Lock());
	BRect destination = view->DestinationRect();
	window->Unlock();
	EXPECT_EQ(destination, BRect(-22, -20, 71, 60));
	EXPECT_EQ(destination.Width(), 93);
	EXPECT_EQ(destination.Height(), 80);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	ExpectLogo(frame, viewFrame, 22, 20);
	// Nothing spills outside the view.
	EXPECT_EQ(Pixel(frame, 4, 30), make_color(255, 255, 255));
	EXPECT_EQ(Pixel(frame, 55, 30), make_color(255, 255, 255));
	EXPECT_EQ(Pixel(frame, 30, 48), make_color(255, 255, 255));
}


TEST_F(BitmapViewTest, MissingBitmap_ShowsOnlyTheBackgroundAndSaysNothing)
{
	BWindow* window = Open(new BWindow(BRect(100, 100, 299, 199), "None", B_TITLED_WINDOW, 0));
	BView* parent = new BView(BRect(0, 0, 199, 99), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
	parent->SetViewColor(200, 220, 240);
	window->AddChild(parent);

	testing::internal::CaptureStderr();
	BitmapView* missing = new BitmapView(BRect(10, 10, 109, 89), "no such picture",
		&fResources);
	BitmapView* noResources = new BitmapView(BRect(120, 10, 189, 89), "logo", nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(missing->Bitmap(), nullptr);
	EXPECT_EQ(missing->BitmapBounds(), BRect(0, 0, -1, -1));
	EXPECT_FALSE(missing->BitmapBounds().IsValid());
	EXPECT_EQ(noResources->Bitmap(), nullptr);
	parent->AddChild(missing);
	parent->AddChild(noResources);
	ShowAndWait(window);

	// Inside a parent the view takes the parent's colour.
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	for (BPoint point : {BPoint(10, 10), BPoint(60, 50), BPoint(109, 89), BPoint(150, 50)})
		EXPECT_EQ(Pixel(frame, int32(point.x), int32(point.y)), make_color(200, 220, 240))
			<< point;
}
