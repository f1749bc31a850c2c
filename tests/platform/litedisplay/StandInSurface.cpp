// Until the light display's own raster is in the tree, the server's tests
// draw with this: a DisplaySurface of plain RGB32 pixels that fills
// rectangles (solid, copied) and nothing more. The server reads a surface
// only through its public Pixels() and Scale(), which is all these tests
// rely on.

#include <DisplaySurface.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Holds the logical size as the caller gave it, while pixels has one entry per device pixel, row
// after row without padding. The device size is not stored: the methods work it out again as the
// ceiling of size times scale, so these four fields have to change together.
struct DisplaySurface::Data {
	int32_t width = 0;
	int32_t height = 0;
	float scale = 1;
	std::vector<uint32_t> pixels;	// device pixels
};

DisplaySurface::DisplaySurface() : fData(std::make_unique<Data>()) {}
DisplaySurface::~DisplaySurface() = default;

bool DisplaySurface::SetSize(int32_t width, int32_t height, float scale, display_color fill)
{
	uint32_t colour = 0xff000000u | (uint32_t(fill.red) << 16) | (uint32_t(fill.green) << 8)
		| fill.blue;
	int32_t deviceWidth = static_cast<int32_t>(std::ceil(width * scale));
	int32_t deviceHeight = static_cast<int32_t>(std::ceil(height * scale));
	// The new buffer starts wholly in the fill colour, so whatever the old picture does not cover
	// shows the fill.
	std::vector<uint32_t> pixels(static_cast<size_t>(deviceWidth) * deviceHeight, colour);
	int32_t oldWidth = static_cast<int32_t>(std::ceil(fData->width * fData->scale));
	int32_t oldHeight = static_cast<int32_t>(std::ceil(fData->height * fData->scale));
	// Copies the part both sizes share, pixel by pixel because the row lengths may differ: growing
	// from 2 to 3 wide at scale 1 moves the first pixel of row 1 from index 2 to index 3. A
	// changed scale does not stretch the old picture.
	for (int32_t y = 0; y < std::min(oldHeight, deviceHeight); y++) {
		for (int32_t x = 0; x < std::min(oldWidth, deviceWidth); x++)
			pixels[static_cast<size_t>(y) * deviceWidth + x] = fData->pixels[
				static_cast<size_t>(y) * oldWidth + x];
	}
	// Only now may the old size go, since the copy above needed it to find the old rows.
	fData->width = width;
	fData->height = height;
	fData->scale = scale;
	fData->pixels.swap(pixels);
	return true;
}

int32_t DisplaySurface::Width() const { return fData->width; }
int32_t DisplaySurface::Height() const { return fData->height; }
float DisplaySurface::Scale() const { return fData->scale; }

void DisplaySurface::FillRect(const display_rect& rect, const display_paint& paint)
{
	uint32_t colour = 0xff000000u | (uint32_t(paint.high.red) << 16)
		| (uint32_t(paint.high.green) << 8) | paint.high.blue;
	int32_t deviceWidth = static_cast<int32_t>(std::ceil(fData->width * fData->scale));
	int32_t deviceHeight = static_cast<int32_t>(std::ceil(fData->height * fData->scale));
	int32_t left = std::max(0, static_cast<int32_t>(std::floor(rect.left * fData->scale)));
	int32_t top = std::max(0, static_cast<int32_t>(std::floor(rect.top * fData->scale)));
	// The right and bottom edges are inclusive, hence the + 1: 0 to 9 at scale 1.5 fills device
	// columns 0 to 14. Clamping leaves the loops empty for a rectangle outside the surface.
	int32_t right = std::min(deviceWidth,
		static_cast<int32_t>(std::ceil((rect.right + 1) * fData->scale)));
	int32_t bottom = std::min(deviceHeight,
		static_cast<int32_t>(std::ceil((rect.bottom + 1) * fData->scale)));
	for (int32_t y = top; y < bottom; y++) {
		for (int32_t x = left; x < right; x++)
			fData->pixels[static_cast<size_t>(y) * deviceWidth + x] = colour;
	}
}

display_pixels DisplaySurface::Pixels()
{
	int32_t deviceWidth = static_cast<int32_t>(std::ceil(fData->width * fData->scale));
	int32_t deviceHeight = static_cast<int32_t>(std::ceil(fData->height * fData->scale));
	// The pointer leads into the surface's own buffer and is good only until the next SetSize,
	// which replaces that buffer.
	return {fData->pixels.data(), deviceWidth, deviceHeight, deviceWidth * 4, kDisplayRGB32};
}
