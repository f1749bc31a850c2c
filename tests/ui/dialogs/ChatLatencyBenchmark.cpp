// From the socket to the drawn line: the GG test server sends Alice one
// chat message; OwlTalk's connection thread reads it, the controller hands
// it to the conversation window, which appends the line, draws it and hands
// the frame to the display server. Each iteration is timed until that frame
// is out; p50, p90 and p99 are reported as counters. Run on Qt's offscreen
// platform (QT_QPA_PLATFORM=offscreen QT_QPA_UPDATE_IDLE_TIME=0).

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/ui/dialogs/ChatTestSupport.h"

#include <GGTestServer.h>

#include <Window.h>
#include <WindowTesting.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32 kAlice = 1234567;
constexpr uint32 kBob = 7654321;

// A conversation window that says when the frame with a new line is out:
// after a SHOW_MESSAGE, the next update pass draws the line and hands the
// frame over.
class SignallingChatWindow : public ChatWindow {
public:
	SignallingChatWindow(Network* network, NetworkOwner* owner, uint32 uin,
		testing_support::Watched<int>* drawn)
		:
		ChatWindow(network, owner, uin),
		fDrawn(drawn)
	{
	}

	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		uint32 what = message->what;
		ChatWindow::DispatchMessage(message, handler);
		if (what == SHOW_MESSAGE)
			fPending = true;
		else if (what == _UPDATE_ && fPending) {
			fPending = false;
			fDrawn->Update([](int& count) { count++; });
		}
	}

private:
	testing_support::Watched<int>* fDrawn;
	bool fPending = false;
};

class SignallingOwner : public TestOwner {
public:
	ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) override
	{
		return new SignallingChatWindow(network, this, uin, &drawn);
	}

	testing_support::Watched<int> drawn{0};
};

void
BM_SocketToDrawnLine(benchmark::State& state)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
	GGTestServer server;
	server.SetLogHandler(nullptr);
	server.AddAccount(kAlice, "secret");
	server.AddAccount(kBob, "haslo");
	if (!server.Start()) {
		state.SkipWithError("the test server did not start");
		return;
	}

	SignallingOwner owner;
	Profile* profile = owner.GetProfile();
	profile->SetUIN(kAlice);
	profile->SetPassword("secret");
	profile->SetServerHost("127.0.0.1");
	profile->SetServerPort(server.Port());
	profile->SetAutoStatus(GG_STATUS_AVAIL);
	profile->SetNeedImport(false);
	profile->GetUserlist()->SetValid(true);
	owner.AddContact(kBob, "Bob");
	RecordingLooper* reports = new RecordingLooper;
	owner.SetReportTarget(BMessenger(reports));
	Network* network = new Network(profile);
	network->GotWindow(&owner);
	network->Login();
	if (!reports->WaitForString(SET_CONN_DESCRIPTION, "desc", "Connected")) {
		state.SkipWithError("no login");
		return;
	}
	// The first message opens the window; the measured ones find it.
	server.SendMessage(kBob, kAlice, "cze\xc5\x9b\xc4\x87");
	if (!owner.drawn.WaitFor([](const int& count) { return count >= 1; }, 10.0)) {
		state.SkipWithError("no window");
		return;
	}

	std::vector<double> times;
	int next = owner.drawn.Get() + 1;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		server.SendMessage(kBob, kAlice, "Wiadomo\xc5\x9b\xc4\x87 " + std::to_string(next));
		if (!owner.drawn.WaitFor([next](const int& count) { return count >= next; }, 10.0)) {
			state.SkipWithError("a line was not drawn");
			break;
		}
		double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now()
			- start).count();
		state.SetIterationTime(seconds);
		times.push_back(seconds * 1e6);
		next++;
	}
	if (!times.empty()) {
		std::sort(times.begin(), times.end());
		auto at = [&times](double fraction) {
			return times[std::min(times.size() - 1, size_t(fraction * double(times.size())))];
		};
		state.counters["p50_us"] = at(0.50);
		state.counters["p90_us"] = at(0.90);
		state.counters["p99_us"] = at(0.99);
	}

	network->GotWindow(nullptr);
	network->Quit();
	reports->End();
}

}	// namespace

BENCHMARK(BM_SocketToDrawnLine)->UseManualTime()->Unit(benchmark::kMicrosecond)
	->Iterations(500);
