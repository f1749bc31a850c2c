#pragma once

// LiteStatusItemMenu: a status item's menu as com.canonical.dbusmenu at
// kPath (the item's "Menu"). The entries have the ids 1 and up in order,
// under the root, 0: a separator is of type "separator", a radio entry has
// toggle-type "radio" and toggle-state 0 or 1, another marked one
// toggle-type "checkmark"; labels double their underscores (dbusmenu reads
// one as a mnemonic). A new revision (or another number of entries) is
// announced with LayoutUpdated, other labels or marks of the same layout
// with ItemsPropertiesUpdated. A "clicked" event on an enabled entry is a
// choice, given back with the revision it was made in.
//
// Owned by its LiteStatusItem, on the bus thread.

#include <DisplayStatusItem.h>

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace litedisplay {

class LiteStatusItemMenu {
public:
	static constexpr const char* kPath = "/MenuBar";
	static constexpr const char* kInterface = "com.canonical.dbusmenu";

	// Hears each choice: the entry's index and the menu's revision.
	using ChoiceHandler = std::function<void(int32_t index, uint32_t revision)>;

	explicit LiteStatusItemMenu(ChoiceHandler handler);

	// Takes the entries; announces the change on `connection` unless null.
	void Set(std::vector<display_status_menu_item> entries, uint32_t revision,
		DBusConnection* connection);

	// A method call at kPath: answers it. The choice handler hears choices
	// after the reply has gone.
	void HandleCall(DBusConnection* connection, DBusMessage* call);

	static const char* Introspection();

private:
	void _HandleProperties(DBusConnection* connection, DBusMessage* call);
	// The index an event of the known `id` chooses, or -1.
	int32_t _Choice(int32_t id, const char* eventId) const;
	bool _Known(int32_t id) const;
	bool _AppendLayout(DBusMessageIter* iterator, int32_t parent, int32_t depth,
		const std::vector<std::string>& names) const;

	ChoiceHandler fChoiceHandler;
	std::vector<display_status_menu_item> fEntries;
	uint32_t fRevision = 0;
};

}	// namespace litedisplay
