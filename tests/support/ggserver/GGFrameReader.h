#pragma once

// Splits the byte stream of one connection into GG packets: an 8-byte header
// (u32 LE type, u32 LE length) and the payload it announces. A header that
// announces more than the payload limit is refused as soon as it is seen,
// before any of the payload is read. Owned by one connection; not shared.

#include <cstdint>
#include <string>

class GGFrameReader {
public:
	enum Result {
		kNeedMore,      // no whole packet buffered yet
		kPacket,        // `type` and `payload` hold the next packet
		kTooLarge       // the next header announces an oversized payload
	};

	explicit GGFrameReader(uint32_t maxPayload);

	void Append(const char* data, size_t length);
	Result Next(uint32_t& type, std::string& payload);

	// Bytes received and not yet taken as packets.
	size_t Buffered() const { return fBuffer.size() - fStart; }
	// The length the pending header announces (valid after kTooLarge).
	uint32_t AnnouncedLength() const { return fAnnounced; }

private:
	std::string fBuffer;
	size_t fStart = 0;
	uint32_t fMaxPayload;
	uint32_t fAnnounced = 0;
};
