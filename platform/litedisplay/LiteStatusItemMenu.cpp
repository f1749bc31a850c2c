/*
 * Serves a flat menu over D-Bus in the dbusmenu protocol and hands the user's choices to a
 * callback. Set replaces the entries and signals what changed; HandleCall answers clients' queries
 * from those same entries, so a client that hears a signal and asks again gets the new state. On
 * the bus, id 0 is the root and entry i has id i + 1, while the callback gets the zero-based index
 * with the menu's revision. Nothing here locks, so Set and HandleCall must not run at the same
 * time.
 */
#include "LiteStatusItemMenu.h"

#include "LiteBusArguments.h"

#include <DisplayStatusItemInterfaces.h>

#include <cstring>
#include <string>

namespace litedisplay {

namespace {

const char* const kPropertiesInterface = DBUS_INTERFACE_PROPERTIES;

const char* const kMenuIntrospection = kDbusMenuIntrospection;

// A label in dbusmenu's terms: an underscore marks a mnemonic there.
std::string
MenuLabel(const std::string& label)
{
	std::string doubled;
	for (char c : label) {
		// For example "save_as" becomes "save__as", which a client shows with a single underscore.
		doubled += c;
		if (c == '_')
			doubled += '_';
	}
	return doubled;
}


// The properties of an entry, restricted to `names` unless that is empty.
BusProperties
EntryProperties(const display_status_menu_item& entry, const std::vector<std::string>& names)
{
	// Builds the full set first and filters it at the end, so that a name the entry does not have
	// is simply left out.
	BusProperties properties;
	if (entry.separator)
		properties["type"] = std::string("separator");
	else {
		properties["label"] = MenuLabel(entry.label);
		// A radio entry carries its state even when unmarked, as 0, so that it still shows as part
		// of a choice; another entry gets toggle properties only while marked.
		if (entry.radio) {
			properties["toggle-type"] = std::string("radio");
			properties["toggle-state"] = int32_t(entry.marked ? 1 : 0);
		} else if (entry.marked) {
			properties["toggle-type"] = std::string("checkmark");
			properties["toggle-state"] = int32_t(1);
		}
	}
	// A separator is reported as disabled whatever its own flag says, which agrees with _Choice
	// refusing it.
	properties["enabled"] = entry.enabled && !entry.separator;
	properties["visible"] = true;
	if (names.empty())
		return properties;
	BusProperties chosen;
	// A name asked for twice still gives one property, since insert leaves an existing key alone.
	for (const std::string& name : names) {
		auto found = properties.find(name);
		if (found != properties.end())
			chosen.insert(*found);
	}
	return chosen;
}


// The root stands for no entry, so it has no label or state. It only tells clients that its
// children are to be shown as a submenu.
BusProperties
RootProperties()
{
	return BusProperties{{"children-display", std::string("submenu")}};
}


// (ia{sv}) as one entry of a list of entries' properties.
bool
AppendIdProperties(DBusMessageIter* iterator, int32_t id, const BusProperties& properties)
{
	DBusMessageIter structure;
	return dbus_message_iter_open_container(iterator, DBUS_TYPE_STRUCT, nullptr, &structure)
		&& dbus_message_iter_append_basic(&structure, DBUS_TYPE_INT32, &id)
		&& AppendProperties(&structure, properties)
		&& dbus_message_iter_close_container(iterator, &structure);
}


std::string
NoItem(int32_t id)
{
	return "no menu item " + std::to_string(id);
}

}	// namespace


LiteStatusItemMenu::LiteStatusItemMenu(ChoiceHandler handler)
	:
	fChoiceHandler(std::move(handler))
{
}


const char*
LiteStatusItemMenu::Introspection()
{
	return kMenuIntrospection;
}


// Chooses the smallest signal that describes the change. A new revision or another number of
// entries makes clients fetch the whole layout again; otherwise only the entries that differ are
// sent. With the same revision and three entries of which the second differs, changed holds just
// id 2. When nothing differs, no signal goes out.
void
LiteStatusItemMenu::Set(std::vector<display_status_menu_item> entries, uint32_t revision,
	DBusConnection* connection)
{
	const bool newLayout = revision != fRevision || entries.size() != fEntries.size();
	std::vector<int32_t> changed;
	if (!newLayout) {
		// Comparing by index is within bounds because both lists have the same size here. It must
		// happen before the move below, which overwrites the old entries.
		for (size_t i = 0; i < entries.size(); i++) {
			if (!(entries[i] == fEntries[i]))
				changed.push_back(static_cast<int32_t>(i) + 1);
		}
	}
	fEntries = std::move(entries);
	fRevision = revision;
	// Without a connection the entries are only stored; GetLayout reads them from here when a
	// client asks.
	if (connection == nullptr)
		return;
	if (newLayout) {
		DBusMessage* signal = dbus_message_new_signal(kPath, kInterface, "LayoutUpdated");
		// Parent 0 is the root, so clients take the whole menu as out of date.
		const int32_t parent = 0;
		dbus_message_append_args(signal, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32,
			&parent, DBUS_TYPE_INVALID);
		dbus_connection_send(connection, signal, nullptr);
		dbus_message_unref(signal);
		return;
	}
	if (changed.empty())
		return;
	DBusMessage* signal = dbus_message_new_signal(kPath, kInterface,
		"ItemsPropertiesUpdated");
	DBusMessageIter arguments;
	DBusMessageIter updated;
	DBusMessageIter removed;
	dbus_message_iter_init_append(signal, &arguments);
	bool ok = dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "(ia{sv})",
		&updated);
	for (size_t i = 0; ok && i < changed.size(); i++) {
		// Reads the entries just stored: id 2 is fEntries[1]. The empty name list asks for every
		// property.
		ok = AppendIdProperties(&updated, changed[i],
			EntryProperties(fEntries[changed[i] - 1], {}));
	}
	// The signal has two arrays, updated and removed properties. The second is sent empty but has
	// to be there for the signature to match.
	ok = ok && dbus_message_iter_close_container(&arguments, &updated)
		&& dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "(ias)", &removed)
		&& dbus_message_iter_close_container(&arguments, &removed);
	if (ok)
		dbus_connection_send(connection, signal, nullptr);
	dbus_message_unref(signal);
}


// Accepts the root as well as the entries: with three entries, 0 to 3. Callers that go on to index
// fEntries with id - 1 have to deal with 0 first.
bool
LiteStatusItemMenu::_Known(int32_t id) const
{
	return id >= 0 && id <= static_cast<int32_t>(fEntries.size());
}


// Turns an event into the index of the chosen entry, or -1 when it chooses nothing: another kind
// of event, the root, a separator or a disabled entry. The id must have passed _Known, as it is
// used as an index unchecked; a click on id 3 gives 2.
int32_t
LiteStatusItemMenu::_Choice(int32_t id, const char* eventId) const
{
	if (std::strcmp(eventId, "clicked") != 0 || id == 0)
		return -1;
	const display_status_menu_item& entry = fEntries[id - 1];
	if (entry.separator || !entry.enabled)
		return -1;
	return id - 1;
}


// Writes one node as (ia{sv}av): id, properties, children. The menu has a single level, so only
// the root has children, and any depth other than 0, including -1 for no limit, gives the same
// result. The name filter applies to entries, not to the root's own property.
bool
LiteStatusItemMenu::_AppendLayout(DBusMessageIter* iterator, int32_t parent, int32_t depth,
	const std::vector<std::string>& names) const
{
	DBusMessageIter node;
	DBusMessageIter children;
	BusProperties properties = parent == 0 ? RootProperties()
		: EntryProperties(fEntries[parent - 1], names);
	bool ok = dbus_message_iter_open_container(iterator, DBUS_TYPE_STRUCT, nullptr, &node)
		&& dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &parent)
		&& AppendProperties(&node, properties)
		&& dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY,
			DBUS_TYPE_VARIANT_AS_STRING, &children);
	if (ok && parent == 0 && depth != 0) {
		// Each child a variant of a node with no children of its own.
		for (size_t i = 0; ok && i < fEntries.size(); i++) {
			DBusMessageIter variant;
			DBusMessageIter child;
			// Even a node without children needs its array opened and closed, or the structure
			// would not match the signature given to the variant.
			DBusMessageIter grandChildren;
			const int32_t id = static_cast<int32_t>(i) + 1;
			ok = dbus_message_iter_open_container(&children, DBUS_TYPE_VARIANT,
					"(ia{sv}av)", &variant)
				&& dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr,
					&child)
				&& dbus_message_iter_append_basic(&child, DBUS_TYPE_INT32, &id)
				&& AppendProperties(&child, EntryProperties(fEntries[i], names))
				&& dbus_message_iter_open_container(&child, DBUS_TYPE_ARRAY,
					DBUS_TYPE_VARIANT_AS_STRING, &grandChildren)
				&& dbus_message_iter_close_container(&child, &grandChildren)
				&& dbus_message_iter_close_container(&variant, &child)
				&& dbus_message_iter_close_container(&children, &variant);
		}
	}
	return ok && dbus_message_iter_close_container(&node, &children)
		&& dbus_message_iter_close_container(iterator, &node);
}


void
LiteStatusItemMenu::_HandleProperties(DBusConnection* connection, DBusMessage* call)
{
	const char* member = dbus_message_get_member(call);
	// Written in the order of their names, as a sorted map goes.
	static const char* const kNames[] = {"IconThemePath", "Status", "TextDirection",
		"Version"};
	auto appendValue = [](DBusMessageIter* iterator, const std::string& name) {
		if (name == "Version")
			return AppendVariant(iterator, uint32_t(3));
		if (name == "TextDirection")
			return AppendVariant(iterator, std::string("ltr"));
		if (name == "Status")
			return AppendVariant(iterator, std::string("normal"));
		// What is left is IconThemePath, an empty list of strings. Any unknown name would end up
		// here too, so callers pass only names from kNames.
		DBusMessageIter variant;
		DBusMessageIter strings;
		return dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT, "as", &variant)
			&& dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY,
				DBUS_TYPE_STRING_AS_STRING, &strings)
			&& dbus_message_iter_close_container(&variant, &strings)
			&& dbus_message_iter_close_container(iterator, &variant);
	};
	auto known = [](const std::string& name) {
		for (const char* known : kNames) {
			if (name == known)
				return true;
		}
		return false;
	};
	if (std::strcmp(member, "Get") == 0 && dbus_message_has_signature(call, "ss")) {
		const char* interface = nullptr;
		const char* name = nullptr;
		dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
			&name, DBUS_TYPE_INVALID);
		if (!known(name)) {
			SendError(connection, call, DBUS_ERROR_UNKNOWN_PROPERTY, name);
			return;
		}
		DBusMessage* reply = dbus_message_new_method_return(call);
		DBusMessageIter arguments;
		dbus_message_iter_init_append(reply, &arguments);
		appendValue(&arguments, name);
		SendReply(connection, call, reply);
		return;
	}
	if (std::strcmp(member, "GetAll") == 0) {
		ReplyAllProperties(connection, call,
			std::vector<std::string>(std::begin(kNames), std::end(kNames)), appendValue);
		return;
	}
	SendError(connection, call, DBUS_ERROR_UNKNOWN_METHOD, member);
}


void
LiteStatusItemMenu::HandleCall(DBusConnection* connection, DBusMessage* call)
{
	const char* interface = dbus_message_get_interface(call);
	const char* member = dbus_message_get_member(call);
	if (interface != nullptr && std::strcmp(interface, kPropertiesInterface) == 0) {
		_HandleProperties(connection, call);
		return;
	}
	// D-Bus lets a method call leave out its interface; such a call is taken as one for the menu.
	if (interface != nullptr && std::strcmp(interface, kInterface) != 0) {
		SendError(connection, call, DBUS_ERROR_UNKNOWN_INTERFACE, interface);
		return;
	}
	// The signature check is what lets the branches below read arguments without testing their
	// types. A known method with the wrong arguments falls through to the unknown method error at
	// the end.
	auto is = [call, member](const char* name, const char* signature) {
		return std::strcmp(member, name) == 0 && dbus_message_has_signature(call, signature);
	};
	DBusMessageIter arguments;
	dbus_message_iter_init(call, &arguments);

	if (is("GetLayout", "iias")) {
		int32_t parent = 0;
		int32_t depth = 0;
		dbus_message_iter_get_basic(&arguments, &parent);
		dbus_message_iter_next(&arguments);
		dbus_message_iter_get_basic(&arguments, &depth);
		dbus_message_iter_next(&arguments);
		const std::vector<std::string> names = ReadStrings(&arguments);
		if (!_Known(parent)) {
			SendError(connection, call, DBUS_ERROR_INVALID_ARGS, NoItem(parent));
			return;
		}
		DBusMessage* reply = dbus_message_new_method_return(call);
		DBusMessageIter out;
		dbus_message_iter_init_append(reply, &out);
		// The revision goes out with the layout it belongs to, so a client can compare it with the
		// one in LayoutUpdated.
		if (dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &fRevision)
			&& _AppendLayout(&out, parent, depth, names))
			SendReply(connection, call, reply);
		else
			dbus_message_unref(reply);
		return;
	}
	if (is("GetGroupProperties", "aias")) {
		// No step to the next argument stands between these two reads: ReadInt32s has to leave the
		// iterator on the names.
		const std::vector<int32_t> ids = ReadInt32s(&arguments);
		const std::vector<std::string> names = ReadStrings(&arguments);
		DBusMessage* reply = dbus_message_new_method_return(call);
		DBusMessageIter out;
		DBusMessageIter list;
		dbus_message_iter_init_append(reply, &out);
		bool ok = dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(ia{sv})", &list);
		for (int32_t id : ids) {
			// Unlike _Known this leaves out 0, since the root has no entry to index. Ids out of
			// range are skipped without failing the whole call.
			if (id < 1 || id > static_cast<int32_t>(fEntries.size()))
				continue;
			ok = ok && AppendIdProperties(&list, id, EntryProperties(fEntries[id - 1], names));
		}
		if (ok && dbus_message_iter_close_container(&out, &list))
			SendReply(connection, call, reply);
		else
			dbus_message_unref(reply);
		return;
	}
	if (is("GetProperty", "is")) {
		int32_t id = 0;
		const char* name = nullptr;
		dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &name,
			DBUS_TYPE_INVALID);
		if (!_Known(id)) {
			SendError(connection, call, DBUS_ERROR_INVALID_ARGS, NoItem(id));
			return;
		}
		// Takes all properties instead of filtering by name, so that a missing one can be told
		// apart and answered with an error, such as "label" on a separator.
		const BusProperties properties = id == 0 ? RootProperties()
			: EntryProperties(fEntries[id - 1], {});
		auto found = properties.find(name);
		if (found == properties.end()) {
			SendError(connection, call, DBUS_ERROR_INVALID_ARGS,
				std::string("no property ") + name);
			return;
		}
		DBusMessage* reply = dbus_message_new_method_return(call);
		DBusMessageIter out;
		dbus_message_iter_init_append(reply, &out);
		if (AppendVariant(&out, found->second))
			SendReply(connection, call, reply);
		else
			dbus_message_unref(reply);
		return;
	}
	if (is("Event", "isvu")) {
		int32_t id = 0;
		const char* eventId = nullptr;
		dbus_message_iter_get_basic(&arguments, &id);
		dbus_message_iter_next(&arguments);
		dbus_message_iter_get_basic(&arguments, &eventId);
		if (!_Known(id)) {
			SendError(connection, call, DBUS_ERROR_INVALID_ARGS, NoItem(id));
			return;
		}
		// Worked out before the reply, while the answer goes out before the handler runs, so the
		// caller does not wait for whatever the choice sets off.
		const int32_t chosen = _Choice(id, eventId);
		SendReply(connection, call, dbus_message_new_method_return(call));
		if (chosen >= 0)
			fChoiceHandler(chosen, fRevision);
		return;
	}
	if (is("EventGroup", "a(isvu)")) {
		std::vector<int32_t> errors;
		std::vector<int32_t> chosen;
		DBusMessageIter events;
		dbus_message_iter_recurse(&arguments, &events);
		while (dbus_message_iter_get_arg_type(&events) == DBUS_TYPE_STRUCT) {
			DBusMessageIter event;
			int32_t id = 0;
			const char* eventId = nullptr;
			dbus_message_iter_recurse(&events, &event);
			dbus_message_iter_get_basic(&event, &id);
			dbus_message_iter_next(&event);
			dbus_message_iter_get_basic(&event, &eventId);
			// An unknown id is reported back without stopping the rest of the group. A known id
			// whose event chooses nothing is not an error.
			if (!_Known(id))
				errors.push_back(id);
			else if (int32_t index = _Choice(id, eventId); index >= 0)
				chosen.push_back(index);
			dbus_message_iter_next(&events);
		}
		DBusMessage* reply = dbus_message_new_method_return(call);
		// libdbus takes arrays by the address of a pointer to the elements, hence the variable.
		const int32_t* data = errors.data();
		dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &data,
			static_cast<int>(errors.size()), DBUS_TYPE_INVALID);
		SendReply(connection, call, reply);
		// Copied once, so that all choices of the group carry the revision their indexes were
		// checked against, even if a handler changes the menu.
		const uint32_t revision = fRevision;
		for (int32_t index : chosen)
			fChoiceHandler(index, revision);
		return;
	}
	if (is("AboutToShow", "i")) {
		// The menu is kept current: nothing to update before it shows.
		DBusMessage* reply = dbus_message_new_method_return(call);
		// DBUS_TYPE_BOOLEAN is read as a 32-bit dbus_bool_t; a C++ bool would be too small.
		dbus_bool_t needUpdate = FALSE;
		dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &needUpdate, DBUS_TYPE_INVALID);
		SendReply(connection, call, reply);
		return;
	}
	if (is("AboutToShowGroup", "ai")) {
		std::vector<int32_t> errors;
		for (int32_t id : ReadInt32s(&arguments)) {
			if (!_Known(id))
				errors.push_back(id);
		}
		DBusMessage* reply = dbus_message_new_method_return(call);
		// The first array lists the ids that need an update, which is none; the second lists the
		// ids that are not in the menu.
		const int32_t* none = nullptr;
		const int32_t* data = errors.data();
		dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &none, 0,
			DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &data, static_cast<int>(errors.size()),
			DBUS_TYPE_INVALID);
		SendReply(connection, call, reply);
		return;
	}
	SendError(connection, call, DBUS_ERROR_UNKNOWN_METHOD, member);
}

}	// namespace litedisplay
