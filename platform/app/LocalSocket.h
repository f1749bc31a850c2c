#pragma once

// LocalSocket: the sending end of a connection to an application's socket in
// the runtime folder. Connect() refuses a listener that runs as another user;
// SendFrame() writes one whole frame (see FrameReader) and gives up after a
// deadline instead of blocking its caller on a peer that stopped reading.
//
// Not locked: one thread at a time uses a socket (RemoteTransport holds a lock
// around each). Deleting it closes the connection.

#include <SupportDefs.h>

#include <sys/types.h>

struct iovec;

namespace BPrivate {

class LocalSocket {
public:
	// How long a connect or a send may wait for the other side.
	static constexpr bigtime_t kDefaultTimeout = 500000;

	LocalSocket();
	~LocalSocket();

	LocalSocket(const LocalSocket&) = delete;
	LocalSocket& operator=(const LocalSocket&) = delete;

	// Connects to the socket at `path`. B_ENTRY_NOT_FOUND when there is no
	// socket, B_CONNECTION_REFUSED when nobody listens on it (a stale socket),
	// B_TIMED_OUT when the listener does not take the connection in time,
	// B_NOT_ALLOWED when it runs as another user.
	[[nodiscard]] status_t Connect(const char* path, bigtime_t timeout = kDefaultTimeout);

	// Writes the length prefix and `size` bytes of payload. B_BROKEN_PIPE when
	// the other side has gone, B_TIMED_OUT when it did not take the frame in
	// time (the connection is then closed, because a frame may be cut).
	[[nodiscard]] status_t SendFrame(const void* payload, size_t size,
		bigtime_t timeout = kDefaultTimeout);
	// Writes raw bytes as they are, for tests that speak a broken protocol.
	[[nodiscard]] status_t SendRaw(const void* data, size_t size,
		bigtime_t timeout = kDefaultTimeout);

	void Close();
	bool IsConnected() const { return fSocket >= 0; }
	pid_t PeerProcess() const { return fPeerProcess; }
	int Socket() const { return fSocket; }

	// True when a listener takes connections at `path` (the probe connection
	// is closed at once).
	static bool IsListening(const char* path);

private:
	status_t _Write(const iovec* vectors, int count, bigtime_t timeout);

	int fSocket = -1;
	pid_t fPeerProcess = -1;
};

} // namespace BPrivate
