// notification_server: a small org.freedesktop.Notifications of our own for
// the tests, on the session bus named by DBUS_SESSION_BUS_ADDRESS (a private
// bus the test started). It answers as a notification daemon does and
// writes one line on standard output for each call it gets:
//
//   serving                 the name is ours (once, at the start)
//   capabilities            GetCapabilities was asked
//   notify ID REPLACES APP|SUMMARY|BODY|ACTIONS|HINTS
//                           Notify, with the id it answered and the
//                           replaces_id it was given; ACTIONS "key=label,...",
//                           HINTS "name=value,..." in name order
//   closecall ID            CloseNotification
//
// Options: --capabilities a,b,c (the list GetCapabilities answers; default
// "actions,body"), --stall (Notify is never answered). Commands on standard
// input, answered with one line each:
//
//   invoke ID ACTION        emits ActionInvoked(ID, ACTION)  -> "invoked ID"
//   closed ID REASON        emits NotificationClosed          -> "closedsent ID"
//   open                    -> "open ID ID ..." the ids on the screen
//
// Like a daemon, Notify with the replaces_id of a notification on the
// screen answers that same id, and any other one gets a new id (from 1 up);
// CloseNotification of one on the screen emits NotificationClosed(ID, 3).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

void Say(const QString& line)
{
	std::printf("%s\n", line.toUtf8().constData());
	std::fflush(stdout);
}

class Daemon : public QDBusVirtualObject {
public:
	Daemon(QStringList capabilities, bool stall)
		:
		fCapabilities(std::move(capabilities)),
		fStall(stall)
	{
	}

	QString introspect(const QString&) const override
	{
		return QStringLiteral(
			"  <interface name=\"org.freedesktop.Notifications\">\n"
			"    <method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>\n"
			"    <method name=\"Notify\"><arg type=\"s\" direction=\"in\"/>"
			"<arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
			"<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
			"<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
			"<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>\n"
			"    <method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>\n"
			"    <method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/>"
			"<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
			"<arg type=\"s\" direction=\"out\"/></method>\n"
			"    <signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>\n"
			"    <signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>\n"
			"  </interface>\n");
	}

	bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
	{
		const QString member = message.member();
		const QList<QVariant> arguments = message.arguments();
		if (member == QLatin1String("GetCapabilities")) {
			Say(QStringLiteral("capabilities"));
			connection.send(message.createReply(QVariant(fCapabilities)));
			return true;
		}
		if (member == QLatin1String("GetServerInformation")) {
			QDBusMessage reply = message.createReply();
			reply << QStringLiteral("owltalk-test") << QStringLiteral("OwlTalk")
				<< QStringLiteral("1.0") << QStringLiteral("1.2");
			connection.send(reply);
			return true;
		}
		if (member == QLatin1String("Notify") && arguments.size() == 8) {
			const uint replaces = arguments.at(1).toUInt();
			uint id;
			if (replaces != 0 && fOpen.count(replaces) != 0)
				id = replaces;
			else {
				id = fNextId++;
				fOpen.insert(id);
			}
			const QStringList actionList = arguments.at(5).toStringList();
			QStringList actions;
			for (int i = 0; i + 1 < actionList.size(); i += 2)
				actions << actionList.at(i) + QStringLiteral("=") + actionList.at(i + 1);
			const QVariantMap hintMap = qdbus_cast<QVariantMap>(arguments.at(6));
			QStringList hints;
			for (auto hint = hintMap.constBegin(); hint != hintMap.constEnd(); ++hint)
				hints << hint.key() + QStringLiteral("=") + hint.value().toString();
			Say(QStringLiteral("notify %1 %2 %3|%4|%5|%6|%7").arg(id).arg(replaces)
				.arg(arguments.at(0).toString(), arguments.at(3).toString(),
					arguments.at(4).toString(), actions.join(QLatin1Char(',')),
					hints.join(QLatin1Char(','))));
			if (!fStall)
				connection.send(message.createReply(QVariant(id)));
			else
				message.setDelayedReply(true);
			return true;
		}
		if (member == QLatin1String("CloseNotification") && arguments.size() == 1) {
			const uint id = arguments.at(0).toUInt();
			Say(QStringLiteral("closecall %1").arg(id));
			connection.send(message.createReply());
			if (fOpen.erase(id) != 0)
				Emit(connection, QStringLiteral("NotificationClosed"), id, 3u);
			return true;
		}
		return false;
	}

	void Command(const QString& line)
	{
		QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
		QDBusConnection bus = QDBusConnection::sessionBus();
		if (words.size() == 3 && words[0] == QLatin1String("invoke")) {
			Emit(bus, QStringLiteral("ActionInvoked"), words[1].toUInt(), words[2]);
			Say(QStringLiteral("invoked ") + words[1]);
		} else if (words.size() == 3 && words[0] == QLatin1String("closed")) {
			fOpen.erase(words[1].toUInt());
			Emit(bus, QStringLiteral("NotificationClosed"), words[1].toUInt(),
				words[2].toUInt());
			Say(QStringLiteral("closedsent ") + words[1]);
		} else if (words.size() == 1 && words[0] == QLatin1String("open")) {
			QString open = QStringLiteral("open");
			for (uint id : fOpen)
				open += QStringLiteral(" %1").arg(id);
			Say(open);
		} else
			Say(QStringLiteral("unknown ") + line);
	}

private:
	template<typename Second>
	static void Emit(const QDBusConnection& bus, const QString& name, uint id, Second second)
	{
		QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
		signal << id << second;
		bus.send(signal);
	}

	QStringList fCapabilities;
	bool fStall;
	uint fNextId = 1;
	std::set<uint> fOpen;
};

}  // namespace

int main(int argc, char** argv)
{
	QCoreApplication application(argc, argv);
	QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
	bool stall = false;
	for (int i = 1; i < argc; i++) {
		if (std::strcmp(argv[i], "--stall") == 0)
			stall = true;
		else if (std::strcmp(argv[i], "--capabilities") == 0 && i + 1 < argc)
			capabilities = QString::fromUtf8(argv[++i]).split(QLatin1Char(','),
				Qt::SkipEmptyParts);
	}
	QDBusConnection bus = QDBusConnection::sessionBus();
	if (!bus.isConnected()) {
		Say(QStringLiteral("error no bus"));
		return 1;
	}
	Daemon daemon(capabilities, stall);
	if (!bus.registerVirtualObject(kPath, &daemon) || !bus.registerService(kService)) {
		Say(QStringLiteral("error name taken"));
		return 1;
	}
	QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
	std::string pending;
	QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
		char buffer[1024];
		ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
		if (count <= 0) {
			application.quit();
			return;
		}
		pending.append(buffer, static_cast<size_t>(count));
		size_t newline;
		while ((newline = pending.find('\n')) != std::string::npos) {
			daemon.Command(QString::fromStdString(pending.substr(0, newline)));
			pending.erase(0, newline + 1);
		}
	});
	Say(QStringLiteral("serving"));
	return application.exec();
}
