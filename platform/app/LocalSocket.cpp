/*
 * Connects to a Unix stream socket and writes to it without blocking past a time limit. A socket
 * is stored in fSocket only once its peer is known to run under this process's effective user, so
 * a failed connect leaves the object closed. Framed and raw sends both end in _Write, which
 * alternates sendmsg and poll until the bytes are out, the deadline passes or an error closes the
 * connection.
 */
#include "LocalSocket.h"

#include <OS.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FrameReader.h"

namespace BPrivate {

LocalSocket::LocalSocket()
{
}


LocalSocket::~LocalSocket()
{
	Close();
}


status_t
LocalSocket::Connect(const char* path, bigtime_t timeout)
{
	Close();
	if (path == nullptr)
		return B_BAD_VALUE;

	sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	// The >= keeps a byte for the terminator: with a 108-byte sun_path, 107 characters fit and 108
	// are refused.
	if (strlen(path) >= sizeof(address.sun_path))
		return B_NAME_TOO_LONG;
	strcpy(address.sun_path, path);

	int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (socket < 0)
		return status_from_errno(errno);

	// A blocking connect waits at most the send timeout when the listener's
	// backlog is full. A timeout of zero would mean no limit at all, so the
	// shortest wait is a millisecond.
	if (timeout < 1000)
		timeout = 1000;
	timeval wait;
	wait.tv_sec = timeout / 1000000;
	wait.tv_usec = timeout % 1000000;
	setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));

	int result;
	do {
		result = connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	} while (result != 0 && errno == EINTR);
	if (result != 0) {
		// The expired send timeout shows up as EAGAIN. errno is read before close(), which may
		// overwrite it.
		status_t status = errno == EAGAIN || errno == EINPROGRESS ? B_TIMED_OUT
			: status_from_errno(errno);
		close(socket);
		return status;
	}

	ucred peer;
	socklen_t peerSize = sizeof(peer);
	if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0
		|| peer.uid != geteuid()) {
		fprintf(stderr, "LocalSocket: %s is served by another user; not used\n", path);
		close(socket);
		return B_NOT_ALLOWED;
	}

	// Non-blocking only from here on: the connect above had to block for its timeout to count,
	// while _Write needs EAGAIN to keep its own deadline.
	fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
	fSocket = socket;
	fPeerProcess = peer.pid;
	return B_OK;
}


status_t
LocalSocket::SendFrame(const void* payload, size_t size, bigtime_t timeout)
{
	if (size < FrameReader::kMinFrameSize || size > FrameReader::kMaxFrameSize)
		return B_BAD_VALUE;
	uint8 length[FrameReader::kLengthSize];
	FrameReader::EncodeLength(static_cast<uint32>(size), length);
	iovec vectors[2] = {
		{ length, sizeof(length) },
		{ const_cast<void*>(payload), size },
	};
	return _Write(vectors, 2, timeout);
}


status_t
LocalSocket::SendRaw(const void* data, size_t size, bigtime_t timeout)
{
	iovec vector = { const_cast<void*>(data), size };
	return _Write(&vector, 1, timeout);
}


status_t
LocalSocket::_Write(const iovec* vectors, int count, bigtime_t timeout)
{
	if (fSocket < 0)
		return B_NO_INIT;

	// Partial writes change the entries, so a copy is used; it has room for two, the most a caller
	// may pass.
	iovec pending[2];
	memcpy(pending, vectors, count * sizeof(iovec));
	iovec* next = pending;
	bigtime_t deadline = system_time() + timeout;

	while (count > 0) {
		msghdr message;
		memset(&message, 0, sizeof(message));
		message.msg_iov = next;
		message.msg_iovlen = count;
		// Without MSG_NOSIGNAL a vanished peer would raise SIGPIPE, which by default ends the
		// process.
		ssize_t written = sendmsg(fSocket, &message, MSG_NOSIGNAL);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN) {
				status_t status = errno == EPIPE || errno == ECONNRESET ? B_BROKEN_PIPE
					: status_from_errno(errno);
				Close();
				return status;
			}
			bigtime_t left = deadline - system_time();
			pollfd waitFor = { fSocket, POLLOUT, 0 };
			// Rounded up to whole milliseconds: 400 microseconds left become 1, where plain
			// division would give 0 and time out early.
			int ready = left > 0 ? poll(&waitFor, 1, static_cast<int>((left + 999) / 1000)) : 0;
			if (ready == 0) {
				Close();
				return B_TIMED_OUT;
			}
			continue;
		}
		size_t done = static_cast<size_t>(written);
		// With vectors of 4 and 10 bytes and 6 written, the first is skipped and the second
		// resumes at offset 2 with 8 left.
		while (count > 0 && done >= next->iov_len) {
			done -= next->iov_len;
			next++;
			count--;
		}
		if (count > 0) {
			next->iov_base = static_cast<uint8*>(next->iov_base) + done;
			next->iov_len -= done;
		}
	}
	return B_OK;
}


void
LocalSocket::Close()
{
	if (fSocket >= 0)
		close(fSocket);
	fSocket = -1;
	fPeerProcess = -1;
}


bool
LocalSocket::IsListening(const char* path)
{
	// A listener whose backlog is full still runs.
	LocalSocket probe;
	status_t status = probe.Connect(path);
	return status == B_OK || status == B_TIMED_OUT;
}

} // namespace BPrivate
