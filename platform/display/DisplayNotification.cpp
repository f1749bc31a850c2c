/*
 * Turns keyed notifications into asynchronous D-Bus calls and routes the server's answers and
 * signals back to the sink of each key. The static entry points post to the GUI thread, where one
 * client object holds the state, so its maps need no lock. A send is stored as its entry's queued
 * value and goes out once the capabilities are known and no Notify is in flight for that key. The
 * answer brings the server's id, by which later signals find the key again. fEntries (by key) and
 * fKeys (by id) must therefore change together.
 */
#include <DisplayNotification.h>

#include "DisplayServerPrivate.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

using namespace display_private;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString FromUtf8(const std::string& text)
{
	return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a server that reads markup in the body must not take for markup.
QString EscapeMarkup(const QString& text)
{
	QString escaped;
	escaped.reserve(text.size());
	// Building a separate string in one pass keeps the ampersands of the replacements from being
	// escaped again: "a<b" becomes "a&lt;b", and a literal "&lt;" becomes "&amp;lt;".
	for (QChar c : text) {
		if (c == QLatin1Char('&'))
			escaped += QStringLiteral("&amp;");
		else if (c == QLatin1Char('<'))
			escaped += QStringLiteral("&lt;");
		else if (c == QLatin1Char('>'))
			escaped += QStringLiteral("&gt;");
		else
			escaped += c;
	}
	return escaped;
}

}  // namespace


namespace display_private {

// The notifications of this process (GUI thread only). Made with the first
// notification, as a child of the application object, so that it goes
// with Qt.
class NotificationClient : public QObject {
	Q_OBJECT

public:
	static NotificationClient* Get()
	{
		// QPointer turns null when the application object deletes its child, so this static never
		// dangles and a later call makes a new client.
		static QPointer<NotificationClient> client;
		if (client.isNull())
			client = new NotificationClient(QCoreApplication::instance());
		return client.data();
	}

	void Send(display_notification notification, std::shared_ptr<DisplayNotificationSink> sink)
	{
		// Copied because `notification` is moved from below while the key is still needed for
		// _Dispatch.
		const std::string key = notification.key;
		if (!fBus.isConnected()) {
			_Tell(sink, key, {kNotificationFailed});
			return;
		}
		// Reuses the entry of a key already known, with its id and pending flag; the id is what
		// makes the next Notify a replacement.
		Entry& entry = fEntries[key];
		entry.sink = std::move(sink);
		// Overwrites whatever waited: with A in flight, sending B and then C leaves only C to go
		// out.
		entry.queued = std::move(notification);
		// A new send revokes a close still waiting for the answer in flight, so the notification
		// is replaced instead of removed.
		entry.closeWanted = false;
		if (fCapabilities == kUnknown)
			_AskCapabilities();
		// The queued value stays in the entry; the answer to GetCapabilities or to the Notify in
		// flight dispatches it.
		if (fCapabilities != kKnown || entry.pending)
			return;
		_Dispatch(key);
	}

	void Close(const std::string& key)
	{
		auto found = fEntries.find(key);
		if (found == fEntries.end())
			return;
		Entry& entry = found->second;
		entry.queued.reset();
		entry.sink.reset();
		// The id is not known until the answer arrives, so the entry has to stay for
		// _NotifyAnswered to find.
		if (entry.pending) {
			// Closed once the server has said which one it is.
			entry.closeWanted = true;
			return;
		}
		if (entry.id != 0)
			_CallClose(entry.id);
		// With the id gone from fKeys, the NotificationClosed signal that follows our own call
		// finds nothing and no sink is told.
		_Forget(found);
	}

public Q_SLOTS:
	void ActionInvoked(uint id, const QString& action)
	{
		// The subscription is not limited to ids given to this process, so an unknown id is simply
		// ignored.
		auto found = fKeys.find(id);
		if (found == fKeys.end())
			return;
		auto entry = fEntries.find(found->second);
		if (entry == fEntries.end())
			return;
		display_notification_event event;
		event.type = kNotificationAction;
		event.id = id;
		event.action = action.toStdString();
		_Tell(entry->second.sink, entry->first, event);
	}

	void NotificationClosed(uint id, uint reason)
	{
		auto found = fKeys.find(id);
		if (found == fKeys.end())
			return;
		// Copied before the erase, which destroys the string in fKeys.
		const std::string key = found->second;
		fKeys.erase(found);
		auto entry = fEntries.find(key);
		if (entry == fEntries.end())
			return;
		// A later one under the key starts afresh instead of replacing what
		// is gone.
		entry->second.id = 0;
		// Holds the sink past the erase below. The entry itself stays if a Notify is queued or in
		// flight, since both are looked up by key later.
		std::shared_ptr<DisplayNotificationSink> sink = entry->second.sink;
		if (!entry->second.pending && !entry->second.queued)
			fEntries.erase(entry);
		display_notification_event event;
		event.type = kNotificationClosed;
		event.id = id;
		event.reason = reason;
		_Tell(sink, key, event);
	}

private:
	// What is known of one key. It lives while something is shown, queued or in flight under the
	// key.
	struct Entry {
		uint32_t id = 0;                   // the server's, 0 for none
		bool pending = false;              // a Notify is on its way
		// Set by Close only while `pending`; _NotifyAnswered then closes the id it receives and
		// drops the entry.
		bool closeWanted = false;
		std::optional<display_notification> queued;
		std::shared_ptr<DisplayNotificationSink> sink;
	};
	// Moves from kUnknown through kAsking to kKnown; a change of the service's owner takes kKnown
	// back to kUnknown.
	enum CapabilityState { kUnknown, kAsking, kKnown };

	explicit NotificationClient(QObject* parent)
		:
		QObject(parent),
		fBus(QDBusConnection::sessionBus())
	{
		if (!fBus.isConnected())
			return;
		fBus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
			SLOT(ActionInvoked(uint,QString)));
		fBus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
			SLOT(NotificationClosed(uint,uint)));
		// Another server (or none) knows nothing of the ids the last one
		// gave, and may offer other things.
		auto* watcher = new QDBusServiceWatcher(kService, fBus,
			QDBusServiceWatcher::WatchForOwnerChange, this);
		QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
			[this](const QString&, const QString&, const QString&) {
				// With the ids zeroed, the next Notify of each key asks for a new notification
				// instead of replacing one the new server never had.
				fKeys.clear();
				for (auto& [key, entry] : fEntries)
					entry.id = 0;
				// A question still in flight stays in kAsking: its answer moves the state on and
				// sends what waits.
				if (fCapabilities == kKnown)
					fCapabilities = kUnknown;
			});
		// Qt's D-Bus module makes process-wide objects of its own as it is
		// first used, after the display server's exit handler was
		// registered: they would go at exit while the GUI thread still
		// answers the bus. Parked again from here, the GUI thread stops
		// before they go.
		(void)QDBusMetaType::typeToSignature(QMetaType::fromType<QStringList>());
		(void)QDBusMetaType::typeToSignature(QMetaType::fromType<QVariantMap>());
		// Exit handlers run in reverse order of registration, so this must come after the two
		// calls above that set up the D-Bus types.
		std::atexit([] { Server::Get().ParkForExit(); });
	}

	void _AskCapabilities()
	{
		fCapabilities = kAsking;
		QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
			QStringLiteral("GetCapabilities"));
		auto* pending = new QDBusPendingCallWatcher(fBus.asyncCall(call), this);
		QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
			[this](QDBusPendingCallWatcher* finished) {
				// Deleted later, not here, because the watcher is still emitting the signal being
				// handled.
				finished->deleteLater();
				QDBusPendingReply<QStringList> reply = *finished;
				// A server that does not answer offers nothing: its Notify
				// tells whether it is there at all.
				fOffered = reply.isError() ? QStringList() : reply.value();
				fCapabilities = kKnown;
				// Keys are gathered first and looked up again by _Dispatch, so the walk over the
				// map does not depend on what dispatching does to entries.
				std::vector<std::string> waiting;
				for (auto& [key, entry] : fEntries) {
					if (entry.queued && !entry.pending)
						waiting.push_back(key);
				}
				for (const std::string& key : waiting)
					_Dispatch(key);
			});
	}

	// Puts the queued notification of a key in flight. Callers make sure that the capabilities are
	// known and that no other Notify of the key is pending.
	void _Dispatch(const std::string& key)
	{
		auto found = fEntries.find(key);
		if (found == fEntries.end() || !found->second.queued)
			return;
		Entry& entry = found->second;
		display_notification notification = std::move(*entry.queued);
		// Moving out of an optional leaves it engaged, so without the reset the entry would still
		// count as queued.
		entry.queued.reset();
		entry.pending = true;

		QStringList actions;
		if (fOffered.contains(QStringLiteral("actions"))) {
			// Keys and labels alternate in one flat list: ("default", "Open"), ("reply", "Reply")
			// becomes default, Open, reply, Reply.
			for (const auto& [actionKey, label] : notification.actions)
				actions << FromUtf8(actionKey) << FromUtf8(label);
		}
		QVariantMap hints;
		if (!notification.category.empty())
			hints.insert(QStringLiteral("category"), FromUtf8(notification.category));
		if (!notification.desktopEntry.empty())
			hints.insert(QStringLiteral("desktop-entry"), FromUtf8(notification.desktopEntry));
		QString body = FromUtf8(notification.body);
		if (fOffered.contains(QStringLiteral("body-markup")))
			body = EscapeMarkup(body);

		QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
			QStringLiteral("Notify"));
		// The order and types of these arguments form the D-Bus signature of Notify, hence the
		// casts. An id of 0 asks for a new notification.
		call << FromUtf8(notification.appName) << static_cast<uint>(entry.id)
			<< FromUtf8(notification.iconName) << FromUtf8(notification.summary) << body
			<< actions << hints << static_cast<int>(notification.expireTimeout);
		auto* pending = new QDBusPendingCallWatcher(fBus.asyncCall(call), this);
		// Captures the key, not the entry, which may be erased before the answer comes.
		QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
			[this, key](QDBusPendingCallWatcher* finished) {
				finished->deleteLater();
				_NotifyAnswered(key, *finished);
			});
	}

	void _NotifyAnswered(const std::string& key, const QDBusPendingReply<uint>& reply)
	{
		auto found = fEntries.find(key);
		if (found == fEntries.end())
			return;
		Entry& entry = found->second;
		entry.pending = false;
		if (reply.isError()) {
			// Said once per burst, not once per message.
			if (!fFailureTold) {
				std::fprintf(stderr, "DisplayNotifications: no notification shown: %s\n",
					reply.error().message().toUtf8().constData());
				fFailureTold = true;
			}
			// Copied because each way out below may erase the entry.
			std::shared_ptr<DisplayNotificationSink> sink = entry.sink;
			if (entry.closeWanted) {
				_Forget(found);
				return;
			}
			// A newer notification gets its own try. Otherwise the entry goes only if its id is 0;
			// with an id, an earlier notification may still be on the screen.
			if (entry.queued)
				_Dispatch(key);
			else if (entry.id == 0)
				fEntries.erase(found);
			_Tell(sink, key, {kNotificationFailed});
			return;
		}
		fFailureTold = false;
		const uint32_t id = reply.value();
		// The server may answer a replacement with another id: if 7 was replaced and 9 comes back,
		// 7 is dropped so that its closing cannot touch this entry.
		if (entry.id != 0 && entry.id != id)
			fKeys.erase(entry.id);
		entry.id = id;
		if (id != 0)
			fKeys[id] = key;
		if (entry.closeWanted) {
			if (id != 0)
				_CallClose(id);
			_Forget(found);
			return;
		}
		std::shared_ptr<DisplayNotificationSink> sink = entry.sink;
		if (entry.queued)
			_Dispatch(key);
		display_notification_event event;
		event.type = kNotificationShown;
		event.id = id;
		_Tell(sink, key, event);
	}

	void _CallClose(uint32_t id)
	{
		QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
			QStringLiteral("CloseNotification"));
		call << static_cast<uint>(id);
		// Nobody waits for the answer; a server that is gone has closed it.
		fBus.asyncCall(call);
	}

	void _Forget(std::map<std::string, Entry>::iterator entry)
	{
		// The id has to be read before the erase invalidates the iterator.
		if (entry->second.id != 0)
			fKeys.erase(entry->second.id);
		fEntries.erase(entry);
	}

	void _Tell(const std::shared_ptr<DisplayNotificationSink>& sink, const std::string& key,
		const display_notification_event& event)
	{
		if (sink != nullptr)
			sink->NotificationEvent(key, event);
	}

	QDBusConnection fBus;
	CapabilityState fCapabilities = kUnknown;
	QStringList fOffered;
	std::map<std::string, Entry> fEntries;
	std::map<uint32_t, std::string> fKeys;
	// Keeps stderr to one line for a run of failures; the next success clears it.
	bool fFailureTold = false;
};

}  // namespace display_private


void
DisplayNotifications::Send(display_notification notification,
	std::shared_ptr<DisplayNotificationSink> sink)
{
	Server& server = Server::Get();
	if (!server.IsRunning() && server.Start(false, nullptr) != kDisplayOK) {
		// Without a display there is no GUI thread to post to, so the sink is called here, on the
		// caller's thread, before Send returns.
		if (sink != nullptr) {
			display_notification_event event;
			event.type = kNotificationFailed;
			sink->NotificationEvent(notification.key, event);
		}
		return;
	}
	// `mutable` lets the closure move its captures on instead of copying them.
	server.Post([notification = std::move(notification), sink = std::move(sink)]() mutable {
		NotificationClient::Get()->Send(std::move(notification), std::move(sink));
	});
}


void
DisplayNotifications::Close(const std::string& key)
{
	Server& server = Server::Get();
	// Closing is no reason to start the display server.
	if (!server.IsRunning())
		return;
	server.Post([key] { NotificationClient::Get()->Close(key); });
}

#include "DisplayNotification.moc"
