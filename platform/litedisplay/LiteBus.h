#pragma once

// LiteBus: the light display's connection to the session D-Bus and the one
// thread that runs it (the bus thread). The thread starts with the first
// job posted and runs a poll() loop over libdbus's watches and timeouts and
// an eventfd that wakes it for jobs from other threads; nothing on it waits
// for the bus (calls go as pending calls, their replies come back through
// the loop).
//
// A client (a status item) holds the bus while it lives: the first Hold
// connects (the address is DBUS_SESSION_BUS_ADDRESS, or the user's bus
// socket $XDG_RUNTIME_DIR/bus when that is unset; never autolaunch). When
// no client holds it and no job waits, the thread closes the connection
// and ends; a later job starts another with a new connection. At exit a
// thread still running is asked to end and waited for a short while only.
//
// The thread is named "owltalk-bus". The object lives as long as the program (never destroyed).

#include <dbus/dbus.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace litedisplay {

class LiteBusClient {
public:
	virtual ~LiteBusClient() = default;
	// The connection went away (the bus ended); it is not used again.
	virtual void BusGone() = 0;
};

class LiteBus {
public:
	// A reply to a call: the method's return or an error (never null).
	using ReplyHandler = std::function<void(DBusMessage* reply)>;

	static LiteBus& Get();

	// Any thread, never waits for the bus thread: runs `job` there, after
	// the jobs posted before it. Jobs posted while the program exits are
	// dropped.
	void Post(std::function<void()> job);

	// Bus thread only from here on.

	// The session bus for `client`, connected with the first hold; null
	// when there is no bus (said once on standard error). The thread keeps
	// running while a client holds it.
	DBusConnection* Hold(LiteBusClient* client);
	void Release(LiteBusClient* client);
	// The connection, or null when there is none (no bus, or it went).
	DBusConnection* Connection() const;

	// Sends `message` (not waiting for anything). False without a bus.
	bool Send(DBusMessage* message);
	// Sends the method call `call`; `handler` hears the reply (or the
	// error, also the timeout's) on this thread. False without a bus:
	// the handler is not called then.
	bool Call(DBusMessage* call, ReplyHandler handler,
		int timeoutMilliseconds = DBUS_TIMEOUT_USE_DEFAULT);

private:
	struct Run;

	LiteBus() = default;
	void _Start();
	void _Loop(Run* run);
	void _Step(Run* run, int maxWait, bool dispatch);
	void _Connect(Run* run);
	void _Disconnect(Run* run);
	void _AtExit();

	static dbus_bool_t _AddWatch(DBusWatch* watch, void* data);
	static void _RemoveWatch(DBusWatch* watch, void* data);
	static dbus_bool_t _AddTimeout(DBusTimeout* timeout, void* data);
	static void _RemoveTimeout(DBusTimeout* timeout, void* data);
	static void _ToggleTimeout(DBusTimeout* timeout, void* data);
	static DBusHandlerResult _Filter(DBusConnection* connection, DBusMessage* message,
		void* data);

	// The bus thread's run (null on other threads).
	static thread_local Run* sRun;

	// Guards the jobs, the state of the thread and its wake fd.
	std::mutex fLock;
	std::condition_variable fEnded;
	std::deque<std::function<void()>> fJobs;
	bool fRunning = false;
	bool fExiting = false;
	bool fAtExitSet = false;
	int fWakeFd = -1;
	// Bus threads not yet ended (one running, and one closing at most).
	int fThreads = 0;
};

}	// namespace litedisplay
