#pragma once

// One packet as the test server saw it go by, with the fields it could
// decode. The server keeps a log of these (both directions) for tests to
// read and wait on; a record is a plain value, copied out under the server's
// lock.

#include <cstdint>
#include <string>
#include <vector>

// The decoded fields of a packet. Which ones are filled depends on the type;
// the others stay zero or empty. Texts are exactly the wire bytes (UTF-8 for
// the 0x40 packets, CP1250 for the legacy ones).
struct GGPacketFields {
	// The other party: the login number (0x83, 0x9d), the recipient (0x7d, 0x05),
	// the sender (0x7e), the contact (0x36, 0x02, 0x0f and the first of 0x37).
	uint32_t uin = 0;
	uint32_t status = 0;        // 0x83, 0x38, 0x36, 0x02, 0x0f; ack status in 0x05
	uint32_t flags = 0;         // 0x38 flags, 0x7d/0x7e flags field
	uint32_t seq = 0;           // 0x7d, 0x7e, 0x86, 0x46, 0x05, 0x87; the seed of 0x01
	uint32_t time = 0;          // 0x7e, 0x9d, 0x87
	uint32_t subtype = 0;       // userlist request/reply type, 0x86/0x87 message type,
	                            // the typed length of 0x59
	uint32_t version = 0;       // 0x40/0x41/0x5c contact-list version; 0x40/0x41 format in flags
	std::string text;           // message text (0x2d/0x2e: the plain part), description,
	                            // userlist text (0x40/0x41: inflated)
	std::string xhtml;          // 0x7d/0x7e XHTML part
	std::string hash;           // 0x83 / 0x31 login hash (20 bytes of SHA-1)
	std::string client;         // 0x31 client version string
	std::vector<uint32_t> contacts;     // 0x77-0x7c entries, 0x37/0x0c records
	std::vector<uint32_t> statuses;     // per contact in 0x37/0x0c; type byte in 0x77-0x7c
};

struct GGPacketRecord {
	uint64_t serial = 0;        // position in the log, from 1, never reused
	uint64_t connection = 0;    // the TCP connection, from 1
	uint32_t uin = 0;           // account of the connection, 0 before login
	bool fromServer = false;
	uint32_t type = 0;
	std::string payload;
	GGPacketFields fields;
};

// Which records a look-up or a wait matches; the defaults match everything a
// client sent.
struct GGPacketFilter {
	uint32_t uin = 0;           // 0: any connection
	int64_t type = -1;          // -1: any type
	bool fromServer = false;
	uint64_t after = 0;         // only records with a larger serial

	bool Matches(const GGPacketRecord& record) const
	{
		return (uin == 0 || record.uin == uin)
			&& (type < 0 || record.type == uint64_t(type))
			&& record.fromServer == fromServer
			&& record.serial > after;
	}
};

// One line for a person: direction, connection, account, name and the
// decoded fields. No password hash.
std::string gg_describe_packet(const GGPacketRecord& record);
