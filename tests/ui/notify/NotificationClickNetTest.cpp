// A click on a message's notification, through the real session: Alice's
// Network logged in to the GG test server, Bob at the other end, the
// conversation window the controller made for Bob, and our own
// notification daemon on a private session bus. The click (the daemon's
// ActionInvoked "default") and "Reply" bring the conversation to the
// front, which takes the notification away. Each test runs in a process of
// its own (NotificationBus.h).

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "ui/dialogs/ChatWindow.h"
#include "ui/notify/MessageNotifier.h"

#include "tests/net/GGServerFixture.h"
#include "tests/support/notifyserver/NotificationBus.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Autolock.h>
#include <TextView.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Conversation windows told to the notifier, as the main window makes them.
class NotifyingOwner : public TestOwner {
public:
	explicit NotifyingOwner(std::shared_ptr<MessageNotifier> notifier)
		:
		fNotifier(std::move(notifier))
	{
	}

	ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) override
	{
		ConversationWindow* window = TestOwner::CreateConversationWindow(network, uin);
		static_cast<ChatWindow*>(window)->SetNotifier(fNotifier);
		return window;
	}

private:
	std::shared_ptr<MessageNotifier> fNotifier;
};

class NotificationClickTest : public GGServerTest {
protected:
	void SetUp() override
	{
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 1);
		char pattern[] = "/tmp/owltalk-notification-click-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRuntime = pattern;
		setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
		ASSERT_TRUE(fBus.Start());
		ASSERT_TRUE(fBus.StartDaemon()) << fBus.Log();

		GGServerTest::SetUp();
		if (HasFatalFailure())
			return;
		Profile* profile = fOwner.GetProfile();
		profile->SetUIN(kAlice);
		profile->SetPassword("secret");
		profile->SetServerHost("127.0.0.1");
		profile->SetServerPort(server.Port());
		profile->SetAutoStatus(GG_STATUS_AVAIL);
		profile->SetNeedImport(false);
		profile->GetUserlist()->SetValid(true);
		fOwner.AddContact(kBob, "Bob");
		fOwner.SetReportTarget(BMessenger(fReports));

		fNetwork = new Network(profile);
		fNotifier->SetConversationTarget(BMessenger(fNetwork));
		fNotifier->SetOwnStatus(GG_STATUS_AVAIL);
		fNetwork->GotWindow(&fOwner);
		fNetwork->Login();
		ASSERT_TRUE(fReports->WaitForString(SET_CONN_DESCRIPTION, "desc", "Connected"));
		ASSERT_TRUE(LogIn(fBob, kBob));
	}

	void TearDown() override
	{
		if (fElsewhere != nullptr && fElsewhere->Lock())
			fElsewhere->Quit();
		if (fNetwork != nullptr) {
			fNetwork->GotWindow(nullptr);
			fNetwork->Quit();
		}
		fReports->End();
		std::string command = "rm -rf '" + fRuntime + "'";
		(void)std::system(command.c_str());
	}

	static bool WaitForFocus(BWindow* window, bool focused, double seconds = 10)
	{
		BMessenger messenger(window);
		bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
		while (system_time() < deadline) {
			if (messenger.LockTarget()) {
				bool active = window->IsActive();
				window->Unlock();
				if (active == focused)
					return true;
			}
			snooze(5000);
		}
		return false;
	}

	void FocusElsewhere(BWindow* window)
	{
		if (fElsewhere == nullptr) {
			fElsewhere = new BWindow(BRect(600, 10, 700, 110), "elsewhere", B_TITLED_WINDOW, 0);
			fElsewhere->Show();
			ASSERT_TRUE(WaitForFocus(fElsewhere, true));
		} else {
			ASSERT_TRUE(fElsewhere->Lock());
			fElsewhere->Activate();
			fElsewhere->Unlock();
		}
		ASSERT_TRUE(WaitForFocus(window, false));
	}

	static bool WaitForConversation(ChatWindow* window, const std::string& text)
	{
		BMessenger messenger(window);
		bigtime_t deadline = system_time() + 10000000;
		while (system_time() < deadline) {
			if (messenger.LockTarget()) {
				std::string seen
					= static_cast<BTextView*>(window->FindView("chat view"))->Text();
				window->Unlock();
				if (seen.find(text) != std::string::npos)
					return true;
			}
			snooze(5000);
		}
		return false;
	}

	// The controller has handed `window` its first message and brought it to
	// the front: once its thread is done (its lock taken) and the window
	// has the focus, no activation is still on its way to move it later.
	void SettleFocus(ChatWindow* window)
	{
		ASSERT_TRUE(fNetwork->Lock());
		fNetwork->Unlock();
		BMessenger messenger(window);
		ASSERT_TRUE(messenger.LockTarget());
		window->Activate();
		window->Unlock();
		ASSERT_TRUE(WaitForFocus(window, true));
	}

	// The next message shown in the window while it has no focus, as the
	// controller posts it; its notification.
	void UnseenMessage(ChatWindow* window, const char* text, Notified* notified)
	{
		FocusElsewhere(window);
		BMessage message(SHOW_MESSAGE);
		message.AddString("msg", text);
		ASSERT_EQ(window->PostMessage(&message), B_OK);
		// A window the controller has just made and brought to the front
		// may have shown its first message before it had the focus: that
		// one's notification may come first.
		do {
			ASSERT_TRUE(fBus.WaitForNotify(notified)) << fBus.Log();
		} while (notified->body != text);
	}

	NotificationBus fBus;
	std::string fRuntime;
	std::shared_ptr<MessageNotifier> fNotifier = std::make_shared<MessageNotifier>();
	NotifyingOwner fOwner{fNotifier};
	RecordingLooper* fReports = new RecordingLooper;
	Network* fNetwork = nullptr;
	GGTestClient fBob;
	BWindow* fElsewhere = nullptr;
};

}  // namespace


TEST_F(NotificationClickTest, ClickAndReply_BringTheConversationToTheFront)
{
	ASSERT_GE(gg_send_message(fBob.Session(), GG_CLASS_CHAT, kAlice,
		reinterpret_cast<const unsigned char*>("cze\x9c\xe6")), 0);
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr) << "no conversation window for Bob";
	ASSERT_TRUE(WaitForConversation(window, "Bob: cze\xc5\x9b\xc4\x87"));
	SettleFocus(window);

	for (const char* action : {"default", "reply"}) {
		Notified notified;
		UnseenMessage(window, action, &notified);
		if (HasFatalFailure())
			return;
		fBus.Daemon().Send("invoke " + std::to_string(notified.id) + " " + action);
		EXPECT_TRUE(WaitForFocus(window, true)) << action;
		EXPECT_TRUE(fBus.Daemon().WaitFor("closecall " + std::to_string(notified.id)))
			<< fBus.Log();
		EXPECT_EQ(fNotifier->UnreadCount(), 0) << action;
	}
	// One conversation window all along.
	EXPECT_EQ(fOwner.Made().size(), 1u);
}


TEST_F(NotificationClickTest, ClickAfterTheWindowClosed_OpensTheConversationAgain)
{
	ASSERT_GE(gg_send_message(fBob.Session(), GG_CLASS_CHAT, kAlice,
		reinterpret_cast<const unsigned char*>("hej")), 0);
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(WaitForConversation(window, "Bob: hej"));
	SettleFocus(window);
	Notified notified;
	UnseenMessage(window, "zaraz zamkniesz", &notified);
	if (HasFatalFailure())
		return;

	// Closed without looking (the window manager's close, while another
	// window has the focus); the notification stays, and its click opens a
	// new one.
	BMessenger first(window);
	ASSERT_EQ(first.SendMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_TRUE(WaitUntilGone(first));
	fBus.Daemon().Send("invoke " + std::to_string(notified.id) + " default");
	ChatWindow* again = fOwner.WaitForWindow(2);
	ASSERT_NE(again, nullptr) << "the click opened no conversation";
	EXPECT_EQ(again->Who(), kBob);
	EXPECT_TRUE(WaitForFocus(again, true));
	EXPECT_TRUE(fBus.Daemon().WaitFor("closecall " + std::to_string(notified.id)))
		<< fBus.Log();
}
