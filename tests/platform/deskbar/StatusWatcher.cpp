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
//   activate X Y / context X Y / secondary X Y
//                           -> "called METHOD ok" (or the error)

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

// One image as it travels over D-Bus: a structure of two integers and a byte array. Both stream
// operators must keep this field order, since the wire format carries no field names.
struct Pixmap {
	int width = 0;
	int height = 0;
	QByteArray bytes;
};
Q_DECLARE_METATYPE(Pixmap)

QDBusArgument& operator<<(QDBusArgument& argument, const Pixmap& pixmap)
{
	argument.beginStructure();
	argument << pixmap.width << pixmap.height << pixmap.bytes;
	argument.endStructure();
	return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Pixmap& pixmap)
{
	argument.beginStructure();
	argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
	argument.endStructure();
	return argument;
}

// Standard output is buffered in blocks when it is a pipe; without the flush a test waiting for a
// line would not see it yet.
static void Say(const QString& line)
{
	std::printf("%s\n", line.toUtf8().constData());
	std::fflush(stdout);
}

// Plays the tray's side for one item at a time: fService holds the service that registered last,
// and Command sends its calls there. D-Bus calls and commands arrive in the same event loop, so
// the field needs no lock.
class Watcher : public QObject {
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
	Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
	Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
	Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
	bool IsStatusNotifierHostRegistered() const { return true; }
	int ProtocolVersion() const { return 0; }
	QStringList RegisteredStatusNotifierItems() const { return QStringList(fService); }

	void Command(const QString& line)
	{
		QStringList words = line.split(' ', Qt::SkipEmptyParts);
		if (words.isEmpty())
			return;
		// Checked before the command word is looked at, so even an unknown word gets this answer
		// until an item has registered.
		if (fService.isEmpty()) {
			Say(QStringLiteral("error no item"));
			return;
		}
		QDBusConnection bus = QDBusConnection::sessionBus();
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
			// Get wraps the property in a variant. Its content is a structured type, which Qt
			// leaves as a QDBusArgument to be read out piece by piece.
			const QDBusArgument argument = reply.arguments().at(0).value<QDBusVariant>()
				.variant().value<QDBusArgument>();
			if (words[0] == QLatin1String("icon")) {
				QList<Pixmap> pixmaps;
				argument >> pixmaps;
				// Fewer than two images give a line of the same shape, with "-" in place of the
				// hex, so a reader can split it the same way.
				if (pixmaps.size() < 2) {
					Say(QStringLiteral("icon 0 0 - 0 0"));
					return;
				}
				// A 1 x 1 image with the bytes ff 28 5a a0 and a second of 2 x 2 give "icon 1 1
				// ff285aa0 2 2".
				Say(QStringLiteral("icon %1 %2 %3 %4 %5").arg(pixmaps[0].width)
					.arg(pixmaps[0].height).arg(QString::fromLatin1(pixmaps[0].bytes.toHex()))
					.arg(pixmaps[1].width).arg(pixmaps[1].height));
			} else {
				QString iconName;
				QList<Pixmap> pixmaps;
				QString title;
				QString text;
				// The argument is read strictly in sequence, so the icon name and the images must
				// be taken out to reach the two texts.
				argument.beginStructure();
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
		// A known word with too few numbers ends here too: "activate 5" is answered with "unknown
		// activate 5".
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
		// Tells that the call was sent; the item's reply is not waited for.
		Say(QStringLiteral("called ") + method + QStringLiteral(" ok"));
	}

public Q_SLOTS:
	// Called over D-Bus by the item. A later registration replaces the service that commands go
	// to.
	void RegisterStatusNotifierItem(const QString& service)
	{
		fService = service;
		Say(QStringLiteral("registered ") + service);
		QDBusConnection bus = QDBusConnection::sessionBus();
		// SLOT looks the method up by name at run time, so NewIcon and NewToolTip must stay
		// declared as slots.
		bus.connect(service, QStringLiteral("/StatusNotifierItem"),
			QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"), this,
			SLOT(NewIcon()));
		bus.connect(service, QStringLiteral("/StatusNotifierItem"),
			QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewToolTip"), this,
			SLOT(NewToolTip()));
	}
	// Nothing to record, because the host property is true from the start.
	void RegisterStatusNotifierHost(const QString&) {}

	void NewIcon() { Say(QStringLiteral("newicon")); }
	void NewToolTip() { Say(QStringLiteral("newtooltip")); }

private:
	QString fService;
};

int main(int argc, char** argv)
{
	QCoreApplication application(argc, argv);
	// QtDBus can marshal a custom type once it is registered, so both calls come before any
	// message is handled.
	qDBusRegisterMetaType<Pixmap>();
	qDBusRegisterMetaType<QList<Pixmap>>();
	QDBusConnection bus = QDBusConnection::sessionBus();
	if (!bus.isConnected()) {
		Say(QStringLiteral("error no bus"));
		return 1;
	}
	Watcher watcher;
	// The object is exported before the name is taken, so a client that sees the name finds the
	// object behind it.
	bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
		QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
	if (!bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
		Say(QStringLiteral("error name taken"));
		return 1;
	}
	QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
	std::string pending;
	// The captured locals outlive the handler's calls, since main stays in exec until quit.
	QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
		char buffer[1024];
		ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
		// End of input or a read error ends the program, so a test can stop it by closing the
		// pipe.
		if (count <= 0) {
			application.quit();
			return;
		}
		pending.append(buffer, static_cast<size_t>(count));
		size_t newline;
		// One read may bring several lines or part of one. After "icon\ntool" the first command
		// runs and "tool" waits in pending until "tip\n" arrives.
		while ((newline = pending.find('\n')) != std::string::npos) {
			watcher.Command(QString::fromStdString(pending.substr(0, newline)));
			pending.erase(0, newline + 1);
		}
	});
	// Printed once the name is owned and input is connected, so a test can wait for it before
	// starting an item.
	Say(QStringLiteral("watching"));
	return application.exec();
}

#include "StatusWatcher.moc"
