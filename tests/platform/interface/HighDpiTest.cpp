// Windows at a device pixel ratio of 2 (run with QT_SCALE_FACTOR=2): frames
// are drawn at device resolution while windows, views and input keep
// logical coordinates.

#include "InterfaceTestSupport.h"

#include <DisplayServer.h>

#include <vector>

namespace {

class HighDpiTest : public WindowFixture {};

TEST_F(HighDpiTest, Frames_AreDrawnAtTheDevicePixelRatio)
{
	auto log = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(20, 20, 119, 69), "HiDPI", B_TITLED_WINDOW, 0));
	ASSERT_EQ(DisplayServer::DefaultScale(), 2.0f);
	class Red : public RecordingView {
	public:
		using RecordingView::RecordingView;
		void Draw(BRect update) override
		{
			RecordingView::Draw(update);
			SetHighColor(255, 0, 0);
			FillRect(BRect(0, 0, 9, 9));
			SetHighColor(0, 0, 255);
			StrokeLine(BPoint(0, 20), BPoint(49, 20));
		}
	};
	window->AddChild(new Red(window->Bounds(), "red", B_FOLLOW_ALL, B_WILL_DRAW, log));
	ShowAndWait(window);

	display_window_info info;
	ASSERT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
	EXPECT_EQ(info.width, 100);
	EXPECT_EQ(info.height, 50);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(frame->Bounds(), BRect(0, 0, 199, 99));
	EXPECT_EQ(Pixel(frame, 0, 0), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(frame, 19, 19), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(frame, 20, 10), make_color(255, 255, 255));
	// A one-pixel line is two device pixels thick, both fully covered.
	EXPECT_EQ(Pixel(frame, 50, 40), make_color(0, 0, 255));
	EXPECT_EQ(Pixel(frame, 50, 41), make_color(0, 0, 255));
	EXPECT_EQ(Pixel(frame, 50, 42), make_color(255, 255, 255));

	ASSERT_EQ(WindowTesting::Click(window, BPoint(30, 15)), B_OK);
	Idle(window);
	std::vector<ViewLog::Entry> downs = log->Only("MouseDown");
	ASSERT_EQ(downs.size(), 1u);
	EXPECT_EQ(downs[0].where, BPoint(30, 15));
}

// A 2 x 2 picture of one grey, archived with its double-density version:
// a 4 x 4 checkerboard of black and white device pixels.
BMessage PictureArchive()
{
	BMessage archive;
	archive.AddString("class", "BBitmap");
	archive.AddRect("_frame", BRect(0, 0, 1, 1));
	archive.AddInt32("_cspace", B_RGB32);
	archive.AddInt32("_rowbytes", 8);
	std::vector<uint8> grey(16, 128);
	archive.AddData("_data", B_RAW_TYPE, grey.data(), static_cast<ssize_t>(grey.size()));
	std::vector<uint8> checker(64);
	for (int32 y = 0; y < 4; y++) {
		for (int32 x = 0; x < 4; x++) {
			uint8 level = (x + y) % 2 == 0 ? 0 : 255;
			for (int32 byte = 0; byte < 4; byte++)
				checker[static_cast<size_t>((y * 4 + x) * 4 + byte)] = level;
		}
	}
	archive.AddData("_data2x", B_RAW_TYPE, checker.data(), static_cast<ssize_t>(checker.size()));
	return archive;
}

TEST_F(HighDpiTest, Pictures_AreDrawnFromTheirDoubleDensityPixels)
{
	BMessage archive = PictureArchive();
	auto picture = std::make_shared<BBitmap>(&archive);
	ASSERT_EQ(picture->InitCheck(), B_OK);
	ASSERT_NE(picture->DoubleScale(), nullptr);
	BBitmap copy(*picture);
	EXPECT_EQ(copy.DoubleScale(), picture->DoubleScale());

	auto log = std::make_shared<ViewLog>();
	BWindow* window = Open(new BWindow(BRect(20, 20, 59, 39), "Picture", B_TITLED_WINDOW, 0));
	class PictureView : public RecordingView {
	public:
		PictureView(BRect frame, std::shared_ptr<ViewLog> log, std::shared_ptr<BBitmap> picture)
			:
			RecordingView(frame, "picture", B_FOLLOW_ALL, B_WILL_DRAW, std::move(log)),
			fPicture(std::move(picture))
		{
		}
		void Draw(BRect update) override
		{
			RecordingView::Draw(update);
			DrawBitmap(fPicture.get(), BPoint(2, 2));
		}
		std::shared_ptr<BBitmap> fPicture;
	};
	window->AddChild(new PictureView(window->Bounds(), log, picture));
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	// Logical (2, 2)..(3, 3) is device (4, 4)..(7, 7): the checkerboard,
	// not the grey scaled up.
	for (int32 y = 0; y < 4; y++) {
		for (int32 x = 0; x < 4; x++) {
			uint8 level = (x + y) % 2 == 0 ? 0 : 255;
			EXPECT_EQ(Pixel(frame, 4 + x, 4 + y), make_color(level, level, level))
				<< x << ", " << y;
		}
	}

	// Written pixels leave the double-density ones behind, which no longer
	// show the same picture.
	{
		BAutolock locker(window);
		ASSERT_NE(picture->Bits(), nullptr);
		EXPECT_EQ(picture->DoubleScale(), nullptr);
		window->ChildAt(0)->Invalidate();
	}
	Idle(window);
	frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(Pixel(frame, 4, 4), make_color(128, 128, 128));
	EXPECT_EQ(Pixel(frame, 5, 4), make_color(128, 128, 128));
}

}  // namespace
