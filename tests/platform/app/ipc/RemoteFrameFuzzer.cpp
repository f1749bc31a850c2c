// Bytes from a peer, as the listener sees them: cut into frames by
// FrameReader (in chunks whose sizes the input chooses), each frame decoded
// and checked for pointer fields as SocketTransport does on arrival.

#include <FrameReader.h>
#include <Message.h>
#include <SocketTransport.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	size_t chunk = 1 + data[0] % 64;
	data++;
	size--;

	BPrivate::FrameReader reader;
	auto decode = [](const uint8* payload, size_t payloadSize) {
		BPrivate::MessengerIdentity target;
		BMessage message;
		status_t status = BPrivate::SocketTransport::DecodeFrame(payload, payloadSize, &target,
			&message);
		if (status == B_OK)
			BPrivate::SocketTransport::HasPointerFields(message);
		return status;
	};
	for (size_t offset = 0; offset < size; offset += chunk) {
		size_t length = size - offset < chunk ? size - offset : chunk;
		if (reader.Feed(data + offset, length, decode) != B_OK)
			break;
	}
	return 0;
}
