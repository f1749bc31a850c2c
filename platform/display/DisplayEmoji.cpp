/*
 * Splits text formatting so that emoji clusters get the emoji font. MayHoldEmoji is the cheap test
 * on raw UTF-8 that lets a caller skip the costly part; WithEmojiFont then walks the grapheme
 * clusters and IsEmojiCluster settles each one.
 */
#include "DisplayEmojiPrivate.h"

#include <QTextBoundaryFinder>

namespace display_private {

const char* const kEmojiFamily = "Noto Color Emoji";

bool MayHoldEmoji(const char* text, size_t length)
{
	for (size_t i = 0; i < length; i++) {
		unsigned char byte = static_cast<unsigned char>(text[i]);
		// A lead byte of 0xF0 or more starts a four-byte sequence, so a rare ideograph passes too;
		// a false yes only costs the slower path.
		if (byte >= 0xF0)
			return true;
		if (byte == 0xEF && i + 2 < length && text[i + 1] == '\xB8' && text[i + 2] == '\x8F')
			return true;
		if (byte == 0xE2 && i + 2 < length && text[i + 1] == '\x83' && text[i + 2] == '\xA3')
			return true;
	}
	return false;
}

namespace {

// A grapheme cluster shown as an emoji: one from the emoji planes
// (U+1F000 and up, the regional indicators among them), or one asking for
// emoji presentation or a keycap.
bool IsEmojiCluster(const QString& text, qsizetype start, qsizetype end)
{
	for (qsizetype i = start; i < end; i++) {
		char32_t code = text.at(i).unicode();
		// Planes above U+FFFF take two UTF-16 units: D83D DE00 is U+1F600.
		if (QChar::isHighSurrogate(code) && i + 1 < end) {
			code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
			i++;
		}
		if ((code >= 0x1F000 && code <= 0x1FAFF) || code == 0xFE0F || code == 0x20E3)
			return true;
	}
	return false;
}

}  // namespace

QList<QTextLayout::FormatRange> WithEmojiFont(const QString& text,
	const QList<QTextLayout::FormatRange>& formats)
{
	QList<QTextLayout::FormatRange> result;
	QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
	for (const QTextLayout::FormatRange& range : formats) {
		qsizetype end = range.start + range.length;
		qsizetype plainStart = range.start;
		// For "a", U+1F600, "b" and one range [0, 4), the result is [0, 1) plain, [1, 3) emoji,
		// [3, 4) plain.
		clusters.setPosition(range.start);
		qsizetype at = range.start;
		while (at < end) {
			qsizetype next = clusters.toNextBoundary();
			// A cluster that crosses the end of its range is cut there, so result ranges never
			// overlap the next format.
			if (next < 0 || next > end)
				next = end;
			if (IsEmojiCluster(text, at, next)) {
				if (plainStart < at) {
					QTextLayout::FormatRange plain = range;
					plain.start = static_cast<int>(plainStart);
					plain.length = static_cast<int>(at - plainStart);
					result.append(plain);
				}
				QTextLayout::FormatRange emoji = range;
				emoji.start = static_cast<int>(at);
				emoji.length = static_cast<int>(next - at);
				QFont font = range.format.font();
				// The text family stays second, for characters the emoji font lacks.
				font.setFamilies({QString::fromLatin1(kEmojiFamily), font.family()});
				emoji.format.setFont(font);
				result.append(emoji);
				plainStart = next;
			}
			at = next;
		}
		if (plainStart < end) {
			QTextLayout::FormatRange plain = range;
			plain.start = static_cast<int>(plainStart);
			plain.length = static_cast<int>(end - plainStart);
			result.append(plain);
		}
	}
	return result;
}

}  // namespace display_private
