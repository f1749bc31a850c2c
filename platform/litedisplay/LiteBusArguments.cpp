/*
 * Turns C++ strings, plain values and property maps into D-Bus message arguments, sends replies,
 * and reads string and number arrays back out. Text appended here and error text pass through the
 * UTF-8 filter first, so odd bytes end up as replacement characters instead of reaching libdbus.
 * The append helpers nest: a map opens an entry per property, and each entry takes a string and
 * then a variant. Replies built here end in one function, which also gives up the reference to the
 * reply.
 */
#include "LiteBusArguments.h"

namespace litedisplay {

// Works byte by byte: a well-formed sequence is copied whole, and anything else costs one
// replacement and one byte of progress. The bytes E2 82 41 give two replacements and then "A",
// since 82 cannot start a sequence and 41 is read again as a lead.
std::string
ValidUtf8(const std::string& text)
{
	static const char kReplacement[] = "\xef\xbf\xbd";
	std::string valid;
	valid.reserve(text.size());
	const size_t size = text.size();
	size_t i = 0;
	while (i < size) {
		const unsigned char lead = static_cast<unsigned char>(text[i]);
		size_t length = 0;
		uint32_t codePoint = 0;
		if (lead >= 0x01 && lead <= 0x7f) {
			valid += static_cast<char>(lead);
			i++;
			continue;
		}
		if (lead >= 0xc2 && lead <= 0xdf) {
			length = 2;
			codePoint = lead & 0x1f;
		} else if (lead >= 0xe0 && lead <= 0xef) {
			length = 3;
			codePoint = lead & 0x0f;
		} else if (lead >= 0xf0 && lead <= 0xf4) {
			length = 4;
			codePoint = lead & 0x07;
		}
		// A length of 0 marks a byte that cannot lead: NUL, 80 to C1, or above F4. The size test
		// comes before the loop, so a sequence cut off at the end is never read past the text.
		bool good = length != 0 && i + length <= size;
		for (size_t k = 1; good && k < length; k++) {
			const unsigned char next = static_cast<unsigned char>(text[i + k]);
			good = (next & 0xc0) == 0x80;
			codePoint = (codePoint << 6) | (next & 0x3f);
		}
		// Overlong forms, surrogates and what lies beyond U+10FFFF.
		if (good) {
			// For example, ED A0 80 decodes to D800 and is refused, as is F4 90 80 80, which
			// decodes to 110000. Two-byte overlong forms need no test, as leads C0 and C1 were not
			// accepted above.
			good = !(length == 3 && codePoint < 0x800)
				&& !(length == 4 && (codePoint < 0x10000 || codePoint > 0x10ffff))
				&& !(codePoint >= 0xd800 && codePoint <= 0xdfff);
		}
		if (good) {
			valid.append(text, i, length);
			i += length;
		} else {
			valid += kReplacement;
			i++;
		}
	}
	return valid;
}


bool
AppendString(DBusMessageIter* iterator, const std::string& text)
{
	const std::string valid = ValidUtf8(text);
	// libdbus wants the address of the char pointer, not the pointer itself.
	const char* data = valid.c_str();
	return dbus_message_iter_append_basic(iterator, DBUS_TYPE_STRING, &data);
}


bool
AppendVariant(DBusMessageIter* iterator, const BusValue& value)
{
	DBusMessageIter variant;
	bool ok;
	if (const bool* flag = std::get_if<bool>(&value)) {
		// libdbus reads a four-byte dbus_bool_t here, so the address of a one-byte bool must not
		// be passed.
		dbus_bool_t basic = *flag ? TRUE : FALSE;
		ok = dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT,
				DBUS_TYPE_BOOLEAN_AS_STRING, &variant)
			&& dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &basic);
	} else if (const int32_t* number = std::get_if<int32_t>(&value)) {
		ok = dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT,
				DBUS_TYPE_INT32_AS_STRING, &variant)
			&& dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, number);
	} else if (const uint32_t* unsignedNumber = std::get_if<uint32_t>(&value)) {
		ok = dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT,
				DBUS_TYPE_UINT32_AS_STRING, &variant)
			&& dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, unsignedNumber);
	} else {
		ok = dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT,
				DBUS_TYPE_STRING_AS_STRING, &variant)
			&& AppendString(&variant, std::get<std::string>(value));
	}
	return ok && dbus_message_iter_close_container(iterator, &variant);
}


bool
AppendProperties(DBusMessageIter* iterator, const BusProperties& properties)
{
	DBusMessageIter map;
	if (!dbus_message_iter_open_container(iterator, DBUS_TYPE_ARRAY, "{sv}", &map))
		return false;
	for (const auto& [name, value] : properties) {
		DBusMessageIter entry;
		// A dict entry is opened with a null signature; its types follow from the array's {sv}.
		if (!dbus_message_iter_open_container(&map, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
			|| !AppendString(&entry, name) || !AppendVariant(&entry, value)
			|| !dbus_message_iter_close_container(&map, &entry))
			return false;
	}
	return dbus_message_iter_close_container(iterator, &map);
}


void
SendReply(DBusConnection* connection, DBusMessage* call, DBusMessage* reply)
{
	if (reply == nullptr)
		return;
	// The reference is dropped whether or not the reply goes out, so callers must not touch the
	// reply afterwards.
	if (!dbus_message_get_no_reply(call))
		dbus_connection_send(connection, reply, nullptr);
	dbus_message_unref(reply);
}


void
SendError(DBusConnection* connection, DBusMessage* call, const char* name,
	const std::string& text)
{
	// A null from a failed allocation needs no check here, because SendReply ignores it.
	SendReply(connection, call,
		dbus_message_new_error(call, name, ValidUtf8(text).c_str()));
}


// The iterator must stand on an array. The inner loop stops at the array's end, so an empty array
// gives an empty vector.
std::vector<std::string>
ReadStrings(DBusMessageIter* iterator)
{
	std::vector<std::string> strings;
	DBusMessageIter array;
	dbus_message_iter_recurse(iterator, &array);
	while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
		const char* text = nullptr;
		dbus_message_iter_get_basic(&array, &text);
		// The text belongs to the message; the copy stays valid after the message is released.
		strings.emplace_back(text);
		dbus_message_iter_next(&array);
	}
	dbus_message_iter_next(iterator);
	return strings;
}


std::vector<int32_t>
ReadInt32s(DBusMessageIter* iterator)
{
	std::vector<int32_t> numbers;
	DBusMessageIter array;
	dbus_message_iter_recurse(iterator, &array);
	while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_INT32) {
		int32_t number = 0;
		dbus_message_iter_get_basic(&array, &number);
		numbers.push_back(number);
		dbus_message_iter_next(&array);
	}
	dbus_message_iter_next(iterator);
	return numbers;
}

void
ReplyAllProperties(DBusConnection* connection, DBusMessage* call,
	const std::vector<std::string>& names,
	const std::function<bool(DBusMessageIter*, const std::string&)>& appendValue)
{
	DBusMessage* reply = dbus_message_new_method_return(call);
	if (reply == nullptr)
		return;
	DBusMessageIter arguments;
	DBusMessageIter map;
	dbus_message_iter_init_append(reply, &arguments);
	bool ok = dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &map);
	for (const std::string& name : names) {
		DBusMessageIter entry;
		// Once one step fails, ok stays false and the remaining names are skipped without touching
		// the message.
		ok = ok && dbus_message_iter_open_container(&map, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
			&& AppendString(&entry, name) && appendValue(&entry, name)
			&& dbus_message_iter_close_container(&map, &entry);
	}
	if (ok && dbus_message_iter_close_container(&arguments, &map))
		SendReply(connection, call, reply);
	else
		dbus_message_unref(reply);
}


}	// namespace litedisplay
