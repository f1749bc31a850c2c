/*
 * Turns a picture file into a header and 32-bit pixels. Identify() looks only at the first bytes,
 * while Translate() loads the rest of the source, checks its format and completeness, decodes it
 * and writes the result. Both share image_file_format(), so they agree on the format, but a
 * truncated file can be identified and still fail to translate.
 */
#include "TranslatorRoster.h"

#include "BitmapStream.h"
#include "ImageFile.h"

#include <DataIO.h>
#include <DisplayImageDecoder.h>

#include <cstdio>
#include <cstring>
#include <vector>


namespace {

// Reads the source from its current position to its end, at most
// kMaxFileSize bytes; the position is restored.
status_t
read_source(BPositionIO* source, std::vector<unsigned char>* bytes)
{
	off_t start = source->Position();
	if (start < 0)
		return B_IO_ERROR;
	off_t size = 0;
	if (source->GetSize(&size) != B_OK || size < start)
		return B_IO_ERROR;
	// Checked before the resize, so the reported size cannot cause a larger allocation.
	if (size - start > BTranslatorRoster::kMaxFileSize)
		return B_ILLEGAL_DATA;
	bytes->resize(size_t(size - start));
	size_t done = 0;
	while (done < bytes->size()) {
		ssize_t result = source->ReadAt(start + off_t(done), bytes->data() + done,
			bytes->size() - done);
		if (result < 0)
			return status_t(result);
		// The source ended before its reported size; the buffer is trimmed to what arrived and the
		// completeness check judges it.
		if (result == 0)
			break;
		done += size_t(result);
	}
	bytes->resize(done);
	return B_OK;
}


void
put_be32(unsigned char* out, uint32 value)
{
	out[0] = uint8(value >> 24);
	out[1] = uint8(value >> 16);
	out[2] = uint8(value >> 8);
	out[3] = uint8(value);
}


void
put_float(unsigned char* out, float value)
{
	uint32 bits;
	std::memcpy(&bits, &value, sizeof(bits));
	put_be32(out, bits);
}


void
fill_info(ImageFormat format, translator_info* info)
{
	// Clears the whole structure, so no old bytes remain behind the two strings.
	std::memset(info, 0, sizeof(*info));
	info->type = image_format_code(format);
	info->translator = 1;
	info->group = B_TRANSLATOR_BITMAP;
	info->quality = 0.5f;
	info->capability = 0.5f;
	std::snprintf(info->name, sizeof(info->name), "OwlTalk picture reader");
	std::snprintf(info->MIME, sizeof(info->MIME), "%s", image_format_mime(format));
}

}	// namespace


BTranslatorRoster::BTranslatorRoster() = default;


BTranslatorRoster::~BTranslatorRoster() = default;


BTranslatorRoster*
BTranslatorRoster::Default()
{
	// Created on the first call; C++ makes this initialisation happen once even when threads race.
	static BTranslatorRoster sDefault;
	return &sDefault;
}


status_t
BTranslatorRoster::Identify(BPositionIO* source, BMessage* ioExtension,
	translator_info* outInfo, uint32 hintType, const char* hintMIME, uint32 wantType)
{
	if (source == nullptr || outInfo == nullptr)
		return B_BAD_VALUE;
	if (wantType != 0 && wantType != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;
	unsigned char magic[8];
	off_t position = source->Position();
	// A source without a valid position is treated like a failed or empty read.
	ssize_t length = position < 0 ? -1 : source->ReadAt(position, magic, sizeof(magic));
	if (length <= 0)
		return B_NO_TRANSLATOR;
	ImageFormat format = image_file_format(magic, size_t(length));
	if (format == ImageFormat::kUnknown)
		return B_NO_TRANSLATOR;
	fill_info(format, outInfo);
	return B_OK;
}


status_t
BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info,
	BMessage* ioExtension, BPositionIO* destination, uint32 wantOutType, uint32 hintType,
	const char* hintMIME)
{
	if (source == nullptr || destination == nullptr)
		return B_BAD_VALUE;
	if (wantOutType != 0 && wantOutType != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;

	std::vector<unsigned char> bytes;
	status_t status = read_source(source, &bytes);
	if (status != B_OK)
		return status;
	ImageFormat format = image_file_format(bytes.data(), bytes.size());
	if (format == ImageFormat::kUnknown)
		return B_NO_TRANSLATOR;
	if (!image_file_is_complete(format, bytes.data(), bytes.size()))
		return B_ILLEGAL_DATA;

	display_image image;
	// The pixel limit is the one BBitmapStream applies, passed to the decoder along with the
	// bytes.
	if (DisplayImageDecoder::Decode(bytes.data(), bytes.size(), BBitmapStream::kMaxPixels,
			&image) != kDisplayOK)
		return B_ILLEGAL_DATA;
	// Releases the file's bytes before the destination allocates its own copy of the pixels;
	// clear() alone would keep the capacity.
	bytes.clear();
	bytes.shrink_to_fit();

	// Bounds are inclusive: 100 by 50 pixels give rowBytes 400, right 99 and bottom 49. A
	// BBitmapStream then accepts only a dataSize of 20000.
	uint32 rowBytes = uint32(image.width) * 4;
	unsigned char header[kTranslatorBitmapHeaderSize];
	put_be32(header, B_TRANSLATOR_BITMAP);
	put_float(header + 4, 0);
	put_float(header + 8, 0);
	put_float(header + 12, float(image.width - 1));
	put_float(header + 16, float(image.height - 1));
	put_be32(header + 20, rowBytes);
	put_be32(header + 24, image.hasAlpha ? B_RGBA32 : B_RGB32);
	put_be32(header + 28, uint32(image.pixels.size()));
	// The header goes first because a BBitmapStream allocates its bitmap from it. If it is
	// refused, no pixels are sent and that error is returned.
	status = destination->WriteExactly(header, sizeof(header));
	if (status == B_OK)
		status = destination->WriteExactly(image.pixels.data(), image.pixels.size());
	return status;
}
