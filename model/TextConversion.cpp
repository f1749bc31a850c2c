#include "model/TextConversion.h"

#include <String.h>
#include <UTF8.h>

#include <cstring>
#include <vector>

namespace {

constexpr char kSubstitute = 0x1A;

// In ISO-8859-2 the Windows-1250 codes of six Polish letters are other
// characters. Their UTF-8 forms, in the order they are replaced, and the
// letters meant:
//   U+0161 -> U+0105 (0xB9)    U+013D -> U+0104 (0xA5)
//   U+009C -> U+015B (0x9C)    U+008C -> U+015A (0x8C)
//   U+009F -> U+017A (0x9F)    U+008F -> U+0179 (0x8F)
// Each is two bytes for two bytes, and no replacement forms another one, so
// one pass over the text does all six in place. Continuation bytes are never
// 0xC2, 0xC4 or 0xC5, so a match always starts at a character.
void ReplaceWindowsLetters(char* text, size_t length)
{
	for (size_t i = 0; i + 1 < length; i++) {
		unsigned char lead = static_cast<unsigned char>(text[i]);
		unsigned char next = static_cast<unsigned char>(text[i + 1]);
		const char* letter = nullptr;
		if (lead == 0xC5 && next == 0xA1)
			letter = "\xC4\x85";
		else if (lead == 0xC4 && next == 0xBD)
			letter = "\xC4\x84";
		else if (lead == 0xC2 && next == 0x9C)
			letter = "\xC5\x9B";
		else if (lead == 0xC2 && next == 0x8C)
			letter = "\xC5\x9A";
		else if (lead == 0xC2 && next == 0x9F)
			letter = "\xC5\xBA";
		else if (lead == 0xC2 && next == 0x8F)
			letter = "\xC5\xB9";
		if (letter != nullptr) {
			text[i] = letter[0];
			text[i + 1] = letter[1];
			i++;
		}
	}
}

}  // namespace


BString* fromISO2(const char* text)
{
	if (text == nullptr)
		text = "";
	int32 length = static_cast<int32>(strlen(text));
	// Every ISO-8859-2 byte is at most two bytes of UTF-8.
	std::vector<char> buffer(2 * static_cast<size_t>(length) + 1);
	int32 sourceLength = length;
	int32 destinationLength = 2 * length;
	int32 state = 0;
	if (convert_to_utf8(B_ISO2_CONVERSION, text, &sourceLength, buffer.data(),
			&destinationLength, &state, kSubstitute) != B_OK) {
		destinationLength = 0;
	}
	buffer[static_cast<size_t>(destinationLength)] = '\0';
	ReplaceWindowsLetters(buffer.data(), static_cast<size_t>(destinationLength));
	return new BString(buffer.data(), destinationLength);
}


BString* toISO2(const char* text)
{
	if (text == nullptr)
		text = "";
	int32 length = static_cast<int32>(strlen(text));
	// Every UTF-8 character, and every stray byte, becomes one byte.
	std::vector<char> buffer(static_cast<size_t>(length) + 1);
	int32 sourceLength = length;
	int32 destinationLength = length;
	int32 state = 0;
	if (convert_from_utf8(B_ISO2_CONVERSION, text, &sourceLength, buffer.data(),
			&destinationLength, &state, kSubstitute) != B_OK) {
		sourceLength = length;
		destinationLength = 0;
	}
	// The text ends inside a UTF-8 sequence: that, too, has no code. There
	// is room, since fewer bytes came out than went in.
	if (sourceLength < length)
		buffer[static_cast<size_t>(destinationLength++)] = kSubstitute;
	buffer[static_cast<size_t>(destinationLength)] = '\0';
	return new BString(buffer.data(), destinationLength);
}
