// libFuzzer target for BMessage::Unflatten: arbitrary bytes must be refused
// or accepted without a crash, a read past the input or a runaway
// allocation, whatever is accepted must flatten and read back, and nothing
// read from bytes may hold a pointer field, at any depth.
//
// Most random inputs fail the checksum at once, so each input is also tried
// with its header's size and checksum made to fit, which lets the fuzzer
// reach the field parser.

#include <DataIO.h>
#include <Message.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

void CheckNoPointers(const BMessage& message, int depth)
{
	const char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		if (type == B_POINTER_TYPE)
			std::abort();
		for (int32 j = 0; type == B_MESSAGE_TYPE && j < count && depth < 40; j++) {
			BMessage nested;
			if (message.FindMessage(name, j, &nested) == B_OK)
				CheckNoPointers(nested, depth + 1);
		}
	}
}

void TryOne(const uint8_t* data, size_t size)
{
	// Exactly `size` bytes on the heap, so that any over-read is caught.
	std::vector<char> exact(data, data + size);
	BMessage message;
	if (message.Unflatten(exact.data(), exact.size()) == B_OK) {
		CheckNoPointers(message, 0);
		ssize_t flatSize = message.FlattenedSize();
		std::string again(static_cast<size_t>(flatSize), '\0');
		if (message.Flatten(again.data(), flatSize) != B_OK)
			std::abort();
		BMessage copy;
		if (copy.Unflatten(again.data(), again.size()) != B_OK)
			std::abort();
		// Reading every field must be safe too.
		const char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		for (int32 i = 0; copy.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
			for (int32 j = 0; j < count; j++) {
				const void* value = nullptr;
				ssize_t valueSize = 0;
				if (copy.FindData(name, type, j, &value, &valueSize) != B_OK)
					std::abort();
				BMessage nested;
				copy.FindMessage(name, j, &nested);
			}
		}
	}
	BMemoryIO stream(exact.data(), exact.size());
	BMessage fromStream;
	fromStream.Unflatten(&stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	TryOne(data, size);
	if (size >= 20) {
		std::vector<uint8_t> fixed(data, data + size);
		uint32_t magic = B_MESSAGE_FLAT_MAGIC;
		uint32_t bodySize = static_cast<uint32_t>(size - 20);
		uint32_t crc = Crc32(fixed.data() + 20, size - 20);
		std::memcpy(&fixed[0], &magic, 4);
		std::memcpy(&fixed[12], &bodySize, 4);
		std::memcpy(&fixed[16], &crc, 4);
		TryOne(fixed.data(), fixed.size());
	}
	return 0;
}
