/*
 * Builds a PNG file in memory and can store it on disk. encode_png checks the buffer size, puts a
 * filter byte before each row, deflates the rows as one stream and wraps the result in chunks. An
 * empty vector signals failure; write_png turns it into false before opening the path, so rejected
 * input leaves an existing file as it was.
 */
#include "PngWriter.h"

#include <cstdio>

#include <zlib.h>


namespace {

void
append_be32(std::vector<uint8_t>& out, uint32_t value)
{
	out.push_back(uint8_t(value >> 24));
	out.push_back(uint8_t(value >> 16));
	out.push_back(uint8_t(value >> 8));
	out.push_back(uint8_t(value));
}


void
append_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
	// The length counts the data alone, but the CRC covers type and data, so typeStart is taken
	// after the length is appended.
	append_be32(out, uint32_t(data.size()));
	size_t typeStart = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	uLong crc = crc32(0L, Z_NULL, 0);
	crc = crc32(crc, out.data() + typeStart, uInt(out.size() - typeStart));
	append_be32(out, uint32_t(crc));
}

}	// namespace


std::vector<uint8_t>
encode_png(int width, int height, const std::vector<uint8_t>& pixels)
{
	// Widening width first keeps the product out of int arithmetic; a 2 x 3 picture needs exactly
	// 24 bytes.
	if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * height * 4)
		return {};

	// Every row starts with filter type 0 (none).
	std::vector<uint8_t> raw;
	size_t rowBytes = size_t(width) * 4;
	raw.reserve((rowBytes + 1) * height);
	for (int y = 0; y < height; y++) {
		raw.push_back(0);
		raw.insert(raw.end(), pixels.begin() + y * rowBytes,
			pixels.begin() + (y + 1) * rowBytes);
	}
	uLongf compressedSize = compressBound(uLong(raw.size()));
	std::vector<uint8_t> compressed(compressedSize);
	// compressedSize goes in as the room available and comes back as the bytes used, hence the
	// resize afterwards.
	if (compress2(compressed.data(), &compressedSize, raw.data(), uLong(raw.size()),
			Z_BEST_COMPRESSION) != Z_OK)
		return {};
	compressed.resize(compressedSize);

	std::vector<uint8_t> header;
	append_be32(header, uint32_t(width));
	append_be32(header, uint32_t(height));
	header.push_back(8);	// bit depth
	header.push_back(6);	// colour type: RGBA
	header.push_back(0);	// deflate
	header.push_back(0);	// adaptive filtering
	header.push_back(0);	// not interlaced

	static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8_t> out(kSignature, kSignature + 8);
	append_chunk(out, "IHDR", header);
	append_chunk(out, "IDAT", compressed);
	append_chunk(out, "IEND", {});
	return out;
}


bool
write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels)
{
	std::vector<uint8_t> bytes = encode_png(width, height, pixels);
	if (bytes.empty())
		return false;
	FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose comes first in the test so that it runs even after a short write; it also flushes, so
	// a full disk may show up only here.
	return std::fclose(file) == 0 && written;
}
