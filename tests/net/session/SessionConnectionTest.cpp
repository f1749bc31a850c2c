// The connection thread against the GG test server: each connection setting
// reaches the server, the keep-alive runs on its clock, Logout from another
// thread comes back at once, libgadu's packet dumps (message texts) reach
// the traces only when asked for and never with the password, and no
// behaviour of a hostile server can hang the program: Logout and Quit come
// back within the bound, the session lock stays takeable, and a login that
// gets no answer ends as "Login failed".

#include "SessionFixture.h"

#include <GGPacketCodec.h>

#include "net/TraceFilter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// Logout, Quit and taking the session lock must be this quick, whatever the
// server does.
constexpr auto kPromptly = std::chrono::milliseconds(1000);
// The login time-out the hostile tests use.
constexpr bigtime_t kTestLoginTimeout = 1500;

class SessionConnectionTest : public SessionTest {
protected:
	// How long `action` takes, run on a thread of its own (as the main
	// window's would be), bounded so that a hang fails instead of blocking.
	static std::chrono::milliseconds TimeOnAnotherThread(const std::function<void()>& action)
	{
		std::atomic<bool> done{false};
		auto start = Clock::now();
		std::thread thread([&] {
			action();
			done.store(true);
		});
		// A hang is a failure, not a test that never ends: give it 20 s.
		while (!done.load() && Clock::now() - start < std::chrono::seconds(20))
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
		if (!done.load()) {
			ADD_FAILURE() << "still waiting after " << took.count() << " ms";
			thread.detach();
			return took;
		}
		thread.join();
		return took;
	}

	// Another thread can take the session lock now, without waiting long.
	::testing::AssertionResult SessionLockIsFree()
	{
		status_t result = B_ERROR;
		auto took = TimeOnAnotherThread([&] {
			result = network->SessionLock()->LockWithTimeout(500000);
			if (result == B_OK)
				network->SessionLock()->Unlock();
		});
		if (result != B_OK)
			return ::testing::AssertionFailure() << "the session lock stayed taken";
		return ::testing::AssertionSuccess() << took.count() << " ms";
	}

	// Everything written to standard error while `action` runs, libgadu's
	// own debug output included.
	static std::string TracesOf(const std::function<void()>& action)
	{
		char path[] = "/tmp/owltalk-stderr-XXXXXX";
		int file = mkstemp(path);
		if (file < 0) {
			ADD_FAILURE() << "no file for the traces";
			return "";
		}
		fflush(stderr);
		int saved = dup(STDERR_FILENO);
		dup2(file, STDERR_FILENO);
		action();
		fflush(stderr);
		dup2(saved, STDERR_FILENO);
		close(saved);
		close(file);
		std::ifstream in(path);
		std::stringstream text;
		text << in.rdbuf();
		unlink(path);
		return text.str();
	}

	static bool IsDumpLine(const std::string& line)
	{
		return line.size() >= 72 && line[4] == ':' && line[5] == ' ';
	}

	// The hex dump lines that follow the first line holding `header`.
	static std::vector<std::string> DumpAfter(const std::string& traces, const char* header)
	{
		std::vector<std::string> lines;
		std::istringstream in(traces);
		std::string line;
		bool found = false;
		while (std::getline(in, line)) {
			if (!found) {
				found = line.find(header) != std::string::npos;
				continue;
			}
			if (!IsDumpLine(line))
				break;
			lines.push_back(line);
		}
		return lines;
	}

	// A clock for the keep-alive that the test moves itself.
	std::atomic<time_t> now{1800000000};
};


TEST_F(SessionConnectionTest, GG8Protocol_LogsInWithTheGG8ClientsLogin)
{
	profile.SetProtocol(Profile::kProtocolGG8);
	ASSERT_TRUE(Connect());
	std::optional<GGPacketRecord> login = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGLogin80 }, kTimeout);
	ASSERT_TRUE(login);
	EXPECT_EQ(login->fields.client, "Gadu-Gadu Client build 8.0.0.10102");
	EXPECT_EQ(login->fields.status, uint32_t(GG_STATUS_AVAIL));
	EXPECT_TRUE(server.Packets({ .uin = kAlice, .type = kGGLogin105 }).empty());
}


TEST_F(SessionConnectionTest, PortAndHost_ChooseTheServer)
{
	// A second server: the port decides which one is reached.
	GGTestServer other;
	other.SetLogHandler(nullptr);
	other.AddAccount(kAlice, "secret");
	ASSERT_TRUE(other.Start());
	profile.SetServerPort(other.Port());
	MakeNetwork();
	network->Login();
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
	EXPECT_TRUE(other.WaitForLogin(kAlice, kTimeout));
	EXPECT_FALSE(server.IsOnline(kAlice));
	QuitNetwork();

	// A host name instead of an address is resolved by libgadu.
	owner.reports.Clear();
	profile.SetServerHost("localhost");
	profile.SetServerPort(server.Port());
	ASSERT_TRUE(Connect());
	EXPECT_TRUE(server.IsOnline(kAlice));
}


TEST_F(SessionConnectionTest, TlsRequiredAgainstAPlainServer_EndsAsLoginFailed)
{
	profile.SetTLSMode(Profile::kTLSRequired);
	MakeNetwork();
	network->SetLoginTimeout(kTestLoginTimeout);
	network->Login();
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Login failed: TLS required or failed"));
	EXPECT_FALSE(server.IsOnline(kAlice));
}


struct UnreachableServer {
	const char* name;
	const char* host;
	// A port nobody listens on, or the test server's.
	bool closedPort;
	const char* line;
};

class SessionUnreachableTest : public SessionConnectionTest,
	public ::testing::WithParamInterface<UnreachableServer> {};


TEST_P(SessionUnreachableTest, Login_SaysWhyItFailed)
{
	const UnreachableServer& unreachable = GetParam();
	uint16_t port = server.Port();
	if (unreachable.closedPort) {
		// A port that was just free: bound and closed again.
		GGTestServer closed;
		closed.SetLogHandler(nullptr);
		ASSERT_TRUE(closed.Start());
		port = closed.Port();
		closed.Stop();
	}
	profile.SetServerHost(unreachable.host);
	profile.SetServerPort(port);
	MakeNetwork();
	network->SetLoginTimeout(kTestLoginTimeout * 4);
	network->Login();
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, unreachable.line));
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_STATUS, 2));
	EXPECT_EQ(network->State(), Network::kOffline);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
}


INSTANTIATE_TEST_SUITE_P(Servers, SessionUnreachableTest, ::testing::Values(
	UnreachableServer{ "ClosedPort", "127.0.0.1", true,
		"Login failed: connection refused or unreachable" },
	// .invalid is never a real name (RFC 2606).
	UnreachableServer{ "UnknownName", "no-such-server.invalid", false,
		"Login failed: server name not found" }),
	[](const ::testing::TestParamInfo<UnreachableServer>& info) { return info.param.name; });


TEST_F(SessionConnectionTest, KeepAlive_PingsAtLoginAndAMinuteLater)
{
	MakeNetwork();
	// The clock outlives the test body: the connection thread reads it until
	// the controller quits in TearDown. Time passes on both clocks alike: no
	// jump.
	network->SetClock([this] { return now.load(); });
	network->SetSteadyClock([this] { return static_cast<bigtime_t>(now.load()) * 1000000; });
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing }, kTimeout));
	uint64_t first = server.LastSerial();

	now += 59;
	network->WakeConnection();
	EXPECT_FALSE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing, .after = first },
		kQuietPeriod));
	now += 1;
	network->WakeConnection();
	EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing, .after = first },
		kTimeout));
	EXPECT_EQ(server.Packets({ .uin = kAlice, .type = kGGPing }).size(), 2u);
}


TEST_F(SessionConnectionTest, LogoutFromAnotherThread_ReturnsWhileTheThreadWaits)
{
	ASSERT_TRUE(Connect());
	auto took = TimeOnAnotherThread([&] { network->Logout(); });
	EXPECT_LT(took, kPromptly);
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_TRUE(server.WaitForLogout(kAlice, kTimeout));
}


TEST_F(SessionConnectionTest, FullOwnerQueue_NeverHoldsUpLoginOrLogout)
{
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	// The owner is busy (its looper held) and its queue is over capacity.
	BMessenger target = owner.ReportTarget();
	ASSERT_TRUE(target.LockTarget());
	BMessage filler('fill');
	for (int i = 0; i < 300; i++)
		target.SendMessageNoWait(&filler);
	EXPECT_LT(TimeOnAnotherThread([&] { network->Logout(); }), kPromptly);
	EXPECT_LT(TimeOnAnotherThread([&] { network->Login(); }), kPromptly);
	BLooper* looper = nullptr;
	target.Target(&looper);
	ASSERT_NE(looper, nullptr);
	looper->Unlock();
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
}


// Everything written to standard error, by the program and by libgadu, goes
// to a file while one lives.
class StderrCapture {
public:
	StderrCapture()
	{
		fFile = mkstemp(fPath);
		fflush(stderr);
		fSaved = dup(STDERR_FILENO);
		if (fFile >= 0)
			dup2(fFile, STDERR_FILENO);
	}
	~StderrCapture()
	{
		Stop();
		unlink(fPath);
	}
	// Puts the real standard error back; answers what was written.
	std::string Stop()
	{
		if (fSaved >= 0) {
			fflush(stderr);
			dup2(fSaved, STDERR_FILENO);
			close(fSaved);
			fSaved = -1;
			close(fFile);
		}
		std::ifstream in(fPath);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

private:
	char fPath[32] = "/tmp/owltalk-stderr-XXXXXX";
	int fFile = -1;
	int fSaved = -1;
};


// The bytes of libgadu's hex dump lines ("0010:  33 32 31 10 ... 321."),
// joined, so that a text cut across two lines is found all the same.
std::string DumpedBytes(const std::string& written)
{
	std::string bytes;
	std::istringstream lines(written);
	std::string line;
	auto isHex = [&](size_t at) {
		return at < line.size() && isxdigit(static_cast<unsigned char>(line[at]));
	};
	while (std::getline(lines, line)) {
		if (line.size() < 7 || !isHex(0) || !isHex(1) || !isHex(2) || !isHex(3)
			|| line.compare(4, 3, ":  ") != 0)
			continue;
		for (size_t i = 7; i < 7 + 16 * 3 && isHex(i) && isHex(i + 1); i += 3)
			bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
	}
	return bytes;
}


std::string Hex(const std::string& text)
{
	std::string hex;
	char byte[4];
	for (unsigned char c : text) {
		snprintf(byte, sizeof(byte), "%02x ", c);
		hex += byte;
	}
	hex.pop_back();
	return hex;
}


class SessionTracesTest : public SessionConnectionTest {
protected:
	void TearDown() override
	{
		SessionConnectionTest::TearDown();
		SetLibgaduDebug(false);
	}

	// One line each way: to Bob and from him.
	::testing::AssertionResult Converse(const char* out, const char* in)
	{
		uint64_t before = server.LastSerial();
		// As a window sends it: SendMsg is the controller's thread's.
		BMessage send(SEND_MESSAGE);
		send.AddInt32("who", static_cast<int32>(kBob));
		send.AddString("msg", out);
		if (network->PostMessage(&send) != B_OK)
			return ::testing::AssertionFailure() << "the controller takes no message";
		if (!server.WaitForPacket({ .uin = kAlice, .type = kGGSendMessage110, .after = before },
				kTimeout))
			return ::testing::AssertionFailure() << "the server got no message";
		size_t shown = 0;
		for (const RecordingOwner::Made& window : owner.Windows())
			shown += window.log->Count(SHOW_MESSAGE);
		server.SendMessage(kBob, kAlice, in);
		if (!owner.WaitForWindows(1)
			|| !owner.Windows()[0].log->WaitForCount(SHOW_MESSAGE, shown + 1))
			return ::testing::AssertionFailure() << "the message was not shown";
		return ::testing::AssertionSuccess();
	}

	static constexpr const char* kPassword = "Tajne-Haslo-8472";
	static constexpr const char* kOut = "Spotkajmy sie o siodmej";
	static constexpr const char* kIn = "Dobrze, bede przed kinem";
};


// By default standard error holds the program's own trace lines only:
// no message text, plain or in hex, nothing of libgadu's.
TEST_F(SessionTracesTest, WithoutDebug_NoMessageTextAndNoPacketDump)
{
	server.AddAccount(kAlice, kPassword);
	profile.SetPassword(kPassword);
	SetLibgaduDebug(false);
	StderrCapture capture;
	bool connected = static_cast<bool>(Connect());
	bool conversed = connected && Converse(kOut, kIn);
	network->Logout();
	QuitNetwork();
	std::string written = capture.Stop();
	ASSERT_TRUE(connected);
	ASSERT_TRUE(conversed);

	EXPECT_NE(written.find("Network::Login("), std::string::npos);
	EXPECT_NE(written.find("NetworkHandler::Run()"), std::string::npos);
	for (const char* text : { kOut, kIn, kPassword }) {
		EXPECT_EQ(written.find(text), std::string::npos) << text;
		EXPECT_EQ(written.find(Hex(text).substr(0, 23)), std::string::npos) << text;
	}
	EXPECT_EQ(DumpedBytes(written), "");
	EXPECT_EQ(written.find("gg_"), std::string::npos);
}


// Asked for, the dumps are there, each message in them, and the password
// still is not. Turned on at start (as --debug does) or from the debug
// window (a message to the controller) during the session, and off again.
TEST_F(SessionTracesTest, WithDebug_PacketDumpsWithoutThePassword)
{
	server.AddAccount(kAlice, kPassword);
	profile.SetPassword(kPassword);
	SetLibgaduDebug(true);
	StderrCapture capture;
	bool connected = static_cast<bool>(Connect());
	bool conversed = connected && Converse(kOut, kIn);
	network->Logout();
	QuitNetwork();
	std::string written = capture.Stop();
	ASSERT_TRUE(connected);
	ASSERT_TRUE(conversed);

	EXPECT_NE(written.find("gg_login"), std::string::npos);
	EXPECT_NE(written.find("Network::Login("), std::string::npos);
	std::string dumped = DumpedBytes(written);
	EXPECT_NE(dumped.find(kOut), std::string::npos);
	EXPECT_NE(dumped.find(kIn), std::string::npos);
	EXPECT_EQ(written.find(kPassword), std::string::npos);
}


TEST_F(SessionTracesTest, DebugTurnedOnAndOffDuringTheSession_DumpsOnlyMeanwhile)
{
	const char* whileOn = "Tylko ta jest widoczna";
	const char* whileOnBack = "Ta rowniez widoczna";
	SetLibgaduDebug(false);
	StderrCapture capture;
	bool connected = static_cast<bool>(Connect());
	bool before = connected && Converse(kOut, kIn);

	auto turn = [&](bool on) {
		BMessage toggle(SET_PROTOCOL_DEBUG);
		toggle.AddBool("on", on);
		BMessenger(network).SendMessage(&toggle);
		return Eventually([&] { return LibgaduDebug() == on; });
	};
	bool turnedOn = before && turn(true);
	bool meanwhile = turnedOn && Converse(whileOn, whileOnBack);
	bool turnedOff = meanwhile && turn(false);
	bool after = turnedOff && Converse("Znowu prywatnie", "I tutaj tez");
	network->Logout();
	QuitNetwork();
	std::string written = capture.Stop();
	ASSERT_TRUE(after);

	std::string dumped = DumpedBytes(written);
	EXPECT_NE(dumped.find(whileOn), std::string::npos);
	EXPECT_NE(dumped.find(whileOnBack), std::string::npos);
	for (const char* text : { kOut, kIn, "Znowu prywatnie", "I tutaj tez" }) {
		EXPECT_EQ(written.find(text), std::string::npos) << text;
		EXPECT_EQ(dumped.find(text), std::string::npos) << text;
	}
}


// Each protocol's login: the packet with the hash, where its hash field
// lies in the packet, and whether a line of text shows the hash too.
struct LoginTraceCase {
	const char* name;
	int32 protocol;
	uint32_t loginType;
	size_t hashOffset;
	size_t hashField;
	bool hashLine;
};

class SessionLoginTraceTest : public SessionConnectionTest,
	public ::testing::WithParamInterface<LoginTraceCase> {
};


TEST_P(SessionLoginTraceTest, Traces_LoseTheLoginHashButNotTheLettersOfAShortPassword)
{
	const LoginTraceCase& test = GetParam();
	// A letter found all over libgadu's lines ("packet", "partial").
	server.AddAccount(kAlice, "a");
	profile.SetPassword("a");
	profile.SetProtocol(test.protocol);
	uint64_t before = server.LastSerial();
	bool connected = false;
	// libgadu's lines, dumps included, are written only when asked for.
	SetLibgaduDebug(true);
	std::string written = TracesOf([&] {
		connected = static_cast<bool>(Connect());
		network->Logout();
		QuitNetwork();
	});
	SetLibgaduDebug(false);
	ASSERT_TRUE(connected);
	std::optional<GGPacketRecord> login = server.WaitForPacket(
		{ .uin = kAlice, .type = int64_t(test.loginType), .after = before }, kTimeout);
	ASSERT_TRUE(login);

	// Ordinary words stay whole, in text and in dumps alike.
	for (const char* word : {"gg_recv_packet", "GG_STATE_READING_REPLY", "partial write",
			"payload"})
		EXPECT_NE(written.find(word), std::string::npos) << word;
	// No line of text lost a word (the dumps and the hash line follow).
	std::istringstream lines(written);
	for (std::string line; std::getline(lines, line);) {
		if (!IsDumpLine(line) && line.find("--> SHA1 hash") == std::string::npos) {
			EXPECT_EQ(line.find("********"), std::string::npos) << line;
		}
	}

	// The login packet's dump: its hash field masked, in both columns,
	// and everything else in it as sent (its "avatar", "Gadu-Gadu" too).
	char header[64];
	std::snprintf(header, sizeof(header), "gg_send_packet(type=0x%02x,", test.loginType);
	std::vector<std::string> dump = DumpAfter(written, header);
	std::string sent = std::string(8, '\0') + login->payload;
	ASSERT_EQ(dump.size(), (sent.size() + 15) / 16);
	for (size_t at = 8; at < sent.size(); at++) {
		const std::string& line = dump[at / 16];
		std::string hex = line.substr(7 + 3 * (at % 16), 2);
		char character = line[56 + at % 16];
		bool secret = at >= test.hashOffset && at < test.hashOffset + test.hashField;
		if (secret) {
			EXPECT_EQ(hex, "**") << "byte " << at;
			EXPECT_EQ(character, '*') << "byte " << at;
		} else {
			unsigned char byte = static_cast<unsigned char>(sent[at]);
			char expected[3];
			std::snprintf(expected, sizeof(expected), "%02x", byte);
			EXPECT_EQ(hex, expected) << "byte " << at;
			EXPECT_EQ(character, byte < 32 || byte > 126 ? '.' : char(byte)) << "byte " << at;
		}
	}
	// The hash the server got is where the masked bytes are.
	EXPECT_EQ(sent.substr(test.hashOffset, login->fields.hash.size()),
		login->fields.hash);

	// GG 8.0's "challenge ... hash" line keeps the challenge only.
	size_t hashLine = written.find("--> SHA1 hash: ");
	EXPECT_EQ(hashLine != std::string::npos, test.hashLine);
	if (hashLine != std::string::npos) {
		EXPECT_EQ(written.substr(hashLine + 15, 41), std::string(40, '*') + "\n");
	}
}


INSTANTIATE_TEST_SUITE_P(Protocols, SessionLoginTraceTest, ::testing::Values(
	LoginTraceCase{"GG10", Profile::kProtocolGG10, kGGLogin105, 25, 20, false},
	LoginTraceCase{"GG8", Profile::kProtocolGG8, kGGLogin80, 15, 64, true}),
	[](const ::testing::TestParamInfo<LoginTraceCase>& info) { return info.param.name; });


// --- Hostile servers ----------------------------------------------------------

struct HostileLogin {
	const char* name;
	GGLoginBehaviour behaviour;
	// What the connection line says after "Login failed: ".
	const char* reason;
};

class SessionHostileLoginTest : public SessionConnectionTest,
	public ::testing::WithParamInterface<HostileLogin> {};


TEST_P(SessionHostileLoginTest, Login_EndsAsLoginFailedInBoundedTime)
{
	server.SetLoginBehaviour(GetParam().behaviour);
	MakeNetwork();
	network->SetLoginTimeout(kTestLoginTimeout);
	auto start = Clock::now();
	network->Login();
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		std::string("Login failed: ") + GetParam().reason));
	EXPECT_LT(Clock::now() - start,
		std::chrono::milliseconds(kTestLoginTimeout) + std::chrono::seconds(1));
	ASSERT_TRUE(owner.reports.WaitForCount(UPDATE_STATUS, 2));
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	EXPECT_EQ(network->Session(), nullptr);
}


TEST_P(SessionHostileLoginTest, LogoutAndQuitDuringTheLogin_ComeBackPromptly)
{
	server.SetLoginBehaviour(GetParam().behaviour);
	MakeNetwork();
	// Long enough that the login is still under way when it is given up.
	network->SetLoginTimeout(30000);
	network->Login();
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connecting…"));
	EXPECT_TRUE(SessionLockIsFree());
	EXPECT_LT(TimeOnAnotherThread([&] { network->Logout(); }), kPromptly);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);

	// And once more with Quit, which ends the controller. The logout has
	// posted all it says by now.
	owner.reports.Clear();
	network->Login();
	ASSERT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connecting…"));
	Network* quitting = network;
	network = nullptr;
	EXPECT_LT(TimeOnAnotherThread([&] {
		owner.Serve(nullptr);
		quitting->GotWindow(nullptr);
		quitting->Quit();
	}), kPromptly);
}


INSTANTIATE_TEST_SUITE_P(Behaviours, SessionHostileLoginTest, ::testing::Values(
	HostileLogin{ "NeverAnswers", GGLoginBehaviour::kSilent,
		"no answer within the time limit" },
	HostileLogin{ "SilentAfterWelcome", GGLoginBehaviour::kSilentAfterWelcome,
		"no answer within the time limit" },
	HostileLogin{ "StopsInsideTheReply", GGLoginBehaviour::kPartialReply,
		"no answer within the time limit" },
	HostileLogin{ "Garbage", GGLoginBehaviour::kGarbage,
		"the server's answer was not understood" },
	HostileLogin{ "ClosesOnAccept", GGLoginBehaviour::kCloseOnAccept,
		"the server closed the connection" },
	HostileLogin{ "ClosesOnLogin", GGLoginBehaviour::kCloseOnLogin,
		"the server closed the connection after the login (it may need the GG 8 setting)" }),
	[](const ::testing::TestParamInfo<HostileLogin>& info) { return info.param.name; });


TEST_F(SessionConnectionTest, SilenceInsideAPacket_LeavesLogoutAndTheLockFree)
{
	ASSERT_TRUE(Connect());
	std::string packet = gg_make_status80({ kBob, GG_STATUS_AVAIL, "opis" });
	ASSERT_TRUE(server.SendRawBytes(kAlice, packet.substr(0, 12)));
	// The thread has read the piece and waits for the rest.
	ASSERT_TRUE(Eventually([&] {
		BAutolock lock(network->SessionLock());
		gg_session* session = network->Session();
		return session != nullptr && session->recv_done > 0;
	}));
	EXPECT_TRUE(SessionLockIsFree());
	network->ChooseStatus(GG_STATUS_BUSY, nullptr);
	EXPECT_EQ(network->State(), Network::kOnline);
	EXPECT_EQ(network->Status(), GG_STATUS_BUSY);
	EXPECT_LT(TimeOnAnotherThread([&] { network->Logout(); }), kPromptly);
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Disconnected"));
}


TEST_F(SessionConnectionTest, GarbageAfterLogin_EndsTheSessionAsLost)
{
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	ASSERT_TRUE(server.SendRawBytes(kAlice, std::string(64, '\xff')));
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Disconnected: connection lost"));
	// Lost, not ended: it logs in again after the first wait.
	EXPECT_TRUE(owner.reports.WaitFor([](const std::vector<Recorded>& entries) {
		return std::any_of(entries.begin(), entries.end(), [](const Recorded& entry) {
			return entry.text.rfind("Reconnecting in ", 0) == 0;
		});
	}));
	EXPECT_EQ(network->State(), Network::kReconnecting);
	EXPECT_EQ(network->Session(), nullptr);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
}


TEST_F(SessionConnectionTest, FloodOfEvents_LeavesLogoutQuitAndTheLockFree)
{
	ASSERT_TRUE(Connect());
	// Status changes and messages back to back, far more than any queue
	// holds.
	std::string flood;
	for (int i = 0; i < 20000; i++) {
		flood += gg_make_status80({ i % 2 ? kBob : kCarol,
			i % 3 ? uint32_t(GG_STATUS_AVAIL) : uint32_t(GG_STATUS_BUSY_DESCR), "opis" });
		if (i % 10 == 0)
			flood += gg_make_recv_message110(kBob, 1000 + i, uint32_t(time(nullptr)), "x", "");
	}
	ASSERT_TRUE(server.SendRawBytes(kAlice, flood));
	// Well under way: a hundred messages shown (each one is, unlike the
	// list updates, which the owner's rebuilds merge).
	ASSERT_TRUE(owner.WaitForWindows(1));
	ASSERT_TRUE(owner.Windows()[0].log->WaitForCount(SHOW_MESSAGE, 100));

	EXPECT_TRUE(SessionLockIsFree());
	EXPECT_LT(TimeOnAnotherThread([&] { network->Logout(); }), kPromptly);
	Network* quitting = network;
	network = nullptr;
	EXPECT_LT(TimeOnAnotherThread([&] {
		owner.Serve(nullptr);
		quitting->GotWindow(nullptr);
		quitting->Quit();
	}), kPromptly);
}

}  // namespace
