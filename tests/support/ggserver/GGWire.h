#pragma once

// Little-endian integers and the GG number formats, read and written over
// std::string byte buffers. GGWireReader never reads past its input: every
// getter reports whether the bytes were there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline void
gg_append_u8(std::string& out, uint8_t value)
{
	out.push_back(char(value));
}


inline void
gg_append_u16(std::string& out, uint16_t value)
{
	out.push_back(char(value & 0xff));
	out.push_back(char(value >> 8));
}


inline void
gg_append_u32(std::string& out, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		out.push_back(char((value >> (8 * i)) & 0xff));
}


inline uint32_t
gg_load_u32(const char* bytes)
{
	const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
	return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16
		| uint32_t(data[3]) << 24;
}


class GGWireReader {
public:
	explicit GGWireReader(std::string_view data) : fData(data) {}

	size_t Remaining() const { return fData.size() - fOffset; }
	bool AtEnd() const { return fOffset == fData.size(); }

	bool ReadU8(uint8_t& value)
	{
		if (Remaining() < 1)
			return false;
		value = uint8_t(fData[fOffset++]);
		return true;
	}

	bool ReadU16(uint16_t& value)
	{
		if (Remaining() < 2)
			return false;
		value = uint16_t(uint8_t(fData[fOffset]) | uint8_t(fData[fOffset + 1]) << 8);
		fOffset += 2;
		return true;
	}

	bool ReadU32(uint32_t& value)
	{
		if (Remaining() < 4)
			return false;
		value = gg_load_u32(fData.data() + fOffset);
		fOffset += 4;
		return true;
	}

	// A protobuf-style varint of at most 32 bits.
	bool ReadVarint(uint32_t& value)
	{
		uint64_t result = 0;
		for (int shift = 0; shift < 35; shift += 7) {
			uint8_t byte;
			if (!ReadU8(byte))
				return false;
			result |= uint64_t(byte & 0x7f) << shift;
			if ((byte & 0x80) == 0) {
				if (result > UINT32_MAX)
					return false;
				value = uint32_t(result);
				return true;
			}
		}
		return false;
	}

	bool ReadBytes(size_t count, std::string_view& bytes)
	{
		if (Remaining() < count)
			return false;
		bytes = fData.substr(fOffset, count);
		fOffset += count;
		return true;
	}

	std::string_view Rest()
	{
		std::string_view rest = fData.substr(fOffset);
		fOffset = fData.size();
		return rest;
	}

private:
	std::string_view fData;
	size_t fOffset = 0;
};


// Decimal digits of a GG number: 1 to 10 digits, at most 2^32 - 1.
std::optional<uint32_t> gg_parse_uin_digits(std::string_view digits);

// The protobuf form [magic][length][digits]; magic 0 or 1.
std::optional<uint32_t> gg_parse_protobuf_uin(std::string_view bytes);
std::string gg_make_protobuf_uin(uint32_t uin, uint8_t magic);

// Notify-list entries: 00, varint length, digits, type byte; repeated.
bool gg_parse_notify_entries(std::string_view payload, std::vector<uint32_t>& uins,
	std::vector<uint32_t>& types);
