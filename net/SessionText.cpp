#include "net/SessionText.h"

#include <cstdint>

namespace {

// ISO-8859-2 code -> Windows-1250 code, for the codes where they differ.
uint8_t SessionCode(uint8_t code)
{
	switch (code) {
		case 0xA1: return 0xA5;    // Ą
		case 0xA5: return 0xBC;    // Ľ
		case 0xA6: return 0x8C;    // Ś
		case 0xA9: return 0x8A;    // Š
		case 0xAB: return 0x8D;    // Ť
		case 0xAC: return 0x8F;    // Ź
		case 0xAE: return 0x8E;    // Ž
		case 0xB1: return 0xB9;    // ą
		case 0xB5: return 0xBE;    // ľ
		case 0xB6: return 0x9C;    // ś
		case 0xB7: return 0xA1;    // ˇ
		case 0xB9: return 0x9A;    // š
		case 0xBB: return 0x9D;    // ť
		case 0xBC: return 0x9F;    // ź
		case 0xBE: return 0x9E;    // ž
		default: return code;
	}
}

}  // namespace


std::string ToSessionEncoding(const char* text)
{
	std::string result = text != nullptr ? text : "";
	for (char& byte : result)
		byte = static_cast<char>(SessionCode(static_cast<uint8_t>(byte)));
	return result;
}
