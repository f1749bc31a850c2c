// The light display's PNG decoder: pictures of each PNG colour type come
// out as BGRA with straight alpha; damaged data is an error, other formats
// and pictures above the limit are refused before their pixels are read.

#include <DisplayImageDecoder.h>

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The tests build PNG files in memory, pass them to DisplayImageDecoder::Decode with a limit on
// the pixel count, and check the status, size and bytes that come back. EncodePng has libpng write
// whole pictures through a Writer, while HeaderOnly puts together by hand a file that declares a
// size and holds no pixels. At reads single pixels of a result. One test covers the colour types
// that must decode, the other the inputs that must be refused and must leave the output picture
// reset.
struct Writer {
	std::vector<uint8_t> bytes;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t size)
{
	// The pointer is the Writer given to png_set_write_fn. libpng hands over the file in many
	// small pieces, so each is appended to what came before.
	auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
	writer->bytes.insert(writer->bytes.end(), data, data + size);
}

// A vector has nothing to flush, but the function is still passed: given a null one, libpng falls
// back to its own, which takes the io pointer for a FILE.
void FlushNothing(png_structp)
{
}

// A PNG file of `rows` (each `width` samples of the colour type's size).
std::vector<uint8_t> EncodePng(int width, int height, int colorType, int depth,
	const std::vector<std::vector<uint8_t>>& rows, bool interlaced = false,
	const std::vector<png_color>& palette = {}, const std::vector<png_byte>& transparency = {})
{
	Writer writer;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	// libpng reports an error by jumping back here with a non-zero value. The empty result then
	// means that encoding failed, which the tests assert against before they use the file.
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return {};
	}
	png_set_write_fn(png, &writer, WriteToMemory, FlushNothing);
	png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colorType,
		interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
		PNG_FILTER_TYPE_DEFAULT);
	if (!palette.empty())
		png_set_PLTE(png, info, palette.data(), int(palette.size()));
	// For a palette picture these are alpha values by palette index; entries past the end of the
	// list stay opaque. With {0, 128}, entry 0 is transparent, entry 1 half transparent and entry
	// 2 opaque.
	if (!transparency.empty())
		png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
	png_write_info(png, info);
	std::vector<png_bytep> pointers;
	for (const auto& row : rows)
		pointers.push_back(const_cast<png_bytep>(row.data()));
	// Writes the passes of an interlaced picture too, so callers give plain rows either way.
	// Nothing checks the rows' lengths: each must hold width times the bytes of one pixel.
	png_write_image(png, pointers.data());
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return writer.bytes;
}

// Just a signature and an IHDR chunk declaring the size.
std::vector<uint8_t> HeaderOnly(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	auto put32 = [](std::vector<uint8_t>& out, uint32_t value) {
		// PNG numbers have their highest byte first: 100000 (0x186a0) becomes 00 01 86 a0.
		for (int shift = 24; shift >= 0; shift -= 8)
			out.push_back(uint8_t(value >> shift));
	};
	// The chunk's type and data are gathered apart from the file because the check sum covers both
	// of them, but not the length written in front.
	std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
	put32(chunk, width);
	put32(chunk, height);
	chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
	// The length counts the data alone, without the four letters of the type: 4 + 4 + 5 = 13.
	put32(bytes, 13);
	bytes.insert(bytes.end(), chunk.begin(), chunk.end());
	put32(bytes, uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
	return bytes;
}

// Pixel (x, y) of a decoded picture as its B, G, R, A bytes.
std::vector<uint8_t> At(const display_image& image, int x, int y)
{
	// Rows follow each other without padding. Pixel (2, 1) of a picture 3 wide starts at byte (1 *
	// 3 + 2) * 4 = 20, the last four of 24.
	const uint8_t* pixel = image.pixels.data() + (size_t(y) * image.width + x) * 4;
	return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

using Bytes = std::vector<uint8_t>;

}	// namespace

TEST(LiteImageDecoderTest, DecodesEveryColourTypeToStraightBgra)
{
	struct Case {
		const char* name;
		std::vector<uint8_t> file;
		bool hasAlpha;
		Bytes first;    // pixel (0, 0), B G R A
		Bytes last;     // pixel (2, 1)
	};
	// No two colour samples of the last pixel are equal, so swapped channels show up. Its alpha of
	// 120 also tells straight from premultiplied colour: blue must stay 110, where multiplying
	// would make it about 52.
	const std::vector<std::vector<uint8_t>> rgba = {
		{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0},
		{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}};
	const std::vector<std::vector<uint8_t>> rgb = {
		{255, 0, 0, 0, 255, 0, 0, 0, 255}, {10, 20, 30, 40, 50, 60, 70, 80, 90}};
	// Two bytes for each sample, the high one first. The last sample, 0x9abc, must come out as
	// 0x9a in all three colours.
	const std::vector<std::vector<uint8_t>> gray16 = {
		{0xff, 0xff, 0x80, 0x00, 0x00, 0x00}, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}};
	const std::vector<std::vector<uint8_t>> indexed = {{0, 1, 2}, {2, 1, 0}};
	const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
	const Case cases[] = {
		{"rgba", EncodePng(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba), true,
			{0, 0, 255, 255}, {110, 100, 90, 120}},
		{"rgba interlaced", EncodePng(3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba, true), true,
			{0, 0, 255, 255}, {110, 100, 90, 120}},
		{"rgb", EncodePng(3, 2, PNG_COLOR_TYPE_RGB, 8, rgb), false,
			{0, 0, 255, 255}, {90, 80, 70, 255}},
		{"gray 16", EncodePng(3, 2, PNG_COLOR_TYPE_GRAY, 16, gray16), false,
			{255, 255, 255, 255}, {0x9a, 0x9a, 0x9a, 255}},
		{"palette", EncodePng(3, 2, PNG_COLOR_TYPE_PALETTE, 8, indexed, false, palette), false,
			{0, 0, 255, 255}, {0, 0, 255, 255}},
		{"palette with transparency", EncodePng(3, 2, PNG_COLOR_TYPE_PALETTE, 8, indexed, false,
			palette, {0, 128}), true, {0, 0, 255, 0}, {0, 0, 255, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.file.empty());
		display_image image;
		// The limit of 6 is exactly 3 * 2 pixels: a picture right at the limit is accepted.
		ASSERT_EQ(DisplayImageDecoder::Decode(c.file.data(), c.file.size(), 6, &image),
			kDisplayOK);
		EXPECT_EQ(image.width, 3);
		EXPECT_EQ(image.height, 2);
		EXPECT_EQ(image.hasAlpha, c.hasAlpha);
		// An assertion that ends the test, since At indexes the pixels without checking their
		// number.
		ASSERT_EQ(image.pixels.size(), 3u * 2 * 4);
		EXPECT_EQ(At(image, 0, 0), c.first);
		EXPECT_EQ(At(image, 2, 1), c.last);
	}
}

TEST(LiteImageDecoderTest, RefusesOtherFormatsTooLargeAndDamagedPictures)
{
	const std::vector<std::vector<uint8_t>> rows(64, std::vector<uint8_t>(64 * 4, 0x5a));
	std::vector<uint8_t> good = EncodePng(64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
	ASSERT_FALSE(good.empty());
	// The pixel data damaged half way through (its chunk's check fails), and
	// cut short.
	std::vector<uint8_t> damaged = good;
	// Flipping all eight bits changes the byte whatever its value was.
	damaged[damaged.size() / 2] ^= 0xff;
	std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
	std::vector<uint8_t> huge = HeaderOnly(100000, 100000);
	std::vector<uint8_t> empty = HeaderOnly(0, 16);
	const std::string jpeg = "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01";
	const std::string text = "not a picture at all";

	struct Case {
		const char* name;
		const void* data;
		size_t size;
		int64_t maxPixels;
		display_status expected;
	};
	// What is refused before its pixels are read gives kDisplayBadValue; a failure while reading
	// them gives kDisplayError. 64 * 64 pixels pass a limit of 4096 and fail one of 4095. The huge
	// picture declares 10,000,000,000 pixels, more than 32 bits can count.
	const Case cases[] = {
		{"good", good.data(), good.size(), 64 * 64, kDisplayOK},
		{"one pixel over the limit", good.data(), good.size(), 64 * 64 - 1, kDisplayBadValue},
		{"declared huge", huge.data(), huge.size(), 1 << 24, kDisplayBadValue},
		{"declared empty", empty.data(), empty.size(), 1 << 24, kDisplayBadValue},
		{"damaged pixels", damaged.data(), damaged.size(), 64 * 64, kDisplayError},
		{"cut short", cut.data(), cut.size(), 64 * 64, kDisplayError},
		{"jpeg", jpeg.data(), jpeg.size(), 1 << 24, kDisplayBadValue},
		{"text", text.data(), text.size(), 1 << 24, kDisplayBadValue},
		{"signature only", good.data(), 8, 1 << 24, kDisplayBadValue},
		{"no data", nullptr, 0, 1 << 24, kDisplayBadValue},
		{"no limit", good.data(), good.size(), 0, kDisplayBadValue},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		display_image image;
		// Leftovers from an earlier picture: a failed decode must clear them, not just leave the
		// output alone.
		image.width = 7;
		image.pixels.assign(12, 1);
		EXPECT_EQ(DisplayImageDecoder::Decode(c.data, c.size, c.maxPixels, &image), c.expected);
		if (c.expected != kDisplayOK) {
			EXPECT_EQ(image.width, 0);
			EXPECT_TRUE(image.pixels.empty());
		} else {
			EXPECT_EQ(image.pixels.size(), 64u * 64 * 4);
			EXPECT_EQ(At(image, 63, 63), (Bytes{0x5a, 0x5a, 0x5a, 0x5a}));
		}
	}
}
