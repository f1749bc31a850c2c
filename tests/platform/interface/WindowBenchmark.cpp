// How long a window takes to draw a frame and hand it over, and how long
// input takes from the display server to the view that handles it. Run on
// Qt's offscreen platform (QT_QPA_PLATFORM=offscreen) or on X.

#include <Font.h>
#include <ListItem.h>
#include <ListView.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>
#include <WindowTesting.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32 kRedraw = 'rdrw';

// A contact-list-like view: 100 rows of text.
class RowsView : public BView {
public:
	explicit RowsView(BRect frame)
		:
		BView(frame, "rows", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		fFont = *be_plain_font;
		fFont.SetSize(9);
	}

	void Draw(BRect) override
	{
		SetFont(&fFont);
		SetDrawingMode(B_OP_OVER);
		char text[64];
		for (int32 row = 0; row < 100; row++) {
			SetHighColor(row % 2 == 0 ? make_color(0, 0, 0) : make_color(50, 50, 50));
			std::snprintf(text, sizeof(text), "Kontakt %d — zajęty, wrócę później", row);
			DrawString(text, BPoint(4, 6 + row * 6));
		}
	}

private:
	BFont fFont;
};

// Redraws everything when asked and says how long drawing and handing the
// frame over took (measured on the window's own thread).
class BenchmarkWindow : public BWindow {
public:
	BenchmarkWindow()
		:
		BWindow(BRect(10, 10, 309, 609), "Benchmark", B_TITLED_WINDOW, 0)
	{
		fDone = create_sem(0, "frame done");
		AddChild(new RowsView(Bounds()));
	}

	~BenchmarkWindow() override { delete_sem(fDone); }

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kRedraw) {
			BWindow::MessageReceived(message);
			return;
		}
		bigtime_t start = system_time();
		ChildAt(0)->Invalidate();
		UpdateIfNeeded();
		fLastFrame = system_time() - start;
		release_sem(fDone);
	}

	sem_id Done() const { return fDone; }
	bigtime_t LastFrame() const { return fLastFrame; }

private:
	sem_id fDone;
	std::atomic<bigtime_t> fLastFrame{0};
};

void BM_DrawAndHandOver100Rows(benchmark::State& state)
{
	BenchmarkWindow* window = new BenchmarkWindow;
	window->Show();
	if (WindowTesting::WaitForIdle(window) != B_OK) {
		state.SkipWithError("the window did not come up");
		return;
	}
	for (auto _ : state) {
		window->PostMessage(kRedraw);
		if (acquire_sem_etc(window->Done(), 1, B_RELATIVE_TIMEOUT, 5000000) != B_OK) {
			state.SkipWithError("no frame");
			break;
		}
		state.SetIterationTime(window->LastFrame() / 1e6);
	}
	window->Lock();
	window->Quit();
}
BENCHMARK(BM_DrawAndHandOver100Rows)->UseManualTime()->Unit(benchmark::kMillisecond);

// Time from injecting a press into the display server until the view's
// MouseDown runs.
class LatencyView : public BView {
public:
	explicit LatencyView(BRect frame)
		:
		BView(frame, "latency", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		handled = create_sem(0, "handled");
	}
	~LatencyView() override { delete_sem(handled); }

	void MouseDown(BPoint) override
	{
		handledAt = system_time();
		release_sem(handled);
	}

	sem_id handled;
	std::atomic<bigtime_t> handledAt{0};
};

void BM_InputToHandled(benchmark::State& state)
{
	BWindow* window = new BWindow(BRect(10, 10, 209, 209), "Latency", B_TITLED_WINDOW, 0);
	LatencyView* view = new LatencyView(window->Bounds());
	window->AddChild(view);
	window->Show();
	if (WindowTesting::WaitForIdle(window) != B_OK) {
		state.SkipWithError("the window did not come up");
		return;
	}
	for (auto _ : state) {
		bigtime_t start = system_time();
		WindowTesting::MouseDown(window, BPoint(50, 50));
		if (acquire_sem_etc(view->handled, 1, B_RELATIVE_TIMEOUT, 5000000) != B_OK) {
			state.SkipWithError("the press was not handled");
			break;
		}
		state.SetIterationTime((view->handledAt - start) / 1e6);
		WindowTesting::MouseUp(window, BPoint(50, 50));
	}
	WindowTesting::WaitForIdle(window);
	window->Lock();
	window->Quit();
}
BENCHMARK(BM_InputToHandled)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A list of 10 000 contacts in a window of the given size. Each step, on the
// window's own thread: scroll the list by one row, or change one row, then
// draw and hand the frame over. Measures what a user scrolling the list or
// watching one contact change waits for per frame.
class ContactListWindow : public BWindow {
public:
	static constexpr uint32 kScrollOneRow = 'scr1';
	static constexpr uint32 kChangeOneRow = 'chg1';

	ContactListWindow(float width, float height)
		:
		BWindow(BRect(10, 10, 10 + width - 1, 10 + height - 1), "Contacts", B_TITLED_WINDOW, 0)
	{
		fDone = create_sem(0, "frame done");
		fList = new BListView(Bounds(), "list", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
		for (int32 i = 0; i < 10000; i++) {
			char text[64];
			std::snprintf(text, sizeof(text), "Kontakt %d — dostępny", i);
			fItems.emplace_back(new BStringItem(text));
			fList->AddItem(fItems.back().get());
		}
		AddChild(fList);
	}

	~ContactListWindow() override
	{
		fList->MakeEmpty();
		delete_sem(fDone);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kScrollOneRow && message->what != kChangeOneRow) {
			BWindow::MessageReceived(message);
			return;
		}
		bigtime_t start = system_time();
		float rowHeight = fItems.front()->Height();
		if (message->what == kScrollOneRow) {
			fList->ScrollBy(0, rowHeight);
		} else {
			int32 row = static_cast<int32>(fList->Bounds().top / rowHeight) + 3;
			fList->InvalidateItem(row);
		}
		UpdateIfNeeded();
		fLastFrame = system_time() - start;
		release_sem(fDone);
	}

	sem_id Done() const { return fDone; }
	bigtime_t LastFrame() const { return fLastFrame; }

private:
	BListView* fList;
	std::vector<std::unique_ptr<BStringItem>> fItems;
	sem_id fDone;
	std::atomic<bigtime_t> fLastFrame{0};
};

// Arguments: window width, height, 0 to scroll or 1 to change one row.
void BM_ContactListFrame(benchmark::State& state)
{
	auto* window = new ContactListWindow(static_cast<float>(state.range(0)),
		static_cast<float>(state.range(1)));
	window->Show();
	if (WindowTesting::WaitForIdle(window) != B_OK) {
		state.SkipWithError("the window did not come up");
		return;
	}
	uint32 step = state.range(2) == 0 ? ContactListWindow::kScrollOneRow
		: ContactListWindow::kChangeOneRow;
	for (auto _ : state) {
		window->PostMessage(step);
		if (acquire_sem_etc(window->Done(), 1, B_RELATIVE_TIMEOUT, 5000000) != B_OK) {
			state.SkipWithError("no frame");
			break;
		}
		state.SetIterationTime(window->LastFrame() / 1e6);
		// The display server takes each frame before the next step, as it
		// does when a person scrolls.
		WindowTesting::SyncDisplay();
	}
	window->Lock();
	window->Quit();
}
BENCHMARK(BM_ContactListFrame)
	->ArgNames({"width", "height", "one_row"})
	->Args({250, 600, 0})
	->Args({250, 600, 1})
	->Args({1200, 900, 0})
	->Args({1200, 900, 1})
	->UseManualTime()
	->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
	// Headless unless told otherwise.
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
