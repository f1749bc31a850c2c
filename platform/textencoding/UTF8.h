#pragma once

// Conversion between UTF-8 and the 8-bit (and a few multi-byte) character
// sets, on top of the C library's iconv.
//
// Both functions convert as much of `src` as fits in `dst` and report what
// they did: *srcLen becomes the number of bytes consumed and *dstLen the
// number produced. A character that the target cannot represent, or a byte
// that the source does not define, becomes `substitute` and the conversion
// goes on. An incomplete multi-byte sequence at the very end of `src` is not
// consumed, so that the caller can pass it again with the rest of the text.
// Nothing is terminated with a NUL. `state` is accepted for compatibility;
// every supported character set is stateless and it is set to 0.
//
// Results: B_OK; B_BAD_VALUE for a null argument, a negative length or an
// unknown conversion; B_UNSUPPORTED when the C library lacks the character
// set. Safe to call from any thread (each thread keeps its own converters).

#include <SupportDefs.h>

enum {
	B_ISO1_CONVERSION,              // ISO-8859-1, Latin-1
	B_ISO2_CONVERSION,              // ISO-8859-2, Latin-2
	B_ISO3_CONVERSION,
	B_ISO4_CONVERSION,
	B_ISO5_CONVERSION,              // Cyrillic
	B_ISO6_CONVERSION,              // Arabic
	B_ISO7_CONVERSION,              // Greek
	B_ISO8_CONVERSION,              // Hebrew
	B_ISO9_CONVERSION,              // Latin-5
	B_ISO10_CONVERSION,             // Latin-6
	B_MAC_ROMAN_CONVERSION,
	B_SJIS_CONVERSION,              // Shift JIS
	B_EUC_CONVERSION,               // EUC-JP
	B_JIS_CONVERSION,               // ISO-2022-JP: stateful, not supported
	B_MS_WINDOWS_CONVERSION,        // Windows-1252
	B_UNICODE_CONVERSION,           // UCS-2, big-endian
	B_KOI8R_CONVERSION,
	B_MS_WINDOWS_1251_CONVERSION,
	B_MS_DOS_866_CONVERSION,
	B_MS_DOS_CONVERSION,            // code page 437
	B_EUC_KR_CONVERSION,
	B_ISO13_CONVERSION,
	B_ISO14_CONVERSION,
	B_ISO15_CONVERSION,
	B_BIG5_CONVERSION,
	B_GBK_CONVERSION,
	B_UTF16_CONVERSION,             // UTF-16, big-endian, no byte order mark
	B_MS_WINDOWS_1250_CONVERSION,   // Windows-1250, Central European
};

constexpr char B_SUBSTITUTE = 0x1A;

status_t convert_to_utf8(uint32 srcEncoding, const char* src, int32* srcLen,
	char* dst, int32* dstLen, int32* state, char substitute = B_SUBSTITUTE);

status_t convert_from_utf8(uint32 dstEncoding, const char* src, int32* srcLen,
	char* dst, int32* dstLen, int32* state, char substitute = B_SUBSTITUTE);
