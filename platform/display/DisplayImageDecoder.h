#pragma once

// Image decoding by the display server's toolkit (Qt's image readers), for
// the translation kit. Plain types only, like the rest of the display
// server's public headers.
//
// Decode() may be called from any thread, also before the display server
// has started; it keeps no state. It never allocates for a picture larger
// than `maxPixels`: the declared size is checked before any pixel is read.

#include <DisplayDefs.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded picture: rows top to bottom, 4 bytes a pixel in blue, green,
// red, alpha order, straight alpha (255 throughout when hasAlpha is false).
struct display_image {
	int32_t width = 0;
	int32_t height = 0;
	bool hasAlpha = false;
	std::vector<uint8_t> pixels;
};

class DisplayImageDecoder {
public:
	// Decodes the first picture of an image file held in memory.
	// kDisplayBadValue for data that is no picture the toolkit reads or whose
	// declared size is empty or above maxPixels; kDisplayError when the
	// pixels cannot be decoded.
	static display_status Decode(const void* data, size_t size, int64_t maxPixels,
		display_image* image);
};
