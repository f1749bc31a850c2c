#pragma once

// Texts that must cross OwlTalk, the server and a peer byte for byte: one
// of each kind of writing a user may type or receive. Shared by the net,
// gui and e2e tests, so that every layer is tried on the same table.

#include <iconv.h>

#include <string>
#include <vector>

struct UnicodeSample {
	const char* name;
	std::string text;
	// Every character has a Windows-1250 code: an old peer gets it whole.
	bool fitsWindows1250;
};

inline const std::vector<UnicodeSample>& UnicodeSamples()
{
	static const std::vector<UnicodeSample> samples = {
		{"Polish", "Zażółć gęślą jaźń ĄĘŁŃÓŚŹŻ", true},
		{"Punctuation", "„cytat” – myślnik — pauza…", true},
		{"Signs", "€ © ™ ® § °", true},
		{"CzechSlovak", "Příliš žluťoučký kůň úpěl ďábelské ódy ľĺŕ", true},
		{"German", "Grüße aus Köln: Äpfel, Öl, Übermaß", true},
		{"Russian", "Съешь же ещё этих мягких булок", false},
		{"Cjk", "中文 日本語 한국어", false},
		// A skin tone, a ZWJ profession, a ZWJ family, a flag.
		{"Emoji", "👍🏽 👩🏿‍💻 👨‍👩‍👧‍👦 🇵🇱 😀", false},
		// e, a, Z, n with combining marks (not the composed letters).
		{"CombiningMarks", "e\xCC\x81 a\xCC\xA8 Z\xCC\x87 n\xCC\x83", false},
		{"RightToLeft", "שלום עולם مرحبا بالعالم", false},
	};
	return samples;
}

// The Windows-1250 form of a UTF-8 text as a server writes it for an old
// peer: iconv's CP1250 table, "?" for each character it lacks.
inline std::string Windows1250Of(const std::string& text)
{
	iconv_t converter = iconv_open("CP1250", "UTF-8");
	if (converter == reinterpret_cast<iconv_t>(-1))
		return std::string();
	std::string result;
	char* input = const_cast<char*>(text.data());
	size_t inputLeft = text.size();
	while (inputLeft > 0) {
		char buffer[256];
		char* output = buffer;
		size_t outputLeft = sizeof(buffer);
		size_t converted = iconv(converter, &input, &inputLeft, &output, &outputLeft);
		result.append(buffer, static_cast<size_t>(output - buffer));
		if (converted != static_cast<size_t>(-1) || outputLeft < sizeof(buffer))
			continue;
		result += '?';
		input++;
		inputLeft--;
		while (inputLeft > 0 && (static_cast<unsigned char>(*input) & 0xC0) == 0x80) {
			input++;
			inputLeft--;
		}
	}
	iconv_close(converter);
	return result;
}
