#pragma once

// Colours, patterns, drawing modes and colour spaces: the plain types every
// view and bitmap uses. Header only.

#include <SupportDefs.h>

struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	constexpr rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
		return *this;
	}
	constexpr bool operator==(const rgb_color& other) const
	{
		return red == other.red && green == other.green && blue == other.blue
			&& alpha == other.alpha;
	}
	constexpr bool operator!=(const rgb_color& other) const { return !(*this == other); }
};

constexpr rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
	return rgb_color{red, green, blue, alpha};
}

// The view colour that means "do not erase the background": a view with it
// is drawn over whatever lies beneath. Bitmap pixels of exactly this value
// are left out by B_OP_OVER.
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x74};
constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
// B_TRANSPARENT_COLOR as a B_RGBA32 pixel read from memory as a uint32.
constexpr uint32 B_TRANSPARENT_MAGIC_RGBA32 = 0x74777477;

// An 8 x 8 two-colour pattern, one byte a row, most significant bit leftmost;
// set bits paint the high colour, clear bits the low colour.
struct pattern {
	uint8 data[8];
};

constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
constexpr pattern B_SOLID_LOW = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

enum drawing_mode : uint32 {
	B_OP_COPY = 0,      // paint as is (alpha ignored)
	B_OP_OVER = 1,      // like copy; bitmaps blend with their alpha
	B_OP_ERASE = 2,     // paint with the low colour
	B_OP_INVERT = 3,    // invert what is beneath
	B_OP_ADD = 4,
	B_OP_SUBTRACT = 5,
	B_OP_BLEND = 6,     // average with what is beneath
	B_OP_MIN = 7,
	B_OP_MAX = 8,
	B_OP_SELECT = 9,
	B_OP_ALPHA = 10,    // blend by the source alpha (see SetBlendingMode)
};

enum source_alpha : uint32 {
	B_PIXEL_ALPHA = 0,      // each pixel's own alpha (high colour's for shapes)
	B_CONSTANT_ALPHA = 1,   // the high colour's alpha for everything
};

enum alpha_function : uint32 {
	B_ALPHA_OVERLAY = 0,
	B_ALPHA_COMPOSITE = 1,
};

// Pixel formats. B_RGB32 and B_RGBA32 are four bytes a pixel in blue,
// green, red, alpha order; B_RGB32 ignores the alpha byte.
enum color_space : uint32 {
	B_NO_COLOR_SPACE = 0x0000,
	B_GRAY1 = 0x0001,
	B_GRAY8 = 0x0002,
	B_RGB24 = 0x0003,
	B_CMAP8 = 0x0004,
	B_RGB16 = 0x0005,
	B_RGB32 = 0x0008,
	B_RGB15 = 0x0010,
	B_RGBA15 = 0x2010,
	B_RGBA32 = 0x2008,
	B_RGB24_BIG = 0x1003,
	B_RGB32_BIG = 0x1008,
	B_RGBA32_BIG = 0x3008,
};

struct screen_id {
	int32 id;
	constexpr bool operator==(const screen_id& other) const { return id == other.id; }
	constexpr bool operator!=(const screen_id& other) const { return id != other.id; }
};

constexpr screen_id B_MAIN_SCREEN_ID = {0};
