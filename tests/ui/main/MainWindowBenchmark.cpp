// The main window with 10 000 contacts: one rebuild of the list, a burst of
// 10 000 presence reports from the GG test server until the drawn list is
// current (with the time a key press waits meanwhile), and the resident
// memory of the process with the rows shown. Run one at a time
// (--benchmark_filter) for a clean memory figure.

#include "tests/net/GGServerFixture.h"
#include "tests/ui/main/MainWindowTestSupport.h"

#include <StringView.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

constexpr int32 kContacts = 10000;
constexpr uint32 kFirstContact = 100000;

struct Environment {
	Environment()
	{
		setenv("QT_QPA_PLATFORM", "offscreen", 0);
		setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
		setenv("XDG_DATA_HOME", (runtime / "data").c_str(), 1);
		setenv("XDG_DATA_DIRS", (runtime / "system").c_str(), 1);
		application = std::make_unique<BApplication>(kOwlTalkSignature);
	}

	TemporaryFolder runtime;
	std::unique_ptr<BApplication> application;
};

Environment& Setup()
{
	static Environment environment;
	return environment;
}

std::string Name(int32 i)
{
	static const char* const kFirst[] = {"Anna", "bartek", "Celina", "darek", "Ewa",
		"Franek", "grazyna", "Henryk", "Iwona", "jacek"};
	return std::string(kFirst[i % 10]) + " " + std::to_string(i);
}

void WriteProfile(uint16 port = 0)
{
	Profile profile;
	profile.SetProfileName(kProfileName);
	profile.SetUIN(kAlice);
	profile.SetPassword("secret");
	profile.SetServerHost("127.0.0.1");
	profile.SetServerPort(port);
	profile.SetAutoStatus(port != 0 ? GG_STATUS_AVAIL : GG_STATUS_NOT_AVAIL);
	profile.SetNeedImport(false);
	Userlist* userlist = profile.GetUserlist();
	for (int32 i = 0; i < kContacts; i++) {
		std::string name = Name(i);
		userlist->Add(kFirstContact + uint32(i), "", "", "", name.c_str(), "", "");
	}
	userlist->SetValid(true);
	profile.Save();
}

// A third each: available, busy with a Polish description, not available.
void MixStatuses(MainWindow* window)
{
	Userlist* userlist = window->GetProfile()->GetUserlist();
	BAutolock lock(userlist->ContactListLock());
	List* list = userlist->GetList();
	for (int32 i = 0; i < list->CountItems(); i++) {
		Person* contact = static_cast<Person*>(list->ItemAt(i));
		switch (i % 3) {
			case 0:
				contact->SetStatus(GG_STATUS_AVAIL);
				break;
			case 1:
				contact->SetStatus(GG_STATUS_BUSY_DESCR);
				contact->SetDescription("Zaraz wracam, id\xea po kaw\xea");
				break;
			default:
				contact->SetStatus(GG_STATUS_NOT_AVAIL);
				break;
		}
	}
}

MainWindow* Open()
{
	BString name(kProfileName);
	MainWindow* window = new MainWindow(&name);
	window->Show();
	WindowTesting::WaitForIdle(window);
	return window;
}

void Close(MainWindow* window)
{
	if (window->Lock())
		window->Quit();
}

long ResidentKilobytes()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return std::atol(line.c_str() + 6);
	}
	return -1;
}

GaduListView* ListView(MainWindow* window)
{
	return dynamic_cast<GaduListView*>(window->FindView("iListView"));
}

int32 RowCount(MainWindow* window)
{
	BAutolock lock(window);
	return ListView(window)->CountItems();
}

std::string ConnectionText(MainWindow* window)
{
	BAutolock lock(window);
	return dynamic_cast<BStringView*>(window->FindView("iConnStatus"))->Text();
}

}  // namespace

// One UPDATE_LIST, from posting until the window is idle again (the redraw
// of the rows that show included).
static void BM_RebuildContactList(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile();
	MainWindow* window = Open();
	MixStatuses(window);
	window->GetNetwork()->SetStatus(GG_STATUS_AVAIL);
	for (auto _ : state) {
		window->PostMessage(UPDATE_LIST);
		WindowTesting::WaitForIdle(window);
	}
	state.counters["rows"] = RowCount(window);
	Close(window);
}
BENCHMARK(BM_RebuildContactList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same wait with nothing to do: what the measurement itself costs.
static void BM_IdleWindowRoundTrip(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile();
	MainWindow* window = Open();
	for (auto _ : state) {
		window->PostMessage(B_PULSE);
		WindowTesting::WaitForIdle(window);
	}
	Close(window);
}
BENCHMARK(BM_IdleWindowRoundTrip)->Unit(benchmark::kMillisecond);

// 10 000 contacts come online one report each, as a login with a long
// list brings them; timed until every row shows it, drawn. Halfway through,
// a message from another thread (as input comes from the display server)
// is timed until the window has handled it.
static void BM_PresenceBurst(benchmark::State& state)
{
	Setup();
	GGTestServer server;
	server.SetLogHandler(nullptr);
	server.AddAccount(kAlice, "secret");
	for (int32 i = 0; i < kContacts; i++)
		server.AddAccount(kFirstContact + uint32(i), "x");
	if (!server.Start()) {
		state.SkipWithError("no server");
		return;
	}
	SettingsFolder settings;
	WriteProfile(server.Port());
	MainWindow* window = Open();
	auto connected = [&] {
		BAutolock lock(window);
		return window->GetNetwork()->Session() != nullptr;
	};
	for (int i = 0; i < 500 && !connected(); i++)
		snooze(10000);
	server.WaitForLogin(kAlice, kTimeout);
	// The notify list has reached the server.
	snooze(200000);
	Userlist* userlist = window->GetProfile()->GetUserlist();
	auto allAt = [&](int32 status) {
		BAutolock lock(userlist->ContactListLock());
		List* list = userlist->GetList();
		for (int32 i = list->CountItems() - 1; i >= 0; i--) {
			if (static_cast<Person*>(list->ItemAt(i))->GetStatus() != status)
				return false;
		}
		return true;
	};
	auto rowsAt = [&](int32 status) {
		BAutolock lock(window);
		GaduListView* list = ListView(window);
		if (list->CountItems() != kContacts)
			return false;
		for (int32 i = 0; i < list->CountItems(); i++) {
			if (static_cast<GaduListItem*>(list->ItemAt(i))->Status() != status)
				return false;
		}
		return true;
	};

	int round = 0;
	double inputMilliseconds = 0;
	double sentMilliseconds = 0;
	double appliedMilliseconds = 0;
	for (auto _ : state) {
		int32 status = round++ % 2 == 0 ? GG_STATUS_AVAIL : GG_STATUS_NOT_AVAIL;
		std::string mark = "round " + std::to_string(round);
		BMessage text(SET_CONN_DESCRIPTION);
		text.AddString("desc", mark.c_str());
		bigtime_t start = system_time();
		bigtime_t posted = 0;
		bigtime_t handled = 0;
		for (int32 i = 0; i < kContacts; i++) {
			server.SetPresence(kFirstContact + uint32(i), uint32(status));
			if (i == kContacts / 2) {
				posted = system_time();
				window->PostMessage(&text);
			}
			if (handled == 0 && posted != 0 && i % 100 == 0 && ConnectionText(window) == mark)
				handled = system_time();
		}
		bigtime_t sent = system_time();
		while (!allAt(status) && system_time() - start < 30000000) {
			if (handled == 0 && ConnectionText(window) == mark)
				handled = system_time();
			snooze(200);
		}
		bigtime_t applied = system_time();
		WindowTesting::WaitForIdle(window);
		bigtime_t end = system_time();
		state.SetIterationTime(double(end - start) / 1e6);
		sentMilliseconds += double(sent - start) / 1000;
		appliedMilliseconds += double(applied - start) / 1000;
		if (handled == 0)
			handled = end;
		inputMilliseconds = std::max(inputMilliseconds, double(handled - posted) / 1000);
		if (!rowsAt(status))
			state.SkipWithError("the rows are not current");
	}
	state.counters["input_wait_max_ms"] = inputMilliseconds;
	// When the server had sent the last report, and when the last record
	// had taken it, on average.
	state.counters["server_sent_ms"] = sentMilliseconds / double(round);
	state.counters["records_current_ms"] = appliedMilliseconds / double(round);
	Close(window);
}
BENCHMARK(BM_PresenceBurst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The whole process's resident memory with 10 000 rows built and drawn.
static void BM_ResidentMemory(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile();
	long before = ResidentKilobytes();
	MainWindow* window = Open();
	MixStatuses(window);
	window->GetNetwork()->SetStatus(GG_STATUS_AVAIL);
	window->PostMessage(UPDATE_LIST);
	WindowTesting::WaitForIdle(window);
	for (auto _ : state) {
		window->PostMessage(UPDATE_LIST);
		WindowTesting::WaitForIdle(window);
	}
	state.counters["rss_MB"] = double(ResidentKilobytes()) / 1024;
	state.counters["rss_before_window_MB"] = double(before) / 1024;
	state.counters["rows"] = RowCount(window);
	Close(window);
}
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(20);
