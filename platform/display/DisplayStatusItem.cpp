/*
 * Publishes tray icons on the session bus and turns the tray's calls back into sink events. The
 * static calls copy their arguments and post a closure to the GUI thread, which finds the item by
 * number in a shared map and works on it there. A published item answers two object paths, one for
 * the icon and one for its menu, without adaptors: calls are dispatched by interface and member
 * name. Frames, titles and menus are stored under one mutex and then announced with a signal; the
 * tray reads the new values back through property and layout calls. An item must be started right
 * after construction, since its destructor relies on what that sets up.
 */
#include <DisplayStatusItem.h>

#include "DisplayServerPrivate.h"
#include "DisplayStatusItemInterfaces.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

using namespace display_private;

// The StatusNotifierItem types: an icon is (width, height, ARGB32 bytes in
// network order); a tooltip is (icon name, icons, title, text).
struct StatusIconPixmap {
	int width = 0;
	int height = 0;
	// Holds width * height * 4 bytes, so a 22 x 22 icon takes 1936. All three fields stay zero or
	// empty when there is no picture.
	QByteArray bytes;
};
// The list needs its own registration with QtDBus, besides that of its element, because the icon
// properties carry the list as one value.
typedef QList<StatusIconPixmap> StatusIconPixmaps;

struct StatusToolTip {
	QString iconName;
	StatusIconPixmaps pixmaps;
	QString title;
	QString text;
};

// The dbusmenu types: a layout node is (id, properties, children as
// variants of nodes); an item's properties are (id, properties); an event
// of a group is (id, event, data, timestamp).
struct StatusMenuLayout {
	// 0 is the root; an entry at index i of the menu has the id i + 1.
	int id = 0;
	QVariantMap properties;
	QVariantList children;
};

struct StatusMenuProperties {
	int id = 0;
	QVariantMap properties;
};
typedef QList<StatusMenuProperties> StatusMenuPropertiesList;

struct StatusMenuRemoved {
	int id = 0;
	// Names of properties an item no longer has. SetMenu sends this list empty, as the signal's
	// second argument has to be there.
	QStringList names;
};
typedef QList<StatusMenuRemoved> StatusMenuRemovedList;

struct StatusMenuEvent {
	int id = 0;
	QString eventId;
	// A QDBusVariant rather than a QVariant, so that the field is marshalled as a D-Bus variant
	// whatever it holds.
	QDBusVariant data;
	uint timestamp = 0;
};
typedef QList<StatusMenuEvent> StatusMenuEvents;

// Needed before these types can be put in a QVariant. Lists of a declared type are metatypes
// without a declaration of their own, so just the element types appear here.
Q_DECLARE_METATYPE(StatusIconPixmap)
Q_DECLARE_METATYPE(StatusToolTip)
Q_DECLARE_METATYPE(StatusMenuLayout)
Q_DECLARE_METATYPE(StatusMenuProperties)
Q_DECLARE_METATYPE(StatusMenuRemoved)
Q_DECLARE_METATYPE(StatusMenuEvent)

QDBusArgument& operator<<(QDBusArgument& argument, const StatusMenuLayout& layout)
{
	// The order of the fields written here is the wire signature, (ia{sv}av) for this type; the
	// matching operator>> has to read them in the same order. The same holds for the pairs below.
	// They stand in the global namespace beside their types, where Qt's templates find them by
	// argument-dependent lookup.
	argument.beginStructure();
	argument << layout.id << layout.properties << layout.children;
	argument.endStructure();
	return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusMenuLayout& layout)
{
	argument.beginStructure();
	argument >> layout.id >> layout.properties >> layout.children;
	argument.endStructure();
	return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusMenuProperties& item)
{
	// Signature (ia{sv}).
	argument.beginStructure();
	argument << item.id << item.properties;
	argument.endStructure();
	return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusMenuProperties& item)
{
	argument.beginStructure();
	argument >> item.id >> item.properties;
	argument.endStructure();
	return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusMenuRemoved& item)
{
	// Signature (ias).
	argument.beginStructure();
	argument << item.id << item.names;
	argument.endStructure();
	return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusMenuRemoved& item)
{
	argument.beginStructure();
	argument >> item.id >> item.names;
	argument.endStructure();
	return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusMenuEvent& event)
{
	// Signature (isvu); the timestamp is unsigned on the wire.
	argument.beginStructure();
	argument << event.id << event.eventId << event.data << event.timestamp;
	argument.endStructure();
	return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusMenuEvent& event)
{
	argument.beginStructure();
	argument >> event.id >> event.eventId >> event.data >> event.timestamp;
	argument.endStructure();
	return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusIconPixmap& pixmap)
{
	// Signature (iiay): the QByteArray travels as a byte array.
	argument.beginStructure();
	argument << pixmap.width << pixmap.height << pixmap.bytes;
	argument.endStructure();
	return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusIconPixmap& pixmap)
{
	argument.beginStructure();
	argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
	argument.endStructure();
	return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusToolTip& toolTip)
{
	// Signature (sa(iiay)ss). The nested list is written by Qt's list operator, which calls the
	// pixmap operator above for its elements.
	argument.beginStructure();
	argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
	argument.endStructure();
	return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusToolTip& toolTip)
{
	argument.beginStructure();
	argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
	argument.endStructure();
	return argument;
}

namespace {

// Serves both as the watcher's bus name and as the interface its method is called on.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
// Told to the tray through the item's "Menu" property; handleMessage separates menu calls from
// item calls by this path.
const QString kMenuPath = QStringLiteral("/MenuBar");

const char* const kIntrospection = kStatusNotifierItemIntrospection;

const char* const kMenuIntrospection = kDbusMenuIntrospection;

// Has to run before a message with these types is sent or read, as QtDBus can't marshal an
// unregistered type. The plain flag is enough because Start, the one caller, runs on the GUI
// thread.
void RegisterTypes()
{
	static bool registered = false;
	if (registered)
		return;
	registered = true;
	qDBusRegisterMetaType<StatusIconPixmap>();
	qDBusRegisterMetaType<StatusIconPixmaps>();
	qDBusRegisterMetaType<StatusToolTip>();
	qDBusRegisterMetaType<StatusMenuLayout>();
	qDBusRegisterMetaType<StatusMenuProperties>();
	qDBusRegisterMetaType<StatusMenuPropertiesList>();
	qDBusRegisterMetaType<StatusMenuRemoved>();
	qDBusRegisterMetaType<StatusMenuRemovedList>();
	qDBusRegisterMetaType<StatusMenuEvent>();
	qDBusRegisterMetaType<StatusMenuEvents>();
}

// A menu label in dbusmenu's terms: an underscore marks a mnemonic there,
// so a label's own underscores are doubled.
QString MenuLabel(const std::string& label)
{
	// For example "save_as" becomes "save__as", which the tray shows with one underscore and no
	// mnemonic.
	return QString::fromUtf8(label.c_str()).replace(QLatin1Char('_'), QStringLiteral("__"));
}

// The properties of the entry whose id is `id` (1 and up), restricted to
// `names` unless that is empty.
QVariantMap MenuEntryProperties(const display_status_menu_item& entry, const QStringList& names)
{
	QVariantMap properties;
	// A separator gets a type and no label, so asking for its label finds nothing.
	if (entry.separator)
		properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
	else {
		properties.insert(QStringLiteral("label"), MenuLabel(entry.label));
		// A radio entry states its mark both ways, 0 or 1, while a plain entry has toggle
		// properties just when it is marked.
		if (entry.radio) {
			properties.insert(QStringLiteral("toggle-type"), QStringLiteral("radio"));
			properties.insert(QStringLiteral("toggle-state"), entry.marked ? 1 : 0);
		} else if (entry.marked) {
			properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
			properties.insert(QStringLiteral("toggle-state"), 1);
		}
	}
	// A separator is reported as disabled whatever its own flag says, in line with _MenuChoice,
	// which refuses it.
	properties.insert(QStringLiteral("enabled"), entry.enabled && !entry.separator);
	properties.insert(QStringLiteral("visible"), true);
	if (names.isEmpty())
		return properties;
	// Names the entry doesn't have are left out of the answer without an error.
	QVariantMap chosen;
	for (const QString& name : names) {
		auto found = properties.constFind(name);
		if (found != properties.constEnd())
			chosen.insert(name, found.value());
	}
	return chosen;
}

// Atomic because Create may run on several threads at once. Numbers start at 1.
std::atomic<display_status_item_id> sNextItemId{1};


// One published item (GUI thread).
class StatusItem : public QDBusVirtualObject {
public:
	StatusItem(display_status_item_id id, display_window_id window, const QString& name,
		int64_t transparentColor, std::shared_ptr<DisplayStatusItemSink> sink)
		:
		fId(id),
		fWindow(window),
		fName(name),
		fTransparentColor(transparentColor),
		fSink(std::move(sink)),
		fBus(QDBusConnection::sessionBus())
	{
	}

	// The listener table holds a pointer to a member of this object, and the bus holds the object
	// itself, so both are taken back before the members go. fListenerEntry is valid only after
	// Start.
	~StatusItem() override
	{
		Server::Get().frameListeners.erase(fListenerEntry);
		if (fBus.isConnected()) {
			fBus.unregisterObject(kItemPath);
			fBus.unregisterObject(kMenuPath);
			if (!fServiceName.isEmpty())
				fBus.unregisterService(fServiceName);
		}
	}

	void Start()
	{
		// The types come first, since a tray may call as soon as the objects are registered.
		RegisterTypes();
		fFrameListener = [this](const QImage& frame) { _FrameArrived(frame); };
		// Done before the bus is tried, so that the destructor has a valid entry to erase even
		// when publishing fails below. Multimap iterators stay valid while other entries come and
		// go.
		fListenerEntry = Server::Get().frameListeners.emplace(fWindow, &fFrameListener);

		if (!fBus.isConnected()) {
			_Tell(kStatusItemHidden);
			return;
		}
		// The process id and the item number keep names apart between programs and within one:
		// item 3 of process 4211 is org.kde.StatusNotifierItem-4211-3.
		fServiceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
			.arg(static_cast<qint64>(getpid())).arg(fId);
		if (!fBus.registerService(fServiceName)
			|| !fBus.registerVirtualObject(kItemPath, this)
			|| !fBus.registerVirtualObject(kMenuPath, this)) {
			std::fprintf(stderr, "DisplayStatusItem: cannot publish %s on the session bus\n",
				fServiceName.toUtf8().constData());
			// An empty name is the mark of an unpublished item: the setters still store their
			// values but send no signals.
			fServiceName.clear();
			_Tell(kStatusItemHidden);
			return;
		}
		// Set up before asking whether a watcher runs, so that one appearing in between is not
		// missed. Being a child of this object, it is deleted with it.
		fWatcher = new QDBusServiceWatcher(kWatcherService, fBus,
			QDBusServiceWatcher::WatchForOwnerChange, this);
		QObject::connect(fWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
			[this](const QString&, const QString&, const QString& newOwner) {
				// No new owner means the watcher has left the bus. A new owner, whether the first
				// or a replacement, knows nothing of this item, so it is registered again.
				if (newOwner.isEmpty()) {
					fRegistered = false;
					_Tell(kStatusItemHidden);
				} else
					_Register();
			});
		// A watcher that was running already causes no owner change, hence the explicit check.
		if (fBus.interface()->isServiceRegistered(kWatcherService))
			_Register();
		else
			_Tell(kStatusItemHidden);
	}

	void SetNeedsAttention(bool needsAttention)
	{
		{
			// The lock covers just the comparison and the store. It is released before the signals
			// go out, because the calls that answer the tray take the same non-recursive mutex.
			std::lock_guard<std::mutex> guard(fStateLock);
			if (needsAttention == fNeedsAttention)
				return;
			fNeedsAttention = needsAttention;
		}
		if (fServiceName.isEmpty())
			return;
		QDBusMessage signal = QDBusMessage::createSignal(kItemPath, kItemInterface,
			QStringLiteral("NewStatus"));
		// NewStatus carries the new status as an argument, unlike the signals sent through
		// _Signal.
		signal << _StatusName(needsAttention);
		fBus.send(signal);
		// AttentionIconPixmap is empty while no attention is wanted, so its value changes together
		// with the status.
		_Signal(QStringLiteral("NewAttentionIcon"));
	}

	void SetTitle(const QString& title, const QString& toolTip)
	{
		bool titleChanged;
		bool toolTipChanged;
		{
			std::lock_guard<std::mutex> guard(fStateLock);
			titleChanged = title != fTitle;
			// The tooltip property contains the title too, so a new title alone also makes the old
			// tooltip stale.
			toolTipChanged = toolTip != fToolTip || titleChanged;
			fTitle = title;
			fToolTip = toolTip;
		}
		if (titleChanged)
			_Signal(QStringLiteral("NewTitle"));
		if (toolTipChanged)
			_Signal(QStringLiteral("NewToolTip"));
	}

	// Decides between two announcements. A new revision or another number of entries sends
	// LayoutUpdated, and the tray fetches the layout anew; otherwise just the entries that differ
	// are sent, with their properties. If nothing differs, no signal goes out.
	void SetMenu(std::vector<display_status_menu_item> entries, uint32_t revision)
	{
		bool newLayout;
		StatusMenuPropertiesList changed;
		{
			std::lock_guard<std::mutex> guard(fStateLock);
			// Equal sizes are also what lets the loop below index fMenu with the positions of the
			// new entries.
			newLayout = revision != fMenuRevision || entries.size() != fMenu.size();
			if (!newLayout) {
				for (size_t i = 0; i < entries.size(); i++) {
					if (entries[i] == fMenu[i])
						continue;
					StatusMenuProperties item;
					// With an unchanged revision and three entries of which the second got a new
					// label, the list holds one item with the id 2.
					item.id = static_cast<int>(i) + 1;
					item.properties = MenuEntryProperties(entries[i], QStringList());
					changed.append(item);
				}
			}
			// The old menu is replaced after the comparison, and the revision together with it
			// under the same lock, so a reader never pairs entries with the wrong revision.
			fMenu = std::move(entries);
			fMenuRevision = revision;
		}
		if (fServiceName.isEmpty())
			return;
		if (newLayout) {
			QDBusMessage signal = QDBusMessage::createSignal(kMenuPath, kMenuInterface,
				QStringLiteral("LayoutUpdated"));
			// The second argument is the parent whose layout changed; 0, the root, means the whole
			// menu.
			signal << revision << 0;
			fBus.send(signal);
		} else if (!changed.isEmpty()) {
			QDBusMessage signal = QDBusMessage::createSignal(kMenuPath, kMenuInterface,
				QStringLiteral("ItemsPropertiesUpdated"));
			signal << QVariant::fromValue(changed)
				<< QVariant::fromValue(StatusMenuRemovedList());
			fBus.send(signal);
		}
	}

	QString introspect(const QString& path) const override
	{
		// Any path other than the menu's gets the item's description.
		return QString::fromLatin1(path == kMenuPath ? kMenuIntrospection : kIntrospection);
	}

	// Answers calls on the item's path and hands those on the menu's path over. Returning true
	// means a reply or an error has been sent; false leaves the message to QtDBus as unhandled.
	bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
	{
		if (message.path() == kMenuPath)
			return _HandleMenuMessage(message, connection);
		const QString interface = message.interface();
		const QString member = message.member();
		const QList<QVariant> arguments = message.arguments();
		if (interface == kPropertiesInterface) {
			// The arguments are the interface and the property name; the lookup goes by the name.
			if (member == QLatin1String("Get") && arguments.size() == 2) {
				QVariant value;
				if (!_Property(arguments.at(1).toString(), &value)) {
					connection.send(message.createErrorReply(QDBusError::UnknownProperty,
						arguments.at(1).toString()));
					return true;
				}
				// Get returns a D-Bus variant, so the value is wrapped; a bare QVariant would go
				// out as the type it holds.
				connection.send(message.createReply(
					QVariant::fromValue(QDBusVariant(value))));
				return true;
			}
			if (member == QLatin1String("GetAll")) {
				QVariantMap all;
				// These names must be ones _Property knows, because an unknown one is skipped
				// silently. A new property has to be added in both places.
				for (const char* name : {"Category", "Id", "Title", "Status", "WindowId",
						"IconName", "IconPixmap", "OverlayIconName", "OverlayIconPixmap",
						"AttentionIconName", "AttentionIconPixmap", "AttentionMovieName",
						"ToolTip", "ItemIsMenu", "Menu"}) {
					QVariant value;
					if (_Property(QString::fromLatin1(name), &value))
						all.insert(QString::fromLatin1(name), value);
				}
				connection.send(message.createReply(QVariant::fromValue(all)));
				return true;
			}
			connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
			return true;
		}
		// D-Bus allows a method call without an interface, so an empty one is matched by its
		// member alone.
		if (interface == kItemInterface || interface.isEmpty()) {
			uint32_t type = 0;
			if (member == QLatin1String("Activate"))
				type = kStatusItemActivate;
			else if (member == QLatin1String("SecondaryActivate"))
				type = kStatusItemSecondaryActivate;
			else if (member == QLatin1String("ContextMenu"))
				type = kStatusItemContextMenu;
			else if (member == QLatin1String("Scroll")) {
				// Scrolling is acknowledged so that the tray gets no error, but the sink isn't
				// told.
				connection.send(message.createReply());
				return true;
			}
			// 0 is free to mean "no match" because the event types start at 1. A wrong number of
			// arguments falls through to the unhandled case.
			if (type != 0 && arguments.size() == 2) {
				// The reply goes out before the sink runs, so the tray doesn't wait for the sink.
				connection.send(message.createReply());
				_Tell(type, arguments.at(0).toInt(), arguments.at(1).toInt());
				return true;
			}
		}
		return false;
	}

private:
	// com.canonical.dbusmenu at kMenuPath. The entries have the ids 1 and
	// up in order, under the root, 0.
	bool _HandleMenuMessage(const QDBusMessage& message, const QDBusConnection& connection)
	{
		const QString interface = message.interface();
		const QString member = message.member();
		const QList<QVariant> arguments = message.arguments();
		if (interface == kPropertiesInterface) {
			// Returns false and leaves the value alone for an unknown name, the same convention as
			// _Property.
			auto property = [](const QString& name, QVariant* value) {
				if (name == QLatin1String("Version"))
					*value = 3u;
				else if (name == QLatin1String("TextDirection"))
					*value = QStringLiteral("ltr");
				else if (name == QLatin1String("Status"))
					*value = QStringLiteral("normal");
				else if (name == QLatin1String("IconThemePath"))
					*value = QStringList();
				else
					return false;
				return true;
			};
			if (member == QLatin1String("Get") && arguments.size() == 2) {
				QVariant value;
				if (!property(arguments.at(1).toString(), &value)) {
					connection.send(message.createErrorReply(QDBusError::UnknownProperty,
						arguments.at(1).toString()));
					return true;
				}
				connection.send(message.createReply(
					QVariant::fromValue(QDBusVariant(value))));
				return true;
			}
			if (member == QLatin1String("GetAll")) {
				QVariantMap all;
				for (const char* name : {"Version", "TextDirection", "Status", "IconThemePath"}) {
					QVariant value;
					if (property(QString::fromLatin1(name), &value))
						all.insert(QString::fromLatin1(name), value);
				}
				connection.send(message.createReply(QVariant::fromValue(all)));
				return true;
			}
			connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
			return true;
		}
		// The menu path answers for no other interface.
		if (interface != kMenuInterface && !interface.isEmpty())
			return false;

		// Held for the rest of the call, so that the count, the entries and the revision come from
		// one menu. It is a unique_lock because the event branches release it early, before they
		// call the sink.
		std::unique_lock<std::mutex> guard(fStateLock);
		const int count = static_cast<int>(fMenu.size());
		// With three entries, 0 to 3 are known: the root and the ids 1, 2 and 3.
		auto known = [count](int id) { return id >= 0 && id <= count; };
		// Returns true, "handled", so that a branch can send the error and leave in one statement.
		auto badId = [&](int id) {
			connection.send(message.createErrorReply(QDBusError::InvalidArgs,
				QStringLiteral("no menu item %1").arg(id)));
			return true;
		};
		// The arguments are the parent id, the depth and the wanted property names. The menu has
		// one level, so any depth other than 0, such as 1 or -1, gives the same children, and an
		// entry asked for as the parent has none.
		if (member == QLatin1String("GetLayout") && arguments.size() == 3) {
			const int parent = arguments.at(0).toInt();
			const int depth = arguments.at(1).toInt();
			const QStringList names = arguments.at(2).toStringList();
			if (!known(parent))
				return badId(parent);
			StatusMenuLayout layout;
			layout.id = parent;
			if (parent == 0) {
				layout.properties.insert(QStringLiteral("children-display"),
					QStringLiteral("submenu"));
				if (depth != 0) {
					for (int i = 0; i < count; i++) {
						StatusMenuLayout child;
						child.id = i + 1;
						child.properties = MenuEntryProperties(fMenu[i], names);
						// Written as a variant each (av).
						layout.children.append(QVariant::fromValue(child));
					}
				}
			} else
				layout.properties = MenuEntryProperties(fMenu[parent - 1], names);
			QDBusMessage reply = message.createReply();
			// The revision is sent with the layout so that the tray can tell which LayoutUpdated
			// this answer covers.
			reply << fMenuRevision << QVariant::fromValue(layout);
			connection.send(reply);
			return true;
		}
		if (member == QLatin1String("GetGroupProperties") && arguments.size() == 2) {
			QList<int> ids;
			// Arrays of this kind arrive still marshalled, as a QDBusArgument, and have to be read
			// out into a typed list.
			arguments.at(0).value<QDBusArgument>() >> ids;
			const QStringList names = arguments.at(1).toStringList();
			StatusMenuPropertiesList list;
			for (int id : ids) {
				// Unknown ids, and the root, are left out rather than failing the whole request.
				if (id < 1 || id > count)
					continue;
				StatusMenuProperties item;
				item.id = id;
				item.properties = MenuEntryProperties(fMenu[id - 1], names);
				list.append(item);
			}
			connection.send(message.createReply(QVariant::fromValue(list)));
			return true;
		}
		if (member == QLatin1String("GetProperty") && arguments.size() == 2) {
			const int id = arguments.at(0).toInt();
			const QString name = arguments.at(1).toString();
			QVariantMap properties;
			if (id == 0)
				properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
			else if (known(id))
				properties = MenuEntryProperties(fMenu[id - 1], QStringList());
			else
				return badId(id);
			// Also reached for a known entry that lacks the property, such as the label of a
			// separator.
			if (!properties.contains(name)) {
				connection.send(message.createErrorReply(QDBusError::InvalidArgs,
					QStringLiteral("no property %1").arg(name)));
				return true;
			}
			connection.send(message.createReply(
				QVariant::fromValue(QDBusVariant(properties.value(name)))));
			return true;
		}
		// The arguments are the id, the event, its data and a timestamp; the first two decide the
		// outcome. A click on id 3 reaches the sink with x = 2 and y = the revision.
		if (member == QLatin1String("Event") && arguments.size() == 4) {
			const int id = arguments.at(0).toInt();
			if (!known(id))
				return badId(id);
			connection.send(message.createReply());
			const int32_t chosen = _MenuChoice(id, arguments.at(1).toString());
			// Copied while the lock is held: once it is released, another SetMenu could change the
			// number, and the sink would match the index against the wrong menu.
			const uint32_t revision = fMenuRevision;
			guard.unlock();
			if (chosen >= 0)
				_Tell(kStatusItemMenuChosen, chosen, static_cast<int32_t>(revision));
			return true;
		}
		if (member == QLatin1String("EventGroup") && arguments.size() == 1) {
			StatusMenuEvents events;
			arguments.at(0).value<QDBusArgument>() >> events;
			QList<int> errors;
			std::vector<int32_t> chosen;
			// One bad id doesn't stop the others: it goes into the error list of the reply, while
			// the valid clicks are gathered and told after the lock is released.
			for (const StatusMenuEvent& event : events) {
				if (!known(event.id))
					errors.append(event.id);
				else if (int32_t index = _MenuChoice(event.id, event.eventId); index >= 0)
					chosen.push_back(index);
			}
			const uint32_t revision = fMenuRevision;
			guard.unlock();
			connection.send(message.createReply(QVariant::fromValue(errors)));
			for (int32_t index : chosen)
				_Tell(kStatusItemMenuChosen, index, static_cast<int32_t>(revision));
			return true;
		}
		if (member == QLatin1String("AboutToShow") && arguments.size() == 1) {
			// The menu is kept current: nothing to update before it shows.
			connection.send(message.createReply(false));
			return true;
		}
		if (member == QLatin1String("AboutToShowGroup") && arguments.size() == 1) {
			QList<int> ids;
			arguments.at(0).value<QDBusArgument>() >> ids;
			QList<int> errors;
			for (int id : ids) {
				if (!known(id))
					errors.append(id);
			}
			QDBusMessage reply = message.createReply();
			// Two lists are expected: the ids whose menus need an update, which are none here, and
			// the ids that don't exist.
			reply << QVariant::fromValue(QList<int>()) << QVariant::fromValue(errors);
			connection.send(reply);
			return true;
		}
		// Also the answer to a known method called with the wrong number of arguments.
		connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
		return true;
	}

	// The index of the entry an event of a known `id` chooses, or -1.
	// Under fStateLock.
	int32_t _MenuChoice(int id, const QString& eventId) const
	{
		// The root is a known id but stands for no entry, and id - 1 would be -1 for it.
		if (eventId != QLatin1String("clicked") || id == 0)
			return -1;
		const display_status_menu_item& entry = fMenu[id - 1];
		// Checked here as well as being exported, so a click the tray sends for a disabled entry
		// has no effect.
		if (entry.separator || !entry.enabled)
			return -1;
		return id - 1;
	}

	// Asks the watcher to list this item. The call is asynchronous, so the GUI thread goes on
	// while the watcher decides, and the sink hears kStatusItemShown only after a reply without an
	// error.
	void _Register()
	{
		QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
			kWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
		call << fServiceName;
		// A child of this object, so destroying the item drops a pending answer instead of calling
		// into freed memory.
		auto* pending = new QDBusPendingCallWatcher(fBus.asyncCall(call), this);
		QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
			[this](QDBusPendingCallWatcher* finished) {
				// Deleted later, not at once, because this runs inside the object's own signal;
				// its error can still be read below.
				finished->deleteLater();
				if (finished->isError()) {
					std::fprintf(stderr, "DisplayStatusItem: the tray refused the item: %s\n",
						finished->error().message().toUtf8().constData());
					_Tell(kStatusItemHidden);
					return;
				}
				fRegistered = true;
				_Tell(kStatusItemShown);
			});
	}

	// Turns a frame into the exported icon and announces it if it differs from the last one. The
	// conversion and the colour key are done on a local copy, outside the lock.
	void _FrameArrived(const QImage& frame)
	{
		// This format stores a pixel as one QRgb, which the loops here and in _Pixmap rely on.
		QImage icon = frame.convertToFormat(QImage::Format_ARGB32);
		// From here on the icon is counted in raw pixels, whatever scale the frame was drawn at.
		icon.setDevicePixelRatio(1);
		if (fTransparentColor >= 0) {
			// Alpha is masked off on both sides. With the colour 0xff00ff, an opaque pixel
			// 0xffff00ff matches and becomes 0, fully transparent.
			const QRgb key = static_cast<QRgb>(fTransparentColor) & 0xffffff;
			for (int y = 0; y < icon.height(); y++) {
				QRgb* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
				for (int x = 0; x < icon.width(); x++) {
					if ((row[x] & 0xffffff) == key)
						row[x] = 0;
				}
			}
		}
		bool attention;
		{
			std::lock_guard<std::mutex> guard(fStateLock);
			// Compared after the colour key is applied, as fIcon holds the keyed picture. An
			// unchanged frame costs the tray nothing.
			if (icon == fIcon)
				return;
			fIcon = icon;
			attention = fNeedsAttention;
		}
		_Signal(QStringLiteral("NewIcon"));
		// The attention icon shows the same picture, so while it is in use a new frame changes it
		// too.
		if (attention)
			_Signal(QStringLiteral("NewAttentionIcon"));
	}

	// Exports fIcon at the given size, or an empty 0 x 0 pixmap before the first frame. The caller
	// holds fStateLock.
	StatusIconPixmap _Pixmap(int width, int height) const
	{
		StatusIconPixmap pixmap;
		if (fIcon.isNull())
			return pixmap;
		// Fast scaling repeats pixels instead of mixing them, so doubling gives crisp 2 x 2 blocks
		// and no blend of transparent and opaque edges.
		QImage scaled = fIcon.size() == QSize(width, height) ? fIcon
			: fIcon.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
		pixmap.width = width;
		pixmap.height = height;
		pixmap.bytes.reserve(width * height * 4);
		for (int y = 0; y < height; y++) {
			const QRgb* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
			for (int x = 0; x < width; x++) {
				// Appending channel by channel gives the order A, R, G, B on any host: 0x80112233
				// becomes the bytes 80 11 22 33.
				pixmap.bytes.append(static_cast<char>(qAlpha(row[x])));
				pixmap.bytes.append(static_cast<char>(qRed(row[x])));
				pixmap.bytes.append(static_cast<char>(qGreen(row[x])));
				pixmap.bytes.append(static_cast<char>(qBlue(row[x])));
			}
		}
		return pixmap;
	}

	StatusIconPixmaps _Pixmaps() const
	{
		StatusIconPixmaps pixmaps;
		if (fIcon.isNull())
			return pixmaps;
		// The frame may be drawn at a scale already; the tray picks the size
		// that fits its panel.
		int width = fIcon.width();
		int height = fIcon.height();
		// A 24 x 24 frame is offered as 24 x 24 and 48 x 48.
		pixmaps.append(_Pixmap(width, height));
		pixmaps.append(_Pixmap(width * 2, height * 2));
		return pixmaps;
	}

	// The bus may ask from a thread of its own.
	bool _Property(const QString& name, QVariant* value) const
	{
		// Held over the whole lookup, including _Pixmaps and _Pixmap. Those must not lock it
		// themselves, since std::mutex is not recursive.
		std::lock_guard<std::mutex> guard(fStateLock);
		if (name == QLatin1String("Category"))
			*value = QStringLiteral("ApplicationStatus");
		else if (name == QLatin1String("Id"))
			*value = fName;
		else if (name == QLatin1String("Title"))
			*value = fTitle;
		else if (name == QLatin1String("Status"))
			*value = _StatusName(fNeedsAttention);
		else if (name == QLatin1String("WindowId"))
			*value = 0;
		else if (name == QLatin1String("IconName") || name == QLatin1String("OverlayIconName")
			|| name == QLatin1String("AttentionIconName")
			|| name == QLatin1String("AttentionMovieName"))
			*value = QString();
		else if (name == QLatin1String("IconPixmap"))
			*value = QVariant::fromValue(_Pixmaps());
		else if (name == QLatin1String("AttentionIconPixmap")) {
			// The view draws what asks for attention itself: the tray that
			// shows the attention icon shows the same picture.
			*value = QVariant::fromValue(fNeedsAttention ? _Pixmaps() : StatusIconPixmaps());
		} else if (name == QLatin1String("OverlayIconPixmap"))
			*value = QVariant::fromValue(StatusIconPixmaps());
		else if (name == QLatin1String("ToolTip")) {
			// The icon name and pixmaps stay empty, so the tooltip is just text.
			StatusToolTip toolTip;
			toolTip.title = fTitle;
			toolTip.text = fToolTip;
			*value = QVariant::fromValue(toolTip);
		} else if (name == QLatin1String("ItemIsMenu"))
			*value = false;
		else if (name == QLatin1String("Menu"))
			*value = QVariant::fromValue(QDBusObjectPath(kMenuPath));
		else
			return false;
		return true;
	}

	static QString _StatusName(bool needsAttention)
	{
		return needsAttention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
	}

	// For signals without arguments, which tell the tray to read the property again. The value
	// must therefore be stored before this is called.
	void _Signal(const QString& name)
	{
		if (fServiceName.isEmpty())
			return;
		fBus.send(QDBusMessage::createSignal(kItemPath, kItemInterface, name));
	}

	// For the events without a position, such as shown and hidden, x and y stay 0. The sink given
	// to Create must not be null.
	void _Tell(uint32_t type, int32_t x = 0, int32_t y = 0)
	{
		display_status_item_event event = {type, x, y};
		fSink->StatusItemEvent(fId, event);
	}

	display_status_item_id fId;
	display_window_id fWindow;
	QString fName;
	int64_t fTransparentColor;
	std::shared_ptr<DisplayStatusItemSink> fSink;
	QDBusConnection fBus;
	// Empty until Start, and again if publishing failed.
	QString fServiceName;
	QDBusServiceWatcher* fWatcher = nullptr;
	bool fRegistered = false;
	mutable std::mutex fStateLock;   // fTitle, fToolTip, fNeedsAttention, fIcon, fMenu, fMenuRevision
	std::vector<display_status_menu_item> fMenu;
	uint32_t fMenuRevision = 0;
	QString fTitle;
	QString fToolTip;
	bool fNeedsAttention = false;
	QImage fIcon;
	// The listener table points at this very member, so the object must stay where it is for as
	// long as the entry exists.
	std::function<void(const QImage&)> fFrameListener;
	std::multimap<display_window_id, std::function<void(const QImage&)>*>::iterator
		fListenerEntry;
};

// GUI thread only.
std::map<display_status_item_id, StatusItem*>& Items()
{
	// Owns its items: they are added by the closure Create posts and deleted by the one Destroy
	// posts.
	static std::map<display_status_item_id, StatusItem*> items;
	return items;
}

}  // namespace


display_status_item_id
DisplayStatusItem::Create(display_window_id window, const char* id, int64_t transparentColor,
	std::shared_ptr<DisplayStatusItemSink> sink)
{
	Server::Get().Start(true, nullptr);
	display_status_item_id itemId = sNextItemId.fetch_add(1);
	// Copied before posting, because the caller's string may be gone when the closure runs. A null
	// id gives an empty name.
	QString name = QString::fromUtf8(id != nullptr ? id : "");
	Server::Get().Post([itemId, window, name, transparentColor, sink] {
		StatusItem* item = new StatusItem(itemId, window, name, transparentColor, sink);
		// Entered before Start, which may already call the sink with this number.
		Items()[itemId] = item;
		item->Start();
	});
	return itemId;
}


void
DisplayStatusItem::SetTitle(display_status_item_id item, const char* title,
	const char* toolTip)
{
	// Null counts as empty text, here and for the tooltip.
	QString titleText = QString::fromUtf8(title != nullptr ? title : "");
	QString toolTipText = QString::fromUtf8(toolTip != nullptr ? toolTip : "");
	Server::Get().Post([item, titleText, toolTipText] {
		auto found = Items().find(item);
		if (found != Items().end())
			found->second->SetTitle(titleText, toolTipText);
	});
}


void
DisplayStatusItem::SetMenu(display_status_item_id item,
	std::vector<display_status_menu_item> entries, uint32_t revision)
{
	// The closure is mutable so that the entries can be moved on into the item rather than copied
	// a second time.
	Server::Get().Post([item, entries = std::move(entries), revision]() mutable {
		auto found = Items().find(item);
		if (found != Items().end())
			found->second->SetMenu(std::move(entries), revision);
	});
}


void
DisplayStatusItem::SetNeedsAttention(display_status_item_id item, bool needsAttention)
{
	Server::Get().Post([item, needsAttention] {
		auto found = Items().find(item);
		if (found != Items().end())
			found->second->SetNeedsAttention(needsAttention);
	});
}


void
DisplayStatusItem::Destroy(display_status_item_id item)
{
	Server::Get().Post([item] {
		auto found = Items().find(item);
		// A number that is unknown or already destroyed is ignored, as in the setters.
		if (found == Items().end())
			return;
		delete found->second;
		Items().erase(found);
	});
}
