#pragma once

// The named pictures as the test application's executable holds them, and
// how a 16 x 16 tray icon drawn from one must look.

#include "ui/widgets/ResourceBitmap.h"

#include <Bitmap.h>
#include <File.h>
#include <Resources.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

inline std::unique_ptr<BBitmap> LoadPicture(const char* executable, const char* name)
{
	BFile file(executable, B_READ_ONLY);
	BResources resources;
	if (resources.SetTo(&file, false) != B_OK)
		return nullptr;
	return std::unique_ptr<BBitmap>(GetResourceBitmap(&resources, name));
}

// The picture's pixel (x, y) as 0xAARRGGBB.
inline uint32_t PicturePixel(const BBitmap* picture, int x, int y)
{
	const uint8* bits = static_cast<const uint8*>(picture->Bits())
		+ y * picture->BytesPerRow() + x * 4;
	return (uint32_t(bits[3]) << 24) | (uint32_t(bits[2]) << 16) | (uint32_t(bits[1]) << 8)
		| bits[0];
}

// How many of the picture's fully opaque and fully clear pixels inside
// 16 x 16 the icon shows differently (`pixel(x, y)` gives the icon's
// 0xAARRGGBB; a clear picture pixel must be the tray, `clear`).
template <typename PixelOf>
int CountMismatches(const BBitmap* picture, PixelOf pixel, uint32_t clear, int* compared,
	std::string* first = nullptr)
{
	int mismatches = 0;
	*compared = 0;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			uint32_t expected = PicturePixel(picture, x, y);
			uint32_t alpha = expected >> 24;
			if (alpha != 0 && alpha != 255)
				continue;
			(*compared)++;
			uint32_t want = alpha == 0 ? clear : expected;
			if (pixel(x, y) != want) {
				if (mismatches++ < 4 && first != nullptr) {
					char text[80];
					snprintf(text, sizeof(text), "(%d, %d) is %08x, not %08x; ", x, y,
						pixel(x, y), want);
					*first += text;
				}
			}
		}
	}
	return mismatches;
}
