/*
 * Folds text one code point at a time and joins the results into a UTF-8 key. GetSearchKey lowers
 * ASCII bytes in place, looks up other code points below kTableSize in the shared table, and sends
 * the rest through FoldOne, which also fills that table. Each code point folds without regard to
 * its neighbours, so a table entry and a direct FoldOne call give the same bytes.
 */
#include "SearchKey.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// Code points below this have their folded form in a table.
constexpr UChar32 kTableSize = 0x2000;

// Letters whose mark is part of the letter (no decomposition drops it).
UChar32 WithoutStroke(UChar32 c)
{
	switch (c) {
		case 0x0141: case 0x0142: return 'l';   // Ł ł
		case 0x0110: case 0x0111: return 'd';   // Đ đ
		case 0x00D8: case 0x00F8: return 'o';   // Ø ø
		case 0x0126: case 0x0127: return 'h';   // Ħ ħ
		case 0x0166: case 0x0167: return 't';   // Ŧ ŧ
		case 0x0180: case 0x0243: return 'b';   // ƀ Ƀ
		case 0x01B5: case 0x01B6: return 'z';   // Ƶ ƶ
		case 0x0131: return 'i';                // dotless ı
	}
	return c;
}

void AppendUTF8(std::string* out, UChar32 c)
{
	char bytes[U8_MAX_LENGTH];
	int32_t length = 0;
	UBool error = false;
	U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
	if (!error)
		out->append(bytes, size_t(length));
}

// One code point folded: decomposed, its marks dropped, its case folded.
std::string FoldOne(UChar32 c)
{
	std::string folded;
	// Runs first so that a plain "Ł" becomes 'l' and leaves by the ASCII branch, without touching
	// ICU.
	c = WithoutStroke(c);
	if (c < 0x80) {
		folded.push_back(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
		return folded;
	}
	UChar source[U16_MAX_LENGTH];
	int32_t sourceLength = 0;
	U16_APPEND_UNSAFE(source, sourceLength, c);
	UErrorCode error = U_ZERO_ERROR;
	const UNormalizer2* decomposition = unorm2_getNFDInstance(&error);
	UChar decomposed[32];
	int32_t decomposedLength = U_SUCCESS(error)
		? unorm2_normalize(decomposition, source, sourceLength, decomposed, 32, &error) : 0;
	// An overflow leaves the needed length in decomposedLength, not the length written, so both
	// buffer and length go back to the source.
	if (U_FAILURE(error)) {
		std::memcpy(decomposed, source, sizeof(UChar) * size_t(sourceLength));
		decomposedLength = sourceLength;
	}
	UChar kept[32];
	int32_t keptLength = 0;
	for (int32_t i = 0; i < decomposedLength;) {
		UChar32 part;
		U16_NEXT(decomposed, i, decomposedLength, part);
		// A combining mark on its own folds to an empty string, so "é" and "e" followed by U+0301
		// both give "e".
		if (u_charType(part) == U_NON_SPACING_MARK)
			continue;
		// The stroke check is repeated because decomposition can uncover such a letter: U+01FE
		// becomes U+00D8 plus U+0301, and ends as "o".
		U16_APPEND_UNSAFE(kept, keptLength, WithoutStroke(part));
	}
	UChar lower[64];
	error = U_ZERO_ERROR;
	// Full case folding may lengthen the text ("ß" becomes "ss"), hence the larger buffer.
	int32_t lowerLength = u_strFoldCase(lower, 64, kept, keptLength, U_FOLD_CASE_DEFAULT,
		&error);
	if (U_FAILURE(error)) {
		std::memcpy(lower, kept, sizeof(UChar) * size_t(keptLength));
		lowerLength = keptLength;
	}
	for (int32_t i = 0; i < lowerLength;) {
		UChar32 part;
		U16_NEXT(lower, i, lowerLength, part);
		AppendUTF8(&folded, part);
	}
	return folded;
}

const std::array<std::string, kTableSize>& FoldTable()
{
	// The language runs this initializer once, even when several threads arrive together;
	// afterwards the table is only read.
	static const std::array<std::string, kTableSize> table = [] {
		std::array<std::string, kTableSize> made;
		for (UChar32 c = 0; c < kTableSize; c++)
			made[size_t(c)] = FoldOne(c);
		return made;
	}();
	return table;
}

}  // namespace

void GetSearchKey(const char* text, BString* key)
{
	std::string folded;
	if (text != nullptr) {
		int32_t length = int32_t(std::strlen(text));
		folded.reserve(size_t(length));
		const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
		const std::array<std::string, kTableSize>* table = nullptr;
		for (int32_t i = 0; i < length;) {
			if (bytes[i] < 0x80) {
				// Most names are mostly ASCII.
				char c = char(bytes[i++]);
				folded.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
				continue;
			}
			UChar32 c;
			U8_NEXT(bytes, i, length, c);
			if (c < 0)
				c = 0xFFFD;
			if (c < kTableSize) {
				// Fetched at the first non-ASCII code point below kTableSize, so pure ASCII text
				// never builds the table.
				if (table == nullptr)
					table = &FoldTable();
				folded += (*table)[size_t(c)];
			} else {
				folded += FoldOne(c);
			}
		}
	}
	key->SetTo(folded.c_str(), int32(folded.size()));
}
