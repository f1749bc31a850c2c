/*
 * Runs a GG server for tests on one background thread, whose epoll loop accepts clients, splits
 * their bytes into packets, decodes them and dispatches each to a handler. Shared state is guarded
 * by fLock, which the loop holds except while it sleeps in epoll_wait or runs the message handler.
 * Control methods called from other threads change state or queue bytes under that lock, then call
 * _Wake() so that the loop sends them. Closing a connection only marks it; _Reap() frees it at the
 * end of the pass. Waiting methods sleep on fChanged, which each pass notifies.
 */
#include "GGTestServer.h"

#include "GGFrameReader.h"
#include "GGProtocol.h"
#include "GGTextEncoding.h"
#include "GGWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Epoll keys for the two descriptors that are not clients. Client events carry the connection id,
// which counts up by one per accept, so the two highest values stay free for these.
constexpr uint64_t kListenKey = UINT64_MAX;
constexpr uint64_t kWakeKey = UINT64_MAX - 1;
constexpr int kMaxEvents = 128;
// Reads per readiness report, so that one busy client cannot starve others.
constexpr int kReadsPerWakeup = 4;
constexpr size_t kReadBufferSize = 65536;
// Bounds the notify list of one connection; a client that goes over it is closed by
// _HandleContactList().
constexpr size_t kMaxContacts = 100000;
constexpr size_t kLogLineLimit = 10000;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);


// Declared separately because the format attribute cannot stand on a definition in GCC; it makes
// the compiler check the arguments against the format string.
std::string
Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Cuts the result at 511 characters, since vsnprintf stops at the buffer size and still ends it
// with a null. Longer texts, such as packet traces, therefore go to _Log() directly.
std::string
Format(const char* format, ...)
{
	char buffer[512];
	va_list args;
	va_start(args, format);
	vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	return buffer;
}


// Compares the low byte, so flags do not matter: 0x8001 (friends only, not available) counts as
// not available just as 0x01 does. The form with a description, 0x15, counts too.
bool
IsNotAvailable(uint32_t status)
{
	uint32_t base = status & kGGStatusMask;
	return base == kGGStatusNotAvailable || base == kGGStatusNotAvailableDescription;
}


// Tells the statuses that others must see as plain "not available" although the account is in use.
// _VisiblePresence() relies on it.
bool
IsHidden(uint32_t status)
{
	uint32_t base = status & kGGStatusMask;
	return base == kGGStatusInvisible || base == kGGStatusInvisibleDescription
		|| base == kGGStatusBlocked;
}


// Leaves the number out, as the records compared belong to the same contact; a difference in
// either field is worth a packet.
bool
SamePresence(const GGPresenceRecord& a, const GGPresenceRecord& b)
{
	return a.status == b.status && a.description == b.description;
}

}	// namespace


// A message kept for an account with nobody logged in. The sequence number is the one given on
// arrival, so a repeated delivery carries the same number each time.
struct GGTestServer::StoredMessage {
	uint32_t from = 0;
	uint32_t seq = 0;
	uint32_t time = 0;
	std::string text;
	std::string xhtml;
};


// What the server knows of one number, kept apart from any connection so that password, list and
// kept messages outlive a login and even a Stop() and Start(). The session is held as an id
// instead of a pointer, so a connection that is gone is simply not found.
struct GGTestServer::Account {
	std::string password;
	std::string storedList;
	uint32_t status = kGGStatusNotAvailable;
	std::string description;
	// The connection logged in as this account, 0 when none.
	uint64_t session = 0;
	// Present through SetPresence() with no client logged in.
	bool simulated = false;
	std::deque<StoredMessage> offline;
	// The GG 10 contact list's version, one up with every change.
	uint32_t listVersion = 0;
};


// One accepted socket with its buffers and the notify list its client sent. It moves from awaiting
// login to logged in, then to closing or straight to dead, and does not go back. The object stays
// in fConnections until _Reap(), so references to it hold for the rest of a loop pass.
struct GGTestServer::Connection {
	enum State {
		kAwaitingLogin,
		kLoggedIn,
		kClosing,       // sending what is queued, then waiting for the peer's EOF
		kDead           // to be closed and forgotten at the end of the loop pass
	};

	// The reader gets the payload limit, so an oversized packet is noticed from its announced
	// length.
	Connection(uint64_t id, int fd) : id(id), fd(fd), reader(kGGMaxPayload) {}

	uint64_t id;
	int fd;
	State state = kAwaitingLogin;
	std::string peer;
	GGFrameReader reader;
	// Bytes before outputOffset have been sent already; those after it are still waiting. Only the
	// waiting part counts against the output limit in _Queue().
	std::string output;
	size_t outputOffset = 0;
	bool writeInterest = false;
	bool shutdownSent = false;
	// Random number sent in the welcome and mixed into the login hash, so a hash is good for this
	// connection's login only.
	uint32_t seed = 0;
	// Stays 0 until a login is accepted, apart from the short moment in _HandleLogin() when a
	// refusal is recorded and logged.
	uint32_t uin = 0;
	// Logged in with the GG 8 login (0x31): gets the GG 8 message packet.
	bool gg8 = false;
	// Has asked for the GG 10 contact list (0x40): is told of new versions.
	bool usesUserlist100 = false;
	// Login time-out while awaiting login, linger limit while closing.
	Clock::time_point deadline = Clock::time_point::max();

	// The contact (notify) list: number -> entry type.
	std::map<uint32_t, uint8_t> contacts;
	// Entries of 0x77 packets, until the 0x78 that ends the list.
	std::map<uint32_t, uint8_t> pendingContacts;
	bool collectingContacts = false;
	// False until the client has sent a list, and again once its contacts are forgotten.
	// _PublishPresence() skips connections without one.
	bool listReceived = false;
	// What this client was last told about each contact.
	std::unordered_map<uint32_t, GGPresenceRecord> seen;
};


// Seeds the generator behind the login seeds from the system, and logs to stderr until
// SetLogHandler() replaces the handler.
GGTestServer::GGTestServer(GGServerConfig config)
	:
	fConfig(std::move(config)),
	fRandom(std::random_device()())
{
	fLogHandler = [](const std::string& line) {
		fprintf(stderr, "gg-test-server: %s\n", line.c_str());
	};
}


// Joins the loop thread before the members it uses are destroyed.
GGTestServer::~GGTestServer()
{
	Stop();
}


// Opens the listening socket, the epoll set and the wake event, then starts the loop thread. On
// failure it returns false with the reason in ErrorText() and leaves no descriptor open, so it may
// be tried again.
bool
GGTestServer::Start()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fRunning) {
		fError = "already running";
		return false;
	}

	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons(fConfig.port);
	if (inet_pton(AF_INET, fConfig.address.c_str(), &address.sin_addr) != 1) {
		fError = "not an IPv4 address: " + fConfig.address;
		return false;
	}

	// Builds the error text first, because the close calls below may change errno. Descriptors
	// that were not opened yet are -1 and are skipped.
	auto fail = [this](const char* what) {
		fError = Format("%s: %s", what, strerror(errno));
		if (fListenSocket >= 0)
			close(fListenSocket);
		if (fEpoll >= 0)
			close(fEpoll);
		if (fWakeEvent >= 0)
			close(fWakeEvent);
		fListenSocket = fEpoll = fWakeEvent = -1;
		return false;
	};

	fListenSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fListenSocket < 0)
		return fail("socket");
	int one = 1;
	// Lets a restarted server bind a fixed port while old connections on it are still in
	// TIME_WAIT.
	setsockopt(fListenSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	if (bind(fListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
		return fail(Format("bind %s:%u", fConfig.address.c_str(), fConfig.port).c_str());
	if (listen(fListenSocket, SOMAXCONN) != 0)
		return fail("listen");
	// With port 0 the kernel has picked the port in bind(), so the real one must be read back. The
	// port is stored in host order, the address in network order.
	socklen_t length = sizeof(address);
	if (getsockname(fListenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
		return fail("getsockname");
	fPort = ntohs(address.sin_port);
	fAddress = address.sin_addr.s_addr;

	fEpoll = epoll_create1(EPOLL_CLOEXEC);
	if (fEpoll < 0)
		return fail("epoll_create1");
	fWakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (fWakeEvent < 0)
		return fail("eventfd");
	epoll_event event = {};
	event.events = EPOLLIN;
	event.data.u64 = kListenKey;
	if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, fListenSocket, &event) != 0)
		return fail("epoll_ctl");
	event.data.u64 = kWakeKey;
	if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, fWakeEvent, &event) != 0)
		return fail("epoll_ctl");

	fRunning = true;
	fStopping = false;
	fAcceptPaused = false;
	fError.clear();
	_Log(Format("listening on %s:%u", fConfig.address.c_str(), fPort));
	// The lock is still held here, and _Run() takes it first, so the loop cannot start work before
	// fLoopThread is set below. SetMessageHandler() compares against that id.
	fThread = std::thread(&GGTestServer::_Run, this);
	fLoopThread = fThread.get_id();
	return true;
}


// Ends the loop and closes all connections without telling the clients. Does nothing when not
// running. It must not be called from the message handler, which runs on the loop thread: the join
// would wait for itself.
void
GGTestServer::Stop()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (!fRunning)
			return;
		fStopping = true;
	}
	// Called without the lock, which it takes itself. A loop asleep in epoll_wait would otherwise
	// notice fStopping only at its next event or timeout.
	_Wake();
	// Joined with the lock free, because _Run() needs it to get back from epoll_wait and see the
	// flag.
	if (fThread.joinable())
		fThread.join();

	std::lock_guard<std::mutex> lock(fLock);
	// The loop thread is gone, so the connections are closed directly instead of being marked for
	// _Reap().
	for (auto& [id, connection] : fConnections)
		close(connection->fd);
	fConnections.clear();
	fWatchers.clear();
	fDirty.clear();
	fDead.clear();
	// Accounts stay for a later Start(). Those with a client go offline; a presence simulated
	// through SetPresence() is left as it was.
	for (auto& [uin, account] : fAccounts) {
		if (account->session != 0) {
			account->session = 0;
			account->status = kGGStatusNotAvailable;
			account->description.clear();
		}
	}
	close(fListenSocket);
	close(fEpoll);
	close(fWakeEvent);
	fListenSocket = fEpoll = fWakeEvent = -1;
	fRunning = false;
	_Log("stopped");
	fChanged.notify_all();
}


bool
GGTestServer::IsRunning() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fRunning;
}


std::string
GGTestServer::ErrorText() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fError;
}


uint16_t
GGTestServer::Port() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fPort;
}


uint32_t
GGTestServer::Address() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fAddress;
}


// #pragma mark - control interface


void
GGTestServer::AddAccount(uint32_t uin, const std::string& password)
{
	// For a number that exists already only the password changes; its stored list, kept messages
	// and session are left alone.
	std::lock_guard<std::mutex> lock(fLock);
	std::unique_ptr<Account>& account = fAccounts[uin];
	if (!account)
		account = std::make_unique<Account>();
	account->password = password;
}


bool
GGTestServer::HasAccount(uint32_t uin) const
{
	std::lock_guard<std::mutex> lock(fLock);
	return _FindAccount(uin) != nullptr;
}


// Sets the presence of an account as if its client had, and tells the watchers. With a client
// logged in it overrides that client's status until the client sends another. Returns false for an
// unknown number.
bool
GGTestServer::SetPresence(uint32_t uin, uint32_t status, const std::string& description)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		Account* account = _FindAccount(uin);
		if (account == nullptr)
			return false;
		account->status = status;
		account->description = gg_truncate_utf8(description, kGGMaxDescription);
		// Without a client, a status other than "not available" makes the account simulated, which
		// lets _Deliver() hand messages for it to the message handler.
		if (account->session == 0)
			account->simulated = !IsNotAvailable(status);
		_PublishPresence(uin);
	}
	// Outside the block above because _Wake() takes fLock itself and the mutex is not recursive.
	// The other control methods use the same shape.
	_Wake();
	return true;
}


// Gives the account's own status with its flags, not what a particular watcher may see; that is
// _VisiblePresence(). An unknown number reads as not available.
GGPresenceRecord
GGTestServer::Presence(uint32_t uin) const
{
	std::lock_guard<std::mutex> lock(fLock);
	GGPresenceRecord record;
	record.uin = uin;
	record.status = kGGStatusNotAvailable;
	if (const Account* account = _FindAccount(uin)) {
		record.status = account->status;
		record.description = account->description;
	}
	return record;
}


// Sends a message on behalf of any number; the sender needs no account. Returns the sequence
// number, or 0 when the message was neither delivered nor kept. A time of 0 means now.
uint32_t
GGTestServer::SendMessage(uint32_t from, uint32_t to, const std::string& text, uint32_t time)
{
	uint32_t seq = 0;
	{
		std::lock_guard<std::mutex> lock(fLock);
		uint32_t status = _Deliver(from, to, text, std::string(), time != 0 ? time : _Now(),
			false, &seq);
		// _Deliver() assigns the number before it finds the mailbox full, so it has to be taken
		// back here.
		if (status != kGGAckDelivered && status != kGGAckQueued)
			seq = 0;
	}
	_Wake();
	return seq;
}


size_t
GGTestServer::CountOfflineMessages(uint32_t uin) const
{
	std::lock_guard<std::mutex> lock(fLock);
	const Account* account = _FindAccount(uin);
	return account != nullptr ? account->offline.size() : 0;
}


// Hands over the kept messages as plain text and empties the queue, so a later login does not get
// them. The result is empty for an unknown number too.
std::vector<GGStoredMessage>
GGTestServer::TakeOfflineMessages(uint32_t uin)
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<GGStoredMessage> messages;
	Account* account = _FindAccount(uin);
	if (account == nullptr)
		return messages;
	for (const StoredMessage& stored : account->offline) {
		GGStoredMessage message;
		message.from = stored.from;
		message.time = stored.time;
		message.text = stored.text;
		messages.push_back(std::move(message));
	}
	account->offline.clear();
	return messages;
}


bool
GGTestServer::SetStoredContactList(uint32_t uin, const std::string& text)
{
	{
	std::lock_guard<std::mutex> lock(fLock);
	Account* account = _FindAccount(uin);
	if (account == nullptr)
		return false;
	account->storedList = text;
	// Raises the version and tells a logged-in client that uses the GG 10 list, whose copy is now
	// out of date.
	_ListChanged(*account);
	}
	_Wake();
	return true;
}


std::string
GGTestServer::StoredContactList(uint32_t uin) const
{
	std::lock_guard<std::mutex> lock(fLock);
	const Account* account = _FindAccount(uin);
	return account != nullptr ? account->storedList : std::string();
}


bool
GGTestServer::IsOnline(uint32_t uin) const
{
	std::lock_guard<std::mutex> lock(fLock);
	return _Session(uin) != nullptr;
}


// Ends a session politely: the client gets the disconnecting packet, then the end of the stream.
// Returns false when nobody is logged in under the number.
bool
GGTestServer::Disconnect(uint32_t uin)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		Connection* session = _Session(uin);
		if (session == nullptr)
			return false;
		_Queue(*session, gg_make_disconnecting());
		// Must follow the queueing above: a graceful close still sends what waits in the output,
		// and the session is over at once for _Session().
		_Close(*session, CloseKind::kGraceful, "disconnected by the server");
		fChanged.notify_all();
	}
	_Wake();
	return true;
}


// Cuts the connection with no packet to announce it, and output that has not been sent yet is
// lost.
bool
GGTestServer::DropConnection(uint32_t uin)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		Connection* session = _Session(uin);
		if (session == nullptr)
			return false;
		_Close(*session, CloseKind::kHard, "dropped by the server");
		fChanged.notify_all();
	}
	_Wake();
	return true;
}


void
GGTestServer::SetAnswerPings(bool answer)
{
	std::lock_guard<std::mutex> lock(fLock);
	fConfig.answerPings = answer;
}


// Changes how connections and logins are met from now on. Setting anything but kHeld also releases
// the held logins, which then get the treatment of the new behaviour.
void
GGTestServer::SetLoginBehaviour(GGLoginBehaviour behaviour)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fLoginBehaviour = behaviour;
		if (behaviour == GGLoginBehaviour::kHeld)
			return;
		std::vector<HeldLogin> held;
		// Taken out first, so the held list is empty while the logins are answered. The new
		// behaviour is not kHeld here, so none of them is held again.
		held.swap(fHeldLogins);
		for (const HeldLogin& login : held) {
			// A held client may have hung up or run into the login timeout meanwhile. Ids are not
			// reused, so a stale entry cannot reach another connection.
			auto found = fConnections.find(login.connection);
			if (found == fConnections.end()
				|| found->second->state != Connection::kAwaitingLogin) {
				continue;
			}
			_AnswerLogin(*found->second, login.fields, login.gg8);
		}
		fChanged.notify_all();
	}
	_Wake();
}


size_t
GGTestServer::HeldLoginCount() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fHeldLogins.size();
}


bool
GGTestServer::SendRawPacket(uint32_t uin, uint32_t type, const std::string& payload)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		Connection* session = _Session(uin);
		if (session == nullptr)
			return false;
		_Queue(*session, gg_make_packet(type, payload));
	}
	_Wake();
	return true;
}


bool
GGTestServer::SendRawBytes(uint32_t uin, const std::string& bytes)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		Connection* session = _Session(uin);
		if (session == nullptr)
			return false;
		// Appended directly, so the bytes appear in no packet record and are not checked against
		// the output limit.
		session->output += bytes;
		fDirty.insert(session->id);
	}
	_Wake();
	return true;
}


// The legacy packets carry CP1250 text. The builder returns a whole packet, so its 8 header bytes
// are cut off before SendRawPacket() puts its own in front.
bool
GGTestServer::SendLegacyStatus(uint32_t to, uint32_t uin, uint32_t status,
	const std::string& description)
{
	return SendRawPacket(to, kGGStatus,
		gg_make_legacy_status(uin, status, gg_utf8_to_cp1250(description)).substr(kGGHeaderSize));
}


bool
GGTestServer::SendLegacyNotifyReply(uint32_t to, const std::vector<GGLegacyNotifyRecord>& records,
	const std::string& description)
{
	return SendRawPacket(to, kGGNotifyReply,
		gg_make_legacy_notify_reply(records, gg_utf8_to_cp1250(description))
			.substr(kGGHeaderSize));
}


bool
GGTestServer::SendLegacyStatus60(uint32_t to, uint32_t uin, uint8_t status,
	const std::string& description)
{
	return SendRawPacket(to, kGGStatus60,
		gg_make_legacy_status60(uin, status, gg_utf8_to_cp1250(description))
			.substr(kGGHeaderSize));
}


std::vector<GGPacketRecord>
GGTestServer::Packets(const GGPacketFilter& filter) const
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<GGPacketRecord> records;
	for (const GGPacketRecord& record : fPackets) {
		if (filter.Matches(record))
			records.push_back(record);
	}
	return records;
}


// Returns the first matching record, from those already logged or those still to come, or nothing
// after the timeout. To wait for new traffic only, take LastSerial() before the action and pass it
// as the filter's "after".
std::optional<GGPacketRecord>
GGTestServer::WaitForPacket(const GGPacketFilter& filter, Milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	std::unique_lock<std::mutex> lock(fLock);
	// Serials are consecutive, so only the records added since the last look
	// need checking on each wake-up.
	uint64_t checked = filter.after;
	while (true) {
		if (!fPackets.empty()) {
			uint64_t first = fPackets.front().serial;
			// Turns the last serial looked at into the index of the next one. With the oldest kept
			// serial 101 and 150 checked, the index is 50, which holds serial 151. If the log has
			// already dropped past that point, the scan starts at the front.
			size_t index = checked >= first ? size_t(checked - first + 1) : 0;
			for (; index < fPackets.size(); index++) {
				if (filter.Matches(fPackets[index]))
					return fPackets[index];
			}
			checked = std::max(checked, fPackets.back().serial);
		}
		// Tested after the scan, so a timeout of zero still looks through the log once.
		if (Clock::now() >= deadline)
			return std::nullopt;
		fChanged.wait_until(lock, deadline);
	}
}


// Serial of the newest record; records trimmed from the log still count.
uint64_t
GGTestServer::LastSerial() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fNextSerial - 1;
}


bool
GGTestServer::WaitForLogin(uint32_t uin, Milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, timeout, [&] { return _Session(uin) != nullptr; });
}


bool
GGTestServer::WaitForLogout(uint32_t uin, Milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, timeout, [&] { return _Session(uin) == nullptr; });
}


size_t
GGTestServer::ConnectionCount() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fConnections.size();
}


// Waits for exactly this number. Connections that are closing, or dead but not yet reaped, still
// count.
bool
GGTestServer::WaitForConnectionCount(size_t count, Milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, timeout, [&] { return fConnections.size() == count; });
}


std::vector<std::string>
GGTestServer::LogLines() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return std::vector<std::string>(fLogLines.begin(), fLogLines.end());
}


// Counts lines since the beginning, dropped ones included, so the value stays usable as the start
// position for WaitForLogLine().
size_t
GGTestServer::LogLineCount() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fLogLinesDropped + fLogLines.size();
}


bool
GGTestServer::WaitForLogLine(const std::string& part, Milliseconds timeout, size_t from)
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, timeout, [&] {
		// Converts the absolute position into an index. After 10250 lines the log has dropped 250,
		// so position 10100 is found at index 9850; a position that was dropped already starts at
		// the oldest line kept.
		size_t start = from > fLogLinesDropped ? from - fLogLinesDropped : 0;
		for (size_t i = start; i < fLogLines.size(); i++) {
			if (fLogLines[i].find(part) != std::string::npos)
				return true;
		}
		return false;
	});
}


void
GGTestServer::SetMessageHandler(MessageHandler handler)
{
	std::unique_lock<std::mutex> lock(fLock);
	fMessageHandler = std::move(handler);
	// Once this returns the old handler is neither running nor called again,
	// so its owner may go; from inside the handler itself there is no wait.
	if (std::this_thread::get_id() != fLoopThread)
		fChanged.wait(lock, [this] { return !fHandlerRunning; });
}


// The handler is called with fLock held, so it must not call back into the server: the lock is not
// recursive and the call would deadlock.
void
GGTestServer::SetLogHandler(LogHandler handler)
{
	std::lock_guard<std::mutex> lock(fLock);
	fLogHandler = std::move(handler);
}


// #pragma mark - event loop


void
GGTestServer::_Run()
{
	epoll_event events[kMaxEvents];
	std::unique_lock<std::mutex> lock(fLock);
	while (!fStopping) {
		int timeout = _NextTimeout(Clock::now());
		lock.unlock();
		int count = epoll_wait(fEpoll, events, kMaxEvents, timeout);
		// Saved at once, because taking the lock may change errno.
		int waitError = errno;
		lock.lock();
		if (fStopping)
			break;
		if (count < 0 && waitError != EINTR) {
			_Log(Format("epoll_wait failed: %s", strerror(waitError)));
			break;
		}

		for (int i = 0; i < count; i++) {
			uint64_t key = events[i].data.u64;
			if (key == kListenKey) {
				_Accept();
				continue;
			}
			if (key == kWakeKey) {
				uint64_t value;
				// Drains the event; left unread it would stay readable and epoll_wait would return
				// at once forever.
				while (read(fWakeEvent, &value, sizeof(value)) > 0) {
				}
				continue;
			}
			// Looked up by id for each event, and skipped when an earlier event of the same pass
			// has killed the connection.
			auto found = fConnections.find(key);
			if (found == fConnections.end())
				continue;
			Connection& connection = *found->second;
			if (connection.state == Connection::kDead)
				continue;
			// Errors and hang-ups go through _Read() as well, where recv() reports the cause and
			// the connection is closed with a fitting reason.
			if ((events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0)
				_Read(connection);
			if ((events[i].events & EPOLLOUT) != 0 && connection.state != Connection::kDead)
				_Flush(connection);
		}

		_FlushDirty();
		_ExpireDeadlines(Clock::now());
		_Reap();
		fChanged.notify_all();

		_CallMessageHandler(lock);
	}
}


// Runs the handler for the messages of this pass with the lock released, so
// that it may call the server; SetMessageHandler() waits for such a call.
void
GGTestServer::_CallMessageHandler(std::unique_lock<std::mutex>& lock)
{
	// Messages are taken out under the lock and handled without it. With no handler set any more
	// they are discarded.
	while (!fHandledMessages.empty()) {
		std::vector<HandledMessage> messages;
		messages.swap(fHandledMessages);
		// Works on a copy, so the handler may replace itself through SetMessageHandler() without
		// destroying the function that is running.
		MessageHandler handler = fMessageHandler;
		if (!handler)
			return;
		// Makes SetMessageHandler() on other threads wait until the call is over; the notification
		// below releases it.
		fHandlerRunning = true;
		lock.unlock();
		for (const HandledMessage& message : messages)
			handler(message.from, message.to, message.text);
		lock.lock();
		fHandlerRunning = false;
		fChanged.notify_all();
	}
}


// Makes epoll_wait return, so that output queued by another thread is sent now. The caller must
// not hold fLock. Does nothing when the server is not running.
void
GGTestServer::_Wake()
{
	// Under the lock, so that Stop() cannot close the descriptor meanwhile.
	std::lock_guard<std::mutex> lock(fLock);
	if (fWakeEvent >= 0) {
		uint64_t one = 1;
		ssize_t written = write(fWakeEvent, &one, sizeof(one));
		(void)written;
	}
}


// Takes connections until none is waiting, and greets each as the login behaviour says.
void
GGTestServer::_Accept()
{
	while (true) {
		sockaddr_in address = {};
		socklen_t length = sizeof(address);
		int fd = accept4(fListenSocket, reinterpret_cast<sockaddr*>(&address), &length,
			SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd < 0) {
			if (errno == EINTR || errno == ECONNABORTED)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				return;
			// Out of descriptors or memory: stop listening for a moment rather
			// than spin on a socket that stays readable.
			_Log(Format("cannot accept: %s; pausing", strerror(errno)));
			// No events requested: the listening socket stays in the epoll set but is silent until
			// _ExpireDeadlines() asks for EPOLLIN again, 100 ms later. Clients wait in the
			// kernel's backlog meanwhile.
			epoll_event event = {};
			event.data.u64 = kListenKey;
			epoll_ctl(fEpoll, EPOLL_CTL_MOD, fListenSocket, &event);
			fAcceptPaused = true;
			fAcceptResume = Clock::now() + kAcceptPause;
			return;
		}

		int one = 1;
		// The server's small packets go out at once instead of waiting for earlier ones to be
		// acknowledged.
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		uint64_t id = fNextConnection++;
		epoll_event event = {};
		event.events = EPOLLIN;
		event.data.u64 = id;
		if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, fd, &event) != 0) {
			_Log(Format("cannot watch a new connection: %s", strerror(errno)));
			close(fd);
			continue;
		}

		auto connection = std::make_unique<Connection>(id, fd);
		char text[INET_ADDRSTRLEN] = "?";
		inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
		connection->peer = Format("%s:%u", text, ntohs(address.sin_port));
		connection->seed = uint32_t(fRandom());
		connection->deadline = Clock::now()
			+ std::chrono::milliseconds(fConfig.loginTimeoutMilliseconds);
		Connection& added = *connection;
		// Stored before the greeting, because _FlushDirty() and _Reap() find connections by id in
		// this map.
		fConnections.emplace(id, std::move(connection));
		_Log(Format("conn %llu: connected from %s", (unsigned long long)id, added.peer.c_str()));
		switch (fLoginBehaviour) {
			// The connection remains in the awaiting-login state, so the login timeout still ends
			// it.
			case GGLoginBehaviour::kSilent:
				_Log(Format("conn %llu: left without a welcome", (unsigned long long)id));
				break;
			case GGLoginBehaviour::kGarbage:
			{
				// A header announcing a payload far over the limit, then noise.
				std::string garbage(64, '\xff');
				// The first 8 bytes stay 0xff, so both header fields read 4294967295, against a
				// payload limit of 65535.
				for (size_t i = 8; i < garbage.size(); i++)
					garbage[i] = char(fRandom());
				_Log(Format("conn %llu: sent garbage", (unsigned long long)id));
				_QueueBytes(added, garbage);
				break;
			}
			case GGLoginBehaviour::kCloseOnAccept:
				_Close(added, CloseKind::kHard, "closed at once");
				break;
			// The behaviours that differ only at the login get the normal welcome here;
			// _AnswerLogin() tells them apart.
			default:
				_Queue(added, gg_make_welcome(added.seed));
				break;
		}
	}
}


// Reads up to four buffers, 256 KiB in all, and handles each complete packet in them. Whatever is
// left is reported again by the next epoll_wait, since the descriptors are level-triggered.
void
GGTestServer::_Read(Connection& connection)
{
	char buffer[kReadBufferSize];
	for (int round = 0; round < kReadsPerWakeup; round++) {
		ssize_t count = recv(connection.fd, buffer, sizeof(buffer), 0);
		if (count < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				return;
			std::string reason;
			// A connection that is closing has already logged why, and an empty reason keeps
			// _Close() from logging again.
			if (connection.state == Connection::kClosing)
				reason.clear();
			else if (errno == ECONNRESET && connection.state == Connection::kLoggedIn)
				reason = "logged out (connection reset)";
			else
				reason = Format("read failed: %s", strerror(errno));
			_Close(connection, CloseKind::kHard, reason);
			return;
		}

		// The peer has finished sending. Bytes still in the reader mean it stopped inside a
		// packet, which the reason tells apart from a normal logout.
		if (count == 0) {
			std::string reason;
			if (connection.state == Connection::kClosing)
				reason.clear();
			else if (connection.reader.Buffered() > 0) {
				reason = Format("closed in the middle of a packet (%zu bytes unread)",
					connection.reader.Buffered());
			} else if (connection.state == Connection::kLoggedIn)
				reason = "logged out (connection closed)";
			else
				reason = "closed before login";
			_Close(connection, CloseKind::kHard, reason);
			return;
		}

		// A closing connection only waits for its peer to hang up.
		if (connection.state == Connection::kClosing)
			continue;

		// Clients write small packets back to back without TCP_NODELAY; an
		// immediate ACK keeps Nagle's algorithm from holding the next one
		// for the length of a delayed ACK. Linux clears the flag each time.
		int one = 1;
		setsockopt(connection.fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));

		connection.reader.Append(buffer, size_t(count));
		uint32_t type;
		std::string payload;
		// Stops as soon as a packet has closed the connection, so packets sent behind a refused
		// login, for example, are not handled.
		while (connection.state == Connection::kAwaitingLogin
			|| connection.state == Connection::kLoggedIn) {
			GGFrameReader::Result result = connection.reader.Next(type, payload);
			if (result == GGFrameReader::kNeedMore)
				break;
			if (result == GGFrameReader::kTooLarge) {
				_Close(connection, CloseKind::kHard,
					Format("packet of %u bytes announced, over the limit of %u",
						connection.reader.AnnouncedLength(), kGGMaxPayload));
				return;
			}
			_HandlePacket(connection, type, payload);
		}
		// A read that did not fill the buffer has most likely emptied the socket, which saves a
		// recv() that would only report EAGAIN.
		if (connection.state == Connection::kDead || size_t(count) < sizeof(buffer))
			return;
	}
}


// Sends as much as the socket takes. The rest waits for EPOLLOUT; when nothing is left, a closing
// connection gets its half-close.
void
GGTestServer::_Flush(Connection& connection)
{
	while (connection.outputOffset < connection.output.size()) {
		// MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end
		// the whole test process.
		ssize_t count = send(connection.fd, connection.output.data() + connection.outputOffset,
			connection.output.size() - connection.outputOffset, MSG_NOSIGNAL);
		if (count > 0) {
			connection.outputOffset += size_t(count);
			continue;
		}
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			// Keep what was sent from piling up in front of what is left.
			if (connection.outputOffset >= 65536) {
				connection.output.erase(0, connection.outputOffset);
				connection.outputOffset = 0;
			}
			_SetWriteInterest(connection, true);
			return;
		}
		_Close(connection, CloseKind::kHard, connection.state == Connection::kClosing
			? std::string() : Format("write failed: %s", strerror(errno)));
		return;
	}
	connection.output.clear();
	connection.outputOffset = 0;
	_SetWriteInterest(connection, false);
	if (connection.state == Connection::kClosing && !connection.shutdownSent) {
		// Closes the sending side only, after the last byte: the peer reads the final packets and
		// then the end of the stream. Its own hang-up, or the deadline, finishes the connection.
		shutdown(connection.fd, SHUT_WR);
		connection.shutdownSent = true;
	}
}


void
GGTestServer::_FlushDirty()
{
	// Repeats because a failed send closes a connection, which may queue presence packets for its
	// watchers and so mark more connections.
	while (!fDirty.empty()) {
		std::set<uint64_t> dirty;
		dirty.swap(fDirty);
		for (uint64_t id : dirty) {
			auto found = fConnections.find(id);
			if (found != fConnections.end() && found->second->state != Connection::kDead)
				_Flush(*found->second);
		}
	}
}


// Logged-in connections have the largest possible deadline and are passed over. _Close() only
// marks connections, so the map may be walked meanwhile.
void
GGTestServer::_ExpireDeadlines(Clock::time_point now)
{
	for (auto& [id, connection] : fConnections) {
		if (connection->deadline > now)
			continue;
		if (connection->state == Connection::kAwaitingLogin) {
			_Close(*connection, CloseKind::kHard,
				Format("no login within %d ms", fConfig.loginTimeoutMilliseconds));
		} else if (connection->state == Connection::kClosing)
			_Close(*connection, CloseKind::kHard, std::string());
	}
	if (fAcceptPaused && fAcceptResume <= now) {
		fAcceptPaused = false;
		epoll_event event = {};
		event.events = EPOLLIN;
		event.data.u64 = kListenKey;
		epoll_ctl(fEpoll, EPOLL_CTL_MOD, fListenSocket, &event);
	}
}


// Milliseconds until the nearest deadline for epoll_wait: -1 to sleep until an event when there is
// none, 0 when one has passed.
int
GGTestServer::_NextTimeout(Clock::time_point now) const
{
	Clock::time_point next = Clock::time_point::max();
	for (const auto& [id, connection] : fConnections)
		next = std::min(next, connection->deadline);
	if (fAcceptPaused)
		next = std::min(next, fAcceptResume);
	if (next == Clock::time_point::max())
		return -1;
	if (next <= now)
		return 0;
	// The cast rounds down, so one is added: with 1.4 ms left the wait is 2 ms. Waiting 1 ms would
	// wake the loop too early, to find nothing expired. The limit below of one minute keeps the
	// value within int; the loop then simply computes it again.
	auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
	return int(std::min<long long>(wait, 60000));
}


void
GGTestServer::_Reap()
{
	for (uint64_t id : fDead) {
		auto found = fConnections.find(id);
		if (found == fConnections.end())
			continue;
		Connection& connection = *found->second;
		// Done again although _Close() did it: _HandleContactList() goes on adding entries after a
		// contact's status packet got the connection dropped, which registers it as a watcher once
		// more.
		_ForgetContacts(connection);
		epoll_ctl(fEpoll, EPOLL_CTL_DEL, connection.fd, nullptr);
		close(connection.fd);
		fDirty.erase(id);
		fConnections.erase(found);
	}
	fDead.clear();
}


// EPOLLOUT is requested only while output is stuck. An idle socket is nearly always writable, so a
// standing request would keep the loop spinning.
void
GGTestServer::_SetWriteInterest(Connection& connection, bool wanted)
{
	if (connection.writeInterest == wanted)
		return;
	epoll_event event = {};
	event.events = uint32_t(EPOLLIN) | (wanted ? uint32_t(EPOLLOUT) : 0u);
	event.data.u64 = connection.id;
	epoll_ctl(fEpoll, EPOLL_CTL_MOD, connection.fd, &event);
	connection.writeInterest = wanted;
}


// #pragma mark - packets from clients


// A login as the current behaviour meets it.
void
GGTestServer::_AnswerLogin(Connection& connection, const GGPacketFields& fields, bool gg8)
{
	switch (fLoginBehaviour) {
		case GGLoginBehaviour::kSilentAfterWelcome:
			_Log(Format("conn %llu: login left unanswered", (unsigned long long)connection.id));
			return;
		case GGLoginBehaviour::kHeld:
			_Log(Format("conn %llu: login held", (unsigned long long)connection.id));
			// Keeps the decoded fields, so SetLoginBehaviour() can answer later without the
			// packet. The login timeout goes on running for the connection.
			fHeldLogins.push_back({connection.id, fields, gg8});
			fChanged.notify_all();
			return;
		case GGLoginBehaviour::kCloseOnLogin:
			_Close(connection, CloseKind::kHard, "closed on login");
			return;
		case GGLoginBehaviour::kPartialReply:
		{
			// Five bytes are less than the 8-byte header, so the client cannot even tell which
			// packet is coming. The state stays at awaiting login, and the login timeout ends it.
			std::string reply = gg_make_login110_ok(fields.uin, _Now());
			_Log(Format("conn %llu: login answered with %zu bytes of %zu",
				(unsigned long long)connection.id, size_t(5), reply.size()));
			_QueueBytes(connection, reply.substr(0, 5));
			return;
		}
		default:
			break;
	}
	_HandleLogin(connection, fields, gg8);
}


// Decodes a packet, puts it in the log and passes it on according to the connection's state. A
// packet that does not decode closes the connection and leaves no record.
void
GGTestServer::_HandlePacket(Connection& connection, uint32_t type, const std::string& payload)
{
	GGPacketFields fields;
	std::string error;
	if (!gg_decode_packet(type, payload, false, fields, &error)) {
		_Close(connection, CloseKind::kHard, Format("malformed %s (0x%02x, %zu bytes): %s",
			gg_packet_name(type, false), type, payload.size(), error.c_str()));
		return;
	}

	GGPacketRecord record;
	record.serial = fNextSerial++;
	record.connection = connection.id;
	bool login = type == kGGLogin105 || type == kGGLogin80;
	// The connection has no number before its login is accepted, so a login is recorded under the
	// number it claims. Filters by number then find refused logins too.
	record.uin = connection.state == Connection::kAwaitingLogin && login
		? fields.uin : connection.uin;
	record.fromServer = false;
	record.type = type;
	record.payload = payload;
	record.fields = fields;
	if (fConfig.tracePackets)
		_Log(gg_describe_packet(record));
	fPackets.push_back(std::move(record));
	// Dropping from the front keeps the remaining serials consecutive, which WaitForPacket() needs
	// for its index arithmetic.
	while (fPackets.size() > fConfig.packetLogLimit)
		fPackets.pop_front();

	if (connection.state == Connection::kAwaitingLogin) {
		if (!login) {
			_Close(connection, CloseKind::kHard, Format("%s (0x%02x) before login",
				gg_packet_name(type, false), type));
			return;
		}
		_AnswerLogin(connection, fields, type == kGGLogin80);
		return;
	}

	switch (type) {
		case kGGLogin105:
		case kGGLogin80:
			_Close(connection, CloseKind::kHard, "a second login on one connection");
			break;
		case kGGNewStatus80:
			_HandleStatus(connection, fields);
			break;
		case kGGNotify105First:
		case kGGNotify105Last:
		case kGGNotify105ListEmpty:
		case kGGAddNotify105:
		case kGGRemoveNotify105:
			_HandleContactList(connection, type, fields);
			break;
		// The GG 8 forms of the same.
		case kGGNotifyFirst:
			// The fields are decoded by now, so only the type is replaced and one routine serves
			// both generations.
			_HandleContactList(connection, kGGNotify105First, fields);
			break;
		case kGGNotifyLast:
			_HandleContactList(connection, kGGNotify105Last, fields);
			break;
		case kGGListEmpty:
			_HandleContactList(connection, kGGNotify105ListEmpty, fields);
			break;
		case kGGAddNotify:
			_HandleContactList(connection, kGGAddNotify105, fields);
			break;
		case kGGRemoveNotify:
			_HandleContactList(connection, kGGRemoveNotify105, fields);
			break;
		case kGGSendMessage110:
			_HandleMessage(connection, fields, fields.text);
			break;
		case kGGSendMessage80:
			// The HTML part holds every character; the plain part only what
			// CP1250 has.
			_HandleMessage(connection, fields, fields.xhtml.empty()
				? gg_cp1250_to_utf8(fields.text) : gg_xhtml_to_text(fields.xhtml));
			break;
		case kGGTypingNotification:
			_HandleTyping(connection, fields);
			break;
		case kGGUserlist100Request:
			_HandleUserlist100(connection, fields);
			break;
		case kGGUserlistRequest:
			_HandleUserlistRequest(connection, fields);
			break;
		case kGGPing:
			if (fConfig.answerPings)
				_Queue(connection, gg_make_pong());
			break;
		// Recorded above like the others, but the server acts on neither: kept messages leave the
		// queue when they are sent, not when they are acknowledged.
		case kGGAck110:
		case kGGRecvMessageAck:
			break;
		default:
			_Log(Format("conn %llu (%u): ignored unknown packet 0x%02x (%zu bytes)",
				(unsigned long long)connection.id, connection.uin, type, payload.size()));
			break;
	}
}


// Checks the number and hash, makes this connection the account's session, and sends the reply,
// the kept messages and the presence change. The reply is queued first so that the client sees it
// before any message.
void
GGTestServer::_HandleLogin(Connection& connection, const GGPacketFields& fields, bool gg8)
{
	Account* account = _FindAccount(fields.uin);
	if (account == nullptr || fields.hash != gg_login_hash(account->password, connection.seed)) {
		// Set for a moment so that the packet record and the log line of the refusal carry the
		// claimed number.
		connection.uin = fields.uin;
		_Queue(connection, gg_make_login80_failed());
		_Close(connection, CloseKind::kGraceful, account == nullptr
			? Format("login as %u refused: no such account", fields.uin)
			: Format("login as %u refused: wrong password", fields.uin));
		// Detach, so that the refused connection never counts as that account.
		connection.uin = 0;
		return;
	}

	connection.uin = fields.uin;
	connection.gg8 = gg8;
	connection.state = Connection::kLoggedIn;
	connection.deadline = Clock::time_point::max();

	// The newer login wins; the older client is told so and closed, and the
	// account stays online without an offline flicker for its contacts.
	Connection* previous = _Session(fields.uin);
	// Replaced before the old connection is closed. _Close() ends the session only when the
	// account still points to the closing connection, so contacts see no change to offline.
	account->session = connection.id;
	account->simulated = false;
	if (previous != nullptr) {
		_Queue(*previous, gg_make_disconnecting());
		_Close(*previous, CloseKind::kGraceful,
			Format("replaced by a new login (conn %llu)", (unsigned long long)connection.id));
	}

	// A login without a status counts as available; 0 would be shown to watchers as not available.
	account->status = fields.status != 0 ? fields.status : kGGStatusAvailable;
	account->description = gg_truncate_utf8(fields.text, kGGMaxDescription);

	// A GG 8 client knows only the GG 8 reply.
	switch (gg8 ? GGLoginReply::kLogin80Ok : fConfig.loginReply) {
		case GGLoginReply::kLogin110Ok:
			_Queue(connection, gg_make_login110_ok(fields.uin, _Now()));
			break;
		case GGLoginReply::kLogin80Ok:
		{
			std::string payload;
			gg_append_u32(payload, 1);
			_Queue(connection, gg_make_packet(kGGLogin80Ok, payload));
			break;
		}
		case GGLoginReply::kLoginOk:
			_Queue(connection, gg_make_packet(kGGLoginOk, std::string()));
			break;
	}
	_Log(Format("conn %llu: %u logged in (status 0x%02x)", (unsigned long long)connection.id,
		fields.uin, account->status));
	_DeliverOffline(connection, *account);
	_PublishPresence(fields.uin);
}


// Stores the new status and tells the watchers. "Not available" does not end the session here;
// that happens when the connection closes.
void
GGTestServer::_HandleStatus(Connection& connection, const GGPacketFields& fields)
{
	Account* account = _FindAccount(connection.uin);
	if (account == nullptr)
		return;
	account->status = fields.status;
	account->description = gg_truncate_utf8(fields.text, kGGMaxDescription);
	_Log(Format("conn %llu (%u): status 0x%02x, description of %zu bytes",
		(unsigned long long)connection.id, connection.uin, fields.status,
		account->description.size()));
	_PublishPresence(connection.uin);
	// libgadu treats "not available" as the start of its logoff and waits
	// for this acknowledgement; the client then closes the connection.
	if (IsNotAvailable(fields.status) && fConfig.acknowledgeLogoff)
		_Queue(connection, gg_make_disconnect_ack());
}


// Keeps the notify list, which decides whose presence this client hears and who may see the
// client. A long list arrives as several 0x77 packets and a closing 0x78: with 400, 400 and 100
// different entries, the list of 900 takes effect at the 0x78.
void
GGTestServer::_HandleContactList(Connection& connection, uint32_t type,
	const GGPacketFields& fields)
{
	// Merges the entries of one packet; for a number that occurs twice the later type wins.
	// Returns false when the map has outgrown the limit.
	auto collect = [&](std::map<uint32_t, uint8_t>& into) {
		for (size_t i = 0; i < fields.contacts.size(); i++)
			into[fields.contacts[i]] = uint8_t(fields.statuses[i]);
		return into.size() <= kMaxContacts;
	};

	switch (type) {
		case kGGNotify105First:
			if (!connection.collectingContacts) {
				connection.pendingContacts.clear();
				connection.collectingContacts = true;
			}
			if (!collect(connection.pendingContacts)) {
				_Close(connection, CloseKind::kHard,
					Format("contact list of more than %zu entries", kMaxContacts));
			}
			break;

		case kGGNotify105Last:
		{
			// A 0x78 with no 0x77 before it is a complete list by itself.
			if (!connection.collectingContacts)
				connection.pendingContacts.clear();
			connection.collectingContacts = false;
			std::map<uint32_t, uint8_t> contacts;
			contacts.swap(connection.pendingContacts);
			if (!collect(contacts)) {
				_Close(connection, CloseKind::kHard,
					Format("contact list of more than %zu entries", kMaxContacts));
				break;
			}
			_SetContacts(connection, contacts);
			break;
		}

		case kGGNotify105ListEmpty:
			connection.collectingContacts = false;
			connection.pendingContacts.clear();
			_SetContacts(connection, {});
			break;

		case kGGAddNotify105:
			for (size_t i = 0; i < fields.contacts.size(); i++) {
				uint32_t uin = fields.contacts[i];
				connection.contacts[uin] = uint8_t(fields.statuses[i]);
				fWatchers[uin].insert(connection.id);
				connection.listReceived = true;
				// Sends a packet only if the contact is visible to this client; one not seen
				// before is taken as not available.
				_SendPresence(connection, uin, false);
			}
			if (connection.contacts.size() > kMaxContacts) {
				_Close(connection, CloseKind::kHard,
					Format("contact list of more than %zu entries", kMaxContacts));
				break;
			}
			// The entry's type can hide this account, for instance when it blocks a contact, so
			// its own watchers are looked at again. Those for whom nothing changed get no packet.
			_PublishPresence(connection.uin);
			break;

		case kGGRemoveNotify105:
			for (uint32_t uin : fields.contacts) {
				connection.contacts.erase(uin);
				// Without this, a contact added again later would be compared with the old record,
				// and an unchanged presence would not be sent.
				connection.seen.erase(uin);
				auto watchers = fWatchers.find(uin);
				if (watchers != fWatchers.end()) {
					watchers->second.erase(connection.id);
					if (watchers->second.empty())
						fWatchers.erase(watchers);
				}
			}
			_PublishPresence(connection.uin);
			break;
	}
}


// Delivers or keeps the message and acknowledges it in the configured style. The acknowledgement
// repeats the client's own sequence number, not the one the server gave the message.
void
GGTestServer::_HandleMessage(Connection& connection, const GGPacketFields& fields,
	const std::string& text)
{
	uint32_t now = _Now();
	uint32_t seq = 0;
	uint32_t status = _Deliver(connection.uin, fields.uin, text, fields.xhtml, now, true,
		&seq);
	// Indexed by the acknowledgement status, 1 to 6; 0 and 5 are not produced by _Deliver().
	static const char* const kOutcomes[] = { "?", "blocked", "delivered", "kept offline",
		"refused, mailbox full", "?", "not delivered, no such account" };
	_Log(Format("conn %llu (%u): message to %u, %zu bytes: %s", (unsigned long long)connection.id,
		connection.uin, fields.uin, text.size(),
		status < std::size(kOutcomes) ? kOutcomes[status] : "?"));
	// A GG 8 client is acknowledged with the GG 8 packet.
	GGAckStyle style = fConfig.ackStyle;
	if (connection.gg8 && style == GGAckStyle::kSendMessageAck110)
		style = GGAckStyle::kSendMessageAck;
	switch (style) {
		case GGAckStyle::kSendMessageAck:
			_Queue(connection, gg_make_send_message_ack(status, fields.uin, fields.seq));
			break;
		case GGAckStyle::kSendMessageAck110:
			_Queue(connection, gg_make_send_message_ack110(fields.seq, now));
			break;
		case GGAckStyle::kNone:
			break;
	}
}


void
GGTestServer::_HandleTyping(Connection& connection, const GGPacketFields& fields)
{
	// Passed on as it came, with the sender's number, to a recipient who is
	// logged in and does not block the sender; nothing is kept.
	Connection* recipient = _Session(fields.uin);
	bool blocked = false;
	if (recipient != nullptr) {
		auto entry = recipient->contacts.find(connection.uin);
		blocked = entry != recipient->contacts.end() && entry->second == kGGContactBlocked;
	}
	bool relayed = recipient != nullptr && !blocked;
	if (relayed)
		_Queue(*recipient, gg_make_typing_notification(connection.uin, uint16_t(fields.subtype)));
	_Log(Format("conn %llu (%u): typing to %u (%u): %s", (unsigned long long)connection.id,
		connection.uin, fields.uin, fields.subtype, relayed ? "passed on" : "nobody to tell"));
}


// Serves the versioned list. A client at the current version is told so; otherwise it gets the
// whole list. At version 3, a list sent with version 3 is stored as version 4 and acknowledged
// with 4, while one sent with version 2 is refused and told 3.
void
GGTestServer::_HandleUserlist100(Connection& connection, const GGPacketFields& fields)
{
	Account* account = _FindAccount(connection.uin);
	if (account == nullptr)
		return;
	connection.usesUserlist100 = true;
	switch (fields.subtype) {
		case kGGUserlist100Get:
			// Version 0 means the list has not been changed yet, so it is sent even when the
			// client also names 0.
			if (fields.version == account->listVersion && account->listVersion != 0) {
				_Queue(connection, gg_make_userlist100_reply(kGGUserlist100ReplyUpToDate,
					account->listVersion, kGGUserlist100FormatNone, std::string_view()));
			} else {
				_Queue(connection, gg_make_userlist100_reply(kGGUserlist100ReplyList,
					account->listVersion, uint8_t(fields.flags), account->storedList));
			}
			break;
		case kGGUserlist100Put:
			// Only a change of the version the server holds is taken; a
			// client that missed a newer one is refused and told it.
			if (fields.version != account->listVersion
				|| fields.text.size() > fConfig.storedListLimit) {
				_Queue(connection, gg_make_userlist100_reply(kGGUserlist100ReplyReject,
					account->listVersion, kGGUserlist100FormatNone, std::string_view()));
				break;
			}
			account->storedList = fields.text;
			// Raised here and not through _ListChanged(): the acknowledgement already carries the
			// new version, and the client needs no notice about its own change.
			account->listVersion++;
			_Queue(connection, gg_make_userlist100_reply(kGGUserlist100ReplyAck,
				account->listVersion, kGGUserlist100FormatNone, std::string_view()));
			break;
		default:
			_Log(Format("conn %llu (%u): ignored GG 10 contact-list request of type %u",
				(unsigned long long)connection.id, connection.uin, fields.subtype));
			return;
	}
	_Log(Format("conn %llu (%u): GG 10 contact list %s, version %u",
		(unsigned long long)connection.id, connection.uin,
		fields.subtype == kGGUserlist100Get ? "asked for" : "sent", account->listVersion));
}


// Called after a change that the GG 10 client did not make with its own versioned request.
void
GGTestServer::_ListChanged(Account& account)
{
	account.listVersion++;
	// A client of the GG 10 list learns that its copy is old.
	auto found = fConnections.find(account.session);
	Connection* session = found != fConnections.end()
		&& found->second->state == Connection::kLoggedIn && found->second->usesUserlist100
		? found->second.get() : nullptr;
	if (session != nullptr)
		_Queue(*session, gg_make_userlist100_version(account.listVersion));
}


// Serves the older list packets, which work on the same stored text as the GG 10 list.
void
GGTestServer::_HandleUserlistRequest(Connection& connection, const GGPacketFields& fields)
{
	Account* account = _FindAccount(connection.uin);
	if (account == nullptr)
		return;

	switch (fields.subtype) {
		case kGGUserlistGet:
		{
			if (!fConfig.answerContactListRequests)
				break;
			// At least 1, because a chunk of 0 would never move the loop on, and below the payload
			// limit so that the reply still has room for its type.
			size_t chunk = std::clamp<size_t>(fConfig.userlistChunkSize, 1, kGGMaxPayload - 1);
			const std::string& text = account->storedList;
			size_t offset = 0;
			// A list of 5000 bytes with the default chunk goes as 2047, 2047 and a final 906. The
			// last reply is sent even for an empty list, since its type tells the client that the
			// list is complete.
			while (text.size() - offset > chunk) {
				_Queue(connection, gg_make_userlist_reply(kGGUserlistGetMoreReply,
					std::string_view(text).substr(offset, chunk)));
				offset += chunk;
			}
			_Queue(connection, gg_make_userlist_reply(kGGUserlistGetReply,
				std::string_view(text).substr(offset)));
			break;
		}

		case kGGUserlistPut:
		case kGGUserlistPutMore:
		{
			bool first = fields.subtype == kGGUserlistPut;
			// Checked before storing: a first part replaces the old list, so only a later part
			// adds to the present size.
			size_t size = (first ? 0 : account->storedList.size()) + fields.text.size();
			if (size > fConfig.storedListLimit) {
				_Close(connection, CloseKind::kHard,
					Format("stored contact list over the limit of %zu bytes",
						fConfig.storedListLimit));
				break;
			}
			// libgadu marks only the first part; every part is stored as it comes.
			if (first)
				account->storedList = fields.text;
			else
				account->storedList += fields.text;
			_ListChanged(*account);
			_Queue(connection, gg_make_userlist_reply(
				first ? kGGUserlistPutReply : kGGUserlistPutMoreReply, std::string_view()));
			break;
		}

		default:
			_Log(Format("conn %llu (%u): ignored contact-list request of type %u",
				(unsigned long long)connection.id, connection.uin, fields.subtype));
			break;
	}
}


// #pragma mark - sessions and presence


void
GGTestServer::_Queue(Connection& connection, const std::string& packet)
{
	if (connection.state == Connection::kDead)
		return;
	size_t waiting = connection.output.size() - connection.outputOffset;
	// Only unsent bytes count. A client that does not read is dropped here, before its output can
	// grow without bound.
	if (waiting + packet.size() > fConfig.outputLimit) {
		_Close(connection, CloseKind::kHard,
			Format("not reading: more than %zu bytes waiting; dropped", fConfig.outputLimit));
		return;
	}
	_Record(connection, true, gg_load_u32(packet.data()), packet.substr(kGGHeaderSize));
	connection.output += packet;
	fDirty.insert(connection.id);
}


// Bytes that are no whole packet: sent as they are, not in the packet log.
void
GGTestServer::_QueueBytes(Connection& connection, const std::string& bytes)
{
	if (connection.state == Connection::kDead)
		return;
	connection.output += bytes;
	fDirty.insert(connection.id);
}


// Records a packet when it is queued, so the log can show one that a dropped connection did not
// get.
void
GGTestServer::_Record(const Connection& connection, bool fromServer, uint32_t type,
	const std::string& payload)
{
	GGPacketRecord record;
	record.serial = fNextSerial++;
	record.connection = connection.id;
	record.uin = connection.uin;
	record.fromServer = fromServer;
	record.type = type;
	record.payload = payload;
	gg_decode_packet(type, payload, fromServer, record.fields, nullptr);
	if (fConfig.tracePackets)
		_Log(gg_describe_packet(record));
	fPackets.push_back(std::move(record));
	while (fPackets.size() > fConfig.packetLogLimit)
		fPackets.pop_front();
}


// Closes a connection at most once. Graceful still sends the queued output and waits for the peer;
// hard gives it up and leaves the descriptor to _Reap(). Both end the session at once. A hard
// close may follow a graceful one, while a second graceful one changes nothing.
void
GGTestServer::_Close(Connection& connection, CloseKind kind, const std::string& reason)
{
	if (connection.state == Connection::kDead)
		return;
	if (!reason.empty()) {
		if (connection.uin != 0) {
			_Log(Format("conn %llu (%u): %s", (unsigned long long)connection.id, connection.uin,
				reason.c_str()));
		} else
			_Log(Format("conn %llu: %s", (unsigned long long)connection.id, reason.c_str()));
	}

	Account* account = _FindAccount(connection.uin);
	// A connection that was replaced by a newer login no longer owns the session and must not take
	// the account offline.
	if (account != nullptr && account->session == connection.id)
		_EndSession(connection);
	_ForgetContacts(connection);

	if (kind == CloseKind::kGraceful && connection.state != Connection::kClosing) {
		connection.state = Connection::kClosing;
		connection.deadline = Clock::now()
			+ std::chrono::milliseconds(fConfig.closeTimeoutMilliseconds);
		// Marked even with no output waiting, because the half-close is made in _Flush().
		fDirty.insert(connection.id);
	} else if (kind == CloseKind::kHard) {
		connection.state = Connection::kDead;
		fDead.push_back(connection.id);
	}
}


void
GGTestServer::_EndSession(Connection& connection)
{
	Account* account = _FindAccount(connection.uin);
	if (account == nullptr)
		return;
	// Cleared before publishing, so that _VisiblePresence() no longer applies the leaving client's
	// notify list.
	account->session = 0;
	// A "not available" description set before leaving stays visible.
	if ((account->status & kGGStatusMask) != kGGStatusNotAvailableDescription) {
		account->status = kGGStatusNotAvailable;
		account->description.clear();
	}
	// Must come before publishing: an account that lists itself would otherwise be sent its own
	// status on the connection being closed.
	_ForgetContacts(connection);
	_PublishPresence(connection.uin);
}


// Removes the connection from fWatchers as well as clearing its own maps; both sides must agree.
// Watcher sets that become empty are erased. Calling it twice does no harm.
void
GGTestServer::_ForgetContacts(Connection& connection)
{
	for (const auto& [uin, type] : connection.contacts) {
		auto watchers = fWatchers.find(uin);
		if (watchers == fWatchers.end())
			continue;
		watchers->second.erase(connection.id);
		if (watchers->second.empty())
			fWatchers.erase(watchers);
	}
	connection.contacts.clear();
	connection.pendingContacts.clear();
	connection.seen.clear();
	connection.listReceived = false;
}


// Replaces the whole list and answers with the contacts present. The new list must not be the
// connection's own map, which is emptied first.
void
GGTestServer::_SetContacts(Connection& connection, const std::map<uint32_t, uint8_t>& contacts)
{
	_ForgetContacts(connection);
	connection.contacts = contacts;
	connection.listReceived = true;

	std::vector<GGPresenceRecord> records;
	for (const auto& [uin, type] : contacts) {
		fWatchers[uin].insert(connection.id);
		GGPresenceRecord presence = _VisiblePresence(uin, connection);
		// Remembered for absent contacts too, so that later only changes are sent.
		connection.seen[uin] = presence;
		if (presence.status != kGGStatusNotAvailable)
			records.push_back(presence);
	}
	// Nobody present: no answer. libgadu ignores a 0x37 shorter than one
	// record (28 bytes), so an empty one would give its client no event.
	std::vector<std::string> packets = gg_make_notify_reply80(records);
	for (const std::string& packet : packets)
		_Queue(connection, packet);
	_Log(Format("conn %llu (%u): contact list of %zu, %zu present: %s",
		(unsigned long long)connection.id, connection.uin, contacts.size(), records.size(),
		packets.empty() ? "no answer" : Format("answered in %zu packet%s", packets.size(),
			packets.size() == 1 ? "" : "s").c_str()));
	// The new list may show or hide this account to others (friends only,
	// blocked or offline entries).
	_PublishPresence(connection.uin);
}


// Offers an account's current presence to the connections that list it. _SendPresence() decides
// for each whether there is anything new to say.
void
GGTestServer::_PublishPresence(uint32_t uin)
{
	auto watchers = fWatchers.find(uin);
	if (watchers == fWatchers.end())
		return;
	// Sending may drop a stuck watcher, which edits the set.
	std::vector<uint64_t> ids(watchers->second.begin(), watchers->second.end());
	for (uint64_t id : ids) {
		auto found = fConnections.find(id);
		if (found == fConnections.end())
			continue;
		Connection& watcher = *found->second;
		if (watcher.state == Connection::kLoggedIn && watcher.listReceived)
			_SendPresence(watcher, uin, false);
	}
}


void
GGTestServer::_SendPresence(Connection& watcher, uint32_t uin, bool always)
{
	GGPresenceRecord presence = _VisiblePresence(uin, watcher);
	auto [seen, added] = watcher.seen.try_emplace(uin);
	if (added) {
		seen->second.uin = uin;
		seen->second.status = kGGStatusNotAvailable;
	}
	if (!always && SamePresence(seen->second, presence))
		return;
	// Stored before queueing, because _Queue() may drop the watcher and clear the map this entry
	// lives in.
	seen->second = presence;
	_Queue(watcher, gg_make_status80(presence));
}


// Works out what one watcher may know of an account. Hidden accounts look the same as absent or
// unknown ones: not available, with no description.
GGPresenceRecord
GGTestServer::_VisiblePresence(uint32_t uin, const Connection& watcher) const
{
	GGPresenceRecord presence;
	presence.uin = uin;
	presence.status = kGGStatusNotAvailable;
	const Account* account = _FindAccount(uin);
	if (account == nullptr)
		return presence;

	bool hidden = IsHidden(account->status);
	// The notify list belongs to the connection, so its rules apply only while a client is logged
	// in. A watcher listed as offline or blocked sees nothing, and with the friends-only flag just
	// entries of the normal type see the account.
	if (const Connection* session = _Session(uin)) {
		auto entry = session->contacts.find(watcher.uin);
		bool listed = entry != session->contacts.end();
		if (listed && (entry->second == kGGContactOffline || entry->second == kGGContactBlocked))
			hidden = true;
		if ((account->status & kGGStatusFriendsOnlyFlag) != 0
			&& (!listed || entry->second != kGGContactNormal)) {
			hidden = true;
		}
	}
	// The flags are removed before others see the status: 0x8002 becomes 0x02. The status 0x15
	// passes through, so a farewell description stays visible.
	uint32_t status = account->status & kGGStatusMask;
	if (hidden || status == kGGStatusNotAvailable || status == 0)
		return presence;
	presence.status = status;
	presence.description = account->description;
	return presence;
}


// Finds the place for one message: the recipient's session, the message handler or the offline
// queue, in that order. Returns the acknowledgement status. The sequence number is left untouched
// when the recipient is unknown or blocks the sender.
uint32_t
GGTestServer::_Deliver(uint32_t from, uint32_t to, const std::string& text,
	const std::string& xhtml, uint32_t time, bool fromClient, uint32_t* _seq)
{
	Account* account = _FindAccount(to);
	if (account == nullptr)
		return kGGAckNotDelivered;

	Connection* session = _Session(to);
	if (session != nullptr) {
		auto entry = session->contacts.find(from);
		if (entry != session->contacts.end() && entry->second == kGGContactBlocked)
			return kGGAckBlocked;
	}

	uint32_t seq = fNextMessageSeq++;
	*_seq = seq;
	if (session != nullptr) {
		_Queue(*session, _MessagePacket(*session, from, seq, time, text, xhtml));
		return kGGAckDelivered;
	}
	// Only clients' messages go to the handler. One sent to a simulated account through
	// SendMessage() is kept instead, so a handler that answers cannot trigger itself.
	if (fromClient && account->simulated && fMessageHandler) {
		fHandledMessages.push_back({ from, to, text });
		return kGGAckDelivered;
	}
	if (account->offline.size() >= fConfig.offlineQueueLimit)
		return kGGAckMailboxFull;
	StoredMessage message;
	message.from = from;
	message.seq = seq;
	message.time = time;
	message.text = text;
	message.xhtml = xhtml;
	account->offline.push_back(std::move(message));
	return kGGAckQueued;
}


// What a real server sends each peer: UTF-8 to a GG 10 client; to a GG 8
// client the HTML part in UTF-8 and the plain part in CP1250, all that an
// older client reads.
std::string
GGTestServer::_MessagePacket(const Connection& recipient, uint32_t from, uint32_t seq,
	uint32_t time, const std::string& text, const std::string& xhtml) const
{
	if (!recipient.gg8)
		return gg_make_recv_message110(from, seq, time, text, xhtml);
	return gg_make_recv_message80(from, seq, time, kGGClassChat,
		xhtml.empty() ? gg_text_to_xhtml(text) : xhtml, gg_utf8_to_cp1250(text));
}


// Sends the kept messages, oldest first, right after a login. Each send can drop the client, so
// the state is checked every time; messages not reached stay for the next login.
void
GGTestServer::_DeliverOffline(Connection& connection, Account& account)
{
	if (fConfig.redeliverOfflineMessages) {
		for (const StoredMessage& message : account.offline) {
			if (connection.state != Connection::kLoggedIn)
				break;
			_Queue(connection, _MessagePacket(connection, message.from, message.seq,
				message.time, message.text, message.xhtml));
		}
		return;
	}
	while (!account.offline.empty() && connection.state == Connection::kLoggedIn) {
		const StoredMessage& message = account.offline.front();
		_Queue(connection, _MessagePacket(connection, message.from, message.seq, message.time,
			message.text, message.xhtml));
		account.offline.pop_front();
	}
}


// The connection logged in under a number, or null. One that is closing or dead does not count,
// even before it is reaped.
GGTestServer::Connection*
GGTestServer::_Session(uint32_t uin) const
{
	const Account* account = _FindAccount(uin);
	if (account == nullptr || account->session == 0)
		return nullptr;
	auto found = fConnections.find(account->session);
	if (found == fConnections.end() || found->second->state != Connection::kLoggedIn)
		return nullptr;
	return found->second.get();
}


GGTestServer::Account*
GGTestServer::_FindAccount(uint32_t uin)
{
	auto found = fAccounts.find(uin);
	return found != fAccounts.end() ? found->second.get() : nullptr;
}


const GGTestServer::Account*
GGTestServer::_FindAccount(uint32_t uin) const
{
	auto found = fAccounts.find(uin);
	return found != fAccounts.end() ? found->second.get() : nullptr;
}


// Requires fLock, and calls the handler while holding it. Dropped lines are counted so that
// positions from LogLineCount() keep their meaning.
void
GGTestServer::_Log(const std::string& line)
{
	fLogLines.push_back(line);
	while (fLogLines.size() > kLogLineLimit) {
		fLogLines.pop_front();
		fLogLinesDropped++;
	}
	if (fLogHandler)
		fLogHandler(line);
}


uint32_t
GGTestServer::_Now() const
{
	return uint32_t(::time(nullptr));
}
