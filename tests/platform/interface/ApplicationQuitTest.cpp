// Quitting the application while windows wait for a person: an alert still
// open closes as if dismissed (Go() answers -1), one asked for during the
// quit answers at once, a pop-up menu still open closes with no choice, and
// the windows are gone when Run() returns. A window about to go (a tray
// item the host removes) has its menus closed the same way, one at a time.

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <MenuTesting.h>
#include <MenuTracker.h>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

constexpr uint32 kAsk = 'ask_';
constexpr uint32 kOpenMenu = 'menu';
constexpr int32 kNoAnswer = -100;

struct Outcome {
	Watched<bool> asking{false};
	Watched<int32> answer{kNoAnswer};
	Watched<bool> gone{false};
};

BAlert* NewQuestion()
{
	return new BAlert("OwlTalk", "Usunąć kontakt z listy?", "Anuluj", "Usuń", nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
}

// Asks a question from its own thread when told to, or when asked to quit.
class AskingWindow : public BWindow {
public:
	AskingWindow(Outcome* outcome, bool askWhenQuitting)
		:
		BWindow(BRect(40, 40, 240, 140), "Asking", B_TITLED_WINDOW, 0),
		fOutcome(outcome),
		fAskWhenQuitting(askWhenQuitting)
	{
	}

	~AskingWindow() override { fOutcome->gone.Set(true); }

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kOpenMenu) {
			// The status menu of a contact list, opened from this window's
			// thread: Go() returns the chosen item, or null.
			BPopUpMenu menu("status");
			menu.AddItem(new BMenuItem("Dostępny", nullptr));
			menu.AddItem(new BMenuItem("Zaraz wracam", nullptr));
			fOutcome->asking.Set(true);
			BMenuItem* chosen = menu.Go(ConvertToScreen(BPoint(20, 20)));
			fOutcome->answer.Set(chosen == nullptr ? -1 : menu.IndexOf(chosen));
			return;
		}
		if (message->what != kAsk) {
			BWindow::MessageReceived(message);
			return;
		}
		fOutcome->asking.Set(true);
		fOutcome->answer.Set(NewQuestion()->Go());
	}

	bool QuitRequested() override
	{
		if (fAskWhenQuitting) {
			fOutcome->asking.Set(true);
			fOutcome->answer.Set(NewQuestion()->Go());
		}
		return true;
	}

private:
	Outcome* fOutcome;
	bool fAskWhenQuitting;
};

}  // namespace

TEST(ApplicationQuitTest, AQuitNeverWaitsForAnAlertToBeAnswered)
{
	struct Case {
		const char* name;
		// Posted to the window before the quit; none: the window asks when
		// it is asked to quit.
		uint32 before;
	};
	const Case cases[] = {
		{"an alert open when the quit begins", kAsk},
		{"an alert asked for during the quit", 0},
		{"a pop-up menu open when the quit begins", kOpenMenu},
	};
	for (const Case& testCase : cases) {
		SCOPED_TRACE(testCase.name);
		Outcome outcome;
		{
			BApplication app("application/x-vnd.OwlTalk-QuitTest");
			ASSERT_EQ(app.InitCheck(), B_OK);
			Watchdog watchdog(20, testCase.name);
			auto* window = new AskingWindow(&outcome, testCase.before == 0);
			window->Show();
			if (testCase.before != 0) {
				window->PostMessage(testCase.before);
				// From here the window's thread sits in Go() with its lock held.
				ASSERT_TRUE(outcome.asking.WaitFor([](bool asking) { return asking; }));
			}
			app.PostMessage(B_QUIT_REQUESTED);
			app.Run();
			EXPECT_EQ(outcome.answer.Get(), -1) << "answered as if dismissed";
			EXPECT_TRUE(outcome.gone.Get()) << "the window was still there after Run()";
			EXPECT_EQ(app.CountWindows(), 0);
		}
	}
}


TEST(ApplicationQuitTest, CloseMenusOf_EndsThatWindowsMenuNowAndLater)
{
	BApplication app("application/x-vnd.OwlTalk-QuitTest");
	ASSERT_EQ(app.InitCheck(), B_OK);
	Watchdog watchdog(20, "closing one window's menus");
	Outcome first;
	Outcome second;
	auto* going = new AskingWindow(&first, false);
	auto* staying = new AskingWindow(&second, false);
	going->Show();
	staying->Show();

	// Each window's thread waits in its pop-up menu.
	going->PostMessage(kOpenMenu);
	ASSERT_TRUE(first.asking.WaitFor([](bool asking) { return asking; }));
	staying->PostMessage(kOpenMenu);
	ASSERT_TRUE(second.asking.WaitFor([](bool asking) { return asking; }));

	// The one that goes: its menu closes as if dismissed, the other stays.
	BPrivate::MenuTracker::CloseMenusOf(going);
	EXPECT_TRUE(first.answer.WaitFor([](int32 answer) { return answer == -1; }));
	EXPECT_EQ(second.answer.Get(), kNoAnswer);

	// A menu it opens from now on closes at once: one it was about to open
	// when the removal came never waits for a person either.
	first.answer.Set(kNoAnswer);
	going->PostMessage(kOpenMenu);
	EXPECT_TRUE(first.answer.WaitFor([](int32 answer) { return answer == -1; }));
	EXPECT_EQ(second.answer.Get(), kNoAnswer);

	BPrivate::MenuTracker::CloseMenusOf(staying);
	EXPECT_TRUE(second.answer.WaitFor([](int32 answer) { return answer == -1; }));
	EXPECT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	for (BWindow* window : {static_cast<BWindow*>(going), static_cast<BWindow*>(staying)}) {
		if (window->Lock())
			window->Quit();
	}
}
