// OwlTalk as a person meets it, measured from outside the program: the real
// executable started under X (the DISPLAY given, or an Xvfb of its own), its
// frames watched on the X server with the DAMAGE extension, real input sent
// with XTEST, and the GG test server in this process. Profiles of 0, 1 000,
// 10 000 and 100 000 generated contacts are written with ProfileMaker.
//
// A frame counts as "the list drawn" when the window's picture equals the
// one it settles on (nothing drawn for a while); its time is taken after the
// picture was read back, so every figure is an upper bound. Figures are
// printed as counters (milliseconds, megabytes); nothing is asserted.

#include "tests/e2e/owltalk/XScreenWatch.h"

#include "tests/e2e/XDisplay.h"
#include "tests/e2e/owltalk/OwlTalkProcess.h"
#include "tests/e2e/owltalk/XDriver.h"
#include "tools/makeprofile/ProfileMaker.h"

#include <GGTestServer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using owltalk_e2e::OwlTalkProcess;
using Window = XScreenWatch::Window;
using namespace std::chrono_literals;

const uint32_t kUser = 3000001;
const char* const kPassword = "haslo";

double Milliseconds(Clock::duration duration)
{
	return std::chrono::duration<double, std::milli>(duration).count();
}


// One X display for the whole run.
bool EnsureDisplay()
{
	static e2e_support::VirtualDisplay* display = nullptr;
	static bool started = false;
	if (display == nullptr) {
		display = new e2e_support::VirtualDisplay;
		started = display->Start();
	}
	return started;
}


std::string ProgramPath()
{
	if (const char* program = std::getenv("OWLTALK_PROGRAM"))
		return program;
	std::string installed = owltalk_e2e::InstalledProgram();
	if (std::filesystem::exists(installed))
		return installed;
	return owltalk_e2e::BinaryDir() + "/app/OwlTalk";
}


// The benchmarks' homes, in a temporary folder removed at exit (unless
// OWLTALK_BENCH_KEEP is set, to look at the programs' traces).
struct TemporaryRoot {
	std::string path;
	~TemporaryRoot()
	{
		std::error_code ignored;
		if (!path.empty() && std::getenv("OWLTALK_BENCH_KEEP") == nullptr)
			std::filesystem::remove_all(path, ignored);
	}
};


std::string Root()
{
	static TemporaryRoot root;
	if (root.path.empty()) {
		std::string pattern = (std::filesystem::temp_directory_path() / "owltalk-bench-XXXXXX");
		root.path = mkdtemp(pattern.data());
	}
	return root.path;
}


std::string ProfileName(int contacts)
{
	return "Bench" + std::to_string(contacts);
}


// A home folder (see OwlTalkProcess) holding a profile of `contacts`
// generated contacts that logs in to `port` when told to (start status:
// not available, so that a start draws the list without a login).
std::string MakeHome(const std::string& name, int contacts, int online, uint16_t port)
{
	std::string home = Root() + "/" + name;
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(OwlTalkProcess::SettingsOf(home));
	setenv("XDG_CONFIG_HOME", OwlTalkProcess::SettingsOf(home).c_str(), 1);
	ProfileRequest request;
	request.profileName = ProfileName(contacts);
	request.uin = kUser;
	request.password = kPassword;
	request.startStatus = 1;
	request.serverHost = "127.0.0.1";
	request.serverPort = port;
	request.contacts = uint32_t(contacts);
	request.online = uint32_t(online);
	ProfileMaker(request).Write();
	unsetenv("XDG_CONFIG_HOME");
	return home;
}


std::unique_ptr<GGTestServer> StartServer(int contacts, int online)
{
	GGServerConfig config;
	config.packetLogLimit = 1000;
	auto server = std::make_unique<GGTestServer>(config);
	server->SetLogHandler([](const std::string&) {});
	ProfileRequest request;
	request.uin = kUser;
	request.password = kPassword;
	request.contacts = uint32_t(contacts);
	request.online = uint32_t(online);
	ProfileMaker(request).Apply(*server);
	if (!server->Start())
		return nullptr;
	return server;
}


// Resident memory of a process, in MB.
double ResidentMB(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return std::atof(line.c_str() + 6) / 1024.0;
	}
	return 0;
}


// CPU time of a process, in ms: the sum over its threads of the time they
// ran, as the scheduler counts it in nanoseconds (/proc/.../schedstat).
double CpuMs(pid_t pid)
{
	double total = 0;
	std::error_code error;
	for (const auto& task : std::filesystem::directory_iterator(
			"/proc/" + std::to_string(pid) + "/task", error)) {
		std::ifstream schedstat(task.path() / "schedstat");
		double ranNs = 0;
		if (schedstat >> ranNs)
			total += ranNs / 1e6;
	}
	return total;
}


// Context switches of every thread of a process (each one a wake-up).
long Wakeups(pid_t pid)
{
	long total = 0;
	std::error_code error;
	for (const auto& task : std::filesystem::directory_iterator(
			"/proc/" + std::to_string(pid) + "/task", error)) {
		std::ifstream status(task.path() / "status");
		std::string line;
		while (std::getline(status, line)) {
			if (line.rfind("voluntary_ctxt_switches:", 0) == 0
				|| line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
				total += std::atol(line.c_str() + line.find(':') + 1);
		}
	}
	return total;
}


// With OWLTALK_BENCH_SCREENSHOTS set, the screen at the benchmark's steps
// goes to <build>/bench-screenshots/<name>.png, to check what was measured.
void Screenshot(const std::string& name)
{
	if (std::getenv("OWLTALK_BENCH_SCREENSHOTS") == nullptr)
		return;
	std::string folder = owltalk_e2e::BinaryDir() + "/bench-screenshots";
	std::filesystem::create_directories(folder);
	owltalk_e2e::XDriver::Run({"import", "-window", "root", folder + "/" + name + ".png"});
}


// A running OwlTalk with its main window found and followed.
struct Session {
	std::unique_ptr<OwlTalkProcess> program;
	XScreenWatch watch;
	Window main = 0;
	int x = 0, y = 0, width = 0, height = 0;
	Clock::time_point settled;

	bool Start(const std::string& home, const std::string& title, std::string* error)
	{
		if (!watch.IsValid()) {
			*error = "no X display with DAMAGE and XTEST";
			return false;
		}
		std::filesystem::remove(home + ".stderr.log");
		program = std::make_unique<OwlTalkProcess>(home, "xcb", ProgramPath());
		if (!program->Start()) {
			*error = "OwlTalk did not start: " + ProgramPath();
			return false;
		}
		main = watch.WaitForMap(title, Clock::now() + 20s);
		if (main == 0) {
			*error = "no main window \"" + title + "\": " + program->TraceTail(1500);
			return false;
		}
		watch.Follow(main);
		watch.Geometry(main, &x, &y, &width, &height);
		return true;
	}

	// Waits for the window to stop changing; the time of the first frame
	// that already showed the settled picture (after `after`).
	Clock::time_point Settle(Clock::time_point after, std::chrono::milliseconds quiet = 800ms)
	{
		watch.WaitForQuiet(quiet, Clock::now() + 30s);
		uint64_t final = watch.HashNow();
		settled = watch.FirstFrameWith(final, after);
		return settled;
	}

	// Chooses a status from the status field at the bottom left, by
	// position in its menu (0 "Available", 1 "Be right back", ...), with
	// real clicks. The time of the click on the item; epoch on failure.
	Clock::time_point ChooseStatus(int index)
	{
		watch.MoveTo(x + 70, y + height - 26);
		watch.Click();
		Window menu = watch.WaitForMap("", Clock::now() + 5s);
		if (menu == 0)
			return Clock::time_point();
		int mx, my, mw, mh;
		watch.Geometry(menu, &mx, &my, &mw, &mh);
		int itemHeight = mh / 5;
		watch.MoveTo(mx + mw / 2, my + itemHeight * index + itemHeight / 2);
		// Let the menu see the pointer over the item before the click.
		watch.Pump(Clock::now() + 50ms);
		Clock::time_point clicked = Clock::now();
		watch.Click();
		watch.WaitForUnmap(menu, Clock::now() + 5s);
		return clicked;
	}

	void Stop()
	{
		if (program == nullptr)
			return;
		program->Signal(SIGTERM);
		if (program->WaitForExit(20) < 0)
			program->Signal(SIGKILL);
		program->WaitForExit(5);
		program.reset();
	}

	~Session() { Stop(); }
};


// Every program run is timed once per repetition, by hand (the frames seen
// on screen), and reported with its median, minimum and maximum.
void Repeated(benchmark::internal::Benchmark* run, int repetitions)
{
	run->Iterations(1)->Repetitions(repetitions)->UseManualTime()
		->Unit(benchmark::kMillisecond)
		->ComputeStatistics("min", [](const std::vector<double>& v) {
			return *std::min_element(v.begin(), v.end()); })
		->ComputeStatistics("max", [](const std::vector<double>& v) {
			return *std::max_element(v.begin(), v.end()); });
}


// exec to the main window's first frame on screen with the list drawn, and
// the resident memory with the window shown.
void BM_StartToListDrawn(benchmark::State& state)
{
	int contacts = int(state.range(0));
	if (!EnsureDisplay()) {
		state.SkipWithError("no X display");
		return;
	}
	std::string home = MakeHome("start" + std::to_string(contacts), contacts, 0, 9);
	double frameMs = 0, rss = 0;
	for (auto _ : state) {
		Session session;
		std::string error;
		if (!session.Start(home, ProfileName(contacts), &error)) {
			state.SkipWithError(error.c_str());
			return;
		}
		Clock::time_point drawn = session.Settle(session.program->StartTime());
		if (drawn == Clock::time_point()) {
			state.SkipWithError("the settled picture was never seen as a frame");
			return;
		}
		frameMs = Milliseconds(drawn - session.program->StartTime());
		Screenshot("start-" + std::to_string(contacts));
		rss = ResidentMB(session.program->Pid());
		state.SetIterationTime(frameMs / 1000.0);
		session.Stop();
	}
	state.counters["first_frame_ms"] = frameMs;
	state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_StartToListDrawn)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)
	->Apply([](benchmark::internal::Benchmark* run) { Repeated(run, 5); });


// The tray host a program started: the process of an owltalk-tray
// executable (either host) with the program's runtime folder; 0 if none.
pid_t TrayHostOf(const std::string& home, std::string* executable)
{
	std::string runtime = "XDG_RUNTIME_DIR=" + OwlTalkProcess::RuntimeOf(home);
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
		std::string name = entry.path().filename();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::error_code linkError;
		std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
		if (linkError || exe.filename().string().rfind("owltalk-tray", 0) != 0)
			continue;
		std::ifstream environ(entry.path() / "environ");
		std::string variable;
		while (std::getline(environ, variable, '\0')) {
			if (variable == runtime) {
				*executable = exe.filename();
				return pid_t(std::stol(name));
			}
		}
	}
	return 0;
}


// The resident memory of OwlTalk and of the tray host beside it, with N
// contacts in the list (offline), once both have settled: neither VmRSS
// changed for 2 s. The pair is the sum of the two VmRSS (shared libraries
// counted in each); tests/bench/tray_memory.sh also counts every page once
// and shows where the host's memory goes.
void BM_TrayPairMemory(benchmark::State& state)
{
	int contacts = int(state.range(0));
	if (!EnsureDisplay()) {
		state.SkipWithError("no X display");
		return;
	}
	std::string home = MakeHome("tray" + std::to_string(contacts), contacts, 0, 9);
	double owlMB = 0, trayMB = 0;
	std::string executable;
	for (auto _ : state) {
		Session session;
		std::string error;
		if (!session.Start(home, ProfileName(contacts), &error)) {
			state.SkipWithError(error.c_str());
			return;
		}
		session.Settle(session.program->StartTime());
		pid_t tray = 0;
		Clock::time_point deadline = Clock::now() + 20s;
		while ((tray = TrayHostOf(home, &executable)) == 0 && Clock::now() < deadline)
			std::this_thread::sleep_for(50ms);
		if (tray == 0) {
			state.SkipWithError(("no tray host started: "
				+ session.program->TraceTail(1500)).c_str());
			return;
		}
		Clock::time_point start = Clock::now();
		Clock::time_point steadySince = start;
		std::pair<double, double> last{-1, -1};
		while (Clock::now() - steadySince < 2s && Clock::now() - start < 30s) {
			std::pair<double, double> now{ResidentMB(session.program->Pid()), ResidentMB(tray)};
			if (now != last)
				steadySince = Clock::now();
			last = now;
			std::this_thread::sleep_for(250ms);
		}
		owlMB = last.first;
		trayMB = last.second;
		state.SetIterationTime(Milliseconds(Clock::now() - start) / 1000.0);
		session.Stop();
	}
	state.SetLabel(executable);
	state.counters["owltalk_rss_MB"] = owlMB;
	state.counters["tray_rss_MB"] = trayMB;
	state.counters["pair_rss_MB"] = owlMB + trayMB;
}
BENCHMARK(BM_TrayPairMemory)->Arg(10000)
	->Apply([](benchmark::internal::Benchmark* run) { Repeated(run, 3); });


// A login with 10 000 contacts, half of them online with descriptions:
// from the click on "Available" to the first frame of the settled list; and,
// in a second login, the longest wait for the window to answer a click
// (the status menu opening) while the login is handled; then the CPU used
// while idle for 30 s.
void BM_Login(benchmark::State& state)
{
	int contacts = int(state.range(0));
	int online = contacts / 2;
	if (!EnsureDisplay()) {
		state.SkipWithError("no X display");
		return;
	}
	std::unique_ptr<GGTestServer> server = StartServer(contacts, online);
	if (server == nullptr) {
		state.SkipWithError("the GG test server did not start");
		return;
	}
	std::string home = MakeHome("login" + std::to_string(contacts), contacts, online,
		server->Port());
	double listMs = 0, rss = 0;
	for (auto _ : state) {
		Session session;
		std::string error;
		if (!session.Start(home, ProfileName(contacts), &error)) {
			state.SkipWithError(error.c_str());
			return;
		}
		session.Settle(session.program->StartTime());
		session.watch.ClearFrames();
		Clock::time_point clicked = session.ChooseStatus(0);
		if (clicked == Clock::time_point() || !server->WaitForLogin(kUser, 20s)) {
			state.SkipWithError(("no login after choosing \"Available\": "
				+ session.program->TraceTail(1500)).c_str());
			return;
		}
		Clock::time_point current = session.Settle(clicked, 1000ms);
		listMs = Milliseconds(current - clicked);
		Screenshot("login-" + std::to_string(contacts));
		rss = ResidentMB(session.program->Pid());
		state.SetIterationTime(listMs / 1000.0);
		session.Stop();
		server->WaitForLogout(kUser, 10s);
	}
	state.counters["login_to_list_ms"] = listMs;
	state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_Login)->Arg(10000)
	->Apply([](benchmark::internal::Benchmark* run) { Repeated(run, 5); });


// The longest time a click waits for an answer (the status menu opening on
// screen) while a login of 10 000 contacts is handled.
void BM_InputDuringLogin(benchmark::State& state)
{
	int contacts = int(state.range(0));
	int online = contacts / 2;
	if (!EnsureDisplay()) {
		state.SkipWithError("no X display");
		return;
	}
	std::unique_ptr<GGTestServer> server = StartServer(contacts, online);
	if (server == nullptr) {
		state.SkipWithError("the GG test server did not start");
		return;
	}
	std::string home = MakeHome("input" + std::to_string(contacts), contacts, online,
		server->Port());
	double longest = 0, median = 0, longestWhen = 0;
	int probes = 0;
	for (auto _ : state) {
		Session session;
		std::string error;
		if (!session.Start(home, ProfileName(contacts), &error)) {
			state.SkipWithError(error.c_str());
			return;
		}
		session.Settle(session.program->StartTime());
		Clock::time_point clicked = session.ChooseStatus(0);
		if (clicked == Clock::time_point()) {
			state.SkipWithError("the status menu did not open");
			return;
		}
		// Probe for two seconds: click the status field, wait for its menu,
		// close it with Escape.
		std::vector<double> waits;
		double longestAt = 0, longestSoFar = 0;
		while (Clock::now() - clicked < 2s) {
			session.watch.MoveTo(session.x + 70, session.y + session.height - 26);
			Clock::time_point probe = Clock::now();
			session.watch.Click();
			Window menu = session.watch.WaitForMap("", Clock::now() + 5s);
			if (menu == 0)
				break;
			waits.push_back(Milliseconds(Clock::now() - probe));
			if (waits.back() > longestSoFar) {
				longestSoFar = waits.back();
				longestAt = Milliseconds(probe - clicked);
			}
			session.watch.Key("Escape");
			session.watch.WaitForUnmap(menu, Clock::now() + 5s);
		}
		if (waits.empty()) {
			state.SkipWithError("no probe was answered");
			return;
		}
		std::sort(waits.begin(), waits.end());
		longest = waits.back();
		median = waits[waits.size() / 2];
		probes = int(waits.size());
		longestWhen = longestAt;
		state.SetIterationTime(longest / 1000.0);
		session.Stop();
		server->WaitForLogout(kUser, 10s);
	}
	state.counters["longest_wait_ms"] = longest;
	state.counters["median_wait_ms"] = median;
	state.counters["probes"] = probes;
	// When the longest wait began, after the click on "Available".
	state.counters["longest_at_ms"] = longestWhen;
}
BENCHMARK(BM_InputDuringLogin)->Arg(10000)
	->Apply([](benchmark::internal::Benchmark* run) { Repeated(run, 5); });


// CPU time and wake-ups while idle for 30 s after a login (10 000 contacts).
void BM_IdleAfterLogin(benchmark::State& state)
{
	int contacts = int(state.range(0));
	if (!EnsureDisplay()) {
		state.SkipWithError("no X display");
		return;
	}
	std::unique_ptr<GGTestServer> server = StartServer(contacts, contacts / 2);
	if (server == nullptr) {
		state.SkipWithError("the GG test server did not start");
		return;
	}
	std::string home = MakeHome("idle" + std::to_string(contacts), contacts, contacts / 2,
		server->Port());
	double cpu = 0, wakeups = 0;
	for (auto _ : state) {
		Session session;
		std::string error;
		if (!session.Start(home, ProfileName(contacts), &error)) {
			state.SkipWithError(error.c_str());
			return;
		}
		session.Settle(session.program->StartTime());
		Clock::time_point clicked = session.ChooseStatus(0);
		if (clicked == Clock::time_point() || !server->WaitForLogin(kUser, 20s)) {
			state.SkipWithError("no login");
			return;
		}
		session.Settle(clicked, 1000ms);
		pid_t pid = session.program->Pid();
		double cpuBefore = CpuMs(pid);
		long wakeupsBefore = Wakeups(pid);
		std::this_thread::sleep_for(30s);
		cpu = CpuMs(pid) - cpuBefore;
		wakeups = double(Wakeups(pid) - wakeupsBefore) / 30.0;
		state.SetIterationTime(cpu / 1000.0);
		session.Stop();
		server->WaitForLogout(kUser, 10s);
	}
	state.counters["cpu_ms_in_30s"] = cpu;
	state.counters["wakeups_per_s"] = wakeups;
}
BENCHMARK(BM_IdleAfterLogin)->Arg(10000)
	->Apply([](benchmark::internal::Benchmark* run) { Repeated(run, 3); });


// One incoming message, from the server's send to its line on screen in the
// open conversation window: the median of 20 messages.
void BM_MessageToLine(benchmark::State& state)
{
	int contacts = int(state.range(0));
	if (!EnsureDisplay()) {
		state.SkipWithError("no X display");
		return;
	}
	std::unique_ptr<GGTestServer> server = StartServer(contacts, contacts);
	if (server == nullptr) {
		state.SkipWithError("the GG test server did not start");
		return;
	}
	std::string home = MakeHome("message" + std::to_string(contacts), contacts, contacts,
		server->Port());
	ProfileRequest names;
	names.contacts = uint32_t(contacts);
	uint32_t sender = ProfileMaker(names).ContactUIN(0);
	double p50 = 0, p90 = 0, worst = 0;
	int samples = 0;
	for (auto _ : state) {
		Session session;
		std::string error;
		if (!session.Start(home, ProfileName(contacts), &error)) {
			state.SkipWithError(error.c_str());
			return;
		}
		session.Settle(session.program->StartTime());
		Clock::time_point clicked = session.ChooseStatus(0);
		if (clicked == Clock::time_point() || !server->WaitForLogin(kUser, 20s)) {
			state.SkipWithError("no login");
			return;
		}
		session.Settle(clicked, 500ms);
		// The first message opens the conversation window.
		XScreenWatch chat;
		server->SendMessage(sender, kUser, "Dzień dobry!");
		Window window = chat.WaitForMap("", Clock::now() + 10s);
		if (window == 0) {
			state.SkipWithError("no conversation window opened");
			return;
		}
		int cx, cy, cw, ch;
		chat.Geometry(window, &cx, &cy, &cw, &ch);
		// The text of the conversation, above the line being typed (whose
		// caret blinks) at the window's bottom.
		chat.Follow(window, 0, ch - 40);
		chat.WaitForQuiet(500ms, Clock::now() + 10s);
		std::vector<double> latencies;
		for (int i = 0; i < 20; i++) {
			uint64_t before = chat.HashNow();
			chat.ClearFrames();
			Clock::time_point sent = Clock::now();
			server->SendMessage(sender, kUser, "Wiadomość numer " + std::to_string(i + 1)
				+ ": zażółć gęślą jaźń");
			Clock::time_point shown;
			Clock::time_point deadline = Clock::now() + 5s;
			while ((shown = chat.FirstFrameWithout(before, sent)) == Clock::time_point()
				&& Clock::now() < deadline)
				chat.Pump(Clock::now() + 20ms);
			if (shown == Clock::time_point())
				break;
			latencies.push_back(Milliseconds(shown - sent));
			chat.WaitForQuiet(150ms, Clock::now() + 5s);
		}
		Screenshot("message-" + std::to_string(contacts));
		if (latencies.empty()) {
			state.SkipWithError("no message line was seen drawn");
			return;
		}
		std::sort(latencies.begin(), latencies.end());
		p50 = latencies[latencies.size() / 2];
		p90 = latencies[latencies.size() * 9 / 10];
		worst = latencies.back();
		samples = int(latencies.size());
		state.SetIterationTime(p50 / 1000.0);
		session.Stop();
		server->WaitForLogout(kUser, 10s);
	}
	state.counters["p50_ms"] = p50;
	state.counters["p90_ms"] = p90;
	state.counters["max_ms"] = worst;
	state.counters["messages"] = samples;
}
BENCHMARK(BM_MessageToLine)->Arg(10)->Arg(10000)
	->Apply([](benchmark::internal::Benchmark* run) { Repeated(run, 5); });

}	// namespace
