#pragma once

// SHA-1 of a byte string, as the GG login hash needs it: SHA-1 of the
// password followed by the server's seed. Pure function, any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using GGSha1Digest = std::array<uint8_t, 20>;

GGSha1Digest gg_sha1(const void* data, size_t length);

inline GGSha1Digest
gg_sha1(std::string_view text)
{
	return gg_sha1(text.data(), text.size());
}
