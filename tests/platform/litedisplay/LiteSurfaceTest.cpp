// The light display's raster against the Qt surface: the tray icon's
// scene pixel for pixel (blends within rounding), the drawing modes and
// patterns, the Be rules of rects, strokes, origin and clip, shapes by their
// covered area, pictures drawn and scaled, and scrolling copies.

#include <DisplaySurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds a solid paint that the tests then adjust: they overwrite low, pattern or alphaSource
// after the call. The low colour is opaque white, so a clear pattern bit shows up as white on any
// other background.
display_paint Paint(display_color high, uint32_t mode = kDisplayOpCopy, float penSize = 1)
{
	// The empty initializer zeroes the fields that are not set below, such as alphaSource, so only
	// a test that sets that field leaves its zero value.
	display_paint paint = {};
	paint.high = high;
	paint.low = {255, 255, 255, 255};
	paint.mode = mode;
	paint.penSize = penSize;
	// All 64 pattern bits set means the high colour everywhere. With the bits left at zero, a copy
	// would paint the low colour instead.
	std::memset(paint.pattern, 0xff, sizeof(paint.pattern));
	return paint;
}

constexpr display_color kBlack = {0, 0, 0, 255};
constexpr display_color kWhite = {255, 255, 255, 255};

// Device pixel (x, y) as 0xRRGGBB.
uint32_t PixelAt(DisplaySurface& surface, int x, int y)
{
	// The pixel description is fetched anew on each call, so a read after SetSize uses the current
	// buffer and stride. The coordinates are not checked, so callers must stay inside the device
	// size, which is the logical size times the scale.
	display_pixels pixels = surface.Pixels();
	// The stride counts bytes, so the row offset is added to a byte pointer before the cast to
	// 32-bit pixels. The top byte is masked off afterwards, which keeps alpha out of the
	// comparisons.
	const auto* row = reinterpret_cast<const uint32_t*>(
		static_cast<const uint8_t*>(pixels.bits) + y * pixels.bytesPerRow);
	return row[x] & 0xffffff;
}

// Returns the largest difference in one channel, not the sum, so a tolerance of 3 means no channel
// is off by more than 3. Each channel becomes an int before the subtraction, as an unsigned
// difference would wrap.
int ChannelDistance(uint32_t a, uint32_t b)
{
	int worst = 0;
	for (int shift = 0; shift < 24; shift += 8)
		worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
	return worst;
}

// How much of a pixel a black shape on white covers, 0..1.
double Coverage(DisplaySurface& surface, int x, int y)
{
	// Only the blue byte is read, so this holds only for black, white and the greys between. Byte
	// 0 gives exactly 1 and byte 255 exactly 0, so callers can compare those two ends with ==.
	return 1.0 - (PixelAt(surface, x, y) & 0xff) / 255.0;
}

// The tray icon's 16 x 16 picture: clear at the left, opaque next to it,
// every partial alpha on the right.
std::vector<uint32_t> TrayPicture()
{
	std::vector<uint32_t> picture(256);
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			// On the right the sum wraps at 256, so large and tiny alphas lie next to each other:
			// in column 15, row 5 gives 240 + 15 = 255, and row 6 gives 258, which becomes 2.
			uint32_t alpha = x < 4 ? 0 : (x < 8 ? 255 : (x * 16 + y * 3) & 0xff);
			uint32_t red = (x * 17) & 0xff;
			uint32_t green = (y * 15) & 0xff;
			uint32_t blue = (x * y) & 0xff;
			// The colour is stored straight, not multiplied by its alpha, so even a clear pixel
			// keeps its red, green and blue. A blend that used the colour of clear pixels would
			// change the left columns.
			picture[y * 16 + x] = (alpha << 24) | (red << 16) | (green << 8) | blue;
		}
	}
	return picture;
}

// The scene as the Qt surface (platform/display) draws it: OTDeskbar::Draw
// with a picture and the unread mark.
constexpr uint32_t kQtTrayIcon[16][16] = {
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x440000, 0x550000, 0x660000, 0x770000,
		0xb06c6c, 0xbd7171, 0xe8c3c3, 0xf9eded, 0xfaecec, 0xf3b6b6, 0xed3434, 0xfd0d0d},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x440f04, 0x550f05, 0x660f06, 0x770f07,
		0xb8817e, 0xf9efee, 0xee8488, 0xe33039, 0xe33039, 0xee8488, 0xfdeaea, 0xfd3232},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x441e08, 0x551e0a, 0x661e0c, 0x771e0e,
		0xe3d0ce, 0xee8488, 0xe01b24, 0xe01b24, 0xe01b24, 0xe01b24, 0xee8488, 0xffb5b5},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x442d0c, 0x552d0f, 0x662d12, 0x772d15,
		0xf7f3f2, 0xe33039, 0xe01b24, 0xe01b24, 0xe01b24, 0xe01b24, 0xe33139, 0xffebeb},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x443c10, 0x553c14, 0x663c18, 0x773c1c,
		0xf7f3f2, 0xe33039, 0xe01b24, 0xe01b24, 0xe01b24, 0xe01b24, 0xe33139, 0xffecec},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x444b14, 0x554b19, 0x664b1e, 0x774b23,
		0xe2d7d0, 0xee8488, 0xe01b24, 0xe01b24, 0xe01b24, 0xe01b24, 0xee8488, 0xffc2c2},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x445a18, 0x555a1e, 0x665a24, 0x775a2a,
		0xb49d86, 0xf9f1f0, 0xee8488, 0xe33139, 0xe33139, 0xee8488, 0xfdeeee, 0xdcdcdc},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x44691c, 0x556923, 0x66692a, 0x776931,
		0xa9977b, 0xb89d85, 0xe7d7cf, 0xf9f3f1, 0xfaf2f0, 0xf3d0cb, 0xef7e77, 0xd9d6d6},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x447820, 0x557828, 0x667830, 0x777838,
		0xa89f7d, 0xaf9979, 0xb79376, 0xc28d74, 0xce8772, 0xdc8072, 0xed7b73, 0xd9d5d5},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x448724, 0x55872d, 0x668736, 0x77873f,
		0xa8a781, 0xaea27d, 0xb79d7c, 0xc1977b, 0xcd927b, 0xdd8d7d, 0xed887f, 0xdad5d5},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x449628, 0x559632, 0x66963c, 0x779646,
		0xa6af84, 0xadab82, 0xb6a782, 0xc1a383, 0xce9f84, 0xdc9a87, 0xee968c, 0xdad4d4},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x44a52c, 0x55a537, 0x66a542, 0x77a54d,
		0xa6b888, 0xacb587, 0xb6b288, 0xc0ae8a, 0xcdab8d, 0xdda893, 0xd8d8d8, 0xdbd5d5},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x44b430, 0x55b43c, 0x66b448, 0x77b454,
		0xa4c18b, 0xacbf8c, 0xb5bc8e, 0xbfba92, 0xcdb898, 0xdcb59e, 0xd9d8d8, 0xdbd5d5},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x44c334, 0x55c341, 0x66c34e, 0x77c35b,
		0xa4cb8f, 0xabc991, 0xb4c794, 0xc0c69b, 0xcdc5a1, 0xddc4ab, 0xd9d7d7, 0xdcd7d7},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x44d238, 0x55d246, 0x66d254, 0x77d262,
		0xa3d493, 0xaad396, 0xb4d39c, 0xbfd3a3, 0xcdd3ac, 0xddd2b6, 0xd9d8d8, 0xdcd7d7},
	{0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0xd8d8d8, 0x44e13c, 0x55e14b, 0x66e15a, 0x77e169,
		0xa1de96, 0xa9df9c, 0xb3dfa3, 0xbfe0ac, 0xcde0b6, 0xdde1c3, 0xd9d8d8, 0xdcd9d9},
};

}	// namespace

// The draws build on each other, so their order matters: the grey must be there before the picture
// blends into it, and the mark has to come last. Wrong pixels are gathered into one string, so a
// failure lists them all at once.
TEST(LiteSurfaceTest, TrayIconComesOutAsTheQtSurfaceDrawsIt)
{
	DisplaySurface surface;
	// The black start colour differs from the grey fill, so a pixel the fill misses would show
	// through in the left columns, where the picture is clear and the match must be exact.
	ASSERT_TRUE(surface.SetSize(16, 16, 1, kBlack));
	// OTDeskbar::Draw: the tray's colour, the picture with B_OP_ALPHA, the
	// unread mark as two antialiased ellipses.
	surface.FillRect({0, 0, 15, 15}, Paint({0xd8, 0xd8, 0xd8, 255}));
	std::vector<uint32_t> picture = TrayPicture();
	display_pixels pixels = {picture.data(), 16, 16, 64, kDisplayRGBA32};
	display_paint alpha = Paint(kBlack, kDisplayOpAlpha);
	alpha.low = {0, 0, 0, 0};
	// Pixel (8, 8) shows the blend: its alpha is 128 + 24 = 152 and its red 136, over grey 216.
	// 136 * 152 / 255 + 216 * 103 / 255 is about 168, the 0xa8 in the table.
	surface.DrawPixels(pixels, {0, 0, 15, 15}, {0, 0, 15, 15}, alpha, false);
	// Rects include their last pixel, so this ellipse is 8 pixels wide and the red one after it 6.
	// The inset of one pixel on each side leaves the white ring.
	surface.FillEllipse({8, 0, 15, 7}, Paint({0xff, 0xff, 0xff, 0xff}));
	surface.FillEllipse({9, 1, 14, 6}, Paint({0xe0, 0x1b, 0x24, 0xff}));

	std::string wrong;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			uint32_t expected = kQtTrayIcon[y][x];
			uint32_t alphaOfPicture = picture[y * 16 + x] >> 24;
			// This is the whole 8 x 8 box of the white ellipse, corners included. Outside it, the
			// picture's alpha is 0 or 255 only in columns 0 to 7, so the rest of the right half
			// gets the tolerance.
			bool underMark = x >= 8 && y <= 7;
			// Qt is exact for clear and opaque picture pixels and inside the
			// mark; blends and the mark's soft edge within rounding.
			bool exact = (!underMark && (alphaOfPicture == 0 || alphaOfPicture == 255))
				|| (x >= 10 && x <= 13 && y >= 2 && y <= 5);
			int allowed = exact ? 0 : 3;
			uint32_t got = PixelAt(surface, x, y);
			if (ChannelDistance(got, expected) > allowed) {
				char text[64];
				std::snprintf(text, sizeof(text), "(%d, %d) %06x, not %06x; ", x, y, got,
					expected);
				wrong += text;
			}
		}
	}
	EXPECT_EQ(wrong, "");
}

// FillRect in each mode over a known colour, as the Qt surface paints them.
TEST(LiteSurfaceTest, DrawingModesBlendAsTheQtSurface)
{
	struct Case {
		const char* name;
		uint32_t mode;
		display_color high;
		display_color low;
		uint32_t background;
		uint32_t expected;
	};
	const display_color kBlue = {100, 150, 200, 255};
	// The background 0xc86432 is 200, 100, 50 and kBlue is 100, 150, 200. Add stops at 255: 300
	// becomes 255. Subtract gives the distance without sign: 100, 50, 150. Invert ignores the
	// paint's colours and takes 255 minus the background: 55, 155, 205. Erase paints the low
	// colour. Blend is the mean rounded down: on white, (10 + 255) / 2 gives 132, or 0x84.
	const Case cases[] = {
		{"copy", kDisplayOpCopy, kBlue, kWhite, 0xc86432, 0x6496c8},
		{"over", kDisplayOpOver, kBlue, kWhite, 0xc86432, 0x6496c8},
		{"select", kDisplayOpSelect, kBlue, kWhite, 0xc86432, 0x6496c8},
		{"add", kDisplayOpAdd, kBlue, kWhite, 0xc86432, 0xfffafa},
		{"subtract", kDisplayOpSubtract, kBlue, kWhite, 0xc86432, 0x643296},
		{"min", kDisplayOpMin, kBlue, kWhite, 0xc86432, 0x646432},
		{"max", kDisplayOpMax, kBlue, kWhite, 0xc86432, 0xc896c8},
		{"alpha 100", kDisplayOpAlpha, {100, 150, 200, 100}, kWhite, 0xc86432, 0xa1786c},
		{"invert", kDisplayOpInvert, kBlue, kWhite, 0xc86432, 0x379bcd},
		{"erase", kDisplayOpErase, {1, 2, 3, 255}, {9, 8, 7, 255}, 0xc86432, 0x090807},
		{"blend", kDisplayOpBlend, {10, 120, 250, 255}, kWhite, 0xc86432, 0x696e96},
		{"blend on white", kDisplayOpBlend, {10, 120, 250, 255}, kWhite, 0xffffff, 0x84bbfc},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		DisplaySurface surface;
		// The casts to uint8_t keep just the low byte of each shifted value, which splits 0xRRGGBB
		// into its channels.
		display_color background = {uint8_t(c.background >> 16), uint8_t(c.background >> 8),
			uint8_t(c.background), 255};
		ASSERT_TRUE(surface.SetSize(4, 4, 1, background));
		display_paint paint = Paint(c.high, c.mode);
		paint.low = c.low;
		// The fill covers the middle 2 x 2 of a 4 x 4 surface. The probes take two opposite
		// corners inside and the diagonal neighbours outside, so a rect that is one pixel too
		// large or shifted is noticed.
		surface.FillRect({1, 1, 2, 2}, paint);
		EXPECT_EQ(PixelAt(surface, 1, 1), c.expected);
		EXPECT_EQ(PixelAt(surface, 2, 2), c.expected);
		EXPECT_EQ(PixelAt(surface, 0, 0), c.background);
		EXPECT_EQ(PixelAt(surface, 3, 3), c.background);
	}
}

// A pattern's bits are logical pixels anchored at the drawing origin; a set
// bit is the high colour.
TEST(LiteSurfaceTest, PatternsStayAtTheOriginInLogicalPixels)
{
	for (float scale : {1.0f, 2.0f}) {
		SCOPED_TRACE(scale);
		DisplaySurface surface;
		ASSERT_TRUE(surface.SetSize(12, 6, scale, {200, 100, 50, 255}));
		display_paint paint = Paint(kBlack);
		// The highest bit is the leftmost pixel and byte n serves row n modulo 8. Row 4 uses 0xaa,
		// so its first pixel is the high colour; row 5 uses 0x55 and starts with the low colour.
		const uint8_t checker[8] = {0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55};
		std::memcpy(paint.pattern, checker, sizeof(checker));
		// The odd offset is what tests the anchor: a checkerboard tied to the surface instead of
		// the origin would come out with its two colours swapped.
		surface.SetOrigin(1, 0);
		surface.FillRect({0, 4, 9, 5}, paint);
		int s = int(scale);
		for (int x = 0; x < 12; x++) {
			for (int y = 4; y <= 5; y++) {
				uint32_t expected = 0xc86432;
				// The rect's columns 0 to 9 land on 1 to 10 after the origin shift. Inside, clear
				// bits are painted white rather than skipped; outside, the start colour must
				// remain.
				if (x >= 1 && x <= 10)
					expected = ((x - 1) + y) % 2 == 0 ? 0x000000 : 0xffffff;
				// The first and last device pixel of each logical pixel are checked. At scale 2,
				// column 3 is read at 6 and 7, so a pattern stepping in device pixels would fail.
				EXPECT_EQ(PixelAt(surface, x * s, y * s), expected) << x << ", " << y;
				EXPECT_EQ(PixelAt(surface, x * s + s - 1, y * s + s - 1), expected)
					<< x << ", " << y;
			}
		}
	}
}

// Which device pixels a drawing covers fully (1), partly or not at all (0).
std::string Covered(DisplaySurface& surface)
{
	display_pixels pixels = surface.Pixels();
	std::string map;
	for (int y = 0; y < pixels.height; y++) {
		for (int x = 0; x < pixels.width; x++) {
			double coverage = Coverage(surface, x, y);
			// The exact comparisons work because bytes 0 and 255 convert to exactly 1 and 0. A
			// single antialiased grey becomes '+', which appears in none of the expected maps, so
			// soft edges fail too.
			map += coverage == 1 ? '#' : (coverage == 0 ? '.' : '+');
		}
		map += '\n';
	}
	return map;
}

// Rects include their edge pixels, strokes are centred on pixel centres,
// the origin moves the drawing and not the clip.
TEST(LiteSurfaceTest, RectsStrokesOriginAndClipFollowTheBeRules)
{
	struct Case {
		const char* name;
		std::function<void(DisplaySurface&)> draw;
		const char* expected;
	};
	// Each map has one character per pixel and one line per row. Both corners of a rect are
	// included: {1, 1, 3, 2} paints 3 by 2 pixels.
	const Case cases[] = {
		{"fill rect", [](DisplaySurface& s) { s.FillRect({1, 1, 3, 2}, Paint(kBlack)); },
			"......\n.###..\n.###..\n......\n......\n......\n"},
		{"stroke rect", [](DisplaySurface& s) { s.StrokeRect({1, 1, 4, 4}, Paint(kBlack)); },
			"......\n.####.\n.#..#.\n.#..#.\n.####.\n......\n"},
		{"stroke rect pen 3", [](DisplaySurface& s) {
				// A pen of 3 reaches one pixel to either side of its line. The sides at 1 and 4
				// thus cover 0 to 2 and 3 to 5, which leaves no gap in the middle.
				s.StrokeRect({1, 1, 4, 4}, Paint(kBlack, kDisplayOpCopy, 3)); },
			"######\n######\n######\n######\n######\n######\n"},
		{"line", [](DisplaySurface& s) { s.StrokeLine({1, 2}, {4, 2}, Paint(kBlack)); },
			"......\n......\n.####.\n......\n......\n......\n"},
		{"line pen 3", [](DisplaySurface& s) {
				// The pen also extends the line past its ends by half its width: from 2 to 3 it
				// covers columns 1 to 4, and rows 1 to 3.
				s.StrokeLine({2, 2}, {3, 2}, Paint(kBlack, kDisplayOpCopy, 3)); },
			"......\n.####.\n.####.\n.####.\n......\n......\n"},
		{"vertical line", [](DisplaySurface& s) { s.StrokeLine({4, 0}, {4, 3}, Paint(kBlack)); },
			"....#.\n....#.\n....#.\n....#.\n......\n......\n"},
		{"point", [](DisplaySurface& s) { s.StrokeLine({3, 3}, {3, 3}, Paint(kBlack)); },
			"......\n......\n......\n...#..\n......\n......\n"},
		{"origin", [](DisplaySurface& s) {
				s.SetOrigin(3, 2);
				s.FillRect({0, 0, 1, 1}, Paint(kBlack)); },
			"......\n......\n...##.\n...##.\n......\n......\n"},
		{"clip", [](DisplaySurface& s) {
				display_rect clip[] = {{0, 0, 1, 5}, {4, 4, 5, 5}};
				s.SetClipRects(clip, 2);
				s.FillRect({0, 0, 5, 5}, Paint(kBlack)); },
			"##....\n##....\n##....\n##....\n##..##\n##..##\n"},
		{"clip not moved by origin", [](DisplaySurface& s) {
				// The clip keeps surface columns 0 to 2 although the origin is set after it. The
				// fill moves to columns 2 and up, so only column 2 is in both.
				display_rect clip[] = {{0, 0, 2, 5}};
				s.SetClipRects(clip, 1);
				s.SetOrigin(2, 0);
				s.FillRect({0, 0, 5, 5}, Paint(kBlack)); },
			"..#...\n..#...\n..#...\n..#...\n..#...\n..#...\n"},
		{"empty clip", [](DisplaySurface& s) {
				// A count of zero with a valid pointer is an empty clip, which lets nothing
				// through. A null pointer is what removes clipping, as the next case shows.
				display_rect clip[] = {{0, 0, 5, 5}};
				s.SetClipRects(clip, 0);
				s.FillRect({0, 0, 5, 5}, Paint(kBlack)); },
			"......\n......\n......\n......\n......\n......\n"},
		{"clip cleared", [](DisplaySurface& s) {
				display_rect clip[] = {{0, 0, 0, 0}};
				s.SetClipRects(clip, 1);
				s.SetClipRects(nullptr, 0);
				s.FillRect({0, 0, 5, 5}, Paint(kBlack)); },
			"######\n######\n######\n######\n######\n######\n"},
		{"invert", [](DisplaySurface& s) {
				// The inverted strip crosses the black edge on purpose: columns 1 and 2 turn
				// white, while 3 and 4 turn black.
				s.FillRect({0, 0, 2, 5}, Paint(kBlack));
				s.InvertRect({1, 1, 4, 1}); },
			"###...\n#..##.\n###...\n###...\n###...\n###...\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		DisplaySurface surface;
		ASSERT_TRUE(surface.SetSize(6, 6, 1, kWhite));
		c.draw(surface);
		EXPECT_EQ(Covered(surface), c.expected);
	}
}

// Overlapping clip rects paint their common pixels once: a half-opaque
// blend shows it.
TEST(LiteSurfaceTest, OverlappingClipRectsPaintEachPixelOnce)
{
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(12, 4, 1, kWhite));
	// Row 1 is the one to look at, since all three rects cross it and columns 3 and 4 lie in each
	// of them.
	display_rect clip[] = {{0, 0, 4, 3}, {3, 0, 7, 3}, {2, 1, 5, 2}};
	surface.SetClipRects(clip, 3);
	// One blend of black over white gives 127, or 0x7f. A pixel painted twice would be 63 and one
	// painted three times 31, so repeated painting cannot hide as it would with a plain copy.
	surface.FillRect({0, 0, 11, 3}, Paint(kBlack, kDisplayOpBlend));
	for (int x = 0; x < 12; x++)
		EXPECT_EQ(PixelAt(surface, x, 1), x <= 7 ? 0x7f7f7fu : 0xffffffu) << x;
}

// At scale 2 a logical pixel is two by two device pixels, for fills, clips
// and origins alike.
TEST(LiteSurfaceTest, DrawsInLogicalPixelsAtTheSurfaceScale)
{
	DisplaySurface surface;
	// The size is given in logical pixels, and Width reports it that way, while the pixel buffer
	// is 6 by 6.
	ASSERT_TRUE(surface.SetSize(3, 3, 2, kWhite));
	EXPECT_EQ(surface.Width(), 3);
	EXPECT_EQ(surface.Scale(), 2.0f);
	display_pixels pixels = surface.Pixels();
	EXPECT_EQ(pixels.width, 6);
	EXPECT_EQ(pixels.height, 6);
	EXPECT_EQ(pixels.colorSpace, uint32_t(kDisplayRGB32));
	display_rect clip[] = {{0, 0, 1, 2}};
	surface.SetClipRects(clip, 1);
	surface.SetOrigin(1, 0);
	// The origin moves the fill to logical columns 1 and 2, and the clip keeps columns 0 and 1.
	// What is left is logical pixel (1, 1), which is device columns and rows 2 to 3.
	surface.FillRect({0, 1, 1, 1}, Paint(kBlack));
	EXPECT_EQ(Covered(surface), "......\n......\n..##..\n..##..\n......\n......\n");
}

// Shapes by what they cover: the area of the ideal shape (within one per
// cent and half a pixel), nothing outside their rect, their insides whole.
TEST(LiteSurfaceTest, ShapesCoverTheirAreaAndStayInsideTheirRects)
{
	constexpr double kPi = 3.14159265358979;
	struct Case {
		const char* name;
		std::function<void(DisplaySurface&)> draw;
		double area;
		display_rect bounds;        // device pixels the shape may touch
		display_point inside;       // a pixel it covers whole
		display_point hole;         // a pixel it leaves clear (x < 0: none)
	};
	// The paints and point arrays are captured by reference in the lambdas below, so they must
	// stay in scope until the loop has run.
	const display_paint black = Paint(kBlack);
	const display_paint pen2 = Paint(kBlack, kDisplayOpCopy, 2);
	const display_point square[] = {{2, 2}, {17, 2}, {17, 17}, {2, 17}};
	const display_point corner[] = {{2, 2}, {17, 2}, {17, 17}};
	const display_point triangle[] = {{2, 2}, {21, 2}, {2, 21}};
	// Rects include their last pixel: 2 to 21 is 20 wide, a radius of 10. Angles start at the
	// right and run counterclockwise, so 0 to 90 is the upper right quarter. Ellipse, arc and
	// round rect strokes keep the pen inside the rect: pen 2 gives radii 10 and 8. Lines and
	// polygons centre it on their points: the square from 2 to 17 measures 17 outside and 13
	// inside. The open corner has two legs of 17 * 2 that share 2 * 2, hence 64.
	const Case cases[] = {
		{"ellipse", [&](DisplaySurface& s) { s.FillEllipse({2, 2, 21, 13}, black); },
			kPi * 10 * 6, {2, 2, 21, 13}, {11, 7}, {-1, -1}},
		{"round rect", [&](DisplaySurface& s) { s.FillRoundRect({2, 2, 21, 13}, 4, 4, black); },
			240 - (4 - kPi) * 16, {2, 2, 21, 13}, {3, 7}, {-1, -1}},
		{"pie", [&](DisplaySurface& s) { s.FillArc({2, 2, 21, 21}, 0, 90, black); },
			kPi * 100 / 4, {12, 2, 21, 11}, {15, 8}, {10, 15}},
		{"pie the other way", [&](DisplaySurface& s) { s.FillArc({2, 2, 21, 21}, 0, -90, black); },
			kPi * 100 / 4, {12, 12, 21, 21}, {15, 15}, {15, 8}},
		{"triangle", [&](DisplaySurface& s) { s.FillPolygon(triangle, 3, black); },
			19 * 19 / 2.0, {2, 2, 21, 21}, {5, 5}, {-1, -1}},
		{"ellipse ring", [&](DisplaySurface& s) { s.StrokeEllipse({2, 2, 21, 21}, pen2); },
			kPi * (100 - 64), {2, 2, 21, 21}, {3, 12}, {11, 11}},
		{"half ring", [&](DisplaySurface& s) { s.StrokeArc({2, 2, 21, 21}, 0, 180, pen2); },
			kPi * (100 - 64) / 2, {2, 2, 21, 12}, {12, 3}, {11, 19}},
		{"round frame", [&](DisplaySurface& s) { s.StrokeRoundRect({2, 2, 21, 21}, 5, 5, pen2); },
			(400 - (4 - kPi) * 25) - (256 - (4 - kPi) * 9), {2, 2, 21, 21}, {2, 11}, {11, 11}},
		{"diagonal", [&](DisplaySurface& s) { s.StrokeLine({2, 2}, {17, 17}, pen2); },
			(15 * std::sqrt(2.0) + 2) * 2, {0, 0, 19, 19}, {9, 9}, {15, 5}},
		{"closed square", [&](DisplaySurface& s) { s.StrokePolygon(square, 4, true, pen2); },
			17 * 17 - 13 * 13, {1, 1, 18, 18}, {2, 2}, {9, 9}},
		{"open corner", [&](DisplaySurface& s) { s.StrokePolygon(corner, 3, false, pen2); },
			64, {1, 1, 18, 18}, {17, 2}, {2, 9}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		DisplaySurface surface;
		ASSERT_TRUE(surface.SetSize(24, 24, 1, kWhite));
		c.draw(surface);
		// Partly covered edge pixels count by their share, so the sum approximates the ideal area
		// even though single edge pixels may be rounded differently.
		double area = 0;
		for (int y = 0; y < 24; y++) {
			for (int x = 0; x < 24; x++) {
				double coverage = Coverage(surface, x, y);
				area += coverage;
				bool inBounds = x >= c.bounds.left && x <= c.bounds.right
					&& y >= c.bounds.top && y <= c.bounds.bottom;
				// The bounds are strict: even a faint antialiased grey outside them fails,
				// whatever the total area says.
				if (!inBounds) {
					EXPECT_EQ(coverage, 0) << x << ", " << y;
				}
			}
		}
		// One per cent of the ellipse's 188.5 allows about 1.9. The half pixel is a floor for
		// small shapes; here it applies only to the diagonal, whose area is about 46.4.
		EXPECT_NEAR(area, c.area, std::max(0.5, c.area * 0.01));
		EXPECT_EQ(Coverage(surface, int(c.inside.x), int(c.inside.y)), 1);
		if (c.hole.x >= 0) {
			EXPECT_EQ(Coverage(surface, int(c.hole.x), int(c.hole.y)), 0);
		}
	}
}

TEST(LiteSurfaceTest, DrawPixelsCopiesBlendsAndScales)
{
	// Copy ignores alpha; over leaves out B_TRANSPARENT_COLOR and blends by
	// alpha; constant alpha uses the high colour's alpha.
	const uint32_t source[4] = {0xff777477, 0x74777477, 0x80ff0000, 0x0000ff00};
	display_pixels pixels = {source, 2, 2, 8, kDisplayRGBA32};
	struct Case {
		const char* name;
		display_paint paint;
		uint32_t expected[4];
	};
	// The 77 replaces the alpha of each source pixel, so the fourth pixel is drawn although its
	// own alpha is 0. For the first, 119 * 77 / 255 + 178 is about 214, or 0xd6.
	display_paint constant = Paint({0, 0, 0, 77}, kDisplayOpAlpha);
	constant.alphaSource = kDisplayConstantAlpha;
	const Case cases[] = {
		{"copy", Paint(kBlack), {0x777477, 0x777477, 0xff0000, 0x00ff00}},
		{"over", Paint(kBlack, kDisplayOpOver), {0x777477, 0xffffff, 0xff7f7f, 0xffffff}},
		{"alpha", Paint(kBlack, kDisplayOpAlpha), {0x777477, 0xc1c0c1, 0xff7f7f, 0xffffff}},
		{"constant alpha", constant, {0xd6d5d6, 0xd6d5d6, 0xffb2b2, 0xb2ffb2}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		DisplaySurface surface;
		ASSERT_TRUE(surface.SetSize(3, 3, 1, kWhite));
		// Source and target are the same size, so nothing is scaled and source[2] lands at (0, 1).
		// Pixel (2, 2) lies outside the target and must stay white.
		surface.DrawPixels(pixels, {0, 0, 1, 1}, {0, 0, 1, 1}, c.paint, false);
		EXPECT_LE(ChannelDistance(PixelAt(surface, 0, 0), c.expected[0]), 1);
		EXPECT_LE(ChannelDistance(PixelAt(surface, 1, 0), c.expected[1]), 1);
		EXPECT_LE(ChannelDistance(PixelAt(surface, 0, 1), c.expected[2]), 1);
		EXPECT_LE(ChannelDistance(PixelAt(surface, 1, 1), c.expected[3]), 1);
		EXPECT_EQ(PixelAt(surface, 2, 2), 0xffffffu);
	}

	// Nearest: each source pixel a block, on a scaled surface too.
	const uint32_t quad[4] = {0xff100000, 0xff200000, 0xff300000, 0xff400000};
	display_pixels four = {quad, 2, 2, 8, kDisplayRGB32};
	DisplaySurface scaled;
	ASSERT_TRUE(scaled.SetSize(4, 4, 2, kWhite));
	// Four logical pixels at scale 2 are eight device pixels, so each of the two source columns
	// fills four, and the same goes for the rows.
	scaled.DrawPixels(four, {0, 0, 1, 1}, {0, 0, 3, 3}, Paint(kBlack), false);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++)
			EXPECT_EQ(PixelAt(scaled, x, y), quad[(y / 4) * 2 + x / 4] & 0xffffff) << x << ", " << y;
	}

	// Filtered: the Qt surface's bilinear weights, edges held at the source
	// rect's pixels (not its neighbours outside).
	std::vector<uint32_t> picture = TrayPicture();
	display_pixels icon = {picture.data(), 16, 16, 64, kDisplayRGB32};
	DisplaySurface smooth;
	ASSERT_TRUE(smooth.SetSize(12, 12, 1, kWhite));
	// Four source columns become twelve, so target column 2 samples at 2.5 / 3 - 0.5 = 0.33: a
	// third of the way from 0x44 to 0x55 gives 0x49. Column 0 would sample at -0.33 and is held at
	// 0x44. Without that hold, picture column 3 would bleed in on the left and column 8 on the
	// right.
	smooth.DrawPixels(icon, {4, 0, 7, 3}, {0, 0, 11, 11}, Paint(kBlack), true);
	const uint32_t qtTopRow[12] = {0x440000, 0x440000, 0x490000, 0x4f0000, 0x540000, 0x5a0000,
		0x600000, 0x650000, 0x6b0000, 0x710000, 0x760000, 0x770000};
	const uint32_t qtBottomRow[12] = {0x442d0c, 0x442d0c, 0x492d0c, 0x4f2d0d, 0x542d0e,
		0x5a2d0f, 0x602d10, 0x652d11, 0x6b2d12, 0x712d13, 0x762d14, 0x772d15};
	for (int x = 0; x < 12; x++) {
		EXPECT_LE(ChannelDistance(PixelAt(smooth, x, 0), qtTopRow[x]), 2) << x;
		EXPECT_LE(ChannelDistance(PixelAt(smooth, x, 11), qtBottomRow[x]), 2) << x;
	}
}

// Scrolling copies of overlapping parts, up and down, and SetSize keeping
// what still fits.
TEST(LiteSurfaceTest, CopyRectMovesOverlappingPartsAndSetSizeKeepsPixels)
{
	// Gives each row its own grey, 0, 10, 20 up to 50, so the level read back tells which row a
	// pixel came from. A rect whose top equals its bottom is still one row high.
	auto rows = [](DisplaySurface& surface) {
		for (int y = 0; y < 6; y++) {
			uint8_t level = uint8_t(y * 10);
			surface.FillRect({0, float(y), 5, float(y)}, Paint({level, level, level, 255}));
		}
	};
	auto level = [](DisplaySurface& surface, int y) { return PixelAt(surface, 2, y) & 0xff; };

	DisplaySurface up;
	ASSERT_TRUE(up.SetSize(6, 6, 1, kWhite));
	rows(up);
	// Source and target share rows 1 to 4. Copying upwards has to read each row before it is
	// overwritten, so the top row goes first. Row 5 is outside the target and keeps its 50.
	up.CopyRect({0, 1, 5, 5}, {0, 0, 5, 4});
	for (int y = 0; y < 5; y++)
		EXPECT_EQ(level(up, y), uint32_t((y + 1) * 10)) << y;
	EXPECT_EQ(level(up, 5), 50u);

	DisplaySurface down;
	ASSERT_TRUE(down.SetSize(6, 6, 1, kWhite));
	rows(down);
	// Moving down needs the opposite order. Copied from the top, row 0 would be written over row 1
	// before that was read, and its level 0 would spread to every row below.
	down.CopyRect({0, 0, 5, 4}, {0, 1, 5, 5});
	EXPECT_EQ(level(down, 0), 0u);
	for (int y = 1; y < 6; y++)
		EXPECT_EQ(level(down, y), uint32_t((y - 1) * 10)) << y;

	DisplaySurface growing;
	ASSERT_TRUE(growing.SetSize(2, 2, 1, {255, 0, 0, 255}));
	// With the scale unchanged the old pixels stay, and only the new third column takes the colour
	// passed here.
	ASSERT_TRUE(growing.SetSize(3, 2, 1, {0, 0, 255, 255}));
	EXPECT_EQ(PixelAt(growing, 1, 1), 0xff0000u);
	EXPECT_EQ(PixelAt(growing, 2, 1), 0x0000ffu);
	// Only the scale changes, and that discards the old content: device pixel (1, 1), red until
	// now, takes the new colour.
	ASSERT_TRUE(growing.SetSize(3, 2, 2, {0, 255, 0, 255}));
	EXPECT_EQ(PixelAt(growing, 1, 1), 0x00ff00u);
}

// A menu item's marks as BMenuItem draws them (a check mark of two lines of
// pen 2, the submenu triangle, the separator's two lines), against the Qt
// surface: the menus of the tray host look as they do with Qt.
constexpr uint32_t kQtMenuMarks[14][24] = {
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8,
		0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8,
		0xe8e8e8, 0xe8e8e8, 0xd6d6d6, 0x616161, 0xd7d7d7, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8,
		0xe8e8e8, 0xe0e0e0, 0x4a4a4a, 0x202020, 0x656565, 0xe8e8e8, 0xcfcfcf, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8,
		0xe6e6e6, 0x616161, 0x202020, 0x3b3b3b, 0xd8d8d8, 0xe8e8e8, 0x848484, 0x848484, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8,
		0x7b7b7b, 0x202020, 0x2d2d2d, 0xc9c9c9, 0xe8e8e8, 0xe8e8e8, 0x848484, 0x202020, 0x848484, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xd7d7d7, 0x616161, 0xd7d7d7, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0x979797,
		0x212121, 0x242424, 0xb5b5b5, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0x848484, 0x202020, 0x202020, 0x848484, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0x616161, 0x202020, 0x424242, 0xd7d7d7, 0xe8e8e8, 0xb0b0b0, 0x232323,
		0x212121, 0x9d9d9d, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0x848484, 0x202020, 0x202020, 0x202020, 0xb6b6b6, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xd7d7d7, 0x424242, 0x202020, 0x424242, 0xb8b8b8, 0x2b2b2b, 0x202020,
		0x818181, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0x848484, 0x202020, 0x202020, 0x848484, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xd7d7d7, 0x424242, 0x202020, 0x242424, 0x202020, 0x656565,
		0xe7e7e7, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0x848484, 0x202020, 0x848484, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xd8d8d8, 0x2c2c2c, 0x202020, 0x303030, 0xe3e3e3,
		0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0x848484, 0x848484, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xc8c8c8, 0x383838, 0xcacaca, 0xe8e8e8,
		0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xcfcfcf, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8,
		0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8, 0xe8e8e8},
	{0xe8e8e8, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090,
		0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0x909090, 0xe8e8e8},
	{0xe8e8e8, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff,
		0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xffffff, 0xe8e8e8},
};

TEST(LiteSurfaceTest, MenuMarksComeOutAsTheQtSurfaceDrawsThem)
{
	DisplaySurface surface;
	ASSERT_TRUE(surface.SetSize(24, 14, 1, {0xe8, 0xe8, 0xe8, 255}));
	const display_color text = {0x20, 0x20, 0x20, 255};
	// The two strokes are drawn separately and meet at (9, 9), where both ends overlap to form the
	// corner of the check mark.
	surface.StrokeLine({6, 6}, {9, 9}, Paint(text, kDisplayOpCopy, 2));
	surface.StrokeLine({9, 9}, {15, 2}, Paint(text, kDisplayOpCopy, 2));
	// Polygon points lie on pixel centres, so the left edge at x = 18 runs through the middle of
	// its pixels. They are half covered: (0xe8 + 0x20) / 2 is 0x84, as in the table.
	const display_point triangle[] = {{18, 2}, {22, 6}, {18, 10}};
	surface.FillPolygon(triangle, 3, Paint(text));
	// The separator lines run from 1 to 22, so columns 0 and 23 must keep the background in both
	// rows.
	surface.StrokeLine({1, 12}, {22, 12}, Paint({0x90, 0x90, 0x90, 255}));
	surface.StrokeLine({1, 13}, {22, 13}, Paint({0xff, 0xff, 0xff, 255}));
	std::string wrong;
	for (int y = 0; y < 14; y++) {
		for (int x = 0; x < 24; x++) {
			uint32_t expected = kQtMenuMarks[y][x];
			uint32_t got = PixelAt(surface, x, y);
			// Whole pixels exact, soft edges within rounding.
			bool whole = expected == 0x202020 || expected == 0xe8e8e8 || expected == 0x909090
				|| expected == 0xffffff;
			// Here the expected colour decides the tolerance, not the position as in the tray icon
			// test. A value as near as 0x212121 already counts as a soft edge and may be off by 4.
			if (ChannelDistance(got, expected) > (whole ? 0 : 4)) {
				char note[64];
				std::snprintf(note, sizeof(note), "(%d, %d) %06x, not %06x; ", x, y, got,
					expected);
				wrong += note;
			}
		}
	}
	EXPECT_EQ(wrong, "");
}
