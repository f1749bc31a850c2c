// Hostile and broken clients on raw sockets while two libgadu users keep
// chatting: each bad connection is closed with one log line, and the chat
// goes on undisturbed.

#include "GGServerFixture.h"

#include <GGPacketCodec.h>
#include <GGWire.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>


namespace {

// A plain TCP client that speaks bytes, not GG.
class RawClient {
public:
	~RawClient()
	{
		if (fFd >= 0)
			close(fFd);
	}

	bool Connect(uint16_t port)
	{
		fFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_port = htons(port);
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// connect() is skipped when socket() failed. When connect() itself fails, the descriptor
		// stays in fFd and the destructor closes it.
		return fFd >= 0
			&& connect(fFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
	}

	// Sends what it can; a server that already hung up makes this fail,
	// which the cases allow.
	void Send(const std::string& bytes)
	{
		size_t offset = 0;
		while (offset < bytes.size()) {
			// send() may take only part of the bytes, so `offset` moves on by what went out.
			// Without MSG_NOSIGNAL, writing to a connection that the server has closed would raise
			// SIGPIPE and end the test process.
			ssize_t sent = send(fFd, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
			if (sent <= 0)
				return;
			offset += size_t(sent);
		}
	}

	// Tells the server that no more bytes will come, while this side can still read and see it
	// close.
	void ShutdownWrite() { shutdown(fFd, SHUT_WR); }

	// `count` is the total that `bytes` should hold, so a caller can go on filling the same
	// string: LogIn asks for 8 bytes, then for 8 plus the body's length. The deadline covers the
	// whole call, and after a failure the string keeps what was read.
	bool Read(std::string& bytes, size_t count, std::chrono::milliseconds timeout)
	{
		auto deadline = std::chrono::steady_clock::now() + timeout;
		while (bytes.size() < count) {
			if (!_WaitReadable(deadline))
				return false;
			char buffer[4096];
			// Asks for no more than is missing, so the start of a following packet stays in the
			// socket.
			ssize_t got = recv(fFd, buffer, std::min(sizeof(buffer), count - bytes.size()), 0);
			if (got <= 0)
				return false;
			bytes.append(buffer, size_t(got));
		}
		return true;
	}

	// Reads the welcome and logs in as `uin`.
	bool LogIn(uint32_t uin, const std::string& password)
	{
		std::string welcome;
		if (!Read(welcome, 12, kTimeout) || gg_load_u32(welcome.data()) != kGGWelcome)
			return false;
		uint32_t seed = gg_load_u32(welcome.data() + 8);
		std::string number = gg_make_protobuf_uin(uin, 1);
		std::string hash = gg_login_hash(password, seed);
		// Protobuf fields written by hand: a tag byte, a length byte, then the data. 0x14 is 20,
		// so the hash must be 20 bytes long. The last field is a fixed four-byte value and has no
		// length; its zeros are why the string is given a size.
		std::string login = "\x12" + std::string(1, char(number.size())) + number
			+ "\x1a\x14" + hash + "\x45" + std::string("\x02\0\0\0", 4);
		Send(gg_make_packet(kGGLogin105, login));
		std::string reply;
		return Read(reply, 8, kTimeout) && gg_load_u32(reply.data()) == kGGLogin110Ok
			&& Read(reply, 8 + gg_load_u32(reply.data() + 4), kTimeout);
	}

	// True once the server has closed the connection (EOF or reset);
	// anything it sends first is read and dropped.
	bool WaitForClose(std::chrono::milliseconds timeout)
	{
		// Incoming data does not extend the deadline. For the client that never reads, the backlog
		// is drained here before the close can be seen.
		auto deadline = std::chrono::steady_clock::now() + timeout;
		while (_WaitReadable(deadline)) {
			char buffer[65536];
			ssize_t got = recv(fFd, buffer, sizeof(buffer), 0);
			if (got <= 0)
				return true;
		}
		return false;
	}

private:
	bool _WaitReadable(std::chrono::steady_clock::time_point deadline)
	{
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		// A negative timeout would make poll() wait without end.
		if (left <= 0)
			return false;
		pollfd descriptor = { fFd, POLLIN, 0 };
		// poll() also returns 1 for a hang-up or an error, which the recv() that follows then
		// reports.
		return poll(&descriptor, 1, int(left)) == 1;
	}

	int fFd = -1;
};


// Alice and Bob trade messages on their own thread until told to stop.
class Chat {
public:
	// Keeps references, so both clients must outlive this object. The chat thread uses them from
	// Start() until Stop() returns.
	Chat(GGTestClient& alice, GGTestClient& bob) : fAlice(alice), fBob(bob) {}

	// Matters when a fatal check leaves the test early: destroying a std::thread that is still
	// joinable terminates the program.
	~Chat() { Stop(); }

	void Start() { fThread = std::thread(&Chat::_Run, this); }

	void Stop()
	{
		// The flag is looked at between round trips, so join() may have to wait for the one in
		// progress. A second call, as from the destructor, finds nothing to join.
		fStop = true;
		if (fThread.joinable())
			fThread.join();
	}

	int RoundTrips() const { return fRoundTrips; }
	// A plain string that the chat thread writes, so read it only after Stop(); the atomic round
	// trip count can be read at any time.
	const std::string& Failure() const { return fFailure; }

private:
	bool _Exchange(GGTestClient& from, GGTestClient& to, uin_t recipient, uin_t sender,
		const std::string& text)
	{
		if (gg_send_message(from.Session(), GG_CLASS_CHAT, recipient,
				reinterpret_cast<const unsigned char*>(text.c_str())) < 0) {
			fFailure = "send failed";
			return false;
		}
		GGEvent event = to.WaitForEvent(GG_EVENT_MSG, kTimeout);
		if (!event || event->event.msg.sender != sender
			|| reinterpret_cast<const char*>(event->event.msg.message) != text) {
			fFailure = "message " + text + " did not arrive intact";
			return false;
		}
		return true;
	}

	void _Run()
	{
		// Both texts carry the round's number, so a lost or repeated message shows up as a
		// mismatch. The first failure ends the thread, and a round counts only when both
		// directions worked.
		for (int i = 0; !fStop; i++) {
			std::string number = std::to_string(i);
			if (!_Exchange(fAlice, fBob, kBob, kAlice, "Pytanie " + kPolishCp1250 + number)
				|| !_Exchange(fBob, fAlice, kAlice, kBob, "Odpowied\x9f " + number)) {
				return;
			}
			fRoundTrips++;
		}
	}

	GGTestClient& fAlice;
	GGTestClient& fBob;
	std::thread fThread;
	std::atomic<bool> fStop = false;
	std::atomic<int> fRoundTrips = 0;
	std::string fFailure;
};


struct BadClient {
	const char* name;
	std::function<void(RawClient&, GGTestServer&)> act;
	const char* logLine;
};


std::string
Garbage(size_t size, unsigned seed)
{
	// A fixed seed gives the same bytes on each run, so a failure can be repeated.
	std::mt19937 random(seed);
	std::string bytes(size, '\0');
	for (char& byte : bytes)
		byte = char(random());
	return bytes;
}


// Makes a header alone, so that the announced length can differ from what is sent after it.
std::string
Header(uint32_t type, uint32_t length)
{
	std::string header;
	gg_append_u32(header, type);
	gg_append_u32(header, length);
	return header;
}


const BadClient kBadClients[] = {
	{ "Garbage",
		[](RawClient& raw, GGTestServer&) { raw.Send(Garbage(4096, 7)); },
		"conn " },
	{ "TruncatedHeader",
		[](RawClient& raw, GGTestServer&) {
			// Five bytes of an eight-byte header.
			raw.Send(std::string("\x83\0\0\0\x10", 5));
			raw.ShutdownWrite();
		},
		"in the middle of a packet" },
	{ "OversizedPacket",
		[](RawClient& raw, GGTestServer&) {
			raw.Send(Header(kGGLogin105, 70000) + std::string(70000, 'x'));
		},
		"70000 bytes announced, over the limit" },
	{ "TruncatedPayload",
		[](RawClient& raw, GGTestServer&) {
			// Half of the announced payload: 8 header bytes and 50 of the 100 make the 58 unread
			// bytes in the log line.
			raw.Send(Header(kGGLogin105, 100) + std::string(50, '\x08'));
			raw.ShutdownWrite();
		},
		"in the middle of a packet (58 bytes unread)" },
	{ "LoginThatDoesNotUnpack",
		[](RawClient& raw, GGTestServer&) {
			raw.Send(gg_make_packet(kGGLogin105, "\xff\xff\xff"));
		},
		"malformed GG_LOGIN105" },
	{ "LoginWithABadNumber",
		[](RawClient& raw, GGTestServer&) {
			// The field's length, 5, covers 01, 03 and "12a", so the field itself is complete, but
			// the letter spoils the number. The literal is split because the hex escape \x03 would
			// otherwise take in the characters after it.
			raw.Send(gg_make_packet(kGGLogin105, "\x12\x05\x01\x03" "12a"));
		},
		"without a valid number" },
	{ "PacketBeforeLogin",
		[](RawClient& raw, GGTestServer&) { raw.Send(gg_make_packet(kGGPing, "")); },
		"GG_PING (0x08) before login" },
	{ "NoLoginAtAll",
		[](RawClient&, GGTestServer&) {},
		"no login within" },
	{ "ShortStatusAfterLogin",
		[](RawClient& raw, GGTestServer&) {
			// Carol's account is used because Alice and Bob are chatting. A fatal check leaves
			// only the lambda, so the test still goes on to its checks for the close and the log
			// line.
			ASSERT_TRUE(raw.LogIn(kCarol, "trzecie"));
			raw.Send(gg_make_packet(kGGNewStatus80, std::string("\x02\0\0\0", 4)));
		},
		"malformed GG_NEW_STATUS80" },
	{ "GarbageAfterLogin",
		[](RawClient& raw, GGTestServer&) {
			ASSERT_TRUE(raw.LogIn(kCarol, "trzecie"));
			raw.Send(Garbage(8192, 11));
		},
		"(2222222): " },
	{ "NeverReads",
		[](RawClient& raw, GGTestServer& server) {
			ASSERT_TRUE(raw.LogIn(kCarol, "trzecie"));
			// Long messages pile up until the server gives up on Carol.
			std::string text(60000, 'z');
			// Normally ends when the server drops Carol; the count of 1000 only keeps the loop
			// finite if it does not.
			for (int i = 0; i < 1000 && server.IsOnline(kCarol); i++)
				server.SendMessage(kAlice, kCarol, text);
		},
		"not reading" },
};


class GGServerRobustnessTest : public GGServerTest {
protected:
	GGServerRobustnessTest() : GGServerTest(Config()) {}

	static GGServerConfig Config()
	{
		GGServerConfig config;
		// Must be shorter than kTimeout, or WaitForClose would give up before the client that
		// never logs in is closed. The good logins have to finish within it too.
		config.loginTimeoutMilliseconds = 500;
		config.outputLimit = 1u << 20;
		return config;
	}
};


TEST_F(GGServerRobustnessTest, BadClients_AreClosedWhileOthersKeepChatting)
{
	GGTestClient alice;
	ASSERT_TRUE(LogIn(alice, kAlice));
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	Chat chat(alice, bob);
	chat.Start();

	for (const BadClient& bad : kBadClients) {
		SCOPED_TRACE(bad.name);
		// Counted before connecting, so that the search below starts at new lines. Two cases
		// expect "in the middle of a packet", and the second could otherwise match the first one's
		// line.
		size_t logLines = server.LogLineCount();
		int roundTrips = chat.RoundTrips();
		RawClient raw;
		ASSERT_TRUE(raw.Connect(server.Port()));
		bad.act(raw, server);
		EXPECT_TRUE(raw.WaitForClose(kTimeout));
		EXPECT_TRUE(server.WaitForLogLine(bad.logLine, kTimeout, logLines));
		// The chat makes progress beside each bad client.
		EXPECT_TRUE(server.WaitForPacket({ .uin = kBob, .type = kGGSendMessage110,
			.after = server.LastSerial() }, kTimeout));
		// Equality is allowed: the wait above proves a new message from Bob, but Alice may not
		// have received it yet, and the round counts only then.
		EXPECT_GE(chat.RoundTrips(), roundTrips);
	}

	chat.Stop();
	EXPECT_EQ(chat.Failure(), "");
	EXPECT_GT(chat.RoundTrips(), 0);
	EXPECT_TRUE(alice.IsConnected());
	EXPECT_TRUE(bob.IsConnected());
	// Only Alice and Bob may remain; the wait gives the server time to let go of the last bad
	// client.
	EXPECT_TRUE(server.WaitForConnectionCount(2, kTimeout));
	EXPECT_TRUE(server.IsRunning());
}

}	// namespace
