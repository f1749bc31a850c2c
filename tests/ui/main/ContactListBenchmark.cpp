// The contact list at 10 000 and 100 000 contacts, in a real main window on
// the offscreen display: one key typed into the filter (until the window has
// shown and drawn what it finds; the worst key, and a name typed), a rebuild that keeps the selected contact and
// the first visible one, the window from its construction to the list drawn,
// and the process's resident memory with the list shown. Run one at a time
// (--benchmark_filter) for a clean memory figure; standard error carries the
// window's trace lines (send it to /dev/null).

#include "tests/ui/main/MainWindowTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>

namespace {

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

// Polish names as a list holds them: "Łukasz Nowak 12".
std::string Name(int32 i)
{
	static const char* const kFirst[] = {"Anna", "bartek", "Celina", "darek", "Ewa",
		"Franek", "Grażyna", "Henryk", "Iwona", "jacek", "Łukasz", "Żaneta", "Zofia"};
	static const char* const kLast[] = {"Nowak", "Kowalski", "Wiśniewska", "Wójcik",
		"Kamiński", "Lewandowska", "Zieliński"};
	return std::string(kFirst[i % 13]) + " " + kLast[(i / 13) % 7] + " " + std::to_string(i);
}

void WriteProfile(int32 contacts)
{
	Profile profile;
	profile.SetProfileName(kProfileName);
	profile.SetUIN(kOwnUIN);
	profile.SetPassword("secret");
	profile.SetAutoStatus(GG_STATUS_NOT_AVAIL);
	profile.SetNeedImport(false);
	Userlist* userlist = profile.GetUserlist();
	for (int32 i = 0; i < contacts; i++) {
		std::string name = Name(i);
		userlist->Add(kFirstContact + uint32(i), "", "", "", name.c_str(), "", "");
	}
	userlist->SetValid(true);
	profile.Save();
}

// A third each: available, busy with a description, not available; and the
// own status available, so that the list has both groups.
void MixStatuses(MainWindow* window)
{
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
					contact->SetDescription("Zaraz wracam, idę po kawę");
					break;
				default:
					contact->SetStatus(GG_STATUS_NOT_AVAIL);
					break;
			}
		}
	}
	window->GetNetwork()->SetStatus(GG_STATUS_AVAIL);
	window->PostMessage(UPDATE_LIST);
	WindowTesting::WaitForIdle(window);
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

double ResidentMegabytes()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return std::atof(line.c_str() + 6) / 1024;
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

}  // namespace

// One key typed into the list's filter, until the window is idle again (the
// list rebuilt with what the filter finds, and drawn). The keys alternate
// "a" (most names hold it) and Backspace (the whole list back): each is
// one key's work.
static void BM_FilterOneKey(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile(int32(state.range(0)));
	MainWindow* window = Open();
	MixStatuses(window);
	{
		BAutolock lock(window);
		ListView(window)->MakeFocus(true);
	}
	WindowTesting::WaitForIdle(window);
	bool typed = false;
	int32 filtered = 0;
	for (auto _ : state) {
		WindowTesting::TypeKey(window, typed ? "\x08" : "a");
		WindowTesting::WaitForIdle(window);
		typed = !typed;
		if (typed && filtered == 0)
			filtered = RowCount(window);
	}
	state.counters["rows"] = double(state.range(0));
	state.counters["rows_with_a"] = filtered;
	Close(window);
}
BENCHMARK(BM_FilterOneKey)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
	->MinTime(2.0);

// A name typed as a person looks for it: "łukasz" key by key (each key
// narrows what the last found), then Escape (the whole list back); the
// time is per key, the seven keys taken in turn.
static void BM_FilterTypingAName(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile(int32(state.range(0)));
	MainWindow* window = Open();
	MixStatuses(window);
	{
		BAutolock lock(window);
		ListView(window)->MakeFocus(true);
	}
	WindowTesting::WaitForIdle(window);
	const char* const kKeys[] = {"\xc5\x82", "u", "k", "a", "s", "z", "\x1b"};
	size_t next = 0;
	int32 found = 0;
	for (auto _ : state) {
		WindowTesting::TypeKey(window, kKeys[next]);
		WindowTesting::WaitForIdle(window);
		if (next == 5)
			found = RowCount(window);
		next = (next + 1) % std::size(kKeys);
	}
	state.counters["rows"] = double(state.range(0));
	state.counters["rows_found"] = found;
	Close(window);
}
BENCHMARK(BM_FilterTypingAName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
	->MinTime(2.0);

// One UPDATE_LIST with a contact selected in the middle of the list and
// scrolled to: the rebuild, the place put back, the redraw. Checks the
// selection stayed.
static void BM_RebuildKeepingTheSelection(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile(int32(state.range(0)));
	MainWindow* window = Open();
	MixStatuses(window);
	uint32 selected = 0;
	{
		BAutolock lock(window);
		GaduListView* list = ListView(window);
		int32 middle = list->CountItems() / 2;
		list->Select(middle);
		list->ScrollToSelection();
		selected = static_cast<GaduListItem*>(list->ItemAt(middle))->UIN();
	}
	WindowTesting::WaitForIdle(window);
	for (auto _ : state) {
		window->PostMessage(UPDATE_LIST);
		WindowTesting::WaitForIdle(window);
	}
	{
		BAutolock lock(window);
		GaduListView* list = ListView(window);
		auto* row = static_cast<GaduListItem*>(list->ItemAt(list->CurrentSelection()));
		if (row == nullptr || row->UIN() != selected)
			state.SkipWithError("the selection was not kept");
	}
	state.counters["rows"] = RowCount(window);
	Close(window);
}
BENCHMARK(BM_RebuildKeepingTheSelection)->Arg(100000)->Unit(benchmark::kMillisecond)
	->MinTime(2.0);

// From the window's construction (the profile and its contact list read
// from disk) to the list filled and drawn on the screen.
static void BM_StartToListDrawn(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile(int32(state.range(0)));
	for (auto _ : state) {
		bigtime_t start = system_time();
		MainWindow* window = Open();
		// The constructor's UPDATE_LIST has been handled and drawn.
		bigtime_t drawn = system_time();
		state.SetIterationTime(double(drawn - start) / 1e6);
		if (RowCount(window) != int32(state.range(0)))
			state.SkipWithError("the list is not filled");
		Close(window);
	}
}
BENCHMARK(BM_StartToListDrawn)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()
	->Iterations(5);

// The whole process's resident memory with the rows built and drawn, and
// rebuilt a few times (what a busy list holds on to).
static void BM_ResidentMemory(benchmark::State& state)
{
	Setup();
	SettingsFolder settings;
	WriteProfile(int32(state.range(0)));
	double before = ResidentMegabytes();
	MainWindow* window = Open();
	MixStatuses(window);
	for (auto _ : state) {
		window->PostMessage(UPDATE_LIST);
		WindowTesting::WaitForIdle(window);
	}
	state.counters["rss_MB"] = ResidentMegabytes();
	state.counters["rss_before_window_MB"] = before;
	state.counters["rows"] = RowCount(window);
	Close(window);
}
BENCHMARK(BM_ResidentMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);
