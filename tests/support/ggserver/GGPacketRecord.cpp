/*
 * Formats one logged packet as a single line of text. gg_describe_packet() writes a fixed head,
 * then appends decoded fields, in general only when they are not zero or empty, so a missing field
 * and a zero one look alike. Text goes through Quoted() for escaping and shortening.
 */
#include "GGPacketRecord.h"

#include "GGProtocol.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kShownTextLength = 160;


// Quoted, with control bytes escaped; 8-bit bytes are escaped too where the
// text is CP1250 rather than UTF-8, so that the line stays valid UTF-8.
std::string
Quoted(const std::string& text, bool eightBitIsText)
{
	std::string quoted = "\"";
	size_t shown = std::min(text.size(), kShownTextLength);
	for (size_t i = 0; i < shown; i++) {
		// Unsigned, because plain char may be signed and bytes from 0x80 up would then compare as
		// below 0x20.
		unsigned char byte = text[i];
		if (byte == '"' || byte == '\\') {
			quoted += '\\';
			quoted += char(byte);
		} else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && !eightBitIsText)) {
			char escape[8];
			snprintf(escape, sizeof(escape), "\\x%02x", byte);
			quoted += escape;
		} else
			quoted += char(byte);
	}
	quoted += '"';
	// Gives the full size in raw bytes: a 200-byte text shows its first 160 and then ...(200
	// bytes).
	if (shown < text.size())
		quoted += "...(" + std::to_string(text.size()) + " bytes)";
	return quoted;
}

}	// namespace


std::string
gg_describe_packet(const GGPacketRecord& record)
{
	char head[160];
	snprintf(head, sizeof(head), "%s #%llu conn %llu uin %u %s (0x%02x, %zu bytes)",
		record.fromServer ? "S>C" : "C>S", (unsigned long long)record.serial,
		(unsigned long long)record.connection, record.uin,
		gg_packet_name(record.type, record.fromServer), record.type, record.payload.size());
	std::string line = head;

	const GGPacketFields& fields = record.fields;
	bool legacy = record.fromServer && (record.type == kGGStatus
		|| record.type == kGGNotifyReply || record.type == kGGStatus60);
	// Contact-list packets print their subtype even when it is 0.
	bool userlist = record.type == (record.fromServer ? kGGUserlistReply : kGGUserlistRequest);
	if (fields.uin != 0)
		line += " uin=" + std::to_string(fields.uin);
	if (fields.status != 0) {
		char status[32];
		snprintf(status, sizeof(status), " status=0x%02x", fields.status);
		line += status;
	}
	// The welcome carries its seed in `seq`, so it is shown in hex as a seed and not as a sequence
	// number.
	if (record.fromServer && record.type == kGGWelcome) {
		char seed[24];
		snprintf(seed, sizeof(seed), " seed=0x%08x", fields.seq);
		line += seed;
	} else if (fields.seq != 0)
		line += " seq=" + std::to_string(fields.seq);
	if (fields.subtype != 0 || userlist)
		line += " subtype=" + std::to_string(fields.subtype);
	if (fields.contacts.size() > 1)
		line += " contacts=" + std::to_string(fields.contacts.size());
	if (!fields.text.empty())
		line += " text=" + Quoted(fields.text, !legacy && !userlist);
	return line;
}
