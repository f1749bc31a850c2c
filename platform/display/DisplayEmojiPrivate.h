#pragma once

// Emoji are drawn from the colour emoji font, not from the text font that
// happens to hold a plain black one (DejaVu Sans has the smileys, ☺ and ❤).
// Laid-out text (DisplayTextLayout) and text drawn as one string
// (DisplaySurface::DrawString) both set their emoji clusters this way.

#include <QList>
#include <QString>
#include <QTextLayout>

#include <string>

namespace display_private {

extern const char* const kEmojiFamily;

// Whether the UTF-8 text may hold emoji: a character beyond U+FFFF, or the
// emoji presentation selector U+FE0F, or the keycap mark U+20E3.
bool MayHoldEmoji(const char* text, size_t length);
inline bool MayHoldEmoji(const std::string& text)
{
	return MayHoldEmoji(text.data(), text.size());
}

// `formats` with every emoji cluster of `text` in a range of its own whose
// font puts the emoji family first.
QList<QTextLayout::FormatRange> WithEmojiFont(const QString& text,
	const QList<QTextLayout::FormatRange>& formats);

}  // namespace display_private
