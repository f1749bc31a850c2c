#pragma once

// DisplayStatusItem: a window's frames shown as an icon in the desktop's
// tray, as a StatusNotifierItem on the session D-Bus (the tray of KDE, XFCE,
// LXQt, Cinnamon, MATE, and GNOME with the AppIndicator extension).
//
// The item exports the latest frame of its window (normally an offscreen
// one, kDisplayOffscreen) as its icon, at its size and at twice its size,
// and announces every change of the picture with NewIcon. The tray's clicks
// come back through the sink with the screen position the tray gives.
//
// Whether a tray shows the item is the watcher's business: the sink hears
// kStatusItemShown when the item has been registered with
// org.kde.StatusNotifierWatcher, and kStatusItemHidden when there is no
// session bus, no watcher, or the watcher went away (so the caller can show
// the window itself instead). A watcher that appears later is registered
// with.
//
// Threads: every call may be made from any thread and never waits; the work
// and the D-Bus traffic happen on the display server's GUI thread, which
// also calls the sink (quickly; post the event on).
//
// The item's menu: SetMenu gives it as plain data (copied), and the item
// exports it at its "Menu" path as com.canonical.dbusmenu, the way the
// desktop's tray shows it (and reaches it by keyboard). A choice made there
// comes back as kStatusItemMenuChosen with the item's index and the revision
// of the menu it was chosen from.

#include <DisplayDefs.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef int32_t display_status_item_id;

enum display_status_item_event_type : uint32_t {
	kStatusItemShown = 1,        // registered with a watcher
	kStatusItemHidden,           // no bus, no watcher, or it went away
	kStatusItemActivate,         // primary button at (x, y) on the screen
	kStatusItemSecondaryActivate,  // middle button
	kStatusItemContextMenu,      // secondary button: open the item's menu at (x, y)
	kStatusItemMenuChosen,       // the menu's item x chosen, from the menu of revision y
};

// One entry of the item's menu.
struct display_status_menu_item {
	std::string label;           // UTF-8
	bool enabled = true;
	bool separator = false;
	bool radio = false;          // one of a group of choices
	bool marked = false;

	bool operator==(const display_status_menu_item&) const = default;
};

struct display_status_item_event {
	uint32_t type;
	int32_t x;
	int32_t y;
};

class DisplayStatusItemSink {
public:
	virtual ~DisplayStatusItemSink() = default;
	virtual void StatusItemEvent(display_status_item_id item,
		const display_status_item_event& event) = 0;
};

class DisplayStatusItem {
public:
	// Publishes an item named `id` (its "Id", such as the program's name)
	// for `window`. Pixels of `transparentColor` (0xRRGGBB; negative: none)
	// are exported as transparent. Returns the item's number at once.
	static display_status_item_id Create(display_window_id window, const char* id,
		int64_t transparentColor, std::shared_ptr<DisplayStatusItemSink> sink);
	// The item's title and the tooltip's text (UTF-8, copied).
	static void SetTitle(display_status_item_id item, const char* title,
		const char* toolTip);
	// The item's menu, in order. `revision` changes whenever the entries'
	// number or kinds do (a new layout); the same revision with other
	// labels or marks updates the entries in place.
	static void SetMenu(display_status_item_id item,
		std::vector<display_status_menu_item> entries, uint32_t revision);
	// Whether the item asks for attention: its Status is "NeedsAttention"
	// (its attention icon the same picture) instead of "Active", announced
	// with NewStatus.
	static void SetNeedsAttention(display_status_item_id item, bool needsAttention);
	// Withdraws the item from the bus. The sink hears nothing more.
	static void Destroy(display_status_item_id item);
};
