/*
 * Measures all rows first, allocates one white RGBA buffer of the resulting size, then paints the
 * rows into it from top to bottom. Drawing repeats the gaps and zooms used for measuring; if the
 * two drift apart, pictures overlap or run past the edge and are cut off. Pictures are only
 * blended onto opaque pixels, so the finished sheet is opaque throughout.
 */
#include "ContactSheet.h"

#include <algorithm>


namespace {

constexpr int kMargin = 12;
constexpr int kGap = 12;
constexpr int kZoom = 4;


class Sheet {
public:
	Sheet(int width, int height)
		:
		fWidth(width),
		fHeight(height),
		fPixels(size_t(width) * height * 4, 255)
	{
	}

	// Clips to the sheet, so a rectangle partly or wholly outside it writes nothing beyond the
	// buffer.
	void FillRect(int left, int top, int width, int height, uint8_t red, uint8_t green,
		uint8_t blue)
	{
		for (int y = std::max(top, 0); y < std::min(top + height, fHeight); y++) {
			for (int x = std::max(left, 0); x < std::min(left + width, fWidth); x++) {
				uint8_t* pixel = &fPixels[(size_t(y) * fWidth + x) * 4];
				pixel[0] = red;
				pixel[1] = green;
				pixel[2] = blue;
				pixel[3] = 255;
			}
		}
	}

	void Checkerboard(int left, int top, int width, int height, int square)
	{
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				// Light where the two square indexes add up to an even number: with squares of 8
				// and y = 0, x = 7 gives 240 and x = 8 gives 204.
				uint8_t level = ((x / square + y / square) % 2) ? 204 : 240;
				FillRect(left + x, top + y, 1, 1, level, level, level);
			}
		}
	}

	// Blends the picture over what is there, each source pixel a
	// zoom x zoom block.
	void Blend(const SheetPicture& picture, int left, int top, int zoom)
	{
		for (int y = 0; y < picture.height * zoom; y++) {
			for (int x = 0; x < picture.width * zoom; x++) {
				int px = left + x;
				int py = top + y;
				if (px < 0 || py < 0 || px >= fWidth || py >= fHeight)
					continue;
				const uint8_t* source
					= &picture.rgba[(size_t(y / zoom) * picture.width + x / zoom) * 4];
				uint8_t* pixel = &fPixels[(size_t(py) * fWidth + px) * 4];
				int alpha = source[3];
				// Adding 127 rounds to nearest: 200 at alpha 128 over 240 gives (25600 + 30480 +
				// 127) / 255 = 220. Alpha 0 leaves the pixel as it is and 255 replaces it. The
				// fourth byte is not touched and stays 255.
				for (int c = 0; c < 3; c++)
					pixel[c] = uint8_t((source[c] * alpha + pixel[c] * (255 - alpha) + 127) / 255);
			}
		}
	}

	ContactSheet Finish() { return {fWidth, fHeight, std::move(fPixels)}; }

private:
	int fWidth;
	int fHeight;
	std::vector<uint8_t> fPixels;
};

}	// namespace


ContactSheet
make_contact_sheet(const std::vector<SheetPicture>& pictures)
{
	// Small pictures share the first row at 4x; large ones get the second.
	std::vector<const SheetPicture*> small;
	std::vector<const SheetPicture*> large;
	for (const SheetPicture& picture : pictures)
		(picture.width <= 24 ? small : large).push_back(&picture);

	// Each picture adds a gap behind it and the last gap is taken off again: eight pictures 18
	// wide at 4x give 8 * 72 + 7 * 12 = 660. An empty row measures 0 x 0.
	auto rowSize = [](const std::vector<const SheetPicture*>& row, int zoom, int* width,
			int* height) {
		*width = 0;
		*height = 0;
		for (const SheetPicture* picture : row) {
			*width += picture->width * zoom + kGap;
			*height = std::max(*height, picture->height * zoom);
		}
		*width -= row.empty() ? 0 : kGap;
	};

	int smallWidth, smallHeight, largeWidth, largeHeight, allWidth, allHeight;
	rowSize(small, kZoom, &smallWidth, &smallHeight);
	rowSize(large, kZoom, &largeWidth, &largeHeight);
	std::vector<const SheetPicture*> all;
	for (const SheetPicture& picture : pictures)
		all.push_back(&picture);
	rowSize(all, 1, &allWidth, &allHeight);

	constexpr int kBands = 3;	// the 1x row on three backgrounds
	int bandHeight = allHeight + 2 * kGap;
	// The 1x row starts one gap inside its band, hence its extra 2 * kGap.
	int width = std::max({smallWidth, largeWidth, allWidth + 2 * kGap}) + 2 * kMargin;
	int height = kMargin + smallHeight + kGap + largeHeight + kGap + kBands * bandHeight
		+ kMargin;

	Sheet sheet(width, height);
	sheet.FillRect(0, 0, width, height, 255, 255, 255);

	int y = kMargin;
	int x = kMargin;
	for (const SheetPicture* picture : small) {
		sheet.Checkerboard(x, y, picture->width * kZoom, picture->height * kZoom, 8);
		sheet.Blend(*picture, x, y, kZoom);
		x += picture->width * kZoom + kGap;
	}
	y += smallHeight + kGap;
	x = kMargin;
	for (const SheetPicture* picture : large) {
		sheet.Checkerboard(x, y, picture->width * kZoom, picture->height * kZoom, 8);
		sheet.Blend(*picture, x, y, kZoom);
		x += picture->width * kZoom + kGap;
	}
	y += largeHeight + kGap;

	const uint8_t backgrounds[kBands][3] = {{255, 255, 255}, {216, 216, 216}, {51, 51, 51}};
	for (const auto& background : backgrounds) {
		sheet.FillRect(kMargin, y, width - 2 * kMargin, bandHeight, background[0],
			background[1], background[2]);
		x = kMargin + kGap;
		for (const SheetPicture* picture : all) {
			sheet.Blend(*picture, x, y + kGap, 1);
			x += picture->width + kGap;
		}
		y += bandHeight;
	}
	return sheet.Finish();
}
