#pragma once

// A raster surface a window thread draws its frame into: an opaque RGB32
// image at the window's device pixel ratio, painted in logical coordinates
// with antialiasing. Owned and used by one thread at a time (the window's);
// DisplayServer::PresentFrame copies the changed part of its pixels for the
// GUI thread and keeps no reference to them.
//
// Coordinates follow the Be rules: a rect covers its edge pixels (0, 0, 9, 9
// is ten by ten pixels); strokes are centred on pixel centres, so a
// one-pixel StrokeRect lies exactly on the rect's edge pixels. SetOrigin
// moves (0, 0) of the drawing coordinates; clip rects are in surface
// coordinates and are not moved by the origin.

#include <DisplayDefs.h>

#include <memory>

class DisplaySurface {
public:
	DisplaySurface();
	~DisplaySurface();
	DisplaySurface(const DisplaySurface&) = delete;
	DisplaySurface& operator=(const DisplaySurface&) = delete;

	// Size in logical pixels and device pixel ratio. Keeps the pixels that
	// still fit; new area is filled with `fill`. False if out of memory.
	bool SetSize(int32_t width, int32_t height, float scale, display_color fill);
	int32_t Width() const;
	int32_t Height() const;
	float Scale() const;

	void SetOrigin(float x, float y);
	// Only these rects (surface coordinates) are drawn on; count 0 with a
	// null array clears the clip (everything is drawable), count 0 with an
	// array means nothing is.
	void SetClipRects(const display_rect* rects, int32_t count);

	void FillRect(const display_rect& rect, const display_paint& paint);
	void StrokeRect(const display_rect& rect, const display_paint& paint);
	void InvertRect(const display_rect& rect);
	void StrokeLine(display_point from, display_point to, const display_paint& paint);
	void FillEllipse(const display_rect& rect, const display_paint& paint);
	void StrokeEllipse(const display_rect& rect, const display_paint& paint);
	void FillRoundRect(const display_rect& rect, float xRadius, float yRadius,
		const display_paint& paint);
	void StrokeRoundRect(const display_rect& rect, float xRadius, float yRadius,
		const display_paint& paint);
	// Angles in degrees, counter-clockwise from three o'clock.
	void FillArc(const display_rect& rect, float startAngle, float arcAngle,
		const display_paint& paint);
	void StrokeArc(const display_rect& rect, float startAngle, float arcAngle,
		const display_paint& paint);
	void FillPolygon(const display_point* points, int32_t count,
		const display_paint& paint);
	void StrokePolygon(const display_point* points, int32_t count, bool closed,
		const display_paint& paint);

	// Draws UTF-8 text with its baseline starting at `baseline`; returns the
	// advance (how far the pen moves). The text's colour is paint.high.
	float DrawString(const char* text, int32_t length, display_point baseline,
		const display_font& font, const display_paint& paint);

	// Draws `sourceRect` of the pixels scaled into `destRect` (both
	// inclusive). kDisplayOpCopy copies (ignoring alpha), kDisplayOpOver and
	// kDisplayOpAlpha blend with the pixels' alpha (kDisplayOpAlpha with
	// kDisplayConstantAlpha uses paint.high.alpha instead). `filter` smooths
	// scaling.
	void DrawPixels(const display_pixels& pixels, const display_rect& sourceRect,
		const display_rect& destRect, const display_paint& paint, bool filter);

	// Copies a part of the surface (drawing coordinates) to another place,
	// for scrolling.
	void CopyRect(const display_rect& source, const display_rect& dest);

	// Finishes pending drawing and gives the pixels (device resolution,
	// kDisplayRGB32). Valid until the next drawing call or SetSize.
	display_pixels Pixels();

private:
	friend class DisplayServer;
	friend class DisplayTextLayout;
	struct Data;
	std::unique_ptr<Data> fData;
};
