/*
 * Stores named, typed fields in a message and turns messages into a checked byte form and back.
 * Each field keeps its items as raw byte strings; the typed Add, Find and Replace calls convert
 * values and funnel into _AddItem, _FindItem and _ReplaceItem, which hold the rules on types and
 * sizes. Copies of a message share one reference-counted FieldStore until one of them is changed,
 * when _EditFields gives that one its own. MessageAccess writes the bytes (Serialize) and reads
 * them (Parse), checking the whole input before the target message is touched. Nested messages are
 * kept as flattened bytes inside an item, so they go through the same two functions.
 */
#include <Message.h>

#include <DataIO.h>
#include <Messenger.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>

#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

// PutUInt32, Reader::UInt32 and the typed accessors copy values without swapping bytes, so a
// big-endian build would write a different format.
static_assert(std::endian::native == std::endian::little,
	"flattened messages are little-endian and values are copied as they lie in memory");

namespace {

// Five 32-bit values: magic at offset 0, what at 4, field count at 8, body size at 12 and body
// checksum at 16. Serialize and the stream form of Unflatten use offsets 12 and 16 directly, so a
// change to the header must reach them too.
constexpr size_t kHeaderSize = 20;
// A field's smallest byte form: type, flags, name length, one name byte,
// count.
constexpr size_t kMinimumFieldSize = 4 + 1 + 1 + 1 + 4;
// A flattened message larger than this is refused, read or written. The
// biggest OwlTalk stores (a profile, a bitmap archive) are a few kilobytes.
constexpr uint32 kMaximumBodySize = 64 * 1024 * 1024;
// Deepest nesting of messages inside messages accepted when reading.
constexpr int kMaximumNesting = 32;
// Streams are read in steps of this size, so that a header claiming a huge
// body costs nothing until the bytes really arrive.
constexpr size_t kReadStep = 64 * 1024;
// The one flag bit in use. A field with it stores a single item size followed by the bare items; a
// field without it stores a size before each item.
constexpr uint8 kFixedSizeFlag = 0x01;
// Four int32 values as written by MessengerToBytes; it must agree with what FixedSizeOf answers
// for B_MESSENGER_TYPE, or AddMessenger would be refused.
constexpr size_t kMessengerFlatSize = 16;

// Size of one value of the types whose values all have one size; 0 for the
// others.
size_t FixedSizeOf(type_code type)
{
	// These sizes are part of the byte form. AddData compares them with the sizeof of the C++
	// value, so AddPoint and AddRect work only while BPoint is 8 bytes and BRect is 16. Adding a
	// type here makes Parse refuse stored fields of that type that have another size or lack the
	// fixed-size flag.
	switch (type) {
		case B_BOOL_TYPE:
		case B_CHAR_TYPE:
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RGB_COLOR_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_SIZE_T_TYPE:
		case B_SSIZE_T_TYPE:
		case B_OFF_T_TYPE:
		case B_TIME_TYPE:
		case B_POINT_TYPE:
			return 8;
		case B_POINTER_TYPE:
			return sizeof(void*);
		case B_RECT_TYPE:
		case B_MESSENGER_TYPE:
			return 16;
		default:
			return 0;
	}
}

// Types whose items carry their own length, whatever the caller of AddData asks for. A type that
// is neither here nor in FixedSizeOf may be stored either way, as its flag says.
bool IsVariableType(type_code type)
{
	return type == B_STRING_TYPE || type == B_MIME_TYPE || type == B_MESSAGE_TYPE;
}

// Items of these types end with a NUL byte that is counted in the item's size: AddData and
// ReplaceData append it when it is absent, and Parse refuses items without it.
bool IsStringType(type_code type)
{
	return type == B_STRING_TYPE || type == B_MIME_TYPE;
}

// Builds the lookup table for the common reflected CRC-32: entry i is the checksum effect of the
// byte value i, so Crc32 can take eight bits per step.
constexpr std::array<uint32, 256> MakeCrcTable()
{
	std::array<uint32, 256> table{};
	for (uint32 i = 0; i < 256; i++) {
		uint32 value = i;
		// One round per bit, lowest bit first. For i = 1 the first round sees a set bit and gives
		// 0xEDB88320; seven more rounds turn that into 0x77073096, the entry for 1. Entry 0 stays
		// 0.
		for (int bit = 0; bit < 8; bit++)
			value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
		table[i] = value;
	}
	return table;
}

// Computed by the compiler, so the table is ready before any static constructor could flatten a
// message.
constexpr std::array<uint32, 256> kCrcTable = MakeCrcTable();

// Starts from all ones and inverts at the end, as the usual CRC-32 does. With no data the two
// cancel out, so the checksum of an empty body is 0.
uint32 Crc32(const uint8* data, size_t size)
{
	uint32 crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; i++)
		crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
	return crc ^ 0xFFFFFFFFu;
}

void PutUInt32(std::string& out, uint32 value)
{
	char bytes[4];
	std::memcpy(bytes, &value, 4);
	out.append(bytes, 4);
}

// Overwrites four bytes already in the string, which is how Serialize fills in its placeholders;
// offset + 4 must not pass the end.
void PutUInt32At(std::string& out, size_t offset, uint32 value)
{
	std::memcpy(&out[offset], &value, 4);
}

// Reads values from a byte range, never past its end.
class Reader {
public:
	// The bytes are borrowed, not copied, and must outlive the reader.
	Reader(const uint8* data, size_t size) : fData(data), fSize(size) {}

	// Cannot wrap below zero, because the position moves only after a check against this value.
	size_t Left() const { return fSize - fPosition; }
	const uint8* Here() const { return fData + fPosition; }

	bool UInt8(uint8* value)
	{
		if (Left() < 1)
			return false;
		*value = fData[fPosition++];
		return true;
	}

	// Copies with memcpy because the value may lie at any address: names and strings of odd length
	// come before it. A failed read leaves the position and the output as they were.
	bool UInt32(uint32* value)
	{
		if (Left() < 4)
			return false;
		std::memcpy(value, fData + fPosition, 4);
		fPosition += 4;
		return true;
	}

	// Compares with what is left rather than adding to the position, so a huge count cannot
	// overflow. On failure the position stays.
	bool Skip(size_t count)
	{
		if (Left() < count)
			return false;
		fPosition += count;
		return true;
	}

private:
	const uint8* fData;
	size_t fSize;
	size_t fPosition = 0;
};

}  // namespace

// Reading and writing the byte form; a friend of BMessage.
class BPrivate::MessageAccess {
public:
	// What becomes of pointer fields when bytes are read into a message: a
	// pointer means something only in the process that made it, so bytes
	// from outside (files, sockets) lose them at every depth; nested
	// messages stored by this process itself keep them.
	enum PointerFields { kKeepPointers, kDropPointers };

	// Checks (and with `into`, stores) one flattened message at the start of
	// data. On success `used` is its whole size; with kDropPointers and
	// `into`, `dropped` (when given) tells whether any pointer field was
	// left out.
	static status_t Parse(const uint8* data, size_t size, int depth, BMessage* into,
		size_t* used, PointerFields pointers = kKeepPointers, bool* dropped = nullptr);
	// Appends to `out` and keeps what is already there. When the body would be too large, `out` is
	// cut back to its old length and B_BUFFER_OVERFLOW is returned.
	static status_t Serialize(const BMessage& message, std::string& out);
	// Checks a nested message's bytes handed in from outside and leaves out
	// its pointer fields; B_BAD_VALUE when the bytes are no message.
	static status_t CleanForeignNested(std::string& item);
	// Replaces the content of `message` only when the bytes parse; on failure it keeps its old
	// fields and code. Bytes after the first message are ignored.
	static status_t Unflatten(BMessage* message, const char* buffer, size_t size,
		PointerFields pointers);
};

// Reads the header, verifies the checksum, then walks the fields, testing each size and count
// against the bytes left before using it. Fields are gathered in a local vector and handed to
// `into` at the very end, so an early return leaves `into` unchanged. Without `into` the same
// checks run but no field data is stored.
status_t BPrivate::MessageAccess::Parse(const uint8* data, size_t size, int depth,
	BMessage* into, size_t* used, PointerFields pointers, bool* dropped)
{
	// Dropping makes sense only when something is stored; a pure check treats pointer fields like
	// other fixed-size fields.
	bool dropping = into != nullptr && pointers == kDropPointers;
	bool droppedAny = false;
	// Parse calls itself for nested messages, so this bounds the stack used. The outermost message
	// has depth 0, so 32 levels inside it pass and a 33rd is refused.
	if (depth > kMaximumNesting)
		return B_BAD_DATA;
	Reader header(data, size);
	uint32 magic, what, fieldCount, bodySize, crc;
	if (!header.UInt32(&magic) || magic != B_MESSAGE_FLAT_MAGIC)
		return B_BAD_DATA;
	if (!header.UInt32(&what) || !header.UInt32(&fieldCount) || !header.UInt32(&bodySize)
		|| !header.UInt32(&crc))
		return B_BAD_DATA;
	// After this the body is known to lie inside the buffer. A buffer longer than the message is
	// accepted here; callers that need an exact fit compare `used` with their size.
	if (bodySize > kMaximumBodySize || bodySize > header.Left())
		return B_BAD_DATA;
	// A count that could not fit is refused before the loop starts. A body of 1000 bytes holds at
	// most 1000 / 11 = 90 fields.
	if (fieldCount > bodySize / kMinimumFieldSize)
		return B_BAD_DATA;
	const uint8* body = header.Here();
	if (Crc32(body, bodySize) != crc)
		return B_BAD_DATA;

	Reader reader(body, bodySize);
	std::vector<BMessage::Field> fields;
	// The views point into the input bytes, not into the field names built below, which are moved
	// away while the set is still in use.
	std::unordered_set<std::string_view> names;
	for (uint32 f = 0; f < fieldCount; f++) {
		uint32 type, count;
		uint8 flags, nameLength;
		if (!reader.UInt32(&type) || !reader.UInt8(&flags) || !reader.UInt8(&nameLength))
			return B_BAD_DATA;
		// Unknown flag bits are refused rather than ignored, since they might change how the
		// following bytes are to be read.
		if ((flags & ~kFixedSizeFlag) != 0 || nameLength == 0)
			return B_BAD_DATA;
		// Taken before the Skip below moves the reader past the name.
		const char* name = reinterpret_cast<const char*>(reader.Here());
		// Names are compared with and handed out as C strings, so a name with a NUL inside could
		// never be found by the text GetInfo returns.
		if (!reader.Skip(nameLength) || std::memchr(name, '\0', nameLength) != nullptr)
			return B_BAD_DATA;
		// _FindField stops at the first match, so a second field of the same name would be out of
		// reach.
		if (!names.insert(std::string_view(name, nameLength)).second)
			return B_BAD_DATA;
		std::string fieldName(name, nameLength);
		// A stored field has at least one item. Serialize, _AddItem and _ReplaceItem call
		// items.front() on fixed-size fields and rely on this; RemoveData keeps to it by erasing a
		// field with its last item.
		if (!reader.UInt32(&count) || count == 0)
			return B_BAD_DATA;

		bool fixed = (flags & kFixedSizeFlag) != 0;
		size_t knownSize = FixedSizeOf(type);
		// The flag must agree with the type: an int32 field without the flag, or a string field
		// with it, is refused. Types in neither list pass with either setting.
		if ((knownSize != 0 && !fixed) || (IsVariableType(type) && fixed))
			return B_BAD_DATA;

		BMessage::Field field{std::move(fieldName), type, fixed, {}};
		if (fixed) {
			uint32 itemSize;
			if (!reader.UInt32(&itemSize) || itemSize == 0)
				return B_BAD_DATA;
			// This is what later lets PrintToStream and FindMessenger copy a value out of an item
			// without checking its length.
			if (knownSize != 0 && itemSize != knownSize)
				return B_BAD_DATA;
			// Dividing avoids the overflow that count * itemSize could have. With 40 bytes left
			// and items of 4 bytes, a count of 10 passes and 11 fails.
			if (count > reader.Left() / itemSize)
				return B_BAD_DATA;
			for (uint32 i = 0; i < count; i++) {
				const char* item = reinterpret_cast<const char*>(reader.Here());
				// Cannot fail, as the count was checked against the bytes left.
				reader.Skip(itemSize);
				if (into != nullptr)
					field.items.emplace_back(item, itemSize);
			}
		} else {
			// Each item needs at least its 4-byte length, so this caps the count before the loop;
			// the lengths themselves are checked one by one.
			if (count > reader.Left() / 4)
				return B_BAD_DATA;
			for (uint32 i = 0; i < count; i++) {
				uint32 itemSize;
				if (!reader.UInt32(&itemSize) || itemSize > reader.Left())
					return B_BAD_DATA;
				const uint8* item = reader.Here();
				reader.Skip(itemSize);
				// Guarantees the terminator that FindString callers depend on, and means that even
				// an empty string has an item of one byte.
				if (IsStringType(type) && (itemSize == 0 || item[itemSize - 1] != '\0'))
					return B_BAD_DATA;
				// Pointer fields may sit inside the nested message, so it is parsed into a real
				// message that leaves them out, not merely checked.
				if (type == B_MESSAGE_TYPE && dropping) {
					BMessage nested;
					size_t nestedSize = 0;
					bool nestedDropped = false;
					status_t status = Parse(item, itemSize, depth + 1, &nested, &nestedSize,
						kDropPointers, &nestedDropped);
					// The nested message must fill its item exactly; bytes behind it would
					// otherwise be carried along unseen.
					if (status != B_OK || nestedSize != itemSize)
						return B_BAD_DATA;
					// Only a nested message that lost something is written anew. One without
					// pointer fields falls through and its original bytes are copied below.
					if (nestedDropped) {
						std::string clean;
						if (Serialize(nested, clean) != B_OK)
							return B_BAD_DATA;
						field.items.push_back(std::move(clean));
						droppedAny = true;
						// Skips the copy at the end of the loop, which would store the original
						// bytes as a second item.
						continue;
					}
				} else if (type == B_MESSAGE_TYPE) {
					// Checked now although it stays flattened, so that a damaged nested message
					// makes the whole parse fail.
					size_t nestedSize = 0;
					status_t status = Parse(item, itemSize, depth + 1, nullptr, &nestedSize);
					if (status != B_OK || nestedSize != itemSize)
						return B_BAD_DATA;
				}
				if (into != nullptr)
					field.items.emplace_back(reinterpret_cast<const char*>(item), itemSize);
			}
		}
		// The field's bytes have already been read, which keeps the reader in step; the field is
		// just not kept. The flag tells an enclosing Parse that it must rewrite the item holding
		// this message.
		if (dropping && type == B_POINTER_TYPE)
			droppedAny = true;
		else if (into != nullptr)
			fields.push_back(std::move(field));
	}
	// The fields must use up the whole body, so the field count and the body size have to agree.
	if (reader.Left() != 0)
		return B_BAD_DATA;

	// From here on nothing is refused. A message without fields ends with no store at all, the
	// same state a new message has.
	if (into != nullptr) {
		into->what = what;
		into->_Release();
		if (!fields.empty())
			into->_EditFields() = std::move(fields);
	}
	*used = kHeaderSize + bodySize;
	if (dropped != nullptr)
		*dropped = droppedAny;
	return B_OK;
}

// Parses from depth 0 with pointers dropped. `item` is rewritten only when a pointer field was
// left out; otherwise it keeps its exact bytes, and on failure it is not changed.
status_t BPrivate::MessageAccess::CleanForeignNested(std::string& item)
{
	BMessage nested;
	size_t used = 0;
	bool dropped = false;
	if (Parse(reinterpret_cast<const uint8*>(item.data()), item.size(), 0, &nested, &used,
			kDropPointers, &dropped) != B_OK || used != item.size())
		return B_BAD_VALUE;
	if (dropped) {
		std::string clean;
		if (Serialize(nested, clean) != B_OK)
			return B_BAD_VALUE;
		item = std::move(clean);
	}
	return B_OK;
}

status_t BPrivate::MessageAccess::Unflatten(BMessage* message, const char* buffer, size_t size,
	PointerFields pointers)
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	// Parsed into a message of its own first. This keeps `message` intact on failure and also lets
	// `buffer` point into the store of `message`, as when FindMessage is given the very message it
	// searches: the old store is released only after the bytes have been read.
	BMessage result;
	size_t used = 0;
	status_t status = Parse(reinterpret_cast<const uint8*>(buffer), size, 0, &result, &used,
		pointers);
	if (status != B_OK)
		return status;
	message->what = result.what;
	message->_Release();
	// Takes over the reference held by `result`, without touching the count. Clearing
	// result.fStore below keeps its destructor from releasing the store a second time.
	message->fStore = result.fStore;
	// The byte form carries no sender, so one left from the earlier content must not remain.
	message->fSender = -1;
	result.fStore = nullptr;
	return B_OK;
}

// Writes the header with two placeholders, then the fields in their stored order, then fills in
// body size and checksum. A message with one int32 field "id" has a body of 4 + 1 + 1 + 2 + 4 + 4
// + 4 = 20 bytes, 40 with the header. FlattenedSize repeats this arithmetic and must change along
// with it.
status_t BPrivate::MessageAccess::Serialize(const BMessage& message, std::string& out)
{
	// Offsets are counted from here, since `out` may already hold other bytes.
	size_t start = out.size();
	PutUInt32(out, B_MESSAGE_FLAT_MAGIC);
	PutUInt32(out, message.what);
	PutUInt32(out, static_cast<uint32>(message._Fields().size()));
	PutUInt32(out, 0);   // body size, filled in below
	PutUInt32(out, 0);   // checksum
	size_t bodyStart = out.size();
	for (const BMessage::Field& field : message._Fields()) {
		PutUInt32(out, field.type);
		out.push_back(static_cast<char>(field.fixedSize ? kFixedSizeFlag : 0));
		// The length has one byte, so B_FIELD_NAME_LENGTH, the limit applied by AddData,
		// AddMessage and Rename, must not exceed 255.
		out.push_back(static_cast<char>(field.name.size()));
		out.append(field.name);
		PutUInt32(out, static_cast<uint32>(field.items.size()));
		if (field.fixedSize) {
			// One size stands for all items of the field; _AddItem and _ReplaceItem refuse an item
			// that differs from the first.
			PutUInt32(out, static_cast<uint32>(field.items.front().size()));
			for (const std::string& item : field.items)
				out.append(item);
		} else {
			for (const std::string& item : field.items) {
				PutUInt32(out, static_cast<uint32>(item.size()));
				out.append(item);
			}
		}
	}
	size_t bodySize = out.size() - bodyStart;
	if (bodySize > kMaximumBodySize) {
		out.resize(start);
		return B_BUFFER_OVERFLOW;
	}
	// Must follow the loop, since both values depend on the finished body.
	PutUInt32At(out, start + 12, static_cast<uint32>(bodySize));
	PutUInt32At(out, start + 16,
		Crc32(reinterpret_cast<const uint8*>(out.data()) + bodyStart, bodySize));
	return B_OK;
}

using BPrivate::MessageAccess;

// The fields shared by a message and its copies. `references` counts the messages that point here
// and starts at 1 for the one that creates it. While it is above 1 the fields must not be changed;
// _EditFields is the way to a store that may be.
struct BMessage::FieldStore {
	std::atomic<int32> references{1};
	std::vector<Field> fields;
};

BMessage::BMessage()
	: what(0)
{
}

BMessage::BMessage(uint32 what)
	: what(what)
{
}

// Costs the same however large the message is: only the pointer is copied and the count raised.
// Relaxed order is enough, because `other` already holds a reference that keeps the store alive.
BMessage::BMessage(const BMessage& other)
	: what(other.what), fStore(other.fStore), fSender(other.fSender)
{
	if (fStore != nullptr)
		fStore->references.fetch_add(1, std::memory_order_relaxed);
}

BMessage& BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		// The new reference is taken before the old one is released. When both messages already
		// share a store used by them alone, its count goes 2, 3, 2.
		if (other.fStore != nullptr)
			other.fStore->references.fetch_add(1, std::memory_order_relaxed);
		_Release();
		what = other.what;
		fStore = other.fStore;
		fSender = other.fSender;
	}
	return *this;
}

BMessage::~BMessage()
{
	_Release();
}

// Gives up this message's reference and leaves it without fields; calling it again does nothing.
void BMessage::_Release()
{
	// fetch_sub answers the count before the subtraction, so 1 means this was the last holder. The
	// acquire and release order makes changes by earlier holders visible before the store is
	// deleted.
	if (fStore != nullptr && fStore->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
		delete fStore;
	fStore = nullptr;
}

// Gives a message without a store one shared empty list, so that readers need no null test.
const std::vector<BMessage::Field>& BMessage::_Fields() const
{
	static const std::vector<Field> kNoFields;
	return fStore != nullptr ? fStore->fields : kNoFields;
}

// The way to the fields for code that changes them: makes a store when there is none and a private
// copy when it is shared. Field pointers obtained before the call may refer to the old store, so
// look fields up again afterwards.
std::vector<BMessage::Field>& BMessage::_EditFields()
{
	if (fStore == nullptr) {
		fStore = new FieldStore;
	} else if (fStore->references.load(std::memory_order_acquire) != 1) {
		// Shared with a copy (perhaps one queued on another thread): change
		// a copy of our own. The acquire above also orders us after the
		// last reader that let go of the store.
		FieldStore* own = new FieldStore;
		// Copies while our reference still holds the old store; releasing first could let another
		// thread delete it.
		own->fields = fStore->fields;
		_Release();
		fStore = own;
	}
	return fStore->fields;
}

// Returns a field that may be changed, in a store that belongs to this message alone. The pointer
// lasts until fields are added or removed.
BMessage::Field* BMessage::_FindField(const char* name)
{
	// Only a field that exists is worth unsharing the store for.
	const BMessage* self = this;
	if (self->_FindField(name) == nullptr)
		return nullptr;
	// Searches again, because the first search may have found the field in the shared store that
	// _EditFields has just left.
	for (Field& field : _EditFields()) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

// Compares names exactly, in stored order; a null name matches nothing.
const BMessage::Field* BMessage::_FindField(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const Field& field : _Fields()) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

// The index counts only fields of the wanted type. With fields a (int32), b (string) and c
// (string), asking for strings at index 1 finds c, while B_ANY_TYPE at index 1 finds b. Null
// outputs are skipped, and on failure none is written.
status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field& field : _Fields()) {
		if (type != B_ANY_TYPE && field.type != type)
			continue;
		if (seen++ == index) {
			// Points into the field's own storage, so it is good only until the message is changed
			// or destroyed.
			if (nameFound != nullptr)
				*nameFound = field.name.c_str();
			if (typeFound != nullptr)
				*typeFound = field.type;
			if (countFound != nullptr)
				*countFound = static_cast<int32>(field.items.size());
			return B_OK;
		}
	}
	// Tells no field of this type at all, which includes an empty message, from an index past the
	// last one.
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
	int32* countFound) const
{
	const char* name = nullptr;
	status_t status = GetInfo(type, index, &name, typeFound, countFound);
	// The cast only fits the older signature. The text must not be written to, since copies of the
	// message may share it.
	if (status == B_OK && nameFound != nullptr)
		*nameFound = const_cast<char*>(name);
	return status;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = static_cast<int32>(field->items.size());
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}

int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : _Fields()) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

// Needs no look at items, because RemoveData erases a field together with its last item.
bool BMessage::IsEmpty() const
{
	return fStore == nullptr || fStore->fields.empty();
}

// Drops the fields only; `what` and the sender stay as they are.
void BMessage::MakeEmpty()
{
	_Release();
}

// The field keeps its place, type and items. A new name already used by another field gives
// B_BAD_VALUE, so names stay unique as _FindField and Parse expect.
status_t BMessage::Rename(const char* oldName, const char* newName)
{
	if (oldName == nullptr || newName == nullptr || *newName == '\0'
		|| std::strlen(newName) > B_FIELD_NAME_LENGTH)
		return B_BAD_VALUE;
	Field* field = _FindField(oldName);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// Must come before the search for the new name, which would find this same field and refuse.
	if (std::strcmp(oldName, newName) == 0)
		return B_OK;
	// `field` stays valid across this call: the first lookup already made the store private, so
	// _EditFields has no reason to copy again.
	if (_FindField(newName) != nullptr)
		return B_BAD_VALUE;
	field->name = newName;
	return B_OK;
}

bool BMessage::IsSystem() const
{
	// Platform codes start with an underscore ('_QRQ').
	return (what >> 24) == '_';
}

namespace {

// Prints a code as four characters when they are all printable, else as hex: 0x5F515251 gives
// '_QRQ' and 1 gives 0x00000001.
void PrintCode(uint32 code)
{
	char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
		static_cast<char>(code >> 8), static_cast<char>(code), '\0'};
	bool printable = true;
	for (int i = 0; i < 4; i++) {
		// isprint is undefined for negative values, which a plain char above 0x7F may be.
		if (!std::isprint(static_cast<unsigned char>(text[i])))
			printable = false;
	}
	if (printable)
		std::printf("'%s'", text);
	else
		std::printf("0x%08" PRIx32, code);
}

}  // namespace

// Prints one line for each item, so a field with three items appears three times with indices 0 to
// 2.
void BMessage::PrintToStream() const
{
	std::printf("BMessage(");
	PrintCode(what);
	std::printf(") {\n");
	for (const Field& field : _Fields()) {
		for (size_t i = 0; i < field.items.size(); i++) {
			const std::string& item = field.items[i];
			std::printf("        %s[%zu], type = ", field.name.c_str(), i);
			PrintCode(field.type);
			std::printf(", size = %zu: ", item.size());
			// The argument only supplies the type; its value is overwritten with the item's bytes.
			// It copies sizeof(value) bytes unchecked, so use it only for types with a size in
			// FixedSizeOf.
			auto as = [&item](auto value) {
				std::memcpy(&value, item.data(), sizeof(value));
				return value;
			};
			switch (field.type) {
				case B_BOOL_TYPE: std::printf("%s", item[0] != 0 ? "true" : "false"); break;
				case B_INT8_TYPE: std::printf("%d", as(int8())); break;
				case B_INT16_TYPE: std::printf("%d", as(int16())); break;
				case B_INT32_TYPE: std::printf("%" PRId32, as(int32())); break;
				case B_INT64_TYPE: std::printf("%" PRId64, as(int64())); break;
				case B_UINT32_TYPE: std::printf("%" PRIu32, as(uint32())); break;
				case B_FLOAT_TYPE: std::printf("%g", as(float())); break;
				case B_DOUBLE_TYPE: std::printf("%g", as(double())); break;
				case B_STRING_TYPE: std::printf("\"%s\"", item.c_str()); break;
				case B_POINTER_TYPE: std::printf("%p", as(static_cast<void*>(nullptr))); break;
				case B_POINT_TYPE: {
					BPoint point = as(BPoint());
					std::printf("(%.1f, %.1f)", point.x, point.y);
					break;
				}
				case B_RECT_TYPE: {
					BRect rect = as(BRect());
					std::printf("(%.1f, %.1f, %.1f, %.1f)", rect.left, rect.top, rect.right,
						rect.bottom);
					break;
				}
				case B_MESSAGE_TYPE: {
					BMessage nested;
					// This form of Unflatten drops pointer fields, so those of a nested message
					// are not listed. The inner print is not indented further.
					if (nested.Unflatten(item.data(), item.size()) == B_OK) {
						std::printf("\n");
						nested.PrintToStream();
					}
					break;
				}
				default: std::printf("(%zu bytes)", item.size()); break;
			}
			std::printf("\n");
		}
	}
	std::printf("}\n");
}

// Adds up what Serialize would write, without writing it. One int32 field "id" gives 20 + 12 for
// the field head, 4 for the shared item size and 4 for the item, so 40. The limit on the body size
// is not applied here.
ssize_t BMessage::FlattenedSize() const
{
	size_t size = kHeaderSize;
	for (const Field& field : _Fields()) {
		size += 4 + 1 + 1 + field.name.size() + 4;
		if (field.fixedSize)
			size += 4;
		for (const std::string& item : field.items)
			size += item.size() + (field.fixedSize ? 0 : 4);
	}
	return static_cast<ssize_t>(size);
}

// Builds the bytes in a string first, so a buffer that is too small gets nothing written to it. A
// larger buffer is fine; the bytes behind the message are left alone.
status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	std::string out;
	out.reserve(static_cast<size_t>(FlattenedSize()));
	status_t status = MessageAccess::Serialize(*this, out);
	if (status != B_OK)
		return status;
	if (out.size() > static_cast<size_t>(size))
		return B_BUFFER_OVERFLOW;
	std::memcpy(buffer, out.data(), out.size());
	return B_OK;
}

// Once the message has been serialized, `size` reports the bytes written even when the stream
// fails part way. On an earlier error it is not set.
status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	std::string out;
	out.reserve(static_cast<size_t>(FlattenedSize()));
	status_t status = MessageAccess::Serialize(*this, out);
	if (status != B_OK)
		return status;
	size_t written = 0;
	status = stream->WriteExactly(out.data(), out.size(), &written);
	if (size != nullptr)
		*size = static_cast<ssize_t>(written);
	return status;
}

// Treats the bytes as coming from outside: pointer fields are left out at every depth. FindMessage
// takes the other path, which keeps them.
status_t BMessage::Unflatten(const char* buffer, size_t size)
{
	return MessageAccess::Unflatten(this, buffer, size, MessageAccess::kDropPointers);
}

// Reads the header, then exactly as many bytes as it announces, so whatever follows the message is
// still in the stream. This message changes only after everything has arrived and passed Parse.
status_t BMessage::Unflatten(BDataIO* stream)
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	std::string bytes(kHeaderSize, '\0');
	status_t status = stream->ReadExactly(bytes.data(), kHeaderSize);
	if (status != B_OK)
		return status == B_BAD_DATA ? B_BAD_DATA : status;
	// A quick look at two header values, enough to know how much to read; Parse checks them again
	// with the rest.
	uint32 magic, bodySize;
	std::memcpy(&magic, bytes.data(), 4);
	std::memcpy(&bodySize, bytes.data() + 12, 4);
	if (magic != B_MESSAGE_FLAT_MAGIC || bodySize > kMaximumBodySize)
		return B_BAD_DATA;
	size_t left = bodySize;
	// A body of 150000 bytes arrives in steps of 65536, 65536 and 18928.
	while (left > 0) {
		size_t step = left < kReadStep ? left : kReadStep;
		size_t have = bytes.size();
		bytes.resize(have + step);
		// The address is taken after the resize, which may have moved the string's memory.
		status = stream->ReadExactly(bytes.data() + have, step);
		if (status != B_OK)
			return status == B_BAD_DATA ? B_BAD_DATA : status;
		left -= step;
	}
	return Unflatten(bytes.data(), bytes.size());
}

// Appends one item to the field `name`, creating the field when needed. `isFixedSize` counts only
// for types without a rule of their own; listed types override it. Two bytes given as B_INT32_TYPE
// are refused, because that type takes four.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 count)
{
	if (name == nullptr || *name == '\0' || std::strlen(name) > B_FIELD_NAME_LENGTH
		|| numBytes < 0 || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	if (static_cast<uint64>(numBytes) > kMaximumBodySize)
		return B_BAD_VALUE;
	size_t size = static_cast<size_t>(numBytes);
	size_t knownSize = FixedSizeOf(type);
	if (knownSize != 0) {
		if (size != knownSize)
			return B_BAD_VALUE;
		isFixedSize = true;
	} else if (IsVariableType(type)) {
		isFixedSize = false;
	}
	// Parse refuses a fixed item size of 0, so such a field could be written but not read back.
	if (isFixedSize && size == 0)
		return B_BAD_VALUE;

	std::string item(static_cast<const char*>(data), size);
	// Three bytes "abc" become four with the terminator; data that already ends with NUL is kept
	// as it is. No data at all becomes an empty string.
	if (IsStringType(type) && (item.empty() || item.back() != '\0'))
		item.push_back('\0');
	// The caller's bytes may come from anywhere, so they must be a whole valid message and lose
	// their pointer fields.
	if (type == B_MESSAGE_TYPE && MessageAccess::CleanForeignNested(item) != B_OK)
		return B_BAD_VALUE;
	return _AddItem(name, type, isFixedSize, std::move(item));
}

// The common end of AddData and AddMessage, which have already checked name and item. The first
// item fixes the field's type and kind, and for fixed-size fields the item size too; later items
// must match. On a mismatch nothing is added.
status_t BMessage::_AddItem(const char* name, type_code type, bool isFixedSize,
	std::string&& item)
{
	Field* field = _FindField(name);
	if (field == nullptr) {
		// A new field is put last, so fields keep the order in which they were first added.
		std::vector<Field>& fields = _EditFields();
		fields.push_back(Field{name, type, isFixedSize, {}});
		field = &fields.back();
	} else {
		if (field->type != type)
			return B_BAD_TYPE;
		if (field->fixedSize && field->items.front().size() != item.size())
			return B_BAD_VALUE;
	}
	field->items.push_back(std::move(item));
	return B_OK;
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	return AddData(name, B_RECT_TYPE, &rect, sizeof(rect));
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	return AddData(name, B_POINT_TYPE, &point, sizeof(point));
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The + 1 counts the terminator, which is part of the stored item.
	return AddData(name, B_STRING_TYPE, string, static_cast<ssize_t>(std::strlen(string) + 1),
		false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
	return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1, false);
}

status_t BMessage::AddInt8(const char* name, int8 value)
{
	return AddData(name, B_INT8_TYPE, &value, sizeof(value));
}

status_t BMessage::AddUInt8(const char* name, uint8 value)
{
	return AddData(name, B_UINT8_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt16(const char* name, int16 value)
{
	return AddData(name, B_INT16_TYPE, &value, sizeof(value));
}

status_t BMessage::AddUInt16(const char* name, uint16 value)
{
	return AddData(name, B_UINT16_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
	return AddData(name, B_INT32_TYPE, &value, sizeof(value));
}

status_t BMessage::AddUInt32(const char* name, uint32 value)
{
	return AddData(name, B_UINT32_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
	return AddData(name, B_INT64_TYPE, &value, sizeof(value));
}

status_t BMessage::AddUInt64(const char* name, uint64 value)
{
	return AddData(name, B_UINT64_TYPE, &value, sizeof(value));
}

status_t BMessage::AddBool(const char* name, bool value)
{
	// Stores exactly 0 or 1 in one byte, independent of how the compiler represents bool.
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, sizeof(byte));
}

status_t BMessage::AddFloat(const char* name, float value)
{
	return AddData(name, B_FLOAT_TYPE, &value, sizeof(value));
}

status_t BMessage::AddDouble(const char* name, double value)
{
	return AddData(name, B_DOUBLE_TYPE, &value, sizeof(value));
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// Passes the address of the parameter, so the item holds the pointer value itself. What it
	// points to is neither copied nor owned.
	return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

namespace {

void MessengerToBytes(team_id team, int32 looper, int32 handler, char* bytes)
{
	// The fourth value only fills the item up to 16 bytes; FindMessenger ignores it.
	int32 values[4] = {team, looper, handler, 0};
	std::memcpy(bytes, values, kMessengerFlatSize);
}

}  // namespace

status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger)
{
	char bytes[kMessengerFlatSize];
	MessengerToBytes(messenger.fTeam, messenger.fLooperToken, messenger.fHandlerToken, bytes);
	return AddData(name, B_MESSENGER_TYPE, bytes, sizeof(bytes));
}

// Stores a flattened snapshot, so later changes to `message` do not show in the stored copy. It is
// serialized before any field is touched, so a message can even be added to itself.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (name == nullptr || *name == '\0' || std::strlen(name) > B_FIELD_NAME_LENGTH)
		return B_BAD_VALUE;
	std::string out;
	status_t status = MessageAccess::Serialize(*message, out);
	if (status != B_OK)
		return status;
	// Made by this process: its pointers stay (FindMessage gives them back).
	return _AddItem(name, B_MESSAGE_TYPE, false, std::move(out));
}

// Later items move down by one: after removing index 1 from a, b, c, index 1 is c. Removing the
// last remaining item removes the field as well.
status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr || index < 0)
		return B_BAD_VALUE;
	// The read-only search lets a failing call return without copying a shared store.
	const Field* found = static_cast<const BMessage*>(this)->_FindField(name);
	if (found == nullptr)
		return B_NAME_NOT_FOUND;
	if (static_cast<size_t>(index) >= found->items.size())
		return B_BAD_INDEX;
	// `found` may refer to the store left behind here, so the field is searched again instead of
	// being used through it.
	std::vector<Field>& fields = _EditFields();
	for (auto field = fields.begin(); field != fields.end(); ++field) {
		if (field->name != name)
			continue;
		field->items.erase(field->items.begin() + index);
		// Erasing invalidates the iterator, so the function must return right after it.
		if (field->items.empty())
			fields.erase(field);
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	if (static_cast<const BMessage*>(this)->_FindField(name) == nullptr)
		return B_NAME_NOT_FOUND;
	// As in RemoveData, the store is made private only once the field is known to exist.
	std::vector<Field>& fields = _EditFields();
	for (auto field = fields.begin(); field != fields.end(); ++field) {
		if (field->name == name) {
			fields.erase(field);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

// The lookup shared by the Find and Has calls. Its status tells the reason: B_NAME_NOT_FOUND for
// no such field, B_BAD_TYPE for another type, B_BAD_INDEX for a negative index or one past the
// end. `item` is written only on success and points into the message.
status_t BMessage::_FindItem(const char* name, type_code type, int32 index,
	const std::string** item) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	if (index < 0)
		return B_BAD_INDEX;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// The type must match exactly, with no conversion: an int32 field is not found by FindInt64.
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (static_cast<size_t>(index) >= field->items.size())
		return B_BAD_INDEX;
	*item = &field->items[static_cast<size_t>(index)];
	return B_OK;
}

// Copies a fixed-size item out into `value`, which stays untouched on failure. T must have exactly
// the stored size.
template <typename T>
status_t BMessage::_FindValue(const char* name, type_code type, int32 index, T* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const std::string* item = nullptr;
	status_t status = _FindItem(name, type, index, &item);
	if (status != B_OK)
		return status;
	if (item->size() != sizeof(T))
		return B_BAD_DATA;
	std::memcpy(static_cast<void*>(value), item->data(), sizeof(T));
	return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

// Hands out a pointer into the message without copying. It is valid until the message is changed
// or destroyed. B_ANY_TYPE accepts whatever type the field has.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	const std::string* item = nullptr;
	status_t status = _FindItem(name, type, index, &item);
	if (status != B_OK)
		return status;
	*data = item->data();
	if (numBytes != nullptr)
		*numBytes = static_cast<ssize_t>(item->size());
	return B_OK;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
	return _FindValue(name, B_RECT_TYPE, 0, rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	return _FindValue(name, B_RECT_TYPE, index, rect);
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
	return _FindValue(name, B_POINT_TYPE, 0, point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	return _FindValue(name, B_POINT_TYPE, index, point);
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

// The text still belongs to the message; the BString form below copies it and so outlives the
// message.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const std::string* item = nullptr;
	status_t status = _FindItem(name, B_STRING_TYPE, index, &item);
	if (status != B_OK)
		return status;
	*string = item->c_str();
	return B_OK;
}

status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const char* text = nullptr;
	status_t status = FindString(name, index, &text);
	if (status != B_OK)
		return status;
	string->SetTo(text);
	return B_OK;
}

status_t BMessage::FindInt8(const char* name, int8* value) const
{
	return _FindValue(name, B_INT8_TYPE, 0, value);
}

status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const
{
	return _FindValue(name, B_INT8_TYPE, index, value);
}

status_t BMessage::FindUInt8(const char* name, uint8* value) const
{
	return _FindValue(name, B_UINT8_TYPE, 0, value);
}

status_t BMessage::FindUInt8(const char* name, int32 index, uint8* value) const
{
	return _FindValue(name, B_UINT8_TYPE, index, value);
}

status_t BMessage::FindInt16(const char* name, int16* value) const
{
	return _FindValue(name, B_INT16_TYPE, 0, value);
}

status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const
{
	return _FindValue(name, B_INT16_TYPE, index, value);
}

status_t BMessage::FindUInt16(const char* name, uint16* value) const
{
	return _FindValue(name, B_UINT16_TYPE, 0, value);
}

status_t BMessage::FindUInt16(const char* name, int32 index, uint16* value) const
{
	return _FindValue(name, B_UINT16_TYPE, index, value);
}

status_t BMessage::FindInt32(const char* name, int32* value) const
{
	return _FindValue(name, B_INT32_TYPE, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return _FindValue(name, B_INT32_TYPE, index, value);
}

status_t BMessage::FindUInt32(const char* name, uint32* value) const
{
	return _FindValue(name, B_UINT32_TYPE, 0, value);
}

status_t BMessage::FindUInt32(const char* name, int32 index, uint32* value) const
{
	return _FindValue(name, B_UINT32_TYPE, index, value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const
{
	return _FindValue(name, B_INT64_TYPE, 0, value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
	return _FindValue(name, B_INT64_TYPE, index, value);
}

status_t BMessage::FindUInt64(const char* name, uint64* value) const
{
	return _FindValue(name, B_UINT64_TYPE, 0, value);
}

status_t BMessage::FindUInt64(const char* name, int32 index, uint64* value) const
{
	return _FindValue(name, B_UINT64_TYPE, index, value);
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	// Read as a byte because stored data may hold values other than 0 and 1, which must not be
	// copied into a bool. Anything but 0 counts as true.
	uint8 byte = 0;
	status_t status = _FindValue(name, B_BOOL_TYPE, index, &byte);
	if (status == B_OK)
		*value = byte != 0;
	return status;
}

status_t BMessage::FindFloat(const char* name, float* value) const
{
	return _FindValue(name, B_FLOAT_TYPE, 0, value);
}

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
	return _FindValue(name, B_FLOAT_TYPE, index, value);
}

status_t BMessage::FindDouble(const char* name, double* value) const
{
	return _FindValue(name, B_DOUBLE_TYPE, 0, value);
}

status_t BMessage::FindDouble(const char* name, int32 index, double* value) const
{
	return _FindValue(name, B_DOUBLE_TYPE, index, value);
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	// Gives back the stored address only; whether the object still exists is for the caller to
	// know.
	return _FindValue(name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	return _FindValue(name, B_POINTER_TYPE, index, pointer);
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
	return FindMessenger(name, 0, messenger);
}

// Restores the three identifiers as they were stored and does not check whether their target still
// exists.
status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
	if (messenger == nullptr)
		return B_BAD_VALUE;
	const std::string* item = nullptr;
	status_t status = _FindItem(name, B_MESSENGER_TYPE, index, &item);
	if (status != B_OK)
		return status;
	int32 values[4];
	// No length test is needed: AddData, ReplaceData and Parse keep messenger items at 16 bytes.
	std::memcpy(values, item->data(), kMessengerFlatSize);
	messenger->fTeam = values[0];
	messenger->fLooperToken = values[1];
	messenger->fHandlerToken = values[2];
	return B_OK;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

// Rebuilds a separate message from the nested bytes, so changing it does not change the stored
// one; ReplaceMessage puts it back.
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const std::string* item = nullptr;
	status_t status = _FindItem(name, B_MESSAGE_TYPE, index, &item);
	if (status != B_OK)
		return status;
	// Nested bytes were either stored by this process (AddMessage) or have
	// lost their pointer fields on the way in (Unflatten, AddData).
	return MessageAccess::Unflatten(message, item->data(), item->size(),
		MessageAccess::kKeepPointers);
}

// The Get calls hide the reason for a failure: a missing field and a field of another type both
// give the default. They rely on the Find calls leaving `value` alone when they fail.
bool BMessage::GetBool(const char* name, bool defaultValue) const
{
	bool value = defaultValue;
	FindBool(name, &value);
	return value;
}

int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	int32 value = defaultValue;
	FindInt32(name, &value);
	return value;
}

int64 BMessage::GetInt64(const char* name, int64 defaultValue) const
{
	int64 value = defaultValue;
	FindInt64(name, &value);
	return value;
}

float BMessage::GetFloat(const char* name, float defaultValue) const
{
	float value = defaultValue;
	FindFloat(name, &value);
	return value;
}

// The result points either into this message or to the caller's default, so it must not be freed,
// nor used after the message changes.
const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value = defaultValue;
	FindString(name, &value);
	return value;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data,
	ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

// Changes an existing item and never adds one: an absent field gives B_NAME_NOT_FOUND. Strings get
// a missing terminator just as in AddData.
status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	if (name == nullptr || numBytes < 0 || (data == nullptr && numBytes > 0)
		|| type == B_ANY_TYPE || static_cast<uint64>(numBytes) > kMaximumBodySize)
		return B_BAD_VALUE;
	std::string item(static_cast<const char*>(data), static_cast<size_t>(numBytes));
	if (IsStringType(type) && (item.empty() || item.back() != '\0'))
		item.push_back('\0');
	return _ReplaceItem(name, type, index, std::move(item), true);
}

// The common end of the Replace calls. `foreignNested` is true for bytes handed to ReplaceData,
// which are checked and stripped of pointer fields, and false for those ReplaceMessage has just
// serialized itself. The old item stays when a check fails.
status_t BMessage::_ReplaceItem(const char* name, type_code type, int32 index,
	std::string&& item, bool foreignNested)
{
	if (index < 0)
		return B_BAD_INDEX;
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (static_cast<size_t>(index) >= field->items.size())
		return B_BAD_INDEX;
	// The existing items set the size, so no look at FixedSizeOf is needed. Even a field with a
	// single item cannot change its size this way.
	if (field->fixedSize && item.size() != field->items.front().size())
		return B_BAD_VALUE;
	if (type == B_MESSAGE_TYPE && foreignNested
		&& MessageAccess::CleanForeignNested(item) != B_OK)
		return B_BAD_VALUE;
	field->items[static_cast<size_t>(index)] = std::move(item);
	return B_OK;
}

// Passes the value's own bytes on, so T must have the size stored for `type`; otherwise
// _ReplaceItem answers B_BAD_VALUE.
template <typename T>
status_t BMessage::_ReplaceValue(const char* name, type_code type, int32 index, const T& value)
{
	return ReplaceData(name, type, index, &value, sizeof(T));
}

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
	// The forms without an index replace the first item and leave the others of the field as they
	// are.
	return _ReplaceValue(name, B_RECT_TYPE, 0, rect);
}

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
	return _ReplaceValue(name, B_RECT_TYPE, index, rect);
}

status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
	return _ReplaceValue(name, B_POINT_TYPE, 0, point);
}

status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
	return _ReplaceValue(name, B_POINT_TYPE, index, point);
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The new text may be longer or shorter than the old, since strings are not fixed-size items.
	return ReplaceData(name, B_STRING_TYPE, index, string,
		static_cast<ssize_t>(std::strlen(string) + 1));
}

status_t BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
	return ReplaceData(name, B_STRING_TYPE, index, string.String(), string.Length() + 1);
}

status_t BMessage::ReplaceInt8(const char* name, int8 value)
{
	return _ReplaceValue(name, B_INT8_TYPE, 0, value);
}

status_t BMessage::ReplaceInt8(const char* name, int32 index, int8 value)
{
	return _ReplaceValue(name, B_INT8_TYPE, index, value);
}

status_t BMessage::ReplaceUInt8(const char* name, uint8 value)
{
	return _ReplaceValue(name, B_UINT8_TYPE, 0, value);
}

status_t BMessage::ReplaceUInt8(const char* name, int32 index, uint8 value)
{
	return _ReplaceValue(name, B_UINT8_TYPE, index, value);
}

status_t BMessage::ReplaceInt16(const char* name, int16 value)
{
	return _ReplaceValue(name, B_INT16_TYPE, 0, value);
}

status_t BMessage::ReplaceInt16(const char* name, int32 index, int16 value)
{
	return _ReplaceValue(name, B_INT16_TYPE, index, value);
}

status_t BMessage::ReplaceUInt16(const char* name, uint16 value)
{
	return _ReplaceValue(name, B_UINT16_TYPE, 0, value);
}

status_t BMessage::ReplaceUInt16(const char* name, int32 index, uint16 value)
{
	return _ReplaceValue(name, B_UINT16_TYPE, index, value);
}

status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, 0, value);
}

status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, index, value);
}

status_t BMessage::ReplaceUInt32(const char* name, uint32 value)
{
	return _ReplaceValue(name, B_UINT32_TYPE, 0, value);
}

status_t BMessage::ReplaceUInt32(const char* name, int32 index, uint32 value)
{
	return _ReplaceValue(name, B_UINT32_TYPE, index, value);
}

status_t BMessage::ReplaceInt64(const char* name, int64 value)
{
	return _ReplaceValue(name, B_INT64_TYPE, 0, value);
}

status_t BMessage::ReplaceInt64(const char* name, int32 index, int64 value)
{
	return _ReplaceValue(name, B_INT64_TYPE, index, value);
}

status_t BMessage::ReplaceUInt64(const char* name, uint64 value)
{
	return _ReplaceValue(name, B_UINT64_TYPE, 0, value);
}

status_t BMessage::ReplaceUInt64(const char* name, int32 index, uint64 value)
{
	return _ReplaceValue(name, B_UINT64_TYPE, index, value);
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	// Converted to one byte as in AddBool, so FindBool reads back what was put in.
	uint8 byte = value ? 1 : 0;
	return _ReplaceValue(name, B_BOOL_TYPE, index, byte);
}

status_t BMessage::ReplaceFloat(const char* name, float value)
{
	return _ReplaceValue(name, B_FLOAT_TYPE, 0, value);
}

status_t BMessage::ReplaceFloat(const char* name, int32 index, float value)
{
	return _ReplaceValue(name, B_FLOAT_TYPE, index, value);
}

status_t BMessage::ReplaceDouble(const char* name, double value)
{
	return _ReplaceValue(name, B_DOUBLE_TYPE, 0, value);
}

status_t BMessage::ReplaceDouble(const char* name, int32 index, double value)
{
	return _ReplaceValue(name, B_DOUBLE_TYPE, index, value);
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	// T is a pointer here, so the stored bytes are the address, as with AddPointer.
	return _ReplaceValue(name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	return _ReplaceValue(name, B_POINTER_TYPE, index, pointer);
}

status_t BMessage::ReplaceMessenger(const char* name, const BMessenger& messenger)
{
	return ReplaceMessenger(name, 0, messenger);
}

status_t BMessage::ReplaceMessenger(const char* name, int32 index, const BMessenger& messenger)
{
	char bytes[kMessengerFlatSize];
	// Uses the same layout as AddMessenger, which FindMessenger expects.
	MessengerToBytes(messenger.fTeam, messenger.fLooperToken, messenger.fHandlerToken, bytes);
	return ReplaceData(name, B_MESSENGER_TYPE, index, bytes, sizeof(bytes));
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

// Like AddMessage, stores a snapshot taken before this message is touched, and keeps its pointer
// fields.
status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (name == nullptr)
		return B_BAD_VALUE;
	std::string out;
	status_t status = MessageAccess::Serialize(*message, out);
	if (status != B_OK)
		return status;
	// Made by this process: its pointers stay (FindMessage gives them back).
	return _ReplaceItem(name, B_MESSAGE_TYPE, index, std::move(out), false);
}

// True only when name, type and index all fit. A null name or a negative index gives false, and
// B_ANY_TYPE asks for an item of whatever type.
bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const std::string* item = nullptr;
	return _FindItem(name, type, index, &item) == B_OK;
}

bool BMessage::HasRect(const char* name, int32 index) const
{
	// The typed forms ask for exactly one type, so a field of the same name but another type
	// counts as absent.
	return HasData(name, B_RECT_TYPE, index);
}

bool BMessage::HasPoint(const char* name, int32 index) const
{
	return HasData(name, B_POINT_TYPE, index);
}

bool BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}

bool BMessage::HasInt8(const char* name, int32 index) const
{
	return HasData(name, B_INT8_TYPE, index);
}

bool BMessage::HasInt16(const char* name, int32 index) const
{
	return HasData(name, B_INT16_TYPE, index);
}

bool BMessage::HasInt32(const char* name, int32 index) const
{
	return HasData(name, B_INT32_TYPE, index);
}

bool BMessage::HasInt64(const char* name, int32 index) const
{
	return HasData(name, B_INT64_TYPE, index);
}

bool BMessage::HasBool(const char* name, int32 index) const
{
	return HasData(name, B_BOOL_TYPE, index);
}

bool BMessage::HasFloat(const char* name, int32 index) const
{
	return HasData(name, B_FLOAT_TYPE, index);
}

bool BMessage::HasDouble(const char* name, int32 index) const
{
	return HasData(name, B_DOUBLE_TYPE, index);
}

bool BMessage::HasPointer(const char* name, int32 index) const
{
	return HasData(name, B_POINTER_TYPE, index);
}

bool BMessage::HasMessenger(const char* name, int32 index) const
{
	return HasData(name, B_MESSENGER_TYPE, index);
}

bool BMessage::HasMessage(const char* name, int32 index) const
{
	// Looks only for the item; the nested bytes are not parsed here.
	return HasData(name, B_MESSAGE_TYPE, index);
}
