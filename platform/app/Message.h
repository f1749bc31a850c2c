#pragma once

// BMessage: a command code (`what`) and named fields, each holding one or
// more values of one type. Messages are what loopers post to each other and,
// flattened, what the settings files and resources store.
//
// Rules every reader relies on:
// - A Find... of an absent name, of a name holding another type or of an
//   index past the end returns an error (B_NAME_NOT_FOUND, B_BAD_TYPE,
//   B_BAD_INDEX) and leaves the destination untouched, so readers preset
//   their variables.
// - Add... to a name that exists with another type fails with B_BAD_TYPE.
// - Pointers handed out by FindData/FindString point into the message and
//   stay valid until the message is changed or deleted.
//
// The byte form (Flatten/Unflatten) is OwlTalk's own, little-endian:
//   header  magic 'OTMF' (uint32), what (uint32), field count (uint32),
//           body size (uint32), CRC-32 of the body (uint32)
//   body    per field: type (uint32), flags (uint8, bit 0 = fixed size),
//           name length (uint8, 1..255), name bytes (no NUL), value count
//           (uint32); then for a fixed-size field one item size (uint32) and
//           the values back to back; otherwise each value as size (uint32)
//           and bytes.
// Unflatten checks the magic, every length and count against the bytes
// actually present, the checksum, the sizes of the known types, that strings
// end in NUL and that nested messages are themselves well formed; anything
// else fails with B_BAD_DATA and leaves
// the message as it was.
//
// Pointer fields: bytes come from files and sockets, where a pointer means
// nothing, so Unflatten leaves pointer fields out, in nested messages too,
// and keeps every other field (a damaged settings file still loads its
// keys; FindPointer never sees an address from outside). The same goes for
// nested message bytes handed to AddData/ReplaceData. Within the process
// pointers stay: copies keep them, and a message nested with AddMessage or
// ReplaceMessage gives them back through FindMessage.
//
// Not thread-safe: one owner at a time. Posting copies the message, so the
// sender keeps (and deletes) its own; copies are cheap (they share their
// fields until one of them changes).

#include <SupportDefs.h>
#include <TypeConstants.h>

#include <memory>
#include <string>
#include <vector>

class BDataIO;
class BMessenger;
class BPoint;
class BRect;
class BString;
class BLooper;
class BMessageQueue;

namespace BPrivate {
class MessageAccess;
struct MessageRouting;
}

enum {
	// A flattened message's first four bytes.
	B_MESSAGE_FLAT_MAGIC = 'OTMF',
};

// Room for a field name, not counting the NUL.
constexpr int32 B_FIELD_NAME_LENGTH = 255;

class BMessage {
public:
	uint32 what;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	// Fields
	// The index-th field (in the order added) holding `type` (B_ANY_TYPE:
	// any); B_BAD_TYPE when there are no such fields, B_BAD_INDEX when index
	// is past them.
	status_t GetInfo(type_code type, int32 index, const char** nameFound,
		type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(type_code type, int32 index, char** nameFound,
		type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	void MakeEmpty();
	status_t Rename(const char* oldName, const char* newName);

	// Messages here are only ever posted: none is dropped by a user, none is
	// waiting for a reply.
	bool WasDropped() const { return false; }
	bool IsSourceWaiting() const { return false; }
	bool IsReply() const { return false; }
	bool IsSystem() const;

	// Writes the code and every field to standard output, for debugging.
	void PrintToStream() const;

	// Byte form
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	// Reads one message from the first `size` bytes of buffer; bytes after
	// the message are ignored.
	status_t Unflatten(const char* buffer, size_t size);
	// Reads exactly one message from the stream, so that several can follow
	// each other in one file or socket.
	status_t Unflatten(BDataIO* stream);

	// Adding. Each appends one value to the named field, creating it.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);
	status_t AddRect(const char* name, BRect rect);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const BString& string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	// Only meaningful inside this process; never follow a pointer that came
	// from outside it.
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddMessenger(const char* name, const BMessenger& messenger);
	status_t AddMessage(const char* name, const BMessage* message);

	// Removing
	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);

	// Finding. The forms without an index read value 0.
	status_t FindData(const char* name, type_code type, const void** data,
		ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, BString* string) const;
	status_t FindString(const char* name, int32 index, BString* string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindMessenger(const char* name, BMessenger* messenger) const;
	status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;

	// Value 0 of a field, or `defaultValue` when it is absent or of another
	// type.
	bool GetBool(const char* name, bool defaultValue = false) const;
	int32 GetInt32(const char* name, int32 defaultValue) const;
	int64 GetInt64(const char* name, int64 defaultValue) const;
	float GetFloat(const char* name, float defaultValue) const;
	const char* GetString(const char* name, const char* defaultValue = nullptr) const;

	// Replacing value `index` (0 when not given) of an existing field; the
	// field must exist and hold the type (B_NAME_NOT_FOUND, B_BAD_TYPE,
	// B_BAD_INDEX otherwise).
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);
	status_t ReplaceRect(const char* name, BRect rect);
	status_t ReplaceRect(const char* name, int32 index, BRect rect);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplacePoint(const char* name, int32 index, BPoint point);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceString(const char* name, const BString& string);
	status_t ReplaceString(const char* name, int32 index, const BString& string);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt8(const char* name, int32 index, int8 value);
	status_t ReplaceUInt8(const char* name, uint8 value);
	status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt16(const char* name, int32 index, int16 value);
	status_t ReplaceUInt16(const char* name, uint16 value);
	status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceUInt32(const char* name, uint32 value);
	status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceInt64(const char* name, int32 index, int64 value);
	status_t ReplaceUInt64(const char* name, uint64 value);
	status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceFloat(const char* name, int32 index, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceDouble(const char* name, int32 index, double value);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplacePointer(const char* name, int32 index, const void* pointer);
	status_t ReplaceMessenger(const char* name, const BMessenger& messenger);
	status_t ReplaceMessenger(const char* name, int32 index, const BMessenger& messenger);
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);

	// Presence of value `index` with the type (B_ANY_TYPE: any).
	bool HasData(const char* name, type_code type, int32 index = 0) const;
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt8(const char* name, int32 index = 0) const;
	bool HasInt16(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasFloat(const char* name, int32 index = 0) const;
	bool HasDouble(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;
	bool HasMessenger(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;

private:
	friend class BLooper;
	friend class BMessageQueue;
	friend class BPrivate::MessageAccess;
	friend struct BPrivate::MessageRouting;

	struct Field {
		std::string name;
		type_code type;
		bool fixedSize;
		std::vector<std::string> items;
	};

	// Copies share one store of fields until one of them changes it.
	struct FieldStore;
	const std::vector<Field>& _Fields() const;
	std::vector<Field>& _EditFields();
	void _Release();

	Field* _FindField(const char* name);
	const Field* _FindField(const char* name) const;
	status_t _FindItem(const char* name, type_code type, int32 index,
		const std::string** item) const;
	template <typename T>
	status_t _FindValue(const char* name, type_code type, int32 index, T* value) const;
	template <typename T>
	status_t _ReplaceValue(const char* name, type_code type, int32 index, const T& value);
	status_t _AddItem(const char* name, type_code type, bool isFixedSize, std::string&& item);
	status_t _ReplaceItem(const char* name, type_code type, int32 index, std::string&& item,
		bool foreignNested);

	FieldStore* fStore = nullptr;

	// Routing, filled in when the message is queued; never flattened.
	int32 fTargetToken = -1;
	bool fPreferredTarget = true;
	BMessage* fQueueNext = nullptr;
	// The process the message came from, when it came from another one: set
	// by the connection it arrived on, from the kernel's word on the peer
	// (BPrivate::sender_of); -1 for a message made here. Kept by copies,
	// never flattened, reset by Unflatten.
	team_id fSender = -1;
};
