#include "model/TextConversion.h"

#include <String.h>
#include <UTF8.h>

#include <cstring>
#include <vector>

namespace {

constexpr char kSubstitute = 0x1A;

// ISO-8859-2 letters and C1 controls that stand for the Windows-1250 codes
// of the same bytes, in the order they are replaced.
constexpr const char* kWindowsLetters[][2] = {
	{"\xC5\xA1", "\xC4\x85"},   // U+0161 -> U+0105 (0xB9)
	{"\xC4\xBD", "\xC4\x84"},   // U+013D -> U+0104 (0xA5)
	{"\xC2\x9C", "\xC5\x9B"},   // U+009C -> U+015B (0x9C)
	{"\xC2\x8C", "\xC5\x9A"},   // U+008C -> U+015A (0x8C)
	{"\xC2\x9F", "\xC5\xBA"},   // U+009F -> U+017A (0x9F)
	{"\xC2\x8F", "\xC5\xB9"},   // U+008F -> U+0179 (0x8F)
};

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

	BString* result = new BString(buffer.data(), destinationLength);
	for (const auto& replacement : kWindowsLetters)
		result->ReplaceAll(replacement[0], replacement[1]);
	return result;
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
