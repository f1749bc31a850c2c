/*
 * Draws shapes, text and pixel blocks into an image held in memory. Drawing goes through one
 * painter that is created on first use and kept between calls; it is null while there is no image
 * or the clip is empty, and then nothing is painted. Since that painter keeps its state, a drawing
 * call sets the mode, pen and brush it needs first. Origin and clip are stored and also applied to
 * a live painter, while resizing to a new image and reading the pixels end it. Rectangles are
 * inclusive and points name pixels, so the helpers convert both to the continuous coordinates Qt
 * draws in.
 */
#include "DisplaySurfacePrivate.h"

#include "DisplayFontsPrivate.h"

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstring>
#include <vector>

using namespace display_private;

namespace {

// The colour's own alpha is ignored unless the caller passes it, so modes without alpha draw
// opaque.
QColor Color(display_color color, int alpha = 255)
{
	return QColor(color.red, color.green, color.blue, alpha);
}

// True if the eight-row pattern repeats this value in every row: 0xff is all high colour, 0x00 all
// low.
bool IsSolid(const display_paint& paint, uint8_t value)
{
	for (uint8_t row : paint.pattern) {
		if (row != value)
			return false;
	}
	return true;
}

// The brush for a paint: the high colour (or low, for B_OP_ERASE and
// all-clear patterns) at the mode's opacity, or the two-colour pattern.
QBrush Brush(const display_paint& paint)
{
	int alpha = 255;
	if (paint.mode == kDisplayOpAlpha)
		alpha = paint.high.alpha;
	else if (paint.mode == kDisplayOpBlend)
		alpha = 128;
	// Erasing uses the low colour and takes no notice of the pattern.
	if (paint.mode == kDisplayOpErase)
		return QBrush(Color(paint.low, alpha));
	if (IsSolid(paint, 0xff))
		return QBrush(Color(paint.high, alpha));
	if (IsSolid(paint, 0x00))
		return QBrush(Color(paint.low, paint.mode == kDisplayOpAlpha ? paint.low.alpha : alpha));
	QImage tile(8, 8, QImage::Format_ARGB32);
	QRgb high = Color(paint.high, alpha).rgba();
	QRgb low = Color(paint.low, paint.mode == kDisplayOpAlpha ? paint.low.alpha : alpha).rgba();
	for (int y = 0; y < 8; y++) {
		// The highest bit is the leftmost pixel: a row of 0xaa gives the high colour at x = 0, 2,
		// 4 and 6 and the low colour between them.
		for (int x = 0; x < 8; x++)
			tile.setPixel(x, y, (paint.pattern[y] & (0x80 >> x)) ? high : low);
	}
	return QBrush(tile);
}

QPainter::CompositionMode Composition(uint32_t mode)
{
	switch (mode) {
		case kDisplayOpAdd: return QPainter::CompositionMode_Plus;
		case kDisplayOpSubtract: return QPainter::CompositionMode_Difference;
		case kDisplayOpMin: return QPainter::CompositionMode_Darken;
		case kDisplayOpMax: return QPainter::CompositionMode_Lighten;
		// This operation flips what is already there and doesn't use the source colour; the white
		// brush set with it just marks which pixels are covered.
		case kDisplayOpInvert: return QPainter::RasterOp_NotDestination;
		// Copy, erase, blend and alpha need no mode of their own, because Brush has put the
		// opacity into the colour; at alpha 255 this simply replaces.
		default: return QPainter::CompositionMode_SourceOver;
	}
}

// Sets up the shared painter for an area. The pen is cleared because an earlier stroke may have
// left one, which would add an outline.
void SetFill(QPainter* painter, const display_paint& paint)
{
	painter->setCompositionMode(Composition(paint.mode));
	painter->setPen(Qt::NoPen);
	painter->setBrush(paint.mode == kDisplayOpInvert ? QBrush(Qt::white) : Brush(paint));
}

// The counterpart for outlines: the brush is cleared, or closed shapes would be filled. A pen size
// of 0 or less counts as 1.
void SetStroke(QPainter* painter, const display_paint& paint)
{
	painter->setCompositionMode(Composition(paint.mode));
	float width = paint.penSize > 0 ? paint.penSize : 1.0f;
	QPen pen(paint.mode == kDisplayOpInvert ? QBrush(Qt::white) : Brush(paint), width,
		Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
	painter->setPen(pen);
	painter->setBrush(Qt::NoBrush);
}

// An inclusive rect as the area it covers.
QRectF Area(const display_rect& rect)
{
	// A rect from 2 to 4 covers the pixels 2, 3 and 4, hence a width of 3.
	return QRectF(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
}

// The path a pen of `width` follows so that it covers the rect's edge pixels.
QRectF StrokePath(const display_rect& rect, float width)
{
	// A pen extends half its width to either side of its path. For a rect from 0 to 9 and a pen of
	// 2, the path runs from 1 to 9 and the left side covers 0 to 2, inside the area.
	float half = width / 2.0f;
	QRectF area = Area(rect);
	return area.adjusted(half, half, -half, -half);
}

float PenWidth(const display_paint& paint)
{
	return paint.penSize > 0 ? paint.penSize : 1.0f;
}

// Equal edges are valid and mean one pixel; an empty rect has its right below its left.
bool ValidRect(const display_rect& rect)
{
	return rect.left <= rect.right && rect.top <= rect.bottom;
}

}  // namespace

QPainter* DisplaySurface::Data::Painter()
{
	// Callers have to test for null; this one check is what keeps an empty clip from painting.
	if (image.isNull() || clipEmpty)
		return nullptr;
	if (!painter) {
		painter = std::make_unique<QPainter>(&image);
		painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
		// The clip is set before the translation, because clip rects are in the surface's
		// coordinates and must not move with the origin.
		if (clipped)
			painter->setClipRegion(clip);
		painter->setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
	}
	return painter.get();
}

// Finishes painting; the next drawing call builds a new painter. It must run before the image is
// replaced. The font memory is cleared because a new painter starts with a default font.
void DisplaySurface::Data::End()
{
	hasFont = false;
	if (painter) {
		painter->end();
		painter.reset();
	}
}

DisplaySurface::DisplaySurface()
	:
	fData(std::make_unique<Data>())
{
}

DisplaySurface::~DisplaySurface()
{
	// The painter has to let go of the image before the image is destroyed.
	fData->End();
}

// Sizes below 1 and scales of 0 or less are raised to usable values. Old content is kept at the
// top left if the scale is unchanged, and the fill shows where the new image is larger. If the
// image can't be created, this returns false and the old image and size stay.
bool DisplaySurface::SetSize(int32_t width, int32_t height, float scale, display_color fill)
{
	if (width < 1)
		width = 1;
	if (height < 1)
		height = 1;
	if (scale <= 0)
		scale = 1.0f;
	// Nothing to do, so the content stays as it is and the fill isn't applied.
	if (width == fData->width && height == fData->height && scale == fData->scale
		&& !fData->image.isNull()) {
		return true;
	}
	fData->End();
	// Rounded up so that a fractional scale loses no edge: 101 at 1.5 is 151.5, which becomes 152
	// device pixels.
	int deviceWidth = static_cast<int>(std::ceil(width * scale));
	int deviceHeight = static_cast<int>(std::ceil(height * scale));
	QImage image(deviceWidth, deviceHeight, QImage::Format_RGB32);
	if (image.isNull())
		return false;
	// Lets painters on this image work in unscaled units while it stores device pixels.
	image.setDevicePixelRatio(scale);
	image.setDotsPerMeterX(kDotsPerMeter);
	image.setDotsPerMeterY(kDotsPerMeter);
	image.fill(Color(fill));
	// The block also limits the copier's life: it has ended before the image is handed on below.
	if (!fData->image.isNull() && fData->scale == scale) {
		QPainter copier(&image);
		copier.setCompositionMode(QPainter::CompositionMode_Source);
		copier.drawImage(QPointF(0, 0), fData->image);
	}
	fData->image = image;
	fData->width = width;
	fData->height = height;
	fData->scale = scale;
	return true;
}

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

void DisplaySurface::SetOrigin(float x, float y)
{
	QPointF origin(x, y);
	if (origin == fData->origin)
		return;
	fData->origin = origin;
	// Without a live painter the stored origin is enough, as Painter applies it. The transform
	// replaces the previous one, so origins don't add up.
	if (fData->painter)
		fData->painter->setTransform(QTransform::fromTranslate(x, y));
}

// Null rects, with a count of 0, lift the clip, whereas a non-null pointer with no valid rects is
// an empty clip that stops all drawing.
void DisplaySurface::SetClipRects(const display_rect* rects, int32_t count)
{
	bool clipped = rects != nullptr;
	QRegion clip;
	for (int32_t i = 0; i < count; i++) {
		const display_rect& rect = rects[i];
		if (!ValidRect(rect))
			continue;
		// Edges are rounded down to whole pixels and stay inclusive, as QRect's corner points are:
		// 1.5 to 3.7 clips to the pixels 1 to 3.
		int left = static_cast<int>(std::floor(rect.left));
		int top = static_cast<int>(std::floor(rect.top));
		int right = static_cast<int>(std::floor(rect.right));
		int bottom = static_cast<int>(std::floor(rect.bottom));
		clip += QRect(QPoint(left, top), QPoint(right, bottom));
	}
	bool empty = clipped && clip.isEmpty();
	if (clipped == fData->clipped && empty == fData->clipEmpty && clip == fData->clip)
		return;
	fData->clipped = clipped;
	fData->clipEmpty = empty;
	fData->clip = clip;
	if (fData->painter) {
		// The live painter keeps its old clip here. Painter doesn't hand it out while the clip is
		// empty, and the next usable clip differs from this one and so is applied.
		if (empty)
			return;
		// A clip region is read in the transform of the moment, so the origin is taken off, the
		// clip set, and the origin put back.
		fData->painter->resetTransform();
		if (clipped)
			fData->painter->setClipRegion(clip);
		else
			fData->painter->setClipping(false);
		fData->painter->setTransform(
			QTransform::fromTranslate(fData->origin.x(), fData->origin.y()));
	}
}

void DisplaySurface::FillRect(const display_rect& rect, const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	SetFill(painter, paint);
	painter->drawRect(Area(rect));
}

void DisplaySurface::StrokeRect(const display_rect& rect, const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	// The frame between the pen's outer and inner edges, filled: exact on
	// whole pixels, corners included.
	float width = PenWidth(paint);
	// Centres the pen on the edge pixels. For a rect from 10 to 19 and a pen of 3 the offset is
	// -1: the outer edge runs from 9 to 21 and the inner from 12 to 18. With a pen of 1 the outer
	// edge is the rect's own area.
	float offset = 0.5f - width / 2.0f;
	QRectF outer = Area(rect).adjusted(offset, offset, -offset, -offset);
	QRectF inner = outer.adjusted(width, width, -width, -width);
	QPainterPath path;
	path.addRect(outer);
	// A path fills by the odd-even rule, so the inner rect becomes a hole. If the pen leaves no
	// room inside, the frame is solid.
	if (inner.width() > 0 && inner.height() > 0)
		path.addRect(inner);
	SetFill(painter, paint);
	painter->drawPath(path);
}

void DisplaySurface::InvertRect(const display_rect& rect)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	painter->setCompositionMode(QPainter::RasterOp_NotDestination);
	painter->setPen(Qt::NoPen);
	painter->setBrush(Qt::white);
	painter->drawRect(Area(rect));
}

void DisplaySurface::StrokeLine(display_point from, display_point to, const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr)
		return;
	float width = PenWidth(paint);
	if (from.x == to.x && from.y == to.y) {
		SetFill(painter, paint);
		// A line without length becomes a square of the pen's width centred on its pixel: at 5
		// with a pen of 3 it covers 4 to 7.
		float offset = (width - 1.0f) / 2.0f;
		painter->drawRect(QRectF(from.x - offset, from.y - offset, width, width));
		return;
	}
	SetStroke(painter, paint);
	// Points name pixels; the pen runs through their centres.
	painter->drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
}

void DisplaySurface::FillEllipse(const display_rect& rect, const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	SetFill(painter, paint);
	painter->drawEllipse(Area(rect));
}

void DisplaySurface::StrokeEllipse(const display_rect& rect, const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	SetStroke(painter, paint);
	painter->drawEllipse(StrokePath(rect, PenWidth(paint)));
}

void DisplaySurface::FillRoundRect(const display_rect& rect, float xRadius, float yRadius,
	const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	SetFill(painter, paint);
	painter->drawRoundedRect(Area(rect), xRadius, yRadius);
}

void DisplaySurface::StrokeRoundRect(const display_rect& rect, float xRadius, float yRadius,
	const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	SetStroke(painter, paint);
	// The path lies half a pen inside the rect, so the radii shrink by as much to keep the outer
	// corner as asked: radius 6 with a pen of 2 follows radius 5. Radii smaller than half the pen
	// become 0.
	float half = PenWidth(paint) / 2.0f;
	painter->drawRoundedRect(StrokePath(rect, PenWidth(paint)), std::max(0.0f, xRadius - half),
		std::max(0.0f, yRadius - half));
}

void DisplaySurface::FillArc(const display_rect& rect, float startAngle, float arcAngle,
	const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	SetFill(painter, paint);
	// Qt counts angles in sixteenths of a degree, so 90 degrees is 1440; rounding rather than
	// cutting keeps fractions close.
	painter->drawPie(Area(rect), static_cast<int>(std::lround(startAngle * 16)),
		static_cast<int>(std::lround(arcAngle * 16)));
}

void DisplaySurface::StrokeArc(const display_rect& rect, float startAngle, float arcAngle,
	const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(rect))
		return;
	SetStroke(painter, paint);
	QPen pen = painter->pen();
	// SetStroke's square caps would carry the arc half a pen past its start and end angles.
	pen.setCapStyle(Qt::FlatCap);
	painter->setPen(pen);
	painter->drawArc(StrokePath(rect, PenWidth(paint)),
		static_cast<int>(std::lround(startAngle * 16)), static_cast<int>(std::lround(arcAngle * 16)));
}

void DisplaySurface::FillPolygon(const display_point* points, int32_t count,
	const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	// Fewer than three points enclose no area.
	if (painter == nullptr || points == nullptr || count < 3)
		return;
	QPolygonF polygon;
	polygon.reserve(count);
	// Moves the corners to the centres of the pixels they name, as StrokeLine does, so fills and
	// outlines of the same points line up.
	for (int32_t i = 0; i < count; i++)
		polygon << QPointF(points[i].x + 0.5, points[i].y + 0.5);
	SetFill(painter, paint);
	painter->drawPolygon(polygon);
}

void DisplaySurface::StrokePolygon(const display_point* points, int32_t count, bool closed,
	const display_paint& paint)
{
	QPainter* painter = fData->Painter();
	// Two points are enough here, since an open outline can be a single line.
	if (painter == nullptr || points == nullptr || count < 2)
		return;
	QPolygonF polygon;
	polygon.reserve(count);
	for (int32_t i = 0; i < count; i++)
		polygon << QPointF(points[i].x + 0.5, points[i].y + 0.5);
	SetStroke(painter, paint);
	if (closed)
		painter->drawPolygon(polygon);
	else
		painter->drawPolyline(polygon);
}

float DisplaySurface::DrawString(const char* text, int32_t length, display_point baseline,
	const display_font& font, const display_paint& paint)
{
	if (text == nullptr || length <= 0)
		return 0.0f;
	// Measured before the painter is asked for, so the caller gets the advance to move on by even
	// when the clip is empty or there is no image.
	const ShapedText& shaped = Shaped(font, text, length);
	QPainter* painter = fData->Painter();
	if (painter == nullptr)
		return shaped.advance;
	// Text has no inverting mode: it is drawn as in copy mode, with the high colour.
	painter->setCompositionMode(Composition(paint.mode == kDisplayOpInvert
		? kDisplayOpCopy : paint.mode));
	QColor color = paint.mode == kDisplayOpErase ? Color(paint.low)
		: Color(paint.high, paint.mode == kDisplayOpAlpha ? paint.high.alpha : 255);
	painter->setPen(color);
	// Setting the font is skipped while it stays the same. The comparison is bytewise, so a
	// difference in padding would cost just an extra setFont.
	if (!fData->hasFont || std::memcmp(&fData->font, &font, sizeof(font)) != 0) {
		painter->setFont(CachedFont(font));
		fData->font = font;
		fData->hasFont = true;
	}
	if (shaped.layout) {
		// Both ways of drawing take the top of the line, not its baseline: with the baseline at 20
		// and an ascent of 12, drawing starts at 8.
		shaped.layout->draw(painter, QPointF(baseline.x, baseline.y - shaped.ascent));
		// The layout sets fonts of its own on the painter.
		fData->hasFont = false;
	} else {
		painter->drawStaticText(QPointF(baseline.x, baseline.y - shaped.ascent), shaped.text);
	}
	return shaped.advance;
}

void DisplaySurface::DrawPixels(const display_pixels& pixels, const display_rect& sourceRect,
	const display_rect& destRect, const display_paint& paint, bool filter)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || pixels.bits == nullptr || pixels.width <= 0 || pixels.height <= 0
		|| !ValidRect(sourceRect) || !ValidRect(destRect)) {
		return;
	}
	if (pixels.colorSpace != kDisplayRGB32 && pixels.colorSpace != kDisplayRGBA32)
		return;
	// Rows may be padded but have to hold at least four bytes for each pixel.
	if (pixels.bytesPerRow < pixels.width * 4)
		return;

	const uchar* bits = static_cast<const uchar*>(pixels.bits);
	bool hasAlpha = pixels.colorSpace == kDisplayRGBA32;
	QRectF source = Area(sourceRect);
	QRectF target = Area(destRect);
	// The hint stays on the shared painter, so it is set for each call, on or off.
	painter->setRenderHint(QPainter::SmoothPixmapTransform, filter);
	painter->setOpacity(1.0);

	switch (paint.mode) {
		case kDisplayOpAlpha:
			if (paint.alphaSource == kDisplayConstantAlpha) {
				// The image wraps the caller's memory without copying it, which is enough as it is
				// used up within this call. RGB32 makes Qt ignore the alpha byte, so the constant
				// alone decides: an alpha of 51 gives an opacity of 0.2.
				QImage image(bits, pixels.width, pixels.height, pixels.bytesPerRow,
					QImage::Format_RGB32);
				painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
				painter->setOpacity(paint.high.alpha / 255.0);
				painter->drawImage(target, image, source);
				// Restored because the painter is shared; otherwise later shapes would be drawn
				// faded too.
				painter->setOpacity(1.0);
				return;
			}
			if (hasAlpha) {
				QImage image(bits, pixels.width, pixels.height, pixels.bytesPerRow,
					QImage::Format_ARGB32);
				painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
				painter->drawImage(target, image, source);
				return;
			}
			// Pixel alpha was asked for, but this format has none, so the pixels are copied as
			// they are.
			break;
		case kDisplayOpOver: {
			// Blend by alpha and leave out the transparent magic colour.
			QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
			if (image.isNull())
				return;
			for (int32_t y = 0; y < pixels.height; y++) {
				// The cast makes the row offset a size_t product, which doesn't overflow as an int
				// could on a large image.
				const uint32_t* from = reinterpret_cast<const uint32_t*>(bits
					+ static_cast<size_t>(y) * pixels.bytesPerRow);
				uint32_t* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
				for (int32_t x = 0; x < pixels.width; x++) {
					uint32_t pixel = from[x];
					// B_TRANSPARENT_COLOR (0x77, 0x74, 0x77, 0x74) in blue,
					// green, red, alpha order.
					if ((pixel & 0x00ffffff) == 0x00777477
						&& (!hasAlpha || (pixel >> 24) == 0x74)) {
						pixel = 0;
					} else if (!hasAlpha) {
						// Without an alpha channel the top byte has no meaning, so it is set to
						// opaque before the blend reads it.
						pixel |= 0xff000000;
					}
					to[x] = pixel;
				}
			}
			painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
			painter->drawImage(target, image, source);
			return;
		}
		default:
			break;
	}
	// Copy: the colours as they are, alpha ignored.
	QImage image(bits, pixels.width, pixels.height, pixels.bytesPerRow, QImage::Format_RGB32);
	painter->setCompositionMode(QPainter::CompositionMode_Source);
	painter->drawImage(target, image, source);
}

void DisplaySurface::CopyRect(const display_rect& source, const display_rect& dest)
{
	QPainter* painter = fData->Painter();
	if (painter == nullptr || !ValidRect(source) || !ValidRect(dest))
		return;
	float scale = fData->scale;
	// The image is read directly, past the painter's transform, so the origin and the scale are
	// applied by hand: a left of 10 with an origin of 5 at scale 2 starts at device pixel 30.
	QRectF area = Area(source).translated(fData->origin);
	QRect device(static_cast<int>(std::floor(area.left() * scale)),
		static_cast<int>(std::floor(area.top() * scale)),
		static_cast<int>(std::ceil(area.width() * scale)),
		static_cast<int>(std::ceil(area.height() * scale)));
	// A separate copy is taken first, so the source and destination may overlap.
	QImage copy = fData->image.copy(device);
	copy.setDevicePixelRatio(scale);
	painter->setCompositionMode(QPainter::CompositionMode_Source);
	// The destination goes through the painter, which adds the origin itself; a destination of
	// another size stretches the copy.
	painter->drawImage(Area(dest), copy);
}

// The painter is ended first, so that the drawing is complete. The size is in device pixels, not
// that of Width and Height. The bits still belong to the surface, so they must not be used after
// SetSize has replaced the image or the surface is gone. Without an image the result is all zero.
display_pixels DisplaySurface::Pixels()
{
	fData->End();
	display_pixels pixels = {};
	if (fData->image.isNull())
		return pixels;
	pixels.bits = fData->image.constBits();
	pixels.width = fData->image.width();
	pixels.height = fData->image.height();
	pixels.bytesPerRow = static_cast<int32_t>(fData->image.bytesPerLine());
	pixels.colorSpace = kDisplayRGB32;
	return pixels;
}
