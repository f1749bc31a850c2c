#pragma once

// LocalListener: an application's sockets in the runtime folder (one named
// after its signature, one after its process) and the one thread that serves
// them. The thread sleeps in poll() until a peer connects or
// sends; it accepts only peers that run as this user (anything else is closed
// without a byte read), cuts each connection into frames (FrameReader) and
// hands every frame to the Target, in the order it arrived. A frame that is
// too large, cut short or refused by the Target closes that one connection
// with one line on standard error; the listener and the other connections go
// on.
//
// Made, bound, started and stopped by its owner (BApplication) on one thread;
// Target::FrameReceived runs on the listener thread. Stop() (or deleting the
// listener) waits for that thread, so it must not be called from inside
// FrameReceived.

#include <String.h>
#include <SupportDefs.h>

#include <sys/types.h>

#include <memory>
#include <vector>

namespace BPrivate {

class FrameReader;

class LocalListener {
public:
	class Target {
	public:
		virtual ~Target();
		// One complete frame from process `sender`. A result other than B_OK
		// means the frame was malformed: the connection is closed.
		virtual status_t FrameReceived(const uint8* payload, size_t size, pid_t sender) = 0;
	};

	static constexpr int32 kMaxConnections = 64;

	LocalListener();
	~LocalListener();

	LocalListener(const LocalListener&) = delete;
	LocalListener& operator=(const LocalListener&) = delete;

	// Takes the socket named `socketName` in the runtime folder and starts
	// listening on it (connections wait in the backlog until Start; a name
	// may be added while the thread runs only before Start). A socket left
	// behind by a process that has gone is replaced; B_BUSY when a live
	// process listens there, which is left alone. B_OK at once for a name
	// this listener holds already.
	[[nodiscard]] status_t Bind(const char* socketName);
	// Starts the listener thread, which delivers to `target` until Stop.
	[[nodiscard]] status_t Start(Target* target);
	// Ends the thread, closes every connection and removes each socket file
	// that is still the one this listener made.
	void Stop();

	bool IsBound(const char* socketName) const;
	bool IsRunning() const { return fThread >= 0; }

	// Removes the sockets in the runtime folder whose names start with
	// `prefix` and on which nobody listens any more (left by processes that
	// were killed).
	static void RemoveStaleSockets(const char* prefix);

private:
	struct Connection;
	struct Socket;

	static status_t _ThreadEntry(void* listener);
	void _Run();
	// False when accepting fails for now (the process is out of descriptors).
	bool _Accept(const Socket& listening);
	// False when the connection is to be closed.
	bool _Read(Connection& connection);
	void _Unbind(Socket& socket);

	std::vector<Socket> fSockets;
	int fWakeEvent = -1;
	thread_id fThread = -1;
	Target* fTarget = nullptr;
	std::vector<std::unique_ptr<Connection>> fConnections;
	std::vector<uint8> fReadBuffer;
	bool fAcceptFailing = false;
};

} // namespace BPrivate
