#pragma once

// Qt fonts for display_fonts, and a 72-dpi reference device so that one
// point is one logical pixel in metrics and drawing alike.

#include <DisplayDefs.h>

#include <QFont>
#include <QFontMetricsF>
#include <QStaticText>
#include <QTextLayout>

#include <cstdint>
#include <memory>

class QPaintDevice;

namespace display_private {

QFont QtFont(const display_font& font);
// The calling thread's cached metrics for a font (valid until the next call
// on this thread with a different font may evict it; copy if kept).
const QFontMetricsF& Metrics(const display_font& font);
const QFont& CachedFont(const display_font& font);
// Pre-shaped text of the calling thread's cache (for text drawn again and
// again, such as list rows): its width is the advance, its top lies
// `ascent` above the baseline.
struct ShapedText {
	QStaticText text;
	float advance;
	float ascent;
	// Set instead of `text` when the string holds emoji: laid out with the
	// emoji font ahead of the text font for those (a QStaticText takes one
	// font only, and the text font's black copy of a smiley would win).
	std::shared_ptr<QTextLayout> layout;
};
const ShapedText& Shaped(const display_font& font, const char* utf8, int32_t length);
// A 72-dpi paint device of the calling thread.
QPaintDevice* ReferenceDevice();
// Dots a metre for 72 dpi.
constexpr int kDotsPerMeter = 2835;

}  // namespace display_private
