/*
 * Publishes a tray icon and its menu as two objects on the session bus. Start registers both and
 * requests a bus name; once that is granted, the item follows who owns the watcher's name and
 * registers with each new owner, telling the sink whether it is shown or hidden. Window frames
 * come in on the server's thread and are posted to the bus thread, where they become the icon.
 * Posted work and replies look the item up by id, because it may have been destroyed meanwhile.
 * Property changes are stored first and then signalled, and hosts read them back through the
 * Properties interface.
 */
#include "LiteStatusItem.h"

#include "LiteBusArguments.h"

#include <DisplayStatusItemInterfaces.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace litedisplay {

namespace {

const char* const kWatcherService = "org.kde.StatusNotifierWatcher";
const char* const kWatcherPath = "/StatusNotifierWatcher";

const char* const kItemIntrospection = kStatusNotifierItemIntrospection;

// What every object of ours also speaks (libdbus answers Peer itself).
const char* const kStandardIntrospection =
	"  <interface name=\"org.freedesktop.DBus.Properties\">\n"
	"    <method name=\"Get\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
	"<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
	"<arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
	"    <method name=\"GetAll\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
	"<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
	"  </interface>\n"
	"  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
	"    <method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/>"
	"</method>\n"
	"  </interface>\n"
	"  <interface name=\"org.freedesktop.DBus.Peer\">\n"
	"    <method name=\"Ping\"/>\n"
	"    <method name=\"GetMachineId\"><arg name=\"machine_uuid\" type=\"s\" "
	"direction=\"out\"/></method>\n"
	"  </interface>\n";

// The item's properties, as GetAll lists them.
const char* const kItemProperties[] = {"Category", "Id", "Title", "Status", "WindowId",
	"IconName", "IconPixmap", "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
	"AttentionIconPixmap", "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu"};

// The living items (bus thread only); never destroyed.
std::map<display_status_item_id, LiteStatusItem*>&
Items()
{
	// Held through a pointer that is not freed, so that no static destructor takes the map away at
	// exit while another thread may still be using it.
	static auto* items = new std::map<display_status_item_id, LiteStatusItem*>();
	return *items;
}


const char*
StatusName(bool needsAttention)
{
	return needsAttention ? "NeedsAttention" : "Active";
}


std::string
ErrorText(DBusMessage* reply)
{
	// Prefers the message text, then the error's name, then a fixed phrase. If the first argument
	// is not a string, `text` simply stays null. The result is a copy and may outlive the reply.
	const char* name = dbus_message_get_error_name(reply);
	const char* text = nullptr;
	dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
	return text != nullptr ? text : name != nullptr ? name : "unknown error";
}


void
ReplyIntrospection(DBusConnection* connection, DBusMessage* call, const char* interface)
{
	std::string xml = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE "<node>\n";
	xml += interface;
	xml += kStandardIntrospection;
	xml += "</node>\n";
	DBusMessage* reply = dbus_message_new_method_return(call);
	const char* data = xml.c_str();
	dbus_message_append_args(reply, DBUS_TYPE_STRING, &data, DBUS_TYPE_INVALID);
	SendReply(connection, call, reply);
}


bool
IsIntrospect(DBusMessage* call)
{
	return dbus_message_is_method_call(call, DBUS_INTERFACE_INTROSPECTABLE, "Introspect");
}

}	// namespace


LiteStatusItem::LiteStatusItem(display_status_item_id id, display_window_id window,
	std::string name, int64_t transparentColor, std::shared_ptr<DisplayStatusItemSink> sink)
	:
	fId(id),
	fWindow(window),
	fName(std::move(name)),
	fTransparentColor(transparentColor),
	fSink(std::move(sink)),
	fMenu([this](int32_t index, uint32_t revision) {
		// The event's x carries the index of the chosen entry and y the revision of the menu it
		// was chosen from, so the receiver can tell which menu the index refers to.
		_Tell(kStatusItemMenuChosen, index, static_cast<int32_t>(revision));
	})
{
	Items()[fId] = this;
}


LiteStatusItem::~LiteStatusItem()
{
	// The order matters. The listener goes first so that no more frames are posted, _Withdraw
	// still needs the connection that Release gives up, and once the id is erased, late replies
	// and frames find no item.
	if (fFrameListener != 0)
		RemoveFrameListener(fFrameListener);
	_Withdraw();
	LiteBus::Get().Release(this);
	Items().erase(fId);
}


LiteStatusItem*
LiteStatusItem::Find(display_status_item_id id)
{
	auto found = Items().find(id);
	return found != Items().end() ? found->second : nullptr;
}


void
LiteStatusItem::Start()
{
	// The listener runs on the server's thread, under the registry's lock:
	// it copies the frame and posts it on.
	const display_status_item_id id = fId;
	// The lambda holds the id and not `this`, since a frame may still be queued for the bus thread
	// when the item is destroyed; Find then returns null.
	fFrameListener = AddFrameListener(fWindow, [id](const Frame& frame) {
		LiteBus::Get().Post([id, frame] {
			if (LiteStatusItem* item = Find(id))
				item->FrameArrived(frame);
		});
	});

	// Without a bus the item is told to be hidden and goes no further. The frame listener stays
	// until the destructor removes it.
	DBusConnection* bus = LiteBus::Get().Hold(this);
	if (bus == nullptr) {
		_Tell(kStatusItemHidden);
		return;
	}
	// Process id and item id together make the name unique on the bus: item 2 of process 4321
	// becomes org.kde.StatusNotifierItem-4321-2.
	fServiceName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-"
		+ std::to_string(fId);
	// Both object paths share this table; _Message tells the item from its menu by the path of the
	// call.
	static const DBusObjectPathVTable kVTable = {nullptr, _Message, nullptr, nullptr,
		nullptr, nullptr};
	DBusError error;
	dbus_error_init(&error);
	if (dbus_connection_try_register_object_path(bus, kPath, &kVTable, this, &error)) {
		// Both paths are registered or neither: if the second fails, the first is taken back,
		// because _Withdraw unregisters them as a pair under one flag.
		if (dbus_connection_try_register_object_path(bus, LiteStatusItemMenu::kPath,
				&kVTable, this, &error))
			fPathsRegistered = true;
		else
			dbus_connection_unregister_object_path(bus, kPath);
	}
	if (!fPathsRegistered) {
		std::fprintf(stderr, "DisplayStatusItem: cannot publish %s on the session bus: %s\n",
			fServiceName.c_str(), error.message != nullptr ? error.message : "no memory");
		dbus_error_free(&error);
		// An empty name tells _Withdraw later that there is nothing to release.
		fServiceName.clear();
		_Tell(kStatusItemHidden);
		return;
	}
	// Adding a filter fails when memory runs out. The result is kept because libdbus must not be
	// asked to remove a filter that was never added.
	fFiltering = dbus_connection_add_filter(bus, _Filter, this, nullptr);

	DBusMessage* request = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
		DBUS_INTERFACE_DBUS, "RequestName");
	const char* name = fServiceName.c_str();
	// Without this flag, a name that is already taken would put the item in the queue for it; with
	// it, the bus answers at once that the name exists, and _NameAcquired treats that as failure.
	const uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
	dbus_message_append_args(request, DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags,
		DBUS_TYPE_INVALID);
	bool sent = LiteBus::Get().Call(request, [id](DBusMessage* reply) {
		if (LiteStatusItem* item = Find(id))
			item->_NameAcquired(reply);
	});
	dbus_message_unref(request);
	// A request that could not be sent takes the same failure path as a refused one, with null for
	// the reply.
	if (!sent)
		_NameAcquired(nullptr);
}


void
LiteStatusItem::_NameAcquired(DBusMessage* reply)
{
	uint32_t result = 0;
	// Anything but primary ownership is a failure: no reply, an error reply, a reply of another
	// type, or a name held by someone else.
	if (reply == nullptr || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN
		|| !dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &result,
			DBUS_TYPE_INVALID)
		|| result != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
		std::fprintf(stderr, "DisplayStatusItem: cannot publish %s on the session bus%s%s\n",
			fServiceName.c_str(), reply != nullptr && dbus_message_get_type(reply)
				== DBUS_MESSAGE_TYPE_ERROR ? ": " : "",
			reply != nullptr && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR
				? ErrorText(reply).c_str() : "");
		// Withdrawn before the name is cleared, because _Withdraw needs the name to send
		// ReleaseName.
		_Withdraw();
		fServiceName.clear();
		_Tell(kStatusItemHidden);
		return;
	}
	// Set before the match rule is added: _Filter ignores owner changes until it is set, and
	// _Withdraw removes the rule only when it is.
	fPublished = true;

	// The watcher's comings and goings first, then who it is now: a change
	// between the two comes as a signal after the answer.
	_Match("AddMatch");

	DBusMessage* getOwner = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
		DBUS_INTERFACE_DBUS, "GetNameOwner");
	const char* watcher = kWatcherService;
	dbus_message_append_args(getOwner, DBUS_TYPE_STRING, &watcher, DBUS_TYPE_INVALID);
	const display_status_item_id id = fId;
	LiteBus::Get().Call(getOwner, [id](DBusMessage* reply) {
		LiteStatusItem* item = Find(id);
		// The item may have been withdrawn or lost its bus while the question was on its way.
		if (item == nullptr || !item->fPublished)
			return;
		const char* owner = nullptr;
		// An error comes back when, for example, no watcher is running. Hidden is then told only
		// if no signal has named an owner in the meantime.
		if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN
			&& dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &owner,
				DBUS_TYPE_INVALID))
			item->_WatcherOwner(owner);
		else if (item->fWatcherOwner.empty())
			item->_Tell(kStatusItemHidden);
	});
	dbus_message_unref(getOwner);
}


void
LiteStatusItem::_WatcherOwner(const std::string& owner)
{
	// The same owner can be reported twice, once by the answer to GetNameOwner and once by a
	// signal; the item must register with it only once.
	if (owner == fWatcherOwner)
		return;
	fWatcherOwner = owner;
	if (owner.empty()) {
		// Makes the reply to a registration still under way stale, so that it cannot report the
		// item as shown after the watcher has left.
		fRegistration++;
		_Tell(kStatusItemHidden);
		return;
	}
	_Register();
}


void
LiteStatusItem::_Register()
{
	// Each attempt takes the next number, and its reply counts only while that number is current.
	// If the watcher restarts while attempt 3 is pending, attempt 4 is sent and the late answer to
	// 3 is ignored.
	const uint32_t registration = ++fRegistration;
	DBusMessage* call = dbus_message_new_method_call(kWatcherService, kWatcherPath,
		kWatcherService, "RegisterStatusNotifierItem");
	const char* service = fServiceName.c_str();
	dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
	const display_status_item_id id = fId;
	bool sent = LiteBus::Get().Call(call, [id, registration](DBusMessage* reply) {
		LiteStatusItem* item = Find(id);
		if (item == nullptr || item->fRegistration != registration)
			return;
		// After a refusal the item stays published, but it registers again only when the watcher's
		// owner changes.
		if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
			std::fprintf(stderr, "DisplayStatusItem: the tray refused the item: %s\n",
				ErrorText(reply).c_str());
			item->_Tell(kStatusItemHidden);
			return;
		}
		item->_Tell(kStatusItemShown);
	});
	dbus_message_unref(call);
	if (!sent)
		_Tell(kStatusItemHidden);
}


// Adds or removes ("AddMatch", "RemoveMatch") the rule that brings the
// watcher's NameOwnerChanged.
void
LiteStatusItem::_Match(const char* member)
{
	// The arg0 part limits the signals to the watcher's name; otherwise the bus would deliver
	// every name change in the session. RemoveMatch has to carry the same text as AddMatch, which
	// is why both are built here.
	const std::string rule = std::string("type='signal',sender='" DBUS_SERVICE_DBUS "',"
		"interface='" DBUS_INTERFACE_DBUS "',member='NameOwnerChanged',"
		"path='" DBUS_PATH_DBUS "',arg0='") + kWatcherService + "'";
	DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
		DBUS_INTERFACE_DBUS, member);
	const char* text = rule.c_str();
	dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
	dbus_message_set_no_reply(call, TRUE);
	LiteBus::Get().Send(call);
	dbus_message_unref(call);
}


// Takes the item off the bus (what is still connected of it).
void
LiteStatusItem::_Withdraw()
{
	// With no connection left, only the item's own state is reset.
	DBusConnection* bus = LiteBus::Get().Connection();
	if (bus != nullptr) {
		// Each step has its own condition, so this can be called at any stage of Start, and again
		// from the destructor after a failed start, without undoing anything twice.
		if (fPathsRegistered) {
			dbus_connection_unregister_object_path(bus, kPath);
			dbus_connection_unregister_object_path(bus, LiteStatusItemMenu::kPath);
		}
		if (fFiltering)
			dbus_connection_remove_filter(bus, _Filter, this);
		if (fPublished)
			_Match("RemoveMatch");
		if (!fServiceName.empty()) {
			// Also a name still on its way to us: the bus takes the two in order.
			DBusMessage* release = dbus_message_new_method_call(DBUS_SERVICE_DBUS,
				DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "ReleaseName");
			const char* name = fServiceName.c_str();
			dbus_message_append_args(release, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
			dbus_message_set_no_reply(release, TRUE);
			LiteBus::Get().Send(release);
			dbus_message_unref(release);
		}
	}
	fPathsRegistered = false;
	fFiltering = false;
	fPublished = false;
	fWatcherOwner.clear();
	// Replies to registrations sent before this point no longer match and are dropped.
	fRegistration++;
}


void
LiteStatusItem::BusGone()
{
	// The connection and all that was registered on it are gone already.
	fPathsRegistered = false;
	fFiltering = false;
	fPublished = false;
	// Unlike _Withdraw, this also clears the name, so that the destructor does not later send a
	// release for a name that went away with the old connection.
	fServiceName.clear();
	fWatcherOwner.clear();
	fRegistration++;
	_Tell(kStatusItemHidden);
}


void
LiteStatusItem::SetTitle(const std::string& title, const std::string& toolTip)
{
	const bool titleChanged = title != fTitle;
	// The tooltip property contains the title as well, so a new title changes both. The comparison
	// has to come before the fields are overwritten.
	const bool toolTipChanged = toolTip != fToolTip || titleChanged;
	fTitle = title;
	fToolTip = toolTip;
	// Signalled after both fields are stored, so a host that reads the property on receiving the
	// signal gets the new value.
	if (titleChanged)
		_Signal("NewTitle");
	if (toolTipChanged)
		_Signal("NewToolTip");
}


void
LiteStatusItem::SetMenu(std::vector<display_status_menu_item> entries, uint32_t revision)
{
	// Until the item is published, the menu is given no connection to announce the change on.
	fMenu.Set(std::move(entries), revision,
		fPublished ? LiteBus::Get().Connection() : nullptr);
}


void
LiteStatusItem::SetNeedsAttention(bool needsAttention)
{
	if (needsAttention == fNeedsAttention)
		return;
	fNeedsAttention = needsAttention;
	_Signal("NewStatus", StatusName(needsAttention));
	// The attention icon is empty while no attention is needed, so it changes together with the
	// status.
	_Signal("NewAttentionIcon");
}


void
LiteStatusItem::FrameArrived(const Frame& frame)
{
	// _AppendPixmaps indexes the pixels by width and height, so their number must match exactly.
	// Negative sizes are refused before the casts would turn them into huge values. A frame of 0 x
	// 0 passes and gives an empty icon.
	if (frame.width < 0 || frame.height < 0
		|| frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
		return;
	Icon icon;
	icon.width = frame.width;
	icon.height = frame.height;
	icon.pixels.reserve(frame.pixels.size());
	// Colours are compared without their top byte, and a negative fTransparentColor means there is
	// no transparent colour. With 0xff00ff as the key, pixel 0xffff00ff becomes 0, while
	// 0x00102030 becomes 0xff102030.
	const uint32_t key = static_cast<uint32_t>(fTransparentColor) & 0xffffff;
	for (uint32_t pixel : frame.pixels) {
		if (fTransparentColor >= 0 && (pixel & 0xffffff) == key)
			icon.pixels.push_back(0);
		else
			icon.pixels.push_back(0xff000000 | (pixel & 0xffffff));
	}
	// A redrawn but identical picture sends no signal, which spares the tray from fetching the
	// pixmaps again.
	if (icon == fIcon)
		return;
	fIcon = std::move(icon);
	_Signal("NewIcon");
	if (fNeedsAttention)
		_Signal("NewAttentionIcon");
}


void
LiteStatusItem::_Signal(const char* name, const char* status)
{
	// Nothing is lost by staying silent before publication: the fields already hold the new state,
	// and hosts read it from there.
	if (!fPublished)
		return;
	DBusMessage* signal = dbus_message_new_signal(kPath, kInterface, name);
	if (status != nullptr)
		dbus_message_append_args(signal, DBUS_TYPE_STRING, &status, DBUS_TYPE_INVALID);
	LiteBus::Get().Send(signal);
	dbus_message_unref(signal);
}


void
LiteStatusItem::_Tell(uint32_t type, int32_t x, int32_t y)
{
	// For clicks x and y are the position the tray sent. The sink is called directly, on the
	// thread that runs this.
	display_status_item_event event = {type, x, y};
	fSink->StatusItemEvent(fId, event);
}


// The frame at its size and at twice it (the tray picks what fits its
// panel), each as (width, height, ARGB32 bytes in network order).
bool
LiteStatusItem::_AppendPixmaps(DBusMessageIter* iterator, bool empty) const
{
	DBusMessageIter pixmaps;
	// The array is opened and closed even when it stays empty, because the surrounding variant has
	// promised a value of this type.
	bool ok = dbus_message_iter_open_container(iterator, DBUS_TYPE_ARRAY, "(iiay)", &pixmaps);
	const int32_t width = fIcon.width;
	const int32_t height = fIcon.height;
	if (!empty && width > 0 && height > 0) {
		for (int32_t factor = 1; ok && factor <= 2; factor++) {
			const int32_t scaledWidth = width * factor;
			const int32_t scaledHeight = height * factor;
			std::vector<unsigned char> bytes;
			bytes.reserve(size_t(scaledWidth) * scaledHeight * 4);
			for (int32_t y = 0; y < scaledHeight; y++) {
				for (int32_t x = 0; x < scaledWidth; x++) {
					// Each source pixel is repeated factor times in both directions: at factor 2,
					// columns 4 and 5 both read source column 2.
					const uint32_t pixel = fIcon.pixels[size_t(y / factor) * width
						+ x / factor];
					// Shifting from the top byte down gives the same order on any processor:
					// 0xff102030 is written as ff 10 20 30.
					bytes.push_back(static_cast<unsigned char>(pixel >> 24));
					bytes.push_back(static_cast<unsigned char>(pixel >> 16));
					bytes.push_back(static_cast<unsigned char>(pixel >> 8));
					bytes.push_back(static_cast<unsigned char>(pixel));
				}
			}
			DBusMessageIter pixmap;
			DBusMessageIter data;
			const unsigned char* start = bytes.data();
			// Containers are closed in the reverse order of opening, and the first failure ends
			// both the chain and the loop. The message is then incomplete, and the caller must not
			// send it.
			ok = dbus_message_iter_open_container(&pixmaps, DBUS_TYPE_STRUCT, nullptr, &pixmap)
				&& dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &scaledWidth)
				&& dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &scaledHeight)
				&& dbus_message_iter_open_container(&pixmap, DBUS_TYPE_ARRAY,
					DBUS_TYPE_BYTE_AS_STRING, &data)
				&& dbus_message_iter_append_fixed_array(&data, DBUS_TYPE_BYTE, &start,
					static_cast<int>(bytes.size()))
				&& dbus_message_iter_close_container(&pixmap, &data)
				&& dbus_message_iter_close_container(&pixmaps, &pixmap);
		}
	}
	return ok && dbus_message_iter_close_container(iterator, &pixmaps);
}


bool
LiteStatusItem::_KnownProperty(const std::string& name) const
{
	for (const char* known : kItemProperties) {
		if (name == known)
			return true;
	}
	return false;
}


// Appends the property `name` (known) as a variant.
bool
LiteStatusItem::_AppendProperty(DBusMessageIter* iterator, const std::string& name) const
{
	// The std::string is spelled out because, in overload resolution, a bare literal converts to
	// bool sooner than to std::string.
	if (name == "Category")
		return AppendVariant(iterator, std::string("ApplicationStatus"));
	if (name == "Id")
		return AppendVariant(iterator, fName);
	if (name == "Title")
		return AppendVariant(iterator, fTitle);
	if (name == "Status")
		return AppendVariant(iterator, std::string(StatusName(fNeedsAttention)));
	if (name == "WindowId")
		return AppendVariant(iterator, int32_t(0));
	if (name == "ItemIsMenu")
		return AppendVariant(iterator, false);
	if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName"
		|| name == "AttentionMovieName")
		return AppendVariant(iterator, std::string());

	DBusMessageIter variant;
	if (name == "Menu") {
		const char* path = LiteStatusItemMenu::kPath;
		return dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT,
				DBUS_TYPE_OBJECT_PATH_AS_STRING, &variant)
			&& dbus_message_iter_append_basic(&variant, DBUS_TYPE_OBJECT_PATH, &path)
			&& dbus_message_iter_close_container(iterator, &variant);
	}
	if (name == "IconPixmap" || name == "AttentionIconPixmap" || name == "OverlayIconPixmap") {
		// The view draws what asks for attention itself: the tray that
		// shows the attention icon shows the same picture.
		const bool empty = name == "OverlayIconPixmap"
			|| (name == "AttentionIconPixmap" && !fNeedsAttention);
		return dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT, "a(iiay)",
				&variant)
			&& _AppendPixmaps(&variant, empty)
			&& dbus_message_iter_close_container(iterator, &variant);
	}
	// ToolTip: (icon name, icons, title, text).
	DBusMessageIter toolTip;
	// The tooltip's type demands a list of icons, so an empty one is written between the icon name
	// and the title.
	DBusMessageIter noPixmaps;
	return dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT, "(sa(iiay)ss)",
			&variant)
		&& dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &toolTip)
		&& AppendString(&toolTip, std::string())
		&& dbus_message_iter_open_container(&toolTip, DBUS_TYPE_ARRAY, "(iiay)", &noPixmaps)
		&& dbus_message_iter_close_container(&toolTip, &noPixmaps)
		&& AppendString(&toolTip, fTitle)
		&& AppendString(&toolTip, fToolTip)
		&& dbus_message_iter_close_container(&variant, &toolTip)
		&& dbus_message_iter_close_container(iterator, &variant);
}


void
LiteStatusItem::_HandleProperties(DBusConnection* connection, DBusMessage* call)
{
	const char* member = dbus_message_get_member(call);
	// The signature is checked first, so both strings are certain to be set below although the
	// result of reading them is not tested. A Get with other arguments ends in the unknown-method
	// error.
	if (std::strcmp(member, "Get") == 0 && dbus_message_has_signature(call, "ss")) {
		const char* interface = nullptr;
		const char* name = nullptr;
		dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
			&name, DBUS_TYPE_INVALID);
		// Checked here because _AppendProperty treats any name it does not recognise as the
		// tooltip. A name added to kItemProperties therefore needs its own branch there.
		if (!_KnownProperty(name)) {
			SendError(connection, call, DBUS_ERROR_UNKNOWN_PROPERTY, name);
			return;
		}
		DBusMessage* reply = dbus_message_new_method_return(call);
		DBusMessageIter arguments;
		dbus_message_iter_init_append(reply, &arguments);
		// If building the value failed, the half-written reply is released instead of sent.
		if (_AppendProperty(&arguments, name))
			SendReply(connection, call, reply);
		else
			dbus_message_unref(reply);
		return;
	}
	if (std::strcmp(member, "GetAll") == 0) {
		// In the order of their names, as a sorted map goes.
		const std::set<std::string> names(std::begin(kItemProperties),
			std::end(kItemProperties));
		ReplyAllProperties(connection, call,
			std::vector<std::string>(names.begin(), names.end()),
			[this](DBusMessageIter* entry, const std::string& name) {
				return _AppendProperty(entry, name);
			});
		return;
	}
	SendError(connection, call, DBUS_ERROR_UNKNOWN_METHOD, member);
}


void
LiteStatusItem::_HandleCall(DBusConnection* connection, DBusMessage* call)
{
	const char* interface = dbus_message_get_interface(call);
	const char* member = dbus_message_get_member(call);
	if (interface != nullptr && std::strcmp(interface, DBUS_INTERFACE_PROPERTIES) == 0) {
		_HandleProperties(connection, call);
		return;
	}
	// D-Bus allows a call to leave out its interface; such a call is matched by its member name
	// alone.
	if (interface == nullptr || std::strcmp(interface, kInterface) == 0) {
		// 0 means that no event kind matched, so the kinds used below must not be 0.
		uint32_t type = 0;
		if (std::strcmp(member, "Activate") == 0)
			type = kStatusItemActivate;
		else if (std::strcmp(member, "SecondaryActivate") == 0)
			type = kStatusItemSecondaryActivate;
		else if (std::strcmp(member, "ContextMenu") == 0)
			type = kStatusItemContextMenu;
		else if (std::strcmp(member, "Scroll") == 0) {
			// Scrolling is accepted and ignored: the tray gets an empty reply instead of an error,
			// and the sink hears nothing.
			SendReply(connection, call, dbus_message_new_method_return(call));
			return;
		}
		if (type != 0) {
			int32_t x = 0;
			int32_t y = 0;
			if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32,
					&y, DBUS_TYPE_INVALID)) {
				SendError(connection, call, DBUS_ERROR_INVALID_ARGS,
					std::string(member) + " takes (ii)");
				return;
			}
			// Answered before the sink is told, so the tray does not wait for whatever the program
			// does with the click.
			SendReply(connection, call, dbus_message_new_method_return(call));
			_Tell(type, x, y);
			return;
		}
	}
	SendError(connection, call, DBUS_ERROR_UNKNOWN_METHOD, member);
}


DBusHandlerResult
LiteStatusItem::_Message(DBusConnection* connection, DBusMessage* message, void* data)
{
	if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
		return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
	// This pointer was handed over when the paths were registered. It stays valid because the
	// destructor unregisters them through _Withdraw.
	LiteStatusItem* item = static_cast<LiteStatusItem*>(data);
	const bool menu = dbus_message_has_path(message, LiteStatusItemMenu::kPath);
	// Introspection is answered here for both paths, before the call is given to the item or the
	// menu.
	if (IsIntrospect(message)) {
		ReplyIntrospection(connection, message,
			menu ? LiteStatusItemMenu::Introspection() : kItemIntrospection);
	} else if (menu)
		item->fMenu.HandleCall(connection, message);
	else
		item->_HandleCall(connection, message);
	// Once a call is reported as handled, libdbus sends no error of its own, so the handlers must
	// answer unknown methods themselves.
	return DBUS_HANDLER_RESULT_HANDLED;
}


DBusHandlerResult
LiteStatusItem::_Filter(DBusConnection*, DBusMessage* message, void* data)
{
	LiteStatusItem* item = static_cast<LiteStatusItem*>(data);
	// A filter sees all messages arriving on the connection, including signals other code has
	// asked for, so the sender and the watched name are checked as well.
	if (item->fPublished
		&& dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")
		&& dbus_message_has_sender(message, DBUS_SERVICE_DBUS)) {
		const char* name = nullptr;
		const char* oldOwner = nullptr;
		const char* newOwner = nullptr;
		// The new owner is an empty string when the name has been given up, and _WatcherOwner
		// takes that as the watcher having left.
		if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name,
				DBUS_TYPE_STRING, &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)
			&& std::strcmp(name, kWatcherService) == 0)
			item->_WatcherOwner(newOwner);
	}
	// Passed on even when it was used: each item adds its own filter to the connection, and
	// reporting the signal as handled would hide it from the others.
	return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

}	// namespace litedisplay
