#pragma once

// Small helpers for writing and answering D-Bus messages with libdbus: the
// plain values of property maps (a{sv}), replies that respect a caller's
// "no reply wanted", and text made safe for the bus (libdbus aborts the
// program on a string that is not UTF-8).

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace litedisplay {

using BusValue = std::variant<bool, int32_t, uint32_t, std::string>;
// Sorted by name, as the maps go on the bus.
using BusProperties = std::map<std::string, BusValue>;

// `text` with every byte that does not belong to well-formed UTF-8 (and
// every NUL) replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// Each appends one value to `iterator`; false when out of memory.
bool AppendString(DBusMessageIter* iterator, const std::string& text);
bool AppendVariant(DBusMessageIter* iterator, const BusValue& value);
// a{sv}
bool AppendProperties(DBusMessageIter* iterator, const BusProperties& properties);

// Sends `reply` to `call`'s sender unless the call asked for none, and
// takes it over (unref'd).
void SendReply(DBusConnection* connection, DBusMessage* call, DBusMessage* reply);
// Answers a Properties.GetAll `call` with the a{sv} of `names` (in that
// order), each value written by `appendValue` (a variant; false when out of
// memory, and then no answer goes).
void ReplyAllProperties(DBusConnection* connection, DBusMessage* call,
	const std::vector<std::string>& names,
	const std::function<bool(DBusMessageIter*, const std::string&)>& appendValue);
// An error reply `name` ("org.freedesktop.DBus.Error.UnknownMethod") saying `text`.
void SendError(DBusConnection* connection, DBusMessage* call, const char* name,
	const std::string& text);

// The strings of an `as` argument at `iterator` (which moves past it).
std::vector<std::string> ReadStrings(DBusMessageIter* iterator);
// The numbers of an `ai` argument at `iterator` (which moves past it).
std::vector<int32_t> ReadInt32s(DBusMessageIter* iterator);

}	// namespace litedisplay
