/*
 * Computes SHA-1 in one call: whole 64-byte blocks are mixed straight from the input, then a
 * padded copy of the rest, and the five state words are written out as 20 bytes.
 */
#include "GGSha1.h"

#include <cstring>

namespace {

// Needs bits from 1 to 31, since shifting a 32-bit value by 32 is undefined. 0x80000001 rotated by
// 1 gives 0x00000003.
inline uint32_t
RotateLeft(uint32_t value, int bits)
{
	return (value << bits) | (value >> (32 - bits));
}


void
ProcessBlock(uint32_t state[5], const uint8_t* block)
{
	uint32_t words[80];
	for (int i = 0; i < 16; i++) {
		// Assembled byte by byte, so the result does not depend on the machine's byte order.
		words[i] = uint32_t(block[i * 4]) << 24 | uint32_t(block[i * 4 + 1]) << 16
			| uint32_t(block[i * 4 + 2]) << 8 | uint32_t(block[i * 4 + 3]);
	}
	for (int i = 16; i < 80; i++)
		words[i] = RotateLeft(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);

	uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
	for (int i = 0; i < 80; i++) {
		uint32_t f, k;
		if (i < 20) {
			f = (b & c) | (~b & d);
			k = 0x5a827999;
		} else if (i < 40) {
			f = b ^ c ^ d;
			k = 0x6ed9eba1;
		} else if (i < 60) {
			f = (b & c) | (b & d) | (c & d);
			k = 0x8f1bbcdc;
		} else {
			f = b ^ c ^ d;
			k = 0xca62c1d6;
		}
		uint32_t next = RotateLeft(a, 5) + f + e + k + words[i];
		e = d;
		d = c;
		c = RotateLeft(b, 30);
		b = a;
		a = next;
	}
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
	state[4] += e;
}

}	// namespace


GGSha1Digest
gg_sha1(const void* data, size_t length)
{
	uint32_t state[5] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0 };
	const uint8_t* bytes = static_cast<const uint8_t*>(data);

	size_t offset = 0;
	for (; offset + 64 <= length; offset += 64)
		ProcessBlock(state, bytes + offset);

	// The tail, the 0x80 marker and the bit length fill one or two blocks.
	uint8_t tail[128] = {};
	// Always below 64 here; 0 for empty input, where data may be null and memcpy() is skipped.
	size_t rest = length - offset;
	if (rest > 0)
		memcpy(tail, bytes + offset, rest);
	tail[rest] = 0x80;
	// With 55 bytes left, 55 + 1 + 8 = 64 fits one block; 56 need a second.
	size_t tailLength = rest + 1 + 8 <= 64 ? 64 : 128;
	uint64_t bits = uint64_t(length) * 8;
	for (int i = 0; i < 8; i++)
		tail[tailLength - 1 - i] = uint8_t(bits >> (8 * i));
	ProcessBlock(state, tail);
	if (tailLength == 128)
		ProcessBlock(state, tail + 64);

	GGSha1Digest digest;
	for (int i = 0; i < 5; i++) {
		digest[i * 4] = uint8_t(state[i] >> 24);
		digest[i * 4 + 1] = uint8_t(state[i] >> 16);
		digest[i * 4 + 2] = uint8_t(state[i] >> 8);
		digest[i * 4 + 3] = uint8_t(state[i]);
	}
	return digest;
}
