/*
 * Collects received bytes and cuts them into packets; call Next() after each Append() until it
 * stops returning kPacket, since one append may complete several packets.
 */
#include "GGFrameReader.h"

#include "GGProtocol.h"
#include "GGWire.h"


GGFrameReader::GGFrameReader(uint32_t maxPayload)
	:
	fMaxPayload(maxPayload)
{
}


void
GGFrameReader::Append(const char* data, size_t length)
{
	// Drop what was consumed before the buffer grows again.
	if (fStart > 0 && fStart >= fBuffer.size() / 2) {
		fBuffer.erase(0, fStart);
		fStart = 0;
	}
	fBuffer.append(data, length);
}


GGFrameReader::Result
GGFrameReader::Next(uint32_t& type, std::string& payload)
{
	if (Buffered() < kGGHeaderSize)
		return kNeedMore;
	const char* header = fBuffer.data() + fStart;
	uint32_t length = gg_load_u32(header + 4);
	if (length > fMaxPayload) {
		// The oversized header is not consumed, so later calls return kTooLarge again, even after
		// more bytes are appended.
		fAnnounced = length;
		return kTooLarge;
	}
	if (Buffered() < kGGHeaderSize + length)
		return kNeedMore;
	type = gg_load_u32(header);
	payload.assign(header + kGGHeaderSize, length);
	fStart += kGGHeaderSize + length;
	if (fStart == fBuffer.size()) {
		fBuffer.clear();
		fStart = 0;
	}
	return kPacket;
}
