/*
 * Turns polygons into rows of antialiased coverage. Begin sets the limits and empties the edge
 * list, AddPolygon breaks an outline into edges stored relative to those limits, and Sweep replays
 * the edges band by band into an accumulation buffer, sums along the rows and hands them to the
 * callback. Begin has to come before a shape's first polygon. Sweep leaves the edges in place, so
 * polygons added without a new Begin join the same shape.
 */
#include "LiteSurfaceCoverage.h"

#include <algorithm>
#include <cmath>

namespace litedisplay {

namespace {

constexpr int32_t kBandRows = 16;

}	// namespace

void LiteSurfaceCoverage::Begin(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
	fLeft = left;
	fTop = top;
	fRight = std::max(left, right);
	fBottom = std::max(top, bottom);
	fEdges.clear();
	// The extents start inside out, so the first stored edge sets them all.
	fMinY = fBottom;
	fMaxY = fTop;
	fMinX = fRight;
	fMaxX = fLeft;
}

void LiteSurfaceCoverage::AddPolygon(const RasterPoint* points, int32_t count)
{
	if (points == nullptr || count < 3)
		return;
	for (int32_t i = 0; i < count; i++) {
		const RasterPoint& from = points[i];
		const RasterPoint& to = points[(i + 1) % count];
		_AddEdge(from.x, from.y, to.x, to.y);
	}
}

void LiteSurfaceCoverage::_AddEdge(double x0, double y0, double x1, double y1)
{
	// A horizontal edge has no height and adds no signed area; in _Accumulate it would divide by
	// zero.
	if (y0 == y1 || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1)
		|| !std::isfinite(y1)) {
		return;
	}
	// Only the part between the left and right limits is walked: a part on
	// the left counts as a vertical edge at the left limit (it covers the
	// whole row to its right), a part on the right counts for nothing.
	double left = fLeft;
	double right = fRight;
	if ((x0 < left) != (x1 < left)) {
		double y = y0 + (left - x0) * (y1 - y0) / (x1 - x0);
		_AddEdge(x0, y0, left, y);
		_AddEdge(left, y, x1, y1);
		return;
	}
	if ((x0 > right) != (x1 > right)) {
		double y = y0 + (right - x0) * (y1 - y0) / (x1 - x0);
		_AddEdge(x0, y0, right, y);
		_AddEdge(right, y, x1, y1);
		return;
	}
	_AddClipped(std::clamp(x0, left, right), y0, std::clamp(x1, left, right), y1);
}

void LiteSurfaceCoverage::_AddClipped(double x0, double y0, double x1, double y1)
{
	if (std::max(y0, y1) <= fTop || std::min(y0, y1) >= fBottom)
		return;
	// Edges are kept relative to fLeft and fTop, while the extents below stay in device
	// coordinates; Sweep converts between the two.
	fEdges.push_back({x0 - fLeft, y0 - fTop, x1 - fLeft, y1 - fTop});
	fMinY = std::min({fMinY, y0, y1});
	fMaxY = std::max({fMaxY, y0, y1});
	fMinX = std::min({fMinX, x0, x1});
	fMaxX = std::max({fMaxX, x0, x1});
}

// The signed area of `edge` in each pixel of the band's rows (after the
// accumulation of font-rs): a pixel's coverage is then the running sum of
// its row up to it.
void LiteSurfaceCoverage::_Accumulate(const Edge& edge, int32_t bandTop, int32_t bandRows,
	int32_t width)
{
	double x0 = edge.x0;
	double y0 = edge.y0 - bandTop;
	double x1 = edge.x1;
	double y1 = edge.y1 - bandTop;
	// An upward edge counts negative, so the two sides of a shape cancel and the sum returns to
	// zero on its right.
	float direction = 1.0f;
	if (y0 > y1) {
		std::swap(x0, x1);
		std::swap(y0, y1);
		direction = -1.0f;
	}
	if (y1 <= 0 || y0 >= bandRows)
		return;
	double dxdy = (x1 - x0) / (y1 - y0);
	double x = x0;
	// Moves the start down to the band's top: x 2, y0 -4 and dxdy 0.5 give x 4.
	if (y0 < 0) {
		x -= y0 * dxdy;
		y0 = 0;
	}
	y1 = std::min<double>(y1, bandRows);
	// Must match the stride in Sweep. An edge on the right limit has fromIndex equal to width and
	// touches cells width and width + 1, which the running sum doesn't read.
	int32_t stride = width + 2;
	int32_t firstRow = static_cast<int32_t>(std::floor(y0));
	int32_t endRow = static_cast<int32_t>(std::ceil(y1));
	for (int32_t row = firstRow; row < endRow; row++) {
		float* line = fAccumulation.data() + static_cast<size_t>(row) * stride;
		double dy = std::min<double>(row + 1, y1) - std::max<double>(row, y0);
		double xNext = x + dxdy * dy;
		double d = dy * direction;
		double from = std::clamp(std::min(x, xNext), 0.0, static_cast<double>(width));
		double to = std::clamp(std::max(x, xNext), 0.0, static_cast<double>(width));
		double fromFloor = std::floor(from);
		int32_t fromIndex = static_cast<int32_t>(fromFloor);
		double toCeil = std::ceil(to);
		int32_t toIndex = static_cast<int32_t>(toCeil);
		// An edge from x 2.25 to 2.75 down a whole row has middle 0.5, so cells 2 and 3 get 0.5
		// each: pixel 2 is half covered, the ones after it fully.
		if (toIndex <= fromIndex + 1) {
			double middle = 0.5 * (from + to) - fromFloor;
			line[fromIndex] += static_cast<float>(d - d * middle);
			line[fromIndex + 1] += static_cast<float>(d * middle);
		} else {
			// From x 0.5 to 2.5 down a whole row, s is 0.5, a0 and am are 0.0625, and the cells
			// get 0.0625, 0.4375, 0.4375 and 0.0625, which add up to d.
			double s = 1.0 / (to - from);
			double fromFraction = from - fromFloor;
			double a0 = 0.5 * s * (1.0 - fromFraction) * (1.0 - fromFraction);
			double toFraction = to - toCeil + 1.0;
			double am = 0.5 * s * toFraction * toFraction;
			line[fromIndex] += static_cast<float>(d * a0);
			if (toIndex == fromIndex + 2) {
				line[fromIndex + 1] += static_cast<float>(d * (1.0 - a0 - am));
			} else {
				double a1 = s * (1.5 - fromFraction);
				line[fromIndex + 1] += static_cast<float>(d * (a1 - a0));
				for (int32_t i = fromIndex + 2; i < toIndex - 1; i++)
					line[i] += static_cast<float>(d * s);
				double a2 = a1 + (toIndex - fromIndex - 3) * s;
				line[toIndex - 1] += static_cast<float>(d * (1.0 - a2 - am));
			}
			line[toIndex] += static_cast<float>(d * am);
		}
		x = xNext;
	}
}

void LiteSurfaceCoverage::Sweep(const RowFunction& row)
{
	if (fEdges.empty())
		return;
	// The rows and columns the shape meets.
	int32_t top = std::max(fTop, static_cast<int32_t>(std::floor(fMinY)));
	int32_t bottom = std::min(fBottom, static_cast<int32_t>(std::ceil(fMaxY)));
	int32_t left = std::max(fLeft, static_cast<int32_t>(std::floor(fMinX)));
	if (top >= bottom || left >= fRight)
		return;
	// Columns left of the shape are all zero; start the buffer at the
	// first one it meets.
	int32_t shift = left - fLeft;
	int32_t width = fRight - left;
	int32_t stride = width + 2;
	fRow.resize(static_cast<size_t>(width));
	for (int32_t bandTop = top; bandTop < bottom; bandTop += kBandRows) {
		int32_t rows = std::min(kBandRows, bottom - bandTop);
		fAccumulation.assign(static_cast<size_t>(rows) * stride, 0.0f);
		// A copy, so that the shift doesn't build up from band to band.
		for (Edge edge : fEdges) {
			edge.x0 -= shift;
			edge.x1 -= shift;
			_Accumulate(edge, bandTop - fTop, rows, width);
		}
		for (int32_t r = 0; r < rows; r++) {
			const float* line = fAccumulation.data() + static_cast<size_t>(r) * stride;
			float sum = 0;
			int32_t first = -1;
			int32_t last = -1;
			for (int32_t i = 0; i < width; i++) {
				sum += line[i];
				// The sign only tells the winding direction, and overlaps can pass 1. A half
				// covered pixel gives 127.5, rounded to 128.
				float value = std::min(1.0f, std::fabs(sum));
				auto coverage = static_cast<uint8_t>(std::lround(value * 255.0f));
				fRow[static_cast<size_t>(i)] = coverage;
				if (coverage != 0) {
					if (first < 0)
						first = i;
					last = i;
				}
			}
			// The pointer leads into fRow, which the next row overwrites, so the callback must use
			// it at once. Zeros may remain between first and last.
			if (first >= 0)
				row(bandTop + r, left + first, fRow.data() + first, last - first + 1);
		}
	}
	// The capacity counts floats: a buffer above 256 KiB is given back, a smaller one is kept for
	// the next shape.
	if (fAccumulation.capacity() > 64 * 1024) {
		fAccumulation.clear();
		fAccumulation.shrink_to_fit();
	}
}

}	// namespace litedisplay
