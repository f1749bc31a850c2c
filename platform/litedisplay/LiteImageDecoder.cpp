// DisplayImageDecoder for the light display: PNG only, through libpng (the
// tray host's pictures are PNG resources). Other formats are pictures this
// decoder does not read: kDisplayBadValue, as the header has it.

#include <DisplayImageDecoder.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct MemoryReader {
	const uint8_t* data;
	size_t size;
	size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
	auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
	if (reader == nullptr || count > reader->size - reader->offset) {
		png_error(png, "truncated data");
		return;
	}
	std::memcpy(out, reader->data + reader->offset, count);
	reader->offset += count;
}

void ReportNothing(png_structp, png_const_charp)
{
}

void Fail(png_structp png, png_const_charp)
{
	png_longjmp(png, 1);
}

// What the decoding came to, kept out of the setjmp frame's locals.
struct Decoding {
	display_status status = kDisplayError;
	std::vector<uint8_t> pixels;
	std::vector<png_bytep> rows;
	png_uint_32 width = 0;
	png_uint_32 height = 0;
	bool hasAlpha = false;
};

void Decode(png_structp png, png_infop info, int64_t maxPixels, Decoding* decoding)
{
	if (setjmp(png_jmpbuf(png))) {
		return;
	}
	png_read_info(png, info);
	int depth = 0;
	int colorType = 0;
	int interlace = 0;
	png_get_IHDR(png, info, &decoding->width, &decoding->height, &depth, &colorType, &interlace,
		nullptr, nullptr);
	// The declared size, before a pixel is read.
	if (decoding->width == 0 || decoding->height == 0
		|| int64_t(decoding->width) * int64_t(decoding->height) > maxPixels) {
		decoding->status = kDisplayBadValue;
		return;
	}
	decoding->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0
		|| png_get_valid(png, info, PNG_INFO_tRNS) != 0;
	if (colorType == PNG_COLOR_TYPE_PALETTE)
		png_set_palette_to_rgb(png);
	if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
		png_set_expand_gray_1_2_4_to_8(png);
	if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
		png_set_tRNS_to_alpha(png);
	if (depth == 16)
		png_set_strip_16(png);
	if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
		png_set_gray_to_rgb(png);
	png_set_bgr(png);
	if (!decoding->hasAlpha)
		png_set_filler(png, 0xff, PNG_FILLER_AFTER);
	png_set_interlace_handling(png);
	png_read_update_info(png, info);
	if (png_get_rowbytes(png, info) != size_t(decoding->width) * 4)
		return;
	decoding->pixels.resize(size_t(decoding->width) * decoding->height * 4);
	decoding->rows.resize(decoding->height);
	for (png_uint_32 y = 0; y < decoding->height; y++)
		decoding->rows[y] = decoding->pixels.data() + size_t(y) * decoding->width * 4;
	png_read_image(png, decoding->rows.data());
	png_read_end(png, nullptr);
	decoding->status = kDisplayOK;
}

}	// namespace

display_status
DisplayImageDecoder::Decode(const void* data, size_t size, int64_t maxPixels,
	display_image* image)
{
	if (image == nullptr)
		return kDisplayBadValue;
	// Whatever the outcome, no pixels of an earlier picture are left.
	*image = display_image();
	if (data == nullptr || maxPixels <= 0)
		return kDisplayBadValue;
	if (size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
		return kDisplayBadValue;

	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail,
		ReportNothing);
	if (png == nullptr)
		return kDisplayError;
	png_infop info = png_create_info_struct(png);
	if (info == nullptr) {
		png_destroy_read_struct(&png, nullptr, nullptr);
		return kDisplayError;
	}
	MemoryReader reader = {static_cast<const uint8_t*>(data), size, 0};
	png_set_read_fn(png, &reader, ReadFromMemory);
	// The size check is ours; libpng's own limits stay as they are.
	Decoding decoding;
	::Decode(png, info, maxPixels, &decoding);
	bool readHeader = decoding.width != 0 || decoding.height != 0;
	png_destroy_read_struct(&png, &info, nullptr);

	if (decoding.status != kDisplayOK) {
		// A header that could not be read is no picture we read.
		return readHeader ? decoding.status : kDisplayBadValue;
	}
	image->width = int32_t(decoding.width);
	image->height = int32_t(decoding.height);
	image->hasAlpha = decoding.hasAlpha;
	image->pixels = std::move(decoding.pixels);
	return kDisplayOK;
}
