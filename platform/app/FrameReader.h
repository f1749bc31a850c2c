#pragma once

// FrameReader: cuts the byte stream of one socket connection into frames.
// A frame is a 4-byte little-endian length followed by that many bytes of
// payload; the length is at least kMinFrameSize and at most kMaxFrameSize.
// A length outside those bounds is refused as soon as its four bytes are in,
// before anything is allocated for it, and the payload buffer only grows as
// bytes actually arrive, so a peer cannot make the reader hold more than it
// has sent.
//
// One reader per connection, used by the thread that reads that connection.

#include <SupportDefs.h>

#include <functional>
#include <vector>

namespace BPrivate {

class FrameReader {
public:
	static constexpr uint32 kLengthSize = 4;
	static constexpr uint32 kMinFrameSize = 1;
	static constexpr uint32 kMaxFrameSize = 16 * 1024 * 1024;

	// Called once per complete frame; a result other than B_OK stops the
	// reader and is returned by Feed (the caller closes the connection).
	typedef std::function<status_t(const uint8* payload, size_t size)> FrameFunction;

	FrameReader();

	// Takes the next `size` bytes of the stream. Returns B_OK, the frame
	// function's error, or B_BAD_DATA for a length outside the bounds
	// (BadLength() then tells which). After an error the reader refuses all
	// further input.
	status_t Feed(const void* data, size_t size, const FrameFunction& frameReceived);

	// True between the first byte of a frame and its last: the stream ending
	// now would cut a frame short.
	bool IsInsideFrame() const;
	uint32 BadLength() const { return fBadLength; }

	// Appends the frame for `payload` (length prefix included) to `frame`.
	static void AppendFrame(const void* payload, size_t size, std::vector<uint8>& frame);
	static void EncodeLength(uint32 length, uint8 bytes[kLengthSize]);

private:
	uint8 fLengthBytes[kLengthSize];
	uint32 fLengthFilled = 0;
	uint32 fExpected = 0;        // payload length of the current frame, 0 while reading the length
	std::vector<uint8> fPayload;
	uint32 fBadLength = 0;
	bool fFailed = false;
};

} // namespace BPrivate
