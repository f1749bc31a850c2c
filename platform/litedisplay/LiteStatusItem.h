#pragma once

// LiteStatusItem: one DisplayStatusItem on the session bus, as
// org.kde.StatusNotifierItem at kPath under a name of its own
// (org.kde.StatusNotifierItem-PID-N), with its menu (LiteStatusItemMenu)
// at /MenuBar. Its icon is its window's latest frame (from LiteFrames),
// with the pixels of the transparent colour made transparent, exported at
// the frame's size and at twice it; each new picture is announced with
// NewIcon.
//
// Once its name is its own it watches org.kde.StatusNotifierWatcher's
// owner: it registers with every watcher that appears, and its sink hears
// kStatusItemShown when one accepted it, kStatusItemHidden when there is
// no bus, no watcher, the watcher refused it or went away, or the bus did.
//
// Lives on the bus thread (LiteBus), made and deleted there by the
// DisplayStatusItem calls; Find gives the living item of a number.

#include <DisplayStatusItem.h>

#include "LiteBus.h"
#include "LiteFrames.h"
#include "LiteStatusItemMenu.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace litedisplay {

class LiteStatusItem : public LiteBusClient {
public:
	static constexpr const char* kPath = "/StatusNotifierItem";
	static constexpr const char* kInterface = "org.kde.StatusNotifierItem";

	LiteStatusItem(display_status_item_id id, display_window_id window, std::string name,
		int64_t transparentColor, std::shared_ptr<DisplayStatusItemSink> sink);
	~LiteStatusItem() override;

	static LiteStatusItem* Find(display_status_item_id id);

	// Listens to the window's frames and publishes the item.
	void Start();
	void SetTitle(const std::string& title, const std::string& toolTip);
	void SetMenu(std::vector<display_status_menu_item> entries, uint32_t revision);
	void SetNeedsAttention(bool needsAttention);
	void FrameArrived(const Frame& frame);

	void BusGone() override;

private:
	// The icon: ARGB32 pixels (0xAARRGGBB), row after row.
	struct Icon {
		int32_t width = 0;
		int32_t height = 0;
		std::vector<uint32_t> pixels;

		bool operator==(const Icon&) const = default;
	};

	void _NameAcquired(DBusMessage* reply);
	void _WatcherOwner(const std::string& owner);
	void _Match(const char* member);
	void _Register();
	void _Withdraw();
	void _Signal(const char* name, const char* status = nullptr);
	void _Tell(uint32_t type, int32_t x = 0, int32_t y = 0);

	void _HandleCall(DBusConnection* connection, DBusMessage* call);
	void _HandleProperties(DBusConnection* connection, DBusMessage* call);
	bool _KnownProperty(const std::string& name) const;
	bool _AppendProperty(DBusMessageIter* iterator, const std::string& name) const;
	bool _AppendPixmaps(DBusMessageIter* iterator, bool empty) const;

	static DBusHandlerResult _Message(DBusConnection* connection, DBusMessage* message,
		void* data);
	static DBusHandlerResult _Filter(DBusConnection* connection, DBusMessage* message,
		void* data);

	display_status_item_id fId;
	display_window_id fWindow;
	std::string fName;
	int64_t fTransparentColor;
	std::shared_ptr<DisplayStatusItemSink> fSink;
	int32_t fFrameListener = 0;

	std::string fServiceName;
	bool fPathsRegistered = false;
	bool fFiltering = false;
	// The name is ours: signals go out, the watcher is watched.
	bool fPublished = false;
	// The watcher's unique name, or empty while there is none.
	std::string fWatcherOwner;
	// Changes with each registration (and when the watcher goes), so that
	// a late answer to an earlier one is not taken for the current one.
	uint32_t fRegistration = 0;

	std::string fTitle;
	std::string fToolTip;
	bool fNeedsAttention = false;
	Icon fIcon;
	LiteStatusItemMenu fMenu;
};

}	// namespace litedisplay
