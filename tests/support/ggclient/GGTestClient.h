#pragma once

// GGTestClient: one real libgadu session, logged in synchronously to a GG
// server on loopback (normally a GGTestServer), for tests that need a GG
// client at the other end. It owns the session and frees it when destroyed.
// Not thread-safe: one thread at a time uses it, like a libgadu session.
//
// Events are read the way a careful synchronous client does it: wait on the
// session's descriptor for what `check` asks, with a deadline, and only then
// call gg_watch_fd(), so a wait never blocks past its timeout as long as the
// server sends no packet that libgadu turns into nothing.

#include <libgadu.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GGEventDeleter {
	void operator()(gg_event* event) const { gg_event_free(event); }
};
using GGEvent = std::unique_ptr<gg_event, GGEventDeleter>;

struct GGTestLogin {
	uint32_t uin = 0;
	std::string password;
	int status = GG_STATUS_AVAIL;
	// Given to libgadu as it stands: CP1250 bytes in a CP1250 session.
	std::string description;
	gg_encoding_t encoding = GG_ENCODING_CP1250;
	// 0: libgadu's default (GG 10, 0x40); 0x2e speaks the GG 8 packets.
	int protocol = 0;
};

class GGTestClient {
public:
	using Milliseconds = std::chrono::milliseconds;

	GGTestClient();
	~GGTestClient();

	GGTestClient(const GGTestClient&) = delete;
	GGTestClient& operator=(const GGTestClient&) = delete;

	// gg_login() to 127.0.0.1:port, no hub, no TLS. False when libgadu
	// returns no session; LoginErrno() then holds its errno.
	[[nodiscard]] bool Login(uint16_t port, const GGTestLogin& login);
	int LoginErrno() const { return fLoginErrno; }
	// gg_logoff() and gg_free_session(); the server sees the socket close.
	void Logout();

	gg_session* Session() const { return fSession; }
	bool IsConnected() const { return fSession != nullptr && !fLost; }
	// gg_watch_fd() has returned no event: the connection is gone.
	bool IsLost() const { return fLost; }

	// The next event of any type; null on time-out or a lost connection.
	GGEvent NextEvent(Milliseconds timeout);
	// The next event of `type`; events of other types before it are freed
	// and their types noted in SkippedTypes().
	GGEvent WaitForEvent(int type, Milliseconds timeout);
	// True once gg_watch_fd() reports the connection lost within `timeout`;
	// events before that are skipped.
	bool WaitForConnectionLost(Milliseconds timeout);
	const std::vector<int>& SkippedTypes() const { return fSkipped; }

private:
	gg_session* fSession = nullptr;
	bool fLost = false;
	int fLoginErrno = 0;
	std::vector<int> fSkipped;
};
