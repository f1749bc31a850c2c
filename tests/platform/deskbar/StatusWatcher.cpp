// status_watcher: a small org.kde.StatusNotifierWatcher of our own for the
// tray tests, on the session bus named by DBUS_SESSION_BUS_ADDRESS (a
// private bus the test started). It writes one line on standard output for
// each event and takes commands on standard input:
//
//   registered SERVICE      an item registered itself (event)
//   newicon / newtooltip    the item announced a change (events)
//   icon                    -> "icon W H HEX W2 H2": the item's IconPixmap
//                              (the first one's ARGB bytes in hex, and the
//                              size of the second)
//   tooltip                 -> "tooltip TITLE|TEXT"
//   status                  -> "status STATUS": the item's Status property
//   attentionicon           -> "attentionicon W H": the size of the first
//                              AttentionIconPixmap ("0 0" for none)
//   newstatus STATUS        the item announced its status (event)
//   activate X Y / context X Y / secondary X Y
//                           -> "called METHOD ok" (or the error)
//   menu                    -> "menu PATH": the item's Menu property
//   layout                  -> "layout REVISION ENTRY | ENTRY ...": GetLayout of
//                              the whole menu at PATH, each entry
//                              "ID label[ enabled=0][ radio=STATE][ check=STATE]"
//                              or "ID separator"
//   props ID ...            -> "props ENTRY | ENTRY ...": GetGroupProperties of
//                              those ids, the entries as in a layout
//   click ID                -> "clicked ID ok": dbusmenu's Event(ID, "clicked")
//   layoutupdated / propertiesupdated
//                           the menu announced a change (events)

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

// Stands in for the desktop's tray so that a test can drive a tray item and read back what it
// shows. main puts one Watcher on the session bus, and from then on a single event loop serves
// both sides: bus calls and signals reach the Watcher's slots, and lines from standard input reach
// Command, so no locking is needed. An item must register first, because that gives the service
// name which the commands call. Likewise a menu has to be asked for before its entries, because
// that answer gives the menu's path. Output goes through Say, one line at a time.
struct Pixmap {
	int width = 0;
	int height = 0;
	QByteArray bytes;
};
Q_DECLARE_METATYPE(Pixmap)

QDBusArgument& operator<<(QDBusArgument& argument, const Pixmap& pixmap)
{
	// On the bus this is the structure (iiay): two ints, then a byte array. Nothing here sends a
	// Pixmap, but qDBusRegisterMetaType needs this operator as well as the reading one.
	argument.beginStructure();
	argument << pixmap.width << pixmap.height << pixmap.bytes;
	argument.endStructure();
	return argument;
}

// Reads the fields in the order they have on the bus. Extracting a QList<Pixmap> calls this once
// for each element.
const QDBusArgument& operator>>(const QDBusArgument& argument, Pixmap& pixmap)
{
	argument.beginStructure();
	argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
	argument.endStructure();
	return argument;
}

static void Say(const QString& line)
{
	std::printf("%s\n", line.toUtf8().constData());
	// Standard output is fully buffered when it is a pipe, so without the flush a test would wait
	// for a line still held here.
	std::fflush(stdout);
}

// The one object on the bus, reached under the interface name given in Q_CLASSINFO. It remembers
// one item: a later registration replaces the earlier one as the target of commands.
class Watcher : public QObject {
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
	Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
	Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
	Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
	// Nothing is drawn here, but an item may take false to mean that nobody would show it.
	bool IsStatusNotifierHostRegistered() const { return true; }
	int ProtocolVersion() const { return 0; }
	QStringList RegisteredStatusNotifierItems() const { return QStringList(fService); }

	// Carries out one input line, given without its newline. Most branches make a blocking call,
	// which does not run the event loop, so a signal that arrives meanwhile is printed after the
	// command's answer.
	void Command(const QString& line)
	{
		QStringList words = line.split(' ', Qt::SkipEmptyParts);
		if (words.isEmpty())
			return;
		if (fService.isEmpty()) {
			Say(QStringLiteral("error no item"));
			return;
		}
		QDBusConnection bus = QDBusConnection::sessionBus();
		if (words[0] == QLatin1String("menu")) {
			QDBusMessage get = QDBusMessage::createMethodCall(fService,
				QStringLiteral("/StatusNotifierItem"),
				QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
			get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
			QDBusMessage reply = bus.call(get);
			if (reply.type() != QDBusMessage::ReplyMessage) {
				Say(QStringLiteral("error ") + reply.errorMessage());
				return;
			}
			// Properties.Get wraps its result in a variant, so the path is unpacked in two steps:
			// first the QDBusVariant, then the object path inside it.
			QDBusObjectPath path = reply.arguments().at(0).value<QDBusVariant>().variant()
				.value<QDBusObjectPath>();
			// Comes before the answer: it stores the path that layout, props and click use, and
			// asks for the menu's signals before the test can react to the line.
			_WatchMenu(path.path());
			Say(QStringLiteral("menu ") + path.path());
			return;
		}
		if (words[0] == QLatin1String("layout")) {
			if (fMenuPath.isEmpty()) {
				Say(QStringLiteral("error no menu"));
				return;
			}
			QDBusMessage call = QDBusMessage::createMethodCall(fService, fMenuPath,
				QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
			// Parent 0 is the menu's root, depth -1 sets no limit, and the empty list asks for all
			// properties.
			call << 0 << -1 << QStringList();
			QDBusMessage reply = bus.call(call);
			if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
				Say(QStringLiteral("error ") + reply.errorMessage());
				return;
			}
			QString line = QStringLiteral("layout %1").arg(reply.arguments().at(0).toUInt());
			// Has to be const: QDBusArgument overloads beginStructure and beginArray, and the
			// const versions are the ones that read.
			const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
			int id;
			QVariantMap properties;
			// The root is a structure of id, properties and an array of children. Its own id and
			// properties are read only to get to the children.
			root.beginStructure();
			root >> id >> properties;
			root.beginArray();
			QStringList entries;
			while (!root.atEnd()) {
				// Each child comes inside a variant of its own, so it is unpacked to a second
				// QDBusArgument before its fields can be read.
				QDBusVariant child;
				root >> child;
				const QDBusArgument node = child.variant().value<QDBusArgument>();
				int childId;
				QVariantMap childProperties;
				QVariantList grandChildren;
				node.beginStructure();
				// The grandchildren are read to reach the end of the structure and then dropped:
				// only the entries directly below the root are printed.
				node >> childId >> childProperties >> grandChildren;
				node.endStructure();
				entries.append(_Entry(childId, childProperties));
			}
			root.endArray();
			root.endStructure();
			Say(line + QStringLiteral(" ") + entries.join(QStringLiteral(" | ")));
			return;
		}
		if (words[0] == QLatin1String("props")) {
			QList<int> ids;
			// Word 0 is the command itself. "props 2 4 6 99" asks for the ids 2, 4, 6 and 99, and
			// a word that is no number becomes 0.
			for (int i = 1; i < words.size(); i++)
				ids.append(words[i].toInt());
			QDBusMessage call = QDBusMessage::createMethodCall(fService, fMenuPath,
				QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetGroupProperties"));
			call << QVariant::fromValue(ids) << QStringList();
			QDBusMessage reply = bus.call(call);
			if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
				Say(QStringLiteral("error ") + reply.errorMessage());
				return;
			}
			const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
			QStringList entries;
			// Unlike the children in a layout, these structures lie directly in the array, with no
			// variant around each.
			list.beginArray();
			while (!list.atEnd()) {
				int id;
				QVariantMap properties;
				list.beginStructure();
				list >> id >> properties;
				list.endStructure();
				entries.append(_Entry(id, properties));
			}
			list.endArray();
			Say(QStringLiteral("props ") + entries.join(QStringLiteral(" | ")));
			return;
		}
		// With no id, or more than one, the line falls through to the end and is answered with
		// "unknown".
		if (words[0] == QLatin1String("click") && words.size() == 2) {
			QDBusMessage call = QDBusMessage::createMethodCall(fService, fMenuPath,
				QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
			// The types must match Event's signature: int id, string event, variant data, unsigned
			// timestamp. The QDBusVariant keeps the data a variant on the bus, where a bare 0
			// would go as an int.
			call << words[1].toInt() << QStringLiteral("clicked")
				<< QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
			QDBusMessage reply = bus.call(call);
			// A failure also starts with "clicked ID", followed by the error's text in place of
			// "ok", so a test can wait for the same beginning either way.
			Say(QStringLiteral("clicked ") + words[1] + QStringLiteral(" ")
				+ (reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("ok")
					: reply.errorMessage()));
			return;
		}
		if (words[0] == QLatin1String("status") || words[0] == QLatin1String("attentionicon")) {
			const bool status = words[0] == QLatin1String("status");
			QDBusMessage get = QDBusMessage::createMethodCall(fService,
				QStringLiteral("/StatusNotifierItem"),
				QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
			get << QStringLiteral("org.kde.StatusNotifierItem")
				<< (status ? QStringLiteral("Status") : QStringLiteral("AttentionIconPixmap"));
			QDBusMessage reply = bus.call(get);
			if (reply.type() != QDBusMessage::ReplyMessage) {
				Say(QStringLiteral("error ") + reply.errorMessage());
				return;
			}
			QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
			if (status) {
				Say(QStringLiteral("status ") + value.toString());
				return;
			}
			QList<Pixmap> pixmaps;
			value.value<QDBusArgument>() >> pixmaps;
			// The emptiness check comes first because pixmaps[0] must not be touched in an empty
			// list.
			Say(pixmaps.isEmpty() ? QStringLiteral("attentionicon 0 0")
				: QStringLiteral("attentionicon %1 %2").arg(pixmaps[0].width)
					.arg(pixmaps[0].height));
			return;
		}
		if (words[0] == QLatin1String("icon") || words[0] == QLatin1String("tooltip")) {
			QDBusMessage get = QDBusMessage::createMethodCall(fService,
				QStringLiteral("/StatusNotifierItem"),
				QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
			get << QStringLiteral("org.kde.StatusNotifierItem")
				<< (words[0] == QLatin1String("icon") ? QStringLiteral("IconPixmap")
					: QStringLiteral("ToolTip"));
			QDBusMessage reply = bus.call(get);
			if (reply.type() != QDBusMessage::ReplyMessage) {
				Say(QStringLiteral("error ") + reply.errorMessage());
				return;
			}
			const QDBusArgument argument = reply.arguments().at(0).value<QDBusVariant>()
				.variant().value<QDBusArgument>();
			if (words[0] == QLatin1String("icon")) {
				QList<Pixmap> pixmaps;
				argument >> pixmaps;
				// Keeps the number of fields the same. ReportedIcon::Parse then finds one
				// character of hex where 0 x 0 needs none, returns false, and the test asks again.
				if (pixmaps.size() < 2) {
					Say(QStringLiteral("icon 0 0 - 0 0"));
					return;
				}
				// The hex text has eight digits a pixel, so 16 x 16 gives 2048. It holds no
				// percent sign, so the later arg() calls cannot mistake part of it for a place
				// marker.
				Say(QStringLiteral("icon %1 %2 %3 %4 %5").arg(pixmaps[0].width)
					.arg(pixmaps[0].height).arg(QString::fromLatin1(pixmaps[0].bytes.toHex()))
					.arg(pixmaps[1].width).arg(pixmaps[1].height));
			} else {
				QString iconName;
				QList<Pixmap> pixmaps;
				QString title;
				QString text;
				argument.beginStructure();
				// The fields can only be read in order, so the icon name and pixmaps are taken out
				// to get to the title and text.
				argument >> iconName >> pixmaps >> title >> text;
				argument.endStructure();
				Say(QStringLiteral("tooltip ") + title + QStringLiteral("|") + text);
			}
			return;
		}
		QString method;
		if (words[0] == QLatin1String("activate"))
			method = QStringLiteral("Activate");
		else if (words[0] == QLatin1String("context"))
			method = QStringLiteral("ContextMenu");
		else if (words[0] == QLatin1String("secondary"))
			method = QStringLiteral("SecondaryActivate");
		// Also catches missing coordinates: "activate 200" is answered with "unknown activate
		// 200".
		if (method.isEmpty() || words.size() < 3) {
			Say(QStringLiteral("unknown ") + line);
			return;
		}
		QDBusMessage call = QDBusMessage::createMethodCall(fService,
			QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
			method);
		call << words[1].toInt() << words[2].toInt();
		// Without waiting: the item may open a menu and stay in it.
		bus.call(call, QDBus::NoBlock);
		// Says only that the call was sent. What the item did with it shows in the application's
		// own output.
		Say(QStringLiteral("called ") + method + QStringLiteral(" ok"));
	}

public Q_SLOTS:
	// Called over the bus by the item. The name given becomes the destination of later calls and
	// the sender whose signals are listened to.
	void RegisterStatusNotifierItem(const QString& service)
	{
		fService = service;
		Say(QStringLiteral("registered ") + service);
		QDBusConnection bus = QDBusConnection::sessionBus();
		bus.connect(service, QStringLiteral("/StatusNotifierItem"),
			QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"), this,
			SLOT(NewIcon()));
		bus.connect(service, QStringLiteral("/StatusNotifierItem"),
			QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewToolTip"), this,
			SLOT(NewToolTip()));
		bus.connect(service, QStringLiteral("/StatusNotifierItem"),
			QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewStatus"), this,
			SLOT(NewStatus(QString)));
	}
	void RegisterStatusNotifierHost(const QString&) {}

	void NewIcon() { Say(QStringLiteral("newicon")); }
	// The signal carries arguments, but a slot may take fewer, and the tests need only the fact of
	// the change.
	void LayoutUpdated() { Say(QStringLiteral("layoutupdated")); }
	void PropertiesUpdated() { Say(QStringLiteral("propertiesupdated")); }
	void NewToolTip() { Say(QStringLiteral("newtooltip")); }
	void NewStatus(const QString& status) { Say(QStringLiteral("newstatus ") + status); }

private:
	void _WatchMenu(const QString& path)
	{
		// The same path again needs nothing: the subscriptions already stand.
		if (path == fMenuPath)
			return;
		fMenuPath = path;
		QDBusConnection bus = QDBusConnection::sessionBus();
		bus.connect(fService, path, QStringLiteral("com.canonical.dbusmenu"),
			QStringLiteral("LayoutUpdated"), this, SLOT(LayoutUpdated()));
		bus.connect(fService, path, QStringLiteral("com.canonical.dbusmenu"),
			QStringLiteral("ItemsPropertiesUpdated"), this, SLOT(PropertiesUpdated()));
	}

	// Makes the text of one menu entry. Id 2 with label "Be right back", toggle-type "radio" and
	// toggle-state 0 gives "2 Be right back radio=0".
	static QString _Entry(int id, const QVariantMap& properties)
	{
		QString entry = QString::number(id);
		if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
			return entry + QStringLiteral(" separator");
		entry += QStringLiteral(" ") + properties.value(QStringLiteral("label")).toString();
		// A menu may leave out properties that have their default value, so a missing "enabled"
		// counts as true.
		if (!properties.value(QStringLiteral("enabled"), true).toBool())
			entry += QStringLiteral(" enabled=0");
		const QString toggle = properties.value(QStringLiteral("toggle-type")).toString();
		const int state = properties.value(QStringLiteral("toggle-state")).toInt();
		if (toggle == QLatin1String("radio"))
			entry += QStringLiteral(" radio=%1").arg(state);
		else if (toggle == QLatin1String("checkmark"))
			entry += QStringLiteral(" check=%1").arg(state);
		return entry;
	}

	// Empty until an item registers, which is how Command knows that there is nobody to ask.
	QString fService;
	// Set only by _WatchMenu, that is, once a "menu" command has succeeded.
	QString fMenuPath;
};

int main(int argc, char** argv)
{
	QCoreApplication application(argc, argv);
	qDBusRegisterMetaType<Pixmap>();
	qDBusRegisterMetaType<QList<Pixmap>>();
	QDBusConnection bus = QDBusConnection::sessionBus();
	if (!bus.isConnected()) {
		Say(QStringLiteral("error no bus"));
		return 1;
	}
	Watcher watcher;
	// The object is in place before the name is taken, so whoever sees the name appear can call it
	// at once.
	bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
		QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
	if (!bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
		Say(QStringLiteral("error name taken"));
		return 1;
	}
	QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
	// Holds the unfinished end of the input between reads. If "ico" arrives and then "n\ntool",
	// "icon" is run and "tool" waits for the rest.
	std::string pending;
	QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
		char buffer[1024];
		ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
		// Zero means the test closed the pipe, and a negative count is an error. Both end the
		// program, and a last line without a newline is not run.
		if (count <= 0) {
			application.quit();
			return;
		}
		pending.append(buffer, static_cast<size_t>(count));
		size_t newline;
		// One read may bring several lines, so all complete ones are run, in order, before
		// returning to the event loop.
		while ((newline = pending.find('\n')) != std::string::npos) {
			watcher.Command(QString::fromStdString(pending.substr(0, newline)));
			pending.erase(0, newline + 1);
		}
	});
	// Printed only once the name is held: the fixture waits for this line before it lets a test go
	// on.
	Say(QStringLiteral("watching"));
	return application.exec();
}

#include "StatusWatcher.moc"
