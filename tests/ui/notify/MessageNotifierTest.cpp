// What the desktop hears of incoming messages: real conversation windows on
// the offscreen display, shown messages as the session controller posts
// them (SHOW_MESSAGE), the window's own focus, and our own notification
// daemon on a private session bus. A message to a window without the focus
// gives one notification per contact with the sender's name and the start
// of the text, replaced as more come; none while the window has the focus,
// none while busy unless the profile wants them; the text can be hidden;
// the focus takes the notification away and the messages stop being
// unread; no daemon breaks nothing. Each test runs in a process of its own
// (NotificationBus.h).

#include "catalogue/Messages.h"
#include "ui/dialogs/ChatWindow.h"
#include "ui/notify/MessageNotifier.h"

#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/support/notifyserver/NotificationBus.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Autolock.h>
#include <Notification.h>
#include <TextView.h>
#include <WindowTesting.h>

#include <libgadu.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr uint32 kBob = 7654321;
constexpr uint32 kEwa = 1234567;

class MessageNotifierTest : public WindowFixture {
protected:
	void SetUp() override
	{
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 1);
		char pattern[] = "/tmp/owltalk-notifier-test-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRuntime = pattern;
		setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
		// Before anything of Qt meets a bus.
		ASSERT_TRUE(fBus.Start());
		fOwner.AddContact(kBob, "Bob");
		fOwner.AddContact(kEwa, "Ewa \xc5\xbb\xc3\xb3\xc5\x82w");
		fNotifier->SetConversationTarget(BMessenger(fController));
		fNotifier->SetUnreadTarget(BMessenger(fUnread));
		fNotifier->SetOwnStatus(GG_STATUS_AVAIL);
	}

	void TearDown() override
	{
		WindowFixture::TearDown();
		fController->End();
		fUnread->End();
		std::string command = "rm -rf '" + fRuntime + "'";
		(void)std::system(command.c_str());
	}

	void StartDaemon() { ASSERT_TRUE(fBus.StartDaemon()) << fBus.Log(); }

	// A notification of the test's own, shown: from then on the daemon's
	// offer is known and each notification goes out as it is sent, so the
	// first the daemon hears of shows that none was sent before it (a
	// burst sent before that would be merged into its last).
	void Prime()
	{
		BNotification notification;
		notification.SetMessageID("test-prime");
		notification.SetTitle("prime");
		ASSERT_EQ(notification.Send(), B_OK);
		Notified notified;
		ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
		ASSERT_EQ(notified.summary, "prime");
	}

	// A conversation window told to the notifier, shown, once it has the
	// focus that showing gives it (so that no activation is still on its
	// way when a test moves the focus).
	ChatWindow* Conversation(uint32 uin)
	{
		ChatWindow* window = new ChatWindow(nullptr, &fOwner, uin);
		window->SetController(BMessenger(fController));
		window->SetNotifier(fNotifier);
		Open(window);
		ShowAndWait(window);
		EXPECT_TRUE(WaitForFocus(window, true));
		return window;
	}

	// Another window takes the focus; waits until `window` has lost it.
	void FocusElsewhere(BWindow* window)
	{
		if (fElsewhere == nullptr) {
			fElsewhere = Open(new BWindow(BRect(600, 10, 700, 110), "elsewhere",
				B_TITLED_WINDOW, 0));
			ShowAndWait(fElsewhere);
			ASSERT_TRUE(WaitForFocus(fElsewhere, true));
		} else {
			ASSERT_TRUE(fElsewhere->Lock());
			fElsewhere->Activate();
			fElsewhere->Unlock();
		}
		ASSERT_TRUE(WaitForFocus(window, false));
	}

	void Focus(BWindow* window)
	{
		ASSERT_TRUE(window->Lock());
		window->Activate();
		window->Unlock();
		ASSERT_TRUE(WaitForFocus(window, true));
	}

	// The window's focus as its own thread knows it; nothing tells the test
	// when it changes, so this looks every few milliseconds.
	static bool WaitForFocus(BWindow* window, bool focused, double seconds = 10)
	{
		bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
		while (system_time() < deadline) {
			if (window->Lock()) {
				bool active = window->IsActive();
				window->Unlock();
				if (active == focused)
					return true;
			}
			snooze(5000);
		}
		return false;
	}

	// Shows an incoming message in the window, as the controller does.
	static void Incoming(ChatWindow* window, const char* text)
	{
		BMessage message(SHOW_MESSAGE);
		message.AddString("msg", text);
		ASSERT_EQ(window->PostMessage(&message), B_OK);
	}

	static std::string Text(ChatWindow* window)
	{
		BAutolock lock(window);
		return static_cast<BTextView*>(window->FindView("chat view"))->Text();
	}

	bool WaitForUnread(int32 count, double seconds = 10)
	{
		bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
		while (fNotifier->UnreadCount() != count) {
			if (system_time() > deadline)
				return false;
			snooze(5000);
		}
		return true;
	}

	NotificationBus fBus;
	std::string fRuntime;
	TestOwner fOwner;
	RecordingLooper* fController = new RecordingLooper;
	RecordingLooper* fUnread = new RecordingLooper;
	std::shared_ptr<MessageNotifier> fNotifier = std::make_shared<MessageNotifier>();
	BWindow* fElsewhere = nullptr;
};

}  // namespace


TEST_F(MessageNotifierTest, UnfocusedConversation_OneNotificationPerContactReplacedAsMoreCome)
{
	StartDaemon();
	ChatWindow* bob = Conversation(kBob);
	FocusElsewhere(bob);

	Incoming(bob, "pierwsza wiadomo\xc5\x9b\xc4\x87");
	Notified first;
	ASSERT_TRUE(fBus.WaitForNotify(&first)) << fBus.Log();
	EXPECT_EQ(first.replaces, 0u);
	EXPECT_EQ(first.app, "OwlTalk");
	EXPECT_EQ(first.summary, "Bob");
	EXPECT_EQ(first.body, "pierwsza wiadomo\xc5\x9b\xc4\x87");
	EXPECT_EQ(first.actions, "default=Open,reply=Reply");
	EXPECT_EQ(first.hints, "category=im.received,desktop-entry=OwlTalk");

	Incoming(bob, "druga");
	Notified second;
	ASSERT_TRUE(fBus.WaitForNotify(&second)) << fBus.Log();
	EXPECT_EQ(second.replaces, first.id);
	EXPECT_EQ(second.id, first.id);
	EXPECT_EQ(second.body, "druga");
	EXPECT_TRUE(WaitForUnread(2));

	// Another contact has a notification of its own.
	ChatWindow* ewa = Conversation(kEwa);
	FocusElsewhere(ewa);
	Incoming(ewa, "cze\xc5\x9b\xc4\x87");
	Notified other;
	ASSERT_TRUE(fBus.WaitForNotify(&other)) << fBus.Log();
	EXPECT_EQ(other.replaces, 0u);
	EXPECT_NE(other.id, first.id);
	EXPECT_EQ(other.summary, "Ewa \xc5\xbb\xc3\xb3\xc5\x82w");
	EXPECT_TRUE(WaitForUnread(3));
	EXPECT_EQ(fNotifier->OldestUnread(), kBob);
	// The window shows every line, whatever the desktop heard.
	EXPECT_NE(Text(bob).find("Bob: druga"), std::string::npos) << Text(bob);
}


TEST_F(MessageNotifierTest, FocusedConversation_GivesNone_FocusTakesTheNotificationAway)
{
	StartDaemon();
	Prime();
	ChatWindow* bob = Conversation(kBob);
	ASSERT_TRUE(WaitForFocus(bob, true));
	Incoming(bob, "widzisz mnie");
	FocusElsewhere(bob);
	Incoming(bob, "a teraz?");
	// The first message the daemon hears of is the one that came unseen:
	// the window handles its messages in order.
	Notified notified;
	ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
	EXPECT_EQ(notified.body, "a teraz?");
	EXPECT_TRUE(WaitForUnread(1));
	ASSERT_TRUE(fUnread->WaitFor(UNREAD_CHANGED, 1));

	// Reading it: the notification goes and nothing is unread.
	Focus(bob);
	EXPECT_TRUE(fBus.Daemon().WaitFor("closecall " + std::to_string(notified.id)))
		<< fBus.Log();
	EXPECT_TRUE(WaitForUnread(0));
	EXPECT_EQ(fNotifier->OldestUnread(), 0u);
	EXPECT_TRUE(fUnread->WaitFor(UNREAD_CHANGED, 2));

	// The next unseen one is a new notification.
	FocusElsewhere(bob);
	Incoming(bob, "jeszcze jedna");
	Notified next;
	ASSERT_TRUE(fBus.WaitForNotify(&next)) << fBus.Log();
	EXPECT_EQ(next.replaces, 0u);
	EXPECT_EQ(next.body, "jeszcze jedna");
}


struct BusyCase {
	const char* name;
	int status;
	bool notifyWhenBusy;
	bool notified;
};

void PrintTo(const BusyCase& test, std::ostream* stream)
{
	*stream << test.name;
}

class MessageNotifierBusyTest : public MessageNotifierTest,
	public testing::WithParamInterface<BusyCase> {};

TEST_P(MessageNotifierBusyTest, OwnStatus_DecidesUnlessTheUserWantsThemWhileBusy)
{
	const BusyCase& test = GetParam();
	StartDaemon();
	Prime();
	fNotifier->SetPreferences(test.notifyWhenBusy, false);
	fNotifier->SetOwnStatus(test.status);
	ChatWindow* bob = Conversation(kBob);
	FocusElsewhere(bob);
	Incoming(bob, "w trakcie");
	ASSERT_TRUE(WaitForUnread(1)) << "unread whatever the status";
	Notified notified;
	if (!test.notified) {
		// The next one, available again, is the first the daemon hears of.
		fNotifier->SetOwnStatus(GG_STATUS_AVAIL);
		Incoming(bob, "potem");
	}
	ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
	EXPECT_EQ(notified.body, test.notified ? "w trakcie" : "potem");
	EXPECT_EQ(notified.replaces, 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, MessageNotifierBusyTest, testing::Values(
	BusyCase{"Busy", GG_STATUS_BUSY, false, false},
	BusyCase{"BusyWithDescription", GG_STATUS_BUSY_DESCR, false, false},
	BusyCase{"DoNotDisturb", GG_STATUS_DND, false, false},
	BusyCase{"BusyButWanted", GG_STATUS_BUSY, true, true},
	BusyCase{"Available", GG_STATUS_AVAIL_DESCR, false, true},
	BusyCase{"Invisible", GG_STATUS_INVISIBLE, false, true}),
	[](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });


TEST_F(MessageNotifierTest, HiddenText_SaysOnlyThatAMessageCame)
{
	StartDaemon();
	fNotifier->SetPreferences(false, true);
	ChatWindow* bob = Conversation(kBob);
	FocusElsewhere(bob);
	Incoming(bob, "tajne has\xc5\x82o 1234");
	Notified notified;
	ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
	EXPECT_EQ(notified.summary, "Bob");
	EXPECT_EQ(notified.body, MessageNotifier::kHiddenText);
	EXPECT_EQ(fBus.Log().find("1234"), std::string::npos) << fBus.Log();
}


TEST_F(MessageNotifierTest, LongText_ShowsItsStartCutBetweenCharacters)
{
	StartDaemon();
	ChatWindow* bob = Conversation(kBob);
	FocusElsewhere(bob);
	// 150 two-byte letters.
	std::string text;
	for (int i = 0; i < 150; i++)
		text += "\xc5\xbc";
	Incoming(bob, text.c_str());
	Notified notified;
	ASSERT_TRUE(fBus.WaitForNotify(&notified)) << fBus.Log();
	std::string expected;
	for (int i = 0; i < MessageNotifier::kTextStart; i++)
		expected += "\xc5\xbc";
	EXPECT_EQ(notified.body, expected + "\xe2\x80\xa6");
}


TEST(MessageNotifierText, TextStart_KeepsShortTextsAndCutsLongOnesBetweenCharacters)
{
	const std::string hundred(100, 'a');
	const struct {
		std::string text;
		std::string start;
	} cases[] = {
		{"", ""},
		{"kr\xc3\xb3tko", "kr\xc3\xb3tko"},
		{hundred, hundred},
		{hundred + "b", hundred + "\xe2\x80\xa6"},
		// Space before the cut goes; a four-byte emoji is one character.
		{std::string(99, 'a') + " tail", std::string(99, 'a') + "\xe2\x80\xa6"},
		{std::string(99, 'a') + "\xf0\x9f\x98\x80" + "x",
			std::string(99, 'a') + "\xf0\x9f\x98\x80\xe2\x80\xa6"},
	};
	for (const auto& test : cases) {
		EXPECT_EQ(std::string(MessageNotifier::TextStart(test.text.c_str()).String()),
			test.start) << test.text;
	}
}


TEST_F(MessageNotifierTest, NoDaemon_TheConversationGoesOnAndTheMessagesAreUnread)
{
	ChatWindow* bob = Conversation(kBob);
	FocusElsewhere(bob);
	for (int i = 0; i < 20; i++)
		Incoming(bob, ("numer " + std::to_string(i)).c_str());
	Idle(bob);
	EXPECT_NE(Text(bob).find("Bob: numer 19\n"), std::string::npos) << Text(bob);
	EXPECT_TRUE(WaitForUnread(20));
	Focus(bob);
	EXPECT_TRUE(WaitForUnread(0));
}


TEST_F(MessageNotifierTest, Unread_OldestConversationFirst)
{
	ChatWindow* bob = Conversation(kBob);
	ChatWindow* ewa = Conversation(kEwa);
	FocusElsewhere(bob);
	ASSERT_TRUE(WaitForFocus(ewa, false));
	Incoming(bob, "pierwsza");
	ASSERT_TRUE(WaitForUnread(1));
	Incoming(ewa, "druga");
	Incoming(bob, "trzecia");
	ASSERT_TRUE(WaitForUnread(3));
	EXPECT_EQ(fNotifier->OldestUnread(), kBob);
	Focus(bob);
	ASSERT_TRUE(WaitForUnread(1));
	EXPECT_EQ(fNotifier->OldestUnread(), kEwa);
}
