// Any bytes through the GG test server's framing and packet decoders, as a
// client (or, with the first byte odd, the server) might send them: nothing
// may crash, hang or read out of bounds.

#include <GGFrameReader.h>
#include <GGPacketCodec.h>
#include <GGPacketRecord.h>
#include <GGProtocol.h>
#include <GGTextEncoding.h>
#include <GGWire.h>

#include <cstddef>
#include <cstdint>


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	bool fromServer = (data[0] & 1) != 0;
	const char* bytes = reinterpret_cast<const char*>(data + 1);
	size_t length = size - 1;

	// The stream in two pieces, split where the second byte says.
	GGFrameReader reader(kGGMaxPayload);
	size_t split = size > 1 ? data[1] % (length + 1) : 0;
	reader.Append(bytes, split);
	uint32_t type;
	std::string payload;
	for (int round = 0; round < 2; round++) {
		GGFrameReader::Result result;
		while ((result = reader.Next(type, payload)) == GGFrameReader::kPacket) {
			GGPacketRecord record;
			record.type = type;
			record.fromServer = fromServer;
			record.payload = payload;
			std::string error;
			gg_decode_packet(type, payload, fromServer, record.fields, &error);
			gg_describe_packet(record);
		}
		if (result == GGFrameReader::kTooLarge)
			break;
		reader.Append(bytes + split, length - split);
	}

	// Every decoder on the raw bytes as one payload, too.
	std::string_view whole(bytes, length);
	for (uint32_t known : { kGGLogin105, kGGNewStatus80, kGGSendMessage110, kGGAck110,
			kGGNotify105Last, kGGUserlistRequest, kGGStatus80, kGGNotifyReply80,
			kGGRecvMessage110, kGGNotifyReply, kGGStatus60, kGGLogin110Ok }) {
		GGPacketFields fields;
		gg_decode_packet(known, whole, fromServer, fields, nullptr);
	}
	gg_parse_protobuf_uin(whole);
	gg_utf8_to_cp1250(whole);
	gg_truncate_utf8(whole, data[0]);
	return 0;
}
