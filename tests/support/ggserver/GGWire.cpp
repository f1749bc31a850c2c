/*
 * Parses and builds GG numbers kept as decimal text, alone or behind magic and length bytes. The
 * framed parsers strip their framing and leave the digits to one shared check.
 */
#include "GGWire.h"


std::optional<uint32_t>
gg_parse_uin_digits(std::string_view digits)
{
	// Ten digits stay far below the 64-bit limit, so the sum can't wrap before the range check.
	if (digits.empty() || digits.size() > 10)
		return std::nullopt;
	uint64_t value = 0;
	for (char digit : digits) {
		if (digit < '0' || digit > '9')
			return std::nullopt;
		value = value * 10 + uint64_t(digit - '0');
	}
	if (value > UINT32_MAX)
		return std::nullopt;
	return uint32_t(value);
}


std::optional<uint32_t>
gg_parse_protobuf_uin(std::string_view bytes)
{
	if (bytes.size() < 2 || uint8_t(bytes[0]) > 1)
		return std::nullopt;
	// The length must cover exactly the rest: 00 03 "123" passes, a trailing byte fails.
	if (uint8_t(bytes[1]) != bytes.size() - 2)
		return std::nullopt;
	return gg_parse_uin_digits(bytes.substr(2));
}


std::string
gg_make_protobuf_uin(uint32_t uin, uint8_t magic)
{
	std::string digits = std::to_string(uin);
	std::string bytes;
	bytes.push_back(char(magic));
	bytes.push_back(char(digits.size()));
	bytes += digits;
	return bytes;
}


bool
gg_parse_notify_entries(std::string_view payload, std::vector<uint32_t>& uins,
	std::vector<uint32_t>& types)
{
	GGWireReader reader(payload);
	while (!reader.AtEnd()) {
		uint8_t magic;
		uint32_t length;
		std::string_view digits;
		uint8_t type;
		if (!reader.ReadU8(magic) || magic != 0 || !reader.ReadVarint(length)
			|| !reader.ReadBytes(length, digits) || !reader.ReadU8(type)) {
			return false;
		}
		std::optional<uint32_t> uin = gg_parse_uin_digits(digits);
		if (!uin)
			return false;
		// Entries are appended, and those before a malformed one stay in both vectors.
		uins.push_back(*uin);
		types.push_back(type);
	}
	return true;
}
