// How fast the GG test server serves real libgadu clients: logins per second
// while the sessions pile up to a thousand, and presence fan-out, one status
// change delivered to a thousand watching sessions; and reading an accounts
// file of many accounts.

#include <GGAccountFile.h>
#include <GGProtocol.h>
#include <GGTestClient.h>
#include <GGTestServer.h>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>


namespace {

constexpr uint32_t kFirstAccount = 20000000;
constexpr uint32_t kWatched = 19999999;
constexpr auto kTimeout = std::chrono::seconds(10);


// Every session costs two descriptors here, the client's and the server's.
void
RaiseDescriptorLimit()
{
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
		limit.rlim_cur = limit.rlim_max;
		setrlimit(RLIMIT_NOFILE, &limit);
	}
}


std::unique_ptr<GGTestServer>
StartServer(int accounts)
{
	RaiseDescriptorLimit();
	GGServerConfig config;
	config.packetLogLimit = 10000;
	auto server = std::make_unique<GGTestServer>(config);
	server->SetLogHandler(nullptr);
	server->AddAccount(kWatched, "watched");
	for (int i = 0; i < accounts; i++)
		server->AddAccount(kFirstAccount + uint32_t(i), "password");
	if (!server->Start())
		return nullptr;
	return server;
}


std::unique_ptr<GGTestClient>
LogIn(GGTestServer& server, uint32_t uin, const char* password)
{
	auto client = std::make_unique<GGTestClient>();
	GGTestLogin login;
	login.uin = uin;
	login.password = password;
	if (!client->Login(server.Port(), login))
		return nullptr;
	return client;
}


void
BM_Login(benchmark::State& state)
{
	std::unique_ptr<GGTestServer> server = StartServer(int(state.max_iterations));
	if (!server) {
		state.SkipWithError("the server did not start");
		return;
	}
	// The sessions stay logged in, so later logins meet a fuller server.
	std::vector<std::unique_ptr<GGTestClient>> sessions;
	sessions.reserve(state.max_iterations);
	uint32_t next = kFirstAccount;
	for (auto _ : state) {
		std::unique_ptr<GGTestClient> session = LogIn(*server, next++, "password");
		if (!session) {
			state.SkipWithError("gg_login failed");
			break;
		}
		sessions.push_back(std::move(session));
	}
	state.counters["logins"] = benchmark::Counter(double(sessions.size()),
		benchmark::Counter::kIsRate);
	state.counters["sessions"] = double(server->ConnectionCount());
}
BENCHMARK(BM_Login)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);


void
BM_PresenceFanout(benchmark::State& state)
{
	const int watcherCount = int(state.range(0));
	std::unique_ptr<GGTestServer> server = StartServer(watcherCount);
	if (!server) {
		state.SkipWithError("the server did not start");
		return;
	}
	std::unique_ptr<GGTestClient> watched = LogIn(*server, kWatched, "watched");
	std::vector<std::unique_ptr<GGTestClient>> watchers;
	for (int i = 0; i < watcherCount; i++) {
		std::unique_ptr<GGTestClient> watcher = LogIn(*server, kFirstAccount + uint32_t(i),
			"password");
		if (!watched || !watcher) {
			state.SkipWithError("gg_login failed");
			return;
		}
		uin_t contact = kWatched;
		gg_notify(watcher->Session(), &contact, 1);
		// Each gets the notify reply; read it so that only changes are left.
		if (!watcher->WaitForEvent(GG_EVENT_NOTIFY60, kTimeout)) {
			state.SkipWithError("no notify reply");
			return;
		}
		watchers.push_back(std::move(watcher));
	}

	std::vector<pollfd> descriptors(watchers.size());
	int status = GG_STATUS_BUSY;
	for (auto _ : state) {
		// One change by a real client ...
		gg_change_status(watched->Session(), status);
		status = status == GG_STATUS_BUSY ? GG_STATUS_AVAIL : GG_STATUS_BUSY;

		// ... counted once it has reached every watcher.
		std::vector<bool> reached(watchers.size(), false);
		size_t left = watchers.size();
		while (left > 0) {
			for (size_t i = 0; i < watchers.size(); i++) {
				descriptors[i].fd = reached[i] ? -1 : watchers[i]->Session()->fd;
				descriptors[i].events = POLLIN;
				descriptors[i].revents = 0;
			}
			int ready = poll(descriptors.data(), descriptors.size(),
				int(std::chrono::milliseconds(kTimeout).count()));
			if (ready <= 0) {
				state.SkipWithError("a watcher got no status change");
				return;
			}
			for (size_t i = 0; i < watchers.size(); i++) {
				if ((descriptors[i].revents & POLLIN) == 0)
					continue;
				GGEvent event = watchers[i]->NextEvent(std::chrono::milliseconds(0));
				if (event && event->type == GG_EVENT_STATUS60) {
					reached[i] = true;
					left--;
				}
			}
		}
	}
	state.counters["deliveries"] = benchmark::Counter(double(state.iterations()) * watcherCount,
		benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresenceFanout)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}	// namespace


namespace {

// An accounts file of state.range(0) accounts, each with a presence line.
void
BM_ParseAccountFile(benchmark::State& state)
{
	std::string text;
	for (int64_t i = 0; i < state.range(0); i++) {
		std::string number = std::to_string(kFirstAccount + i);
		text += "account " + number + " secret\n";
		text += "presence " + number + " busy Gotuję\n";
	}
	for (auto _ : state) {
		GGAccountFile file;
		benchmark::DoNotOptimize(file.Parse(text));
	}
}
BENCHMARK(BM_ParseAccountFile)->Arg(25000)->Arg(50000)->UseRealTime()
	->Unit(benchmark::kMillisecond);

}	// namespace
