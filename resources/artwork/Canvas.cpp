/*
 * Draws shapes into a grid of floating-point pixels whose colours are premultiplied by alpha.
 * Filling, clipping and erasing all weigh a pixel by Coverage(), the share of it that lies inside
 * the shape, while Draw() lays one canvas over another of equal size. Shapes and paints keep
 * unscaled coordinates, so a larger scale only samples them more densely. Packing turns the result
 * into bytes and undoes the premultiplication unless opaque output is asked for.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>


namespace {

constexpr int kSamples = 16;

// Half the diagonal of a pixel: a pixel whose centre lies further than this
// from the edge is wholly inside or outside.
constexpr float kHalfDiagonal = 0.7072f;


uint8_t
to_byte(float value)
{
	return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}	// namespace


// A scale below 1 counts as 1. fPixels takes its size from fWidth and fHeight, so the class must
// declare those two before it.
Canvas::Canvas(int width, int height, int scale)
	:
	fWidth(width * std::max(scale, 1)),
	fHeight(height * std::max(scale, 1)),
	fScale(std::max(scale, 1)),
	fPixels(size_t(fWidth) * fHeight)
{
}


float
Canvas::Coverage(const Shape& shape, int x, int y, int scale)
{
	// Distances are in the shape's units: half a pixel's diagonal is
	// 1 / scale as much.
	float unit = 1.0f / float(std::max(scale, 1));
	float distance = shape.Distance((x + 0.5f) * unit, (y + 0.5f) * unit);
	// One distance settles pixels away from the edge; only edge pixels pay for the 256 samples.
	// This relies on Distance() being negative inside and not overstating how far the edge is.
	if (distance >= kHalfDiagonal * unit)
		return 0;
	if (distance <= -kHalfDiagonal * unit)
		return 1;
	int inside = 0;
	for (int sy = 0; sy < kSamples; sy++) {
		for (int sx = 0; sx < kSamples; sx++) {
			float px = (x + (sx + 0.5f) / kSamples) * unit;
			float py = (y + (sy + 0.5f) / kSamples) * unit;
			if (shape.Distance(px, py) < 0)
				inside++;
		}
	}
	// With 64 of the 256 samples inside, the coverage is 0.25.
	return float(inside) / (kSamples * kSamples);
}


void
Canvas::Fill(const Shape& shape, const Paint& paint, float opacity)
{
	for (int y = 0; y < fHeight; y++) {
		for (int x = 0; x < fWidth; x++) {
			float coverage = Coverage(shape, x, y, fScale);
			if (coverage <= 0)
				continue;
			Color color = paint.At((x + 0.5f) / float(fScale), (y + 0.5f) / float(fScale));
			float alpha = color.alpha * coverage * opacity;
			Pixel& pixel = fPixels[size_t(y) * fWidth + x];
			// Source over destination: alpha 0.5 on an opaque pixel gives 0.5 + 1 * 0.5 = 1.
			pixel.red = color.red * alpha + pixel.red * (1 - alpha);
			pixel.green = color.green * alpha + pixel.green * (1 - alpha);
			pixel.blue = color.blue * alpha + pixel.blue * (1 - alpha);
			pixel.alpha = alpha + pixel.alpha * (1 - alpha);
		}
	}
}


void
Canvas::Draw(const Canvas& layer, float opacity)
{
	if (layer.fWidth != fWidth || layer.fHeight != fHeight)
		return;
	for (size_t i = 0; i < fPixels.size(); i++) {
		const Pixel& source = layer.fPixels[i];
		Pixel& pixel = fPixels[i];
		float keep = 1 - source.alpha * opacity;
		// The layer's colours already contain its alpha, so they are multiplied by the opacity
		// alone.
		pixel.red = source.red * opacity + pixel.red * keep;
		pixel.green = source.green * opacity + pixel.green * keep;
		pixel.blue = source.blue * opacity + pixel.blue * keep;
		pixel.alpha = source.alpha * opacity + pixel.alpha * keep;
	}
}


void
Canvas::Clip(const Shape& shape)
{
	_Mask(shape, true);
}


void
Canvas::Erase(const Shape& shape)
{
	_Mask(shape, false);
}


void
Canvas::_Mask(const Shape& shape, bool keepInside)
{
	for (int y = 0; y < fHeight; y++) {
		for (int x = 0; x < fWidth; x++) {
			float coverage = Coverage(shape, x, y, fScale);
			if (!keepInside)
				coverage = 1 - coverage;
			Pixel& pixel = fPixels[size_t(y) * fWidth + x];
			// Scaling all four values together keeps the pixel premultiplied: it fades without
			// changing hue.
			pixel.red *= coverage;
			pixel.green *= coverage;
			pixel.blue *= coverage;
			pixel.alpha *= coverage;
		}
	}
}


std::vector<uint8_t>
Canvas::ToBGRA(bool opaque) const
{
	return _Pack(opaque, true);
}


std::vector<uint8_t>
Canvas::ToRGBA(bool opaque) const
{
	return _Pack(opaque, false);
}


std::vector<uint8_t>
Canvas::_Pack(bool opaque, bool blueFirst) const
{
	std::vector<uint8_t> bytes;
	bytes.reserve(fPixels.size() * 4);
	for (const Pixel& pixel : fPixels) {
		float red = pixel.red;
		float green = pixel.green;
		float blue = pixel.blue;
		float alpha = pixel.alpha;
		// Half-transparent red is stored as (0.5, 0, 0, 0.5). It packs as red 255, alpha 128, or
		// when opaque as red 128, alpha 255, as if laid over black.
		if (opaque) {
			alpha = 1;
		} else if (alpha > 0) {
			red /= alpha;
			green /= alpha;
			blue /= alpha;
		} else {
			red = green = blue = 0;
		}
		if (blueFirst) {
			bytes.push_back(to_byte(blue));
			bytes.push_back(to_byte(green));
			bytes.push_back(to_byte(red));
		} else {
			bytes.push_back(to_byte(red));
			bytes.push_back(to_byte(green));
			bytes.push_back(to_byte(blue));
		}
		bytes.push_back(to_byte(alpha));
	}
	return bytes;
}
