// TraceMasker takes out of libgadu's lines the password where it is (the
// login hash, in its text line and in the login packet's dump; a password
// given as a value) and leaves every other line, and the letters of a short
// password inside ordinary words, as libgadu wrote them.

#include "net/TraceMasker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A packet's dump as libgadu's gg_debug_dump writes it: one line per 16
// bytes, the hex and the printable characters.
std::vector<std::string> Dump(const std::vector<uint8_t>& packet)
{
	std::vector<std::string> lines;
	for (size_t i = 0; i < packet.size(); i += 16) {
		char text[80];
		int at = std::snprintf(text, sizeof(text), "%.4zx: ", i);
		for (size_t j = 0; j < 16; j++) {
			if (i + j < packet.size())
				at += std::snprintf(text + at, sizeof(text) - at, " %02x", packet[i + j]);
			else
				at += std::snprintf(text + at, sizeof(text) - at, "   ");
		}
		at += std::snprintf(text + at, sizeof(text) - at, "  ");
		for (size_t j = 0; j < 16; j++) {
			char c = ' ';
			if (i + j < packet.size())
				c = packet[i + j] < 32 || packet[i + j] > 126 ? '.' : char(packet[i + j]);
			text[at++] = c;
		}
		text[at++] = '\n';
		text[at] = '\0';
		lines.push_back(text);
	}
	return lines;
}


std::vector<uint8_t> Packet(uint32_t type, const std::vector<uint8_t>& payload)
{
	std::vector<uint8_t> packet(8 + payload.size(), 0);
	packet[0] = uint8_t(type);
	packet[4] = uint8_t(payload.size());
	packet[5] = uint8_t(payload.size() >> 8);
	std::copy(payload.begin(), payload.end(), packet.begin() + 8);
	return packet;
}


// Which byte positions of a dump were masked, in the hex column and in the
// character column (each must agree with the other).
std::vector<size_t> MaskedBytes(const std::vector<std::string>& lines)
{
	std::vector<size_t> masked;
	for (size_t line = 0; line < lines.size(); line++) {
		for (size_t j = 0; j < 16; j++) {
			const std::string& text = lines[line];
			bool hex = text.compare(7 + 3 * j, 2, "**") == 0;
			bool character = text[56 + j] == '*';
			EXPECT_EQ(hex, character) << "byte " << line * 16 + j << " in " << text;
			if (hex)
				masked.push_back(line * 16 + j);
		}
	}
	return masked;
}


std::vector<size_t> Range(size_t start, size_t end)
{
	std::vector<size_t> range;
	for (size_t i = start; i < end; i++)
		range.push_back(i);
	return range;
}


// The hash bytes: no '*' among them, so a masked byte is told apart.
std::vector<uint8_t> Hash(size_t size)
{
	std::vector<uint8_t> hash;
	for (size_t i = 0; i < size; i++)
		hash.push_back(uint8_t(0x41 + i % 26));
	return hash;
}


std::vector<std::string> MaskAll(TraceMasker& masker, std::vector<std::string> lines,
	const std::vector<std::string>& secrets)
{
	for (std::string& line : lines)
		masker.Mask(line, secrets);
	return lines;
}


TEST(TraceMaskerTest, TextLines_LoseTheHashAndThePasswordWhereItIsOnly)
{
	const std::vector<std::string> secrets = {"a", "Tajne-Haslo"};
	struct Case {
		const char* line;
		const char* masked;
	};
	const Case cases[] = {
		// The letters of a short password inside and between words stay.
		{"// gg_recv_packet() header complete, payload 4 bytes\n",
			"// gg_recv_packet() header complete, payload 4 bytes\n"},
		{"// gg_watch_fd_connected() received a pong\n",
			"// gg_watch_fd_connected() received a pong\n"},
		{"** gg_watch_fd(0x7f3324000e00);\n", "** gg_watch_fd(0x7f3324000e00);\n"},
		{"with Tajne-Haslo given, xTajne-Haslo\n", "with Tajne-Haslo given, xTajne-Haslo\n"},
		// The login hash goes, the challenge and the rest stay.
		{"// gg_watch_fd() challenge 4c574a19 --> SHA1 hash: "
			"62374dda19eb526533540d8d99e68c766bbb3c49\n",
			"// gg_watch_fd() challenge 4c574a19 --> SHA1 hash: "
			"****************************************\n"},
		{"// gg_watch_fd() challenge 4c574a19 --> GG32 hash 8f3e2a01\n",
			"// gg_watch_fd() challenge 4c574a19 --> GG32 hash ********\n"},
		// A form's password fields, whatever they hold (libgadu's password
		// change), and nothing else of the form.
		{"=> change, fmnumber=1234567&fmpwd=old%20one&pwd=b&email=a%40b.pl&code=12\n",
			"=> change, fmnumber=1234567&fmpwd=********&pwd=********&email=a%40b.pl&code=12\n"},
		// A registered password given as a value.
		{"login(password=\"a\")\n", "login(password=\"********\")\n"},
		{"** gg_something(\"Tajne-Haslo\", 3)\n", "** gg_something(\"********\", 3)\n"},
		{"secret=Tajne-Haslo&next=1", "secret=********&next=1"},
	};
	for (const Case& test : cases) {
		TraceMasker masker;
		std::string line = test.line;
		masker.Mask(line, secrets);
		EXPECT_EQ(line, test.masked);
	}
}


TEST(TraceMaskerTest, LoginPacketDumps_LoseTheirHashFieldAcrossLines)
{
	// GG_LOGIN105: "pl", the number, then the hash as protobuf field 3; the
	// hash crosses from the second dump line into the third.
	std::vector<uint8_t> hash = Hash(20);
	std::vector<uint8_t> login105 = {0x0a, 0x02, 'p', 'l', 0x12, 0x09, 0x01, 0x07,
		'1', '2', '3', '4', '5', '6', '7', 0x1a, 0x14};
	size_t hashAt = 8 + login105.size();
	login105.insert(login105.end(), hash.begin(), hash.end());
	login105.insert(login105.end(), {0x20, 0x04, 0x2d, 0x77, 0xff, 0xee, 0x03, 0x3a, 0x02, 'a', 'a'});

	// GG_LOGIN80: number, language, hash type, then the 64-byte hash field.
	std::vector<uint8_t> login80 = {0x87, 0xd6, 0x12, 0x00, 'p', 'l', 0x02};
	std::vector<uint8_t> hash80 = Hash(64);
	login80.insert(login80.end(), hash80.begin(), hash80.end());
	login80.insert(login80.end(), {0x02, 0, 0, 0, 'G', 'a', 'd', 'u'});

	struct Case {
		const char* name;
		std::vector<uint8_t> packet;
		std::vector<size_t> masked;
	};
	const Case cases[] = {
		{"GG_LOGIN105", Packet(0x83, login105), Range(hashAt, hashAt + 20)},
		{"GG_LOGIN80", Packet(0x31, login80), Range(15, 15 + 64)},
		// Any other packet, with the password's letter in it, stays whole.
		{"GG_SEND_MSG110", Packet(0x7d, {0x0a, 0x09, 0x01, 0x07, '7', '6', '5', '4', '3',
			'2', '1', 0x22, 0x04, 'h', 'a', 'l', 'o'}), {}},
	};
	TraceMasker masker;
	for (const Case& test : cases) {
		std::vector<std::string> lines = Dump(test.packet);
		std::vector<std::string> masked = MaskAll(masker, lines, {"a"});
		EXPECT_EQ(MaskedBytes(masked), test.masked) << test.name;
		// Nothing but the masked bytes changed.
		for (size_t line = 0; line < lines.size(); line++) {
			for (size_t at = 0; at < lines[line].size(); at++) {
				if (masked[line][at] != '*') {
					EXPECT_EQ(masked[line][at], lines[line][at])
						<< test.name << ": " << masked[line];
				}
			}
		}
	}
}


TEST(TraceMaskerTest, DumpLinesOutOfOrder_AreNoLoginPacket)
{
	std::vector<uint8_t> payload(96, 0x42);
	std::vector<std::string> lines = Dump(Packet(0x31, payload));
	TraceMasker masker;
	// The dump's later lines alone (the first went before a line of text):
	// no packet they can be known to belong to.
	std::vector<std::string> later(lines.begin() + 1, lines.end());
	std::vector<std::string> masked = MaskAll(masker, later, {});
	EXPECT_EQ(masked, later);

	// Whole again, the same packet's dump loses its hash field.
	masked = MaskAll(masker, lines, {});
	EXPECT_EQ(MaskedBytes(masked), Range(15, 15 + 64));

	// A line of text between two dumps ends the first one.
	masker.Mask(lines[0], {});
	std::string text = "// gg_send_packet() partial write()\n";
	masker.Mask(text, {});
	std::string continuation = lines[1];
	masker.Mask(continuation, {});
	EXPECT_EQ(continuation, Dump(Packet(0x31, payload))[1]);
}

}  // namespace
