// BMessage fields, lookups and the flattened byte form, including damaged
// and hostile input.

#include <DataIO.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks that BMessage gives back the fields put into it, reports failed lookups and edits without
// side effects, and survives flattening to memory and to a stream. Flat produces genuine bytes,
// which tests compare, cut short or damage one bit at a time. Forge instead wraps a handwritten
// body in a header whose size and checksum match, so a refusal has to come from parsing the
// fields. Two parameterised suites run one check over a table, with a row per field type and a row
// per malformed body. Pointer fields have their own tests, since copying keeps them and reading
// from bytes does not.
std::string Flat(const BMessage& message)
{
	std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
	EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	return bytes;
}

// Overwrites four bytes in place, in the machine's own byte order. The string must already reach
// offset + 4, because memcpy does not grow it.
void PutUInt32(std::string& bytes, size_t offset, uint32 value)
{
	std::memcpy(&bytes[offset], &value, 4);
}

// Copying through memcpy works at any offset, where reading through a cast pointer would need
// aligned data. The caller must make sure four bytes exist there.
uint32 GetUInt32(const std::string& bytes, size_t offset)
{
	uint32 value;
	std::memcpy(&value, bytes.data() + offset, 4);
	return value;
}

// CRC-32 (IEEE), the checksum the header carries; for forging bodies that
// must get past it.
uint32 Crc32(const char* data, size_t size)
{
	uint32 crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; i++) {
		// The cast to uint8 matters where char is signed: byte 0xFF would otherwise widen to
		// 0xFFFFFFFF and disturb the upper 24 bits of the running value.
		crc ^= static_cast<uint8>(data[i]);
		// Handles the byte one bit at a time, lowest bit first: the bit shifted out decides
		// whether the polynomial is mixed in.
		for (int bit = 0; bit < 8; bit++)
			crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
	}
	return crc ^ 0xFFFFFFFFu;
}

// Builds a message from a header and a hand-written body with a correct
// checksum and size, as a hostile writer would.
std::string Forge(uint32 fieldCount, const std::string& body)
{
	// The header is five 32-bit words: magic at 0, `what` at 4, field count at 8, body size at 12
	// and the body's checksum at 16. The checksum covers the body alone, so a false field count
	// passes it and has to be caught while parsing.
	std::string bytes(20, '\0');
	PutUInt32(bytes, 0, B_MESSAGE_FLAT_MAGIC);
	PutUInt32(bytes, 4, 'evil');
	PutUInt32(bytes, 8, fieldCount);
	PutUInt32(bytes, 12, static_cast<uint32>(body.size()));
	PutUInt32(bytes, 16, Crc32(body.data(), body.size()));
	return bytes + body;
}

std::string U32(uint32 value)
{
	// The explicit length of 4 keeps zero bytes; built as a C string, a value such as 1 would be
	// cut at its first zero byte.
	return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Writes the part that starts each field: type (4 bytes), a flag byte, a name length byte, the
// name without a terminator, and the value count (4 bytes). For the name "a" that is 4 + 1 + 1 + 1
// + 4 = 11 bytes. The caller appends the item size and the item bytes. A name longer than 255
// bytes would not fit the length byte.
std::string FieldHead(type_code type, bool fixed, const std::string& name, uint32 count)
{
	return U32(type) + std::string(1, fixed ? '\1' : '\0')
		+ std::string(1, static_cast<char>(name.size())) + name + U32(count);
}

// Gives the tests one message with twelve field names, three of which ("text", "bool" and "raw")
// hold two values. Other tests depend on these counts, on "text" coming first and on the order of
// the two bools, so a change here has to be carried over to them.
BMessage Sample()
{
	BMessage message('0034');
	message.AddString("text", "zażółć gęślą jaźń");
	message.AddString("text", "");
	message.AddInt8("int8", -8);
	message.AddInt16("int16", -16000);
	message.AddInt32("int32", -2000000000);
	message.AddInt64("int64", -9000000000000000000LL);
	message.AddBool("bool", true);
	message.AddBool("bool", false);
	message.AddFloat("float", 1.5f);
	message.AddDouble("double", -2.25);
	message.AddRect("rect", BRect(1, 2, 300, 400));
	message.AddPoint("point", BPoint(-5, 7.5f));
	// The size is passed explicitly because the data begins with a zero byte; the next call adds
	// an item of no bytes at all, which must flatten as well.
	message.AddData("raw", B_RAW_TYPE, "\0\1\2\3", 4, false);
	message.AddData("raw", B_RAW_TYPE, "", 0, false);
	BMessage nested('nest');
	nested.AddString("inner", "value");
	BMessage deeper('deep');
	deeper.AddInt32("level", 2);
	nested.AddMessage("deeper", &deeper);
	message.AddMessage("message", &nested);
	return message;
}

}  // namespace

// One row per field type: add a value, flatten, unflatten, find it again.
struct RoundTripCase {
	// Becomes the suffix of the generated test name, so it may hold only letters, digits and
	// underscores and must differ between rows.
	const char* name;
	type_code type;
	// Must add exactly two values under the name "value", since the test looks that name up and
	// expects a count of 2. It returns the status of the last add; a failure of the first one
	// shows up in `check`.
	std::function<status_t(BMessage&)> add;
	// Runs on the original and on both copies, so it must read the message without changing it.
	std::function<bool(const BMessage&)> check;
};

class MessageRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(MessageRoundTrip, SurvivesFlattenAndUnflatten)
{
	const RoundTripCase& row = GetParam();
	BMessage original('rtrp');
	ASSERT_EQ(row.add(original), B_OK);
	// Checking the original first separates a fault in adding or finding from one in flattening:
	// if this passes and a later check fails, the bytes lost something.
	ASSERT_TRUE(row.check(original));

	std::string bytes = Flat(original);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), B_OK);
	EXPECT_EQ(copy.what, 'rtrp');
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(copy.GetInfo("value", &type, &count), B_OK);
	EXPECT_EQ(type, row.type);
	EXPECT_EQ(count, 2);
	EXPECT_TRUE(row.check(copy));

	// And through a stream.
	BMallocIO stream;
	ssize_t written = 0;
	ASSERT_EQ(original.Flatten(&stream, &written), B_OK);
	EXPECT_EQ(written, original.FlattenedSize());
	// Flatten leaves the stream's position after the last byte written, so without rewinding the
	// read would find nothing.
	stream.Seek(0, SEEK_SET);
	BMessage fromStream;
	ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
	EXPECT_TRUE(row.check(fromStream));
}

INSTANTIATE_TEST_SUITE_P(EveryType, MessageRoundTrip, ::testing::Values(
	RoundTripCase{"String", B_STRING_TYPE,
		[](BMessage& m) { m.AddString("value", "Numer GG:"); return m.AddString("value", BString("Łódź")); },
		[](const BMessage& m) {
			const char* first = nullptr;
			BString second;
			return m.FindString("value", &first) == B_OK && std::strcmp(first, "Numer GG:") == 0
				&& m.FindString("value", 1, &second) == B_OK && second == "Łódź";
		}},
	RoundTripCase{"Int8", B_INT8_TYPE,
		[](BMessage& m) { m.AddInt8("value", -128); return m.AddInt8("value", 127); },
		[](const BMessage& m) {
			// The two expected values are the ends of the int8 range, so a sign lost on the way
			// would show.
			int8 a = 0, b = 0;
			return m.FindInt8("value", &a) == B_OK && m.FindInt8("value", 1, &b) == B_OK
				&& a == -128 && b == 127;
		}},
	RoundTripCase{"Int16", B_INT16_TYPE,
		[](BMessage& m) { m.AddInt16("value", -32768); return m.AddInt16("value", 22); },
		[](const BMessage& m) {
			int16 a = 0, b = 0;
			return m.FindInt16("value", &a) == B_OK && m.FindInt16("value", 1, &b) == B_OK
				&& a == -32768 && b == 22;
		}},
	RoundTripCase{"Int32", B_INT32_TYPE,
		[](BMessage& m) { m.AddInt32("value", INT32_MIN); return m.AddInt32("value", 123456); },
		[](const BMessage& m) {
			int32 a = 0, b = 0;
			return m.FindInt32("value", &a) == B_OK && m.FindInt32("value", 1, &b) == B_OK
				&& a == INT32_MIN && b == 123456;
		}},
	RoundTripCase{"Int64", B_INT64_TYPE,
		[](BMessage& m) { m.AddInt64("value", INT64_MAX); return m.AddInt64("value", -1); },
		[](const BMessage& m) {
			int64 a = 0, b = 0;
			return m.FindInt64("value", &a) == B_OK && m.FindInt64("value", 1, &b) == B_OK
				&& a == INT64_MAX && b == -1;
		}},
	RoundTripCase{"UInt32", B_UINT32_TYPE,
		[](BMessage& m) { m.AddUInt32("value", 0xFFFFFFFFu); return m.AddUInt32("value", 7); },
		[](const BMessage& m) {
			uint32 a = 0, b = 0;
			return m.FindUInt32("value", &a) == B_OK && m.FindUInt32("value", 1, &b) == B_OK
				&& a == 0xFFFFFFFFu && b == 7;
		}},
	RoundTripCase{"Bool", B_BOOL_TYPE,
		[](BMessage& m) { m.AddBool("value", true); return m.AddBool("value", false); },
		[](const BMessage& m) {
			// Each variable starts as the opposite of what is expected, so a find that returned
			// B_OK without writing would still fail the row.
			bool a = false, b = true;
			return m.FindBool("value", &a) == B_OK && m.FindBool("value", 1, &b) == B_OK && a && !b;
		}},
	RoundTripCase{"Float", B_FLOAT_TYPE,
		[](BMessage& m) { m.AddFloat("value", 3.25f); return m.AddFloat("value", -0.0f); },
		[](const BMessage& m) {
			// Negative zero compares equal to 0.0f, so the sign bit is tested separately to prove
			// that the exact bits came through.
			float a = 0, b = 1;
			return m.FindFloat("value", &a) == B_OK && m.FindFloat("value", 1, &b) == B_OK
				&& a == 3.25f && b == 0.0f && std::signbit(b);
		}},
	RoundTripCase{"Double", B_DOUBLE_TYPE,
		[](BMessage& m) { m.AddDouble("value", 1e300); return m.AddDouble("value", -1.0 / 3); },
		[](const BMessage& m) {
			// One third has no exact binary form. Comparing with == is still right here, because
			// the stored bits must come back unchanged and no arithmetic is done on them.
			double a = 0, b = 0;
			return m.FindDouble("value", &a) == B_OK && m.FindDouble("value", 1, &b) == B_OK
				&& a == 1e300 && b == -1.0 / 3;
		}},
	RoundTripCase{"Messenger", B_MESSENGER_TYPE,
		[](BMessage& m) {
			// Static, so the looper is created once and stays alive while the flattened copies are
			// checked; a messenger read back can be valid only if its target still exists.
			static BLooper* looper = new BLooper("messenger target");
			m.AddMessenger("value", BMessenger(looper));
			return m.AddMessenger("value", BMessenger());
		},
		[](const BMessage& m) {
			BMessenger a, b(nullptr, nullptr);
			BLooper* looper = nullptr;
			return m.FindMessenger("value", &a) == B_OK && m.FindMessenger("value", 1, &b) == B_OK
				&& a.IsValid() && a.Target(&looper) == looper && looper != nullptr
				&& std::strcmp(looper->Name(), "messenger target") == 0 && !b.IsValid();
		}},
	RoundTripCase{"Rect", B_RECT_TYPE,
		[](BMessage& m) { m.AddRect("value", BRect(10, 20, 210, 420)); return m.AddRect("value", BRect()); },
		[](const BMessage& m) {
			// The second rectangle starts out valid, so finding it invalid afterwards proves that
			// the default BRect was really read into it.
			BRect a, b(1, 1, 1, 1);
			return m.FindRect("value", &a) == B_OK && m.FindRect("value", 1, &b) == B_OK
				&& a == BRect(10, 20, 210, 420) && !b.IsValid();
		}},
	RoundTripCase{"Point", B_POINT_TYPE,
		[](BMessage& m) { m.AddPoint("value", BPoint(1.5f, -2)); return m.AddPoint("value", B_ORIGIN); },
		[](const BMessage& m) {
			BPoint a, b(9, 9);
			return m.FindPoint("value", &a) == B_OK && m.FindPoint("value", 1, &b) == B_OK
				&& a == BPoint(1.5f, -2) && b == B_ORIGIN;
		}},
	RoundTripCase{"Raw", B_RAW_TYPE,
		[](BMessage& m) {
			// The zero byte inside the data shows that the length is taken from the size argument
			// and not from a terminator. The second item has another length, which is why the
			// field is added as not fixed.
			m.AddData("value", B_RAW_TYPE, "a\0b", 3, false);
			return m.AddData("value", B_RAW_TYPE, "longer data", 11, false);
		},
		[](const BMessage& m) {
			const void* data = nullptr;
			ssize_t size = 0, size2 = 0;
			const void* data2 = nullptr;
			return m.FindData("value", B_RAW_TYPE, &data, &size) == B_OK && size == 3
				&& std::memcmp(data, "a\0b", 3) == 0
				&& m.FindData("value", B_RAW_TYPE, 1, &data2, &size2) == B_OK && size2 == 11;
		}},
	RoundTripCase{"NestedMessage", B_MESSAGE_TYPE,
		[](BMessage& m) {
			// Builds two levels of nesting, so the innermost field is reached only if nested
			// messages are themselves restored with their fields.
			BMessage inner('innr');
			inner.AddString("who", "inside");
			BMessage innermost('most');
			innermost.AddInt16("depth", 2);
			inner.AddMessage("child", &innermost);
			m.AddMessage("value", &inner);
			BMessage empty;
			return m.AddMessage("value", &empty);
		},
		[](const BMessage& m) {
			// The last message starts with `what` set to 1, so reading 0 afterwards proves that
			// the empty message replaced it.
			BMessage inner, child, empty(1);
			int16 depth = 0;
			return m.FindMessage("value", &inner) == B_OK && inner.what == 'innr'
				&& std::strcmp(inner.GetString("who", ""), "inside") == 0
				&& inner.FindMessage("child", &child) == B_OK
				&& child.FindInt16("depth", &depth) == B_OK && depth == 2
				&& m.FindMessage("value", 1, &empty) == B_OK && empty.what == 0 && empty.IsEmpty();
		}},
	RoundTripCase{"OwnType", 'BBMP',
		[](BMessage& m) {
			// This row goes through the generic AddData and FindData with the fixed-size flag set,
			// so both items must have the same length, here 4 bytes.
			m.AddData("value", 'BBMP', "abcd", 4, true);
			return m.AddData("value", 'BBMP', "efgh", 4, true);
		},
		[](const BMessage& m) {
			const void* data = nullptr;
			ssize_t size = 0;
			return m.FindData("value", 'BBMP', 1, &data, &size) == B_OK && size == 4
				&& std::memcmp(data, "efgh", 4) == 0;
		}}),
	[](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(MessageTest, Find_OfAnAbsentOrOtherTypedFieldFailsAndLeavesTheDestination)
{
	BMessage message;
	message.AddInt16("iStatus", 4);
	message.AddString("text", "x");

	// Preset values such as 77 make an unwanted write visible. The three failures are told apart:
	// a name with another type, a name that is absent, and an index past the last value.
	int32 wide = 77;
	// There is no conversion between integer widths. The stored 4 would fit an int32, but the
	// field is an int16, so the lookup is refused.
	EXPECT_EQ(message.FindInt32("iStatus", &wide), B_BAD_TYPE);
	EXPECT_EQ(wide, 77);
	EXPECT_EQ(message.FindInt32("missing", &wide), B_NAME_NOT_FOUND);
	EXPECT_EQ(wide, 77);
	int8 narrow = 5;
	EXPECT_EQ(message.FindInt8("iStatus", &narrow), B_BAD_TYPE);
	EXPECT_EQ(narrow, 5);
	int16 status = 9;
	EXPECT_EQ(message.FindInt16("iStatus", 1, &status), B_BAD_INDEX);
	EXPECT_EQ(status, 9);
	EXPECT_EQ(message.FindInt16("iStatus", &status), B_OK);
	EXPECT_EQ(status, 4);

	BString text("preset");
	EXPECT_EQ(message.FindString("iStatus", &text), B_BAD_TYPE);
	EXPECT_EQ(text, "preset");
	const char* pointer = "preset";
	EXPECT_EQ(message.FindString("none", &pointer), B_NAME_NOT_FOUND);
	EXPECT_STREQ(pointer, "preset");
	bool flag = true;
	EXPECT_EQ(message.FindBool("text", &flag), B_BAD_TYPE);
	EXPECT_TRUE(flag);
	BRect rect(1, 2, 3, 4);
	EXPECT_EQ(message.FindRect("text", &rect), B_BAD_TYPE);
	EXPECT_EQ(rect, BRect(1, 2, 3, 4));
	// The destination carries both a code and a field, so the test notices if FindMessage empties
	// it before finding that the type is wrong.
	BMessage nested('keep');
	nested.AddInt32("kept", 1);
	EXPECT_EQ(message.FindMessage("text", &nested), B_BAD_TYPE);
	EXPECT_EQ(nested.what, 'keep');
	EXPECT_TRUE(nested.HasInt32("kept"));

	EXPECT_FALSE(message.HasInt32("iStatus"));
	EXPECT_TRUE(message.HasInt16("iStatus"));
	// The default is returned for a field of the wrong type as well as for an absent one, so a
	// caller of GetInt32 can't tell the two apart.
	EXPECT_EQ(message.GetInt32("iStatus", -1), -1);
	EXPECT_STREQ(message.GetString("absent", "default"), "default");
}

TEST(MessageTest, Add_ToANameOfAnotherTypeOrWithBadArgumentsFails)
{
	BMessage message;
	ASSERT_EQ(message.AddInt32("value", 1), B_OK);
	// A name holds values of one type; the type set by the first add binds the later ones.
	EXPECT_EQ(message.AddString("value", "x"), B_BAD_TYPE);
	EXPECT_EQ(message.AddInt32(nullptr, 1), B_BAD_VALUE);
	EXPECT_EQ(message.AddInt32("", 1), B_BAD_VALUE);
	// The flattened form stores the name's length in one byte, so 255 is the longest name that
	// fits: 256 is refused and 255 is accepted.
	EXPECT_EQ(message.AddInt32(std::string(256, 'n').c_str(), 1), B_BAD_VALUE);
	EXPECT_EQ(message.AddInt32(std::string(255, 'n').c_str(), 1), B_OK);
	EXPECT_EQ(message.AddString("text", static_cast<const char*>(nullptr)), B_BAD_VALUE);
	// An int32 item must be 4 bytes, so 8 bytes are refused. The next call shows that data typed
	// as a message is examined when it is added and not left to fail at a later find.
	EXPECT_EQ(message.AddData("wrong size", B_INT32_TYPE, "12345678", 8), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("bytes", B_MESSAGE_TYPE, "not a message", 13), B_BAD_VALUE);
	// The first item fixes the item size of the field at 2 bytes, so the 3-byte item that follows
	// does not fit.
	ASSERT_EQ(message.AddData("fixed", 'FIXD', "ab", 2, true), B_OK);
	EXPECT_EQ(message.AddData("fixed", 'FIXD', "abc", 3, true), B_BAD_VALUE);
	int32 count = 0;
	type_code type = 0;
	// The refused string must have left no trace: the field still has its single int32 value.
	ASSERT_EQ(message.GetInfo("value", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(type, static_cast<type_code>(B_INT32_TYPE));
}

TEST(MessageTest, Replace_ChangesOneValueOfTheRightType)
{
	BMessage message;
	message.AddInt32("n", 1);
	message.AddInt32("n", 2);
	message.AddString("s", "old");
	EXPECT_EQ(message.ReplaceInt32("n", 1, 20), B_OK);
	EXPECT_EQ(message.GetInt32("n", 0), 1);
	int32 second = 0;
	message.FindInt32("n", 1, &second);
	EXPECT_EQ(second, 20);
	// Replacing never appends. With two values the valid indexes are 0 and 1, so index 2 is an
	// error.
	EXPECT_EQ(message.ReplaceInt32("n", 2, 3), B_BAD_INDEX);
	EXPECT_EQ(message.ReplaceInt16("n", 3), B_BAD_TYPE);
	EXPECT_EQ(message.ReplaceInt32("absent", 3), B_NAME_NOT_FOUND);
	// The new string is longer than the old one, so a replacement may change the size of a
	// variable-sized item.
	EXPECT_EQ(message.ReplaceString("s", "a much longer new value"), B_OK);
	EXPECT_STREQ(message.GetString("s"), "a much longer new value");
	BMessage inner('in');
	message.AddMessage("m", &inner);
	BMessage other('ot');
	EXPECT_EQ(message.ReplaceMessage("m", &other), B_OK);
	BMessage found;
	ASSERT_EQ(message.FindMessage("m", &found), B_OK);
	EXPECT_EQ(found.what, 'ot');
}

TEST(MessageTest, GetInfoAndCountNames_WalkTheFieldsInOrder)
{
	BMessage message = Sample();
	// Names are counted, not values: "text", "bool" and "raw" each count once although they hold
	// two values.
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 12);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 1);
	EXPECT_EQ(message.CountNames(B_BOOL_TYPE), 1);
	EXPECT_EQ(message.CountNames(B_MIME_TYPE), 0);

	const char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 0, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "text");
	EXPECT_EQ(type, static_cast<type_code>(B_STRING_TYPE));
	EXPECT_EQ(count, 2);
	char* mutableName = nullptr;
	ASSERT_EQ(message.GetInfo(B_RAW_TYPE, 0, &mutableName, &type, &count), B_OK);
	EXPECT_STREQ(mutableName, "raw");
	EXPECT_EQ(count, 2);
	// The index counts fields of the requested type. There is one raw field, so index 1 is out of
	// range, while a type that no field has gives B_BAD_TYPE even at index 0.
	EXPECT_EQ(message.GetInfo(B_RAW_TYPE, 1, &name, &type), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_MIME_TYPE, 0, &name, &type), B_BAD_TYPE);
	bool fixed = false;
	ASSERT_EQ(message.GetInfo("int32", &type, &fixed), B_OK);
	EXPECT_TRUE(fixed);
	EXPECT_EQ(message.GetInfo("nothing", &type, &count), B_NAME_NOT_FOUND);
}

TEST(MessageTest, RemoveRenameAndMakeEmpty)
{
	BMessage message = Sample();
	// Removing index 0 moves the later values down: the field held true and false, so false is now
	// found first.
	EXPECT_EQ(message.RemoveData("bool", 0), B_OK);
	bool value = true;
	ASSERT_EQ(message.FindBool("bool", &value), B_OK);
	EXPECT_FALSE(value);
	// Removing the last remaining value removes the name too, which is why the next removal
	// reports B_NAME_NOT_FOUND and not a bad index.
	EXPECT_EQ(message.RemoveData("bool", 0), B_OK);
	EXPECT_FALSE(message.HasData("bool", B_ANY_TYPE));
	EXPECT_EQ(message.RemoveData("bool"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveName("int8"), B_OK);
	EXPECT_EQ(message.RemoveName("int8"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.Rename("int16", "renamed"), B_OK);
	EXPECT_TRUE(message.HasInt16("renamed"));
	// A name that is already taken is refused, since a message can't hold two fields with one
	// name.
	EXPECT_EQ(message.Rename("renamed", "int32"), B_BAD_VALUE);
	EXPECT_FALSE(message.IsEmpty());
	message.MakeEmpty();
	EXPECT_TRUE(message.IsEmpty());
	// Emptying drops the fields but keeps the message's code.
	EXPECT_EQ(message.what, '0034');
}

TEST(MessageTest, CopiesAreIndependent)
{
	BMessage original = Sample();
	BMessage copy(original);
	BMessage assigned;
	assigned = original;
	// The original is changed after both copies were made, so storage shared with either of them
	// would show the new text.
	original.ReplaceString("text", "changed");
	EXPECT_STREQ(copy.GetString("text"), "zażółć gęślą jaźń");
	EXPECT_STREQ(assigned.GetString("text"), "zażółć gęślą jaźń");
	EXPECT_EQ(Flat(copy), Flat(assigned));
	EXPECT_FALSE(copy.WasDropped());
}

// A pointer means something only inside the process that made it. Bytes
// from a file or a socket are no such place: Unflatten leaves pointer fields
// out (at every depth) and keeps the rest, so a damaged settings file loads
// its other keys and never hands FindPointer an address.
TEST(MessageTest, Unflatten_LeavesPointerFieldsOutAndKeepsTheRest)
{
	int anchor = 0;
	BMessage inner('innr');
	inner.AddPointer("item", &anchor);
	inner.AddString("who", "inside");
	BMessage middle('midl');
	middle.AddMessage("inner", &inner);
	middle.AddPointer("source", &anchor);
	BMessage settings('0000');
	settings.AddInt32("iNumber", 1234567);
	settings.AddPointer("source", &anchor);
	// A second value under the same name, never dereferenced. The whole field has to go, however
	// many values it holds.
	settings.AddPointer("source", reinterpret_cast<void*>(0x4141414141414141));
	settings.AddString("iPassword", "x");
	settings.AddMessage("middle", &middle);
	std::string bytes = Flat(settings);

	BMallocIO stream;
	ASSERT_EQ(stream.Write(bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
	stream.Seek(0, SEEK_SET);
	BMessage fromBuffer, fromStream;
	ASSERT_EQ(fromBuffer.Unflatten(bytes.data(), bytes.size()), B_OK);
	ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
	for (const BMessage* read : {&fromBuffer, &fromStream}) {
		// Starting from a known address shows that the failed lookup does not write to the
		// caller's pointer.
		void* pointer = &anchor;
		EXPECT_EQ(read->FindPointer("source", &pointer), B_NAME_NOT_FOUND);
		EXPECT_EQ(pointer, &anchor);
		EXPECT_EQ(read->GetInt32("iNumber", 0), 1234567);
		EXPECT_STREQ(read->GetString("iPassword", ""), "x");
		// The message was built with four names: "iNumber", "source", "iPassword" and "middle".
		// Losing "source" leaves three.
		EXPECT_EQ(read->CountNames(B_ANY_TYPE), 3);
		BMessage middleBack, innerBack;
		ASSERT_EQ(read->FindMessage("middle", &middleBack), B_OK);
		EXPECT_FALSE(middleBack.HasPointer("source"));
		ASSERT_EQ(middleBack.FindMessage("inner", &innerBack), B_OK);
		EXPECT_FALSE(innerBack.HasPointer("item"));
		EXPECT_STREQ(innerBack.GetString("who", ""), "inside");
		EXPECT_EQ(innerBack.what, 'innr');
	}
	// What was read flattens to a well-formed message without them.
	BMessage again;
	// Both temporary strings live until Unflatten returns, so the pointer stays valid for the
	// call. They are separate strings, so this relies on Flat giving the same size each time.
	ASSERT_EQ(again.Unflatten(Flat(fromBuffer).data(), Flat(fromBuffer).size()), B_OK);
	EXPECT_EQ(Flat(again), Flat(fromBuffer));

	// A message of nothing but pointers reads as an empty message.
	BMessage onlyPointer('only');
	onlyPointer.AddPointer("source", &anchor);
	BMessage empty;
	std::string pointerBytes = Flat(onlyPointer);
	ASSERT_EQ(empty.Unflatten(pointerBytes.data(), pointerBytes.size()), B_OK);
	EXPECT_EQ(empty.what, 'only');
	EXPECT_TRUE(empty.IsEmpty());
}

// Within the process pointers stay: copies share them, and a message nested
// with AddMessage gives its pointers back to FindMessage. Nested bytes handed
// in raw (AddData) are outside bytes like any others.
TEST(MessageTest, PointersStayWithinTheProcess)
{
	int anchor = 0;
	BMessage withPointer('with');
	withPointer.AddPointer("source", &anchor);
	BMessage copy(withPointer);
	void* pointer = nullptr;
	EXPECT_EQ(copy.FindPointer("source", &pointer), B_OK);
	EXPECT_EQ(pointer, &anchor);

	BMessage outer('outr');
	ASSERT_EQ(outer.AddMessage("nested", &withPointer), B_OK);
	BMessage nested;
	ASSERT_EQ(outer.FindMessage("nested", &nested), B_OK);
	pointer = nullptr;
	EXPECT_EQ(nested.FindPointer("source", &pointer), B_OK);
	EXPECT_EQ(pointer, &anchor);
	BMessage other('othr');
	// The message stores its own address, which differs from that of `anchor`, so a value left
	// over from the replaced message would be noticed.
	other.AddPointer("item", &other);
	ASSERT_EQ(outer.ReplaceMessage("nested", &other), B_OK);
	ASSERT_EQ(outer.FindMessage("nested", &nested), B_OK);
	pointer = nullptr;
	EXPECT_EQ(nested.FindPointer("item", &pointer), B_OK);
	EXPECT_EQ(pointer, &other);

	std::string bytes = Flat(withPointer);
	BMessage raw('raw ');
	ASSERT_EQ(raw.AddData("nested", B_MESSAGE_TYPE, bytes.data(),
		static_cast<ssize_t>(bytes.size()), false), B_OK);
	ASSERT_EQ(raw.FindMessage("nested", &nested), B_OK);
	EXPECT_EQ(nested.what, 'with');
	EXPECT_FALSE(nested.HasPointer("source"));
	// Here raw bytes take the place of a message that was added in the process and still had its
	// pointer. The replacement must not let the earlier pointer show through.
	ASSERT_EQ(outer.ReplaceData("nested", B_MESSAGE_TYPE, 0, bytes.data(),
		static_cast<ssize_t>(bytes.size())), B_OK);
	ASSERT_EQ(outer.FindMessage("nested", &nested), B_OK);
	EXPECT_FALSE(nested.HasPointer("source"));
}

TEST(MessageTest, Flatten_IsStableAndRefusesAShortBuffer)
{
	BMessage message = Sample();
	std::string bytes = Flat(message);
	EXPECT_EQ(GetUInt32(bytes, 0), static_cast<uint32>(B_MESSAGE_FLAT_MAGIC));
	EXPECT_EQ(GetUInt32(bytes, 4), static_cast<uint32>('0034'));
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), B_OK);
	// Flattening the copy gives identical bytes, so neither field order nor item layout may depend
	// on how the message was built.
	EXPECT_EQ(Flat(copy), bytes);
	// One byte too few is the tightest case: the buffer must be refused, not filled as far as it
	// goes.
	std::string small(bytes.size() - 1, '\0');
	EXPECT_EQ(message.Flatten(small.data(), static_cast<ssize_t>(small.size())), B_BUFFER_OVERFLOW);
}

TEST(MessageTest, UnflattenFromAStream_ReadsExactlyOneMessageAtATime)
{
	BMallocIO stream;
	for (uint32 i = 0; i < 3; i++) {
		// Adding i changes the last character of the code, giving '0000', '0001' and '0002', so
		// messages read out of order would be noticed.
		BMessage message('0000' + i);
		message.AddInt32("index", static_cast<int32>(i));
		ASSERT_EQ(message.Flatten(&stream), B_OK);
	}
	stream.Seek(0, SEEK_SET);
	for (uint32 i = 0; i < 3; i++) {
		BMessage message;
		// Each read must stop at the end of its own message; taking bytes beyond it would leave
		// the next read starting inside a message.
		ASSERT_EQ(message.Unflatten(&stream), B_OK);
		EXPECT_EQ(message.what, '0000' + i);
		EXPECT_EQ(message.GetInt32("index", -1), static_cast<int32>(i));
	}
	BMessage past;
	EXPECT_NE(past.Unflatten(&stream), B_OK);
}

TEST(MessageTest, Unflatten_RefusesEveryTruncation)
{
	std::string bytes = Flat(Sample());
	// Runs from no bytes at all up to one byte short of the whole message, so cuts inside the
	// header and inside the body are both covered.
	for (size_t length = 0; length < bytes.size(); length++) {
		// A copy of exactly `length` bytes, so that ASan sees any read past it.
		std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
		// The message already holds something, which a refused read must leave as it was. This
		// rules out clearing it before the input has been checked.
		BMessage message('keep');
		message.AddInt32("kept", 1);
		ASSERT_NE(message.Unflatten(cut.data(), cut.size()), B_OK) << "length " << length;
		EXPECT_EQ(message.what, 'keep');
		EXPECT_TRUE(message.HasInt32("kept"));

		BMemoryIO stream(cut.data(), cut.size());
		ASSERT_NE(message.Unflatten(&stream), B_OK) << "stream length " << length;
	}
}

TEST(MessageTest, Unflatten_RefusesEveryBitFlip)
{
	std::string bytes = Flat(Sample());
	for (size_t bit = 0; bit < bytes.size() * 8; bit++) {
		std::string damaged = bytes;
		// Picks the byte with bit / 8 and the bit inside it with bit % 8: bit 35 is bit 3 of byte
		// 4, which lies in `what`.
		damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
		BMessage message;
		// A flip in the header's field count or size, the body or the
		// checksum is caught; a flip in `what` is a different, valid code.
		status_t status = message.Unflatten(damaged.data(), damaged.size());
		// Bytes 4 to 7 are bits 32 to 63. The checksum does not cover them, so these flips are
		// accepted.
		if (bit / 8 >= 4 && bit / 8 < 8)
			EXPECT_EQ(status, B_OK) << "bit " << bit;
		else
			EXPECT_NE(status, B_OK) << "bit " << bit;
	}
}

// Hostile bodies with correct checksums: each must be refused without a huge
// allocation or a read past the end.
struct HostileCase {
	const char* name;
	// The count written to the header, which may disagree with the fields that the body really
	// holds.
	uint32 fieldCount;
	std::string body;
};

class MessageHostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(MessageHostileInput, IsRefused)
{
	const HostileCase& row = GetParam();
	std::string bytes = Forge(row.fieldCount, row.body);
	std::vector<char> exact(bytes.begin(), bytes.end());
	BMessage message;
	// The exact status matters: the sizes and checksum are right, so the input has to be refused
	// as malformed both from memory and from a stream.
	EXPECT_EQ(message.Unflatten(exact.data(), exact.size()), B_BAD_DATA);
	BMemoryIO stream(exact.data(), exact.size());
	EXPECT_EQ(message.Unflatten(&stream), B_BAD_DATA);
}

// Most rows spoil one property of a valid field: an 11-byte head, a 4-byte item size and a 4-byte
// value. The large counts aim at arithmetic: 0x40000000 values of 4 bytes come to 2^32, which
// wraps to 0 in 32 bits. Items of size zero take no room in the body, so comparing the bytes
// needed with the bytes left would not stop a count of 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Forged, MessageHostileInput, ::testing::Values(
	HostileCase{"HugeFieldCount", 0xFFFFFFFFu, FieldHead(B_INT32_TYPE, true, "a", 1) + U32(4) + U32(1)},
	HostileCase{"MoreFieldsThanPresent", 2, FieldHead(B_INT32_TYPE, true, "a", 1) + U32(4) + U32(1)},
	HostileCase{"HugeValueCount", 1, FieldHead(B_INT32_TYPE, true, "a", 0x40000000u) + U32(4) + U32(1)},
	HostileCase{"HugeVariableCount", 1, FieldHead(B_STRING_TYPE, false, "a", 0xFFFFFFF0u) + U32(2) + "x"},
	HostileCase{"ZeroValues", 1, FieldHead(B_INT32_TYPE, true, "a", 0) + U32(4)},
	HostileCase{"ItemLongerThanBody", 1, FieldHead(B_RAW_TYPE, false, "a", 1) + U32(0x7FFFFFFF) + "xy"},
	HostileCase{"ZeroSizedFixedItems", 1, FieldHead('OWNT', true, "a", 0xFFFFFFFFu) + U32(0)},
	HostileCase{"WrongSizeForInt32", 1, FieldHead(B_INT32_TYPE, true, "a", 1) + U32(2) + "xy"},
	HostileCase{"Int32NotFixed", 1, FieldHead(B_INT32_TYPE, false, "a", 1) + U32(4) + U32(7)},
	HostileCase{"StringWithoutNul", 1, FieldHead(B_STRING_TYPE, false, "a", 1) + U32(3) + "abc"},
	HostileCase{"EmptyString", 1, FieldHead(B_STRING_TYPE, false, "a", 1) + U32(0)},
	HostileCase{"EmptyName", 1, U32(B_INT32_TYPE) + std::string("\1\0", 2) + U32(1) + U32(4) + U32(1)},
	HostileCase{"NameWithNul", 1, FieldHead(B_INT32_TYPE, true, std::string("a\0b", 3), 1) + U32(4) + U32(1)},
	HostileCase{"UnknownFlags", 1, U32(B_RAW_TYPE) + "\x81\x01" "a" + U32(1) + U32(1) + "z"},
	HostileCase{"DuplicateNames", 2,
		FieldHead(B_INT32_TYPE, true, "a", 1) + U32(4) + U32(1)
		+ FieldHead(B_INT32_TYPE, true, "a", 1) + U32(4) + U32(2)},
	HostileCase{"TrailingBytesInBody", 1, FieldHead(B_INT32_TYPE, true, "a", 1) + U32(4) + U32(1) + "junk"},
	HostileCase{"NestedGarbage", 1, FieldHead(B_MESSAGE_TYPE, false, "m", 1) + U32(8) + "OTMFjunk"},
	HostileCase{"NestedTruncated", 1, [] {
		// Cuts the last byte off a valid inner message. The outer item size and checksum are
		// worked out after the cut and agree with it, so the fault is visible only when the nested
		// bytes are parsed.
		BMessage inner('in');
		inner.AddString("s", "text");
		std::string flat = Flat(inner);
		flat.resize(flat.size() - 1);
		return FieldHead(B_MESSAGE_TYPE, false, "m", 1) + U32(static_cast<uint32>(flat.size())) + flat;
	}()}),
	[](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(MessageTest, Unflatten_RefusesNestingBeyondItsLimit)
{
	BMessage innermost('leaf');
	std::string flat = Flat(innermost);
	for (int depth = 0; depth < 40; depth++) {
		// Each round wraps the previous bytes as the one field of a new message with a correct
		// header. It adds 20 + 11 + 4 = 35 bytes, so 40 levels cost just 1400 bytes more, and
		// input size alone would not hold back deep recursion.
		std::string body = FieldHead(B_MESSAGE_TYPE, false, "m", 1)
			+ U32(static_cast<uint32>(flat.size())) + flat;
		flat = Forge(1, body);
	}
	BMessage message;
	EXPECT_EQ(message.Unflatten(flat.data(), flat.size()), B_BAD_DATA);
}

TEST(MessageTest, Unflatten_RefusesAHugeClaimedBodyWithoutAllocatingIt)
{
	std::string header(20, '\0');
	PutUInt32(header, 0, B_MESSAGE_FLAT_MAGIC);
	PutUInt32(header, 12, 60 * 1024 * 1024);   // claims 60 MiB, has none
	BMemoryIO stream(header.data(), header.size());
	BMessage message;
	EXPECT_EQ(message.Unflatten(&stream), B_BAD_DATA);
	// The largest 32-bit size: adding the 20-byte header in 32 bits would wrap round to 19, which
	// looks smaller than the data present.
	PutUInt32(header, 12, 0xFFFFFFFFu);
	// The first stream has already been read from, so a new one is needed to start again at the
	// header.
	BMemoryIO hugeStream(header.data(), header.size());
	EXPECT_EQ(message.Unflatten(&hugeStream), B_BAD_DATA);
	EXPECT_EQ(message.Unflatten(header.data(), header.size()), B_BAD_DATA);
	// A null buffer is an error in the arguments, so it gets B_BAD_VALUE and not B_BAD_DATA. The
	// cast picks the overload that takes bytes over the one that takes a stream.
	EXPECT_EQ(message.Unflatten(static_cast<const char*>(nullptr), 0), B_BAD_VALUE);
}
