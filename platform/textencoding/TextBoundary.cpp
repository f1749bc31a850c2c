/*
 * Moves a byte offset in UTF-8 text to a grapheme cluster boundary, backwards or forwards. Both
 * functions clamp the offset, step it back to the start of its character and then ask an ICU break
 * iterator opened for that one call. When ICU reports an error, they fall back to a boundary
 * between characters.
 */
#include "TextBoundary.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace {

// Without ICU's answer the cut falls between UTF-8 characters at least.
int32 CharacterStart(const char* text, int32 offset)
{
	// Continuation bytes have the form 10xxxxxx: in E2 82 AC, offset 2 steps back to 0.
	while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
		offset--;
	return offset;
}

}  // namespace


int32 grapheme_boundary_before(const char* text, int32 length, int32 offset)
{
	if (text == nullptr || length <= 0 || offset <= 0)
		return 0;
	if (offset >= length)
		return length;
	// ICU takes an offset inside a character as that character's start.
	offset = CharacterStart(text, offset);
	if (offset == 0)
		return 0;

	UErrorCode error = U_ZERO_ERROR;
	UText* utext = utext_openUTF8(nullptr, text, length, &error);
	if (U_FAILURE(error))
		return CharacterStart(text, offset);
	UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &error);
	if (U_FAILURE(error)) {
		utext_close(utext);
		return CharacterStart(text, offset);
	}
	ubrk_setUText(breaks, utext, &error);
	int32 result;
	if (U_FAILURE(error))
		result = CharacterStart(text, offset);
	else if (ubrk_isBoundary(breaks, offset))
		result = offset;
	else {
		// ubrk_preceding() looks strictly before the offset, hence the separate test for a
		// boundary at the offset itself.
		result = ubrk_preceding(breaks, offset);
		if (result == UBRK_DONE)
			result = 0;
	}
	ubrk_close(breaks);
	utext_close(utext);
	return result;
}


int32 grapheme_boundary_after(const char* text, int32 length, int32 offset)
{
	if (text == nullptr || length <= 0)
		return 0;
	if (offset < 0)
		offset = 0;
	if (offset >= length)
		return length;
	offset = CharacterStart(text, offset);

	UErrorCode error = U_ZERO_ERROR;
	UText* utext = utext_openUTF8(nullptr, text, length, &error);
	UBreakIterator* breaks = U_SUCCESS(error)
		? ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &error) : nullptr;
	if (U_SUCCESS(error))
		ubrk_setUText(breaks, utext, &error);
	int32 result = UBRK_DONE;
	if (U_SUCCESS(error))
		result = ubrk_following(breaks, offset);
	// The result must lie beyond offset, or a caller stepping through the text would stand still.
	if (result == UBRK_DONE || result <= offset) {
		// The next character, at least.
		result = offset + 1;
		while (result < length && (static_cast<unsigned char>(text[result]) & 0xC0) == 0x80)
			result++;
	}
	if (breaks != nullptr)
		ubrk_close(breaks);
	if (utext != nullptr)
		utext_close(utext);
	return result;
}
