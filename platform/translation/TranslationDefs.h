#pragma once

// Types and codes of the translation kit.

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

// The translator group and the stream format of bitmaps: a
// TranslatorBitmap header followed by the pixels.
constexpr uint32 B_TRANSLATOR_BITMAP = 'bits';

typedef int32 translator_id;

// What Identify() found out about a source.
struct translator_info {
	uint32 type;				// the format of the source ('PNG ', 'JPEG', 'GIF ', 'BMP ')
	translator_id translator;
	uint32 group;				// B_TRANSLATOR_BITMAP
	float quality;
	float capability;
	char name[251];
	char MIME[251];
};

// The header of a B_TRANSLATOR_BITMAP stream. In a stream every field is
// big-endian (bounds as IEEE floats), whatever the machine; the pixels
// follow, dataSize bytes, rows top to bottom, rowBytes each, in the colour
// space given.
struct TranslatorBitmap {
	uint32 magic;			// B_TRANSLATOR_BITMAP
	BRect bounds;
	uint32 rowBytes;
	color_space colors;
	uint32 dataSize;
};

constexpr size_t kTranslatorBitmapHeaderSize = 32;
