// Windows at a device pixel ratio of 2 (run with QT_SCALE_FACTOR=2): frames
// are drawn at device resolution while windows, views and input keep
// logical coordinates.

#include "InterfaceTestSupport.h"

#include <DisplayServer.h>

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

}  // namespace
