#pragma once

// What a shape is filled with: one colour or a gradient, giving a straight
// (not premultiplied) RGBA colour with components 0..1 at any point.

#include "Shape.h"

#include <cstdint>


struct Color {
	float red;
	float green;
	float blue;
	float alpha;

	// From 0xRRGGBB and an alpha of 0..1.
	static Color Hex(uint32_t rgb, float alpha = 1);
	Color Mix(const Color& other, float amount) const;
	Color WithAlpha(float alpha) const;
};


class Paint {
public:
	// Lets a Color stand where a Paint is wanted.
	Paint(const Color& color);

	static Paint Linear(Point from, Color fromColor, Point to, Color toColor);
	static Paint Radial(Point center, float radius, Color centerColor, Color edgeColor);

	Color At(float x, float y) const;

private:
	enum class Kind { kSolid, kLinear, kRadial };

	Paint(Kind kind, Point from, Point to, float radius, Color first, Color second);

	Kind fKind;
	Point fFrom;
	Point fTo;
	float fRadius;
	Color fFirst;
	Color fSecond;
};
