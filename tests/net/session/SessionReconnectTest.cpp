// Logging in again after a lost connection, against the GG test server: the
// server stopped and started again on the same port finds OwlTalk back with
// the status and description it had; the waits grow while it stays away and
// start again after a connection that held; the user's own not available, a
// refused password and another login taking the number over end the
// retries; a status picked while waiting connects at once; the connection
// line counts the wait down; a server that stops answering the keep-alive
// is noticed as lost, at once after a clock that jumped.

#include "SessionFixture.h"

#include <GGPacketCodec.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

extern char** environ;

namespace {

// The waits the tests use: the real first one, no jitter (so that the
// connection line's text is known).
ReconnectBackoff FixedBackoff(bigtime_t first = ReconnectBackoff::kDefaultFirst)
{
	return ReconnectBackoff(first, ReconnectBackoff::kDefaultCap, [] { return 0.0; });
}


class SessionReconnectTest : public SessionTest {
protected:
	explicit SessionReconnectTest(GGServerConfig config = GGServerConfig())
		:
		SessionTest(config)
	{
	}

	// The connection line's texts, in the order reported.
	std::vector<std::string> Lines()
	{
		std::vector<std::string> lines;
		for (const Recorded& report : owner.reports.Entries()) {
			if (report.what == SET_CONN_DESCRIPTION)
				lines.push_back(report.text);
		}
		return lines;
	}

	// Waits until the connection line has said each of `texts`, in this
	// order (other lines may come between).
	bool WaitForLines(const std::vector<std::string>& texts,
		std::chrono::milliseconds timeout = std::chrono::seconds(20))
	{
		return owner.reports.WaitFor([&](const std::vector<Recorded>& entries) {
			size_t next = 0;
			for (const Recorded& entry : entries) {
				if (next < texts.size() && entry.what == SET_CONN_DESCRIPTION
					&& entry.text == texts[next])
					next++;
			}
			return next == texts.size();
		}, timeout);
	}

	// The controller's clocks, for the keep-alive and for how long a
	// connection held: `now` is time that passes (on both), `jumped` how far
	// the wall clock alone has moved (a sleep, a clock set).
	void UseFakeClocks()
	{
		network->SetClock([this] { return now.load() + jumped.load(); });
		network->SetSteadyClock([this] { return static_cast<bigtime_t>(now.load()) * 1000000; });
	}

	std::atomic<time_t> now{1800000000};
	std::atomic<time_t> jumped{0};
};


TEST_F(SessionReconnectTest, ServerStoppedAndStartedAgain_BackWithTheSameStatusAndDescription)
{
	profile.SetAutoStatus(GG_STATUS_BUSY_DESCR);
	profile.SetDescription("zaraz wracam – ąę");
	MakeNetwork();
	network->SetBackoff(FixedBackoff());
	ASSERT_TRUE(Connect());
	uint16_t port = server.Port();
	owner.reports.Clear();

	server.Stop();
	ASSERT_TRUE(WaitForLines({"Disconnected: connection lost", "Reconnecting in 2 s…"}));
	EXPECT_EQ(network->State(), Network::kReconnecting);

	GGServerConfig config;
	config.port = port;
	GGTestServer again(config);
	again.SetLogHandler(nullptr);
	again.AddAccount(kAlice, "secret");
	ASSERT_TRUE(again.Start()) << again.ErrorText();
	ASSERT_TRUE(again.WaitForLogin(kAlice, std::chrono::seconds(20)));
	std::optional<GGPacketRecord> login = again.WaitForPacket(
		{ .uin = kAlice, .type = kGGLogin105 }, kTimeout);
	ASSERT_TRUE(login);
	EXPECT_EQ(login->fields.status, static_cast<uint32_t>(GG_STATUS_BUSY_DESCR));
	EXPECT_EQ(login->fields.text, "zaraz wracam – ąę");
	ASSERT_TRUE(WaitForLines({"Reconnecting in 2 s…", "Connecting…", "Connected"}));
	EXPECT_EQ(network->State(), Network::kOnline);
	EXPECT_EQ(network->Status(), GG_STATUS_BUSY_DESCR);
	EXPECT_STREQ(network->Description().String(), "zaraz wracam – ąę");
	// One login, one connection: no storm.
	EXPECT_EQ(again.Packets({ .uin = kAlice, .type = kGGLogin105 }).size(), 1u);

	// And a conversation goes on over the new session.
	again.AddAccount(kBob, "haslo");
	BMessage send(SEND_MESSAGE);
	send.AddInt32("who", static_cast<int32>(kBob));
	send.AddString("msg", "jestem z powrotem");
	network->PostMessage(&send);
	EXPECT_TRUE(Eventually([&] { return again.CountOfflineMessages(kBob) == 1; }));
	// The controller goes before the server it is connected to.
	QuitNetwork();
}


// owltalk-ggserver in a child process, as a person runs it: started on a
// port, killed (SIGKILL) and started again on the same one. Its output and
// log lines come through one pipe.
class ServerProcess {
public:
	~ServerProcess() { Kill(); }

	// Listens on `port` (0: any), serving the accounts in `accountFile`.
	bool Start(const std::string& accountFile, uint16_t port)
	{
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
		std::string path = ProgramPath();
		std::string listen = "127.0.0.1:" + std::to_string(port);
		std::vector<std::string> arguments = {path, "--accounts", accountFile, "--listen", listen};
		std::vector<char*> argv;
		for (std::string& argument : arguments)
			argv.push_back(argument.data());
		argv.push_back(nullptr);
		int result = posix_spawn(&fPid, path.c_str(), &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(ends[1]);
		fOutput = ends[0];
		if (result != 0) {
			fPid = -1;
			return false;
		}
		const std::string prefix = "owltalk-ggserver: listening on 127.0.0.1:";
		std::string line = WaitForLine(prefix);
		if (line.empty())
			return false;
		fPort = static_cast<uint16_t>(atoi(line.c_str() + line.find(prefix) + prefix.size()));
		return fPort != 0;
	}

	void Kill()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
			fPid = -1;
		}
		if (fOutput >= 0) {
			close(fOutput);
			fOutput = -1;
		}
	}

	uint16_t Port() const { return fPort; }

	// The first line from now on that holds `part`; empty after the time-out.
	std::string WaitForLine(const std::string& part,
		std::chrono::milliseconds timeout = std::chrono::seconds(20))
	{
		auto deadline = std::chrono::steady_clock::now() + timeout;
		std::string line;
		for (;;) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			pollfd descriptor = {fOutput, POLLIN, 0};
			if (left <= 0 || poll(&descriptor, 1, static_cast<int>(left)) != 1)
				return std::string();
			char byte;
			if (read(fOutput, &byte, 1) != 1)
				return std::string();
			if (byte != '\n') {
				line += byte;
				continue;
			}
			if (line.find(part) != std::string::npos)
				return line;
			line.clear();
		}
	}

private:
	// Beside the test in the build tree: OWLTALK_BINARY_DIR under ctest,
	// else found from this test's own path (build/tests/net/session/...).
	static std::string ProgramPath()
	{
		std::string binary;
		if (const char* directory = getenv("OWLTALK_BINARY_DIR"))
			binary = directory;
		else {
			char self[4096];
			ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
			binary = length > 0 ? std::string(self, static_cast<size_t>(length)) : ".";
			for (int i = 0; i < 4; i++)
				binary = binary.substr(0, binary.rfind('/'));
		}
		return binary + "/tools/ggserver/owltalk-ggserver";
	}

	pid_t fPid = -1;
	int fOutput = -1;
	uint16_t fPort = 0;
};


TEST_F(SessionReconnectTest, ServerProcessKilledAndStartedAgain_BackOnlineAndTheChatGoesOn)
{
	char folder[] = "/tmp/owltalk-reconnect-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string accounts = std::string(folder) + "/accounts.txt";
	std::ofstream(accounts) << "account 1234567 secret\naccount 7654321 haslo\n";

	ServerProcess process;
	ASSERT_TRUE(process.Start(accounts, 0));
	uint16_t port = process.Port();
	profile.SetServerPort(port);
	profile.SetAutoStatus(GG_STATUS_AVAIL_DESCR);
	profile.SetDescription("przy biurku");
	MakeNetwork();
	network->SetBackoff(FixedBackoff());
	network->Login();
	ASSERT_FALSE(process.WaitForLine("1234567 logged in (status 0x04)").empty());
	ASSERT_TRUE(WaitForLines({"Connected"}));
	owner.reports.Clear();

	process.Kill();
	ASSERT_TRUE(WaitForLines({"Disconnected: connection lost", "Reconnecting in 2 s…"}));
	ASSERT_TRUE(process.Start(accounts, port));
	ASSERT_FALSE(process.WaitForLine("1234567 logged in (status 0x04)").empty());
	ASSERT_TRUE(WaitForLines({"Reconnecting in 2 s…", "Connected"}));
	EXPECT_EQ(network->Status(), GG_STATUS_AVAIL_DESCR);
	EXPECT_STREQ(network->Description().String(), "przy biurku");

	BMessage send(SEND_MESSAGE);
	send.AddInt32("who", static_cast<int32>(kBob));
	send.AddString("msg", "znowu jestem");
	network->PostMessage(&send);
	EXPECT_FALSE(process.WaitForLine("message to 7654321").empty());

	QuitNetwork();
	unlink(accounts.c_str());
	rmdir(folder);
}


TEST_F(SessionReconnectTest, ServerStaysAway_WaitsDoubleOneAttemptAtATime)
{
	MakeNetwork();
	network->SetBackoff(FixedBackoff(1000));
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	// Every attempt from now on is closed as soon as it is accepted.
	server.SetLoginBehaviour(GGLoginBehaviour::kCloseOnAccept);
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Disconnected: connection lost", "Reconnecting in 1 s…",
		"Connecting…", "Login failed: the server closed the connection",
		"Reconnecting in 2 s…", "Connecting…",
		"Login failed: the server closed the connection", "Reconnecting in 4 s…"}));
	EXPECT_EQ(network->State(), Network::kReconnecting);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	// Never two connections at once, and one per wait.
	EXPECT_LE(server.ConnectionCount(), 1u);
	std::vector<std::string> lines = Lines();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connecting…"), 2);
}


TEST_F(SessionReconnectTest, ConnectionThatHeldAMinute_StartsTheWaitsAgain)
{
	MakeNetwork();
	UseFakeClocks();
	network->SetBackoff(FixedBackoff(1000));
	ASSERT_TRUE(Connect());

	// Lost at once after each login: the waits grow.
	owner.reports.Clear();
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Reconnecting in 1 s…", "Connected"}));
	ASSERT_TRUE(server.WaitForLogin(kAlice, kTimeout));
	owner.reports.Clear();
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Reconnecting in 2 s…", "Connected"}));
	ASSERT_TRUE(server.WaitForLogin(kAlice, kTimeout));

	// This one holds a minute (of the controller's clock) before it goes
	// (as lost, or, should the jump come before the login's pong was read,
	// as a keep-alive unanswered: a loss all the same).
	now += Network::kHeldConnection;
	owner.reports.Clear();
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Reconnecting in 1 s…"}));
}


// The connection line counts the wait down a second at a time, while the
// status to show stays the one that is coming back.
TEST_F(SessionReconnectTest, WhileWaiting_TheLineCountsDownAndTheStatusComingBackIsShown)
{
	profile.SetAutoStatus(GG_STATUS_BUSY);
	MakeNetwork();
	network->SetBackoff(FixedBackoff(3000));
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	// Every attempt fails from now on: the waits go on.
	server.SetLoginBehaviour(GGLoginBehaviour::kCloseOnAccept);
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Reconnecting in 3 s…"}));
	EXPECT_EQ(network->ShownStatus(), GG_STATUS_BUSY);
	EXPECT_EQ(network->Status(), GG_STATUS_NOT_AVAIL);
	ASSERT_TRUE(WaitForLines({"Reconnecting in 3 s…", "Reconnecting in 2 s…",
		"Reconnecting in 1 s…", "Connecting…"}));
	// Each second once, and never "0 s".
	std::vector<std::string> lines = Lines();
	auto firstLogin = std::find(lines.begin(), lines.end(), "Connecting…");
	std::vector<std::string> countdown(lines.begin(), firstLogin);
	EXPECT_EQ(countdown, (std::vector<std::string>{"Disconnected: connection lost",
		"Reconnecting in 3 s…", "Reconnecting in 2 s…", "Reconnecting in 1 s…"}));
	// The user's not available ends the wait and the status shown with it.
	network->ChooseNotAvailable();
	EXPECT_EQ(network->ShownStatus(), GG_STATUS_NOT_AVAIL);
}


TEST_F(SessionReconnectTest, StatusPickedWhileWaiting_ConnectsAtOnceWithIt)
{
	MakeNetwork();
	// A wait far longer than the test.
	network->SetBackoff(FixedBackoff(ReconnectBackoff::kDefaultCap));
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	uint64_t before = server.LastSerial();
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Reconnecting in 300 s…"}));

	network->ChooseStatus(GG_STATUS_INVISIBLE_DESCR, new BString("cicho"));
	std::optional<GGPacketRecord> login = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGLogin105, .after = before }, kTimeout);
	ASSERT_TRUE(login);
	EXPECT_EQ(login->fields.status, static_cast<uint32_t>(GG_STATUS_INVISIBLE_DESCR));
	EXPECT_EQ(login->fields.text, "cicho");
	ASSERT_TRUE(WaitForLines({"Connected"}));
	EXPECT_EQ(network->State(), Network::kOnline);
	EXPECT_EQ(server.Packets({ .uin = kAlice, .type = kGGLogin105, .after = before }).size(),
		1u);
}


TEST_F(SessionReconnectTest, NotAvailableWhileWaiting_StopsTrying)
{
	MakeNetwork();
	network->SetBackoff(FixedBackoff(1000));
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	uint64_t before = server.LastSerial();
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Reconnecting in 1 s…"}));
	network->ChooseNotAvailable();
	EXPECT_EQ(network->State(), Network::kOffline);
	ASSERT_TRUE(WaitForLines({"Reconnecting in 1 s…", "Disconnected"}));
	// Well past the wait: no login.
	EXPECT_FALSE(server.WaitForPacket({ .uin = kAlice, .type = kGGLogin105, .after = before },
		std::chrono::milliseconds(1500)));
	EXPECT_EQ(network->State(), Network::kOffline);
}


struct EndForGood {
	const char* name;
	// What ends the session, on the test's server.
	std::function<void(GGTestServer&)> end;
	// The connection line after it.
	std::vector<std::string> lines;
};

class SessionEndForGoodTest : public SessionReconnectTest,
	public ::testing::WithParamInterface<EndForGood> {};


// None of these is a lost connection: OwlTalk stays offline.
TEST_P(SessionEndForGoodTest, NoRetryFollows)
{
	MakeNetwork();
	network->SetBackoff(FixedBackoff(1000));
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	uint64_t before = server.LastSerial();
	GetParam().end(server);
	ASSERT_TRUE(WaitForLines(GetParam().lines));
	ASSERT_TRUE(Eventually([&] { return network->State() == Network::kOffline; }));
	// Well past the first wait, no second login has gone out.
	EXPECT_FALSE(server.WaitForPacket({ .uin = kAlice, .type = kGGLogin105, .after = before },
		std::chrono::milliseconds(1500)));
	ASSERT_TRUE(SyncOwner());
	EXPECT_EQ(network->State(), Network::kOffline);
	for (const std::string& line : Lines())
		EXPECT_EQ(line.find("Reconnecting"), std::string::npos) << line;
}


INSTANTIATE_TEST_SUITE_P(Ends, SessionEndForGoodTest, ::testing::Values(
	EndForGood{ "AnotherLoginTookTheNumber",
		[](GGTestServer& server) { server.Disconnect(kAlice); },
		{"Disconnected: logged in from another place"} }),
	[](const ::testing::TestParamInfo<EndForGood>& info) { return info.param.name; });


TEST_F(SessionReconnectTest, UsersOwnNotAvailable_IsNoLoss)
{
	MakeNetwork();
	network->SetBackoff(FixedBackoff(1000));
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	uint64_t before = server.LastSerial();
	network->ChooseNotAvailable();
	ASSERT_TRUE(WaitForLines({"Disconnected"}));
	EXPECT_FALSE(server.WaitForPacket({ .uin = kAlice, .type = kGGLogin105, .after = before },
		std::chrono::milliseconds(1500)));
	EXPECT_EQ(network->State(), Network::kOffline);
	for (const std::string& line : Lines())
		EXPECT_EQ(line.find("Reconnecting"), std::string::npos) << line;
}


TEST_F(SessionReconnectTest, PasswordRefusedOnTheRetry_StopsTrying)
{
	MakeNetwork();
	network->SetBackoff(FixedBackoff(1000));
	ASSERT_TRUE(Connect());
	owner.reports.Clear();
	// The password was changed elsewhere meanwhile.
	server.AddAccount(kAlice, "changed");
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(WaitForLines({"Disconnected: connection lost", "Reconnecting in 1 s…",
		"Login failed: wrong number or password"}));
	ASSERT_TRUE(Eventually([&] { return network->State() == Network::kOffline; }));
	uint64_t after = server.LastSerial();
	EXPECT_FALSE(server.WaitForPacket({ .uin = kAlice, .type = kGGLogin105, .after = after },
		std::chrono::milliseconds(2500)));
	EXPECT_EQ(network->State(), Network::kOffline);
	std::vector<std::string> lines = Lines();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Reconnecting in 1 s…"), 1);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Reconnecting in 2 s…"), 0);
}


// A server that stops answering the keep-alive once logged in.
class SessionDeadLinkTest : public SessionReconnectTest {
protected:
	static GGServerConfig NoPongs()
	{
		GGServerConfig config;
		config.answerPings = false;
		return config;
	}

	SessionDeadLinkTest() : SessionReconnectTest(NoPongs()) {}
};


TEST_F(SessionDeadLinkTest, UnansweredKeepAlive_IsALossHalfAPeriodAfterThePing)
{
	MakeNetwork();
	UseFakeClocks();
	network->SetBackoff(FixedBackoff(ReconnectBackoff::kDefaultCap));
	ASSERT_TRUE(Connect());
	// The keep-alive goes out at the login, and nothing answers it.
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing }, kTimeout));
	owner.reports.Clear();

	now += 29;
	network->WakeConnection();
	EXPECT_FALSE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Disconnected: no answer from the server", kQuietPeriod));
	EXPECT_EQ(network->State(), Network::kOnline);

	now += 1;
	network->WakeConnection();
	ASSERT_TRUE(WaitForLines({"Disconnected: no answer from the server",
		"Reconnecting in 300 s…"}));
	EXPECT_EQ(network->State(), Network::kReconnecting);
	EXPECT_EQ(network->Session(), nullptr);
}


TEST_F(SessionReconnectTest, AnsweredKeepAlive_KeepsTheSession)
{
	MakeNetwork();
	UseFakeClocks();
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing }, kTimeout));
	// libgadu has read the pong.
	ASSERT_TRUE(Eventually([&] {
		BAutolock lock(network->SessionLock());
		gg_session* session = network->Session();
		return session != nullptr && session->last_pong != 0;
	}));
	owner.reports.Clear();
	now += 59;
	network->WakeConnection();
	EXPECT_FALSE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Disconnected: no answer from the server", kQuietPeriod));
	EXPECT_EQ(network->State(), Network::kOnline);
}

// A clock that jumps (the machine slept and woke, the clock was set):
// the link is checked at once, with a fresh ping whose answer is awaited
// from then on, and a server that has gone silent meanwhile is noticed
// half a keep-alive period later, not a whole one after the next tick.
struct ClockJump {
	const char* name;
	// How far the wall clock alone moves (seconds).
	time_t jump;
};

void PrintTo(const ClockJump& jump, std::ostream* out) { *out << jump.name; }

class SessionClockJumpTest : public SessionReconnectTest,
	public ::testing::WithParamInterface<ClockJump> {};


TEST_P(SessionClockJumpTest, FreshCheckAtOnce_SilentServerNoticed)
{
	MakeNetwork();
	UseFakeClocks();
	network->SetBackoff(FixedBackoff(ReconnectBackoff::kDefaultCap));
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing }, kTimeout));
	ASSERT_TRUE(Eventually([&] {
		BAutolock lock(network->SessionLock());
		gg_session* session = network->Session();
		return session != nullptr && session->last_pong != 0;
	}));
	// The link went dead while the machine slept: nothing answers any more.
	server.SetAnswerPings(false);
	uint64_t before = server.LastSerial();
	owner.reports.Clear();

	jumped += GetParam().jump;
	network->WakeConnection();
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing, .after = before },
		kTimeout)) << "no fresh ping after the jump";
	// The ping is given its half period from the jump on.
	now += 29;
	network->WakeConnection();
	EXPECT_FALSE(owner.reports.WaitForText(SET_CONN_DESCRIPTION,
		"Disconnected: no answer from the server", kQuietPeriod));
	now += 1;
	network->WakeConnection();
	ASSERT_TRUE(WaitForLines({"Disconnected: no answer from the server",
		"Reconnecting in 300 s…"}));
	EXPECT_EQ(network->State(), Network::kReconnecting);
}


INSTANTIATE_TEST_SUITE_P(Jumps, SessionClockJumpTest, ::testing::Values(
	// Shorter than the keep-alive period: no regular ping would go out yet.
	ClockJump{ "SleptHalfAMinute", 30 },
	ClockJump{ "SleptAnHour", 3600 },
	// Set back an hour: the next regular ping would be an hour away.
	ClockJump{ "SetBackAnHour", -3600 }),
	[](const ::testing::TestParamInfo<ClockJump>& info) { return info.param.name; });


// Time that passes while the machine is awake is no jump: no extra ping.
TEST_F(SessionReconnectTest, TimePassingAwake_NoExtraPing)
{
	MakeNetwork();
	UseFakeClocks();
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing }, kTimeout));
	uint64_t before = server.LastSerial();
	now += 45;
	network->WakeConnection();
	EXPECT_FALSE(server.WaitForPacket({ .uin = kAlice, .type = kGGPing, .after = before },
		kQuietPeriod));
}

}  // namespace
