// BNotification against our own notification daemon on a private session
// bus: what Notify carries, one notification per message ID replaced in
// place, actions coming back as messages, closing, a daemon without
// actions or with markup, and no daemon, a stalled one or no bus at all,
// where nothing waits. Each test runs in a process of its own (Qt keeps
// the first bus it meets): see NotificationBus.h.

#include "tests/platform/app/Deadline.h"
#include "tests/support/notifyserver/NotificationBus.h"

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Notification.h>
#include <OS.h>
#include <Window.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The what code of the message each test notification hands to SetMessenger; the action test
// checks that a click brings it back.
constexpr uint32 kOpen = 'open';

// Keeps a copy of every message it gets.
class Recorder : public BLooper {
public:
	// Run is called in the body, once fMessages is built, because the looper's thread may deliver
	// a message from that point on.
	Recorder() : BLooper("recorder") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		// The looper deletes the message after this method returns, so only a copy can be kept for
		// the test's thread.
		BMessage copy(*message);
		fMessages.Update([&copy](std::vector<BMessage>& messages) {
			messages.push_back(copy);
		});
	}

	// More than `count` messages also satisfy the wait, so a test that cares about extra ones has
	// to look at their contents.
	bool WaitForCount(size_t count, double seconds = 10)
	{
		return fMessages.WaitFor([count](const std::vector<BMessage>& messages) {
			return messages.size() >= count; }, seconds);
	}

	// Returns a copy, which the test can read while the looper's thread goes on adding messages.
	std::vector<BMessage> Messages() const { return fMessages.Get(); }

private:
	testing_support::Watched<std::vector<BMessage>> fMessages;
};

class NotificationTest : public testing::Test {
protected:
	void SetUp() override
	{
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		// This process's application sockets meet nobody else's.
		char pattern[] = "/tmp/owltalk-notification-test-XXXXXX";
		// mkdtemp writes the final name over the X's, so the pattern has to be a writable array
		// and is copied to fRuntime only afterwards.
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRuntime = pattern;
		setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
		// Held by a plain pointer because a running looper deletes itself in Quit; TearDown must
		// not delete it as well.
		fRecorder = new Recorder;
	}

	void TearDown() override
	{
		// Quit may only be called with the looper locked. It also ends the looper's thread, so no
		// message is recorded after this.
		if (fRecorder->Lock())
			fRecorder->Quit();
		std::string command = "rm -rf '" + fRuntime + "'";
		(void)std::system(command.c_str());
	}

	void StartBusAndDaemon(const std::vector<std::string>& options = {})
	{
		ASSERT_TRUE(fBus.Start());
		ASSERT_TRUE(fBus.StartDaemon(options)) << fBus.Log();
	}

	// Everything but the ID, title and content is fixed, so tests can compare the actions and
	// hints with constant strings. Callers send the temporary it returns, which is gone by the end
	// of that statement.
	BNotification Message(const char* id, const char* title, const char* content)
	{
		BNotification notification;
		notification.SetGroup("OwlTalk");
		notification.SetMessageID(id);
		notification.SetTitle(title);
		notification.SetContent(content);
		notification.SetCategory("im.received");
		notification.SetDesktopEntry("OwlTalk");
		notification.AddAction("default", "Open");
		notification.AddAction("reply", "Reply");
		BMessage open(kOpen);
		open.AddInt32("who", 7654321);
		// The template for replies: its "who" field must come back untouched beside the action and
		// message ID fields added to it.
		notification.SetMessenger(BMessenger(fRecorder), open);
		return notification;
	}

	NotificationBus fBus;
	Recorder* fRecorder = nullptr;
	std::string fRuntime;
};

}  // namespace


TEST_F(NotificationTest, Send_CarriesTheTextTheActionsAndTheHints)
{
	StartBusAndDaemon();
	// Bytes outside ASCII and the markup characters are mixed on purpose: both must reach the
	// daemon unchanged when it does not offer markup.
	ASSERT_EQ(Message("m-1", "Bob", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 <b>&").Send(), B_OK);
	Notified notified;
	ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
	EXPECT_EQ(notified.replaces, 0u);
	EXPECT_GT(notified.id, 0u);
	EXPECT_EQ(notified.app, "OwlTalk");
	EXPECT_EQ(notified.summary, "Bob");
	// No markup offered: the text goes as it is.
	EXPECT_EQ(notified.body, "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 <b>&");
	EXPECT_EQ(notified.actions, "default=Open,reply=Reply");
	EXPECT_EQ(notified.hints, "category=im.received,desktop-entry=OwlTalk");
	// The daemon must have been asked what it offers, since the escaping of the body and the
	// sending of actions depend on the answer.
	EXPECT_TRUE(fBus.Daemon().Saw("capabilities"));
}


TEST_F(NotificationTest, SameMessageID_ReplacesTheOneShown_AnotherIDHasItsOwn)
{
	StartBusAndDaemon();
	ASSERT_EQ(Message("bob", "Bob", "one").Send(), B_OK);
	Notified first;
	ASSERT_TRUE(fBus.WaitForNotify(&first)) << fBus.Log();
	EXPECT_EQ(first.replaces, 0u);

	ASSERT_EQ(Message("bob", "Bob", "two").Send(), B_OK);
	Notified second;
	ASSERT_TRUE(fBus.WaitForNotify(&second)) << fBus.Log();
	EXPECT_EQ(second.replaces, first.id);
	EXPECT_EQ(second.id, first.id);
	EXPECT_EQ(second.body, "two");

	ASSERT_EQ(Message("ewa", "Ewa", "hej").Send(), B_OK);
	Notified other;
	ASSERT_TRUE(fBus.WaitForNotify(&other)) << fBus.Log();
	EXPECT_EQ(other.replaces, 0u);
	EXPECT_NE(other.id, first.id);
	EXPECT_EQ(other.summary, "Ewa");
}


TEST_F(NotificationTest, ABurst_EndsWithTheLastTextInTheOneNotification)
{
	StartBusAndDaemon();
	for (int i = 1; i <= 20; i++) {
		std::string text = "line " + std::to_string(i);
		ASSERT_EQ(Message("bob", "Bob", text.c_str()).Send(), B_OK);
	}
	// However many went (a burst sent while one is on its way is merged),
	// every one after the first replaces it, and the last text is shown.
	Notified first;
	ASSERT_TRUE(fBus.WaitForNotify(&first)) << fBus.Log();
	EXPECT_EQ(first.replaces, 0u);
	Notified notified = first;
	while (notified.body != "line 20") {
		ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
		EXPECT_EQ(notified.replaces, first.id) << notified.body;
		EXPECT_EQ(notified.id, first.id);
	}
	fBus.Daemon().Send("open");
	std::string open;
	ASSERT_TRUE(fBus.Daemon().WaitFor("open ", &open));
	// The whole line is compared, so a second notification still open would fail here.
	EXPECT_EQ(open, "open " + std::to_string(first.id));
}


TEST_F(NotificationTest, ActionsInvoked_ComeBackAsTheMessageWithTheActionsKey)
{
	StartBusAndDaemon();
	ASSERT_EQ(Message("bob", "Bob", "hej").Send(), B_OK);
	Notified notified;
	ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();

	// Another program's notification is not ours.
	fBus.Daemon().Send("invoke " + std::to_string(notified.id + 100) + " default");
	fBus.Daemon().Send("invoke " + std::to_string(notified.id) + " default");
	fBus.Daemon().Send("invoke " + std::to_string(notified.id) + " reply");
	// The stray invoke was sent first. Had it been delivered, the first two messages would both
	// say "default" and the second would fail against "reply".
	ASSERT_TRUE(fRecorder->WaitForCount(2)) << fBus.Log();
	std::vector<BMessage> messages = fRecorder->Messages();
	const char* expected[] = {"default", "reply"};
	for (size_t i = 0; i < 2; i++) {
		EXPECT_EQ(messages[i].what, kOpen);
		EXPECT_EQ(messages[i].GetInt32("who", 0), 7654321);
		EXPECT_STREQ(messages[i].GetString(BNotification::kActionField, ""), expected[i]);
		EXPECT_STREQ(messages[i].GetString(BNotification::kMessageIDField, ""), "bob");
	}
}


TEST_F(NotificationTest, Close_TakesItAway_AndTheNextStartsAfresh)
{
	StartBusAndDaemon();
	ASSERT_EQ(Message("bob", "Bob", "one").Send(), B_OK);
	Notified first;
	ASSERT_TRUE(fBus.WaitForNotify(&first)) << fBus.Log();
	BNotification::Close("bob");
	ASSERT_TRUE(fBus.Daemon().WaitFor("closecall " + std::to_string(first.id))) << fBus.Log();

	// Its actions reach nobody now.
	fBus.Daemon().Send("invoke " + std::to_string(first.id) + " default");
	// Waits until the daemon has handled the invoke, so that the old click comes before the next
	// Send with the same ID.
	ASSERT_TRUE(fBus.Daemon().WaitFor("invoked"));
	ASSERT_EQ(Message("bob", "Bob", "two").Send(), B_OK);
	Notified second;
	ASSERT_TRUE(fBus.WaitForNotify(&second)) << fBus.Log();
	EXPECT_EQ(second.replaces, 0u);
	EXPECT_NE(second.id, first.id);

	// Dismissed by the user: the next one is a new one too.
	fBus.Daemon().Send("closed " + std::to_string(second.id) + " 2");
	ASSERT_TRUE(fBus.Daemon().WaitFor("closedsent"));
	ASSERT_EQ(Message("bob", "Bob", "three").Send(), B_OK);
	Notified third;
	ASSERT_TRUE(fBus.WaitForNotify(&third)) << fBus.Log();
	EXPECT_NE(third.id, second.id);
	EXPECT_EQ(third.body, "three");
	// Checked last, after two more notifications have made the trip, because right after the
	// invoke a stray message could still be on its way.
	EXPECT_TRUE(fRecorder->Messages().empty()) << "a closed notification's click arrived";
}


// What the daemon is told to offer, then the body and actions it should receive for the same
// notification.
struct CapabilityCase {
	const char* capabilities;
	const char* body;
	const char* actions;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter in
// its output.
void PrintTo(const CapabilityCase& test, std::ostream* stream)
{
	*stream << test.capabilities;
}

class NotificationCapabilityTest : public NotificationTest,
	public testing::WithParamInterface<CapabilityCase> {};

TEST_P(NotificationCapabilityTest, WhatTheDaemonOffers_DecidesActionsAndEscaping)
{
	StartBusAndDaemon({"--capabilities", GetParam().capabilities});
	ASSERT_EQ(Message("bob", "Bob", "a <b> & c").Send(), B_OK);
	Notified notified;
	ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
	EXPECT_EQ(notified.body, GetParam().body);
	EXPECT_EQ(notified.actions, GetParam().actions);
}

// The cases separate the two decisions: "body-markup" alone turns escaping on, and without
// "actions" the list of actions stays empty.
INSTANTIATE_TEST_SUITE_P(Daemons, NotificationCapabilityTest, testing::Values(
	CapabilityCase{"body", "a <b> & c", ""},
	CapabilityCase{"body,body-markup", "a &lt;b&gt; &amp; c", ""},
	CapabilityCase{"actions,body,body-markup", "a &lt;b&gt; &amp; c",
		"default=Open,reply=Reply"}),
	[](const testing::TestParamInfo<CapabilityCase>& info) {
		// Test names may hold only letters, digits and underscores: "actions,body,body-markup"
		// becomes "actions_body_body_markup".
		std::string name = info.param.capabilities;
		for (char& c : name) {
			if (c == ',' || c == '-')
				c = '_';
		}
		return name;
	});


TEST_F(NotificationTest, NoDaemon_NothingWaitsAndADaemonComingLaterShowsTheNext)
{
	ASSERT_TRUE(fBus.Start());
	BWindow* window = new BWindow(BRect(0, 0, 99, 99), "busy", B_TITLED_WINDOW, 0);
	window->Show();
	BMessenger messenger(window);
	{
		// The inner block limits the ten seconds to the sends and the window's idle wait; starting
		// the daemon later does not count.
		testing_support::Watchdog watchdog(10, "sending without a daemon");
		for (int i = 0; i < 50; i++)
			ASSERT_EQ(Message("bob", "Bob", "nobody listens").Send(), B_OK);
		// A window that sends keeps going.
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	ASSERT_TRUE(fBus.StartDaemon()) << fBus.Log();
	ASSERT_EQ(Message("bob", "Bob", "now").Send(), B_OK);
	// What was still on its way when the daemon came may be shown first.
	Notified notified;
	do {
		ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
	} while (notified.body != "now");
	if (messenger.LockTarget())
		window->Quit();
}


TEST_F(NotificationTest, StalledDaemon_SendsNeverWait)
{
	StartBusAndDaemon({"--stall"});
	testing_support::Watchdog watchdog(10, "sending to a stalled daemon");
	ASSERT_EQ(Message("bob", "Bob", "first").Send(), B_OK);
	Notified first;
	// The first must have reached the daemon before the others are sent, so that they really meet
	// a call left unanswered.
	ASSERT_TRUE(fBus.WaitForNotify(&first)) << fBus.Log();
	// It never answers: the rest wait behind the first, not the callers.
	for (int i = 0; i < 100; i++)
		ASSERT_EQ(Message("bob", "Bob", "more").Send(), B_OK);
	BWindow* window = new BWindow(BRect(0, 0, 99, 99), "busy", B_TITLED_WINDOW, 0);
	window->Show();
	EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	if (window->Lock())
		window->Quit();
}


TEST_F(NotificationTest, NoBus_SendReturnsAndNothingBreaks)
{
	// Set before the first Send, because Qt keeps the first bus it meets. fBus is not started in
	// this test.
	setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/owltalk-no-bus", 1);
	testing_support::Watchdog watchdog(10, "sending without a bus");
	for (int i = 0; i < 10; i++)
		ASSERT_EQ(Message("bob", "Bob", "nowhere").Send(), B_OK);
	BNotification::Close("bob");
	// Refused even though the sends above return B_OK without a bus: B_OK means the notification
	// was accepted, not that it was shown.
	EXPECT_EQ(BNotification().Send(), B_BAD_VALUE) << "a notification needs a message ID";
	BWindow* window = new BWindow(BRect(0, 0, 99, 99), "still here", B_TITLED_WINDOW, 0);
	window->Show();
	EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	if (window->Lock())
		window->Quit();
}
