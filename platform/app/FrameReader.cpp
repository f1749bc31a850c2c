/*
 * Turns chunks of a stream, cut anywhere, into whole frames, and builds such frames for sending.
 * Feed alternates between collecting the four length bytes and the payload, keeping its place
 * between calls.
 */
#include "FrameReader.h"

#include <algorithm>
#include <cstring>

namespace BPrivate {

FrameReader::FrameReader()
{
	memset(fLengthBytes, 0, sizeof(fLengthBytes));
}


status_t
FrameReader::Feed(const void* data, size_t size, const FrameFunction& frameReceived)
{
	if (fFailed)
		return B_BAD_DATA;

	const uint8* bytes = static_cast<const uint8*>(data);
	while (size > 0) {
		if (fExpected == 0) {
			size_t take = std::min<size_t>(kLengthSize - fLengthFilled, size);
			memcpy(fLengthBytes + fLengthFilled, bytes, take);
			fLengthFilled += take;
			bytes += take;
			size -= take;
			if (fLengthFilled < kLengthSize)
				break;

			// Least significant byte first: the bytes 0, 1, 0, 0 give 256.
			uint32 length = static_cast<uint32>(fLengthBytes[0])
				| static_cast<uint32>(fLengthBytes[1]) << 8
				| static_cast<uint32>(fLengthBytes[2]) << 16
				| static_cast<uint32>(fLengthBytes[3]) << 24;
			// Zero must be refused here, since fExpected == 0 means that the length is still being
			// read.
			if (length < kMinFrameSize || length > kMaxFrameSize) {
				fBadLength = length;
				fFailed = true;
				return B_BAD_DATA;
			}
			fExpected = length;
			fPayload.clear();
			continue;
		}

		// Never takes more than this frame lacks; what is left of the chunk starts the next frame
		// in the same call.
		size_t take = std::min<size_t>(fExpected - fPayload.size(), size);
		fPayload.insert(fPayload.end(), bytes, bytes + take);
		bytes += take;
		size -= take;
		if (fPayload.size() < fExpected)
			break;

		status_t status = frameReceived(fPayload.data(), fPayload.size());
		fExpected = 0;
		fLengthFilled = 0;
		// A large frame's buffer is not kept for the rest of the connection.
		if (fPayload.capacity() > 64 * 1024)
			std::vector<uint8>().swap(fPayload);
		else
			fPayload.clear();
		if (status != B_OK) {
			fFailed = true;
			return status;
		}
	}
	return B_OK;
}


// fLengthFilled stays at 4 while the payload arrives and returns to 0 only after the frame is
// delivered, so it covers both phases.
bool
FrameReader::IsInsideFrame() const
{
	return fLengthFilled > 0;
}


void
FrameReader::EncodeLength(uint32 length, uint8 bytes[kLengthSize])
{
	bytes[0] = static_cast<uint8>(length);
	bytes[1] = static_cast<uint8>(length >> 8);
	bytes[2] = static_cast<uint8>(length >> 16);
	bytes[3] = static_cast<uint8>(length >> 24);
}


void
FrameReader::AppendFrame(const void* payload, size_t size, std::vector<uint8>& frame)
{
	uint8 length[kLengthSize];
	EncodeLength(static_cast<uint32>(size), length);
	frame.insert(frame.end(), length, length + kLengthSize);
	const uint8* bytes = static_cast<const uint8*>(payload);
	frame.insert(frame.end(), bytes, bytes + size);
}

} // namespace BPrivate
