#include "Lettering.h"

#include <cmath>
#include <vector>


namespace {

// One stroke of a glyph in glyph units: x to the right from the glyph's
// left centre line, y up from the baseline, 1 being the cap height.
struct Stroke {
	bool isArc;
	std::vector<Point> points;	// a polyline
	// an arc: centre, radii, start and end angle (degrees, counter-clockwise)
	float centerX, centerY, radiusX, radiusY, startDegrees, endDegrees;
};

struct Glyph {
	char character;
	float advance;	// width between the glyph's outermost centre lines
	std::vector<Stroke> strokes;
};


Stroke
line_stroke(std::vector<Point> points)
{
	return Stroke{false, std::move(points), 0, 0, 0, 0, 0, 0};
}


Stroke
arc_stroke(float centerX, float centerY, float radiusX, float radiusY,
	float startDegrees, float endDegrees)
{
	return Stroke{true, {}, centerX, centerY, radiusX, radiusY, startDegrees, endDegrees};
}


constexpr float kXHeight = 0.70f;
constexpr float kAscender = 1.06f;


const std::vector<Glyph>&
glyphs()
{
	static const std::vector<Glyph> kGlyphs = {
		{'O', 0.90f, {arc_stroke(0.45f, 0.5f, 0.45f, 0.5f, 0, 360)}},
		{'w', 0.80f, {line_stroke({{0, kXHeight}, {0.2f, 0}, {0.4f, 0.56f},
			{0.6f, 0}, {0.8f, kXHeight}})}},
		{'l', 0, {line_stroke({{0, kAscender}, {0, 0}})}},
		{'T', 0.72f, {line_stroke({{0, 1}, {0.72f, 1}}),
			line_stroke({{0.36f, 1}, {0.36f, 0}})}},
		{'a', 0.60f, {arc_stroke(0.30f, kXHeight / 2, 0.30f, kXHeight / 2, 0, 360),
			line_stroke({{0.60f, kXHeight}, {0.60f, 0}})}},
		{'k', 0.56f, {line_stroke({{0, kAscender}, {0, 0}}),
			line_stroke({{0.54f, kXHeight}, {0, 0.22f}}),
			line_stroke({{0.19f, 0.38f}, {0.58f, 0}})}},
	};
	return kGlyphs;
}


const Glyph*
find_glyph(char character)
{
	for (const Glyph& glyph : glyphs()) {
		if (glyph.character == character)
			return &glyph;
	}
	return nullptr;
}


// Pairs that sit closer than the plain spacing, in glyph units.
float
kerning(char left, char right)
{
	if (left == 'T' && right == 'a')
		return -0.16f;
	return 0;
}


// Calls visit(glyph, x) with the x of each glyph's left centre line,
// starting at 0; returns the x of the last glyph's right centre line.
template <typename Visitor>
float
lay_out(const std::string& text, const LetteringStyle& style, Visitor visit)
{
	float x = 0;
	float end = 0;
	char previous = 0;
	for (char character : text) {
		const Glyph* glyph = find_glyph(character);
		if (glyph == nullptr)
			continue;
		if (previous != 0)
			x += style.spacing + kerning(previous, character) * style.capHeight;
		visit(*glyph, x);
		end = x + glyph->advance * style.capHeight;
		x = end;
		previous = character;
	}
	return end;
}

}	// namespace


Shape
lettering_shape(const std::string& text, float left, float baseline,
	const LetteringStyle& style)
{
	float scale = style.capHeight;
	float origin = left + style.strokeWidth / 2;
	Shape result = Shape([](float, float) { return 1e9f; });
	lay_out(text, style, [&](const Glyph& glyph, float x) {
		for (const Stroke& stroke : glyph.strokes) {
			if (stroke.isArc) {
				// Glyph angles run counter-clockwise with y up; on screen y
				// points down, which mirrors them.
				result = result.Union(Shape::Arc(origin + x + stroke.centerX * scale,
					baseline - stroke.centerY * scale, stroke.radiusX * scale,
					stroke.radiusY * scale, -stroke.startDegrees, -stroke.endDegrees,
					style.strokeWidth));
			} else {
				std::vector<Point> points;
				for (const Point& point : stroke.points)
					points.push_back({origin + x + point.x * scale, baseline - point.y * scale});
				result = result.Union(Shape::Polyline(std::move(points), style.strokeWidth));
			}
		}
	});
	return result;
}


float
lettering_width(const std::string& text, const LetteringStyle& style)
{
	return lay_out(text, style, [](const Glyph&, float) {}) + style.strokeWidth;
}
