// The description dialog's icon strip on the offscreen display: the four
// with-description icons drawn one under the other, blended over the
// parent's colour; nothing but that colour when any picture is missing.

#include "ui/dialogs/IconsView.h"
#include "ui/widgets/ResourceBitmap.h"

#include "tests/platform/interface/InterfaceTestSupport.h"

#include <File.h>
#include <Resources.h>

#include <gtest/gtest.h>

#include <cstring>


namespace {

// Compares the strip's captured pixels with a blend worked out here from the icons' own bits, and
// checks that one missing picture suppresses the drawing of all of them. ShowStrip builds the
// window, waits until it is idle and returns the strip, whose Window() is then captured. The names
// stand in the order of the strip's icon indexes, and dropping the last one makes the incomplete
// set.
const char* const kNames[IconsView::kIconCount] = {"online_d", "busy_d", "invisible_d",
	"offline_d"};
const rgb_color kParentColor = make_color(216, 216, 216);

class IconsViewTest : public WindowFixture {
protected:
	void SetUp() override
	{
		BFile self("/proc/self/exe", B_READ_ONLY);
		ASSERT_EQ(fResources.SetTo(&self, false), B_OK);
	}

	// A window with a parent view of kParentColor holding the strip at
	// (3, 3), as the dialog's box does.
	IconsView* ShowStrip(BResources* resources)
	{
		BWindow* window = Open(new BWindow(BRect(100, 100, 199, 199), "Icons",
			B_TITLED_WINDOW, 0));
		BView* parent = new BView(BRect(0, 0, 99, 99), "box", B_FOLLOW_ALL, B_WILL_DRAW);
		parent->SetViewColor(kParentColor);
		window->AddChild(parent);
		// The resources may be null, in which case the strip must come up without icons.
		IconsView* strip = new IconsView(BRect(3, 3, 28, 92), resources);
		parent->AddChild(strip);
		window->Show();
		// EXPECT is used because ASSERT returns without a value and cannot stand in a function
		// that returns a pointer. The wait lets drawing finish before a capture.
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		return strip;
	}

	BResources fResources;
};

}	// namespace


TEST_F(IconsViewTest, DrawsTheFourIconsBesideTheirButtons)
{
	IconsView* strip = ShowStrip(&fResources);
	EXPECT_STREQ(strip->Name(), "IconsView");
	EXPECT_EQ(strip->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));
	EXPECT_EQ(strip->Flags() & (B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW),
		uint32(B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW));
	BWindow* window = strip->Window();
	ASSERT_TRUE(window->Lock());
	// The test gives the strip no colour, so it must have taken over its parent's.
	EXPECT_EQ(strip->ViewColor(), kParentColor);
	window->Unlock();
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);

	for (int32 index = 0; index < IconsView::kIconCount; index++) {
		const BBitmap* icon = strip->Icon(index);
		ASSERT_NE(icon, nullptr) << kNames[index];
		ASSERT_EQ(icon->Bounds(), BRect(0, 0, 17, 15)) << kNames[index];
		// Window position of the icon's top-left pixel: strip at (3, 3).
		BPoint origin = IconsView::IconPosition(index) + BPoint(3, 3);
		EXPECT_EQ(IconsView::IconPosition(index), BPoint(5, 5 + 20 * index));
		int wrong = 0;
		int opaque = 0;
		for (int32 y = 0; y < 16; y++) {
			for (int32 x = 0; x < 18; x++) {
				// Four bytes make a pixel, in the order blue, green, red, alpha. Rows are stepped
				// by BytesPerRow, since they may be padded.
				const uint8* bits = static_cast<const uint8*>(icon->Bits())
					+ y * icon->BytesPerRow() + x * 4;
				int alpha = bits[3];
				opaque += alpha == 255 ? 1 : 0;
				auto blend = [alpha](int source, int background) {
					// Adding 127 rounds to the nearest value. For source 0, alpha 128 and
					// background 216 the sum is 27432 + 127, giving 108, where plain division
					// would give 107.
					return (source * alpha + background * (255 - alpha) + 127) / 255;
				};
				rgb_color expected = make_color(blend(bits[2], kParentColor.red),
					blend(bits[1], kParentColor.green), blend(bits[0], kParentColor.blue));
				rgb_color actual = Pixel(frame, int32(origin.x) + x, int32(origin.y) + y);
				// Each differing pixel is counted, but only the first three are printed, to keep a
				// failure readable.
				if (!ColorNear(actual, expected, 3) && wrong++ < 3) {
					ADD_FAILURE() << kNames[index] << " pixel " << x << "," << y << ": "
						<< actual << " instead of " << expected;
				}
			}
		}
		EXPECT_EQ(wrong, 0) << kNames[index];
		// A fully transparent icon would match the background everywhere and pass the comparison,
		// so some opaque pixels are required.
		EXPECT_GT(opaque, 20) << kNames[index] << " has almost nothing to show";
	}
	// Between the icons, only the background.
	EXPECT_EQ(Pixel(frame, 3 + 10, 3 + 22), kParentColor);
}


TEST_F(IconsViewTest, AMissingPicture_LeavesTheStripEmpty)
{
	// A resource set with three of the four pictures.
	BResources partial;
	for (int32 index = 0; index < 3; index++) {
		size_t size = 0;
		const void* data = fResources.LoadResource(kBitmapResourceType, kNames[index], &size);
		ASSERT_NE(data, nullptr);
		ASSERT_EQ(partial.AddResource(kBitmapResourceType, index, data, size, kNames[index]),
			B_OK);
	}
	IconsView* strip = ShowStrip(&partial);
	// The pictures that were found stay loaded; it is the drawing that is all or nothing.
	EXPECT_NE(strip->Icon(0), nullptr);
	EXPECT_EQ(strip->Icon(3), nullptr);
	IconsView* none = ShowStrip(nullptr);
	for (int32 index = 0; index < IconsView::kIconCount; index++)
		EXPECT_EQ(none->Icon(index), nullptr);

	for (IconsView* view : {strip, none}) {
		std::unique_ptr<BBitmap> frame = Capture(view->Window());
		ASSERT_TRUE(frame);
		int other = 0;
		// BRect edges are inclusive, so the scan covers the strip's whole 26 x 90 pixels.
		for (int32 y = 3; y <= 92; y++) {
			for (int32 x = 3; x <= 28; x++)
				other += Pixel(frame, x, y) != kParentColor ? 1 : 0;
		}
		EXPECT_EQ(other, 0);
	}
}
