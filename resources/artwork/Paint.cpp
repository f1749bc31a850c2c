/*
 * Computes the colour a fill has at a given point. Each kind of paint keeps the same fields, two
 * points, a radius and two colours, and At reduces a position to a fraction between the colours.
 * The fraction is clamped, so past either end of a gradient the end colour continues.
 */
#include "Paint.h"

#include <algorithm>
#include <cmath>


Color
Color::Hex(uint32_t rgb, float alpha)
{
	return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f,
		(rgb & 0xff) / 255.0f, alpha};
}


Color
Color::Mix(const Color& other, float amount) const
{
	return {red + (other.red - red) * amount, green + (other.green - green) * amount,
		blue + (other.blue - blue) * amount, alpha + (other.alpha - alpha) * amount};
}


Color
Color::WithAlpha(float newAlpha) const
{
	return {red, green, blue, newAlpha};
}


Paint::Paint(const Color& color)
	:
	Paint(Kind::kSolid, {0, 0}, {0, 0}, 0, color, color)
{
}


Paint::Paint(Kind kind, Point from, Point to, float radius, Color first, Color second)
	:
	fKind(kind),
	fFrom(from),
	fTo(to),
	fRadius(radius),
	fFirst(first),
	fSecond(second)
{
}


Paint
Paint::Linear(Point from, Color fromColor, Point to, Color toColor)
{
	return Paint(Kind::kLinear, from, to, 0, fromColor, toColor);
}


Paint
Paint::Radial(Point center, float radius, Color centerColor, Color edgeColor)
{
	return Paint(Kind::kRadial, center, center, radius, centerColor, edgeColor);
}


Color
Paint::At(float x, float y) const
{
	float t = 0;
	switch (fKind) {
		case Kind::kSolid:
			return fFirst;
		case Kind::kLinear: {
			float dx = fTo.x - fFrom.x;
			float dy = fTo.y - fFrom.y;
			float lengthSquared = dx * dx + dy * dy;
			// Projects the point onto the line between the ends: from (0, 4) to (0, 46), y = 25
			// gives 21 * 42 / 1764 = 0.5. If the ends coincide, t stays 0, the first colour.
			if (lengthSquared > 0)
				t = ((x - fFrom.x) * dx + (y - fFrom.y) * dy) / lengthSquared;
			break;
		}
		case Kind::kRadial:
			if (fRadius > 0)
				t = std::hypot(x - fFrom.x, y - fFrom.y) / fRadius;
			break;
	}
	return fFirst.Mix(fSecond, std::clamp(t, 0.0f, 1.0f));
}
