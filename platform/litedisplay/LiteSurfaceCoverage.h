#pragma once

// Antialiased coverage of filled shapes, by exact area: every edge of the
// shape's polygons adds the signed area it covers to an accumulation
// buffer, and a running sum along each row gives every pixel the share of
// it that lies inside (non-zero rule, overlaps counted once). Device pixel
// coordinates. The buffer holds a band of rows at a time, so a shape as big
// as the window needs a few kilobytes, not a coverage image of its size.

#include <cstdint>
#include <functional>
#include <vector>

namespace litedisplay {

struct RasterPoint {
	double x;
	double y;
};

class LiteSurfaceCoverage {
public:
	// Starts a shape drawn only inside [left, right) x [top, bottom).
	void Begin(int32_t left, int32_t top, int32_t right, int32_t bottom);
	// A closed polygon (the last point joins the first).
	void AddPolygon(const RasterPoint* points, int32_t count);
	void AddPolygon(const std::vector<RasterPoint>& points)
	{
		AddPolygon(points.data(), static_cast<int32_t>(points.size()));
	}

	// Calls `row(y, left, coverage, width)` for every row the shape meets,
	// coverage[i] (0..255) being that of pixel left + i.
	using RowFunction = std::function<void(int32_t y, int32_t left, const uint8_t* coverage,
		int32_t width)>;
	void Sweep(const RowFunction& row);

private:
	struct Edge {
		double x0;
		double y0;
		double x1;
		double y1;
	};

	void _AddEdge(double x0, double y0, double x1, double y1);
	void _AddClipped(double x0, double y0, double x1, double y1);
	void _Accumulate(const Edge& edge, int32_t bandTop, int32_t bandRows, int32_t width);

	int32_t fLeft = 0;
	int32_t fTop = 0;
	int32_t fRight = 0;
	int32_t fBottom = 0;
	double fMinY = 0;
	double fMaxY = 0;
	double fMinX = 0;
	double fMaxX = 0;
	std::vector<Edge> fEdges;
	std::vector<float> fAccumulation;
	std::vector<uint8_t> fRow;
};

}	// namespace litedisplay
