#pragma once

#include <DisplaySurface.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>

struct DisplaySurface::Data {
	QImage image;
	std::unique_ptr<QPainter> painter;
	QPointF origin;
	bool clipped = false;
	bool clipEmpty = false;
	QRegion clip;    // logical surface coordinates
	int32_t width = 0;
	int32_t height = 0;
	float scale = 1.0f;
	// The font the painter has, to spare setting it again.
	display_font font = {};
	bool hasFont = false;

	// The painter, begun and set up for origin and clip; null when nothing
	// can be drawn (no image, or an empty clip).
	QPainter* Painter();
	void End();
};
