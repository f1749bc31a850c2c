// DisplaySurface for the light display: a software raster of its own into
// an RGB32 image, with the compositing rules of Qt's raster engine so that
// a frame comes out as the Qt surface draws it (exact where Qt is exact,
// antialiased edges within rounding).

#include "LiteSurfacePrivate.h"

#include "LiteGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using litedisplay::Composite;
using litedisplay::RasterPoint;

namespace litedisplay {

namespace {

// x * a / 255, rounded as Qt's BYTE_MUL does it, for one 8-bit channel.
inline uint32_t Mul255(uint32_t x, uint32_t a)
{
	// The shift by 8 divides by 256, and adding t >> 8 first makes up the difference to 255. So
	// 200 at 128 is 25600 + 100 + 128 = 25828, which gives 100. An `a` of 255 gives x back
	// unchanged, and 0 gives 0.
	uint32_t t = x * a;
	return (t + (t >> 8) + 0x80) >> 8;
}

inline uint32_t Channel(uint32_t pixel, int shift)
{
	return (pixel >> shift) & 0xff;
}

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
	return (a << 24) | (r << 16) | (g << 8) | b;
}

// Scales the alpha along with the colours, so that a premultiplied pixel stays premultiplied.
inline uint32_t MulPixel(uint32_t pixel, uint32_t a)
{
	return Pack(Mul255(Channel(pixel, 24), a), Mul255(Channel(pixel, 16), a),
		Mul255(Channel(pixel, 8), a), Mul255(Channel(pixel, 0), a));
}

// (x * a + y * b) / 255 per channel (Qt's INTERPOLATE_PIXEL_255).
inline uint32_t Interpolate255(uint32_t x, uint32_t a, uint32_t y, uint32_t b)
{
	// The weights a and b are meant to total 255, as Blend passes them. The cap at 255 keeps a
	// channel from spilling into the next one when the four are put together.
	uint32_t result = 0;
	for (int shift = 0; shift < 32; shift += 8) {
		uint32_t t = Channel(x, shift) * a + Channel(y, shift) * b;
		result |= std::min<uint32_t>(255, (t + (t >> 8) + 0x80) >> 8) << shift;
	}
	return result;
}

}	// namespace

// Modes not listed, copy, alpha, blend and erase among them, compose as kOver: they differ in the
// colour and alpha of the source, which SourceFor and DrawString choose.
Composite CompositeFor(uint32_t mode)
{
	switch (mode) {
		case kDisplayOpAdd: return Composite::kPlus;
		case kDisplayOpSubtract: return Composite::kDifference;
		case kDisplayOpMin: return Composite::kDarken;
		case kDisplayOpMax: return Composite::kLighten;
		case kDisplayOpInvert: return Composite::kInvert;
		default: return Composite::kOver;
	}
}

// No colour channel comes out above the alpha. Blend relies on this when it adds whole pixels in
// kOver.
uint32_t Premultiplied(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
	return Pack(alpha, Mul255(red, alpha), Mul255(green, alpha), Mul255(blue, alpha));
}

// Lays one premultiplied source pixel over a surface pixel at a coverage of 0 to 255. Apart from a
// coverage of 0, which gives the pixel back untouched, the result has an alpha of 255, since the
// surface is opaque.
uint32_t Blend(uint32_t pixel, uint32_t source, uint32_t coverage, Composite composite)
{
	if (coverage == 0)
		return pixel;
	pixel |= 0xff000000;
	// Inverting looks at neither the source nor the amount of coverage: a pixel touched at all is
	// inverted whole. The complement clears the alpha, which is why it is set again.
	if (composite == Composite::kInvert)
		return ~pixel | 0xff000000;
	if (composite == Composite::kOver) {
		if (coverage != 255)
			source = MulPixel(source, coverage);
		// Added as whole words: the source's channels are at most its alpha and the pixel's share
		// at most 255 minus that, so no channel carries over. Opaque red at coverage 128 over
		// white has alpha and red 128, the white keeps 127 of 255, and the result is 0xffff7f7f.
		return (source + MulPixel(pixel, 255 - Channel(source, 24))) | 0xff000000;
	}
	// The other modes first work out the result at full coverage and mix it with the old pixel at
	// the end. Scaling the source beforehand, as kOver does, would change what the minimum,
	// maximum or difference compares.
	uint32_t sourceAlpha = Channel(source, 24);
	uint32_t result = 0xff000000;
	for (int shift = 0; shift < 24; shift += 8) {
		uint32_t s = Channel(source, shift);
		uint32_t d = Channel(pixel, shift);
		uint32_t value = 0;
		switch (composite) {
			case Composite::kPlus:
				value = std::min<uint32_t>(255, s + d);
				break;
			case Composite::kDifference:
			{
				// For an opaque source this is the distance between the two values: with s = 200
				// and d = 50 the minimum gives 50, and 200 + 50 - 2 * 50 = 150.
				uint32_t t = std::min(s * 255, d * sourceAlpha);
				value = s + d - 2 * ((t + (t >> 8) + 0x80) >> 8);
				break;
			}
			case Composite::kDarken:
			case Composite::kLighten: {
				// The source is premultiplied, so the pixel is scaled by the source's alpha before
				// the two are compared. The part of the pixel that the source leaves uncovered is
				// added afterwards; for an opaque source that part is 0 and the plain minimum or
				// maximum remains.
				uint32_t sd = s * 255;
				uint32_t ds = d * sourceAlpha;
				uint32_t t = composite == Composite::kDarken ? std::min(sd, ds) : std::max(sd, ds);
				value = std::min<uint32_t>(255,
					((t + (t >> 8) + 0x80) >> 8) + Mul255(d, 255 - sourceAlpha));
				break;
			}
			default:
				break;
		}
		result |= value << shift;
	}
	if (coverage != 255)
		result = Interpolate255(result, coverage, pixel, 255 - coverage);
	return result | 0xff000000;
}

}	// namespace litedisplay

namespace {

// The right and bottom edges are inclusive, so left == right is a rect one pixel wide. A rect with
// a NaN edge fails the comparisons and is turned away as well.
bool ValidRect(const display_rect& rect)
{
	return rect.left <= rect.right && rect.top <= rect.bottom;
}

// A pen of size 0 or less draws as one logical pixel. Callers multiply by the scale themselves.
float PenWidth(const display_paint& paint)
{
	return paint.penSize > 0 ? paint.penSize : 1.0f;
}

// Adds the points of a cubic Bezier curve after its start, split as Qt
// flattens curves before it fills them (QBezier::addToPolygon with a
// quarter of a device pixel): until the control points' distances from the
// chord, together, are within a quarter of its length in x plus y. Curved
// edges then come out as Qt draws them.
void AddCubic(std::vector<RasterPoint>& points, RasterPoint p0, RasterPoint p1, RasterPoint p2,
	RasterPoint p3, int levels = 9)
{
	double dx = p3.x - p0.x;
	double dy = p3.y - p0.y;
	double length = std::fabs(dx) + std::fabs(dy);
	double deviation;
	// The sum of cross products is the control points' distance from the chord times the chord's
	// length, so it is compared with a quarter of `length` without dividing. On a chord of 1 or
	// less that says little, so the control points' distances from the start are used with a
	// length of 1.
	if (length > 1) {
		deviation = std::fabs(dx * (p0.y - p1.y) - dy * (p0.x - p1.x))
			+ std::fabs(dx * (p0.y - p2.y) - dy * (p0.x - p2.x));
	} else {
		deviation = std::fabs(p0.x - p1.x) + std::fabs(p0.y - p1.y) + std::fabs(p0.x - p2.x)
			+ std::fabs(p0.y - p2.y);
		length = 1;
	}
	// Just the end is added: the caller has to have added the start already. The level count
	// bounds the recursion, with 9 levels to at most 512 points for one curve.
	if (deviation < 0.25 * length || levels == 0) {
		points.push_back(p3);
		return;
	}
	auto middle = [](RasterPoint a, RasterPoint b) {
		return RasterPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
	};
	// De Casteljau's split at the middle: `center` lies on the curve and is both the end of the
	// first half and the start of the second, so the points follow on without a gap or a repeat.
	RasterPoint a = middle(p0, p1);
	RasterPoint b = middle(p1, p2);
	RasterPoint c = middle(p2, p3);
	RasterPoint ab = middle(a, b);
	RasterPoint bc = middle(b, c);
	RasterPoint center = middle(ab, bc);
	AddCubic(points, p0, a, ab, center, levels - 1);
	AddCubic(points, center, bc, c, p3, levels - 1);
}

// Points along an ellipse from `start` over `sweep` radians (counter-
// clockwise on the screen, y growing downwards), the first and the last
// included: a Bezier curve for each part within a quadrant, as Qt's paths
// have arcs.
void AddArcPoints(std::vector<RasterPoint>& points, double cx, double cy, double rx, double ry,
	double start, double sweep)
{
	auto at = [&](double angle) {
		return RasterPoint{cx + rx * std::cos(angle), cy - ry * std::sin(angle)};
	};
	points.push_back(at(start));
	if (sweep == 0)
		return;
	constexpr double kQuarter = std::numbers::pi / 2;
	double end = start + sweep;
	double angle = start;
	double direction = sweep > 0 ? 1 : -1;
	// Works for both directions: times `direction`, the angle left is positive until the end. The
	// small tolerance keeps rounding from adding a last sliver, and in the boundaries below it
	// makes an angle that already stands on one go on to the next. From 45 degrees over 90, the
	// parts are 45 to 90 and 90 to 135.
	while ((end - angle) * direction > 1e-9) {
		// The next quadrant boundary (multiples of 90 degrees from 0).
		double boundary = direction > 0 ? (std::floor(angle / kQuarter + 1e-9) + 1) * kQuarter
			: (std::ceil(angle / kQuarter - 1e-9) - 1) * kQuarter;
		double next = direction > 0 ? std::min(boundary, end) : std::max(boundary, end);
		double span = next - angle;
		// The usual length of a Bezier curve's control arms for an arc of this span, about 0.5523
		// of the radius for a full quadrant. A clockwise span is negative and turns k negative, so
		// the same two control point formulas serve both directions.
		double k = 4.0 / 3.0 * std::tan(span / 4);
		RasterPoint from = at(angle);
		RasterPoint to = at(next);
		// Tangents of the parametric ellipse (y flipped for the screen).
		RasterPoint c1 = {from.x - k * rx * std::sin(angle), from.y - k * ry * std::cos(angle)};
		RasterPoint c2 = {to.x + k * rx * std::sin(next), to.y + k * ry * std::cos(next)};
		AddCubic(points, from, c1, c2, to);
		angle = next;
	}
}

// Gives the outline once around, counter-clockwise, or clockwise with `reverse`. An ellipse inside
// another one, taken the opposite way round, cuts a hole into it, which is how StrokeEllipse makes
// its ring.
std::vector<RasterPoint> Ellipse(double cx, double cy, double rx, double ry, bool reverse)
{
	std::vector<RasterPoint> points;
	AddArcPoints(points, cx, cy, rx, ry, 0, reverse ? -2 * std::numbers::pi
		: 2 * std::numbers::pi);
	// After a full turn the last point is the first one again. Polygons are handed over without
	// repeating their start, as the four corners of a rect are.
	points.pop_back();
	return points;
}

// A rect with elliptical corners of radii rx, ry (0: square corners).
std::vector<RasterPoint> RoundRect(double left, double top, double right, double bottom,
	double rx, double ry, bool reverse)
{
	// The radii stop at half the side, where opposite corners meet. The caller must pass right >=
	// left and bottom >= top, since std::clamp needs its lower limit not to exceed its upper one.
	rx = std::clamp(rx, 0.0, (right - left) / 2);
	ry = std::clamp(ry, 0.0, (bottom - top) / 2);
	std::vector<RasterPoint> points;
	if (rx <= 0 || ry <= 0) {
		points = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
	} else {
		constexpr double kQuarter = std::numbers::pi / 2;
		// The corners follow one another from the top right over the top left and bottom left to
		// the bottom right. The straight sides come from joining the end of one arc to the start
		// of the next.
		AddArcPoints(points, right - rx, top + ry, rx, ry, 0, kQuarter);
		AddArcPoints(points, left + rx, top + ry, rx, ry, kQuarter, kQuarter);
		AddArcPoints(points, left + rx, bottom - ry, rx, ry, 2 * kQuarter, kQuarter);
		AddArcPoints(points, right - rx, bottom - ry, rx, ry, 3 * kQuarter, kQuarter);
	}
	if (reverse)
		std::reverse(points.begin(), points.end());
	return points;
}

// An area in device pixels with fractions; right and bottom are where it ends, not the last pixel
// as in display_rect.
struct DeviceArea {
	double left;
	double top;
	double right;
	double bottom;
};

}	// namespace

// Gives the part of the surface that drawing can reach: the surface itself, or the box around the
// clip rects cut to it. The box may include gaps between the rects, so callers still go through
// ForClipSpans for each row. False means that there is nothing to draw on.
bool litedisplay::SurfaceState::DrawableBounds(DeviceRect* bounds) const
{
	*bounds = {0, 0, deviceWidth, deviceHeight};
	if (pixels.empty())
		return false;
	if (clipped) {
		// Starts inside out, so that the first rect sets all four edges. A clip without rects
		// stays inside out, fails the last test and lets nothing be drawn.
		DeviceRect all = {deviceWidth, deviceHeight, 0, 0};
		for (const DeviceRect& rect : clip) {
			all.left = std::min(all.left, rect.left);
			all.top = std::min(all.top, rect.top);
			all.right = std::max(all.right, rect.right);
			all.bottom = std::max(all.bottom, rect.bottom);
		}
		bounds->left = std::max(bounds->left, all.left);
		bounds->top = std::max(bounds->top, all.top);
		bounds->right = std::min(bounds->right, all.right);
		bounds->bottom = std::min(bounds->bottom, all.bottom);
	}
	return bounds->left < bounds->right && bounds->top < bounds->bottom;
}

void litedisplay::SurfaceState::BlendRow(int32_t y, int32_t x, const uint8_t* values, int32_t count,
	uint32_t source, Composite composite)
{
	ForClipSpans(y, x, x + count, [&](int32_t from, int32_t to) {
		uint32_t* row = pixels.data() + static_cast<size_t>(y) * deviceWidth;
		// `values` starts at x, while a clip span may start further right, so the coverage of
		// pixel i is at i - x.
		for (int32_t i = from; i < to; i++)
			row[i] = litedisplay::Blend(row[i], source, values[i - x], composite);
	});
}

namespace {

// What SourceFor makes of a paint: premultiplied colours ready for Blend. With `solid` set both
// colours are the same and the pattern needn't be looked at.
struct PaintSource {
	uint32_t high;
	uint32_t low;
	bool solid;
	Composite composite;
};

bool IsSolid(const display_paint& paint, uint8_t value)
{
	for (uint8_t row : paint.pattern) {
		if (row != value)
			return false;
	}
	return true;
}

// The colours a paint lays down, as the Qt surface's brush has them: the
// high colour (the low one for erase and all-clear patterns) at the mode's
// opacity, or the two colours of the pattern.
PaintSource SourceFor(const display_paint& paint)
{
	PaintSource source;
	source.composite = litedisplay::CompositeFor(paint.mode);
	uint8_t alpha = 255;
	// In alpha mode each colour brings its own alpha, in blend mode both have half, 128, and in
	// the other modes both are opaque.
	if (paint.mode == kDisplayOpAlpha)
		alpha = paint.high.alpha;
	else if (paint.mode == kDisplayOpBlend)
		alpha = 128;
	uint8_t lowAlpha = paint.mode == kDisplayOpAlpha ? paint.low.alpha : alpha;
	uint32_t high = litedisplay::Premultiplied(paint.high.red, paint.high.green, paint.high.blue,
		alpha);
	uint32_t low = litedisplay::Premultiplied(paint.low.red, paint.low.green, paint.low.blue,
		lowAlpha);
	source.solid = true;
	// Invert and erase come before the pattern tests, so the pattern has no say in them. The white
	// for invert is a filler, as Blend doesn't read the source in that mode.
	if (paint.mode == kDisplayOpInvert) {
		source.high = source.low = 0xffffffff;
	} else if (paint.mode == kDisplayOpErase) {
		source.high = source.low = litedisplay::Premultiplied(paint.low.red, paint.low.green,
			paint.low.blue, alpha);
	} else if (IsSolid(paint, 0xff)) {
		source.high = source.low = high;
	} else if (IsSolid(paint, 0x00)) {
		source.high = source.low = low;
	} else {
		source.high = high;
		source.low = low;
		source.solid = false;
	}
	return source;
}

}	// namespace

// The last step of each shape: takes the coverage gathered since BeginShape row by row and blends
// the paint through it, within the clip. All polygons of a shape have to be added before, so that
// where they overlap the paint is laid down once.
void litedisplay::SurfaceState::PaintCoverage(const display_paint& paint)
{
	PaintSource source = SourceFor(paint);
	coverage.Sweep([&](int32_t y, int32_t left, const uint8_t* values, int32_t count) {
		if (source.solid) {
			BlendRow(y, left, values, count, source.high, source.composite);
			return;
		}
		// The pattern stays put at the drawing origin, one bit a logical
		// pixel.
		int32_t patternY = static_cast<int32_t>(std::floor((y + 0.5) / scale - originY));
		// C++ gives a negative remainder for a negative number, hence the second step: row -1
		// becomes (-1 + 8) % 8 = 7, and the pattern runs on evenly left of and above the origin.
		// At scale 2 with the origin at 0, device rows 6 and 7 have centres at 3.25 and 3.75 and
		// both use pattern row 3.
		uint8_t bits = paint.pattern[((patternY % 8) + 8) % 8];
		ForClipSpans(y, left, left + count, [&](int32_t from, int32_t to) {
			uint32_t* row = pixels.data() + static_cast<size_t>(y) * deviceWidth;
			for (int32_t x = from; x < to; x++) {
				int32_t patternX = static_cast<int32_t>(std::floor((x + 0.5) / scale - originX));
				// The top bit is the leftmost pixel of the pattern; a set bit takes the high
				// colour, a clear one the low.
				bool high = bits & (0x80 >> (((patternX % 8) + 8) % 8));
				row[x] = litedisplay::Blend(row[x], high ? source.high : source.low,
					values[x - left], source.composite);
			}
		});
	});
}

namespace {

// A shape's device area for an inclusive rect in drawing coordinates.
DeviceArea AreaOf(const litedisplay::SurfaceState& data, const display_rect& rect)
{
	// The last pixel belongs to the rect, so its far edge is one further on: from 0 to 9 the area
	// spans ten logical pixels, not nine.
	return {data.DeviceX(rect.left), data.DeviceY(rect.top), data.DeviceX(rect.right + 1),
		data.DeviceY(rect.bottom + 1)};
}

// Opens the coverage for a new shape, limited to what can be drawn on. It has to come before the
// first AddPolygon; on false the caller returns without painting.
bool BeginShape(litedisplay::SurfaceState& data)
{
	litedisplay::SurfaceState::DeviceRect bounds;
	if (!data.DrawableBounds(&bounds))
		return false;
	data.coverage.Begin(bounds.left, bounds.top, bounds.right, bounds.bottom);
	return true;
}

// A pen's stroke from one device point to another with square caps.
std::vector<RasterPoint> LineQuad(RasterPoint from, RasterPoint to, double width, bool caps)
{
	double dx = to.x - from.x;
	double dy = to.y - from.y;
	double length = std::hypot(dx, dy);
	// Without a length there is no direction and the division below would fail, so the result is
	// empty. StrokeLine draws such a line as a square before it gets here.
	if (length == 0)
		return {};
	// (ux, uy) is half the pen's width along the line, and (-uy, ux) the same length across it.
	// From (0, 0) to (10, 0) at width 2 the corners are (0, 1), (10, 1), (10, -1) and (0, -1);
	// caps move the ends to -1 and 11.
	double ux = dx / length * width / 2;
	double uy = dy / length * width / 2;
	if (caps) {
		from = {from.x - ux, from.y - uy};
		to = {to.x + ux, to.y + uy};
	}
	return {{from.x - uy, from.y + ux}, {to.x - uy, to.y + ux}, {to.x + uy, to.y - ux},
		{from.x + uy, from.y - ux}};
}

}	// namespace

DisplaySurface::DisplaySurface()
	:
	fData(std::make_unique<Data>())
{
}

DisplaySurface::~DisplaySurface() = default;

// Sizes are in logical pixels and at least 1. The pixels that both sizes have are kept from the
// top left corner, and the rest gets the fill colour made opaque. With a new scale nothing is
// kept, as the old pixels would have the wrong size. False means that memory ran out; the surface
// then stays as it was.
bool DisplaySurface::SetSize(int32_t width, int32_t height, float scale, display_color fill)
{
	width = std::max(width, 1);
	height = std::max(height, 1);
	// Written as a negation so that NaN falls back to 1 too, which `scale <= 0` would let through.
	if (!(scale > 0))
		scale = 1.0f;
	Data& data = *fData;
	if (width == data.width && height == data.height && scale == data.scale
		&& !data.pixels.empty()) {
		return true;
	}
	// Rounded up, so that the last logical pixel has room: 101 at scale 1.5 is 151.5 and becomes
	// 152 device pixels.
	int32_t deviceWidth = static_cast<int32_t>(std::ceil(width * scale));
	int32_t deviceHeight = static_cast<int32_t>(std::ceil(height * scale));
	uint32_t value = 0xff000000 | (uint32_t(fill.red) << 16) | (uint32_t(fill.green) << 8)
		| fill.blue;
	// The new image is built apart from the old one, both to copy from the old and to leave the
	// surface unchanged when the allocation fails.
	std::vector<uint32_t> pixels;
	try {
		pixels.assign(static_cast<size_t>(deviceWidth) * deviceHeight, value);
	} catch (const std::bad_alloc&) {
		return false;
	}
	if (!data.pixels.empty() && data.scale == scale) {
		int32_t columns = std::min(deviceWidth, data.deviceWidth);
		int32_t rows = std::min(deviceHeight, data.deviceHeight);
		// Row by row, since the rows of the two images may differ in length.
		for (int32_t y = 0; y < rows; y++) {
			std::memcpy(pixels.data() + static_cast<size_t>(y) * deviceWidth,
				data.pixels.data() + static_cast<size_t>(y) * data.deviceWidth,
				static_cast<size_t>(columns) * 4);
		}
	}
	// The old image goes with the local vector at the end of the call, and with it any pointer
	// that Pixels gave out for it.
	data.pixels.swap(pixels);
	data.deviceWidth = deviceWidth;
	data.deviceHeight = deviceHeight;
	data.width = width;
	data.height = height;
	data.scale = scale;
	return true;
}

// In logical pixels, as SetSize took it. Pixels reports the size in device pixels.
int32_t DisplaySurface::Width() const
{
	return fData->width;
}

int32_t DisplaySurface::Height() const
{
	return fData->height;
}

float DisplaySurface::Scale() const
{
	return fData->scale;
}

// In logical pixels. It moves what is drawn afterwards, and the patterns with it, but not the
// clip, which is kept in device pixels.
void DisplaySurface::SetOrigin(float x, float y)
{
	fData->originX = x;
	fData->originY = y;
}

// Null takes the clip away, while a list without a valid rect clips everything. The origin is not
// applied: the rects are in the surface's own logical pixels. They are converted with the scale of
// this moment, and SetSize doesn't convert them again.
void DisplaySurface::SetClipRects(const display_rect* rects, int32_t count)
{
	Data& data = *fData;
	data.clipped = rects != nullptr;
	data.clip.clear();
	for (int32_t i = 0; rects != nullptr && i < count; i++) {
		const display_rect& rect = rects[i];
		if (!ValidRect(rect))
			continue;
		// Whole logical pixels, as the Qt surface's region has them.
		double left = std::floor(rect.left) * data.scale;
		double top = std::floor(rect.top) * data.scale;
		double right = (std::floor(rect.right) + 1) * data.scale;
		double bottom = (std::floor(rect.bottom) + 1) * data.scale;
		// Both edges are rounded the same way, so that rects side by side meet without a gap or an
		// overlap. At scale 1.5 a rect over pixels 1 to 2 goes from 1.5 to 4.5, rounded to 2 and
		// 5, and one that starts at pixel 3 starts at 5 as well.
		Data::DeviceRect device = {static_cast<int32_t>(std::lround(left)),
			static_cast<int32_t>(std::lround(top)), static_cast<int32_t>(std::lround(right)),
			static_cast<int32_t>(std::lround(bottom))};
		if (device.left < device.right && device.top < device.bottom)
			data.clip.push_back(device);
	}
}

void DisplaySurface::FillRect(const display_rect& rect, const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	DeviceArea area = AreaOf(*fData, rect);
	fData->coverage.AddPolygon({{area.left, area.top}, {area.right, area.top},
		{area.right, area.bottom}, {area.left, area.bottom}});
	fData->PaintCoverage(paint);
}

void DisplaySurface::StrokeRect(const display_rect& rect, const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	// The frame between the pen's outer and inner edges: exact on whole
	// pixels, corners included.
	double width = PenWidth(paint) * fData->scale;
	// Half the difference between a pen of one pixel and this one. A pen of 1 keeps to the rect, a
	// wider one grows to both sides: at scale 1, a rect from 10 to 19 with a pen of 3 has the area
	// 10 to 20, an outer edge from 9 to 21 and an inner one from 12 to 18.
	double offset = (0.5 - PenWidth(paint) / 2.0) * fData->scale;
	DeviceArea area = AreaOf(*fData, rect);
	DeviceArea outer = {area.left + offset, area.top + offset, area.right - offset,
		area.bottom - offset};
	fData->coverage.AddPolygon(RoundRect(outer.left, outer.top, outer.right, outer.bottom, 0, 0,
		false));
	DeviceArea inner = {outer.left + width, outer.top + width, outer.right - width,
		outer.bottom - width};
	// The inner edge runs the other way round and cuts the middle out. When the pen fills the
	// whole rect there is no middle, and the outer edge alone is painted solid.
	if (inner.right > inner.left && inner.bottom > inner.top) {
		fData->coverage.AddPolygon(RoundRect(inner.left, inner.top, inner.right, inner.bottom,
			0, 0, true));
	}
	fData->PaintCoverage(paint);
}

// Blend inverts each covered pixel whole, so the same call made twice brings the old colours back.
void DisplaySurface::InvertRect(const display_rect& rect)
{
	display_paint paint = {};
	paint.mode = kDisplayOpInvert;
	std::memset(paint.pattern, 0xff, sizeof(paint.pattern));
	FillRect(rect, paint);
}

void DisplaySurface::StrokeLine(display_point from, display_point to, const display_paint& paint)
{
	float width = PenWidth(paint);
	// A line without a length has no direction to build a band from, so it becomes a square around
	// the point: a pen of 3 at (5, 5) fills the pixels 4 to 6 both ways.
	if (from.x == to.x && from.y == to.y) {
		float offset = (width - 1.0f) / 2.0f;
		FillRect({from.x - offset, from.y - offset, from.x - offset + width - 1,
			from.y - offset + width - 1}, paint);
		return;
	}
	if (!BeginShape(*fData))
		return;
	// Points name pixels; the pen runs through their centres.
	Data& data = *fData;
	RasterPoint start = {data.DeviceX(from.x + 0.5), data.DeviceY(from.y + 0.5)};
	RasterPoint end = {data.DeviceX(to.x + 0.5), data.DeviceY(to.y + 0.5)};
	// The square caps complete the end pixels: a horizontal line from 2 to 5 with a pen of 1 runs
	// from centre 2.5 to 5.5, and with half a pixel more at each end it covers the pixels 2 to 5
	// whole.
	data.coverage.AddPolygon(LineQuad(start, end, width * data.scale, true));
	data.PaintCoverage(paint);
}

void DisplaySurface::FillEllipse(const display_rect& rect, const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	DeviceArea area = AreaOf(*fData, rect);
	fData->coverage.AddPolygon(Ellipse((area.left + area.right) / 2, (area.top + area.bottom) / 2,
		(area.right - area.left) / 2, (area.bottom - area.top) / 2, false));
	fData->PaintCoverage(paint);
}

void DisplaySurface::StrokeEllipse(const display_rect& rect, const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	// The pen runs along the ellipse inset by half its width, so that it
	// lies within the rect.
	DeviceArea area = AreaOf(*fData, rect);
	// With an area 20 wide and a pen 4 wide in device pixels, rx is 10 - 2 = 8, the outer ellipse
	// has the radius 10 and the inner one 6.
	double width = PenWidth(paint) * fData->scale;
	double cx = (area.left + area.right) / 2;
	double cy = (area.top + area.bottom) / 2;
	double rx = (area.right - area.left) / 2 - width / 2;
	double ry = (area.bottom - area.top) / 2 - width / 2;
	fData->coverage.AddPolygon(Ellipse(cx, cy, rx + width / 2, ry + width / 2, false));
	// When the pen reaches the centre in either direction there is no hole left, and the ellipse
	// is painted solid.
	if (rx - width / 2 > 0 && ry - width / 2 > 0)
		fData->coverage.AddPolygon(Ellipse(cx, cy, rx - width / 2, ry - width / 2, true));
	fData->PaintCoverage(paint);
}

void DisplaySurface::FillRoundRect(const display_rect& rect, float xRadius, float yRadius,
	const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	DeviceArea area = AreaOf(*fData, rect);
	double scale = fData->scale;
	fData->coverage.AddPolygon(RoundRect(area.left, area.top, area.right, area.bottom,
		xRadius * scale, yRadius * scale, false));
	fData->PaintCoverage(paint);
}

void DisplaySurface::StrokeRoundRect(const display_rect& rect, float xRadius, float yRadius,
	const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	DeviceArea area = AreaOf(*fData, rect);
	double scale = fData->scale;
	double width = PenWidth(paint) * scale;
	double half = width / 2;
	// The pen's path: inset by half the pen, its corners by as much.
	double rx = std::max(0.0, xRadius * scale - half);
	double ry = std::max(0.0, yRadius * scale - half);
	// When the pen uses up the radius in one direction, the outer corners are square in both.
	bool round = rx > 0 && ry > 0;
	fData->coverage.AddPolygon(RoundRect(area.left, area.top, area.right, area.bottom,
		round ? rx + half : 0, round ? ry + half : 0, false));
	DeviceArea inner = {area.left + width, area.top + width, area.right - width,
		area.bottom - width};
	if (inner.right > inner.left && inner.bottom > inner.top) {
		fData->coverage.AddPolygon(RoundRect(inner.left, inner.top, inner.right, inner.bottom,
			std::max(0.0, rx - half), std::max(0.0, ry - half), true));
	}
	fData->PaintCoverage(paint);
}

// Angles are in degrees, counter-clockwise from the right; a negative arcAngle goes clockwise.
void DisplaySurface::FillArc(const display_rect& rect, float startAngle, float arcAngle,
	const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	DeviceArea area = AreaOf(*fData, rect);
	double cx = (area.left + area.right) / 2;
	double cy = (area.top + area.bottom) / 2;
	// Starting the outline at the centre makes it a wedge: the two straight sides come from
	// joining the arc's ends to that point.
	std::vector<RasterPoint> points = {{cx, cy}};
	// More than a full turn is cut to one, so that the outline doesn't go over itself.
	double sweep = std::clamp<double>(arcAngle, -360, 360) * std::numbers::pi / 180;
	AddArcPoints(points, cx, cy, (area.right - area.left) / 2, (area.bottom - area.top) / 2,
		startAngle * std::numbers::pi / 180, sweep);
	fData->coverage.AddPolygon(points);
	fData->PaintCoverage(paint);
}

void DisplaySurface::StrokeArc(const display_rect& rect, float startAngle, float arcAngle,
	const display_paint& paint)
{
	if (!ValidRect(rect) || !BeginShape(*fData))
		return;
	DeviceArea area = AreaOf(*fData, rect);
	double width = PenWidth(paint) * fData->scale;
	double cx = (area.left + area.right) / 2;
	double cy = (area.top + area.bottom) / 2;
	double rx = (area.right - area.left) / 2 - width / 2;
	double ry = (area.bottom - area.top) / 2 - width / 2;
	double start = startAngle * std::numbers::pi / 180;
	double sweep = std::clamp<double>(arcAngle, -360, 360) * std::numbers::pi / 180;
	// Flat ends: the outer edge one way, the inner one back.
	std::vector<RasterPoint> points;
	AddArcPoints(points, cx, cy, rx + width / 2, ry + width / 2, start, sweep);
	std::vector<RasterPoint> inner;
	// A pen wider than the radius brings the inner edge down to the centre instead of past it,
	// where negative radii would turn it inside out.
	AddArcPoints(inner, cx, cy, std::max(0.0, rx - width / 2), std::max(0.0, ry - width / 2),
		start, sweep);
	// The inner points go in backwards, so that the outline is one closed band: along the outer
	// edge, across the end, back along the inner edge. In the same order the sides would cross.
	// After a full turn the two ends lie on each other and a ring is left.
	points.insert(points.end(), inner.rbegin(), inner.rend());
	fData->coverage.AddPolygon(points);
	fData->PaintCoverage(paint);
}

void DisplaySurface::FillPolygon(const display_point* points, int32_t count,
	const display_paint& paint)
{
	// Fewer than three points enclose nothing, so they paint nothing.
	if (points == nullptr || count < 3 || !BeginShape(*fData))
		return;
	std::vector<RasterPoint> device;
	device.reserve(static_cast<size_t>(count));
	for (int32_t i = 0; i < count; i++)
		device.push_back({fData->DeviceX(points[i].x + 0.5), fData->DeviceY(points[i].y + 0.5)});
	fData->coverage.AddPolygon(device);
	fData->PaintCoverage(paint);
}

namespace {

// Strokes a closed convex outline as the ring between its edges moved out
// and in by half the pen (mitered, beveled past twice that, as Qt's
// default miter limit has it). False when the outline is not convex.
bool StrokeConvexOutline(litedisplay::SurfaceState& data, const std::vector<RasterPoint>& points,
	double half)
{
	// No two neighbouring points may be equal, the last and the first included, since edges are
	// divided by their lengths below; StrokePolygon removes such repeats. The first loop tests the
	// shape before any coverage is added, so that on false the caller can stroke it another way.
	size_t n = points.size();
	double area = 0;
	double turning = 0;
	int sign = 0;
	for (size_t i = 0; i < n; i++) {
		const RasterPoint& p = points[i];
		const RasterPoint& q = points[(i + 1) % n];
		const RasterPoint& r = points[(i + 2) % n];
		area += p.x * q.y - q.x * p.y;
		double cross = (q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x);
		double dot = (q.x - p.x) * (r.x - q.x) + (q.y - p.y) * (r.y - q.y);
		// Corners that go straight on count as no turn, so points along an edge don't spoil a
		// convex outline.
		int turn = cross > 1e-9 ? 1 : (cross < -1e-9 ? -1 : 0);
		if (turn != 0) {
			if (sign != 0 && turn != sign)
				return false;
			sign = turn;
		}
		turning += std::atan2(cross, dot);
	}
	// Convex and simple: it turns once around.
	if (sign == 0 || std::fabs(std::fabs(turning) - 2 * std::numbers::pi) > 1e-3)
		return false;
	// The sign of the area tells which way round the points go, and so on which side of each edge
	// the outside lies.
	double outward = area > 0 ? -1 : 1;
	std::vector<RasterPoint> outer;
	std::vector<RasterPoint> inner;
	bool innerValid = true;
	for (size_t i = 0; i < n; i++) {
		const RasterPoint& previous = points[(i + n - 1) % n];
		const RasterPoint& corner = points[i];
		const RasterPoint& next = points[(i + 1) % n];
		double la = std::hypot(corner.x - previous.x, corner.y - previous.y);
		double lb = std::hypot(next.x - corner.x, next.y - corner.y);
		RasterPoint a = {(corner.x - previous.x) / la, (corner.y - previous.y) / la};
		RasterPoint b = {(next.x - corner.x) / lb, (next.y - corner.y) / lb};
		// Outward normals of the edges into and out of the corner.
		RasterPoint na = {-a.y * outward, a.x * outward};
		RasterPoint nb = {-b.y * outward, b.x * outward};
		double cosine = a.x * b.x + a.y * b.y;
		double cosHalf = std::sqrt(std::max(0.0, (1 + cosine) / 2));
		// The two normals' sum times this factor leads to where the moved edges meet. At a right
		// angle with half = 1 the normals are (0, -1) and (1, 0), the cosine is 0 and the miter
		// (1, -1). A corner that turns right back divides by zero here, but then cosHalf is 0 and
		// neither edge uses the miter.
		double factor = half / (1 + cosine);
		RasterPoint miter = {(na.x + nb.x) * factor, (na.y + nb.y) * factor};
		// cosHalf is the cosine of half the turn and the miter is half / cosHalf long. Above 0.5,
		// which is a turn of less than 120 degrees, it stays below the pen's full width; sharper
		// corners get two points and a flat cut between them.
		if (cosHalf > 0.5) {
			outer.push_back({corner.x + miter.x, corner.y + miter.y});
		} else {
			outer.push_back({corner.x + na.x * half, corner.y + na.y * half});
			outer.push_back({corner.x + nb.x * half, corner.y + nb.y * half});
		}
		if (cosHalf > 1e-6)
			inner.push_back({corner.x - miter.x, corner.y - miter.y});
		else
			innerValid = false;
	}
	// The inner edge is gone where the pen is wider than the outline: an
	// edge that turned round.
	for (size_t i = 0; innerValid && i < n; i++) {
		const RasterPoint& p = points[i];
		const RasterPoint& q = points[(i + 1) % n];
		const RasterPoint& ip = inner[i];
		const RasterPoint& iq = inner[(i + 1) % n];
		// The edge moved inwards is compared with the edge it came from. In a square 10 wide with
		// half = 6 the top edge would run from 6 to 4, against its old direction, so there is no
		// hole and the outer edge is filled whole.
		if ((q.x - p.x) * (iq.x - ip.x) + (q.y - p.y) * (iq.y - ip.y) <= 0)
			innerValid = false;
	}
	data.coverage.AddPolygon(outer);
	if (innerValid) {
		// Taken the opposite way round to the outer edge, so that it cuts the hole.
		std::reverse(inner.begin(), inner.end());
		data.coverage.AddPolygon(inner);
	}
	return true;
}

}	// namespace

void DisplaySurface::StrokePolygon(const display_point* points, int32_t count, bool closed,
	const display_paint& paint)
{
	if (points == nullptr || count < 2 || !BeginShape(*fData))
		return;
	Data& data = *fData;
	double width = PenWidth(paint) * data.scale;
	double half = width / 2;
	std::vector<RasterPoint> device;
	for (int32_t i = 0; i < count; i++) {
		RasterPoint point = {data.DeviceX(points[i].x + 0.5), data.DeviceY(points[i].y + 0.5)};
		// Repeated points would make segments without a length, which have no direction and would
		// divide by zero further down.
		if (device.empty() || point.x != device.back().x || point.y != device.back().y)
			device.push_back(point);
	}
	// A closed path given with its start repeated at the end loses the repeat, for the same
	// reason.
	if (closed && device.size() > 2 && device.front().x == device.back().x
		&& device.front().y == device.back().y) {
		device.pop_back();
	}
	size_t n = device.size();
	// All points fell on one: a square as wide as the pen marks it.
	if (n < 2) {
		if (n == 1) {
			data.coverage.AddPolygon(RoundRect(device[0].x - half, device[0].y - half,
				device[0].x + half, device[0].y + half, 0, 0, false));
			data.PaintCoverage(paint);
		}
		return;
	}
	// A closed convex outline: the ring between its outer and inner edges,
	// exact at every corner.
	if (closed && n > 2 && StrokeConvexOutline(data, device, half)) {
		data.PaintCoverage(paint);
		return;
	}
	// The union of each segment's band and, at each corner, the miter
	// between them (beveled past twice the pen's width, as Qt's default
	// miter limit has it); square caps on an open path's ends.
	size_t segments = closed && n > 2 ? n : n - 1;
	for (size_t i = 0; i < segments; i++) {
		RasterPoint from = device[i];
		RasterPoint to = device[(i + 1) % n];
		double dx = to.x - from.x;
		double dy = to.y - from.y;
		double length = std::hypot(dx, dy);
		double ux = dx / length * half;
		double uy = dy / length * half;
		// Caps lengthen just the first and the last segment, by half the pen. LineQuad is asked
		// for none, as it would add them at both ends of every band.
		if (!closed || n == 2) {
			if (i == 0)
				from = {from.x - ux, from.y - uy};
			if (i + 1 == segments)
				to = {to.x + ux, to.y + uy};
		}
		std::vector<RasterPoint> quad = LineQuad(from, to, width, false);
		// Same winding for every band, so that overlaps count once.
		double area = 0;
		for (size_t k = 0; k < 4; k++)
			area += quad[k].x * quad[(k + 1) % 4].y - quad[(k + 1) % 4].x * quad[k].y;
		if (area < 0)
			std::reverse(quad.begin(), quad.end());
		data.coverage.AddPolygon(quad);
	}
	for (size_t i = 0; i < n; i++) {
		// The ends of an open path have caps instead of joins, and a closed path of two points has
		// no corner to join.
		if (!closed && (i == 0 || i + 1 == n))
			continue;
		if (closed && n == 2)
			continue;
		RasterPoint previous = device[(i + n - 1) % n];
		RasterPoint corner = device[i];
		RasterPoint next = device[(i + 1) % n];
		double ax = corner.x - previous.x;
		double ay = corner.y - previous.y;
		double bx = next.x - corner.x;
		double by = next.y - corner.y;
		double la = std::hypot(ax, ay);
		double lb = std::hypot(bx, by);
		ax /= la;
		ay /= la;
		bx /= lb;
		by /= lb;
		double cross = ax * by - ay * bx;
		// Without a turn the bands leave no wedge open between them, and there is no outer side to
		// choose below.
		if (std::fabs(cross) < 1e-9)
			continue;
		// The outer side of the turn.
		double side = cross > 0 ? -1 : 1;
		// The outer corners of the two bands at this point: where the first one ends and the
		// second begins. Coming along (1, 0) and leaving along (0, 1) with half = 1, side is -1,
		// endA lies at (0, -1) and startB at (1, 0) from the corner.
		RasterPoint endA = {corner.x - ay * half * side, corner.y + ax * half * side};
		RasterPoint startB = {corner.x - by * half * side, corner.y + bx * half * side};
		double nx = -(ay + by);
		double ny = ax + bx;
		double nl = std::hypot(nx, ny);
		double cosHalf = std::sqrt(std::max(0.0, (1 + ax * bx + ay * by) / 2));
		std::vector<RasterPoint> join = {corner, endA};
		if (nl > 1e-9 && cosHalf > 0.5) {
			double miter = half / cosHalf;
			// The tip where the bands' outer edges meet, at (1, -1) in the example above. Without
			// it the join is the flat triangle between the corner, endA and startB.
			join.push_back({corner.x + nx / nl * miter * side, corner.y + ny / nl * miter * side});
		}
		join.push_back(startB);
		double area = 0;
		for (size_t k = 0; k < join.size(); k++) {
			const RasterPoint& p = join[k];
			const RasterPoint& q = join[(k + 1) % join.size()];
			area += p.x * q.y - q.x * p.y;
		}
		// Left and right turns build the join in opposite directions, so it is brought to the
		// winding of the bands. Otherwise it would cancel them where they overlap.
		if (area < 0)
			std::reverse(join.begin(), join.end());
		data.coverage.AddPolygon(join);
	}
	data.PaintCoverage(paint);
}

// Draws in one colour, without the pattern: the low colour for erase, the high one for the other
// modes. Invert draws as copy, and blend mode is opaque here, unlike in shapes. Gives back what
// DrawText returns, or 0 when there is no text.
float DisplaySurface::DrawString(const char* text, int32_t length, display_point baseline,
	const display_font& font, const display_paint& paint)
{
	if (text == nullptr || length <= 0)
		return 0.0f;
	Data& data = *fData;
	Composite composite = litedisplay::CompositeFor(paint.mode == kDisplayOpInvert
		? kDisplayOpCopy : paint.mode);
	display_color color = paint.mode == kDisplayOpErase ? paint.low : paint.high;
	uint8_t alpha = paint.mode == kDisplayOpAlpha ? paint.high.alpha : 255;
	if (paint.mode == kDisplayOpErase)
		alpha = 255;
	uint32_t source = litedisplay::Premultiplied(color.red, color.green, color.blue, alpha);
	return litedisplay::DrawText(data, text, length, baseline.x, baseline.y, font, source,
		composite);
}

namespace {

// Reads one source pixel as premultiplied 0xAARRGGBB for a mode.
enum class PixelRead {
	kOpaque,        // colours as they are, alpha ignored
	kAlpha,         // straight alpha
	kOverKey,       // B_OP_OVER: the transparent magic colour left out
};

// The result is premultiplied, as Blend and the bilinear filter need it: a transparent pixel is
// then 0 and adds no colour of its own to its neighbours.
inline uint32_t ReadPixel(uint32_t pixel, PixelRead read, bool hasAlpha)
{
	switch (read) {
		case PixelRead::kOpaque:
			return pixel | 0xff000000;
		case PixelRead::kAlpha:
			break;
		case PixelRead::kOverKey:
			// B_TRANSPARENT_COLOR (0x77, 0x74, 0x77, 0x74) in blue, green,
			// red, alpha order.
			if ((pixel & 0x00ffffff) == 0x00777477 && (!hasAlpha || (pixel >> 24) == 0x74))
				return 0;
			if (!hasAlpha)
				return pixel | 0xff000000;
			break;
	}
	uint32_t a = pixel >> 24;
	return litedisplay::Premultiplied(static_cast<uint8_t>(pixel >> 16),
		static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel), static_cast<uint8_t>(a));
}

// (x * (256 - d) + y * d) / 256 per channel (Qt's bilinear weights).
inline uint32_t Interpolate256(uint32_t x, uint32_t y, uint32_t d)
{
	// The weights total 256, so d goes from 0, which gives x unchanged, to 255. With x = 0, y =
	// 200 and d = 128 the result is 25600 >> 8 = 100.
	uint32_t result = 0;
	for (int shift = 0; shift < 32; shift += 8) {
		uint32_t value = (((x >> shift) & 0xff) * (256 - d) + ((y >> shift) & 0xff) * d) >> 8;
		result |= value << shift;
	}
	return result;
}

struct SourceImage {
	const uint8_t* bits;
	int32_t width;
	int32_t height;
	int32_t bytesPerRow;
	bool hasAlpha;
	// The part to draw, whole pixels [left, right) x [top, bottom), and its
	// exact area.
	double left;
	double top;
	double right;
	double bottom;
};

// Draws `image` scaled into the device area.
void DrawImage(litedisplay::SurfaceState& data, const SourceImage& image, const DeviceArea& target,
	PixelRead read, bool replace, uint32_t opacity, bool filter)
{
	litedisplay::SurfaceState::DeviceRect bounds;
	if (!data.DrawableBounds(&bounds) || target.right <= target.left
		|| target.bottom <= target.top || image.right <= image.left
		|| image.bottom <= image.top) {
		return;
	}
	// The pixels whose centres lie inside the target.
	int32_t x0 = std::max(bounds.left, static_cast<int32_t>(std::ceil(target.left - 0.5)));
	int32_t x1 = std::min(bounds.right, static_cast<int32_t>(std::ceil(target.right - 0.5)));
	int32_t y0 = std::max(bounds.top, static_cast<int32_t>(std::ceil(target.top - 0.5)));
	int32_t y1 = std::min(bounds.bottom, static_cast<int32_t>(std::ceil(target.bottom - 0.5)));
	if (x0 >= x1 || y0 >= y1)
		return;
	double sx = (image.right - image.left) / (target.right - target.left);
	double sy = (image.bottom - image.top) / (target.bottom - target.top);
	// The pixels that may be read: the wanted part, kept within the image. The filter looks one
	// pixel beyond, and `at` brings that back to the edge instead of letting in colours from next
	// to the part.
	int32_t minX = std::clamp(static_cast<int32_t>(std::floor(image.left)), 0, image.width - 1);
	int32_t maxX = std::clamp(static_cast<int32_t>(std::ceil(image.right)) - 1, 0,
		image.width - 1);
	int32_t minY = std::clamp(static_cast<int32_t>(std::floor(image.top)), 0, image.height - 1);
	int32_t maxY = std::clamp(static_cast<int32_t>(std::ceil(image.bottom)) - 1, 0,
		image.height - 1);
	auto at = [&](int32_t x, int32_t y) {
		x = std::clamp(x, minX, maxX);
		y = std::clamp(y, minY, maxY);
		uint32_t pixel;
		// Copied bytewise, as the caller's rows need not be aligned for 32-bit reads.
		std::memcpy(&pixel, image.bits + static_cast<size_t>(y) * image.bytesPerRow
			+ static_cast<size_t>(x) * 4, 4);
		return ReadPixel(pixel, read, image.hasAlpha);
	};
	for (int32_t y = y0; y < y1; y++) {
		double fy = image.top + (y + 0.5 - target.top) * sy;
		data.ForClipSpans(y, x0, x1, [&](int32_t from, int32_t to) {
			uint32_t* row = data.pixels.data() + static_cast<size_t>(y) * data.deviceWidth;
			for (int32_t x = from; x < to; x++) {
				// The device pixel's centre carried back into the image. Enlarged to twice the
				// size, the first two pixels land at 0.25 and 0.75 and both read source pixel 0.
				double fx = image.left + (x + 0.5 - target.left) * sx;
				uint32_t source;
				if (filter) {
					// Source colours sit at pixel centres, hence the 0.5. The fixed-point number
					// holds the pixel in its upper part and the weight of the next one below it:
					// 1.25 becomes 0.75 * 65536 = 49152, pixel 0 with the weight 192 of 256.
					// Rounding down keeps the weight positive left of the first centre, where the
					// pixel is -1 and `at` takes the edge.
					auto px = static_cast<int64_t>(std::floor((fx - 0.5) * 65536));
					auto py = static_cast<int64_t>(std::floor((fy - 0.5) * 65536));
					auto ix = static_cast<int32_t>(px >> 16);
					auto iy = static_cast<int32_t>(py >> 16);
					auto dx = static_cast<uint32_t>((px & 0xffff) >> 8);
					auto dy = static_cast<uint32_t>((py & 0xffff) >> 8);
					uint32_t top = Interpolate256(at(ix, iy), at(ix + 1, iy), dx);
					uint32_t bottom = Interpolate256(at(ix, iy + 1), at(ix + 1, iy + 1), dx);
					source = Interpolate256(top, bottom, dy);
				} else {
					source = at(static_cast<int32_t>(std::floor(fx)),
						static_cast<int32_t>(std::floor(fy)));
				}
				// Copying ignores the opacity and what was there before, but keeps the surface
				// opaque.
				if (replace) {
					row[x] = source | 0xff000000;
					continue;
				}
				// The opacity goes in as the coverage, which scales the whole source pixel.
				row[x] = litedisplay::Blend(row[x], source, opacity, Composite::kOver);
			}
		});
	}
}

}	// namespace

// Draws nothing for a colour space other than the two 32-bit ones or for rows shorter than the
// width. The source rect is in the image's pixels, the target in drawing coordinates, and both
// include their last pixel. Alpha and over have their own ways of reading; the other modes copy.
void DisplaySurface::DrawPixels(const display_pixels& pixels, const display_rect& sourceRect,
	const display_rect& destRect, const display_paint& paint, bool filter)
{
	if (pixels.bits == nullptr || pixels.width <= 0 || pixels.height <= 0
		|| !ValidRect(sourceRect) || !ValidRect(destRect)) {
		return;
	}
	if (pixels.colorSpace != kDisplayRGB32 && pixels.colorSpace != kDisplayRGBA32)
		return;
	if (pixels.bytesPerRow < pixels.width * 4)
		return;
	bool hasAlpha = pixels.colorSpace == kDisplayRGBA32;
	SourceImage image = {static_cast<const uint8_t*>(pixels.bits), pixels.width, pixels.height,
		pixels.bytesPerRow, hasAlpha, sourceRect.left, sourceRect.top, sourceRect.right + 1.0,
		sourceRect.bottom + 1.0};
	DeviceArea target = AreaOf(*fData, destRect);
	switch (paint.mode) {
		case kDisplayOpAlpha:
			if (paint.alphaSource == kDisplayConstantAlpha) {
				DrawImage(*fData, image, target, PixelRead::kOpaque, false, paint.high.alpha,
					filter);
				return;
			}
			if (hasAlpha) {
				DrawImage(*fData, image, target, PixelRead::kAlpha, false, 255, filter);
				return;
			}
			// Pixel alpha from an image that has none: there is nothing to blend by, so it is
			// copied like the rest.
			break;
		case kDisplayOpOver:
			DrawImage(*fData, image, target, PixelRead::kOverKey, false, 255, filter);
			return;
		default:
			break;
	}
	// Copy: the colours as they are, alpha ignored.
	DrawImage(*fData, image, target, PixelRead::kOpaque, true, 255, filter);
}

// Both rects are in drawing coordinates. The clip holds for the target through DrawImage, but not
// for the pixels read. Rects of different sizes scale the pixels without filtering.
void DisplaySurface::CopyRect(const display_rect& source, const display_rect& dest)
{
	Data& data = *fData;
	if (!ValidRect(source) || !ValidRect(dest) || data.pixels.empty())
		return;
	// The source's device pixels, copied first: the two may overlap.
	DeviceArea area = AreaOf(data, source);
	int32_t left = std::max(0, static_cast<int32_t>(std::floor(area.left)));
	int32_t top = std::max(0, static_cast<int32_t>(std::floor(area.top)));
	int32_t right = std::min(data.deviceWidth, static_cast<int32_t>(std::ceil(area.right)));
	int32_t bottom = std::min(data.deviceHeight, static_cast<int32_t>(std::ceil(area.bottom)));
	if (left >= right || top >= bottom)
		return;
	int32_t width = right - left;
	std::vector<uint32_t> copy(static_cast<size_t>(width) * (bottom - top));
	for (int32_t y = top; y < bottom; y++) {
		std::memcpy(copy.data() + static_cast<size_t>(y - top) * width,
			data.pixels.data() + static_cast<size_t>(y) * data.deviceWidth + left,
			static_cast<size_t>(width) * 4);
	}
	// What of the source lay off the surface is left out at the target too.
	DeviceArea target = AreaOf(data, dest);
	// From the rects as given, before the source was cut to the surface, so that the cut doesn't
	// change the scale. With a source area from -5 to 15 and a target from 100 to 120, the copy
	// starts at source pixel 0 and is drawn from 105.
	double sx = (target.right - target.left) / (area.right - area.left);
	double sy = (target.bottom - target.top) / (area.bottom - area.top);
	DeviceArea clipped = {target.left + (left - area.left) * sx,
		target.top + (top - area.top) * sy, target.left + (right - area.left) * sx,
		target.top + (bottom - area.top) * sy};
	SourceImage image = {reinterpret_cast<const uint8_t*>(copy.data()), width, bottom - top,
		width * 4, false, 0, 0, static_cast<double>(width), static_cast<double>(bottom - top)};
	DrawImage(data, image, clipped, PixelRead::kOpaque, true, 255, false);
}

// Gives the surface's own memory, not a copy: writing to it changes the picture. It holds until
// SetSize replaces the image. The size is in device pixels, and before there is an image all
// fields are zero.
display_pixels DisplaySurface::Pixels()
{
	display_pixels pixels = {};
	if (fData->pixels.empty())
		return pixels;
	pixels.bits = fData->pixels.data();
	pixels.width = fData->deviceWidth;
	pixels.height = fData->deviceHeight;
	pixels.bytesPerRow = fData->deviceWidth * 4;
	pixels.colorSpace = kDisplayRGB32;
	return pixels;
}
