#pragma once

// The few text conversions the test server needs: UTF-8 to CP1250 for the
// legacy status packets, and cutting UTF-8 to a byte limit without splitting
// a character. Pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>

// Characters with no CP1250 form become "?", as libgadu does it.
std::string gg_utf8_to_cp1250(std::string_view text);

// CP1250 (the plain part of a GG 8 message) as UTF-8; the five bytes
// CP1250 leaves undefined become "?".
std::string gg_cp1250_to_utf8(std::string_view text);

// The longest prefix of at most `limit` bytes that ends on a character
// boundary.
std::string gg_truncate_utf8(std::string_view text, size_t limit);
