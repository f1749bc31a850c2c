#include "LiteBus.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace litedisplay {

namespace {

using Clock = std::chrono::steady_clock;

// How long the bus thread goes on sending what it queued before it closes
// the connection, and how long the program's exit waits for the thread.
constexpr auto kFlushTime = std::chrono::milliseconds(500);
constexpr auto kExitWait = std::chrono::seconds(2);
const char* const kThreadName = "owltalk-bus";

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, or the user's bus
// socket where the variable is unset. Never "autolaunch:", which would
// start a bus of its own for a small tray icon.
std::string
SessionBusAddress()
{
	const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address != nullptr)
		return address;
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] == '\0')
		return std::string();
	std::string path = std::string(runtime) + "/bus";
	struct stat status;
	if (stat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
		return std::string();
	return "unix:path=" + path;
}


struct CallData {
	LiteBus::ReplyHandler handler;
};


void
CallFinished(DBusPendingCall* pending, void* data)
{
	DBusMessage* reply = dbus_pending_call_steal_reply(pending);
	if (reply == nullptr)
		return;
	static_cast<CallData*>(data)->handler(reply);
	dbus_message_unref(reply);
}


void
FreeCallData(void* data)
{
	delete static_cast<CallData*>(data);
}

}	// namespace


// One life of the bus thread: its connection and what libdbus asked it to
// poll. Only that thread touches it; it deletes it when it ends.
struct LiteBus::Run {
	struct Timeout {
		DBusTimeout* timeout;
		Clock::time_point deadline;
	};

	std::string address;
	int wakeFd = -1;
	bool connectTried = false;
	bool gone = false;
	bool quit = false;
	DBusConnection* connection = nullptr;
	std::vector<DBusWatch*> watches;
	std::vector<Timeout> timeouts;
	std::vector<LiteBusClient*> clients;
};

thread_local LiteBus::Run* LiteBus::sRun = nullptr;


LiteBus&
LiteBus::Get()
{
	// Never destroyed: the bus thread may still run while static objects go.
	static LiteBus* bus = new LiteBus();
	return *bus;
}


void
LiteBus::Post(std::function<void()> job)
{
	std::lock_guard<std::mutex> guard(fLock);
	if (fExiting)
		return;
	fJobs.push_back(std::move(job));
	if (fRunning) {
		uint64_t one = 1;
		if (write(fWakeFd, &one, sizeof(one)) < 0) {
			// The counter is already non-zero: the thread wakes anyway.
		}
		return;
	}
	_Start();
}


// Under fLock, with no thread running.
void
LiteBus::_Start()
{
	Run* run = new Run();
	run->address = SessionBusAddress();
	run->wakeFd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
	if (run->wakeFd < 0) {
		std::perror("LiteBus: eventfd");
		delete run;
		fJobs.clear();
		return;
	}
	if (!fAtExitSet) {
		fAtExitSet = true;
		std::atexit([] { LiteBus::Get()._AtExit(); });
	}
	fWakeFd = run->wakeFd;
	fRunning = true;
	fThreads++;
	std::thread([this, run] { _Loop(run); }).detach();
}


void
LiteBus::_AtExit()
{
	std::unique_lock<std::mutex> guard(fLock);
	fExiting = true;
	fJobs.clear();
	if (fRunning) {
		fJobs.push_back([] { sRun->quit = true; });
		uint64_t one = 1;
		if (write(fWakeFd, &one, sizeof(one)) < 0) {
			// Already woken.
		}
	}
	// Also a thread that was closing its connection already.
	fEnded.wait_for(guard, kExitWait, [this] { return fThreads == 0; });
}


void
LiteBus::_Loop(Run* run)
{
	sRun = run;
	pthread_setname_np(pthread_self(), kThreadName);
	while (true) {
		uint64_t count;
		if (read(run->wakeFd, &count, sizeof(count)) < 0) {
			// Nothing posted since the last round.
		}
		std::deque<std::function<void()>> jobs;
		{
			std::lock_guard<std::mutex> guard(fLock);
			jobs.swap(fJobs);
			if (jobs.empty() && (run->clients.empty() || run->quit)) {
				// From here on a job starts another thread: this one only
				// closes its own connection.
				fRunning = false;
				fWakeFd = -1;
				break;
			}
		}
		for (std::function<void()>& job : jobs) {
			if (!run->quit)
				job();
		}
		if (run->quit) {
			std::lock_guard<std::mutex> guard(fLock);
			fRunning = false;
			fWakeFd = -1;
			break;
		}
		if (!run->clients.empty())
			_Step(run, -1, true);
	}

	// What was queued last (a released name) goes if it can, for a moment;
	// what arrives meanwhile is not dispatched (the items are gone, or the
	// program is ending).
	auto flushEnd = Clock::now() + kFlushTime;
	while (run->connection != nullptr && !run->gone
		&& dbus_connection_get_is_connected(run->connection)
		&& dbus_connection_has_messages_to_send(run->connection)) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			flushEnd - Clock::now()).count();
		if (left <= 0)
			break;
		_Step(run, static_cast<int>(left), false);
	}
	_Disconnect(run);
	close(run->wakeFd);
	sRun = nullptr;
	delete run;
	{
		std::lock_guard<std::mutex> guard(fLock);
		fThreads--;
		fEnded.notify_all();
	}
}


// One round: waits for the connection's sockets, the next timeout or a
// job (at most `maxWait` ms; -1: no limit), then handles what is ready and
// (with `dispatch`) dispatches what arrived.
void
LiteBus::_Step(Run* run, int maxWait, bool dispatch)
{
	std::vector<pollfd> descriptors;
	std::vector<DBusWatch*> polled;
	descriptors.push_back({run->wakeFd, POLLIN, 0});
	for (DBusWatch* watch : run->watches) {
		if (!dbus_watch_get_enabled(watch))
			continue;
		unsigned int flags = dbus_watch_get_flags(watch);
		short events = 0;
		if (flags & DBUS_WATCH_READABLE)
			events |= POLLIN;
		if (flags & DBUS_WATCH_WRITABLE)
			events |= POLLOUT;
		descriptors.push_back({dbus_watch_get_unix_fd(watch), events, 0});
		polled.push_back(watch);
	}
	int wait = maxWait;
	if (dispatch && run->connection != nullptr && !run->gone
		&& dbus_connection_get_dispatch_status(run->connection) == DBUS_DISPATCH_DATA_REMAINS)
		wait = 0;
	const Clock::time_point now = Clock::now();
	for (const Run::Timeout& timeout : run->timeouts) {
		if (!dbus_timeout_get_enabled(timeout.timeout))
			continue;
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			timeout.deadline - now).count() + 1;
		int leftMilliseconds = static_cast<int>(std::max<int64_t>(left, 0));
		if (wait < 0 || leftMilliseconds < wait)
			wait = leftMilliseconds;
	}

	int ready = poll(descriptors.data(), descriptors.size(), wait);
	if (ready > 0) {
		for (size_t i = 1; i < descriptors.size(); i++) {
			short events = descriptors[i].revents;
			DBusWatch* watch = polled[i - 1];
			// An earlier watch's handling may have removed this one.
			if (events == 0 || run->connection == nullptr
				|| std::find(run->watches.begin(), run->watches.end(), watch)
					== run->watches.end())
				continue;
			unsigned int flags = 0;
			if (events & POLLIN)
				flags |= DBUS_WATCH_READABLE;
			if (events & POLLOUT)
				flags |= DBUS_WATCH_WRITABLE;
			if (events & POLLHUP)
				flags |= DBUS_WATCH_HANGUP;
			if (events & (POLLERR | POLLNVAL))
				flags |= DBUS_WATCH_ERROR;
			dbus_watch_handle(watch, flags);
		}
	}

	std::vector<DBusTimeout*> expired;
	const Clock::time_point after = Clock::now();
	for (Run::Timeout& timeout : run->timeouts) {
		if (dbus_timeout_get_enabled(timeout.timeout) && timeout.deadline <= after) {
			expired.push_back(timeout.timeout);
			timeout.deadline = after
				+ std::chrono::milliseconds(dbus_timeout_get_interval(timeout.timeout));
		}
	}
	for (DBusTimeout* timeout : expired) {
		auto present = std::find_if(run->timeouts.begin(), run->timeouts.end(),
			[timeout](const Run::Timeout& entry) { return entry.timeout == timeout; });
		if (present != run->timeouts.end())
			dbus_timeout_handle(timeout);
	}

	while (dispatch && run->connection != nullptr && !run->gone
		&& dbus_connection_dispatch(run->connection) == DBUS_DISPATCH_DATA_REMAINS) {
	}
	if (run->gone && run->connection != nullptr) {
		std::fprintf(stderr, "LiteBus: the session bus went away\n");
		std::vector<LiteBusClient*> clients = run->clients;
		_Disconnect(run);
		for (LiteBusClient* client : clients) {
			if (std::find(run->clients.begin(), run->clients.end(), client)
				!= run->clients.end())
				client->BusGone();
		}
	}
}


void
LiteBus::_Connect(Run* run)
{
	run->connectTried = true;
	if (run->address.empty()) {
		std::fprintf(stderr, "LiteBus: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)\n");
		return;
	}
	DBusError error;
	dbus_error_init(&error);
	DBusConnection* connection = dbus_connection_open_private(run->address.c_str(), &error);
	if (connection == nullptr) {
		std::fprintf(stderr, "LiteBus: no session bus at %s: %s\n", run->address.c_str(),
			error.message != nullptr ? error.message : "unknown error");
		dbus_error_free(&error);
		return;
	}
	dbus_connection_set_exit_on_disconnect(connection, FALSE);
	run->connection = connection;
	if (!dbus_connection_set_watch_functions(connection, _AddWatch, _RemoveWatch,
			nullptr, run, nullptr)
		|| !dbus_connection_set_timeout_functions(connection, _AddTimeout,
			_RemoveTimeout, _ToggleTimeout, run, nullptr)
		|| !dbus_connection_add_filter(connection, _Filter, run, nullptr)) {
		std::fprintf(stderr, "LiteBus: out of memory for the session bus\n");
		_Disconnect(run);
		return;
	}

	// The bus's greeting, answered through the loop like any call; what is
	// sent after it waits in the queue behind it.
	DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
		DBUS_INTERFACE_DBUS, "Hello");
	bool sent = Call(hello, [run](DBusMessage* reply) {
		const char* name = nullptr;
		if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN
			&& dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name,
				DBUS_TYPE_INVALID)
			&& run->connection != nullptr) {
			dbus_bus_set_unique_name(run->connection, name);
			return;
		}
		std::fprintf(stderr, "LiteBus: the session bus did not greet us\n");
		run->gone = true;
	});
	dbus_message_unref(hello);
	if (!sent)
		_Disconnect(run);
}


void
LiteBus::_Disconnect(Run* run)
{
	if (run->connection == nullptr)
		return;
	DBusConnection* connection = run->connection;
	run->connection = nullptr;
	dbus_connection_remove_filter(connection, _Filter, run);
	dbus_connection_close(connection);
	// Unset before the last reference goes: closing removes the watches.
	dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr,
		nullptr);
	dbus_connection_set_timeout_functions(connection, nullptr, nullptr, nullptr, nullptr,
		nullptr);
	dbus_connection_unref(connection);
	run->watches.clear();
	run->timeouts.clear();
}


DBusConnection*
LiteBus::Hold(LiteBusClient* client)
{
	Run* run = sRun;
	if (std::find(run->clients.begin(), run->clients.end(), client) == run->clients.end())
		run->clients.push_back(client);
	if (!run->connectTried)
		_Connect(run);
	return Connection();
}


void
LiteBus::Release(LiteBusClient* client)
{
	Run* run = sRun;
	run->clients.erase(std::remove(run->clients.begin(), run->clients.end(), client),
		run->clients.end());
}


DBusConnection*
LiteBus::Connection() const
{
	Run* run = sRun;
	if (run == nullptr || run->gone)
		return nullptr;
	return run->connection;
}


bool
LiteBus::Send(DBusMessage* message)
{
	DBusConnection* connection = Connection();
	if (connection == nullptr)
		return false;
	return dbus_connection_send(connection, message, nullptr);
}


bool
LiteBus::Call(DBusMessage* call, ReplyHandler handler, int timeoutMilliseconds)
{
	DBusConnection* connection = Connection();
	if (connection == nullptr)
		return false;
	DBusPendingCall* pending = nullptr;
	if (!dbus_connection_send_with_reply(connection, call, &pending, timeoutMilliseconds)
		|| pending == nullptr)
		return false;
	CallData* data = new CallData{std::move(handler)};
	if (!dbus_pending_call_set_notify(pending, CallFinished, data, FreeCallData)) {
		delete data;
		dbus_pending_call_cancel(pending);
		dbus_pending_call_unref(pending);
		return false;
	}
	dbus_pending_call_unref(pending);
	return true;
}


dbus_bool_t
LiteBus::_AddWatch(DBusWatch* watch, void* data)
{
	static_cast<Run*>(data)->watches.push_back(watch);
	return TRUE;
}


void
LiteBus::_RemoveWatch(DBusWatch* watch, void* data)
{
	std::vector<DBusWatch*>& watches = static_cast<Run*>(data)->watches;
	watches.erase(std::remove(watches.begin(), watches.end(), watch), watches.end());
}


dbus_bool_t
LiteBus::_AddTimeout(DBusTimeout* timeout, void* data)
{
	static_cast<Run*>(data)->timeouts.push_back({timeout,
		Clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout))});
	return TRUE;
}


void
LiteBus::_RemoveTimeout(DBusTimeout* timeout, void* data)
{
	std::vector<Run::Timeout>& timeouts = static_cast<Run*>(data)->timeouts;
	timeouts.erase(std::remove_if(timeouts.begin(), timeouts.end(),
		[timeout](const Run::Timeout& entry) { return entry.timeout == timeout; }),
		timeouts.end());
}


void
LiteBus::_ToggleTimeout(DBusTimeout* timeout, void* data)
{
	for (Run::Timeout& entry : static_cast<Run*>(data)->timeouts) {
		if (entry.timeout == timeout) {
			entry.deadline = Clock::now()
				+ std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
		}
	}
}


DBusHandlerResult
LiteBus::_Filter(DBusConnection*, DBusMessage* message, void* data)
{
	if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected"))
		static_cast<Run*>(data)->gone = true;
	return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

}	// namespace litedisplay
