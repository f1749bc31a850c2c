#pragma once

// Writes 8-bit RGBA pictures as PNG files (colour type 6, one IDAT chunk
// compressed with zlib), for reviewing the artwork. Plain C++ and zlib.

#include <cstdint>
#include <string>
#include <vector>


// pixels: rows top to bottom, 4 bytes a pixel in red, green, blue, alpha
// order, straight alpha. Returns false when the file cannot be written.
bool write_png(const std::string& path, int width, int height,
	const std::vector<uint8_t>& pixels);

// The bytes of the PNG file write_png would write.
std::vector<uint8_t> encode_png(int width, int height, const std::vector<uint8_t>& pixels);
