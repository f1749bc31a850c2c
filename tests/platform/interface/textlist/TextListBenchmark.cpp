// Speed of the text, list and menu classes on the offscreen display:
// - appending one styled line to a text view that already holds 10, 1 000
//   or 100 000 lines (the cost should not grow with the length);
// - drawing one screen of a list view of 10 000 rows, scrolled to the middle;
// - opening a pop-up menu until its first frame is shown.

#include <DisplayServer.h>
#include <Message.h>
#include <ListView.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <PopUpMenu.h>
#include <String.h>
#include <TextView.h>
#include <Window.h>
#include <WindowTesting.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

bool StartDisplay()
{
	// The last argument 0 keeps a value already set in the environment, so the benchmark can be
	// run on another platform plugin. Both variables must be set before Start. The second takes
	// away the short delay Qt puts before update requests, which would otherwise be timed too.
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
	return DisplayServer::Start() == kDisplayOK;
}

// Returns only once the window is idle, so the first drawing stays out of the measured loops. The
// window is ended with CloseWindow.
BWindow* ShowWindow(BView* view, BRect frame)
{
	BWindow* window = new BWindow(frame, "benchmark", B_TITLED_WINDOW, 0);
	window->AddChild(view);
	window->Show();
	WindowTesting::WaitForIdle(window);
	return window;
}

void CloseWindow(BWindow* window)
{
	// Quit must be called with the window locked, and no Unlock follows, since the lock goes away
	// with the window.
	if (window->Lock())
		window->Quit();
}

// One line of a conversation: a time stamp, a name and the text, each in
// its own colour, as the conversation window writes them.
struct StyledLine {
	StyledLine()
	{
		BFont font(be_plain_font);
		font.SetSize(16);
		// The run offsets are bytes within the inserted line: "[12:34] " takes 8, so the name
		// starts at 8, and "Friend: " takes 8 more, so the text starts at 16. They count from the
		// insertion point, so one array serves every line.
		runs = BTextView::AllocRunArray(3);
		text_run* items = runs->runs;
		items[0] = text_run{0, font, make_color(255, 255, 0)};
		items[1] = text_run{8, font, make_color(255, 0, 0)};
		items[2] = text_run{16, font, make_color(255, 255, 255)};
	}
	~StyledLine() { BTextView::FreeRunArray(runs); }

	void AppendTo(BTextView* view, int64 number)
	{
		BString line;
		line.SetToFormat("[12:34] Friend: message number %lld of the conversation\n",
			static_cast<long long>(number));
		view->Insert(view->TextLength(), line.String(), line.Length(), runs);
	}

	text_run_array* runs;
};

void BM_TextViewAppendStyledLine(benchmark::State& state)
{
	// The library may call this function several times; the static starts the display on the first
	// call only. Each benchmark function has its own static, so StartDisplay runs once for each.
	static bool started = StartDisplay();
	if (!started) {
		state.SkipWithError("no display");
		return;
	}
	BTextView* view = new BTextView(BRect(0, 0, 379, 259), "chat view",
		BRect(5, 5, 374, 254), B_FOLLOW_ALL, B_WILL_DRAW);
	view->SetStylable(true);
	view->MakeEditable(false);
	StyledLine line;
	const int64 existing = state.range(0);
	// The existing lines go in before the view belongs to a window, so no lock is needed here, and
	// outside the timed loop.
	for (int64 i = 0; i < existing; i++)
		line.AppendTo(view, i);
	BWindow* window = ShowWindow(view, BRect(100, 100, 479, 359));
	int64 number = existing;
	for (auto _ : state) {
		window->Lock();
		// The text keeps growing while it is timed: starting from 10 lines, 5000 iterations end at
		// 5010. The "lines" counter reports that final length.
		line.AppendTo(view, number++);
		window->Unlock();
	}
	state.counters["lines"] = static_cast<double>(number);
	CloseWindow(window);
}
BENCHMARK(BM_TextViewAppendStyledLine)->Arg(10)->Arg(1000)->Arg(100000)
	->Unit(benchmark::kMicrosecond);

void BM_ListViewDrawOneScreen(benchmark::State& state)
{
	static bool started = StartDisplay();
	if (!started) {
		state.SkipWithError("no display");
		return;
	}
	const int32 rows = static_cast<int32>(state.range(0));
	BListView* list = new BListView(BRect(0, 0, 249, 599), "list", B_SINGLE_SELECTION_LIST,
		B_FOLLOW_ALL);
	std::vector<std::unique_ptr<BStringItem>> items;
	items.reserve(rows);
	for (int32 i = 0; i < rows; i++) {
		BString text;
		text << "Contact number " << i;
		items.emplace_back(new BStringItem(text.String()));
		list->AddItem(items.back().get());
	}
	BWindow* window = ShowWindow(list, BRect(100, 100, 349, 699));
	window->Lock();
	list->Select(rows / 2);
	list->ScrollToSelection();
	window->Unlock();
	// The redraw caused by scrolling must be over before timing starts, or it would compete for
	// the window's lock.
	WindowTesting::WaitForIdle(window);
	for (auto _ : state) {
		window->Lock();
		// Draw is called directly on this thread, so the loop times the drawing code without the
		// window thread's part.
		list->Draw(list->Bounds());
		window->Unlock();
	}
	window->Lock();
	// The list only points to the items, which the vector owns, so it lets go of them before they
	// are freed at the end of the function.
	list->MakeEmpty();
	window->Unlock();
	CloseWindow(window);
}
BENCHMARK(BM_ListViewDrawOneScreen)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole path: invalidate, the window thread draws, the display takes
// the frame.
void BM_ListViewRedrawOneScreenThroughTheWindow(benchmark::State& state)
{
	static bool started = StartDisplay();
	if (!started) {
		state.SkipWithError("no display");
		return;
	}
	BListView* list = new BListView(BRect(0, 0, 249, 599), "list", B_SINGLE_SELECTION_LIST,
		B_FOLLOW_ALL);
	std::vector<std::unique_ptr<BStringItem>> items;
	for (int32 i = 0; i < 10000; i++) {
		BString text;
		text << "Contact number " << i;
		items.emplace_back(new BStringItem(text.String()));
		list->AddItem(items.back().get());
	}
	BWindow* window = ShowWindow(list, BRect(100, 100, 349, 699));
	window->Lock();
	// Scrolling by 5000 row heights shows rows near the middle of the 10 000.
	list->ScrollTo(BPoint(0, 5000 * items.front()->Height()));
	window->Unlock();
	for (auto _ : state) {
		window->Lock();
		list->Invalidate();
		window->Unlock();
		// The wait belongs to the timing: without it the loop would measure little more than
		// asking for a redraw.
		WindowTesting::WaitForIdle(window);
	}
	window->Lock();
	list->MakeEmpty();
	window->Unlock();
	CloseWindow(window);
}
BENCHMARK(BM_ListViewRedrawOneScreenThroughTheWindow)->Unit(benchmark::kMillisecond);

void BM_PopUpMenuOpen(benchmark::State& state)
{
	static bool started = StartDisplay();
	if (!started) {
		state.SkipWithError("no display");
		return;
	}
	BPopUpMenu menu("status");
	const char* labels[] = {"Available", "Be right back", "Invisible", "Not available",
		"Description…"};
	for (const char* label : labels)
		menu.AddItem(new BMenuItem(label, new BMessage('0019')));
	for (auto _ : state) {
		// The arguments ask for no message delivery and an asynchronous Go, so this thread is free
		// to wait for the menu's window.
		menu.Go(BPoint(200, 200), false, true, true);
		BWindow* window = MenuTesting::WaitForMenuWindow(&menu);
		if (window == nullptr || WindowTesting::WaitForIdle(window) != B_OK) {
			state.SkipWithError("the menu did not open");
			break;
		}
		// Closing the menu is not timed, but tracking must have ended before the next round calls
		// Go on the same menu.
		state.PauseTiming();
		WindowTesting::TypeKey(window, "\x1b");
		MenuTesting::WaitForTrackingEnd();
		state.ResumeTiming();
	}
	// Leaving through the break skips the wait in the loop; the menu lives on the stack, so
	// tracking has to end before it is destroyed.
	MenuTesting::WaitForTrackingEnd();
}
BENCHMARK(BM_PopUpMenuOpen)->Unit(benchmark::kMillisecond);

}  // namespace
