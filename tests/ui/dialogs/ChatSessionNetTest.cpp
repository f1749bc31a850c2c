// Conversations through the real session: OwlTalk's Network logged in to
// the GG test server as Alice, real ChatWindows on the offscreen display
// made by a small owner, and Bob as a second libgadu user at the other
// end. Messages go both ways with Polish letters; the controller creates,
// finds and closes the windows; a line typed offline waits, shown so, and
// goes once the session is back (or is taken back from the conversation's
// menu and never goes); every sent line shows what the server said of it;
// a long text leaves in ordered parts that Bob joins back.

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/net/GGServerFixture.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Autolock.h>
#include <DisplayServer.h>
#include <MessageQueue.h>
#include <TextControl.h>
#include <TextView.h>
#include <Menu.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <string>


namespace {

const char* const kZazolc = "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 "
	"ja\xc5\xba\xc5\x84";
// The same in Windows-1250, as Bob's libgadu session sends and gets it.
const char* const kZazolcCp1250 = "za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1";

std::string MessageText(const GGEvent& event)
{
	return std::string(reinterpret_cast<const char*>(event->event.msg.message));
}

class ChatSessionTest : public GGServerTest {
protected:
	void SetUp() override
	{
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
		fOwner.SetLocalTimeSource(FixedLocalTime(18, 30));

		fNetwork = new Network(profile);
		fNetwork->GotWindow(&fOwner);
		fNetwork->Login();
		ASSERT_TRUE(fReports->WaitForString(SET_CONN_DESCRIPTION, "desc", "Connected"));
		ASSERT_TRUE(server.WaitForLogin(kAlice, kTimeout));
		ASSERT_TRUE(LogIn(fBob, kBob));
	}

	void TearDown() override
	{
		if (fNetwork != nullptr) {
			fNetwork->GotWindow(nullptr);
			fNetwork->Quit();
		}
		fReports->End();
	}

	void BobSays(const char* cp1250)
	{
		ASSERT_GE(gg_send_message(fBob.Session(), GG_CLASS_CHAT, kAlice,
			reinterpret_cast<const unsigned char*>(cp1250)), 0);
	}

	// The conversation of a window that may quit meanwhile ("" once gone).
	static std::string Conversation(ChatWindow* window, const BMessenger& messenger)
	{
		if (!messenger.LockTarget())
			return std::string();
		std::string text = static_cast<BTextView*>(window->FindView("chat view"))->Text();
		window->Unlock();
		return text;
	}

	// Waits until the conversation holds `text`; nothing tells the test
	// when a line was added, so it looks every few milliseconds.
	static ::testing::AssertionResult WaitForConversation(ChatWindow* window,
		const std::string& text, double seconds = 10.0)
	{
		BMessenger messenger(window);
		bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
		std::string seen;
		while (system_time() < deadline) {
			seen = Conversation(window, messenger);
			if (seen.find(text) != std::string::npos)
				return ::testing::AssertionSuccess();
			snooze(5000);
		}
		return ::testing::AssertionFailure() << "the conversation is \"" << seen << "\"";
	}

	// Types a line into the window and presses Enter.
	static void Type(ChatWindow* window, const char* text)
	{
		ASSERT_EQ(WindowTesting::TypeText(window, text), B_OK);
		ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	TestOwner fOwner;
	RecordingLooper* fReports = new RecordingLooper;
	Network* fNetwork = nullptr;
	GGTestClient fBob;
};

}	// namespace


TEST_F(ChatSessionTest, MessagesGoBothWaysInOneWindowPerContact)
{
	BobSays(kZazolcCp1250);
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr) << "no conversation window for Bob";
	EXPECT_EQ(window->Who(), kBob);
	ASSERT_TRUE(WaitForConversation(window, std::string("[18:30] Bob: ") + kZazolc + "\n"));
	{
		// Opened by the message, not by the user: shown, not given the
		// keyboard, marked as unread.
		BAutolock locker(window);
		EXPECT_STREQ(window->Title(), "(1) Bob (7654321)");
		EXPECT_FALSE(window->IsHidden());
		EXPECT_FALSE(window->IsActive());
	}

	Type(window, kZazolc);
	GGEvent received = fBob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(received) << "Bob got nothing";
	EXPECT_EQ(received->event.msg.sender, kAlice);
	EXPECT_EQ(MessageText(received), kZazolcCp1250);
	// Bob is there: the server says it was delivered.
	ASSERT_TRUE(WaitForConversation(window, "  (delivered)\n"));
	EXPECT_EQ(Conversation(window, BMessenger(window)),
		std::string("[18:30] Bob: ") + kZazolc + "\n[18:30] Ja: " + kZazolc
			+ "  (delivered)\n");

	// The next message finds the same window.
	BobSays("drugi raz");
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Bob: drugi raz\n"));
	EXPECT_EQ(fOwner.Made().size(), 1u);
}


TEST_F(ChatSessionTest, TheControllerClosesTheWindowAndALaterMessageOpensANewOne)
{
	BobSays("pierwsza");
	ChatWindow* first = fOwner.WaitForWindow(1);
	ASSERT_NE(first, nullptr);
	ASSERT_TRUE(WaitForConversation(first, "pierwsza"));
	BMessenger firstMessenger(first);
	ASSERT_EQ(WindowTesting::PressCloseBox(first), B_OK);
	EXPECT_TRUE(WaitUntilGone(firstMessenger)) << "the controller left the window open";

	BobSays("druga");
	ChatWindow* second = fOwner.WaitForWindow(2);
	ASSERT_NE(second, nullptr) << "no new window after the first was closed";
	ASSERT_TRUE(WaitForConversation(second, "druga"));
	EXPECT_EQ(Conversation(second, BMessenger(second)), "[18:30] Bob: druga\n");
}


TEST_F(ChatSessionTest, ALineTypedWithoutASession_WaitsAndGoesOnceLoggedInAgain)
{
	BobSays("jeste\x9c?");
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(WaitForConversation(window, "jeste\xc5\x9b?"));
	fNetwork->Logout();
	ASSERT_TRUE(fReports->WaitForString(SET_CONN_DESCRIPTION, "desc", "Disconnected"));

	Type(window, "ju\xc5\xbc jestem");
	Type(window, "i czekam");
	ASSERT_TRUE(WaitForConversation(window,
		"[18:30] Ja: ju\xc5\xbc jestem  (waiting)\n[18:30] Ja: i czekam  (waiting)\n"));

	size_t connected = fReports->Received(SET_CONN_DESCRIPTION).size();
	fNetwork->Login();
	ASSERT_TRUE(fReports->WaitFor(SET_CONN_DESCRIPTION, connected + 1));
	// Both go by themselves, in order, and are delivered.
	GGEvent first = fBob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(first) << "Bob got nothing";
	EXPECT_EQ(MessageText(first), "ju\xbf jestem");
	GGEvent second = fBob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(second) << "Bob got one line";
	EXPECT_EQ(MessageText(second), "i czekam");
	ASSERT_TRUE(WaitForConversation(window,
		"[18:30] Ja: ju\xc5\xbc jestem  (delivered)\n[18:30] Ja: i czekam  (delivered)\n"));
}


TEST_F(ChatSessionTest, WaitingLinesTakenBackFromTheMenu_NeverGo)
{
	BobSays("jeste\x9c?");
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(WaitForConversation(window, "jeste\xc5\x9b?"));
	fNetwork->Logout();
	ASSERT_TRUE(fReports->WaitForString(SET_CONN_DESCRIPTION, "desc", "Disconnected"));
	Type(window, "pomy\xc5\x82ka");
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Ja: pomy\xc5\x82ka  (waiting)\n"));

	// The conversation's menu, as the user opens it: a secondary click in
	// the conversation.
	BPoint where;
	{
		BAutolock locker(window);
		BView* view = window->FindView("chat view");
		where = view->ConvertToParent(BPoint(20, 20));
		where = view->Parent()->ConvertToParent(where);
		where = view->Parent()->Parent()->ConvertToParent(where);
	}
	ASSERT_EQ(WindowTesting::MouseMove(window, where), B_OK);
	ASSERT_EQ(WindowTesting::MouseDown(window, where, B_SECONDARY_MOUSE_BUTTON), B_OK);
	BMenu* menu = nullptr;
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow("conversation menu", &menu);
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_EQ(WindowTesting::MouseUp(window, where, B_SECONDARY_MOUSE_BUTTON), B_OK);
	{
		BAutolock lock(menuWindow);
		ASSERT_EQ(menu->CountItems(), 2);
		EXPECT_STREQ(menu->ItemAt(1)->Label(), "Take back waiting lines");
		EXPECT_TRUE(menu->ItemAt(1)->IsEnabled());
	}
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\n"), B_OK);
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	ASSERT_TRUE(WaitForConversation(window,
		"[18:30] Ja: pomy\xc5\x82ka  (taken back, not sent)\n"));

	size_t connected = fReports->Received(SET_CONN_DESCRIPTION).size();
	fNetwork->Login();
	ASSERT_TRUE(fReports->WaitFor(SET_CONN_DESCRIPTION, connected + 1));
	Type(window, "teraz");
	// The next Bob gets is the line typed after the login.
	GGEvent received = fBob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(received) << "Bob got nothing";
	EXPECT_EQ(MessageText(received), "teraz");
}


TEST_F(ChatSessionTest, ALineToAContactWhoIsAway_IsKeptByTheServer)
{
	// Carol is not logged in.
	BMessage open(OPEN_MESSAGE);
	open.AddInt32("who", static_cast<int32>(kCarol));
	ASSERT_EQ(fNetwork->PostMessage(&open), B_OK);
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	Type(window, "odezwij si\xc4\x99");
	ASSERT_TRUE(WaitForConversation(window,
		"[18:30] Ja: odezwij si\xc4\x99  (kept by the server)\n"));
}


TEST_F(ChatSessionTest, ALongText_LeavesInOrderedPartsThatJoinBackToIt)
{
	BobSays("napisz co\x9c d\xb3u\xbfszego");
	ChatWindow* window = fOwner.WaitForWindow(1);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(WaitForConversation(window, "napisz"));

	// About 5 000 bytes of UTF-8 (3 000 in the server's encoding).
	std::string text;
	std::string expected;
	for (int word = 0; text.size() < 5000; word++) {
		text += kZazolc + std::string(" ") + std::to_string(word) + " ";
		expected += kZazolcCp1250 + std::string(" ") + std::to_string(word) + " ";
	}
	{
		BAutolock locker(window);
		static_cast<BTextControl*>(window->FindView("say control"))->SetText(text.c_str());
	}
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);

	std::string joined;
	int parts = 0;
	while (joined.size() < expected.size()) {
		GGEvent part = fBob.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(part) << "after " << parts << " parts, " << joined.size() << " bytes";
		EXPECT_LE(MessageText(part).size(), size_t(Network::kMessagePartLimit));
		joined += MessageText(part);
		parts++;
	}
	EXPECT_GE(parts, 2);
	EXPECT_EQ(joined, expected);
	// Shown once, as typed, and delivered (every part).
	ASSERT_TRUE(WaitForConversation(window, "  (delivered)\n"));
	std::string conversation = Conversation(window, BMessenger(window));
	std::string line = "[18:30] Ja: " + text + "  (delivered)\n";
	EXPECT_EQ(conversation.find(line), conversation.size() - line.size());
}


namespace {

// Holds the controller's looper, so that what reaches it waits in its
// queue in the order it came, and waits for the queue to hold what the
// test needs. The looper's thread takes the next message out of the queue
// before it waits for the lock: it is given one that changes nothing
// (ADD_BUDDY) to hold meanwhile.
class HeldController {
public:
	explicit HeldController(Network* network)
		:
		fNetwork(network)
	{
		fHeld = network->Lock();
		if (fHeld)
			network->PostMessage(ADD_BUDDY);
	}
	~HeldController() { Release(); }

	bool IsHeld() const { return fHeld; }

	// True once a message with that code waits in the queue.
	bool WaitForQueued(uint32 what, double seconds = 10.0)
	{
		bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
		while (fNetwork->MessageQueue()->FindMessage(what) == nullptr) {
			if (system_time() > deadline)
				return false;
			snooze(2000);
		}
		return true;
	}

	void Release()
	{
		if (fHeld)
			fNetwork->Unlock();
		fHeld = false;
	}

private:
	Network* fNetwork;
	bool fHeld = false;
};

}	// namespace


// The user closes Bob's window just as his next message comes in: the
// controller has the message in its queue before the window's request to
// close. The message must stay on screen, in a window that stays open.
TEST_F(ChatSessionTest, AMessageThatArrivesAsTheWindowCloses_StaysOnScreen)
{
	BobSays("pierwsza");
	ChatWindow* first = fOwner.WaitForWindow(1);
	ASSERT_NE(first, nullptr);
	ASSERT_TRUE(WaitForConversation(first, "pierwsza"));
	BMessenger firstMessenger(first);

	{
		HeldController held(fNetwork);
		ASSERT_TRUE(held.IsHeld());
		BobSays("druga");
		ASSERT_TRUE(held.WaitForQueued(GOT_MESSAGE)) << "the message never reached the controller";
		ASSERT_EQ(WindowTesting::PressCloseBox(first), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(first), B_OK);
		ASSERT_TRUE(held.WaitForQueued(CLOSE_MESSAGE));
	}
	// Both handled: nothing of either is queued any more.
	bigtime_t deadline = system_time() + 10000000;
	for (;;) {
		ASSERT_LT(system_time(), deadline) << "the controller did not get through its queue";
		ASSERT_TRUE(fNetwork->Lock());
		bool done = fNetwork->MessageQueue()->FindMessage(GOT_MESSAGE) == nullptr
			&& fNetwork->MessageQueue()->FindMessage(CLOSE_MESSAGE) == nullptr;
		fNetwork->Unlock();
		if (done)
			break;
		snooze(2000);
	}

	// The window that shows it is open: the first one kept, or a new one.
	// The controller has handed the line over; the window shows it once it
	// has taken its SHOW_MESSAGE, so it is looked for until then.
	ChatWindow* shown = nullptr;
	deadline = system_time() + 10000000;
	while (shown == nullptr && system_time() < deadline) {
		for (ChatWindow* window : fOwner.Made()) {
			BMessenger messenger(window);
			if (Conversation(window, messenger).find("[18:30] Bob: druga\n") != std::string::npos)
				shown = window;
		}
		if (shown == nullptr)
			snooze(5000);
	}
	ASSERT_NE(shown, nullptr) << "the message was lost with the window";
	BMessenger shownMessenger(shown);
	EXPECT_TRUE(shownMessenger.IsValid());
	if (shownMessenger.LockTarget()) {
		EXPECT_FALSE(shown->IsHidden());
		shown->Unlock();
	}
	// Once the user has seen it, the close box closes the window.
	ASSERT_EQ(WindowTesting::PressCloseBox(shown), B_OK);
	EXPECT_TRUE(WaitUntilGone(shownMessenger));
}


// A conversation window that went without the controller's word (quit by
// someone else): the next message opens a new window rather than vanish
// into the old one.
TEST_F(ChatSessionTest, AWindowGoneBehindTheControllersBack_TheNextMessageOpensANewOne)
{
	BobSays("pierwsza");
	ChatWindow* first = fOwner.WaitForWindow(1);
	ASSERT_NE(first, nullptr);
	ASSERT_TRUE(WaitForConversation(first, "pierwsza"));
	BMessenger firstMessenger(first);
	ASSERT_TRUE(first->Lock());
	first->Quit();
	ASSERT_FALSE(firstMessenger.IsValid());

	BobSays("druga");
	ChatWindow* second = fOwner.WaitForWindow(2);
	ASSERT_NE(second, nullptr) << "the message went to the window that is gone";
	ASSERT_TRUE(WaitForConversation(second, "[18:30] Bob: druga\n"));
}
