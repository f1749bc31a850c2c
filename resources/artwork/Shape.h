#pragma once

// A filled region of the plane described by a signed distance: negative
// inside, positive outside, in pixels. The value need only be a lower bound
// of the true distance away from the edge (unions, intersections and
// differences give such bounds); Canvas relies on that to skip the
// supersampling of pixels that lie wholly inside or outside.
//
// Coordinates are in pixels with the origin at the top-left corner of the
// picture: pixel (i, j) covers [i, i + 1] x [j, j + 1], so its centre is at
// (i + 0.5, j + 0.5). Shapes are small values, copied freely.

#include <functional>
#include <vector>


struct Point {
	float x;
	float y;
};


class Shape {
public:
	using DistanceFunction = std::function<float(float x, float y)>;

	explicit Shape(DistanceFunction distance);

	float Distance(float x, float y) const { return fDistance(x, y); }

	static Shape Circle(float centerX, float centerY, float radius);
	// An ellipse, as a fine polygon so that its distance stays exact.
	static Shape Ellipse(float centerX, float centerY, float radiusX, float radiusY);
	static Shape Rect(float left, float top, float right, float bottom);
	static Shape RoundRect(float left, float top, float right, float bottom, float radius);
	// A closed polygon (even-odd rule).
	static Shape Polygon(std::vector<Point> points);
	// A stroke of the given width along an open polyline, with round caps
	// and joins.
	static Shape Polyline(std::vector<Point> points, float width);
	static Shape Line(Point from, Point to, float width);
	// A stroke along the elliptical arc from startDegrees to endDegrees
	// (0 points right, 90 down, as on screen), with round caps.
	static Shape Arc(float centerX, float centerY, float radiusX, float radiusY,
		float startDegrees, float endDegrees, float width);

	Shape Union(const Shape& other) const;
	Shape Intersect(const Shape& other) const;
	Shape Subtract(const Shape& other) const;
	// The band of the given width centred on this shape's edge.
	Shape Outline(float width) const;
	// Grown outwards by amount (negative shrinks).
	Shape Grow(float amount) const;
	Shape Translate(float dx, float dy) const;

private:
	DistanceFunction fDistance;
};


// Points along curves, for polygons and polylines.
std::vector<Point> ellipse_points(float centerX, float centerY, float radiusX,
	float radiusY, float startDegrees, float endDegrees, int segments);
std::vector<Point> quadratic_points(Point from, Point control, Point to, int segments);
std::vector<Point> cubic_points(Point from, Point control1, Point control2, Point to,
	int segments);
