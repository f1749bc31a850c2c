#include "GGPacketCodec.h"

#include "GGMessages.pb-c.h"
#include "GGProtocol.h"
#include "GGWire.h"
#include "GGSha1.h"

#include <zlib.h>

#include <cstdlib>
#include <optional>

namespace {

// Bytes of one record before its description: 4 + 4 + 4 + 4 + 2 + 1 + 1 + 4 + 4 = 28, as
// AppendStatus80Record() writes them. gg_make_notify_reply80() relies on this sum to size packets,
// so a new field must be added in both places.
constexpr size_t kStatus80RecordSize = 28;
// 4 + 4 + 4 + 2 + 4 + 2 = 20 bytes, with no description length among them.
constexpr size_t kLegacyNotifyRecordSize = 20;
// Number 4, status 1, address 4, port 2 and three single bytes: 14 before the description.
constexpr size_t kLegacyStatus60Size = 14;


// Borrows the bytes without a copy, so the source must outlive the packing. The const_cast only
// satisfies the protobuf-c field type; packing reads the data and does not write it.
ProtobufCBinaryData
BinaryOf(std::string_view bytes)
{
	ProtobufCBinaryData data;
	data.len = bytes.size();
	data.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
	return data;
}


std::string
StringOf(const ProtobufCBinaryData& data)
{
	return std::string(reinterpret_cast<const char*>(data.data), data.len);
}


// Asks protobuf-c for the exact size first, because protobuf_c_message_pack() takes no buffer
// length and writes as much as the message needs.
std::string
Packed(const ProtobufCMessage* message)
{
	std::string bytes(protobuf_c_message_get_packed_size(message), '\0');
	protobuf_c_message_pack(message, reinterpret_cast<uint8_t*>(bytes.data()));
	return bytes;
}


const uint8_t*
DataOf(std::string_view payload)
{
	return reinterpret_cast<const uint8_t*>(payload.data());
}


void
AppendStatus80Record(std::string& out, const GGPresenceRecord& record)
{
	gg_append_u32(out, record.uin);
	gg_append_u32(out, record.status);
	gg_append_u32(out, 0);		// features
	gg_append_u32(out, 0);		// remote address
	gg_append_u16(out, 0);		// remote port
	gg_append_u8(out, 0);		// image size
	gg_append_u8(out, 0);
	gg_append_u32(out, 0);		// flags
	gg_append_u32(out, uint32_t(record.description.size()));
	out += record.description;
}


// Returns false in every case so that a decoder can report and leave in one statement; a null
// `error` drops the reason.
bool
Fail(std::string* error, const char* why)
{
	if (error != nullptr)
		*error = why;
	return false;
}


// Reads records until the payload ends, or just one when `single` is set, in which case bytes
// after it are ignored. An empty payload succeeds with no contacts. If a later record is
// truncated, the result is false but the records read before it remain in `fields`.
bool
DecodeStatus80Records(std::string_view payload, GGPacketFields& fields, bool single,
	std::string* error)
{
	GGWireReader reader(payload);
	while (!reader.AtEnd()) {
		uint32_t uin, status, skip32, descriptionLength;
		uint16_t skip16;
		uint8_t skip8;
		std::string_view description;
		if (!reader.ReadU32(uin) || !reader.ReadU32(status) || !reader.ReadU32(skip32)
			|| !reader.ReadU32(skip32) || !reader.ReadU16(skip16) || !reader.ReadU8(skip8)
			|| !reader.ReadU8(skip8) || !reader.ReadU32(skip32)
			|| !reader.ReadU32(descriptionLength)
			|| !reader.ReadBytes(descriptionLength, description)) {
			return Fail(error, "truncated contact record");
		}
		// Tested before the push_back below, so only the first record sets the single-value
		// fields: for numbers 5 and 7, fields.uin is 5 while contacts holds both.
		if (fields.contacts.empty()) {
			fields.uin = uin;
			fields.status = status;
			fields.text = std::string(description);
		}
		fields.contacts.push_back(uin);
		fields.statuses.push_back(status);
		if (single)
			break;
	}
	return true;
}


bool
IsLegacyDescriptionStatus(uint32_t status)
{
	return status == kGGStatusAvailableDescription || status == kGGStatusBusyDescription
		|| status == kGGStatusNotAvailableDescription;
}


// The GG 8 records of the contact list: u32 number, one type byte.
bool
DecodeGG8Contacts(std::string_view payload, GGPacketFields& fields)
{
	GGWireReader reader(payload);
	while (!reader.AtEnd()) {
		uint32_t uin;
		uint8_t contactType;
		if (!reader.ReadU32(uin) || !reader.ReadU8(contactType) || uin == 0)
			return false;
		fields.contacts.push_back(uin);
		fields.statuses.push_back(contactType);
	}
	if (!fields.contacts.empty())
		fields.uin = fields.contacts.front();
	return true;
}


// The text up to the first NUL at `offset`; false when there is none.
bool
TerminatedText(std::string_view payload, size_t offset, std::string& text)
{
	if (offset > payload.size())
		return false;
	size_t end = payload.find('\0', offset);
	if (end == std::string_view::npos)
		return false;
	text = std::string(payload.substr(offset, end - offset));
	return true;
}


// Both GG 8 message forms: 0x2d (recipient, seq, class, offsets) and 0x2e
// (sender, seq, time, class, offsets), the HTML part after the header.
bool
DecodeMessage80(std::string_view payload, bool received, GGPacketFields& fields,
	std::string* error)
{
	GGWireReader reader(payload);
	uint32_t offsetPlain, offsetAttributes, messageClass;
	if (!reader.ReadU32(fields.uin) || !reader.ReadU32(fields.seq)
		|| (received && !reader.ReadU32(fields.time)) || !reader.ReadU32(messageClass)
		|| !reader.ReadU32(offsetPlain) || !reader.ReadU32(offsetAttributes)) {
		return Fail(error, "truncated GG 8 message");
	}
	size_t header = received ? 24 : 20;
	fields.flags = messageClass;
	if (offsetPlain < header || !TerminatedText(payload, offsetPlain, fields.text))
		return Fail(error, "GG 8 message without its plain part");
	if (offsetPlain > header && !TerminatedText(payload, header, fields.xhtml))
		return Fail(error, "GG 8 message with an unterminated HTML part");
	return true;
}


std::string
Inflated(std::string_view data, bool* ok)
{
	*ok = true;
	if (data.empty())
		return std::string();
	z_stream stream = {};
	if (inflateInit(&stream) != Z_OK) {
		*ok = false;
		return std::string();
	}
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
	stream.avail_in = uInt(data.size());
	std::string result;
	int status = Z_OK;
	while (status == Z_OK) {
		char buffer[4096];
		stream.next_out = reinterpret_cast<Bytef*>(buffer);
		stream.avail_out = sizeof(buffer);
		status = inflate(&stream, Z_NO_FLUSH);
		result.append(buffer, sizeof(buffer) - stream.avail_out);
		// A list of more than 10 MiB is no list.
		if (result.size() > (10u << 20))
			status = Z_DATA_ERROR;
	}
	inflateEnd(&stream);
	*ok = status == Z_STREAM_END;
	return result;
}


std::string
Deflated(std::string_view data)
{
	uLongf size = compressBound(uLong(data.size()));
	std::string result(size, '\0');
	if (compress(reinterpret_cast<Bytef*>(result.data()), &size,
			reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())) != Z_OK) {
		return std::string();
	}
	result.resize(size);
	return result;
}


// The 0x40 request and the 0x41 reply share their head: u8 type, u32
// version, u8 format, u8 unknown; the list follows deflated.
bool
DecodeUserlist100(std::string_view payload, GGPacketFields& fields, std::string* error)
{
	GGWireReader reader(payload);
	uint8_t listType, format, unknown;
	if (!reader.ReadU8(listType) || !reader.ReadU32(fields.version) || !reader.ReadU8(format)
		|| !reader.ReadU8(unknown)) {
		return Fail(error, "truncated GG 10 contact-list packet");
	}
	fields.subtype = listType;
	fields.flags = format;
	bool ok;
	fields.text = Inflated(reader.Rest(), &ok);
	if (!ok)
		return Fail(error, "contact list that does not inflate");
	return true;
}


bool
DecodeClientPacket(uint32_t type, std::string_view payload, GGPacketFields& fields,
	std::string* error)
{
	GGWireReader reader(payload);
	switch (type) {
		case kGGLogin105:
		{
			Ggserver__Login105* login = ggserver__login105__unpack(nullptr,
				payload.size(), DataOf(payload));
			if (login == nullptr)
				return Fail(error, "login does not unpack");
			std::optional<uint32_t> uin;
			if (login->has_uin)
				uin = gg_parse_protobuf_uin(StringOf(login->uin));
			bool hasHash = login->has_hash;
			if (uin) {
				fields.uin = *uin;
				if (hasHash)
					fields.hash = StringOf(login->hash);
				fields.status = login->has_initial_status ? login->initial_status : 0;
				if (login->has_initial_description)
					fields.text = StringOf(login->initial_description);
			}
			ggserver__login105__free_unpacked(login, nullptr);
			if (!uin)
				return Fail(error, "login without a valid number");
			if (!hasHash)
				return Fail(error, "login without a hash");
			return true;
		}

		case kGGLogin80:
		{
			// uin, language[2], hash type, hash[64], status, flags, features,
			// local address and port, external address and port, image
			// size, one unknown byte; then the client version and the
			// description, each after its u32 length.
			uint32_t uin, status, flags, features, address, externalAddress;
			uint16_t port, externalPort;
			uint8_t hashType, imageSize, unknown;
			std::string_view language, hash, client, description;
			uint32_t clientLength, descriptionLength;
			if (!reader.ReadU32(uin) || !reader.ReadBytes(2, language)
				|| !reader.ReadU8(hashType) || !reader.ReadBytes(64, hash)
				|| !reader.ReadU32(status) || !reader.ReadU32(flags)
				|| !reader.ReadU32(features) || !reader.ReadU32(address)
				|| !reader.ReadU16(port) || !reader.ReadU32(externalAddress)
				|| !reader.ReadU16(externalPort) || !reader.ReadU8(imageSize)
				|| !reader.ReadU8(unknown) || !reader.ReadU32(clientLength)
				|| !reader.ReadBytes(clientLength, client)
				|| !reader.ReadU32(descriptionLength)
				|| !reader.ReadBytes(descriptionLength, description)) {
				return Fail(error, "truncated GG 8 login");
			}
			if (uin == 0)
				return Fail(error, "login without a valid number");
			fields.uin = uin;
			fields.status = status;
			fields.flags = flags;
			fields.subtype = hashType;
			// A SHA-1 hash fills the first 20 bytes; the rest is zeros.
			fields.hash = std::string(hash.substr(0, hashType == kGGHashSha1 ? 20 : 4));
			fields.client = std::string(client);
			fields.text = std::string(description);
			return true;
		}

		case kGGNewStatus80:
		{
			uint32_t length;
			std::string_view description;
			if (!reader.ReadU32(fields.status) || !reader.ReadU32(fields.flags)
				|| !reader.ReadU32(length) || !reader.ReadBytes(length, description)) {
				return Fail(error, "truncated status");
			}
			fields.text = std::string(description);
			return true;
		}

		case kGGSendMessage110:
		{
			Ggserver__SendMessage110* message = ggserver__send_message110__unpack(
				nullptr, payload.size(), DataOf(payload));
			if (message == nullptr)
				return Fail(error, "message does not unpack");
			std::optional<uint32_t> recipient;
			if (message->has_recipient)
				recipient = gg_parse_protobuf_uin(StringOf(message->recipient));
			fields.uin = recipient.value_or(0);
			fields.flags = message->dummy1;
			fields.seq = message->seq;
			if (message->has_plain_text)
				fields.text = StringOf(message->plain_text);
			if (message->has_xhtml_text)
				fields.xhtml = StringOf(message->xhtml_text);
			ggserver__send_message110__free_unpacked(message, nullptr);
			if (!recipient)
				return Fail(error, "message without a valid recipient");
			return true;
		}

		case kGGAck110:
		{
			Ggserver__Ack110* ack = ggserver__ack110__unpack(nullptr, payload.size(),
				DataOf(payload));
			if (ack == nullptr)
				return Fail(error, "acknowledgement does not unpack");
			fields.subtype = ack->type;
			fields.seq = ack->seq;
			ggserver__ack110__free_unpacked(ack, nullptr);
			return true;
		}

		case kGGRecvMessageAck:
			if (!reader.ReadU32(fields.seq))
				return Fail(error, "truncated acknowledgement");
			return true;

		case kGGNotify105First:
		case kGGNotify105Last:
		case kGGAddNotify105:
		case kGGRemoveNotify105:
			if (!gg_parse_notify_entries(payload, fields.contacts, fields.statuses))
				return Fail(error, "malformed contact entry");
			if ((type == kGGAddNotify105 || type == kGGRemoveNotify105)
				&& fields.contacts.empty()) {
				return Fail(error, "contact packet without a contact");
			}
			if (!fields.contacts.empty())
				fields.uin = fields.contacts.front();
			return true;

		case kGGNotifyFirst:
		case kGGNotifyLast:
		case kGGAddNotify:
		case kGGRemoveNotify:
			if (!DecodeGG8Contacts(payload, fields))
				return Fail(error, "malformed GG 8 contact record");
			if ((type == kGGAddNotify || type == kGGRemoveNotify) && fields.contacts.size() != 1)
				return Fail(error, "GG 8 contact packet without one contact");
			return true;

		case kGGSendMessage80:
			return DecodeMessage80(payload, false, fields, error);

		case kGGTypingNotification:
		{
			uint16_t length;
			if (!reader.ReadU16(length) || !reader.ReadU32(fields.uin))
				return Fail(error, "truncated typing notification");
			fields.subtype = length;
			return true;
		}

		case kGGUserlist100Request:
			return DecodeUserlist100(payload, fields, error);

		case kGGUserlistRequest:
		{
			uint8_t requestType;
			if (!reader.ReadU8(requestType))
				return Fail(error, "empty contact-list request");
			fields.subtype = requestType;
			fields.text = std::string(reader.Rest());
			return true;
		}
	}
	return true;
}


bool
DecodeServerPacket(uint32_t type, std::string_view payload, GGPacketFields& fields,
	std::string* error)
{
	GGWireReader reader(payload);
	switch (type) {
		case kGGWelcome:
			if (!reader.ReadU32(fields.seq))
				return Fail(error, "truncated welcome");
			return true;

		case kGGLogin110Ok:
		{
			Ggserver__Login110Ok* ok = ggserver__login110_ok__unpack(nullptr,
				payload.size(), DataOf(payload));
			if (ok == nullptr)
				return Fail(error, "login reply does not unpack");
			fields.uin = ok->uin;
			fields.time = ok->server_time;
			ggserver__login110_ok__free_unpacked(ok, nullptr);
			return true;
		}

		case kGGStatus80:
			return DecodeStatus80Records(payload, fields, true, error);

		case kGGNotifyReply80:
			return DecodeStatus80Records(payload, fields, false, error);

		case kGGRecvMessage110:
		{
			Ggserver__ReceiveMessage110* message = ggserver__receive_message110__unpack(
				nullptr, payload.size(), DataOf(payload));
			if (message == nullptr)
				return Fail(error, "message does not unpack");
			if (message->has_sender)
				fields.uin = gg_parse_protobuf_uin(StringOf(message->sender)).value_or(0);
			fields.flags = message->flags;
			fields.seq = message->seq;
			fields.time = message->time;
			fields.text = StringOf(message->plain_text);
			if (message->has_xhtml_text)
				fields.xhtml = StringOf(message->xhtml_text);
			ggserver__receive_message110__free_unpacked(message, nullptr);
			return true;
		}

		case kGGRecvMessage80:
			return DecodeMessage80(payload, true, fields, error);

		case kGGTypingNotification:
		{
			uint16_t length;
			if (!reader.ReadU16(length) || !reader.ReadU32(fields.uin))
				return Fail(error, "truncated typing notification");
			fields.subtype = length;
			return true;
		}

		case kGGUserlist100Reply:
			return DecodeUserlist100(payload, fields, error);

		case kGGUserlist100Version:
			if (!reader.ReadU32(fields.version))
				return Fail(error, "truncated contact-list version");
			return true;

		case kGGSendMessageAck:
			if (!reader.ReadU32(fields.status) || !reader.ReadU32(fields.uin)
				|| !reader.ReadU32(fields.seq)) {
				return Fail(error, "truncated acknowledgement");
			}
			return true;

		case kGGSendMessageAck110:
		{
			Ggserver__SendMessageAck110* ack = ggserver__send_message_ack110__unpack(
				nullptr, payload.size(), DataOf(payload));
			if (ack == nullptr)
				return Fail(error, "acknowledgement does not unpack");
			fields.subtype = ack->message_type;
			fields.seq = ack->seq;
			fields.time = ack->time;
			ggserver__send_message_ack110__free_unpacked(ack, nullptr);
			return true;
		}

		case kGGUserlistReply:
		{
			uint8_t replyType;
			if (!reader.ReadU8(replyType))
				return Fail(error, "empty contact-list reply");
			fields.subtype = replyType;
			fields.text = std::string(reader.Rest());
			return true;
		}

		case kGGStatus:
			if (!reader.ReadU32(fields.uin) || !reader.ReadU32(fields.status))
				return Fail(error, "truncated status");
			fields.text = std::string(reader.Rest());
			return true;

		case kGGNotifyReply:
			while (reader.Remaining() >= kLegacyNotifyRecordSize) {
				uint32_t uin = 0, status = 0;
				std::string_view rest;
				reader.ReadU32(uin);
				reader.ReadU32(status);
				reader.ReadBytes(kLegacyNotifyRecordSize - 8, rest);
				fields.contacts.push_back(uin);
				fields.statuses.push_back(status);
				if (fields.contacts.size() == 1) {
					fields.uin = uin;
					fields.status = status;
					if (IsLegacyDescriptionStatus(status)) {
						fields.text = std::string(reader.Rest());
						break;
					}
				}
			}
			if (fields.contacts.empty())
				return Fail(error, "truncated notify reply");
			return true;

		case kGGStatus60:
		{
			uint8_t status;
			std::string_view rest;
			if (!reader.ReadU32(fields.uin) || !reader.ReadU8(status)
				|| !reader.ReadBytes(kLegacyStatus60Size - 5, rest)) {
				return Fail(error, "truncated status");
			}
			fields.status = status;
			fields.text = std::string(reader.Rest());
			return true;
		}
	}
	return true;
}

}	// namespace


// The length counts the payload alone: a 12-byte payload gives a 20-byte packet that announces 12.
// That is the number GGFrameReader adds to the header size to find the packet's end.
std::string
gg_make_packet(uint32_t type, std::string_view payload)
{
	std::string packet;
	packet.reserve(kGGHeaderSize + payload.size());
	gg_append_u32(packet, type);
	gg_append_u32(packet, uint32_t(payload.size()));
	packet += payload;
	return packet;
}


std::string
gg_make_welcome(uint32_t seed)
{
	std::string payload;
	gg_append_u32(payload, seed);
	return gg_make_packet(kGGWelcome, payload);
}


std::string
gg_make_login110_ok(uint32_t uin, uint32_t serverTime)
{
	Ggserver__Login110Ok ok;
	ggserver__login110_ok__init(&ok);
	ok.dummy1 = 1;
	// Passed on as a string_view built from a C string, so 16 bytes go out, without the
	// terminating zero.
	static const char kDummyHash[] = "0123456789abcdef";
	ok.dummyhash = BinaryOf(kDummyHash);
	ok.uin = uin;
	ok.server_time = serverTime;
	return gg_make_packet(kGGLogin110Ok, Packed(&ok.base));
}


std::string
gg_make_login80_failed()
{
	std::string payload;
	gg_append_u32(payload, 1);
	return gg_make_packet(kGGLogin80Failed, payload);
}


std::string
gg_make_status80(const GGPresenceRecord& record)
{
	std::string payload;
	AppendStatus80Record(payload, record);
	return gg_make_packet(kGGStatus80, payload);
}


// Fills packets in the given record order and starts a new one when the next record would pass
// kGGMaxPayload. A record is never split, because the decoder expects each packet to begin at a
// record. No records give no packets.
std::vector<std::string>
gg_make_notify_reply80(const std::vector<GGPresenceRecord>& records)
{
	std::vector<std::string> packets;
	std::string payload;
	for (const GGPresenceRecord& record : records) {
		// Example: three records without text make 84 bytes; one with a 10-byte description adds
		// 38, and it joins them if 122 is within the limit, the limit itself included.
		if (payload.size() + kStatus80RecordSize + record.description.size() > kGGMaxPayload) {
			packets.push_back(gg_make_packet(kGGNotifyReply80, payload));
			payload.clear();
		}
		AppendStatus80Record(payload, record);
	}
	if (!payload.empty())
		packets.push_back(gg_make_packet(kGGNotifyReply80, payload));
	return packets;
}


std::string
gg_make_recv_message110(uint32_t sender, uint32_t seq, uint32_t time, std::string_view text,
	std::string_view xhtml)
{
	Ggserver__ReceiveMessage110 message;
	ggserver__receive_message110__init(&message);
	// Needs a name of its own: message.sender only points at these bytes until Packed() has copied
	// them, so a temporary would be gone too soon.
	std::string senderBytes = gg_make_protobuf_uin(sender, 0);
	message.has_sender = true;
	message.sender = BinaryOf(senderBytes);
	message.flags = 0;
	message.seq = seq;
	message.time = time;
	message.plain_text = BinaryOf(text);
	// With the has_ flag left clear the field is not sent at all, so the decoder leaves
	// fields.xhtml empty.
	if (!xhtml.empty()) {
		message.has_xhtml_text = true;
		message.xhtml_text = BinaryOf(xhtml);
	}
	return gg_make_packet(kGGRecvMessage110, Packed(&message.base));
}


std::string
gg_make_recv_message80(uint32_t sender, uint32_t seq, uint32_t time, uint32_t messageClass,
	std::string_view html, std::string_view plain)
{
	constexpr uint32_t kHeader = 24;
	uint32_t offsetPlain = kHeader + uint32_t(html.size()) + 1;
	uint32_t length = offsetPlain + uint32_t(plain.size()) + 1;
	std::string payload;
	gg_append_u32(payload, sender);
	gg_append_u32(payload, seq);
	gg_append_u32(payload, time);
	gg_append_u32(payload, messageClass);
	gg_append_u32(payload, offsetPlain);
	// No attributes: their offset is the end of the packet.
	gg_append_u32(payload, length);
	payload += html;
	payload += '\0';
	payload += plain;
	payload += '\0';
	return gg_make_packet(kGGRecvMessage80, payload);
}


std::string
gg_make_typing_notification(uint32_t uin, uint16_t length)
{
	std::string payload;
	gg_append_u16(payload, length);
	gg_append_u32(payload, uin);
	return gg_make_packet(kGGTypingNotification, payload);
}


std::string
gg_make_userlist100_reply(uint8_t type, uint32_t version, uint8_t format, std::string_view list)
{
	std::string payload;
	gg_append_u8(payload, type);
	gg_append_u32(payload, version);
	gg_append_u8(payload, format);
	gg_append_u8(payload, 1);
	if (!list.empty())
		payload += Deflated(list);
	return gg_make_packet(kGGUserlist100Reply, payload);
}


std::string
gg_make_userlist100_version(uint32_t version)
{
	std::string payload;
	gg_append_u32(payload, version);
	return gg_make_packet(kGGUserlist100Version, payload);
}


std::string
gg_xhtml_to_text(std::string_view xhtml)
{
	std::string text;
	for (size_t at = 0; at < xhtml.size();) {
		char byte = xhtml[at];
		if (byte == '<') {
			size_t end = xhtml.find('>', at);
			if (end == std::string_view::npos)
				break;
			std::string_view tag = xhtml.substr(at + 1, end - at - 1);
			if (tag == "br" || tag == "br/" || tag == "br /")
				text += '\n';
			at = end + 1;
			continue;
		}
		if (byte == '&') {
			size_t end = xhtml.find(';', at);
			std::string_view entity = end == std::string_view::npos
				? std::string_view() : xhtml.substr(at + 1, end - at - 1);
			uint32_t code = 0;
			if (entity == "lt")
				code = '<';
			else if (entity == "gt")
				code = '>';
			else if (entity == "amp")
				code = '&';
			else if (entity == "quot")
				code = '"';
			else if (entity == "apos")
				code = '\'';
			else if (entity.size() > 1 && entity[0] == '#') {
				bool hex = entity[1] == 'x' || entity[1] == 'X';
				std::string digits(entity.substr(hex ? 2 : 1));
				code = uint32_t(strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
			}
			if (code != 0 && code <= 0x10FFFF) {
				// As UTF-8.
				if (code < 0x80) {
					text += char(code);
				} else if (code < 0x800) {
					text += char(0xC0 | (code >> 6));
					text += char(0x80 | (code & 0x3F));
				} else if (code < 0x10000) {
					text += char(0xE0 | (code >> 12));
					text += char(0x80 | ((code >> 6) & 0x3F));
					text += char(0x80 | (code & 0x3F));
				} else {
					text += char(0xF0 | (code >> 18));
					text += char(0x80 | ((code >> 12) & 0x3F));
					text += char(0x80 | ((code >> 6) & 0x3F));
					text += char(0x80 | (code & 0x3F));
				}
				at = end + 1;
				continue;
			}
		}
		text += byte;
		at++;
	}
	return text;
}


std::string
gg_text_to_xhtml(std::string_view text)
{
	std::string xhtml = "<span>";
	for (char byte : text) {
		switch (byte) {
			case '<': xhtml += "&lt;"; break;
			case '>': xhtml += "&gt;"; break;
			case '&': xhtml += "&amp;"; break;
			case '"': xhtml += "&quot;"; break;
			case '\'': xhtml += "&apos;"; break;
			case '\n': xhtml += "<br>"; break;
			case '\r': break;
			default: xhtml += byte; break;
		}
	}
	return xhtml + "</span>";
}


std::string
gg_make_send_message_ack(uint32_t status, uint32_t recipient, uint32_t seq)
{
	std::string payload;
	gg_append_u32(payload, status);
	gg_append_u32(payload, recipient);
	gg_append_u32(payload, seq);
	return gg_make_packet(kGGSendMessageAck, payload);
}


std::string
gg_make_send_message_ack110(uint32_t seq, uint32_t time)
{
	Ggserver__SendMessageAck110 ack;
	ggserver__send_message_ack110__init(&ack);
	ack.message_type = 1;
	ack.seq = seq;
	ack.time = time;
	return gg_make_packet(kGGSendMessageAck110, Packed(&ack.base));
}


std::string
gg_make_userlist_reply(uint8_t type, std::string_view text)
{
	std::string payload;
	gg_append_u8(payload, type);
	payload += text;
	return gg_make_packet(kGGUserlistReply, payload);
}


std::string
gg_make_pong()
{
	// An empty payload leaves just the 8-byte header with a length of 0; the two builders below do
	// the same.
	return gg_make_packet(kGGPong, {});
}


std::string
gg_make_disconnecting()
{
	return gg_make_packet(kGGDisconnecting, {});
}


std::string
gg_make_disconnect_ack()
{
	return gg_make_packet(kGGDisconnectAck, {});
}


std::string
gg_make_legacy_status(uint32_t uin, uint32_t status, std::string_view description)
{
	std::string payload;
	gg_append_u32(payload, uin);
	gg_append_u32(payload, status);
	payload += description;
	return gg_make_packet(kGGStatus, payload);
}


// Writes one description after all the records, not one per record: with two records it starts at
// payload byte 40.
std::string
gg_make_legacy_notify_reply(const std::vector<GGLegacyNotifyRecord>& records,
	std::string_view description)
{
	std::string payload;
	for (const GGLegacyNotifyRecord& record : records) {
		gg_append_u32(payload, record.uin);
		gg_append_u32(payload, record.status);
		gg_append_u32(payload, 0);		// remote address
		gg_append_u16(payload, 0);		// remote port
		gg_append_u32(payload, 0);		// version
		gg_append_u16(payload, 0);
	}
	payload += description;
	return gg_make_packet(kGGNotifyReply, payload);
}


// Status takes one byte here, against four in gg_make_legacy_status(). The fixed part must stay at
// kLegacyStatus60Size bytes, since the decoder takes all that follows it as the description.
std::string
gg_make_legacy_status60(uint32_t uin, uint8_t status, std::string_view description)
{
	std::string payload;
	gg_append_u32(payload, uin);
	gg_append_u8(payload, status);
	gg_append_u32(payload, 0);		// remote address
	gg_append_u16(payload, 0);		// remote port
	gg_append_u8(payload, 0);		// version
	gg_append_u8(payload, 0);		// image size
	gg_append_u8(payload, 0);
	payload += description;
	return gg_make_packet(kGGStatus60, payload);
}


bool
gg_decode_packet(uint32_t type, std::string_view payload, bool fromServer,
	GGPacketFields& fields, std::string* error)
{
	// Clears the results of an earlier call; the decoders rely on blank fields, for example when
	// they test whether contacts is empty to find the first record.
	fields = GGPacketFields();
	if (fromServer)
		return DecodeServerPacket(type, payload, fields, error);
	return DecodeClientPacket(type, payload, fields, error);
}


std::string
gg_login_hash(std::string_view password, uint32_t seed)
{
	std::string input(password);
	gg_append_u32(input, seed);
	GGSha1Digest digest = gg_sha1(input);
	// Raw digest bytes, 20 of them, not hex text, so the result compares directly with fields.hash
	// of a SHA-1 login.
	return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}
