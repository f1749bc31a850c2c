#pragma once

// The light display's surface: its pixels and the drawing state, for the
// parts of platform_display_lite that draw into a surface (text layouts) or
// take its frames (the server; Pixels() is enough for it).

#include <DisplaySurface.h>

#include "LiteSurfaceCoverage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace litedisplay {

// How one pixel is painted: the premultiplied 0xAARRGGBB source and the
// compositing rule.
enum class Composite : uint8_t {
	kOver,          // source over (copy, over, erase, blend, select, alpha)
	kPlus,          // add, saturated
	kDifference,    // subtract
	kDarken,        // min
	kLighten,       // max
	kInvert,        // the destination inverted wherever the shape is
};

Composite CompositeFor(uint32_t mode);
// Blends `source` (premultiplied) into `pixel` (RGB32) at `coverage`
// (0..255) as Qt's raster engine does for an opaque destination.
uint32_t Blend(uint32_t pixel, uint32_t source, uint32_t coverage, Composite composite);
// 0xAARRGGBB, premultiplied.
uint32_t Premultiplied(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// A surface's pixels and drawing state (DisplaySurface::Data is this).
struct SurfaceState {
	std::vector<uint32_t> pixels;   // 0xffRRGGBB, row after row
	int32_t deviceWidth = 0;
	int32_t deviceHeight = 0;
	int32_t width = 0;
	int32_t height = 0;
	float scale = 1.0f;
	float originX = 0;
	float originY = 0;
	bool clipped = false;
	// Device pixel rects [left, right) x [top, bottom), in the order given.
	struct DeviceRect {
		int32_t left;
		int32_t top;
		int32_t right;
		int32_t bottom;
	};
	std::vector<DeviceRect> clip;
	LiteSurfaceCoverage coverage;

	// The device pixels that may be drawn on: the surface, within the clip's
	// bounds. False when nothing can be drawn.
	bool DrawableBounds(DeviceRect* bounds) const;
	// Calls `span(from, to)` for the drawable parts of [left, right) of row
	// y, each pixel once.
	template <typename Span>
	void ForClipSpans(int32_t y, int32_t left, int32_t right, Span span) const;

	// Fills what the coverage holds with the paint (its pattern and mode).
	void PaintCoverage(const display_paint& paint);
	// Blends a coverage row (from a glyph or a shape) at device (x, y) in
	// one colour.
	void BlendRow(int32_t y, int32_t x, const uint8_t* coverage, int32_t count,
		uint32_t source, Composite composite);
	// Device x and y of a drawing coordinate.
	double DeviceX(double x) const { return (x + originX) * scale; }
	double DeviceY(double y) const { return (y + originY) * scale; }
};

}	// namespace litedisplay

struct DisplaySurface::Data : litedisplay::SurfaceState {
};

template <typename Span>
void litedisplay::SurfaceState::ForClipSpans(int32_t y, int32_t left, int32_t right, Span span) const
{
	left = std::max(left, 0);
	right = std::min(right, deviceWidth);
	if (y < 0 || y >= deviceHeight || left >= right)
		return;
	if (!clipped) {
		span(left, right);
		return;
	}
	// The clip rects of a view are few and rarely overlap; merge the ones on
	// this row so that no pixel is painted twice.
	thread_local std::vector<DeviceRect> all;
	all.clear();
	for (const DeviceRect& rect : clip) {
		if (y < rect.top || y >= rect.bottom || rect.right <= left || rect.left >= right)
			continue;
		all.push_back({std::max(rect.left, left), y, std::min(rect.right, right), y + 1});
	}
	if (all.empty())
		return;
	std::sort(all.begin(), all.end(),
		[](const DeviceRect& a, const DeviceRect& b) { return a.left < b.left; });
	int32_t from = all[0].left;
	int32_t to = all[0].right;
	for (size_t i = 1; i < all.size(); i++) {
		if (all[i].left <= to) {
			to = std::max(to, all[i].right);
			continue;
		}
		span(from, to);
		from = all[i].left;
		to = all[i].right;
	}
	span(from, to);
}
