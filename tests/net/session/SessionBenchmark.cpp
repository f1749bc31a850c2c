// The session's hot paths with real libgadu over loopback:
// - a notify reply for 10 000 contacts (5 000 online with Polish
//   descriptions), from the server's write to the last UPDATE_LIST it
//   causes, with libgadu's debug output as the program runs by default
//   (off) and as --debug asks for it (on);
// - the same reply's translation alone (one GG_EVENT_NOTIFY60 handed to
//   NetworkHandler::HandleEvent);
// - one incoming chat message, from the server's write to SHOW_MESSAGE
//   arriving at its conversation window (p50 and p99 reported as counters).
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

}  // namespace
