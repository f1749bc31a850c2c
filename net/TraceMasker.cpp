#include "net/TraceMasker.h"

#include <cstring>

namespace {

// libgadu's dump line: "%.4x: ", then per byte " %02x" (or three spaces
// past the end), two spaces, and one character per byte.
constexpr size_t kBytesPerLine = 16;
constexpr size_t kFirstByte = 6;
constexpr size_t kFirstCharacter = kFirstByte + 3 * kBytesPerLine + 2;
constexpr size_t kDumpLineLength = kFirstCharacter + kBytesPerLine;

constexpr uint32_t kLogin80 = 0x31;
constexpr uint32_t kLogin105 = 0x83;
constexpr size_t kHeaderSize = 8;
// GG_LOGIN80: uin (4), language (2), hash type (1), then the hash field.
constexpr size_t kLogin80HashOffset = kHeaderSize + 7;
constexpr size_t kLogin80HashSize = 64;
// GG_LOGIN105's protobuf field with the hash.
constexpr uint32_t kLogin105HashField = 3;

const char kBlot[] = "********";


int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}


bool IsWordCharacter(char c)
{
	unsigned char byte = static_cast<unsigned char>(c);
	return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z')
		|| (byte >= 'A' && byte <= 'Z') || byte == '_' || byte >= 0x80;
}


// Where a value in a line of text ends.
bool IsValueEnd(char c)
{
	return c == '&' || c == '"' || c == ',' || c == ')' || c == ';' || c == ' ' || c == '\t'
		|| c == '\n' || c == '\r';
}


// A protobuf varint at `*at`; false when the bytes end first.
bool ReadVarint(const std::vector<uint8_t>& bytes, size_t* at, uint64_t* value)
{
	*value = 0;
	for (int shift = 0; shift < 64; shift += 7) {
		if (*at >= bytes.size())
			return false;
		uint8_t byte = bytes[(*at)++];
		*value |= uint64_t(byte & 0x7f) << shift;
		if ((byte & 0x80) == 0)
			return true;
	}
	return false;
}

}  // namespace


void
TraceMasker::Mask(std::string& line, const std::vector<std::string>& secrets)
{
	if (_MaskDumpLine(line))
		return;
	fPacket.clear();
	fPlainPacket = false;
	_MaskHash(line);
	_MaskValues(line, secrets);
}


bool
TraceMasker::_MaskDumpLine(std::string& line)
{
	if (line.size() < kDumpLineLength || line[4] != ':' || line[5] != ' ')
		return false;
	size_t offset = 0;
	for (size_t i = 0; i < 4; i++) {
		int digit = HexValue(line[i]);
		if (digit < 0)
			return false;
		offset = offset * 16 + static_cast<size_t>(digit);
	}
	uint8_t bytes[kBytesPerLine];
	size_t count = 0;
	for (; count < kBytesPerLine; count++) {
		size_t at = kFirstByte + 3 * count;
		int high = HexValue(line[at + 1]);
		int low = HexValue(line[at + 2]);
		if (line[at] != ' ' || high < 0 || low < 0)
			break;
		bytes[count] = static_cast<uint8_t>(high * 16 + low);
	}
	if (count == 0)
		return false;

	if (offset == 0) {
		fPacket.clear();
		fPlainPacket = false;
	} else if (offset != fPacket.size()) {
		// Not the continuation of the dump seen so far.
		fPacket.clear();
		fPlainPacket = true;
	}
	if (fPlainPacket)
		return true;
	fPacket.insert(fPacket.end(), bytes, bytes + count);
	if (fPacket.size() >= 4) {
		uint32_t type = uint32_t(fPacket[0]) | uint32_t(fPacket[1]) << 8
			| uint32_t(fPacket[2]) << 16 | uint32_t(fPacket[3]) << 24;
		if (type != kLogin80 && type != kLogin105) {
			fPacket.clear();
			fPlainPacket = true;
			return true;
		}
	}

	size_t start;
	size_t end;
	if (!_SecretRange(&start, &end))
		return true;
	for (size_t i = 0; i < count; i++) {
		size_t at = offset + i;
		if (at < start || at >= end)
			continue;
		line[kFirstByte + 3 * i + 1] = '*';
		line[kFirstByte + 3 * i + 2] = '*';
		line[kFirstCharacter + i] = '*';
	}
	return true;
}


bool
TraceMasker::_SecretRange(size_t* start, size_t* end) const
{
	if (fPacket.size() < kHeaderSize)
		return false;
	uint32_t type = fPacket[0];
	if (type == kLogin80) {
		*start = kLogin80HashOffset;
		*end = kLogin80HashOffset + kLogin80HashSize;
		return true;
	}
	// GG_LOGIN105: walk the fields up to the hash's.
	size_t at = kHeaderSize;
	while (true) {
		uint64_t key;
		if (!ReadVarint(fPacket, &at, &key))
			return false;
		uint64_t length = 0;
		switch (key & 7) {
			case 0:
				if (!ReadVarint(fPacket, &at, &length))
					return false;
				length = 0;
				break;
			case 1:
				length = 8;
				break;
			case 2:
				if (!ReadVarint(fPacket, &at, &length))
					return false;
				break;
			case 5:
				length = 4;
				break;
			default:
				// No protobuf: the whole rest may hold it.
				*start = kHeaderSize;
				*end = SIZE_MAX;
				return true;
		}
		if ((key >> 3) == kLogin105HashField && (key & 7) == 2) {
			*start = at;
			*end = at + static_cast<size_t>(length);
			return true;
		}
		at += static_cast<size_t>(length);
		if (at > fPacket.size())
			return false;
	}
}


void
TraceMasker::_MaskHash(std::string& line)
{
	// "challenge %.4x --> GG32 hash %.8x" and "... --> SHA1 hash: %s".
	size_t arrow = line.find("--> ");
	if (arrow == std::string::npos || line.find("challenge") == std::string::npos)
		return;
	size_t hash = line.find(" hash", arrow);
	if (hash == std::string::npos)
		return;
	size_t at = hash + 5;
	if (at < line.size() && line[at] == ':')
		at++;
	while (at < line.size() && line[at] == ' ')
		at++;
	for (; at < line.size() && HexValue(line[at]) >= 0; at++)
		line[at] = '*';
}


void
TraceMasker::_MaskValues(std::string& line, const std::vector<std::string>& secrets)
{
	// A form field that holds a password, whatever it is (libgadu writes
	// the forms of its password change and registration requests).
	for (const char* key : {"fmpwd=", "pwd=", "password="}) {
		size_t keyLength = std::strlen(key);
		size_t at = 0;
		while ((at = line.find(key, at)) != std::string::npos) {
			size_t value = at + keyLength;
			if (at > 0 && IsWordCharacter(line[at - 1])) {
				at = value;
				continue;
			}
			if (value < line.size() && line[value] == '"')
				value++;
			size_t end = value;
			while (end < line.size() && !IsValueEnd(line[end]))
				end++;
			if (end > value)
				line.replace(value, end - value, kBlot);
			at = value + (end > value ? std::strlen(kBlot) : 0);
		}
	}
	// A registered secret standing as a value: "secret", =secret.
	for (const std::string& secret : secrets) {
		if (secret.empty())
			continue;
		size_t at = 0;
		while ((at = line.find(secret, at)) != std::string::npos) {
			size_t after = at + secret.size();
			char before = at > 0 ? line[at - 1] : '\0';
			bool quoted = before == '"' && after < line.size() && line[after] == '"';
			bool assigned = before == '=' && (after >= line.size() || IsValueEnd(line[after]));
			if (!quoted && !assigned) {
				at++;
				continue;
			}
			line.replace(at, secret.size(), kBlot);
			at += std::strlen(kBlot);
		}
	}
}
