/*
 * Converts between UTF-8 and CP1250 through iconv, and cuts UTF-8 at a character boundary. Both
 * conversions loop over a 256-byte buffer; iconv advances the input pointer and count itself, so
 * each pass resumes where the last one stopped. The descriptor lives within one call, so calls
 * share no state.
 */
#include "GGTextEncoding.h"

#include <cerrno>
#include <iconv.h>


std::string
gg_utf8_to_cp1250(std::string_view text)
{
	iconv_t converter = iconv_open("CP1250", "UTF-8");
	if (converter == iconv_t(-1)) {
		// Without the converter keep ASCII, which is the same in both.
		std::string ascii;
		for (unsigned char byte : text) {
			// Only a lead byte adds "?", so the two bytes of "ż" (c5 bc) give one.
			if (byte < 0x80)
				ascii += char(byte);
			else if ((byte & 0xc0) != 0x80)
				ascii += '?';
		}
		return ascii;
	}

	std::string result;
	char* input = const_cast<char*>(text.data());
	size_t inputLeft = text.size();
	while (inputLeft > 0) {
		char buffer[256];
		char* output = buffer;
		size_t outputLeft = sizeof(buffer);
		size_t converted = iconv(converter, &input, &inputLeft, &output, &outputLeft);
		result.append(buffer, output - buffer);
		if (converted != size_t(-1) || errno == E2BIG)
			continue;
		// An unmappable or broken sequence: one "?" for the whole character.
		result += '?';
		// Stepping over the first byte unconditionally guarantees progress, even on a stray
		// continuation byte.
		input++;
		inputLeft--;
		while (inputLeft > 0 && (static_cast<unsigned char>(*input) & 0xc0) == 0x80) {
			input++;
			inputLeft--;
		}
	}
	iconv_close(converter);
	return result;
}


std::string
gg_cp1250_to_utf8(std::string_view text)
{
	iconv_t converter = iconv_open("UTF-8", "CP1250");
	std::string result;
	if (converter == iconv_t(-1)) {
		for (unsigned char byte : text)
			result += byte < 0x80 ? char(byte) : '?';
		return result;
	}
	char* input = const_cast<char*>(text.data());
	size_t inputLeft = text.size();
	while (inputLeft > 0) {
		char buffer[256];
		char* output = buffer;
		size_t outputLeft = sizeof(buffer);
		size_t converted = iconv(converter, &input, &inputLeft, &output, &outputLeft);
		result.append(buffer, output - buffer);
		if (converted != size_t(-1) || errno == E2BIG)
			continue;
		result += '?';
		// In CP1250 one byte is one character.
		input++;
		inputLeft--;
	}
	iconv_close(converter);
	return result;
}


std::string
gg_truncate_utf8(std::string_view text, size_t limit)
{
	if (text.size() <= limit)
		return std::string(text);
	size_t end = limit;
	// text[end] exists, as the text is longer than the limit. "ąb" (c4 85 62) cut to 1 gives an
	// empty string.
	while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
		end--;
	return std::string(text.substr(0, end));
}
