// What views draw, checked pixel by pixel in the frames the display server
// shows: shapes on exact pixels, clipping, bitmaps in each mode, text,
// invalidation and drawing outside Draw().

#include "InterfaceTestSupport.h"

#include <Font.h>
#include <Region.h>

#include <DisplayTextLayout.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using DrawFunction = std::function<void(BView* view, BRect update)>;

// Calls the function a test hands in each time the window's thread draws the view. With a null
// function nothing is painted beyond the view colour, which leaves the frame to other hooks such
// as onMouseDown.
class DrawingView : public BView {
public:
	DrawingView(BRect frame, const char* name, DrawFunction draw, uint32 flags = B_WILL_DRAW)
		:
		BView(frame, name, B_FOLLOW_NONE, flags),
		fDraw(std::move(draw))
	{
	}

	void Draw(BRect update) override
	{
		draws++;
		lastUpdate = update;
		if (fDraw)
			fDraw(this, update);
	}

	void MouseDown(BPoint where) override
	{
		if (onMouseDown)
			onMouseDown(this, where);
	}

	// Atomic because Draw() counts on the window's thread while a test reads from its own.
	std::atomic<int> draws{0};
	BRect lastUpdate;
	std::function<void(BView*, BPoint)> onMouseDown;

private:
	DrawFunction fDraw;
};

const rgb_color kWhite = make_color(255, 255, 255);
const rgb_color kRed = make_color(255, 0, 0);
const rgb_color kBlue = make_color(0, 0, 255);
const rgb_color kGreen = make_color(0, 160, 0);

// A B_RGBA32 bitmap, one colour a column: opaque red, half red, clear, and
// the given pixel in the last column.
BBitmap* MakeBitmap(int32 width, int32 height, std::function<rgb_color(int32, int32)> pixel,
	color_space space = B_RGBA32)
{
	// BRect includes its right and bottom edges, so a 4 x 2 bitmap has the bounds (0, 0, 3, 1).
	BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), space);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			rgb_color color = pixel(x, y);
			// Rows are stepped by BytesPerRow(), which may be larger than width * 4. Each pixel
			// takes four bytes, so `space` must be a 32-bit one.
			uint8* at = bits + y * bitmap->BytesPerRow() + x * 4;
			// The 32-bit colour spaces used here keep blue first in memory, unlike the field order
			// of rgb_color.
			at[0] = color.blue;
			at[1] = color.green;
			at[2] = color.red;
			at[3] = color.alpha;
		}
	}
	// The caller owns the bitmap. The tests put it in a shared_ptr that the draw function
	// captures, so it lives as long as the view may draw it.
	return bitmap;
}

class DrawingTest : public WindowFixture {
protected:
	// The window takes over the view, and Open() lists the window for TearDown() to quit. The
	// default frame is 100 x 60 pixels, as both edges count: 30 to 129 and 30 to 89.
	BWindow* OpenWith(BView* view, BRect frame = BRect(30, 30, 129, 89))
	{
		BWindow* window = Open(new BWindow(frame, "Drawing", B_TITLED_WINDOW, 0));
		window->AddChild(view);
		return window;
	}
};

TEST_F(DrawingTest, Shapes_CoverExactlyTheirPixelsInViewCoordinates)
{
	DrawingView* view = new DrawingView(BRect(10, 10, 89, 49), "shapes", [](BView* v, BRect) {
		v->SetHighColor(kRed);
		// Both edges count: 10 x 5 pixels, which land on columns 10 to 19 and rows 10 to 14 of the
		// frame.
		v->FillRect(BRect(0, 0, 9, 4));
		v->SetHighColor(kBlue);
		v->StrokeRect(BRect(20, 0, 29, 9));
		v->SetHighColor(kGreen);
		v->StrokeLine(BPoint(40, 2), BPoint(49, 2));
		v->MovePenTo(40, 5);
		v->StrokeLine(BPoint(44, 5));
		// Clipped to the view: nothing lands outside it.
		v->SetHighColor(kRed);
		// The view is 80 x 40, so just columns 70 to 79 and rows 30 to 39 of this fill can show,
		// up to (89, 49) in the frame.
		v->FillRect(BRect(70, 30, 200, 200));
	});
	BWindow* window = OpenWith(view);
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);

	// The view sits at (10, 10) in the window.
	EXPECT_EQ(Pixel(frame, 10, 10), kRed);
	EXPECT_EQ(Pixel(frame, 19, 14), kRed);
	EXPECT_EQ(Pixel(frame, 20, 14), kWhite);
	EXPECT_EQ(Pixel(frame, 19, 15), kWhite);
	EXPECT_EQ(Pixel(frame, 9, 10), kWhite);

	EXPECT_EQ(Pixel(frame, 30, 10), kBlue);
	EXPECT_EQ(Pixel(frame, 39, 19), kBlue);
	EXPECT_EQ(Pixel(frame, 30, 15), kBlue);
	EXPECT_EQ(Pixel(frame, 35, 15), kWhite);
	EXPECT_EQ(Pixel(frame, 40, 19), kWhite);

	EXPECT_EQ(Pixel(frame, 50, 12), kGreen);
	EXPECT_EQ(Pixel(frame, 59, 12), kGreen);
	EXPECT_EQ(Pixel(frame, 60, 12), kWhite);
	EXPECT_EQ(Pixel(frame, 50, 13), kWhite);
	EXPECT_EQ(Pixel(frame, 54, 15), kGreen);
	EXPECT_EQ(view->PenLocation(), BPoint(44, 5));

	EXPECT_EQ(Pixel(frame, 89, 49), kRed);
	EXPECT_EQ(Pixel(frame, 90, 49), kWhite);
	EXPECT_EQ(Pixel(frame, 89, 50), kWhite);
}

TEST_F(DrawingTest, AlphaMode_CompositesAnRgbaBitmapByItsAlpha)
{
	std::shared_ptr<BBitmap> bitmap(MakeBitmap(4, 2, [](int32 x, int32) {
		switch (x) {
			case 0: return make_color(255, 0, 0, 255);
			case 1: return make_color(255, 0, 0, 128);
			case 2: return make_color(255, 0, 0, 0);
			default: return make_color(0, 0, 255, 64);
		}
	}));
	struct Place {
		drawing_mode mode;
		BPoint where;
	};
	DrawingView* view = new DrawingView(BRect(0, 0, 99, 59), "alpha", [bitmap](BView* v, BRect) {
		// Over a grey square, then over the white view colour.
		v->SetHighColor(100, 100, 100);
		v->FillRect(BRect(0, 0, 19, 9));
		v->SetDrawingMode(B_OP_ALPHA);
		// B_PIXEL_ALPHA takes the alpha of each source pixel; the fill at the end uses that of the
		// high colour.
		v->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
		v->DrawBitmap(bitmap.get(), BPoint(2, 2));
		v->DrawBitmap(bitmap.get(), BPoint(2, 20));
		// Copy ignores alpha.
		v->SetDrawingMode(B_OP_COPY);
		v->DrawBitmap(bitmap.get(), BPoint(2, 40));
		// Scaled into a rectangle: each pixel becomes 3 x 3.
		v->SetDrawingMode(B_OP_ALPHA);
		// The 4 x 2 bitmap fills 12 x 6 pixels, so its columns start at x = 40, 43, 46 and 49.
		v->DrawBitmap(bitmap.get(), BRect(40, 20, 51, 25));
		// A half-transparent fill blends too.
		v->SetHighColor(0, 0, 255, 128);
		v->FillRect(BRect(60, 40, 69, 49));
	});
	BWindow* window = OpenWith(view);
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);

	EXPECT_TRUE(ColorNear(Pixel(frame, 2, 2), make_color(255, 0, 0)));
	// Alpha 128 over grey 100: red is (255 * 128 + 100 * 127) / 255, about 178, while green and
	// blue are 100 * 127 / 255, about 50.
	EXPECT_TRUE(ColorNear(Pixel(frame, 3, 2), make_color(178, 50, 50)));
	EXPECT_TRUE(ColorNear(Pixel(frame, 4, 2), make_color(100, 100, 100)));
	EXPECT_TRUE(ColorNear(Pixel(frame, 5, 3), make_color(75, 75, 139)));
	EXPECT_TRUE(ColorNear(Pixel(frame, 6, 2), make_color(100, 100, 100)));

	EXPECT_TRUE(ColorNear(Pixel(frame, 2, 20), make_color(255, 0, 0)));
	EXPECT_TRUE(ColorNear(Pixel(frame, 3, 21), make_color(255, 127, 127)));
	EXPECT_TRUE(ColorNear(Pixel(frame, 4, 20), kWhite));
	EXPECT_TRUE(ColorNear(Pixel(frame, 5, 20), make_color(191, 191, 255)));

	EXPECT_EQ(Pixel(frame, 3, 40), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(frame, 4, 40), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(frame, 5, 41), make_color(0, 0, 255));

	// The points are the middles of their 3 x 3 blocks, and the wider tolerance leaves room for
	// smoothing between neighbouring blocks.
	EXPECT_TRUE(ColorNear(Pixel(frame, 41, 21), make_color(255, 0, 0), 8));
	EXPECT_TRUE(ColorNear(Pixel(frame, 44, 24), make_color(255, 127, 127), 8));
	EXPECT_TRUE(ColorNear(Pixel(frame, 47, 21), kWhite, 8));
	EXPECT_EQ(Pixel(frame, 52, 22), kWhite);

	EXPECT_TRUE(ColorNear(Pixel(frame, 65, 45), make_color(127, 127, 255)));
}

TEST_F(DrawingTest, OverMode_LeavesOutTheTransparentColour)
{
	// B_RGB32 has no alpha to go by: over mode skips the pixels that hold the value
	// B_TRANSPARENT_32_BIT.
	std::shared_ptr<BBitmap> bitmap(MakeBitmap(2, 1, [](int32 x, int32) {
		return x == 0 ? make_color(0, 160, 0, 255) : B_TRANSPARENT_32_BIT;
	}, B_RGB32));
	DrawingView* view = new DrawingView(BRect(0, 0, 49, 49), "over", [bitmap](BView* v, BRect) {
		v->SetDrawingMode(B_OP_OVER);
		v->DrawBitmap(bitmap.get(), BPoint(5, 5));
	});
	view->SetViewColor(50, 50, 50);
	BWindow* window = OpenWith(view);
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(Pixel(frame, 5, 5), kGreen);
	EXPECT_EQ(Pixel(frame, 6, 5), make_color(50, 50, 50));
}

TEST_F(DrawingTest, Text_DrawsAtTheBaselineAndMovesThePen)
{
	// Shared rather than captured by reference: the window lives until TearDown(), so a late
	// redraw may run after the locals of this test are gone.
	std::shared_ptr<float> width = std::make_shared<float>(0);
	std::shared_ptr<BPoint> pen = std::make_shared<BPoint>();
	DrawingView* view = new DrawingView(BRect(0, 0, 199, 49), "text",
		[width, pen](BView* v, BRect) {
			BFont font(be_plain_font);
			font.SetSize(20);
			v->SetFont(&font, B_FONT_ALL);
			v->SetHighColor(0, 0, 0);
			v->SetDrawingMode(B_OP_OVER);
			v->MovePenTo(10, 30);
			v->DrawString("Wąż");
			*width = v->StringWidth("Wąż");
			*pen = v->PenLocation();
		});
	BWindow* window = OpenWith(view, BRect(30, 30, 229, 79));
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);

	EXPECT_GT(*width, 20.0f);
	EXPECT_LT(*width, 80.0f);
	EXPECT_FLOAT_EQ(pen->x, 10 + *width);
	EXPECT_EQ(pen->y, 30);
	// Counts pixels with red below 128, edges included; with black text on a white view these are
	// the darker pixels of the glyphs.
	auto darkIn = [&](int32 left, int32 top, int32 right, int32 bottom) {
		int dark = 0;
		for (int32 y = top; y <= bottom; y++) {
			for (int32 x = left; x <= right; x++)
				dark += Pixel(frame, x, y).red < 128 ? 1 : 0;
		}
		return dark;
	};
	// The cast drops the fraction of the advance, and the margin of 3 used below makes up for that
	// and for soft glyph edges.
	int32 end = static_cast<int32>(10 + *width);
	EXPECT_GT(darkIn(10, 12, end, 30), 30);       // the letters, above the baseline
	EXPECT_EQ(darkIn(0, 0, 199, 8), 0);           // nothing far above
	EXPECT_EQ(darkIn(end + 3, 0, 199, 49), 0);    // nothing after the advance
	EXPECT_GT(darkIn(10, 31, end, 40), 0);        // the ogonek of ą hangs below
}

TEST_F(DrawingTest, Invalidate_RedrawsTheView)
{
	std::shared_ptr<rgb_color> color = std::make_shared<rgb_color>(kRed);
	DrawingView* view = new DrawingView(BRect(0, 0, 49, 49), "invalid", [color](BView* v, BRect) {
		v->SetHighColor(*color);
		// Asks for the whole view even when a small part is invalid, so the clipping to the update
		// area is what keeps the rest unchanged.
		v->FillRect(v->Bounds());
	});
	BWindow* window = OpenWith(view);
	ShowAndWait(window);
	int drawsBefore = view->draws;
	EXPECT_GE(drawsBefore, 1);

	// The lock keeps the window's thread from drawing between the change of colour and
	// Invalidate(). It must be released before Idle(), since the redraw runs on that thread.
	ASSERT_TRUE(window->Lock());
	*color = kBlue;
	view->Invalidate(BRect(0, 0, 9, 9));
	window->Unlock();
	Idle(window);
	EXPECT_EQ(view->draws, drawsBefore + 1);
	// The update rectangle arrives in view coordinates and is no larger than what was invalidated.
	EXPECT_EQ(view->lastUpdate, BRect(0, 0, 9, 9));
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	// Only the invalid part was drawn again.
	EXPECT_EQ(Pixel(frame, 5, 5), kBlue);
	EXPECT_EQ(Pixel(frame, 20, 20), kRed);
}

TEST_F(DrawingTest, DrawingOutsideDraw_ShowsAtOnceAndSparesTheChildren)
{
	DrawingView* parent = new DrawingView(BRect(0, 0, 99, 59), "parent", nullptr);
	BView* child = new BView(BRect(40, 10, 59, 29), "child", B_FOLLOW_NONE, B_WILL_DRAW);
	child->SetViewColor(kGreen);
	parent->AddChild(child);
	parent->onMouseDown = [](BView* v, BPoint) {
		v->SetHighColor(kBlue);
		// Covers the child's area too and is followed by no Invalidate(), so the pixels must reach
		// the screen by themselves and go around the child.
		v->FillRect(v->Bounds());
	};
	BWindow* window = OpenWith(parent);
	ShowAndWait(window);
	ASSERT_EQ(WindowTesting::Click(window, BPoint(5, 5)), B_OK);
	Idle(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(Pixel(frame, 5, 5), kBlue);
	EXPECT_EQ(Pixel(frame, 99, 59), kBlue);
	EXPECT_EQ(Pixel(frame, 45, 15), kGreen);
}

TEST_F(DrawingTest, ViewColours_FillTheBackgroundUnlessTransparent)
{
	DrawingView* parent = new DrawingView(BRect(0, 0, 99, 59), "parent", [](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillRect(BRect(0, 0, 99, 4));
	});
	parent->SetViewColor(200, 200, 200);
	BView* clear = new BView(BRect(0, 0, 29, 29), "clear", B_FOLLOW_NONE, B_WILL_DRAW);
	// A transparent view gets no background, so the parent's red strip and grey view colour show
	// through it at (10, 2) and (10, 10).
	clear->SetViewColor(B_TRANSPARENT_COLOR);
	BView* hidden = new BView(BRect(50, 0, 79, 29), "hidden", B_FOLLOW_NONE, B_WILL_DRAW);
	hidden->SetViewColor(kBlue);
	hidden->Hide();
	parent->AddChild(clear);
	parent->AddChild(hidden);
	BWindow* window = OpenWith(parent);
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(Pixel(frame, 10, 2), kRed);
	EXPECT_EQ(Pixel(frame, 10, 10), make_color(200, 200, 200));
	EXPECT_EQ(Pixel(frame, 60, 10), make_color(200, 200, 200));

	ASSERT_TRUE(window->Lock());
	// No Invalidate() follows: Show() itself has to bring about the redraw.
	hidden->Show();
	window->Unlock();
	Idle(window);
	frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(Pixel(frame, 60, 10), kBlue);
}

TEST_F(DrawingTest, ConstrainClippingRegion_LimitsDrawing)
{
	DrawingView* view = new DrawingView(BRect(0, 0, 59, 59), "clip", [](BView* v, BRect) {
		BRegion region(BRect(0, 0, 9, 9));
		region.Include(BRect(20, 20, 29, 29));
		v->ConstrainClippingRegion(&region);
		v->SetHighColor(kRed);
		v->FillRect(v->Bounds());
		v->ConstrainClippingRegion(nullptr);
	});
	BWindow* window = OpenWith(view);
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_EQ(Pixel(frame, 5, 5), kRed);
	EXPECT_EQ(Pixel(frame, 25, 25), kRed);
	// Between the two squares yet inside their common bounds, so clipping to the bounds alone
	// would paint it red.
	EXPECT_EQ(Pixel(frame, 15, 15), kWhite);
	EXPECT_EQ(Pixel(frame, 35, 35), kWhite);
}

TEST_F(DrawingTest, DrawTextLayout_PutsLaidOutTextAndItsSelectionInTheView)
{
	auto layout = std::make_shared<DisplayTextLayout>();
	std::string text = "zaznaczony tekst";
	layout->SetText(text.data(), static_cast<int32_t>(text.size()));
	layout->SetStyle(be_plain_font->DisplayFont(), {255, 0, 0, 255});
	DrawingView* view = new DrawingView(BRect(10, 10, 189, 49), "layout",
		[layout](BView* v, BRect) {
			rgb_color white = make_color(255, 255, 255);
			// Offsets 11 to 16 select "tekst", as the first word and the space take up 0 to 10.
			// The selection is blue with white text, unlike the red of the rest.
			v->DrawTextLayout(*layout, BPoint(5, 5), 11, 16, make_color(0, 0, 200), &white);
		});
	BWindow* window = OpenWith(view, BRect(30, 30, 229, 89));
	ShowAndWait(window);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	display_point selectionStart;
	float height;
	layout->CaretAt(11, &selectionStart, &height);
	// View offset 10, layout offset 5 and the caret's x give the left edge of the selection in the
	// frame; 2 more pixels step clear of that edge.
	int32 selected = static_cast<int32>(10 + 5 + selectionStart.x) + 2;
	int red = 0;
	// Starts at the layout's left edge and stops short of the selection, so the selection's
	// colours are not counted.
	for (int32 x = 15; x < selected - 4; x++) {
		for (int32 y = 15; y < 15 + static_cast<int32>(height); y++) {
			rgb_color color = Pixel(frame, x, y);
			red += color.red > 200 && color.green < 150 && color.blue < 150 ? 1 : 0;
		}
	}
	EXPECT_GT(red, 10);
	EXPECT_EQ(Pixel(frame, selected, 16), make_color(0, 0, 200));
	EXPECT_EQ(Pixel(frame, 14, 16), kWhite);
}

TEST_F(DrawingTest, Capture_SavesAsPng)
{
	DrawingView* view = new DrawingView(BRect(0, 0, 9, 9), "png", nullptr);
	BWindow* window = OpenWith(view);
	ShowAndWait(window);
	std::string path = testing::TempDir() + "/owltalk-capture.png";
	ASSERT_EQ(WindowTesting::SavePNG(window, path.c_str()), B_OK);
	FILE* file = std::fopen(path.c_str(), "rb");
	ASSERT_NE(file, nullptr);
	unsigned char header[8] = {};
	// An expectation rather than an assertion, so that the file is still closed and removed when
	// the read comes up short.
	EXPECT_EQ(std::fread(header, 1, 8, file), 8u);
	std::fclose(file);
	std::remove(path.c_str());
	EXPECT_EQ(std::memcmp(header, "\x89PNG\r\n\x1a\n", 8), 0);
}

}  // namespace
