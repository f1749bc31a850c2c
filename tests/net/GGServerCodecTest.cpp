// The GG test server's codec without sockets: SHA-1 and the login hash,
// framing of a byte stream, number formats, and packets built byte for byte
// as the protocol notes' transcript shows them.

#include <GGFrameReader.h>
#include <GGPacketCodec.h>
#include <GGProtocol.h>
#include <GGTextEncoding.h>
#include <GGWire.h>
#include <GGSha1.h>

#include <gtest/gtest.h>


namespace {

// Gives two lowercase digits per byte, high half first, so 0x9d reads "9d". The loop variable is
// unsigned because a plain char may be negative from 0x80 up and would then index before the digit
// table.
std::string
Hex(std::string_view bytes)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string hex;
	for (unsigned char byte : bytes) {
		hex += kDigits[byte >> 4];
		hex += kDigits[byte & 15];
	}
	return hex;
}


// Takes ints so that values such as 0xb1 can be listed without a narrowing error, and keeps zero
// bytes, at which a string built from a bare literal would stop.
std::string
Bytes(std::initializer_list<int> values)
{
	std::string bytes;
	for (int value : values)
		bytes += char(value);
	return bytes;
}


TEST(GGSha1Test, Sha1_MatchesKnownDigestsAcrossBlockBoundaries)
{
	// SHA-1 pads with one marker byte and an 8-byte length in 64-byte blocks. So 55 bytes just fit
	// one block (55 + 1 + 8 = 64), 56 spill into a second, and 119 exactly fill two. The million
	// bytes run through 15625 full blocks before a block of padding alone.
	struct {
		std::string input;
		const char* digest;
	} cases[] = {
		{ "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
		{ "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
		{ "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
			"84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
		{ std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a" },
		{ std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699" },
		{ std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5" },
		{ std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d" },
		{ std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56" },
		{ std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
	};
	for (const auto& test : cases) {
		// Traces the size, not the input, since one input is a million characters long.
		SCOPED_TRACE(test.input.size());
		GGSha1Digest digest = gg_sha1(test.input);
		// The view carries its length of 20 because a digest may contain zero bytes.
		EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(digest.data()), 20)),
			test.digest);
	}
}


TEST(GGSha1Test, LoginHash_IsPasswordThenSeedLittleEndian)
{
	// Neither seed reads the same backwards, so taking its bytes in the other order would give a
	// different digest.
	EXPECT_EQ(Hex(gg_login_hash("secret", 0x12345678)),
		"8b4bfe71fceab2dccb573b39ac2f013d638fb7dc");
	EXPECT_EQ(Hex(gg_login_hash("secret", 0x0badf00d)),
		"3cb820f64d3256ac9613715e030565774913fa4b");
}


TEST(GGFrameReaderTest, Packets_SplitOrPackedComeOutWhole)
{
	// A packet is an 8-byte header, type then length, followed by the payload, so these three make
	// 8 + 14 + 9 = 23 bytes. The ping has no payload and must come out as soon as its header is
	// complete.
	std::string stream = gg_make_packet(kGGPing, "") + gg_make_packet(0x38, "abcdef")
		+ gg_make_packet(0x16, "\x02");
	GGFrameReader reader(kGGMaxPayload);
	std::vector<std::pair<uint32_t, std::string>> packets;
	// One byte at a time, the worst split there is.
	for (char byte : stream) {
		reader.Append(&byte, 1);
		uint32_t type;
		std::string payload;
		// Next() is called until it stops giving packets, since one Append() may complete more
		// than one.
		while (reader.Next(type, payload) == GGFrameReader::kPacket)
			packets.emplace_back(type, payload);
	}
	ASSERT_EQ(packets.size(), 3u);
	EXPECT_EQ(packets[0], std::make_pair(kGGPing, std::string()));
	EXPECT_EQ(packets[1], std::make_pair(0x38u, std::string("abcdef")));
	EXPECT_EQ(packets[2], std::make_pair(0x16u, std::string("\x02")));
	// Nothing may stay behind once the last packet is out; a leftover byte would shift the header
	// of whatever came next.
	EXPECT_EQ(reader.Buffered(), 0u);
}


TEST(GGFrameReaderTest, OversizedHeader_IsRefusedBeforeItsPayload)
{
	GGFrameReader reader(kGGMaxPayload);
	std::string header;
	gg_append_u32(header, kGGLogin105);
	gg_append_u32(header, kGGMaxPayload + 1);
	uint32_t type;
	std::string payload;
	// Seven bytes leave the length field one byte short, so the size can't be judged yet. The
	// eighth completes it, and the refusal comes with no payload byte appended.
	reader.Append(header.data(), 7);
	EXPECT_EQ(reader.Next(type, payload), GGFrameReader::kNeedMore);
	reader.Append(header.data() + 7, 1);
	EXPECT_EQ(reader.Next(type, payload), GGFrameReader::kTooLarge);
	EXPECT_EQ(reader.AnnouncedLength(), kGGMaxPayload + 1);

	// The largest allowed payload is still a packet.
	GGFrameReader largest(kGGMaxPayload);
	// The limit is inclusive: kGGMaxPayload bytes pass, one more is refused.
	std::string packet = gg_make_packet(0x7777, std::string(kGGMaxPayload, 'x'));
	largest.Append(packet.data(), packet.size());
	EXPECT_EQ(largest.Next(type, payload), GGFrameReader::kPacket);
	EXPECT_EQ(payload.size(), kGGMaxPayload);
}


TEST(GGWireTest, Numbers_ParseOnlyInTheirExactForms)
{
	// The form is a leading byte of 0 or 1, a digit count, then exactly that many decimal digits.
	// The literals are split after the count because a \x escape would swallow the digits that
	// follow, and the one starting with a zero byte needs its size, 2 + 7 = 9, spelled out.
	EXPECT_EQ(gg_parse_protobuf_uin(std::string("\x01\x07" "7654321")), 7654321u);
	EXPECT_EQ(gg_parse_protobuf_uin(std::string("\x00\x07" "7654321", 9)), 7654321u);
	EXPECT_EQ(gg_parse_protobuf_uin(std::string("\x01\x0a" "4294967295")), 4294967295u);
	// Each entry breaks one rule. 4294967296 has an honest count of ten digits and fails by its
	// value alone, one above the largest number accepted earlier.
	const std::string bad[] = {
		std::string("\x02\x07" "7654321"),          // unknown magic
		std::string("\x01\x08" "7654321"),          // length past the end
		std::string("\x01\x06" "7654321"),          // length short of the end
		std::string("\x01\x07" "76543x1"),          // not a digit
		std::string("\x01\x0a" "4294967296"),       // over 32 bits
		std::string("\x01\x0b" "12345678901"),      // 11 digits
		std::string("\x01\x00", 2),                 // no digits
		std::string("\x01"),
	};
	for (const std::string& bytes : bad) {
		SCOPED_TRACE(Hex(bytes));
		EXPECT_FALSE(gg_parse_protobuf_uin(bytes));
	}
}


TEST(GGWireTest, NotifyEntries_ParseAndRejectTruncation)
{
	std::vector<uint32_t> uins, types;
	// An entry is a zero byte, a digit count, the digits and a type byte: 9 bytes for 222222 and 4
	// for 9, hence the 13.
	ASSERT_TRUE(gg_parse_notify_entries(std::string("\0\x06" "222222\x03" "\0\x01" "9\x04", 13),
		uins, types));
	EXPECT_EQ(uins, (std::vector<uint32_t>{ 222222, 9 }));
	EXPECT_EQ(types, (std::vector<uint32_t>{ 3, 4 }));

	// In order: the type byte is missing; the count of 7 takes the type byte as a digit; the
	// leading byte is 1, which a lone number allows but a list entry does not; the count of 255
	// has nothing after it.
	for (std::string bytes : { std::string("\0\x06" "222222", 8), std::string("\0\x07" "222222\x03", 9),
			std::string("\x01\x06" "222222\x03"), std::string("\0\xff", 2) }) {
		SCOPED_TRACE(Hex(bytes));
		uins.clear();
		types.clear();
		EXPECT_FALSE(gg_parse_notify_entries(bytes, uins, types));
	}
}


TEST(GGPacketCodecTest, ServerPackets_MatchTheTranscriptBytes)
{
	EXPECT_EQ(Hex(gg_make_welcome(0x0badf00d)), "0100000004000000" "0df0ad0b");
	// The payload is protobuf: a tag byte holds the field number times 8 plus the wire type.
	// 1234567 is a varint, seven bits at a time from the lowest, giving 87 ad 4b, while the time
	// is fixed at four bytes behind tag 25. Together that is 2 + 18 + 4 + 5 = 29 bytes, the 1d in
	// the header.
	EXPECT_EQ(Hex(gg_make_login110_ok(1234567, 0x69000000)),
		"9d0000001d000000" "0801" "1210" + Hex("0123456789abcdef") + "1887ad4b" "2500000069");
	// The sender takes 9 bytes: 0, the count 7 and seven ASCII digits. Sequence 101 is 65, and the
	// text is 21 bytes (15) because each Polish letter takes two. The empty last argument adds no
	// field, so the payload ends with the text, at 43 bytes (2b).
	EXPECT_EQ(Hex(gg_make_recv_message110(7654321, 101, 0x69000000,
			"Cze\xc5\x9b\xc4\x87 \xc4\x85\xc5\x9b\xc5\xba \xc4\x84\xc5\x9a\xc5\xb9", "")),
		"7e0000002b000000" "0a0900073736353433323" "1" "1000" "1865" "2500000069"
		"2a15437a65c59bc48720c485c59bc5ba20c484c59ac5b9");
	EXPECT_EQ(Hex(gg_make_send_message_ack110(1, 0x69000000)),
		"870000000900000008011001" "1d00000069");
	// The length 27 is 39: the one-byte reply kind and 38 bytes of list, line end included.
	EXPECT_EQ(Hex(gg_make_userlist_reply(kGGUserlistGetReply,
			"Jan;Kowalski;;Janek;;;7654321;;0;;0;\r\n")),
		"1000000027000000" "06" + Hex("Jan;Kowalski;;Janek;;;7654321;;0;;0;\r\n"));
	EXPECT_EQ(Hex(gg_make_login80_failed()), "430000000400000001000000");
	EXPECT_EQ(Hex(gg_make_disconnecting()), "0b00000000000000");
	EXPECT_EQ(Hex(gg_make_pong()), "0700000000000000");
	// The call gives a sequence of packets, and at() makes an empty one fail instead of being read
	// past its end. The 40 zeros are hex digits, so 20 zero bytes follow the number and the
	// status, 28 (1c) in all.
	EXPECT_EQ(Hex(gg_make_notify_reply80({ { 7654321, 2, "" } }).at(0)),
		"370000001c000000" "b1cb7400" "02000000" + std::string(40, '0'));
}


TEST(GGPacketCodecTest, ClientPackets_DecodeTheDocumentedExamples)
{
	GGPacketFields fields;
	// The third number, 0x15, counts the 21 bytes of the description without its closing NUL, and
	// the decoded text must leave that NUL out.
	std::string status = Bytes({ 0x04, 0, 0, 0, 0x14, 0, 0, 0, 0x15, 0, 0, 0 })
		+ "Zaj\xc4\x99ty \xc4\x85\xc5\x9b\xc5\xba \xc4\x84\xc5\x9a\xc5\xb9" + std::string(1, '\0');
	ASSERT_TRUE(gg_decode_packet(kGGNewStatus80, status, false, fields, nullptr));
	EXPECT_EQ(fields.status, 4u);
	EXPECT_EQ(fields.flags, 0x14u);
	EXPECT_EQ(fields.text, "Zaj\xc4\x99ty \xc4\x85\xc5\x9b\xc5\xba \xc4\x84\xc5\x9a\xc5\xb9");

	// The input has the same entry form as a notify list; the type byte 3 is needed for the entry
	// to be whole, though only the number is checked here.
	ASSERT_TRUE(gg_decode_packet(kGGRemoveNotify105, std::string("\0\x06" "222222\x03", 9),
		false, fields, nullptr));
	EXPECT_EQ(fields.contacts, std::vector<uint32_t>{ 222222 });

	// Field 1 is the recipient, field 3 the sequence number, field 5 the plain text and field 6
	// the XHTML, 16 bytes (10) long.
	std::string message = std::string("\x0a\x09\x01\x07" "7654321" "\x10\x08\x18\x01\x2a\x03"
		"Hej\x32\x10<span>Hej</span>");
	ASSERT_TRUE(gg_decode_packet(kGGSendMessage110, message, false, fields, nullptr));
	EXPECT_EQ(fields.uin, 7654321u);
	EXPECT_EQ(fields.seq, 1u);
	EXPECT_EQ(fields.text, "Hej");
	EXPECT_EQ(fields.xhtml, "<span>Hej</span>");

	// The sequence number is field 2 here, not field 3 as in the message. `fields` still held 1
	// from that message, so 101 can come only from this packet.
	ASSERT_TRUE(gg_decode_packet(kGGAck110, "\x08\x01\x10\x65\x18\x01", false, fields, nullptr));
	EXPECT_EQ(fields.seq, 101u);
}


TEST(GGPacketCodecTest, GG8Login_GivesNumberHashStatusClientAndDescription)
{
	std::string payload;
	gg_append_u32(payload, 1234567);
	payload += "pl";
	gg_append_u8(payload, kGGHashSha1);
	std::string hash = gg_login_hash("secret", 0x0badf00d);
	// The hash field is 64 bytes wide whatever the hash; the 20 bytes of SHA-1 are followed by 44
	// zeros, which the decoder must drop again.
	payload += hash + std::string(64 - hash.size(), '\0');
	gg_append_u32(payload, 0x04);           // status
	for (int i = 0; i < 3; i++)
		gg_append_u32(payload, 0);          // flags, features, local address
	// These last ten bytes bring the fixed record to 97. Client and description follow it, each
	// behind its own 32-bit length.
	gg_append_u16(payload, 0);
	gg_append_u32(payload, 0);
	gg_append_u16(payload, 0);
	gg_append_u8(payload, 255);
	gg_append_u8(payload, 0x64);
	const std::string client = "Gadu-Gadu Client build 8.0.0.10102";
	gg_append_u32(payload, uint32_t(client.size()));
	payload += client;
	gg_append_u32(payload, 4);
	payload += "opis";

	GGPacketFields fields;
	std::string error;
	ASSERT_TRUE(gg_decode_packet(kGGLogin80, payload, false, fields, &error)) << error;
	EXPECT_EQ(fields.uin, 1234567u);
	EXPECT_EQ(fields.hash, hash);
	EXPECT_EQ(fields.status, 0x04u);
	EXPECT_EQ(fields.client, client);
	EXPECT_EQ(fields.text, "opis");
}


TEST(GGPacketCodecTest, MalformedClientPackets_AreRefusedWithAReason)
{
	// The first status packet ends before its length field; the second announces 16 bytes and has
	// 3. The bare 08 is a tag without a value.
	struct {
		uint32_t type;
		std::string payload;
	} cases[] = {
		{ kGGNewStatus80, std::string("\x02\0\0\0\x14\0\0\0", 8) },
		{ kGGNewStatus80, std::string("\x02\0\0\0\x14\0\0\0\x10\0\0\0" "abc", 15) },
		{ kGGSendMessage110, "\x2a\x03" "Hej" },                 // no recipient
		{ kGGSendMessage110, "\x0a\x04\x01\x02" "1x" },          // bad recipient
		{ kGGSendMessage110, "\x2a\x10" "Hej" },                 // length past the end
		{ kGGLogin105, "\x1a\x14" + std::string(20, 'h') },      // no number
		{ kGGLogin105, "\x12\x05\x01\x03" "123" },               // no hash
		{ kGGAck110, "\x08" },
		{ kGGRecvMessageAck, "\x01\x02" },
		{ kGGAddNotify105, "" },
		{ kGGUserlistRequest, "" },
		{ kGGLogin80, std::string(96, '\x01') },                 // cut inside the record
		// The record whole, a client version that runs past the end.
		{ kGGLogin80, std::string(97, '\x01') + std::string("\x40\0\0\0" "GG", 6) },
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(Hex(test.payload));
		// Fresh for each case, so a reason left by an earlier one can't satisfy the check.
		GGPacketFields fields;
		std::string error;
		EXPECT_FALSE(gg_decode_packet(test.type, test.payload, false, fields, &error));
		EXPECT_FALSE(error.empty());
	}
}


TEST(GGTextEncodingTest, Conversions_KeepCharactersWhole)
{
	// A character CP1250 lacks becomes one question mark, not one per byte: the arrow's three
	// bytes give a single "?".
	EXPECT_EQ(gg_utf8_to_cp1250("Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xe2\x82\xac\xe2\x86\x92"),
		"Za\xbf\xf3\xb3\xe6 \x80?");
	// A byte that can't start UTF-8 costs only itself; the "b" after it survives.
	EXPECT_EQ(gg_utf8_to_cp1250("a\xff" "b"), "a?b");
	// Cutting never splits "ą" (2 bytes) or "→" (3 bytes).
	EXPECT_EQ(gg_truncate_utf8("ab\xc4\x85", 3), "ab");
	EXPECT_EQ(gg_truncate_utf8("ab\xc4\x85", 4), "ab\xc4\x85");
	// Five bytes hold one arrow and two thirds of the next, so the result backs up to three.
	EXPECT_EQ(gg_truncate_utf8("\xe2\x86\x92\xe2\x86\x92", 5), "\xe2\x86\x92");
}

}	// namespace


namespace {

constexpr uint32_t kSender = 7654321;

TEST(GGPacketCodecTest, GG8Message_KeepsBothPartsAndTheirOffsets)
{
	std::string packet = gg_make_recv_message80(kSender, 7, 1000, kGGClassChat,
		"<span>a&lt;b 😀</span>", "a<b ?");
	GGPacketFields fields;
	std::string error;
	// The type is read back from the packet's own header, so the builder's choice of type is
	// tested together with its payload.
	ASSERT_TRUE(gg_decode_packet(gg_load_u32(packet.data()), packet.substr(kGGHeaderSize), true,
		fields, &error)) << error;
	EXPECT_EQ(fields.uin, kSender);
	EXPECT_EQ(fields.seq, 7u);
	EXPECT_EQ(fields.time, 1000u);
	EXPECT_EQ(fields.flags, kGGClassChat);
	EXPECT_EQ(fields.xhtml, "<span>a&lt;b 😀</span>");
	EXPECT_EQ(fields.text, "a<b ?");
	// Header, both parts with their NULs; the attributes' offset is the end.
	std::string payload = packet.substr(kGGHeaderSize);
	// Offsets count from the start of the payload, after 24 fixed bytes. The XHTML is 24 bytes
	// plus its NUL, so the plain part starts at 49; its 5 characters and NUL end at 55.
	EXPECT_EQ(gg_load_u32(payload.data() + 16), 24 + fields.xhtml.size() + 1);
	EXPECT_EQ(gg_load_u32(payload.data() + 20), uint32_t(payload.size()));

	// A plain part without its NUL is refused.
	std::string cut = payload.substr(0, payload.size() - 1);
	EXPECT_FALSE(gg_decode_packet(kGGRecvMessage80, cut, true, fields, &error));
}


TEST(GGPacketCodecTest, Xhtml_GivesTheTextItShows)
{
	struct Case {
		std::string xhtml;
		std::string text;
	};
	// Tags vanish, both spellings of br become a newline, and entities are read by name, decimal
	// or hex. An unknown entity or a lone ampersand stays as written, so no typed text is lost.
	const Case cases[] = {
		{"<span>Hej</span>", "Hej"},
		{"<span style=\"color:#000\">a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</span>",
			"a <b> & \"c\" 'd'"},
		{"<span>raz<br>dwa<br/>trzy</span>", "raz\ndwa\ntrzy"},
		{"&#261;&#x17C; &#128512;", "ąż 😀"},
		{"Zażółć „x” 👨‍👩‍👧", "Zażółć „x” 👨‍👩‍👧"},
		{"&bogus; & a", "&bogus; & a"},
	};
	for (const Case& test : cases)
		EXPECT_EQ(gg_xhtml_to_text(test.xhtml), test.text) << test.xhtml;
	// What libgadu writes comes back as the text.
	std::string text = "a<b> & \"q\" 'x'\nnowa 😀";
	// The text holds the characters that markup needs escaped and a newline, so writer and reader
	// have to agree on each of them.
	EXPECT_EQ(gg_xhtml_to_text(gg_text_to_xhtml(text)), text);
}


TEST(GGPacketCodecTest, TypingAndGG10ContactList_RoundTrip)
{
	std::string typing = gg_make_typing_notification(kSender, 12);
	// The kind, 12, comes first in two bytes, then the number in four: a payload of 6.
	EXPECT_EQ(Hex(typing), "59000000060000000c00" + Hex(Bytes({ 0xb1, 0xcb, 0x74, 0x00 })));
	GGPacketFields fields;
	ASSERT_TRUE(gg_decode_packet(kGGTypingNotification, typing.substr(kGGHeaderSize), false,
		fields, nullptr));
	EXPECT_EQ(fields.uin, kSender);
	EXPECT_EQ(fields.subtype, 12u);

	const std::string list = "Jan;;;;;;7654321;\r\n";
	// The list travels compressed, and the decoder gives it back inflated in `text`, with 3 and 1
	// as version and flags.
	std::string reply = gg_make_userlist100_reply(kGGUserlist100ReplyList, 3, 1, list);
	GGPacketFields decoded;
	std::string error;
	ASSERT_TRUE(gg_decode_packet(kGGUserlist100Reply, reply.substr(kGGHeaderSize), true,
		decoded, &error)) << error;
	EXPECT_EQ(decoded.subtype, kGGUserlist100ReplyList);
	EXPECT_EQ(decoded.version, 3u);
	EXPECT_EQ(decoded.flags, 1u);
	EXPECT_EQ(decoded.text, list);
	// Data that does not inflate is no list.
	std::string broken = reply.substr(kGGHeaderSize, 7) + "garbage";
	// The first seven payload bytes are kept from the good reply and only what follows them is
	// replaced, so the refusal comes from the data.
	EXPECT_FALSE(gg_decode_packet(kGGUserlist100Reply, broken, true, decoded, &error));
}


TEST(GGTextEncodingTest, Cp1250_ReadsBackWhatUtf8Wrote)
{
	// Works only for characters CP1250 has; others would come back as question marks.
	EXPECT_EQ(gg_cp1250_to_utf8(gg_utf8_to_cp1250("Zażółć „x” – € šťž")), "Zażółć „x” – € šťž");
	// 0x81 has no character in CP1250, so it too turns into a question mark.
	EXPECT_EQ(gg_cp1250_to_utf8("a\x81" "b"), "a?b");
}

}	// namespace
