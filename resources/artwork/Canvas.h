#pragma once

// A picture being drawn: a grid of premultiplied RGBA pixels in floating
// point, onto which shapes are composited source-over with their exact
// area coverage (pixels on an edge are supersampled 16 x 16, so edges get
// clean alpha ramps). Plain C++; it knows nothing of the platform.

#include "Paint.h"
#include "Shape.h"

#include <cstdint>
#include <vector>


class Canvas {
public:
	// A picture of width x height units drawn `scale` pixels to the unit:
	// shapes and paints are given in units, so the same drawing at scale 2
	// has twice the pixels and edges as sharp as at scale 1.
	Canvas(int width, int height, int scale = 1);

	// In pixels.
	int Width() const { return fWidth; }
	int Height() const { return fHeight; }
	int Scale() const { return fScale; }

	void Fill(const Shape& shape, const Paint& paint, float opacity = 1);
	// Composites another canvas of the same size over this one.
	void Draw(const Canvas& layer, float opacity = 1);
	// Keeps only the part of the picture inside the shape.
	void Clip(const Shape& shape);
	// Clears the part of the picture inside the shape.
	void Erase(const Shape& shape);

	// Fraction of pixel (x, y) covered by the shape, 0..1, at `scale`
	// pixels to the shape's unit.
	static float Coverage(const Shape& shape, int x, int y, int scale = 1);

	// Rows top to bottom, 4 bytes a pixel: blue, green, red, alpha, with
	// straight alpha. With opaque set, alpha is written as 255 and colours
	// as they are (over black where the picture was not covered), for
	// pictures drawn on an opaque background.
	std::vector<uint8_t> ToBGRA(bool opaque = false) const;
	// The same pixels in red, green, blue, alpha order (for PNG).
	std::vector<uint8_t> ToRGBA(bool opaque = false) const;

private:
	struct Pixel {
		float red = 0;
		float green = 0;
		float blue = 0;
		float alpha = 0;
	};

	void _Mask(const Shape& shape, bool keepInside);
	std::vector<uint8_t> _Pack(bool opaque, bool blueFirst) const;

	int fWidth;
	int fHeight;
	int fScale;
	std::vector<Pixel> fPixels;
};
