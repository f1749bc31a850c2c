/*
 * Publishes tray icons on the session bus by the StatusNotifierItem protocol, with each icon's
 * picture taken from the frames of a window. The public calls may come from other threads: they
 * copy their arguments and post commands to the GUI thread, which owns the table of items. An item
 * listens for frames, keeps the latest icon and texts under a lock, and signals changes; the tray
 * then reads them back as properties. Clicks travel the other way, from bus method calls to the
 * item's sink, which also hears when the icon is shown or hidden.
 */
#include <DisplayStatusItem.h>

#include "DisplayServerPrivate.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusMessage>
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
	QByteArray bytes;
};
typedef QList<StatusIconPixmap> StatusIconPixmaps;

// Field order follows the wire type (sa(iiay)ss); both stream operators below must keep to it.
struct StatusToolTip {
	QString iconName;
	StatusIconPixmaps pixmaps;
	QString title;
	QString text;
};

// Lets QVariant::fromValue carry these types, which is how _Property hands them to the bus.
Q_DECLARE_METATYPE(StatusIconPixmap)
Q_DECLARE_METATYPE(StatusToolTip)

QDBusArgument& operator<<(QDBusArgument& argument, const StatusIconPixmap& pixmap)
{
	// The structure brackets make the three values one (iiay) element, so a list of them matches
	// the a(iiay) announced in kIntrospection. Without them the values would go out as separate
	// arguments.
	argument.beginStructure();
	argument << pixmap.width << pixmap.height << pixmap.bytes;
	argument.endStructure();
	return argument;
}

// Nothing here reads a pixmap from the bus, but qDBusRegisterMetaType needs both directions to
// exist. The fields must come out in the order the writer puts them in.
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusIconPixmap& pixmap)
{
	argument.beginStructure();
	argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
	argument.endStructure();
	return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusToolTip& toolTip)
{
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

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The properties listed here, the names in GetAll and the branches of _Property describe the same
// set. A property added to one has to be added to the others, with a value whose D-Bus type
// matches the one given here.
const char* const kIntrospection =
	"  <interface name=\"org.kde.StatusNotifierItem\">\n"
	"    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
	"    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
	"    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
	"    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
	"    <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
	"    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
	"    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
	"    <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
	"<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
	"    <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
	"<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
	"    <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
	"<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
	"    <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
	"<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n"
	"    <signal name=\"NewTitle\"/>\n"
	"    <signal name=\"NewIcon\"/>\n"
	"    <signal name=\"NewAttentionIcon\"/>\n"
	"    <signal name=\"NewOverlayIcon\"/>\n"
	"    <signal name=\"NewToolTip\"/>\n"
	"    <signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>\n"
	"  </interface>\n";

// Must run before a value of these types is sent, since Qt D-Bus cannot marshal a custom type it
// has not been told about. The plain flag is enough because StatusItem::Start calls this on the
// GUI thread.
void RegisterTypes()
{
	static bool registered = false;
	if (registered)
		return;
	registered = true;
	qDBusRegisterMetaType<StatusIconPixmap>();
	qDBusRegisterMetaType<StatusIconPixmaps>();
	qDBusRegisterMetaType<StatusToolTip>();
}

// Atomic because Create takes ids on the caller's thread. fetch_add returns the old value, so the
// first item gets 1 and the next 2.
std::atomic<display_status_item_id> sNextItemId{1};


// One published item (GUI thread).
class StatusItem : public QDBusVirtualObject {
public:
	// Only stores its arguments; nothing is published or listened to until Start, which has to
	// follow, as the destructor relies on the listener entry made there.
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

	~StatusItem() override
	{
		// Erases by iterator, not by window id: several items may listen to the same window, and
		// erasing by key would drop the others' listeners too.
		Server::Get().frameListeners.erase(fListenerEntry);
		if (fBus.isConnected()) {
			fBus.unregisterObject(kItemPath);
			if (!fServiceName.isEmpty())
				fBus.unregisterService(fServiceName);
		}
	}

	// Connects the item to its window and to the tray. The sink hears kStatusItemHidden at once
	// when the bus, the name or the watcher is unavailable; kStatusItemShown comes later, from the
	// reply to _Register.
	void Start()
	{
		RegisterTypes();
		// Added before any early return, so the destructor has a valid entry to erase even without
		// a bus. The map holds a pointer to the member, so the item must stay at its address while
		// the entry exists.
		fFrameListener = [this](const QImage& frame) { _FrameArrived(frame); };
		fListenerEntry = Server::Get().frameListeners.emplace(fWindow, &fFrameListener);

		if (!fBus.isConnected()) {
			_Tell(kStatusItemHidden);
			return;
		}
		// Process id plus item id keeps names apart between processes and between items: item 3 of
		// process 4242 becomes org.kde.StatusNotifierItem-4242-3.
		fServiceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
			.arg(static_cast<qint64>(getpid())).arg(fId);
		if (!fBus.registerService(fServiceName)
			|| !fBus.registerVirtualObject(kItemPath, this)) {
			std::fprintf(stderr, "DisplayStatusItem: cannot publish %s on the session bus\n",
				fServiceName.toUtf8().constData());
			// An empty name marks the item as unpublished: _Signal then sends nothing and the
			// destructor has no name to release.
			fServiceName.clear();
			_Tell(kStatusItemHidden);
			return;
		}
		fWatcher = new QDBusServiceWatcher(kWatcherService, fBus,
			QDBusServiceWatcher::WatchForOwnerChange, this);
		// A tray that restarts knows nothing of earlier items, so each new owner of the watcher
		// name gets a fresh registration. An empty owner means the watcher has gone, and the icon
		// with it.
		QObject::connect(fWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
			[this](const QString&, const QString&, const QString& newOwner) {
				if (newOwner.isEmpty()) {
					fRegistered = false;
					_Tell(kStatusItemHidden);
				} else
					_Register();
			});
		// The change signal covers only later changes, so a watcher that is already running has to
		// be asked for here.
		if (fBus.interface()->isServiceRegistered(kWatcherService))
			_Register();
		else
			_Tell(kStatusItemHidden);
	}

	void SetTitle(const QString& title, const QString& toolTip)
	{
		bool titleChanged;
		bool toolTipChanged;
		{
			std::lock_guard<std::mutex> guard(fStateLock);
			titleChanged = title != fTitle;
			// The ToolTip property contains the title as well, so a new title alone also makes the
			// tooltip out of date.
			toolTipChanged = toolTip != fToolTip || titleChanged;
			fTitle = title;
			fToolTip = toolTip;
		}
		// Signalled after the lock is released and the new texts are stored, so a tray that reads
		// back at once gets the new values and does not wait on this thread.
		if (titleChanged)
			_Signal(QStringLiteral("NewTitle"));
		if (toolTipChanged)
			_Signal(QStringLiteral("NewToolTip"));
	}

	QString introspect(const QString&) const override
	{
		return QString::fromLatin1(kIntrospection);
	}

	// Answers the calls Qt passes on for the item's path. Returning true means a reply was sent;
	// false leaves it to Qt to answer with an error, as for an unknown member or an Activate
	// without exactly two arguments.
	bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
	{
		const QString interface = message.interface();
		const QString member = message.member();
		const QList<QVariant> arguments = message.arguments();
		if (interface == kPropertiesInterface) {
			// The first argument, the interface name, is not checked; the second names the
			// property.
			if (member == QLatin1String("Get") && arguments.size() == 2) {
				QVariant value;
				if (!_Property(arguments.at(1).toString(), &value)) {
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
				for (const char* name : {"Category", "Id", "Title", "Status", "WindowId",
						"IconName", "IconPixmap", "OverlayIconName", "OverlayIconPixmap",
						"AttentionIconName", "AttentionIconPixmap", "AttentionMovieName",
						"ToolTip", "ItemIsMenu"}) {
					QVariant value;
					if (_Property(QString::fromLatin1(name), &value))
						all.insert(QString::fromLatin1(name), value);
				}
				connection.send(message.createReply(QVariant::fromValue(all)));
				return true;
			}
			// Other members of the properties interface end here, Set among them, as the
			// properties are read-only.
			connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
			return true;
		}
		if (interface == kItemInterface || interface.isEmpty()) {
			uint32_t type = 0;
			if (member == QLatin1String("Activate"))
				type = kStatusItemActivate;
			else if (member == QLatin1String("SecondaryActivate"))
				type = kStatusItemSecondaryActivate;
			else if (member == QLatin1String("ContextMenu"))
				type = kStatusItemContextMenu;
			else if (member == QLatin1String("Scroll")) {
				// Acknowledged so the caller gets no error, but no event reaches the sink.
				connection.send(message.createReply());
				return true;
			}
			if (type != 0 && arguments.size() == 2) {
				// Replies first, so the answer to the tray does not wait for whatever the sink
				// does with the click.
				connection.send(message.createReply());
				_Tell(type, arguments.at(0).toInt(), arguments.at(1).toInt());
				return true;
			}
		}
		return false;
	}

private:
	void _Register()
	{
		QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
			kWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
		call << fServiceName;
		// Asynchronous, so a slow tray does not stall the GUI thread. The pending watcher is a
		// child of the item: if the item is deleted first, the watcher goes too and the lambda is
		// not run on a dead object.
		auto* pending = new QDBusPendingCallWatcher(fBus.asyncCall(call), this);
		QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
			[this](QDBusPendingCallWatcher* finished) {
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

	// Runs for each new frame of the window. Turns it into straight, non-premultiplied ARGB, cuts
	// out the transparent colour and signals the tray when the picture differs from the last one.
	void _FrameArrived(const QImage& frame)
	{
		QImage icon = frame.convertToFormat(QImage::Format_ARGB32);
		icon.setDevicePixelRatio(1);
		if (fTransparentColor >= 0) {
			// A negative fTransparentColor means no colour is cut out. The comparison ignores
			// alpha: with key 0x00ff00, both 0xff00ff00 and 0x8000ff00 become 0, fully
			// transparent. scanLine detaches the image first, so the caller's frame is not
			// altered.
			const QRgb key = static_cast<QRgb>(fTransparentColor) & 0xffffff;
			for (int y = 0; y < icon.height(); y++) {
				QRgb* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
				for (int x = 0; x < icon.width(); x++) {
					if ((row[x] & 0xffffff) == key)
						row[x] = 0;
				}
			}
		}
		{
			std::lock_guard<std::mutex> guard(fStateLock);
			// A repaint that leaves the same pixels ends here, which spares the tray a NewIcon and
			// a new fetch of the pixmaps.
			if (icon == fIcon)
				return;
			fIcon = icon;
		}
		_Signal(QStringLiteral("NewIcon"));
	}

	// Reads fIcon without locking; the caller must hold fStateLock, which _Property does. The
	// mutex is not recursive, so locking here would deadlock.
	StatusIconPixmap _Pixmap(int width, int height) const
	{
		StatusIconPixmap pixmap;
		if (fIcon.isNull())
			return pixmap;
		QImage scaled = fIcon.size() == QSize(width, height) ? fIcon
			: fIcon.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
		pixmap.width = width;
		pixmap.height = height;
		pixmap.bytes.reserve(width * height * 4);
		for (int y = 0; y < height; y++) {
			const QRgb* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
			for (int x = 0; x < width; x++) {
				// Written byte by byte to get network order on any machine: pixel 0x80ff4020 goes
				// out as 80 ff 40 20, whereas copying the row from memory on a little-endian one
				// would reverse it.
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
		pixmaps.append(_Pixmap(width, height));
		// A doubled copy for dense panels: a 16x16 icon is offered as 16x16 (1024 bytes) and 32x32
		// (4096 bytes). Before the first frame the list is empty.
		pixmaps.append(_Pixmap(width * 2, height * 2));
		return pixmaps;
	}

	// The bus may ask from a thread of its own.
	bool _Property(const QString& name, QVariant* value) const
	{
		// Held for the whole lookup, so the title and tooltip text come from the same SetTitle
		// call. A name not known here returns false and leaves value untouched.
		std::lock_guard<std::mutex> guard(fStateLock);
		if (name == QLatin1String("Category"))
			*value = QStringLiteral("ApplicationStatus");
		else if (name == QLatin1String("Id"))
			*value = fName;
		else if (name == QLatin1String("Title"))
			*value = fTitle;
		else if (name == QLatin1String("Status"))
			*value = QStringLiteral("Active");
		else if (name == QLatin1String("WindowId"))
			*value = 0;
		else if (name == QLatin1String("IconName") || name == QLatin1String("OverlayIconName")
			|| name == QLatin1String("AttentionIconName")
			|| name == QLatin1String("AttentionMovieName"))
			*value = QString();
		else if (name == QLatin1String("IconPixmap"))
			*value = QVariant::fromValue(_Pixmaps());
		else if (name == QLatin1String("OverlayIconPixmap")
			|| name == QLatin1String("AttentionIconPixmap"))
			*value = QVariant::fromValue(StatusIconPixmaps());
		else if (name == QLatin1String("ToolTip")) {
			StatusToolTip toolTip;
			toolTip.title = fTitle;
			toolTip.text = fToolTip;
			*value = QVariant::fromValue(toolTip);
		} else if (name == QLatin1String("ItemIsMenu"))
			*value = false;
		else
			return false;
		return true;
	}

	void _Signal(const QString& name)
	{
		if (fServiceName.isEmpty())
			return;
		fBus.send(QDBusMessage::createSignal(kItemPath, kItemInterface, name));
	}

	// Called without fStateLock held, so the sink may take its time or call back into
	// DisplayStatusItem. For shown and hidden events the coordinates stay 0.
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
	QString fServiceName;
	QDBusServiceWatcher* fWatcher = nullptr;
	bool fRegistered = false;
	mutable std::mutex fStateLock;   // fTitle, fToolTip, fIcon
	QString fTitle;
	QString fToolTip;
	QImage fIcon;
	std::function<void(const QImage&)> fFrameListener;
	std::multimap<display_window_id, std::function<void(const QImage&)>*>::iterator
		fListenerEntry;
};

// GUI thread only.
std::map<display_status_item_id, StatusItem*>& Items()
{
	// Owns the items through plain pointers: Create adds them, Destroy deletes them, both from
	// posted commands, so no lock is needed.
	static std::map<display_status_item_id, StatusItem*> items;
	return items;
}

}  // namespace


display_status_item_id
DisplayStatusItem::Create(display_window_id window, const char* id, int64_t transparentColor,
	std::shared_ptr<DisplayStatusItemSink> sink)
{
	// Has to come before Post, which drops commands while the server is not running.
	Server::Get().Start(true, nullptr);
	display_status_item_id itemId = sNextItemId.fetch_add(1);
	QString name = QString::fromUtf8(id != nullptr ? id : "");
	// The id is returned before the item exists. Commands run in posting order, so a SetTitle or
	// Destroy posted with that id afterwards still finds the item. The sink may hear its first
	// event before Create has returned.
	Server::Get().Post([itemId, window, name, transparentColor, sink] {
		StatusItem* item = new StatusItem(itemId, window, name, transparentColor, sink);
		Items()[itemId] = item;
		item->Start();
	});
	return itemId;
}


void
DisplayStatusItem::SetTitle(display_status_item_id item, const char* title,
	const char* toolTip)
{
	// Copied here because the caller's strings may be gone when the command runs; null counts as
	// empty.
	QString titleText = QString::fromUtf8(title != nullptr ? title : "");
	QString toolTipText = QString::fromUtf8(toolTip != nullptr ? toolTip : "");
	Server::Get().Post([item, titleText, toolTipText] {
		auto found = Items().find(item);
		if (found != Items().end())
			found->second->SetTitle(titleText, toolTipText);
	});
}


void
DisplayStatusItem::Destroy(display_status_item_id item)
{
	// Deletion waits its turn on the GUI thread, so the sink can still get events after this call
	// returns. An unknown or already destroyed id is ignored.
	Server::Get().Post([item] {
		auto found = Items().find(item);
		if (found == Items().end())
			return;
		delete found->second;
		Items().erase(found);
	});
}
