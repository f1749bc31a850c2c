// BApplication: the loop on the calling thread, its hooks, quitting through
// windows and through SIGTERM.

#include <AppDefs.h>
#include <Application.h>
#include <Looper.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/app/Deadline.h"

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

// Runs a BApplication on the test's own thread, so Run() blocks until something quits it and the
// test then reads what the hooks left behind. RecordingApp logs its hooks as strings in one
// vector, written without a lock, which the tests therefore read after Run() has returned.
// FakeWindow and Leftover are bare loopers entered in the window list, so the quit paths need no
// real window. They report their deletion through a counter that the test owns and that must
// outlive them.
constexpr uint32 kStep = 'step';

class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication("application/x-vnd.OwlTalk-Test") {}

	void ReadyToRun() override { events.push_back("ready"); }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kStep) {
			events.push_back("step " + std::to_string(message->GetInt32("n", -1)));
			// The quit request joins the queue behind this step, so the step stays ahead of it in
			// events: n = 2 gives "step 2", then "quit requested".
			if (message->GetBool("quit"))
				PostMessage(B_QUIT_REQUESTED);
		} else {
			BApplication::MessageReceived(message);
		}
	}
	bool QuitRequested() override
	{
		events.push_back("quit requested");
		return BApplication::QuitRequested();
	}

	std::vector<std::string> events;
};

// A looper standing in for a window in the application's window list.
class FakeWindow : public BLooper {
public:
	FakeWindow(bool agree, Watched<int32>* deleted)
		: BLooper("fake window"), fAgree(agree), fDeleted(deleted)
	{
		// The cast pointer is only an identity for the window list. This object is not a BWindow,
		// so no BWindow member may be used through it; the second argument is the looper that is
		// really there.
		BPrivate::RegisterWindow(reinterpret_cast<BWindow*>(this), this);
	}
	~FakeWindow() override
	{
		// Leaves the list before the counter rises, so whoever sees the new count also sees the
		// shorter list.
		BPrivate::UnregisterWindow(reinterpret_cast<BWindow*>(this));
		fDeleted->Update([](int32& n) { n++; });
	}
	bool QuitRequested() override
	{
		asked.store(true);
		return fAgree;
	}
	std::atomic<bool> asked{false};

private:
	bool fAgree;
	Watched<int32>* fDeleted;
};

}  // namespace

TEST(ApplicationTest, Run_CallsReadyToRunFirstThenHandlesMessagesOnTheCallingThread)
{
	RecordingApp app;
	Watchdog watchdog(20, "application run");
	ASSERT_EQ(app.InitCheck(), B_OK);
	EXPECT_EQ(be_app, &app);
	EXPECT_TRUE(be_app_messenger.IsValid());
	EXPECT_TRUE(app.IsLaunching());
	// Posted before Run(), so the steps wait in the queue while the application is still
	// launching. Only i == 2 carries the quit flag, which lets all three be logged first.
	for (int32 i = 0; i < 3; i++) {
		BMessage step(kStep);
		step.AddInt32("n", i);
		step.AddBool("quit", i == 2);
		app.PostMessage(&step);
	}
	status_t result = B_ERROR;
	// Spelled in lower case, unlike the constructor's "OwlTalk-Test", so the lookup has to ignore
	// case.
	BMessenger bySignature("application/x-vnd.owltalk-test", -1, &result);
	EXPECT_EQ(result, B_OK);
	EXPECT_EQ(bySignature, be_app_messenger);

	thread_id self = find_thread(nullptr);
	EXPECT_EQ(app.Run(), self);
	EXPECT_FALSE(app.IsLaunching());
	std::vector<std::string> expected{"ready", "step 0", "step 1", "step 2", "quit requested"};
	EXPECT_EQ(app.events, expected);
}

TEST(ApplicationTest, OnlyOneApplicationAndOnlyAValidSignature)
{
	status_t error = B_OK;
	BApplication bad("not-a-signature", &error);
	EXPECT_EQ(error, B_BAD_VALUE);
	EXPECT_EQ(be_app, nullptr);
	{
		BApplication first("application/x-vnd.First");
		EXPECT_EQ(first.InitCheck(), B_OK);
		// The rejected `bad` is still alive when `first` succeeds, so a failed application must
		// not occupy be_app. This one fails because `first` does occupy it.
		BApplication second("application/x-vnd.Second", &error);
		EXPECT_EQ(error, B_NOT_ALLOWED);
		EXPECT_EQ(be_app, &first);
		EXPECT_EQ(second.Run(), B_NOT_ALLOWED);
	}
	EXPECT_EQ(be_app, nullptr);
	EXPECT_FALSE(be_app_messenger.IsValid());
}

TEST(ApplicationTest, QuitRequested_AsksEveryWindowAndStopsAtARefusal)
{
	RecordingApp app;
	Watchdog watchdog(20, "application windows");
	Watched<int32> deleted(0);
	// Registration order decides the index in WindowAt() and who is asked first, so the agreeing
	// window has to be made first.
	auto* agreeing = new FakeWindow(true, &deleted);
	auto* refusing = new FakeWindow(false, &deleted);
	agreeing->Run();
	refusing->Run();
	EXPECT_EQ(app.CountWindows(), 2);
	EXPECT_EQ(app.WindowAt(0), reinterpret_cast<BWindow*>(agreeing));
	EXPECT_EQ(app.WindowAt(2), nullptr);

	// The hook is called directly from the test, outside the loop, so the application's lock is
	// taken by hand.
	ASSERT_TRUE(app.Lock());
	EXPECT_FALSE(app.QuitRequested());
	app.Unlock();
	// The first window agreed and is gone; the second refused and runs on.
	EXPECT_EQ(deleted.Get(), 1);
	EXPECT_TRUE(refusing->asked.load());
	EXPECT_EQ(app.CountWindows(), 1);
	ASSERT_TRUE(refusing->Lock());
	// Quit() does not ask QuitRequested(), so it removes even the window that refuses. With the
	// list empty, nothing is left to refuse the application.
	refusing->Quit();
	EXPECT_EQ(app.CountWindows(), 0);
	EXPECT_TRUE(app.QuitRequested());
}

TEST(ApplicationTest, Quit_FromAnotherThreadEndsRunAfterQueuedMessages)
{
	RecordingApp app;
	Watchdog watchdog(20, "application quit from another thread");
	std::thread other([&app] {
		for (int32 i = 0; i < 5; i++) {
			BMessage step(kStep);
			step.AddInt32("n", i);
			be_app_messenger.SendMessage(&step);
		}
		app.Quit();
	});
	app.Run();
	other.join();
	// "ready" and steps 0 to 4 make 6 entries. There is no "quit requested", since Quit() ends the
	// loop without asking the hook.
	ASSERT_EQ(app.events.size(), 6u);
	EXPECT_EQ(app.events.back(), "step 4");
}

TEST(ApplicationTest, SigTerm_ArrivesAsQuitRequested)
{
	RecordingApp app;
	// Made after the application, so its thread has the quit signals blocked
	// like every other thread of a real program.
	Watchdog watchdog(20, "SIGTERM to the application");
	std::thread sender([] {
		snooze(50000);
		// The signal goes to the whole process. This thread inherited the blocked mask from its
		// creator, so the default action does not strike here and end the test program.
		kill(getpid(), SIGTERM);
	});
	app.Run();
	sender.join();
	ASSERT_FALSE(app.events.empty());
	EXPECT_EQ(app.events.back(), "quit requested");
}

TEST(ApplicationTest, QuitInReadyToRun_EndsRunWithoutAnotherMessage)
{
	struct QuitsAtOnce : BApplication {
		QuitsAtOnce() : BApplication("application/x-vnd.OwlTalk-Quick") {}
		// Nothing was posted, so Run() has to notice the quit by itself instead of waiting for a
		// message to wake it.
		void ReadyToRun() override { Quit(); }
	};
	QuitsAtOnce app;
	Watchdog watchdog(20, "quit in ReadyToRun");
	EXPECT_EQ(app.Run(), find_thread(nullptr));
}

namespace {

constexpr uint32 kLast = 'last';

// A window that refuses to quit and has messages left when asked, and a
// plain looper that nobody quits: both must be gone, their messages handled
// while the application still exists, when Run() returns.
class Leftover : public BLooper {
public:
	Leftover(bool window, Watched<int32>* deleted, std::atomic<int32>* handledWithApp)
		: BLooper(window ? "refusing window" : "plain looper"), fWindow(window),
		  fDeleted(deleted), fHandledWithApp(handledWithApp)
	{
		if (fWindow)
			BPrivate::RegisterWindow(reinterpret_cast<BWindow*>(this), this);
	}
	~Leftover() override
	{
		if (fWindow)
			BPrivate::UnregisterWindow(reinterpret_cast<BWindow*>(this));
		fDeleted->Update([](int32& n) { n++; });
	}
	bool QuitRequested() override
	{
		for (int i = 0; i < 3; i++)
			PostMessage(kLast);
		return false;
	}
	void MessageReceived(BMessage* message) override
	{
		// A message handled after the application is gone is swallowed uncounted, which leaves the
		// test's total short.
		if (message->what == kLast && be_app != nullptr)
			(*fHandledWithApp)++;
		else if (message->what != kLast)
			BLooper::MessageReceived(message);
	}

private:
	bool fWindow;
	Watched<int32>* fDeleted;
	std::atomic<int32>* fHandledWithApp;
};

}  // namespace

TEST(ApplicationTest, Run_QuitsEveryLooperStillRunningBeforeItReturns)
{
	// Ignores the windows' answer, as the program's application does.
	struct QuitsAnyway : RecordingApp {
		bool QuitRequested() override
		{
			// The base hook still asks the windows, and the refusing one posts its three messages
			// then. Dropping the answer ends the loop with that window still running.
			RecordingApp::QuitRequested();
			return true;
		}
	};
	Watched<int32> deleted(0);
	std::atomic<int32> handledWithApp{0};
	BMessenger window, plain;
	{
		QuitsAnyway app;
		Watchdog watchdog(20, "loopers left at the end of Run");
		auto* refusing = new Leftover(true, &deleted, &handledWithApp);
		auto* looper = new Leftover(false, &deleted, &handledWithApp);
		window = BMessenger(refusing);
		plain = BMessenger(looper);
		refusing->Run();
		looper->Run();
		for (int i = 0; i < 2; i++)
			looper->PostMessage(kLast);
		app.PostMessage(B_QUIT_REQUESTED);
		app.Run();
		EXPECT_EQ(app.events.back(), "quit requested");
		EXPECT_EQ(deleted.Get(), 2) << "a looper was still running when Run() returned";
		// Two messages posted to the plain looper plus three that the window posted when asked
		// make 5.
		EXPECT_EQ(handledWithApp.load(), 5);
	}
	// Not left behind either way.
	for (BMessenger* messenger : {&window, &plain}) {
		// Fails for a looper that is gone, the expected case. One that survived is quit here,
		// before the counters it points to go out of scope.
		if (messenger->LockTarget()) {
			BLooper* looper = nullptr;
			messenger->Target(&looper);
			looper->Quit();
		}
	}
}
