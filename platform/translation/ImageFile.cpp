/*
 * Recognises a picture by its leading bytes, then walks the container's structure to see whether
 * it reaches its proper end, without decoding pixels. image_file_format() chooses the format and
 * image_file_is_complete() passes the bytes to the matching walker. The walkers skip the signature
 * unchecked, so the format must come from the same bytes. Lengths are compared with the bytes
 * remaining before a position advances over them, or the position is checked before the next read.
 */
#include "ImageFile.h"

#include <cstring>


namespace {

uint32
read_be32(const unsigned char* p)
{
	return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}


uint32
read_le16(const unsigned char* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8;
}


uint32
read_le32(const unsigned char* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}


const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};


// Needs at least the 8 signature bytes, or size - position would wrap. A chunk is length, type,
// data and checksum, 12 bytes besides the data: a 13-byte IHDR moves the position from 8 to 33.
// Checksums are not verified, and bytes after IEND are ignored.
bool
png_is_complete(const unsigned char* bytes, size_t size)
{
	size_t position = sizeof(kPngSignature);
	bool first = true;
	while (size - position >= 12) {
		uint64 length = read_be32(bytes + position);
		const unsigned char* type = bytes + position + 4;
		if (length > 0x7fffffff || length + 12 > size - position)
			return false;
		if (first && std::memcmp(type, "IHDR", 4) != 0)
			return false;
		first = false;
		if (std::memcmp(type, "IEND", 4) == 0)
			return true;
		position += size_t(length) + 12;
	}
	return false;
}


// Steps from marker to marker by segment length. After a start of scan there is no length for the
// coded data, so it is searched byte by byte; the outer loop then resumes, which also handles
// files with several scans.
bool
jpeg_is_complete(const unsigned char* bytes, size_t size)
{
	size_t position = 2;	// after SOI
	while (position < size) {
		if (bytes[position] != 0xff)
			return false;
		while (position < size && bytes[position] == 0xff)
			position++;	// fill bytes
		if (position >= size)
			return false;
		unsigned char marker = bytes[position++];
		if (marker == 0xd9)
			return true;	// EOI
		if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
			continue;	// markers without a length
		if (size - position < 2)
			return false;
		// The length counts its own two bytes, so anything below 2 is invalid and 16 means 14
		// bytes of payload.
		size_t length = (size_t(bytes[position]) << 8) | bytes[position + 1];
		if (length < 2 || length > size - position)
			return false;
		position += length;
		if (marker != 0xda)
			continue;
		// Entropy-coded data after a start of scan runs to the next marker
		// that is neither a stuffed 0xff 0x00 nor a restart marker.
		while (position + 1 < size) {
			// Of two 0xff in a row the first is stepped over as fill, and the second is tested
			// with the byte after it. On the break, position rests on the 0xff that the outer loop
			// expects.
			if (bytes[position] == 0xff && bytes[position + 1] != 0
				&& !(bytes[position + 1] >= 0xd0 && bytes[position + 1] <= 0xd7)
				&& bytes[position + 1] != 0xff)
				break;
			position++;
		}
		if (position + 1 >= size)
			return false;
	}
	return false;
}


// Skips a run of GIF data sub-blocks; false when they run past the end.
bool
skip_gif_sub_blocks(const unsigned char* bytes, size_t size, size_t* position)
{
	// On success the position is just past the zero-length block that ends the run.
	while (*position < size) {
		size_t length = bytes[(*position)++];
		if (length == 0)
			return true;
		if (length > size - *position)
			return false;
		*position += length;
	}
	return false;
}


bool
gif_is_complete(const unsigned char* bytes, size_t size)
{
	if (size < 13)
		return false;
	// The signature takes 6 bytes and the screen descriptor 7; its flags are at byte 10.
	size_t position = 13;
	unsigned char flags = bytes[10];
	// The low three bits give the colour table size: 7 means 2^8 entries of three bytes, 768 in
	// all. A table reaching past the end is caught by the loop condition.
	if (flags & 0x80)
		position += 3 * (size_t(1) << ((flags & 0x07) + 1));
	bool hasImage = false;
	while (position < size) {
		unsigned char block = bytes[position++];
		// A trailer with no image before it does not make a complete picture.
		if (block == 0x3b)
			return hasImage;
		if (block == 0x21) {
			if (position >= size)
				return false;
			position++;	// label
			if (!skip_gif_sub_blocks(bytes, size, &position))
				return false;
		} else if (block == 0x2c) {
			if (size - position < 9)
				return false;
			unsigned char imageFlags = bytes[position + 8];
			position += 9;
			if (imageFlags & 0x80)
				position += 3 * (size_t(1) << ((imageFlags & 0x07) + 1));
			// The local colour table may have moved the position past the end, so it is checked
			// before the next byte is read.
			if (position >= size)
				return false;
			position++;	// LZW minimum code size
			if (!skip_gif_sub_blocks(bytes, size, &position))
				return false;
			hasImage = true;
		} else {
			return false;
		}
	}
	return false;
}


bool
bmp_is_complete(const unsigned char* bytes, size_t size)
{
	// 14 bytes of file header and the 12 of the smallest picture header.
	if (size < 26)
		return false;
	uint64 pixelOffset = read_le32(bytes + 10);
	uint32 headerSize = read_le32(bytes + 14);
	int64 width;
	int64 height;
	uint32 bitsPerPixel;
	uint32 compression = 0;
	uint64 imageSize = 0;
	if (headerSize == 12) {
		width = read_le16(bytes + 18);
		height = read_le16(bytes + 20);
		bitsPerPixel = read_le16(bytes + 24);
	} else if (headerSize >= 40 && size >= 14 + 40) {
		// Width and height are signed here, unlike in the 12-byte header. Widening to int64 lets
		// even the lowest int32 height be negated.
		width = int32(read_le32(bytes + 18));
		height = int32(read_le32(bytes + 22));
		bitsPerPixel = read_le16(bytes + 28);
		compression = read_le32(bytes + 30);
		imageSize = read_le32(bytes + 34);
	} else {
		return false;
	}
	if (height < 0)
		height = -height;	// rows stored top down
	// An offset beyond the file would make the subtraction at the end wrap. The 32-bit depth limit
	// also keeps the row size times the height within uint64.
	if (width <= 0 || height == 0 || bitsPerPixel == 0 || bitsPerPixel > 32
		|| pixelOffset < 14 + uint64(headerSize) || pixelOffset > size)
		return false;

	uint64 needed;
	if (compression == 0 || compression == 3 || compression == 6) {
		// Uncompressed rows, each padded to four bytes.
		uint64 rowBytes = (uint64(width) * bitsPerPixel + 31) / 32 * 4;
		// A 24-bit row of 5 pixels is 120 bits, rounded up to 16 bytes; ten rows need 160.
		needed = rowBytes * uint64(height);
	} else {
		// Run-length or embedded data: as long as the header says.
		needed = imageSize > 0 ? imageSize : 1;
	}
	return needed <= size - pixelOffset;
}

}	// namespace


// Each length is tested before the bytes are read, so short input is merely unknown. The longest
// signature is 8 bytes, which is all a caller has to supply.
ImageFormat
image_file_format(const unsigned char* bytes, size_t size)
{
	if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0)
		return ImageFormat::kPNG;
	if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
		return ImageFormat::kJPEG;
	if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
		return ImageFormat::kGIF;
	if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
		return ImageFormat::kBMP;
	return ImageFormat::kUnknown;
}


bool
image_file_is_complete(ImageFormat format, const unsigned char* bytes, size_t size)
{
	switch (format) {
		case ImageFormat::kPNG:
			return png_is_complete(bytes, size);
		case ImageFormat::kJPEG:
			return jpeg_is_complete(bytes, size);
		case ImageFormat::kGIF:
			return gif_is_complete(bytes, size);
		case ImageFormat::kBMP:
			return bmp_is_complete(bytes, size);
		case ImageFormat::kUnknown:
			break;
	}
	return false;
}


uint32
image_format_code(ImageFormat format)
{
	switch (format) {
		case ImageFormat::kPNG:
			return 'PNG ';
		case ImageFormat::kJPEG:
			return 'JPEG';
		case ImageFormat::kGIF:
			return 'GIF ';
		case ImageFormat::kBMP:
			return 'BMP ';
		case ImageFormat::kUnknown:
			break;
	}
	return 0;
}


// Returns literals that need no freeing; an unknown format gives an empty string, not null, so the
// result can be printed directly.
const char*
image_format_mime(ImageFormat format)
{
	switch (format) {
		case ImageFormat::kPNG:
			return "image/png";
		case ImageFormat::kJPEG:
			return "image/jpeg";
		case ImageFormat::kGIF:
			return "image/gif";
		case ImageFormat::kBMP:
			return "image/bmp";
		case ImageFormat::kUnknown:
			break;
	}
	return "";
}
