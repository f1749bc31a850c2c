/*
 * Represents regions as closures that return a signed distance, and combines them by nesting
 * closures. Operators copy the functions of their operands, so a result outlives the shapes it
 * came from. Curves are sampled into points first, then measured edge by edge through
 * segment_distance, as a filled polygon or as a stroke.
 */
#include "Shape.h"

#include <algorithm>
#include <cmath>
#include <memory>


namespace {

constexpr float kPi = 3.14159265358979f;


// Projects the point onto the line through a and b, then clamps t so that the nearest point stays
// on the segment. From (0, 0) to (10, 0), the point (13, 4) gives t = 1.3, clamped to 1, and
// distance 5. Beyond the ends this measures to an end point, which makes stroke caps round.
float segment_distance(float x, float y, Point a, Point b)
{
	float abx = b.x - a.x;
	float aby = b.y - a.y;
	float apx = x - a.x;
	float apy = y - a.y;
	float lengthSquared = abx * abx + aby * aby;
	// When a and b coincide, t = 0 avoids dividing by zero and gives the distance to a.
	float t = lengthSquared > 0 ? (apx * abx + apy * aby) / lengthSquared : 0;
	t = std::clamp(t, 0.0f, 1.0f);
	float dx = apx - abx * t;
	float dy = apy - aby * t;
	return std::sqrt(dx * dx + dy * dy);
}

}	// namespace


Shape::Shape(DistanceFunction distance)
	:
	fDistance(std::move(distance))
{
}


Shape
Shape::Circle(float centerX, float centerY, float radius)
{
	return Shape([=](float x, float y) {
		return std::hypot(x - centerX, y - centerY) - radius;
	});
}


Shape
Shape::Ellipse(float centerX, float centerY, float radiusX, float radiusY)
{
	if (radiusX == radiusY)
		return Circle(centerX, centerY, radiusX);
	std::vector<Point> points = ellipse_points(centerX, centerY, radiusX, radiusY,
		0, 360, 180);
	// 180 steps of 2 degrees give 181 points, the last repeating the first; Polygon closes the
	// ring itself.
	points.pop_back();
	return Polygon(std::move(points));
}


Shape
Shape::Rect(float left, float top, float right, float bottom)
{
	return RoundRect(left, top, right, bottom, 0);
}


Shape
Shape::RoundRect(float left, float top, float right, float bottom, float radius)
{
	float centerX = (left + right) / 2;
	float centerY = (top + bottom) / 2;
	float halfWidth = (right - left) / 2;
	float halfHeight = (bottom - top) / 2;
	// Caps the radius at half the shorter side: a 10 x 4 box asked for radius 5 gets 2.
	radius = std::min({radius, halfWidth, halfHeight});
	return Shape([=](float x, float y) {
		// Symmetry folds the plane into one quadrant, and qx and qy are measured from the box
		// shrunk by radius. For a 10 x 10 box with radius 2, the centre has qx = qy = -3, so
		// outside is 0, inside is -3 and the result -5.
		float qx = std::fabs(x - centerX) - halfWidth + radius;
		float qy = std::fabs(y - centerY) - halfHeight + radius;
		float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
		float inside = std::min(std::max(qx, qy), 0.0f);
		return outside + inside - radius;
	});
}


Shape
Shape::Polygon(std::vector<Point> points)
{
	// Copying a Shape copies its closure; sharing the constant points spares copying the whole
	// list each time.
	auto shared = std::make_shared<const std::vector<Point>>(std::move(points));
	return Shape([shared](float x, float y) {
		const std::vector<Point>& p = *shared;
		size_t count = p.size();
		// Fewer than three corners enclose nothing, so every point counts as far outside.
		if (count < 3)
			return 1e9f;
		float best = 1e9f;
		bool inside = false;
		// j trails i and starts at the last corner, so the closing edge is included.
		for (size_t i = 0, j = count - 1; i < count; j = i++) {
			best = std::min(best, segment_distance(x, y, p[j], p[i]));
			// Toggles inside for each edge crossed to the right of the point. Horizontal edges
			// fail this test, so the division below has a nonzero divisor.
			if ((p[i].y > y) != (p[j].y > y)) {
				float crossX = p[j].x + (y - p[j].y) * (p[i].x - p[j].x) / (p[i].y - p[j].y);
				if (x < crossX)
					inside = !inside;
			}
		}
		return inside ? -best : best;
	});
}


Shape
Shape::Polyline(std::vector<Point> points, float width)
{
	auto shared = std::make_shared<const std::vector<Point>>(std::move(points));
	float half = width / 2;
	return Shape([shared, half](float x, float y) {
		const std::vector<Point>& p = *shared;
		if (p.empty())
			return 1e9f;
		// Starting from the first point lets a single point draw a dot of diameter width.
		float best = std::hypot(x - p[0].x, y - p[0].y);
		for (size_t i = 1; i < p.size(); i++)
			best = std::min(best, segment_distance(x, y, p[i - 1], p[i]));
		return best - half;
	});
}


Shape
Shape::Line(Point from, Point to, float width)
{
	return Polyline({from, to}, width);
}


Shape
Shape::Arc(float centerX, float centerY, float radiusX, float radiusY,
	float startDegrees, float endDegrees, float width)
{
	return Polyline(ellipse_points(centerX, centerY, radiusX, radiusY, startDegrees,
		endDegrees, 64), width);
}


Shape
Shape::Union(const Shape& other) const
{
	DistanceFunction a = fDistance;
	DistanceFunction b = other.fDistance;
	return Shape([a, b](float x, float y) { return std::min(a(x, y), b(x, y)); });
}


Shape
Shape::Intersect(const Shape& other) const
{
	DistanceFunction a = fDistance;
	DistanceFunction b = other.fDistance;
	return Shape([a, b](float x, float y) { return std::max(a(x, y), b(x, y)); });
}


Shape
Shape::Subtract(const Shape& other) const
{
	DistanceFunction a = fDistance;
	DistanceFunction b = other.fDistance;
	// Negation swaps the other shape's inside and outside. A point 5 deep in this shape and 2 deep
	// in the other gives max(-5, 2) = 2, outside.
	return Shape([a, b](float x, float y) { return std::max(a(x, y), -b(x, y)); });
}


Shape
Shape::Outline(float width) const
{
	DistanceFunction a = fDistance;
	float half = width / 2;
	// With width 4, distances from -2 to 2 become zero or negative, so the band lies half on each
	// side of the edge.
	return Shape([a, half](float x, float y) { return std::fabs(a(x, y)) - half; });
}


Shape
Shape::Grow(float amount) const
{
	DistanceFunction a = fDistance;
	return Shape([a, amount](float x, float y) { return a(x, y) - amount; });
}


Shape
Shape::Translate(float dx, float dy) const
{
	DistanceFunction a = fDistance;
	// Moves the queried point back instead of moving the shape.
	return Shape([a, dx, dy](float x, float y) { return a(x - dx, y - dy); });
}


// Returns segments + 1 points with both ends included; segments must be at least 1, as it is a
// divisor.
std::vector<Point>
ellipse_points(float centerX, float centerY, float radiusX, float radiusY,
	float startDegrees, float endDegrees, int segments)
{
	std::vector<Point> points;
	points.reserve(segments + 1);
	for (int i = 0; i <= segments; i++) {
		float angle = (startDegrees + (endDegrees - startDegrees) * i / segments) * kPi / 180;
		points.push_back({centerX + radiusX * std::cos(angle),
			centerY + radiusY * std::sin(angle)});
	}
	return points;
}


std::vector<Point>
quadratic_points(Point from, Point control, Point to, int segments)
{
	std::vector<Point> points;
	for (int i = 0; i <= segments; i++) {
		float t = float(i) / segments;
		float u = 1 - t;
		// The weights sum to 1: t = 0.5 takes a quarter of each end and half of control.
		points.push_back({u * u * from.x + 2 * u * t * control.x + t * t * to.x,
			u * u * from.y + 2 * u * t * control.y + t * t * to.y});
	}
	return points;
}


std::vector<Point>
cubic_points(Point from, Point control1, Point control2, Point to, int segments)
{
	std::vector<Point> points;
	for (int i = 0; i <= segments; i++) {
		float t = float(i) / segments;
		float u = 1 - t;
		// Cubic weights, again summing to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
		float a = u * u * u;
		float b = 3 * u * u * t;
		float c = 3 * u * t * t;
		float d = t * t * t;
		points.push_back({a * from.x + b * control1.x + c * control2.x + d * to.x,
			a * from.y + b * control1.y + c * control2.y + d * to.y});
	}
	return points;
}
