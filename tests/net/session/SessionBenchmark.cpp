// The session's hot paths with real libgadu over loopback:
// - a notify reply for 10 000 contacts (5 000 online with Polish
//   descriptions), from the server's write to the last UPDATE_LIST it
//   causes, with libgadu's debug output as the program runs by default
//   (off) and as --debug asks for it (on);
// - the same reply's translation alone (one GG_EVENT_NOTIFY60 handed to
//   NetworkHandler::HandleEvent);
// - one incoming chat message, from the server's write to SHOW_MESSAGE
//   arriving at its conversation window (p50 and p99 reported as counters);
// - a server that went away and comes back (started again on the same
//   port while the controller waits to log in again): from its start to
//   the list of 10 000 contacts current again, with the part that is the
//   rest of the wait and the part from the login on as counters;
// - a server that stays away for an hour: the attempts an hour of the
//   backoff's waits makes (the waits summed, no real hour passes), the
//   process CPU one failed attempt costs and the CPU of one second of
//   waiting (the countdown's tick), and the hour's CPU from those.
// Traces go to /dev/null for the length of the run.

#include "tests/net/session/SessionRecorders.h"

#include "model/Person.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/NetworkHandler.h"
#include "net/TraceFilter.h"

#include <Autolock.h>
#include <GGPacketCodec.h>
#include <GGTestServer.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <thread>

namespace {

constexpr uint32 kAlice = 1234567;
constexpr uint32 kFirstContact = 2000000;
constexpr uint32 kContacts = 10000;
const std::string kDescriptionUtf8 = "Zaj\xc4\x99ty, wr\xc3\xb3" "c\xc4\x99 o \xc5\xbc\xc3\xb3\xc5\x82tej";

// Standard error to /dev/null while it lives.
class QuietStderr {
public:
	QuietStderr()
	{
		fflush(stderr);
		fSaved = dup(STDERR_FILENO);
		int sink = open("/dev/null", O_WRONLY);
		dup2(sink, STDERR_FILENO);
		close(sink);
	}
	~QuietStderr()
	{
		fflush(stderr);
		dup2(fSaved, STDERR_FILENO);
		close(fSaved);
	}

private:
	int fSaved;
};


// A logged-in session of Alice with 10 000 contacts.
class Session {
public:
	Session()
	{
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
		fServer.SetLogHandler(nullptr);
		fServer.AddAccount(kAlice, "secret");
		fStarted = fServer.Start();
		fProfile.SetUIN(kAlice);
		fProfile.SetPassword("secret");
		fProfile.SetServerHost("127.0.0.1");
		fProfile.SetServerPort(fServer.Port());
		fProfile.SetNeedImport(false);
		Userlist* userlist = fProfile.GetUserlist();
		for (uint32 i = 0; i < kContacts; i++) {
			std::string name = "Kontakt " + std::to_string(i);
			userlist->Add(kFirstContact + i, name.c_str(), "", "", name.c_str(), "", "");
		}
		userlist->SetValid(true);
		fNetwork = new Network(&fProfile);
		fNetwork->GotWindow(&fOwner);
		fOwner.Serve(fNetwork);
	}

	~Session()
	{
		fOwner.Serve(nullptr);
		fNetwork->GotWindow(nullptr);
		fNetwork->Quit();
	}

	bool Connect()
	{
		if (!fStarted)
			return false;
		fNetwork->Login();
		return fOwner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected")
			&& fServer.WaitForPacket({ .uin = kAlice, .type = 0x78 }, std::chrono::seconds(10))
				.has_value();
	}

	GGTestServer& Server() { return fServer; }
	RecordingOwner& Owner() { return fOwner; }
	Network* GetNetwork() { return fNetwork; }

private:
	GGTestServer fServer;
	bool fStarted = false;
	Profile fProfile;
	RecordingOwner fOwner{&fProfile};
	Network* fNetwork = nullptr;
};


std::vector<GGPresenceRecord> NotifyRecords(uint32 round)
{
	std::vector<GGPresenceRecord> records;
	records.reserve(kContacts);
	for (uint32 i = 0; i < kContacts; i++) {
		bool online = i % 2 == 0;
		uint32 status = online ? (round % 2 ? GG_STATUS_BUSY_DESCR : GG_STATUS_AVAIL_DESCR)
			: GG_STATUS_NOT_AVAIL;
		records.push_back({ kFirstContact + i, status, online ? kDescriptionUtf8 : "" });
	}
	return records;
}


void BM_NotifyReply10000_FromTheSocket(benchmark::State& state)
{
	QuietStderr quiet;
	// Before the login, which sets libgadu's level from it.
	SetLibgaduDebug(state.range(0) != 0);
	Session session;
	if (!session.Connect()) {
		SetLibgaduDebug(false);
		state.SkipWithError("no session");
		return;
	}
	uint32 round = 0;
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<GGPresenceRecord> records = NotifyRecords(round++);
		std::vector<std::string> packets = gg_make_notify_reply80(records);
		std::string bytes;
		for (const std::string& packet : packets)
			bytes += packet;
		// Applied once the owner is shown the last record's status (the
		// updates of the packets may be merged into fewer rebuilds).
		const GGPresenceRecord& last = records.back();
		state.ResumeTiming();

		session.Server().SendRawBytes(kAlice, bytes);
		if (!session.Owner().reports.WaitForShown(
				[&](const std::vector<std::pair<uint32, ShownContact>>& shown) {
					for (const auto& [uin, contact] : shown) {
						if (uin == last.uin)
							return contact.status == int32(last.status);
					}
					return false;
				})) {
			SetLibgaduDebug(false);
			state.SkipWithError("the reply was not applied");
			return;
		}
		state.counters["packets"] = double(packets.size());
	}
	SetLibgaduDebug(false);
}
// Argument: libgadu's debug output on (1, --debug) or off (0, as the
// program runs by default).
BENCHMARK(BM_NotifyReply10000_FromTheSocket)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
	->Iterations(60);


// One GG_EVENT_NOTIFY60 as libgadu hands it over (it frees it the same way).
gg_event* MakeNotifyEvent(uint32 round)
{
	gg_event* event = static_cast<gg_event*>(calloc(1, sizeof(gg_event)));
	event->type = GG_EVENT_NOTIFY60;
	gg_event_notify60* entries = static_cast<gg_event_notify60*>(
		calloc(kContacts + 1, sizeof(gg_event_notify60)));
	// The description in the session's encoding, as libgadu delivers it.
	const char* description = "Zaj\xeaty, wr\xf3" "c\xea o \xbf\xf3\xb3tej";
	for (uint32 i = 0; i < kContacts; i++) {
		entries[i].uin = kFirstContact + i;
		bool online = i % 2 == 0;
		entries[i].status = online ? (round % 2 ? GG_STATUS_BUSY_DESCR : GG_STATUS_AVAIL_DESCR)
			: GG_STATUS_NOT_AVAIL;
		entries[i].descr = online ? strdup(description) : nullptr;
	}
	event->event.notify60 = entries;
	return event;
}


void BM_NotifyReply10000_Translation(benchmark::State& state)
{
	QuietStderr quiet;
	Session session;
	NetworkHandler handler(session.GetNetwork(), 999);
	uint32 round = 0;
	for (auto _ : state) {
		state.PauseTiming();
		gg_event* event = MakeNotifyEvent(round++);
		state.ResumeTiming();
		BAutolock lock(session.GetNetwork()->SessionLock());
		handler.HandleEvent(event);
	}
}
BENCHMARK(BM_NotifyReply10000_Translation)->Unit(benchmark::kMillisecond);


void BM_IncomingMessage_SocketToWindow(benchmark::State& state)
{
	QuietStderr quiet;
	Session session;
	if (!session.Connect()) {
		state.SkipWithError("no session");
		return;
	}
	// The window exists after the first message, as in a conversation.
	session.Server().SendMessage(kFirstContact, kAlice, "pierwsza");
	if (!session.Owner().WaitForWindows(1)
		|| !session.Owner().Windows()[0].log->WaitForCount(SHOW_MESSAGE, 1)) {
		state.SkipWithError("no window");
		return;
	}
	std::shared_ptr<RecordLog> log = session.Owner().Windows()[0].log;

	std::vector<double> latencies;
	uint32 seq = 10;
	for (auto _ : state) {
		state.PauseTiming();
		std::string packet = gg_make_recv_message110(kFirstContact, seq++,
			uint32_t(time(nullptr)), "Cze\xc5\x9b\xc4\x87, co s\xc5\x82ycha\xc4\x87?", "");
		size_t before = log->Count(SHOW_MESSAGE);
		state.ResumeTiming();

		auto start = std::chrono::steady_clock::now();
		session.Server().SendRawBytes(kAlice, packet);
		if (!log->WaitForCount(SHOW_MESSAGE, before + 1)) {
			state.SkipWithError("the message did not arrive");
			return;
		}
		latencies.push_back(std::chrono::duration<double, std::micro>(
			std::chrono::steady_clock::now() - start).count());
	}
	std::sort(latencies.begin(), latencies.end());
	if (!latencies.empty()) {
		state.counters["p50_us"] = latencies[latencies.size() / 2];
		state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
	}
}
BENCHMARK(BM_IncomingMessage_SocketToWindow)->Unit(benchmark::kMicrosecond)->Iterations(2000);


// The process's CPU time so far (every thread), in seconds.
double ProcessCpuSeconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}


// A test server for Alice's 10 000 contacts, half of them online with a
// description (busy or available by `round`, so that each round's list
// differs from the last).
std::unique_ptr<GGTestServer> ContactsServer(uint16_t port, uint32 round)
{
	GGServerConfig config;
	config.port = port;
	auto server = std::make_unique<GGTestServer>(config);
	server->SetLogHandler(nullptr);
	server->AddAccount(kAlice, "secret");
	for (const GGPresenceRecord& record : NotifyRecords(round)) {
		server->AddAccount(record.uin, "haslo");
		server->SetPresence(record.uin, record.status, record.description);
	}
	return server;
}


void BM_ServerBack10000_ListCurrentAgain(benchmark::State& state)
{
	QuietStderr quiet;
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	std::unique_ptr<GGTestServer> server = ContactsServer(0, 0);
	if (!server->Start()) {
		state.SkipWithError("no server");
		return;
	}
	uint16_t port = server->Port();
	Profile profile;
	profile.SetUIN(kAlice);
	profile.SetPassword("secret");
	profile.SetServerHost("127.0.0.1");
	profile.SetServerPort(port);
	profile.SetNeedImport(false);
	Userlist* userlist = profile.GetUserlist();
	for (uint32 i = 0; i < kContacts; i++) {
		std::string name = "Kontakt " + std::to_string(i);
		userlist->Add(kFirstContact + i, name.c_str(), "", "", name.c_str(), "", "");
	}
	userlist->SetValid(true);
	RecordingOwner owner{&profile};
	Network* network = new Network(&profile);
	network->GotWindow(&owner);
	owner.Serve(network);
	// Each connection holds a minute of the controller's clock before it
	// goes, so every loss waits the first wait again; both clocks move
	// together (no jump).
	std::atomic<time_t> now{1800000000};
	network->SetClock([&now] { return now.load(); });
	network->SetSteadyClock([&now] { return bigtime_t(now.load()) * 1000000; });
	const bigtime_t kWait = 300;
	network->SetBackoff(ReconnectBackoff(kWait, ReconnectBackoff::kDefaultCap, [] { return 0.0; }));
	auto end = [&] {
		owner.Serve(nullptr);
		network->GotWindow(nullptr);
		network->Quit();
	};
	network->Login();
	if (!owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected")) {
		end();
		state.SkipWithError("no session");
		return;
	}

	double waited = 0;
	double fromLogin = 0;
	uint32 round = 0;
	for (auto _ : state) {
		round++;
		// The next server, made ready before the old one goes.
		std::unique_ptr<GGTestServer> next = ContactsServer(port, round);
		now += Network::kHeldConnection;
		owner.reports.Clear();
		server->Stop();
		if (!owner.reports.WaitFor([](const std::vector<Recorded>& entries) {
				for (const Recorded& entry : entries) {
					if (entry.what == SET_CONN_DESCRIPTION
						&& entry.text.find("Reconnecting in") == 0)
						return true;
				}
				return false;
			})) {
			state.SkipWithError("no reconnect wait");
			break;
		}
		server = std::move(next);

		auto back = std::chrono::steady_clock::now();
		if (!server->Start()) {
			state.SkipWithError("the server did not start again");
			break;
		}
		const GGPresenceRecord last = NotifyRecords(round).back();
		const GGPresenceRecord first = NotifyRecords(round).front();
		bool current = owner.reports.WaitForShown(
			[&](const std::vector<std::pair<uint32, ShownContact>>& shown) {
				int found = 0;
				for (const auto& [uin, contact] : shown) {
					if (uin == last.uin && contact.status == int32(last.status))
						found++;
					if (uin == first.uin && contact.status == int32(first.status)
						&& contact.description == first.description)
						found++;
				}
				return found == 2;
			}, std::chrono::seconds(20));
		auto done = std::chrono::steady_clock::now();
		if (!current) {
			state.SkipWithError("the list did not become current");
			break;
		}
		state.SetIterationTime(std::chrono::duration<double>(done - back).count());
		for (const Recorded& entry : owner.reports.Entries()) {
			if (entry.what == SET_CONN_DESCRIPTION && entry.text == "Connecting…") {
				waited += std::chrono::duration<double, std::milli>(entry.at - back).count();
				fromLogin += std::chrono::duration<double, std::milli>(done - entry.at).count();
				break;
			}
		}
	}
	if (round > 0) {
		state.counters["rest_of_wait_ms"] = waited / round;
		state.counters["login_to_list_ms"] = fromLogin / round;
		state.counters["first_wait_ms"] = double(kWait);
	}
	end();
}
// Manual time: from the server's start to the list current again.
BENCHMARK(BM_ServerBack10000_ListCurrentAgain)->UseManualTime()->Unit(benchmark::kMillisecond)
	->Iterations(10);


void BM_ServerDownAnHour_CPU(benchmark::State& state)
{
	QuietStderr quiet;
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	// A port nothing listens on: a server that is down.
	uint16_t port;
	{
		GGTestServer probe;
		probe.SetLogHandler(nullptr);
		if (!probe.Start()) {
			state.SkipWithError("no port");
			return;
		}
		port = probe.Port();
		probe.Stop();
	}

	for (auto _ : state) {
		// An hour of the backoff's waits, jitter and all, on the fake
		// clock: how many attempts it makes.
		std::mt19937 random(12345);
		std::uniform_real_distribution<double> unit(0.0, 1.0);
		ReconnectBackoff backoff(ReconnectBackoff::kDefaultFirst, ReconnectBackoff::kDefaultCap,
			[&] { return unit(random); });
		int attempts = 0;
		for (bigtime_t elapsed = 0; ; attempts++) {
			elapsed += backoff.NextDelay();
			if (elapsed > 3600 * 1000)
				break;
		}

		// The controller itself: attempts against the closed port, one
		// after the other with the shortest wait, as many as an hour makes
		// ten times over.
		Profile profile;
		profile.SetUIN(kAlice);
		profile.SetPassword("secret");
		profile.SetServerHost("127.0.0.1");
		profile.SetServerPort(port);
		profile.SetNeedImport(false);
		for (uint32 i = 0; i < kContacts; i++) {
			std::string name = "Kontakt " + std::to_string(i);
			profile.GetUserlist()->Add(kFirstContact + i, name.c_str(), "", "", name.c_str(), "",
				"");
		}
		profile.GetUserlist()->SetValid(true);
		RecordingOwner owner{&profile};
		Network* network = new Network(&profile);
		network->GotWindow(&owner);
		owner.Serve(network);
		network->SetBackoff(ReconnectBackoff(1, 1, [] { return 0.0; }));
		// The first login is the user's: it fails and ends there. A retry
		// follows only a loss, so the controller is shown one: a server
		// that answers once, then goes.
		GGServerConfig config;
		config.port = port;
		auto server = std::make_unique<GGTestServer>(config);
		server->SetLogHandler(nullptr);
		server->AddAccount(kAlice, "secret");
		bool started = server->Start();
		network->Login();
		bool connected = started
			&& owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected");
		const int kRuns = attempts * 10;
		double cpuStart = ProcessCpuSeconds();
		auto wallStart = std::chrono::steady_clock::now();
		server.reset();
		bool tried = connected && owner.reports.WaitFor([&](const std::vector<Recorded>& entries) {
			int failed = 0;
			for (const Recorded& entry : entries)
				failed += entry.what == SET_CONN_DESCRIPTION
					&& entry.text.find("Login failed") == 0 ? 1 : 0;
			return failed >= kRuns;
		}, std::chrono::seconds(60));
		double cpuAttempts = ProcessCpuSeconds() - cpuStart;
		double wallAttempts = std::chrono::duration<double>(
			std::chrono::steady_clock::now() - wallStart).count();
		network->ChooseNotAvailable();

		// One wait at the cap, for real: the countdown ticks once a second.
		network->SetBackoff(ReconnectBackoff(ReconnectBackoff::kDefaultCap,
			ReconnectBackoff::kDefaultCap, [] { return 0.0; }));
		server = std::make_unique<GGTestServer>(config);
		server->SetLogHandler(nullptr);
		server->AddAccount(kAlice, "secret");
		started = server->Start();
		owner.reports.Clear();
		network->Login();
		connected = started && owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected");
		server.reset();
		connected = connected
			&& owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Reconnecting in 300 s…");
		const int kSeconds = 5;
		cpuStart = ProcessCpuSeconds();
		std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
		double cpuWaiting = ProcessCpuSeconds() - cpuStart;
		bool ticked = owner.reports.HasText(SET_CONN_DESCRIPTION, "Reconnecting in 296 s…");

		owner.Serve(nullptr);
		network->GotWindow(nullptr);
		network->Quit();
		if (!tried || !connected || !ticked) {
			state.SkipWithError("the controller did not try, or did not count down");
			return;
		}
		double perAttempt = cpuAttempts / kRuns;
		double perSecond = cpuWaiting / kSeconds;
		state.counters["attempts_per_hour"] = attempts;
		state.counters["cpu_ms_per_attempt"] = perAttempt * 1000;
		state.counters["attempts_per_s_at_shortest_wait"] = kRuns / wallAttempts;
		state.counters["cpu_ms_per_second_waiting"] = perSecond * 1000;
		state.counters["cpu_ms_per_hour"] = (attempts * perAttempt + 3600 * perSecond) * 1000;
	}
}
BENCHMARK(BM_ServerDownAnHour_CPU)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
