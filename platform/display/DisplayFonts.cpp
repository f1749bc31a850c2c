/*
 * Turns a display_font into Qt fonts, metrics and shaped strings, and answers questions about the
 * installed families and styles. Each thread has two least-recently-used caches: one of resolved
 * fonts with their metrics, and one of shaped strings, which asks the first when it has to shape
 * something new. Nothing is shared between threads, so there are no locks, but a returned
 * reference belongs to the calling thread's cache. Calls that need Qt's fonts start the display
 * server first if it is not running.
 */
#include <DisplayFonts.h>

#include "DisplayEmojiPrivate.h"
#include "DisplayFontsPrivate.h"
#include "DisplayServerPrivate.h"

#include <DisplayServer.h>

#include <QFontDatabase>
#include <QImage>

#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace display_private {

namespace {

constexpr size_t kCacheSize = 32;

// The cache key covers the fields QtFont reads. Rotation is left out because QtFont ignores it, so
// fonts that differ only in rotation share an entry. A field that QtFont starts to use must be
// added here, or two different fonts would get the same entry.
std::string Key(const display_font& font)
{
	std::string key;
	key.reserve(96);
	// strnlen stops at the array's end when the name fills all 64 bytes without a terminator.
	key.append(font.family, strnlen(font.family, sizeof(font.family)));
	key += '\n';
	key.append(font.style, strnlen(font.style, sizeof(font.style)));
	key += '\n';
	key.append(reinterpret_cast<const char*>(&font.size), sizeof(font.size));
	key.append(reinterpret_cast<const char*>(&font.shear), sizeof(font.shear));
	key.append(reinterpret_cast<const char*>(&font.face), sizeof(font.face));
	key.append(reinterpret_cast<const char*>(&font.flags), sizeof(font.flags));
	return key;
}

struct CachedEntry {
	QFont font;
	QFontMetricsF metrics;
};

// Fonts are cheap to describe but costly to resolve; each thread keeps the
// few it uses (Qt's own font caches are per thread too).
class FontCache {
public:
	const CachedEntry& Get(const display_font& font)
	{
		// Most calls ask for the font of the call before.
		if (fLast != nullptr && std::memcmp(&fLastFont, &font, sizeof(font)) == 0)
			return *fLast;
		const CachedEntry& entry = _Get(font);
		// The remembered entry is always the front of the list, so the shortcut above need not
		// reorder anything. List nodes do not move, which keeps the pointer good until eviction.
		fLastFont = font;
		fLast = &entry;
		return entry;
	}

private:
	const CachedEntry& _Get(const display_font& font)
	{
		std::string key = Key(font);
		auto found = fIndex.find(key);
		if (found != fIndex.end()) {
			fOrder.splice(fOrder.begin(), fOrder, found->second);
			return fOrder.front().second;
		}
		QFont qtFont = QtFont(font);
		// The key is stored in the list as well as in the index, so that eviction can find the
		// index entry from the last node.
		fOrder.emplace_front(key, CachedEntry{qtFont, QFontMetricsF(qtFont, ReferenceDevice())});
		fIndex[key] = fOrder.begin();
		if (fOrder.size() > kCacheSize) {
			// The shortcut must not keep pointing at a node about to be freed.
			if (fLast == &fOrder.back().second)
				fLast = nullptr;
			fIndex.erase(fOrder.back().first);
			fOrder.pop_back();
		}
		return fOrder.front().second;
	}

	display_font fLastFont = {};
	const CachedEntry* fLast = nullptr;
	std::list<std::pair<std::string, CachedEntry>> fOrder;
	std::unordered_map<std::string, std::list<std::pair<std::string, CachedEntry>>::iterator>
		fIndex;
};

FontCache& ThreadCache()
{
	thread_local FontCache cache;
	return cache;
}

constexpr size_t kShapedCacheSize = 512;

class ShapedCache {
public:
	const ShapedText& Get(const display_font& font, const char* utf8, int32_t length)
	{
		// The text's raw bytes follow the font key, so the same string in two fonts makes two
		// entries.
		std::string key = Key(font);
		key.append(utf8, static_cast<size_t>(length));
		auto found = fIndex.find(key);
		if (found != fIndex.end()) {
			// splice relinks the node without copying it, so the iterator held in the index stays
			// valid.
			fOrder.splice(fOrder.begin(), fOrder, found->second);
			return fOrder.front().second;
		}
		const CachedEntry& entry = ThreadCache().Get(font);
		QString string = QString::fromUtf8(utf8, length);
		ShapedText shaped;
		if (MayHoldEmoji(utf8, static_cast<size_t>(length))) {
			shaped = _WithEmoji(string, entry.font);
		} else {
			shaped.text = QStaticText(string);
			// Without this QStaticText guesses the format, and a string such as "<b>x</b>" would
			// be taken as markup.
			shaped.text.setTextFormat(Qt::PlainText);
			shaped.text.setPerformanceHint(QStaticText::AggressiveCaching);
			shaped.text.prepare(QTransform(), entry.font);
			shaped.advance = static_cast<float>(entry.metrics.horizontalAdvance(string));
			shaped.ascent = static_cast<float>(entry.metrics.ascent());
		}
		fOrder.emplace_front(key, std::move(shaped));
		fIndex[fOrder.front().first] = fOrder.begin();
		if (fOrder.size() > kShapedCacheSize) {
			fIndex.erase(fOrder.back().first);
			fOrder.pop_back();
		}
		return fOrder.front().second;
	}

private:
	// One line laid out as DisplayTextLayout would, its emoji in the emoji
	// font; `ascent` is the line's, so that its baseline lands on the one
	// DrawString is given.
	static ShapedText _WithEmoji(const QString& string, const QFont& font)
	{
		ShapedText shaped;
		shaped.layout = std::make_shared<QTextLayout>(string, font, ReferenceDevice());
		QTextLayout::FormatRange whole;
		whole.start = 0;
		whole.length = static_cast<int>(string.size());
		whole.format.setFont(font);
		shaped.layout->setFormats(WithEmojiFont(string, {whole}));
		QTextOption option;
		// Together with the huge column count below, this keeps words from wrapping: only one line
		// is created, so wrapped text would be lost.
		option.setWrapMode(QTextOption::ManualWrap);
		shaped.layout->setTextOption(option);
		shaped.layout->setCacheEnabled(true);
		shaped.layout->beginLayout();
		QTextLine line = shaped.layout->createLine();
		if (line.isValid()) {
			line.setNumColumns(std::numeric_limits<int>::max() / 2);
			line.setPosition(QPointF(0, 0));
		}
		shaped.layout->endLayout();
		shaped.advance = line.isValid() ? static_cast<float>(line.horizontalAdvance()) : 0.0f;
		shaped.ascent = line.isValid() ? static_cast<float>(line.ascent()) : 0.0f;
		return shaped;
	}

	std::list<std::pair<std::string, ShapedText>> fOrder;
	std::unordered_map<std::string, std::list<std::pair<std::string, ShapedText>>::iterator>
		fIndex;
};

// Case matters: "Bold" is found in "Bold Oblique" but not in "bold".
bool Contains(const char* text, const char* word)
{
	return std::strstr(text, word) != nullptr;
}

// Qt's font classes need the application object, so this comes before any font is resolved or
// listed.
void EnsureServer()
{
	if (!Server::Get().IsRunning())
		DisplayServer::Start();
}

}  // namespace

// A one-pixel image with a fixed resolution. Measuring against it gives the same widths on every
// screen; each thread has its own, and the pointer is good for that thread's life.
QPaintDevice* ReferenceDevice()
{
	thread_local QImage device = [] {
		QImage image(1, 1, QImage::Format_RGB32);
		image.setDotsPerMeterX(kDotsPerMeter);
		image.setDotsPerMeterY(kDotsPerMeter);
		return image;
	}();
	return &device;
}

QFont QtFont(const display_font& font)
{
	// The extra zero byte ends a name that fills its whole array.
	char family[sizeof(font.family) + 1] = {};
	std::memcpy(family, font.family, sizeof(font.family));
	char style[sizeof(font.style) + 1] = {};
	std::memcpy(style, font.style, sizeof(font.style));

	QFont result(family[0] != '\0' ? QString::fromUtf8(family) : QStringLiteral("DejaVu Sans"));
	result.setPointSizeF(font.size > 0 ? font.size : 12.0);
	bool bold = (font.face & kDisplayBoldFace) || Contains(style, "Bold");
	// A shear from 80 to 100 counts as upright and 0 or less as not given, so 70 makes the font
	// italic while 85 does not.
	bool italic = (font.face & kDisplayItalicFace) || Contains(style, "Oblique")
		|| Contains(style, "Italic") || (font.shear > 0 && (font.shear < 80 || font.shear > 100));
	// The first match wins: the heavy face beats bold, and bold beats light, whether it came from
	// the face bits or the style name.
	if (font.face & kDisplayHeavyFace)
		result.setWeight(QFont::Black);
	else if (bold)
		result.setWeight(QFont::Bold);
	else if ((font.face & kDisplayLightFace) || Contains(style, "Light"))
		result.setWeight(QFont::Light);
	else
		result.setWeight(QFont::Normal);
	result.setItalic(italic);
	if ((font.face & kDisplayCondensedFace) || Contains(style, "Condensed"))
		result.setStretch(QFont::Condensed);
	result.setUnderline(font.face & kDisplayUnderscoreFace);
	result.setStrikeOut(font.face & kDisplayStrikeoutFace);
	if (font.flags & kDisplayDisableAntialiasing)
		result.setStyleStrategy(QFont::NoAntialias);
	return result;
}

// The reference lasts until this thread has asked for 32 other fonts; copy the metrics to keep
// them longer.
const QFontMetricsF& Metrics(const display_font& font)
{
	EnsureServer();
	return ThreadCache().Get(font).metrics;
}

const QFont& CachedFont(const display_font& font)
{
	EnsureServer();
	return ThreadCache().Get(font).font;
}

// length must not be negative, since it is converted to size_t. The result lasts until this thread
// has shaped 512 other combinations of font and text.
const ShapedText& Shaped(const display_font& font, const char* utf8, int32_t length)
{
	EnsureServer();
	thread_local ShapedCache cache;
	return cache.Get(font, utf8, length);
}

}  // namespace display_private

using namespace display_private;

void DisplayFonts::GetDefault(display_font_kind kind, display_font* font)
{
	*font = {};
	const char* family = kind == kDisplayFixedFont ? "DejaVu Sans Mono" : "DejaVu Sans";
	const char* style = kind == kDisplayBoldFont ? "Bold" : "Book";
	// The struct was zeroed above, so copying at most size - 1 bytes leaves a terminator.
	std::strncpy(font->family, family, sizeof(font->family) - 1);
	std::strncpy(font->style, style, sizeof(font->style) - 1);
	font->size = 12.0f;
	font->shear = 90.0f;
	font->face = kind == kDisplayBoldFont ? kDisplayBoldFace : kDisplayRegularFace;
}

float DisplayFonts::StringWidth(const display_font& font, const char* text, int32_t length)
{
	if (text == nullptr || length <= 0)
		return 0.0f;
	// Emoji are as wide as drawn from the emoji font.
	if (MayHoldEmoji(text, static_cast<size_t>(length)))
		return Shaped(font, text, length).advance;
	// Plain text is only measured here, which leaves the shaped cache to strings that need it.
	return static_cast<float>(Metrics(font).horizontalAdvance(QString::fromUtf8(text, length)));
}

void DisplayFonts::GetHeight(const display_font& font, display_font_height* height)
{
	const QFontMetricsF& metrics = Metrics(font);
	height->ascent = static_cast<float>(metrics.ascent());
	height->descent = static_cast<float>(metrics.descent());
	height->leading = static_cast<float>(metrics.leading());
}

void DisplayFonts::TruncateString(const display_font& font, const char* text, int32_t length,
	uint32_t mode, float width, std::string* result)
{
	if (text == nullptr || length <= 0) {
		result->clear();
		return;
	}
	// Any mode not named below cuts at the end; smart truncation is the same as middle.
	Qt::TextElideMode elide = Qt::ElideRight;
	if (mode == kDisplayTruncateBeginning)
		elide = Qt::ElideLeft;
	else if (mode == kDisplayTruncateMiddle || mode == kDisplayTruncateSmart)
		elide = Qt::ElideMiddle;
	QString elided = Metrics(font).elidedText(QString::fromUtf8(text, length), elide,
		width < 0 ? 0 : width);
	*result = elided.toStdString();
}

int32_t DisplayFonts::CountFamilies()
{
	EnsureServer();
	return static_cast<int32_t>(QFontDatabase::families().size());
}

bool DisplayFonts::GetFamily(int32_t index, std::string* family)
{
	EnsureServer();
	// The list is fetched anew on each call, so an index from CountFamilies holds only while the
	// installed fonts stay the same. A bad index leaves *family untouched.
	QStringList families = QFontDatabase::families();
	if (index < 0 || index >= families.size())
		return false;
	*family = families.at(index).toStdString();
	return true;
}

int32_t DisplayFonts::CountStyles(const char* family)
{
	EnsureServer();
	return static_cast<int32_t>(QFontDatabase::styles(QString::fromUtf8(family)).size());
}

bool DisplayFonts::GetStyle(const char* family, int32_t index, std::string* style)
{
	EnsureServer();
	QStringList styles = QFontDatabase::styles(QString::fromUtf8(family));
	if (index < 0 || index >= styles.size())
		return false;
	*style = styles.at(index).toStdString();
	return true;
}

bool DisplayFonts::HasStyle(const char* family, const char* style)
{
	EnsureServer();
	QString name = QString::fromUtf8(family);
	if (!QFontDatabase::families().contains(name, Qt::CaseInsensitive))
		return false;
	// With no style given, the question is only whether the family exists.
	if (style == nullptr || style[0] == '\0')
		return true;
	return QFontDatabase::styles(name).contains(QString::fromUtf8(style), Qt::CaseInsensitive);
}

bool DisplayFonts::IsFixed(const display_font& font)
{
	EnsureServer();
	char family[sizeof(font.family) + 1] = {};
	std::memcpy(family, font.family, sizeof(font.family));
	// Only the family name decides; style, face and size play no part.
	return QFontDatabase::isFixedPitch(QString::fromUtf8(family));
}
