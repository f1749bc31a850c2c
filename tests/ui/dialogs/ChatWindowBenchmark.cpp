// What one more line costs a conversation window: the SHOW_MESSAGE posted,
// the line appended, scrolled to and drawn, the frame handed to the display
// server. Measured at line 10 and at line 100 000 of the conversation; the
// two should cost the same. Run on Qt's offscreen platform
// (QT_QPA_PLATFORM=offscreen QT_QPA_UPDATE_IDLE_TIME=0).

#include "catalogue/Messages.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Autolock.h>
#include <Message.h>
#include <TextView.h>
#include <WindowTesting.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

void
BM_AppendLine(benchmark::State& state)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
	TestOwner owner;
	owner.AddContact(123, "Friend");
	RecordingLooper* controller = new RecordingLooper;
	ChatWindow* window = new ChatWindow(nullptr, &owner, 123);
	window->SetController(BMessenger(controller));
	window->Show();
	WindowTesting::WaitForIdle(window);

	// The conversation so far, appended the way SHOW_MESSAGE appends.
	const int64 lines = state.range(0);
	window->Lock();
	for (int64 line = 0; line < lines; line++) {
		BMessage message(SHOW_MESSAGE);
		message.AddString("msg", ("Wiadomo\xc5\x9b\xc4\x87 numer " + std::to_string(line)
			+ ": za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84").c_str());
		window->MessageReceived(&message);
	}
	window->Unlock();
	WindowTesting::WaitForIdle(window);

	BMessage message(SHOW_MESSAGE);
	message.AddString("msg", "Cze\xc5\x9b\xc4\x87, co s\xc5\x82ycha\xc4\x87?");
	for (auto _ : state) {
		window->PostMessage(&message);
		if (WindowTesting::WaitForIdle(window) != B_OK)
			state.SkipWithError("the window did not draw in time");
	}
	state.counters["lines"] = double(lines);

	window->Lock();
	window->Quit();
	controller->End();
}

}	// namespace

// Every append also goes to standard error as a trace line.
BENCHMARK(BM_AppendLine)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond)
	->Iterations(2000);
