/*
 * Produces picture files as byte vectors, all drawn from the same four-quadrant pattern, so that a
 * test can compute the colour a decoder should give for each pixel. The append functions write
 * integers in the byte order of each format, little-endian for BMP and GIF and big-endian for PNG,
 * and the make functions string them together in file order. The two "declaring" makers put a
 * chosen size in the header over a small fixed amount of data.
 */
#include "ImageFixtures.h"

#include "PngWriter.h"

#include <QBuffer>
#include <QImage>

#include <fstream>

#include <zlib.h>


namespace {

// Keeps only the low 16 bits, so a GIF side above 65535 would wrap.
void
append_le16(FileBytes& out, uint32_t value)
{
	out.push_back(char(value & 0xff));
	out.push_back(char((value >> 8) & 0xff));
}


// Low half first: 0x11223344 is written as 44 33 22 11.
void
append_le32(FileBytes& out, uint32_t value)
{
	append_le16(out, value & 0xffff);
	append_le16(out, value >> 16);
}


void
append_be32(std::vector<uint8_t>& out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(value >> shift));
}


void
append_png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
	append_be32(out, uint32_t(data.size()));
	// The length field counts the data alone, while the CRC covers type and data. start is
	// therefore taken after the length; a chunk without data still has a CRC over its four type
	// bytes.
	size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	append_be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}


// The palette of the GIF fixtures: the four quadrant colours.
const FixtureColor kQuadrants[4] = {
	{220, 30, 30, 255}, {30, 180, 40, 255}, {30, 60, 210, 255}, {240, 220, 40, 255}};


// 0 is top left, 1 top right, 2 bottom left and 3 bottom right. With an odd size the middle
// belongs to the right or bottom: at width 5, columns 0 and 1 are left and 2 to 4 right.
int
quadrant(int x, int y, int width, int height)
{
	return (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0);
}


// LSB-first bit packing of GIF's LZW codes.
class CodeWriter {
public:
	// Places the code above the bits still waiting and moves out whole bytes, so at most 7 bits
	// wait between calls. code must fit in the given bits. The 3-bit codes 4, 0, 1 give 4 + 0 + 64
	// = 0x44 and leave one zero bit waiting.
	void Put(uint32_t code, int bits)
	{
		fAccumulator |= code << fCount;
		fCount += bits;
		while (fCount >= 8) {
			fBytes.push_back(char(fAccumulator & 0xff));
			fAccumulator >>= 8;
			fCount -= 8;
		}
	}
	// The last byte is filled up with zero bits. To be called once, after the last Put, because
	// the waiting bits are not cleared.
	FileBytes Finish()
	{
		if (fCount > 0)
			fBytes.push_back(char(fAccumulator & 0xff));
		return fBytes;
	}

private:
	FileBytes fBytes;
	uint32_t fAccumulator = 0;
	int fCount = 0;
};


// width and height are only written to the descriptor and need not match the number of indices,
// which make_gif_declaring relies on. Each index must be 0 to 3, since 4 and 5 are control codes.
void
append_gif_image(FileBytes& out, int width, int height, const std::vector<int>& indices)
{
	out.push_back(0x2c);
	append_le16(out, 0);
	append_le16(out, 0);
	append_le16(out, uint32_t(width));
	append_le16(out, uint32_t(height));
	out.push_back(0);	// no local colour table
	// Minimum code size 2: clear 4, end 5, codes of 3 bits. A clear code
	// after every two pixels keeps the table from growing, so every code
	// stays 3 bits wide.
	out.push_back(2);
	CodeWriter writer;
	for (size_t i = 0; i < indices.size(); i++) {
		// The indices 0, 1, 2 become the codes 4 0 1 4 2, followed by the end code 5.
		if (i % 2 == 0)
			writer.Put(4, 3);
		writer.Put(uint32_t(indices[i]), 3);
	}
	writer.Put(5, 3);
	FileBytes data = writer.Finish();
	// A sub-block gives its length in one byte, so it holds at most 255: 300 bytes are split into
	// 255 and 45. The zero written after the loop ends the list.
	for (size_t start = 0; start < data.size(); start += 255) {
		size_t length = std::min<size_t>(255, data.size() - start);
		out.push_back(char(length));
		out.insert(out.end(), data.begin() + start, data.begin() + start + length);
	}
	out.push_back(0);
}


FileBytes
gif_header(int width, int height)
{
	FileBytes out = {'G', 'I', 'F', '8', '9', 'a'};
	append_le16(out, uint32_t(width));
	append_le16(out, uint32_t(height));
	// The high bit announces the table and the low bits hold n for 2^(n+1) entries, so 1 means
	// four. This has to agree with the size of kQuadrants.
	out.push_back(char(0x80 | 0x01));	// global table of 4 colours
	out.push_back(0);
	out.push_back(0);
	for (const FixtureColor& color : kQuadrants) {
		out.push_back(char(color.red));
		out.push_back(char(color.green));
		out.push_back(char(color.blue));
	}
	return out;
}

}	// namespace


FixtureColor
pixel_color(int x, int y, int width, int height, bool withAlpha)
{
	int index = quadrant(x, y, width, height);
	FixtureColor color = kQuadrants[index];
	// Only alpha changes; the colour is not multiplied by it.
	if (withAlpha && index == 3)
		color.alpha = 128;
	return color;
}


FileBytes
make_png(int width, int height, bool withAlpha)
{
	std::vector<uint8_t> rgba;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			FixtureColor color = pixel_color(x, y, width, height, withAlpha);
			rgba.insert(rgba.end(), {color.red, color.green, color.blue, color.alpha});
		}
	}
	std::vector<uint8_t> png = encode_png(width, height, rgba);
	return FileBytes(png.begin(), png.end());
}


FileBytes
make_bmp(int width, int height, int bitsPerPixel)
{
	int bytesPerPixel = bitsPerPixel / 8;
	// BMP rows are padded to a multiple of 4 bytes: 21 pixels of 3 bytes are 63, rounded up to 64.
	uint32_t rowBytes = uint32_t((width * bytesPerPixel + 3) / 4 * 4);
	uint32_t dataSize = rowBytes * uint32_t(height);
	FileBytes out = {'B', 'M'};
	// The pixels start at 54, after a file header of 14 bytes and an info header of 40.
	append_le32(out, 54 + dataSize);
	append_le32(out, 0);
	append_le32(out, 54);
	append_le32(out, 40);
	append_le32(out, uint32_t(width));
	append_le32(out, uint32_t(height));	// bottom-up rows
	append_le16(out, 1);
	append_le16(out, uint32_t(bitsPerPixel));
	append_le32(out, 0);	// no compression
	append_le32(out, dataSize);
	append_le32(out, 2835);
	append_le32(out, 2835);
	append_le32(out, 0);
	append_le32(out, 0);
	// A positive height means that the bottom row comes first, so the rows are written from the
	// last to the first.
	for (int y = height - 1; y >= 0; y--) {
		size_t rowStart = out.size();
		for (int x = 0; x < width; x++) {
			FixtureColor color = pixel_color(x, y, width, height, false);
			out.push_back(char(color.blue));
			out.push_back(char(color.green));
			out.push_back(char(color.red));
			if (bytesPerPixel == 4)
				out.push_back(char(255));
		}
		// Measured from the start of the row because the headers before it are not a multiple of 4
		// long.
		while (out.size() - rowStart < rowBytes)
			out.push_back(0);
	}
	return out;
}


FileBytes
make_gif(int width, int height)
{
	FileBytes out = gif_header(width, height);
	std::vector<int> indices;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++)
			indices.push_back(quadrant(x, y, width, height));
	}
	append_gif_image(out, width, height, indices);
	out.push_back(0x3b);
	return out;
}


FileBytes
make_gif_declaring(uint16_t width, uint16_t height)
{
	FileBytes out = gif_header(width, height);
	// Four pixels whatever the declared size, so a large picture costs only a few bytes here.
	append_gif_image(out, width, height, {0, 1, 2, 3});
	out.push_back(0x3b);
	return out;
}


FileBytes
make_jpeg(int width, int height)
{
	QImage image(width, height, QImage::Format_RGB32);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			FixtureColor color = pixel_color(x, y, width, height, false);
			image.setPixel(x, y, qRgb(color.red, color.green, color.blue));
		}
	}
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	// Lossy even at quality 95, so the result can be compared with pixel_color only within a
	// tolerance.
	image.save(&buffer, "JPEG", 95);
	return FileBytes(bytes.begin(), bytes.end());
}


FileBytes
make_png_declaring(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8_t> header;
	append_be32(header, width);
	append_be32(header, height);
	// 8 bits a channel and colour type 6, RGBA, then the standard compression and filter methods
	// and no interlacing.
	header.insert(header.end(), {8, 6, 0, 0, 0});
	append_png_chunk(out, "IHDR", header);
	std::vector<uint8_t> raw(1024, 0);
	std::vector<uint8_t> compressed(compressBound(uLong(raw.size())));
	// Goes in as the room available and comes back as the bytes used; the resize then cuts off the
	// rest so that the chunk holds only the zlib stream.
	uLongf compressedSize = uLongf(compressed.size());
	compress(compressed.data(), &compressedSize, raw.data(), uLong(raw.size()));
	compressed.resize(compressedSize);
	append_png_chunk(out, "IDAT", compressed);
	append_png_chunk(out, "IEND", {});
	return FileBytes(out.begin(), out.end());
}


void
write_bytes(const std::string& path, const FileBytes& bytes)
{
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	file.write(bytes.data(), std::streamsize(bytes.size()));
}
