/*
 * Converts text between Windows-1250 and UTF-8 one character at a time. Reading 8-bit text is a
 * table lookup followed by UTF-8 encoding; writing it decodes one sequence and searches the same
 * table backwards. The strict decoder also serves the two checks, so what counts as valid UTF-8 is
 * the same in each function. Nothing is shared but constant data.
 */
#include "model/TextConversion.h"

#include <String.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char kSubstitute = 0x1A;
// Marks the table's undefined bytes. It is also a real character, so the reverse lookup has to
// exclude it.
constexpr uint32_t kUndefined = 0xFFFD;

// Windows-1250, 0x80 to 0xFF; below 0x80 it is ASCII.
const uint16_t kWindows1250[128] = {
	0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021,    // 0x80
	0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,    // 0x88
	0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,    // 0x90
	0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,    // 0x98
	0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,    // 0xA0
	0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,    // 0xA8
	0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,    // 0xB0
	0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,    // 0xB8
	0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,    // 0xC0
	0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,    // 0xC8
	0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,    // 0xD0
	0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,    // 0xD8
	0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,    // 0xE0
	0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,    // 0xE8
	0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,    // 0xF0
	0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,    // 0xF8
};

// U+0141, for example, takes the two-byte branch: 0xC0 | 5 gives 0xC5 and 0x80 | 1 gives 0x81.
void AppendUtf8(std::string& text, uint32_t code)
{
	if (code < 0x80) {
		text += static_cast<char>(code);
	} else if (code < 0x800) {
		text += static_cast<char>(0xC0 | (code >> 6));
		text += static_cast<char>(0x80 | (code & 0x3F));
	} else if (code < 0x10000) {
		text += static_cast<char>(0xE0 | (code >> 12));
		text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
		text += static_cast<char>(0x80 | (code & 0x3F));
	} else {
		text += static_cast<char>(0xF0 | (code >> 18));
		text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
		text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
		text += static_cast<char>(0x80 | (code & 0x3F));
	}
}

// Reads one character at `text[at]` and moves past it. A byte that starts
// no valid sequence is taken alone and gives false.
bool NextCharacter(const unsigned char* text, size_t length, size_t& at, uint32_t& code)
{
	unsigned char lead = text[at];
	if (lead < 0x80) {
		code = lead;
		at++;
		return true;
	}
	size_t count;
	uint32_t minimum;
	// 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only codes beyond
	// U+10FFFF, so they fall through to the last branch, as do stray continuation bytes.
	if (lead >= 0xC2 && lead <= 0xDF) {
		count = 1;
		code = lead & 0x1F;
		minimum = 0x80;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		count = 2;
		code = lead & 0x0F;
		minimum = 0x800;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		count = 3;
		code = lead & 0x07;
		minimum = 0x10000;
	} else {
		at++;
		return false;
	}
	for (size_t i = 1; i <= count; i++) {
		// The bound is tested before the byte is read. On failure only the lead is skipped, so in
		// C5 41 the 'A' is still read as a character of its own.
		if (at + i >= length || (text[at + i] & 0xC0) != 0x80) {
			at++;
			return false;
		}
		code = (code << 6) | (text[at + i] & 0x3F);
	}
	// The minimum catches overlong forms the lead cannot show: E0 80 80 decodes to 0, below 0x800.
	// ED A0 80 gives the surrogate 0xD800.
	if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
		at++;
		return false;
	}
	at += count + 1;
	return true;
}

// The Windows-1250 code of a character, or 0 when it has none.
unsigned char Windows1250Code(uint32_t code)
{
	if (code < 0x80)
		return static_cast<unsigned char>(code);
	// Without this test U+FFFD would match the first undefined entry and come out as 0x81.
	if (code == kUndefined)
		return 0;
	for (int i = 0; i < 128; i++) {
		if (kWindows1250[i] == code)
			return static_cast<unsigned char>(0x80 + i);
	}
	return 0;
}

}  // namespace


BString* fromISO2(const char* text)
{
	if (text == nullptr)
		text = "";
	std::string result;
	// Only a first guess: a character such as U+20AC needs three bytes, and the string then grows.
	result.reserve(strlen(text) * 2);
	for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text);
			*byte != '\0'; byte++) {
		AppendUtf8(result, *byte < 0x80 ? *byte : kWindows1250[*byte - 0x80]);
	}
	return new BString(result.c_str(), static_cast<int32>(result.size()));
}


BString* toISO2(const char* text)
{
	if (text == nullptr)
		text = "";
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
	size_t length = strlen(text);
	std::string result;
	result.reserve(length);
	for (size_t at = 0; at < length;) {
		uint32_t code = 0;
		unsigned char converted = 0;
		if (NextCharacter(bytes, length, at, code))
			converted = Windows1250Code(code);
		// One byte per step, so a cut-off E2 82 becomes two substitutes, while the whole E2 82 AC
		// becomes the single byte 0x80.
		result += converted != 0 ? static_cast<char>(converted) : kSubstitute;
	}
	return new BString(result.c_str(), static_cast<int32>(result.size()));
}


bool FitsWindows1250(const char* text)
{
	if (text == nullptr)
		return true;
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
	size_t length = strlen(text);
	for (size_t at = 0; at < length;) {
		uint32_t code = 0;
		if (!NextCharacter(bytes, length, at, code) || Windows1250Code(code) == 0)
			return false;
	}
	return true;
}


bool IsValidUtf8(const char* text, int length)
{
	if (text == nullptr)
		return true;
	// A negative length means up to the NUL. With an explicit length, NUL bytes inside the text
	// count as valid ASCII.
	size_t size = length < 0 ? strlen(text) : static_cast<size_t>(length);
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
	for (size_t at = 0; at < size;) {
		uint32_t code = 0;
		if (!NextCharacter(bytes, size, at, code))
			return false;
	}
	return true;
}


BString* fromServerText(const char* text)
{
	if (text == nullptr)
		return new BString;
	// UTF-8 must be tried first, since the Windows-1250 reading accepts any bytes. A lone B3 fails
	// here and becomes U+0142; C5 82 passes and stays as it is.
	if (IsValidUtf8(text))
		return new BString(text);
	return fromISO2(text);
}
