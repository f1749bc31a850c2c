// BAlert on the offscreen display: Go() blocks its caller (a plain thread
// or a window's thread, which keeps handling its messages and ends the
// alert when it is quit) until a button is chosen and answers its index;
// Enter, Escape and shortcuts; Go(BInvoker*) reports through the invoker;
// button widths.

#include "ControlsTesting.h"

#include <Alert.h>
#include <Button.h>
#include <Invoker.h>
#include <Messenger.h>
#include <OS.h>

#include <thread>

using namespace controls_testing;

namespace {

// Runs Go() on a thread of its own; the test plays the user meanwhile.
class AlertRun {
public:
	explicit AlertRun(BAlert* alert)
		: fAlert(alert), fMessenger(alert), fWindow(alert->DisplayWindow())
	{
		fThread = std::thread([this] { fResult.Set(fAlert->Go()); });
	}

	~AlertRun()
	{
		// An alert that never answered (the failure Result() reports) is
		// closed, so that the test fails instead of hanging here.
		if (!Answered())
			fMessenger.SendMessage(B_QUIT_REQUESTED);
		fThread.join();
		// The alert deletes itself after answering; it is gone before the
		// next test begins.
		EXPECT_TRUE(WaitUntilGone(fWindow));
	}

	// The index Go() answered, or -2 when it did not return in time.
	int32 Result()
	{
		if (!fResult.WaitFor([](int32 result) { return result != kPending; })) {
			display_window_info info = {};
			DisplayTesting::GetWindowInfo(fWindow, &info);
			ADD_FAILURE() << "the alert did not answer; its window exists " << info.exists
				<< ", visible " << info.visible << ", active " << info.active
				<< ", frames shown " << info.framesShown;
			return -2;
		}
		return fResult.Get();
	}

	bool Answered() const { return fResult.Get() != kPending; }

	static constexpr int32 kPending = -100;

private:
	BAlert* fAlert;
	BMessenger fMessenger;
	display_window_id fWindow;
	testing_support::Watched<int32> fResult{kPending};
	std::thread fThread;
};

BAlert* ThreeButtonAlert()
{
	return new BAlert("Question", "Save the changes to the contact list before closing?",
		"Cancel", "Don't save", "Save", B_WIDTH_AS_USUAL, B_WARNING_ALERT);
}

// The centre of a button in the alert's coordinates (taken before Go(),
// while the alert still belongs to the test).
BPoint ButtonCenter(BAlert* alert, int32 index)
{
	BRect frame = alert->ButtonAt(index)->Frame();
	BView* parent = alert->ButtonAt(index)->Parent();
	frame = parent->ConvertToParent(frame);
	return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
}

class AlertTest : public ControlsTest {};

TEST_F(AlertTest, Go_AnswersTheIndexOfTheClickedButton)
{
	for (int32 index = 0; index < 3; index++) {
		SCOPED_TRACE(index);
		BAlert* alert = ThreeButtonAlert();
		BPoint center = ButtonCenter(alert, index);
		AlertRun run(alert);
		ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
		// Nothing is answered before the user chooses.
		EXPECT_FALSE(run.Answered());
		ASSERT_EQ(WindowTesting::Click(alert, center), B_OK);
		EXPECT_EQ(run.Result(), index);
	}
}

TEST_F(AlertTest, Keys_EnterIsTheLastButtonEscapeTheFirstShortcutsTheirs)
{
	struct Case {
		const char* name;
		const char* key;
		int32 expected;
	} cases[] = {
		{"enter", "\n", 2},
		{"escape", "\x1b", 0},
		{"shortcut of the middle button", "d", 1},
		{"unrelated key, then enter", "x", 2},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		BAlert* alert = ThreeButtonAlert();
		alert->SetShortcut(1, 'd');
		EXPECT_EQ(alert->Shortcut(1), 'd');
		EXPECT_EQ(alert->Shortcut(0), B_ESCAPE);
		EXPECT_EQ(alert->DefaultButton(), alert->ButtonAt(2));
		AlertRun run(alert);
		ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
		ASSERT_EQ(WindowTesting::TypeKey(alert, test.key), B_OK);
		if (test.expected == 2 && test.key[0] == 'x') {
			ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
			ASSERT_EQ(WindowTesting::TypeKey(alert, "\n"), B_OK);
		}
		EXPECT_EQ(run.Result(), test.expected);
	}
}

TEST_F(AlertTest, OneButton_EscapeAndEnterBothChooseIt)
{
	for (const char* key : {"\n", "\x1b"}) {
		BAlert* alert = new BAlert("Userlist", "You must be connected to import contact list",
			"OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
		EXPECT_EQ(alert->CountButtons(), 1);
		AlertRun run(alert);
		ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
		ASSERT_EQ(WindowTesting::TypeKey(alert, key), B_OK);
		EXPECT_EQ(run.Result(), 0);
	}
}

// Two alerts open at once (an import's note while a question is asked): the
// newer one takes the user's keys and clicks, and the older one does once
// the newer has gone. Neither locks the other out.
TEST_F(AlertTest, TwoAlertsAtOnce_TheNewerTakesInputThenTheOlder)
{
	BAlert* older = new BAlert("List", "Contact list has been imported from server", "OK",
		nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	AlertRun olderRun(older);
	ASSERT_EQ(WindowTesting::WaitForIdle(older), B_OK);
	BAlert* newer = ThreeButtonAlert();
	BPoint center = ButtonCenter(newer, 1);
	AlertRun newerRun(newer);
	ASSERT_EQ(WindowTesting::WaitForIdle(newer), B_OK);
	ASSERT_EQ(WindowTesting::Click(newer, center), B_OK);
	EXPECT_EQ(newerRun.Result(), 1);
	// The older one is usable again now that nothing is above it.
	EXPECT_FALSE(olderRun.Answered());
	ASSERT_EQ(WindowTesting::WaitForIdle(older), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(older, "\n"), B_OK);
	EXPECT_EQ(olderRun.Result(), 0);
}

// A view that holds its alert's last steps (its views are detached before
// its display window goes) until the test has looked.
class HoldingView : public BView {
public:
	explicit HoldingView(testing_support::Watched<bool>& looked)
		: BView(BRect(0, 0, 0, 0), "holding", 0, 0), fLooked(looked)
	{
	}

	void DetachedFromWindow() override { fLooked.WaitFor([](bool looked) { return looked; }); }

private:
	testing_support::Watched<bool>& fLooked;
};

// Once Go() has answered, the alert no longer stands in front of the
// caller's windows: the caller's next click is not swallowed by an alert
// still on the display while its thread winds down.
TEST_F(AlertTest, Go_HasTakenTheAlertOffTheDisplayWhenItAnswers)
{
	for (bool quit : {false, true}) {
		SCOPED_TRACE(quit ? "quit without choice" : "enter");
		testing_support::Watched<bool> looked(false);
		BAlert* alert = ThreeButtonAlert();
		alert->AddChild(new HoldingView(looked));
		display_window_id window = alert->DisplayWindow();
		testing_support::Watched<int32> visible(-1);
		std::thread caller([&] {
			(void)alert->Go();
			// As the display sees it by the time input sent now arrives.
			EXPECT_EQ(WindowTesting::SyncDisplay(), B_OK);
			display_window_info info = {};
			DisplayTesting::GetWindowInfo(window, &info);
			visible.Set(info.exists && info.visible ? 1 : 0);
			looked.Set(true);
		});
		// The caller thread is joined below whatever happens.
		EXPECT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
		if (quit)
			EXPECT_EQ(alert->PostMessage(B_QUIT_REQUESTED), B_OK);
		else
			EXPECT_EQ(WindowTesting::TypeKey(alert, "\n"), B_OK);
		EXPECT_TRUE(visible.WaitFor([](int32 shown) { return shown >= 0; }));
		EXPECT_EQ(visible.Get(), 0);
		caller.join();
		EXPECT_TRUE(WaitUntilGone(window));
	}
}

TEST_F(AlertTest, QuitWithoutChoice_AnswersMinusOne)
{
	BAlert* alert = ThreeButtonAlert();
	AlertRun run(alert);
	ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
	ASSERT_EQ(alert->PostMessage(B_QUIT_REQUESTED), B_OK);
	EXPECT_EQ(run.Result(), -1);
}

// A window that shows an alert from its own thread when told to, and posts
// the answer to the recorder afterwards. While it waits, a 'ping' it
// handles is answered with a 'pong' (a report handled, something drawn).
class AskingWindow : public BWindow {
public:
	AskingWindow(BMessenger recorder)
		: BWindow(BRect(100, 100, 300, 200), "asking", B_TITLED_WINDOW, 0),
		  fRecorder(recorder)
	{
		fLabel = new BButton(BRect(10, 10, 120, 30), "ask", "Ask", new BMessage('ask '));
		AddChild(fLabel);
	}

	~AskingWindow() override
	{
		BMessage gone('gone');
		fRecorder.SendMessage(&gone);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'ask ') {
			BAlert* alert = ThreeButtonAlert();
			fAlert.Set(alert);
			fAsked.Update([](int32& asked) { asked++; });
			int32 answer = alert->Go();
			BMessage reply('answ');
			reply.AddInt32("answer", answer);
			reply.AddInt32("thread", find_thread(nullptr));
			fRecorder.SendMessage(&reply);
			return;
		}
		if (message->what == 'ping') {
			fLabel->SetLabel(message->GetString("label", "Ask"));
			BMessage pong('pong');
			fRecorder.SendMessage(&pong);
			return;
		}
		BWindow::MessageReceived(message);
	}

	testing_support::Watched<BAlert*> fAlert{nullptr};
	testing_support::Watched<int32> fAsked{0};
	BButton* fLabel;

private:
	BMessenger fRecorder;
};

TEST_F(AlertTest, GoFromAWindowThread_TheWindowKeepsHandlingItsMessagesUntilChosen)
{
	auto recorder = MessageRecorder::Start();
	auto* window = new AskingWindow(BMessenger(recorder.get()));
	WindowHandle<AskingWindow> handle = Showing(window);

	// The click on "Ask" runs Go() on the window's thread.
	ASSERT_EQ(WindowTesting::Click(window, CenterOf(window->fLabel)), B_OK);
	ASSERT_TRUE(window->fAlert.WaitFor([](BAlert* alert) { return alert != nullptr; }));
	BAlert* alert = window->fAlert.Get();
	ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);

	// While the alert waits for the user, the window handles what is posted
	// to it (from another thread, which needs no more than a bounded wait),
	// draws, and can be locked between two messages.
	BMessage ping('ping');
	ping.AddString("label", "Pinged");
	ASSERT_EQ(BMessenger(window).SendMessage(&ping, nullptr, 1000000), B_OK);
	ASSERT_NE(recorder->Log().WaitFor('pong', 0, 5.0), nullptr)
		<< "the window handled nothing while its alert was open";
	EXPECT_EQ(WindowTesting::WaitForIdle(window, 5000000), B_OK);
	ASSERT_EQ(window->LockWithTimeout(5000000), B_OK);
	EXPECT_STREQ(window->fLabel->Label(), "Pinged");
	window->Unlock();
	EXPECT_EQ(recorder->Log().Count('answ'), 0);

	BPoint center = ButtonCenter(alert, 1);
	display_window_id alertWindow = alert->DisplayWindow();
	ASSERT_EQ(WindowTesting::Click(alert, center), B_OK);
	auto answer = recorder->Log().WaitFor('answ');
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(answer->GetInt32("answer", -5), 1);
	EXPECT_EQ(answer->GetInt32("thread", -1), window->Thread());
	EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_TRUE(WaitUntilGone(alertWindow));
}

// A window quit while it waits in Go() does not wait for the user: the
// alert closes unanswered (-1), and the window ends once the message that
// asked is done.
TEST_F(AlertTest, GoFromAWindowThread_AQuitOfTheWindowClosesTheAlert)
{
	struct Case {
		const char* name;
		bool fromAnotherThread;   // Lock() and Quit(); else B_QUIT_REQUESTED posted
		int32 alerts;             // 2: the second asked while the first waits
	};
	const Case cases[] = {
		{"Quit() from another thread", true, 1},
		{"B_QUIT_REQUESTED handled while the alert waits", false, 1},
		{"Quit() from another thread, an alert inside an alert", true, 2},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		auto recorder = MessageRecorder::Start();
		auto* window = new AskingWindow(BMessenger(recorder.get()));
		ShowAndWait(window);
		std::vector<display_window_id> alertWindows;
		for (int32 i = 0; i < test.alerts; i++) {
			ASSERT_EQ(window->PostMessage('ask '), B_OK);
			ASSERT_TRUE(window->fAsked.WaitFor([i](int32 asked) { return asked > i; }));
			BAlert* alert = window->fAlert.Get();
			alertWindows.push_back(alert->DisplayWindow());
			ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
		}

		if (test.fromAnotherThread) {
			ASSERT_EQ(window->LockWithTimeout(5000000), B_OK)
				<< "the window stayed locked while its alert waited";
			window->Quit();
		} else {
			ASSERT_EQ(window->PostMessage(B_QUIT_REQUESTED), B_OK);
		}
		for (int32 i = 0; i < test.alerts; i++) {
			auto answer = recorder->Log().WaitFor('answ', i, 5.0);
			ASSERT_NE(answer, nullptr);
			EXPECT_EQ(answer->GetInt32("answer", -5), -1);
		}
		EXPECT_NE(recorder->Log().WaitFor('gone', 0, 5.0), nullptr);
		for (display_window_id alertWindow : alertWindows)
			EXPECT_TRUE(WaitUntilGone(alertWindow));
		if (recorder->Log().Count('gone') == 0 && window->Lock())
			window->Quit();
	}
}

TEST_F(AlertTest, GoWithInvoker_ReturnsAtOnceAndSendsWhich)
{
	auto recorder = MessageRecorder::Start();
	BAlert* alert = ThreeButtonAlert();
	BPoint center = ButtonCenter(alert, 2);
	display_window_id alertWindow = alert->DisplayWindow();
	BMessage* message = new BMessage('chos');
	message->AddString("question", "save");
	EXPECT_EQ(alert->Go(new BInvoker(message, recorder.get())), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
	EXPECT_EQ(recorder->Log().Count('chos'), 0);
	ASSERT_EQ(WindowTesting::Click(alert, center), B_OK);
	auto chosen = recorder->Log().WaitFor('chos');
	ASSERT_NE(chosen, nullptr);
	EXPECT_EQ(chosen->GetInt32("which", -1), 2);
	EXPECT_STREQ(chosen->GetString("question"), "save");
	EXPECT_TRUE(WaitUntilGone(alertWindow));
}

TEST_F(AlertTest, ButtonWidths_FollowTheWidthMode)
{
	struct Case {
		const char* name;
		button_width mode;
	} cases[] = {
		{"as usual", B_WIDTH_AS_USUAL},
		{"from widest", B_WIDTH_FROM_WIDEST},
		{"from label", B_WIDTH_FROM_LABEL},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		BAlert* alert = new BAlert("Widths", "Three buttons of different lengths.", "OK",
			"A rather long label", "No", test.mode, B_IDEA_ALERT);
		float widths[3];
		for (int32 i = 0; i < 3; i++)
			widths[i] = alert->ButtonAt(i)->Frame().Width() + 1;
		float right = alert->Bounds().right;
		switch (test.mode) {
			case B_WIDTH_AS_USUAL:
				EXPECT_EQ(widths[0], 75);
				EXPECT_GT(widths[1], 75);
				EXPECT_EQ(widths[2], 75);
				break;
			case B_WIDTH_FROM_WIDEST:
				EXPECT_EQ(widths[0], widths[1]);
				EXPECT_EQ(widths[2], widths[1]);
				break;
			default:
				EXPECT_LT(widths[0], 75);
				EXPECT_LT(widths[2], 75);
				EXPECT_GT(widths[1], widths[0]);
				break;
		}
		// Left to right in order, the last at the right edge, none overlapping.
		BRect last = alert->ButtonAt(2)->Frame();
		EXPECT_EQ(alert->ButtonAt(2)->Parent()->ConvertToParent(last).right, right - 14);
		EXPECT_LT(alert->ButtonAt(0)->Frame().right, alert->ButtonAt(1)->Frame().left);
		EXPECT_LT(alert->ButtonAt(1)->Frame().right, alert->ButtonAt(2)->Frame().left);
		ASSERT_TRUE(alert->Lock());
		alert->Quit();
	}
}

}  // namespace
