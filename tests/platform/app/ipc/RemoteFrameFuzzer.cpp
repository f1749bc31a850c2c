// Bytes from a peer, as the listener sees them: cut into frames by
// FrameReader (in chunks whose sizes the input chooses), each frame decoded
// and checked for pointer fields as SocketTransport does on arrival, and
// every field of what was accepted read back.
//
// The input's first byte chooses the chunk size; the rest is tried twice:
// as the raw byte stream (which exercises the frame lengths), and as the
// payload of one frame whose frame magic, message magic, body size and
// checksum are made to fit, so that random bytes reach the field parser of
// the flattened message instead of failing its checksum. The seeds in
// RemoteFrameFuzzerSeeds are real frames in that second form.

#include <FrameReader.h>
#include <Message.h>
#include <SocketTransport.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kFrameHeaderSize = BPrivate::SocketTransport::kFrameHeaderSize;
constexpr size_t kMessageHeaderSize = 20;

uint32_t Crc32(const uint8_t* data, size_t size)
{
	uint32_t crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; i++) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; bit++)
			crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
	}
	return crc ^ 0xFFFFFFFFu;
}

void PutUInt32(uint8_t* bytes, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void ReadEveryField(const BMessage& message)
{
	const char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 j = 0; j < count; j++) {
			const void* value = nullptr;
			ssize_t valueSize = 0;
			if (message.FindData(name, type, j, &value, &valueSize) != B_OK)
				std::abort();
			BMessage nested;
			message.FindMessage(name, j, &nested);
		}
	}
}

status_t Decode(const uint8* payload, size_t payloadSize)
{
	BPrivate::MessengerIdentity target;
	BMessage message;
	status_t status = BPrivate::SocketTransport::DecodeFrame(payload, payloadSize, &target,
		&message);
	if (status != B_OK)
		return status;
	// Nothing that came in over a socket may hold a pointer.
	if (BPrivate::SocketTransport::HasPointerFields(message))
		std::abort();
	ReadEveryField(message);
	return B_OK;
}

void FeedStream(const uint8_t* data, size_t size, size_t chunk)
{
	BPrivate::FrameReader reader;
	for (size_t offset = 0; offset < size; offset += chunk) {
		size_t length = size - offset < chunk ? size - offset : chunk;
		if (reader.Feed(data + offset, length, Decode) != B_OK)
			break;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	size_t chunk = 1 + data[0] % 64;
	data++;
	size--;

	FeedStream(data, size, chunk);

	if (size >= kFrameHeaderSize + kMessageHeaderSize
		&& size <= BPrivate::FrameReader::kMaxFrameSize) {
		std::vector<uint8_t> payload(data, data + size);
		uint8_t* message = payload.data() + kFrameHeaderSize;
		size_t bodySize = size - kFrameHeaderSize - kMessageHeaderSize;
		PutUInt32(payload.data(), BPrivate::SocketTransport::kFrameMagic);
		PutUInt32(message, B_MESSAGE_FLAT_MAGIC);
		PutUInt32(message + 12, static_cast<uint32_t>(bodySize));
		PutUInt32(message + 16, Crc32(message + kMessageHeaderSize, bodySize));
		std::vector<uint8> stream;
		BPrivate::FrameReader::AppendFrame(payload.data(), payload.size(), stream);
		FeedStream(stream.data(), stream.size(), chunk);
	}
	return 0;
}
