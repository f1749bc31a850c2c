#pragma once

// Building the packets the test server sends and decoding the packets either
// side sends. Builders return whole packets (header included); texts are
// taken as the wire bytes. Pure functions, any thread.

#include "GGPacketRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct GGPresenceRecord {
	uint32_t uin = 0;
	uint32_t status = 0;
	std::string description;    // UTF-8
};

// A legacy 0x0c record.
struct GGLegacyNotifyRecord {
	uint32_t uin = 0;
	uint32_t status = 0;
};

std::string gg_make_packet(uint32_t type, std::string_view payload);

std::string gg_make_welcome(uint32_t seed);
std::string gg_make_login110_ok(uint32_t uin, uint32_t serverTime);
std::string gg_make_login80_failed();
std::string gg_make_status80(const GGPresenceRecord& record);
// As many 0x37 packets as the records need, each within the payload limit.
std::vector<std::string> gg_make_notify_reply80(const std::vector<GGPresenceRecord>& records);
std::string gg_make_recv_message110(uint32_t sender, uint32_t seq, uint32_t time,
	std::string_view text, std::string_view xhtml);
// The GG 8 message: the HTML part (UTF-8) and the plain part (CP1250).
std::string gg_make_recv_message80(uint32_t sender, uint32_t seq, uint32_t time,
	uint32_t messageClass, std::string_view html, std::string_view plain);
std::string gg_make_send_message_ack(uint32_t status, uint32_t recipient, uint32_t seq);
std::string gg_make_typing_notification(uint32_t uin, uint16_t length);
// The GG 10 contact-list reply: the list is deflated here (none when empty).
std::string gg_make_userlist100_reply(uint8_t type, uint32_t version, uint8_t format,
	std::string_view list);
std::string gg_make_userlist100_version(uint32_t version);
std::string gg_make_send_message_ack110(uint32_t seq, uint32_t time);
std::string gg_make_userlist_reply(uint8_t type, std::string_view text);
std::string gg_make_pong();
std::string gg_make_disconnecting();
std::string gg_make_disconnect_ack();

// Legacy packets; descriptions are CP1250 bytes.
std::string gg_make_legacy_status(uint32_t uin, uint32_t status, std::string_view description);
std::string gg_make_legacy_notify_reply(const std::vector<GGLegacyNotifyRecord>& records,
	std::string_view description);
std::string gg_make_legacy_status60(uint32_t uin, uint8_t status, std::string_view description);

// Decodes a payload into `fields`. False when a packet of a known type is
// malformed (too short, lengths running past the end, protobuf that does not
// unpack, a bad number); `error` then says why in a few words. Unknown types
// decode to nothing and succeed.
bool gg_decode_packet(uint32_t type, std::string_view payload, bool fromServer,
	GGPacketFields& fields, std::string* error);

// The text a message's XHTML part shows: tags dropped, <br> as a line
// break, the entities decoded (&lt; &gt; &amp; &quot; &apos; &#N; &#xN;).
std::string gg_xhtml_to_text(std::string_view xhtml);
// A plain text as libgadu writes it into the XHTML part: <span>, the text
// with < > & " ' escaped and line breaks as <br>, </span>.
std::string gg_text_to_xhtml(std::string_view text);

// The login hash the server expects: SHA-1(password || seed LE).
std::string gg_login_hash(std::string_view password, uint32_t seed);
