#pragma once

// GGTestServer: a small Gadu-Gadu server (protocol 0x40, as libgadu 1.12.2
// speaks it) for tests, demos and trying OwlTalk offline.
//
// It owns a listening socket, every client connection and one event-loop
// thread (epoll) started by Start() and joined by Stop() or the destructor.
// All socket I/O happens on that thread and never blocks. Every public method
// is thread-safe: tests call them from their own threads while the loop runs;
// they take the server's lock for a short time, queue what is to be sent and
// wake the loop. The Wait...() methods block on a condition variable until
// their condition holds or the timeout passes; none polls.
//
// Accounts have a number, a password, a presence (status and UTF-8
// description), a stored contact list and a queue of offline messages. An
// account is "online" while a client is logged in as it; SetPresence() also
// gives a presence to an account nobody is logged in as (a simulated
// contact, as the demo mode uses them). Clients that list a number are told
// of its presence (0x37 after their contact list, 0x36 on every change).
//
// A client that sends a malformed, oversized or truncated packet is
// disconnected with one log line; the other clients never notice.

#include "GGPacketCodec.h"
#include "GGPacketRecord.h"
#include "GGServerConfig.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// A chat message kept for an account that was offline.
struct GGStoredMessage {
	uint32_t from = 0;
	uint32_t time = 0;
	std::string text;           // UTF-8
};


class GGTestServer {
public:
	using Milliseconds = std::chrono::milliseconds;
	// A chat message sent by a client to an account that is present only
	// through SetPresence(). Called on the loop thread, with no lock held, so
	// it may call back into the server (but should not block). After
	// SetMessageHandler() returns, the previous handler is not running and
	// is never called again.
	using MessageHandler = std::function<void(uint32_t from, uint32_t to,
		const std::string& text)>;
	// Receives every log line. Called with the server's lock held: it must
	// not call the server. The default writes to standard error.
	using LogHandler = std::function<void(const std::string& line)>;

	explicit GGTestServer(GGServerConfig config = GGServerConfig());
	~GGTestServer();

	GGTestServer(const GGTestServer&) = delete;
	GGTestServer& operator=(const GGTestServer&) = delete;

	// Binds, listens and starts the loop. False on failure, with ErrorText().
	[[nodiscard]] bool Start();
	// Closes every connection and joins the loop. Safe to call twice.
	void Stop();
	bool IsRunning() const;
	std::string ErrorText() const;
	// The port listened on (the chosen one when the configuration said 0).
	uint16_t Port() const;
	// The listening address in network byte order, as gg_login_params'
	// server_addr wants it.
	uint32_t Address() const;

	// Accounts. Adding an existing number changes its password.
	void AddAccount(uint32_t uin, const std::string& password);
	bool HasAccount(uint32_t uin) const;

	// Sets an account's presence as its contacts see it, whether or not a
	// client is logged in as it; the description (UTF-8) is cut to 255 bytes.
	// A not-available status takes a simulated presence away again.
	bool SetPresence(uint32_t uin, uint32_t status, const std::string& description = "");
	GGPresenceRecord Presence(uint32_t uin) const;

	// Sends a chat message (UTF-8) as `from`, which need not be an account.
	// Delivered at once to a logged-in client, otherwise kept for the next
	// login. `time` 0 means now. Returns the message's seq, 0 when `to` is no
	// account or its offline queue is full.
	uint32_t SendMessage(uint32_t from, uint32_t to, const std::string& text,
		uint32_t time = 0);
	size_t CountOfflineMessages(uint32_t uin) const;
	// Takes the kept messages out, as a simulated contact reading its mail.
	std::vector<GGStoredMessage> TakeOfflineMessages(uint32_t uin);

	// The server's copy of an account's contact list (any bytes).
	bool SetStoredContactList(uint32_t uin, const std::string& text);
	std::string StoredContactList(uint32_t uin) const;

	// Whether a client is logged in as `uin`.
	bool IsOnline(uint32_t uin) const;
	// Sends the disconnect notice (0x0b), then closes the connection.
	bool Disconnect(uint32_t uin);
	// Closes the connection without a word.
	bool DropConnection(uint32_t uin);
	// How new connections are met from now on (see GGLoginBehaviour);
	// connections already made keep going as they were, except that logins
	// held (kHeld) are answered as the new behaviour says.
	void SetLoginBehaviour(GGLoginBehaviour behaviour);
	// Whether pings are answered from now on (GGServerConfig::answerPings):
	// false is a server that goes silent on a session that is logged in.
	void SetAnswerPings(bool answer);
	// How many logins kHeld keeps waiting now.
	size_t HeldLoginCount() const;

	// Sends any packet, or any bytes, to the client logged in as `uin`.
	bool SendRawPacket(uint32_t uin, uint32_t type, const std::string& payload);
	bool SendRawBytes(uint32_t uin, const std::string& bytes);

	// The legacy status packets, sent to the client logged in as `to`; they
	// change no stored presence. Descriptions are UTF-8 here and CP1250 on
	// the wire.
	bool SendLegacyStatus(uint32_t to, uint32_t uin, uint32_t status,
		const std::string& description);
	bool SendLegacyNotifyReply(uint32_t to, const std::vector<GGLegacyNotifyRecord>& records,
		const std::string& description = "");
	bool SendLegacyStatus60(uint32_t to, uint32_t uin, uint8_t status,
		const std::string& description);

	// The packet log: every well-framed packet either way, in order.
	std::vector<GGPacketRecord> Packets(const GGPacketFilter& filter = GGPacketFilter()) const;
	// The first record matching `filter`, waiting for it up to `timeout`.
	std::optional<GGPacketRecord> WaitForPacket(const GGPacketFilter& filter,
		Milliseconds timeout);
	// The serial of the newest record, for GGPacketFilter::after.
	uint64_t LastSerial() const;

	bool WaitForLogin(uint32_t uin, Milliseconds timeout);
	bool WaitForLogout(uint32_t uin, Milliseconds timeout);
	size_t ConnectionCount() const;
	bool WaitForConnectionCount(size_t count, Milliseconds timeout);

	// Log lines, numbered from 0 in the order written.
	std::vector<std::string> LogLines() const;
	size_t LogLineCount() const;
	// Waits for a line numbered `from` or later that contains `part`.
	bool WaitForLogLine(const std::string& part, Milliseconds timeout, size_t from = 0);

	void SetMessageHandler(MessageHandler handler);
	void SetLogHandler(LogHandler handler);

private:
	struct Account;
	struct Connection;
	struct StoredMessage;
	enum class CloseKind { kHard, kGraceful };
	using Clock = std::chrono::steady_clock;

	void _Run();
	void _CallMessageHandler(std::unique_lock<std::mutex>& lock);
	void _Wake();
	void _Accept();
	void _Read(Connection& connection);
	void _Flush(Connection& connection);
	void _FlushDirty();
	void _ExpireDeadlines(Clock::time_point now);
	int _NextTimeout(Clock::time_point now) const;
	void _Reap();
	void _SetWriteInterest(Connection& connection, bool wanted);

	void _HandlePacket(Connection& connection, uint32_t type, const std::string& payload);
	void _AnswerLogin(Connection& connection, const GGPacketFields& fields, bool gg8);
	void _HandleLogin(Connection& connection, const GGPacketFields& fields, bool gg8);
	void _HandleStatus(Connection& connection, const GGPacketFields& fields);
	void _HandleContactList(Connection& connection, uint32_t type,
		const GGPacketFields& fields);
	// `text` is the message's UTF-8 text, whatever packet carried it.
	void _HandleMessage(Connection& connection, const GGPacketFields& fields,
		const std::string& text);
	void _HandleTyping(Connection& connection, const GGPacketFields& fields);
	void _HandleUserlist100(Connection& connection, const GGPacketFields& fields);
	void _ListChanged(Account& account);
	std::string _MessagePacket(const Connection& recipient, uint32_t from, uint32_t seq,
		uint32_t time, const std::string& text, const std::string& xhtml) const;
	void _HandleUserlistRequest(Connection& connection, const GGPacketFields& fields);

	void _Queue(Connection& connection, const std::string& packet);
	void _QueueBytes(Connection& connection, const std::string& bytes);
	void _Record(const Connection& connection, bool fromServer, uint32_t type,
		const std::string& payload);
	void _Close(Connection& connection, CloseKind kind, const std::string& reason);
	void _EndSession(Connection& connection);
	void _ForgetContacts(Connection& connection);
	void _SetContacts(Connection& connection, const std::map<uint32_t, uint8_t>& contacts);
	void _PublishPresence(uint32_t uin);
	void _SendPresence(Connection& watcher, uint32_t uin, bool always);
	GGPresenceRecord _VisiblePresence(uint32_t uin, const Connection& watcher) const;
	uint32_t _Deliver(uint32_t from, uint32_t to, const std::string& text,
		const std::string& xhtml, uint32_t time, bool fromClient, uint32_t* _seq);
	void _DeliverOffline(Connection& connection, Account& account);
	Connection* _Session(uint32_t uin) const;
	Account* _FindAccount(uint32_t uin);
	const Account* _FindAccount(uint32_t uin) const;
	void _Log(const std::string& line);
	uint32_t _Now() const;

	GGServerConfig fConfig;

	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::thread fThread;
	std::thread::id fLoopThread;
	bool fRunning = false;
	bool fStopping = false;
	std::string fError;

	int fListenSocket = -1;
	int fEpoll = -1;
	int fWakeEvent = -1;
	uint16_t fPort = 0;
	uint32_t fAddress = 0;
	bool fAcceptPaused = false;
	GGLoginBehaviour fLoginBehaviour = GGLoginBehaviour::kNormal;
	struct HeldLogin {
		uint64_t connection;
		GGPacketFields fields;
		bool gg8;
	};
	std::vector<HeldLogin> fHeldLogins;
	Clock::time_point fAcceptResume;

	std::map<uint32_t, std::unique_ptr<Account>> fAccounts;
	std::unordered_map<uint64_t, std::unique_ptr<Connection>> fConnections;
	// Watched number -> connections whose contact list holds it.
	std::unordered_map<uint32_t, std::set<uint64_t>> fWatchers;
	std::set<uint64_t> fDirty;
	std::vector<uint64_t> fDead;
	uint64_t fNextConnection = 1;
	uint32_t fNextMessageSeq = 1;
	std::mt19937 fRandom;

	std::deque<GGPacketRecord> fPackets;
	uint64_t fNextSerial = 1;
	std::deque<std::string> fLogLines;
	size_t fLogLinesDropped = 0;

	MessageHandler fMessageHandler;
	LogHandler fLogHandler;
	struct HandledMessage {
		uint32_t from;
		uint32_t to;
		std::string text;
	};
	std::vector<HandledMessage> fHandledMessages;
	bool fHandlerRunning = false;
};
