/*
 * Receives frames from other processes of the same user over Unix sockets in the runtime folder
 * and hands them to a target. The caller binds one or more names, then starts one thread that
 * polls the wake event, the listening sockets and the accepted connections. Stopping wakes and
 * joins that thread before anything is closed. The lists of sockets and connections have no lock
 * of their own: the caller changes them only while the thread is not running, and the thread alone
 * adds and drops connections while it is.
 */
#include "LocalListener.h"

#include <OS.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FrameReader.h"
#include "LocalSocket.h"
#include "RuntimeFolder.h"

namespace BPrivate {

namespace {

const size_t kReadChunk = 64 * 1024;
// How long new connections wait in the backlog when the process is out of
// descriptors, before accepting is tried again.
const bigtime_t kAcceptPause = 100000;

// Holds the lock file of the runtime folder for as long as it lives, so that
// two processes never test, replace or remove a socket at the same time.
class FolderLock {
public:
	explicit FolderLock(const BString& folder)
	{
		BString lockPath(folder);
		lockPath << "/.lock";
		// The lock belongs to the open file, so closing the descriptor in the destructor releases
		// it. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and
		// holding the lock on.
		fFile = open(lockPath.String(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (fFile >= 0) {
			while (flock(fFile, LOCK_EX) != 0 && errno == EINTR) {
			}
		}
	}
	~FolderLock()
	{
		if (fFile >= 0)
			close(fFile);
	}
	bool IsLocked() const { return fFile >= 0; }

private:
	int fFile;
};


// Cuts the path at its last slash: "/run/x/sock" gives "/run/x".
BString FolderOf(const BString& path)
{
	BString folder(path);
	folder.Truncate(folder.FindLast('/'));
	return folder;
}


// Device and inode together identify a file, whatever its name; lstat looks at the entry itself
// rather than at what a symbolic link points to.
bool SameFile(const char* path, dev_t device, ino_t inode)
{
	struct stat info;
	return lstat(path, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}


} // namespace


// A bound name with its listening descriptor. The device and inode are those of the file Bind
// made, so that _Unbind can tell it from a later file at the same path.
struct LocalListener::Socket {
	BString name;
	BString path;
	dev_t device = 0;
	ino_t inode = 0;
	int socket = -1;
};


// One accepted client. It has its own reader because a frame may be spread over many reads, with
// other clients' data read in between.
struct LocalListener::Connection {
	int socket = -1;
	pid_t peer = -1;
	FrameReader reader;
};


LocalListener::Target::~Target()
{
}


LocalListener::LocalListener()
{
}


LocalListener::~LocalListener()
{
	Stop();
}


// Only works while the thread is stopped, because the thread walks fSockets without a lock.
// Binding a name already held here succeeds and changes nothing.
status_t
LocalListener::Bind(const char* socketName)
{
	if (IsRunning())
		return B_DONT_DO_THAT;
	if (IsBound(socketName))
		return B_OK;

	BString path;
	status_t status = RuntimeFolder::GetSocketPath(socketName, &path);
	if (status != B_OK)
		return status;

	sockaddr_un address;
	memset(&address, 0, sizeof(address));
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, path.String());

	FolderLock lock(FolderOf(path));
	if (!lock.IsLocked())
		return status_from_errno(errno);

	int listenSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (listenSocket < 0)
		return status_from_errno(errno);

	// bind fails with EADDRINUSE whenever the file exists, even if its owner has gone, so a probe
	// decides between B_BUSY and replacing the file. The folder lock keeps another process from
	// doing the same between the probe and the second bind.
	if (bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
		if (errno != EADDRINUSE) {
			status = status_from_errno(errno);
			close(listenSocket);
			return status;
		}
		if (LocalSocket::IsListening(path.String())) {
			close(listenSocket);
			return B_BUSY;
		}
		// Nobody answers: the socket of a process that has gone.
		unlink(path.String());
		if (bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
			status = status_from_errno(errno);
			close(listenSocket);
			return status;
		}
	}

	// From here on the file is ours, so a failure removes it as well as closing the descriptor.
	// errno is saved first, since unlink and close may overwrite it.
	struct stat info;
	if (chmod(path.String(), 0600) != 0 || lstat(path.String(), &info) != 0
		|| listen(listenSocket, SOMAXCONN) != 0) {
		status = status_from_errno(errno);
		unlink(path.String());
		close(listenSocket);
		return status;
	}

	Socket bound;
	bound.name = socketName;
	bound.path = path;
	bound.device = info.st_dev;
	bound.inode = info.st_ino;
	bound.socket = listenSocket;
	fSockets.push_back(bound);
	return B_OK;
}


bool
LocalListener::IsBound(const char* socketName) const
{
	for (const Socket& socket : fSockets) {
		if (socketName != nullptr && socket.name == socketName)
			return true;
	}
	return false;
}


status_t
LocalListener::Start(Target* target)
{
	if (fSockets.empty() || target == nullptr)
		return B_NO_INIT;
	if (IsRunning())
		return B_DONT_DO_THAT;

	fWakeEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fWakeEvent < 0)
		return status_from_errno(errno);
	fTarget = target;
	// One buffer serves all connections, as only the listener thread reads; it is sized before
	// that thread runs.
	fReadBuffer.resize(kReadChunk);

	thread_id thread = spawn_thread(&_ThreadEntry, "socket listener", B_NORMAL_PRIORITY, this);
	if (thread < 0) {
		close(fWakeEvent);
		fWakeEvent = -1;
		return thread;
	}
	fThread = thread;
	resume_thread(fThread);
	return B_OK;
}


// Must not be called from the target's FrameReceived: that runs on the listener thread, which
// would then wait for itself. Without a running thread it still releases sockets that were bound
// but never started.
void
LocalListener::Stop()
{
	if (IsRunning()) {
		uint64 one = 1;
		if (write(fWakeEvent, &one, sizeof(one)) < 0) {
			// A full eventfd counter still wakes the thread.
		}
		status_t result;
		wait_for_thread(fThread, &result);
		fThread = -1;
	}
	if (fWakeEvent >= 0)
		close(fWakeEvent);
	fWakeEvent = -1;
	for (auto& connection : fConnections)
		close(connection->socket);
	fConnections.clear();
	for (Socket& socket : fSockets)
		_Unbind(socket);
	fSockets.clear();
}


void
LocalListener::_Unbind(Socket& socket)
{
	{
		// Another process may have replaced the file since; only ours goes.
		FolderLock lock(FolderOf(socket.path));
		if (SameFile(socket.path.String(), socket.device, socket.inode))
			unlink(socket.path.String());
		close(socket.socket);
	}
	socket.socket = -1;
}


void
LocalListener::RemoveStaleSockets(const char* prefix)
{
	BString folder;
	if (prefix == nullptr || RuntimeFolder::GetPath(&folder) != B_OK)
		return;
	DIR* directory = opendir(folder.String());
	if (directory == nullptr)
		return;

	// The names are collected first and the files removed only after the directory is closed, so
	// the listing is not changed while it is being read.
	std::vector<BString> candidates;
	size_t prefixLength = strlen(prefix);
	while (dirent* entry = readdir(directory)) {
		if (strncmp(entry->d_name, prefix, prefixLength) == 0)
			candidates.push_back(BString(folder) << "/" << entry->d_name);
	}
	closedir(directory);

	// Bind listens before it lets go of the lock, so every socket still held
	// answers the probe.
	FolderLock lock(folder);
	for (const BString& path : candidates) {
		struct stat info;
		if (lstat(path.String(), &info) == 0 && S_ISSOCK(info.st_mode)
			&& !LocalSocket::IsListening(path.String()))
			unlink(path.String());
	}
}


status_t
LocalListener::_ThreadEntry(void* listener)
{
	static_cast<LocalListener*>(listener)->_Run();
	return B_OK;
}


void
LocalListener::_Run()
{
	std::vector<pollfd> waitFor;
	// While the process is out of descriptors, a listening socket stays
	// readable however often accept fails: it is left out of the wait
	// (a negative descriptor keeps its place) until this time.
	bigtime_t acceptAgain = 0;
	while (true) {
		int timeout = -1;
		bool acceptPaused = false;
		if (acceptAgain > 0) {
			bigtime_t left = acceptAgain - system_time();
			if (left > 0) {
				acceptPaused = true;
				// Microseconds are rounded up to poll's milliseconds: 1 gives 1 and 100000 gives
				// 100. Rounding down would make the last fraction a timeout of 0 and spin.
				timeout = static_cast<int>((left + 999) / 1000);
			} else
				acceptAgain = 0;
		}
		// Rebuilt each round in a fixed order: the wake event at 0, then the sockets, then the
		// connections. With two sockets the first connection is at index 3.
		waitFor.clear();
		waitFor.push_back({ fWakeEvent, POLLIN, 0 });
		for (const Socket& socket : fSockets)
			waitFor.push_back({ acceptPaused ? -1 : socket.socket, POLLIN, 0 });
		for (auto& connection : fConnections)
			waitFor.push_back({ connection->socket, POLLIN, 0 });

		if (poll(waitFor.data(), waitFor.size(), timeout) < 0) {
			if (errno == EINTR)
				continue;
			fprintf(stderr, "LocalListener: poll failed: %s\n", strerror(errno));
			return;
		}
		if (waitFor[0].revents != 0)
			return;

		// Serve the connections that were polled before accepting new ones,
		// so that the indices still match.
		size_t index = 1 + fSockets.size();
		for (auto iterator = fConnections.begin(); iterator != fConnections.end(); index++) {
			Connection& connection = **iterator;
			if (waitFor[index].revents != 0 && !_Read(connection)) {
				close(connection.socket);
				iterator = fConnections.erase(iterator);
			} else
				iterator++;
		}
		// Connections accepted here are appended to fConnections and first polled in the next
		// round.
		for (size_t socket = 0; socket < fSockets.size(); socket++) {
			if (waitFor[1 + socket].revents != 0 && !_Accept(fSockets[socket]))
				acceptAgain = system_time() + kAcceptPause;
		}
	}
}


// Accepts until the backlog is empty, which the non-blocking socket reports as EAGAIN. True means
// drained; false makes _Run pause accepting while it goes on serving the open connections.
bool
LocalListener::_Accept(const Socket& listening)
{
	while (true) {
		int socket = accept4(listening.socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (socket < 0) {
			// ECONNABORTED concerns only a client that gave up while queued; the next one may be
			// fine.
			if (errno == EINTR || errno == ECONNABORTED)
				continue;
			if (errno == EAGAIN)
				return true;
			// Out of descriptors or memory, most likely: said once for as
			// long as accepting keeps failing.
			if (!fAcceptFailing)
				fprintf(stderr, "LocalListener: accept on %s failed: %s\n", listening.path.String(),
					strerror(errno));
			fAcceptFailing = true;
			return false;
		}
		fAcceptFailing = false;

		ucred peer;
		socklen_t peerSize = sizeof(peer);
		// The kernel recorded these credentials when the client connected; they are not something
		// the client sends.
		if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0) {
			fprintf(stderr, "LocalListener: no credentials for a connection to %s; closed\n",
				listening.path.String());
			close(socket);
			continue;
		}
		if (peer.uid != geteuid()) {
			fprintf(stderr, "LocalListener: refused a connection from user %u (process %d)\n",
				static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid));
			close(socket);
			continue;
		}
		// Accepting and then closing takes the client out of the backlog; left there, it would
		// keep the socket readable and wake poll again and again.
		if (static_cast<int32>(fConnections.size()) >= kMaxConnections) {
			fprintf(stderr, "LocalListener: too many connections; refused process %d\n",
				static_cast<int>(peer.pid));
			close(socket);
			continue;
		}

		auto connection = std::make_unique<Connection>();
		connection->socket = socket;
		connection->peer = peer.pid;
		fConnections.push_back(std::move(connection));
	}
}


// Reads once per round, at most 64 KiB, so that one busy client cannot hold up the others; poll
// reports the rest again. 200 KiB waiting takes four rounds. False tells _Run to close and drop
// the connection.
bool
LocalListener::_Read(Connection& connection)
{
	ssize_t size;
	do {
		size = read(connection.socket, fReadBuffer.data(), fReadBuffer.size());
	} while (size < 0 && errno == EINTR);

	if (size < 0) {
		if (errno == EAGAIN)
			return true;
		// A reset between frames loses nothing and is not logged; one inside a frame is.
		if (errno != ECONNRESET || connection.reader.IsInsideFrame())
			fprintf(stderr, "LocalListener: reading from process %d failed: %s; closed\n",
				static_cast<int>(connection.peer), strerror(errno));
		return false;
	}
	// Zero bytes mean the client closed its end, which is normal between frames.
	if (size == 0) {
		if (connection.reader.IsInsideFrame())
			fprintf(stderr, "LocalListener: process %d closed its connection inside a frame\n",
				static_cast<int>(connection.peer));
		return false;
	}

	// Feed's status alone cannot tell who refused, since the target may return B_BAD_DATA just as
	// the reader does. The flag picks the right message below.
	bool targetRefused = false;
	status_t status = connection.reader.Feed(fReadBuffer.data(), size,
		[this, &connection, &targetRefused](const uint8* payload, size_t payloadSize) {
			// Runs on the listener thread, so a slow target delays every connection. The payload
			// is the reader's own buffer, emptied after the call: a target must copy what it
			// keeps.
			status_t result = fTarget->FrameReceived(payload, payloadSize, connection.peer);
			targetRefused = result != B_OK;
			return result;
		});
	if (status == B_OK)
		return true;
	if (targetRefused)
		fprintf(stderr, "LocalListener: malformed message from process %d; connection closed\n",
			static_cast<int>(connection.peer));
	else
		fprintf(stderr, "LocalListener: frame of %u bytes from process %d refused; "
			"connection closed\n", static_cast<unsigned>(connection.reader.BadLength()),
			static_cast<int>(connection.peer));
	return false;
}

} // namespace BPrivate
