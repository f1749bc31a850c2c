// What became of each sent line, as the server acknowledges it: OwlTalk's
// Network logged in to the GG test server as Alice, real ChatWindows on
// the offscreen display, lines typed into them. Bob online has it
// ("delivered", through either acknowledgement packet the server may
// send), Carol away has it kept ("kept by the server"), and the server's
// refusals (Bob blocking Alice, Carol's mailbox full, a number with no
// account) mark the line instead of a notice; every line keeps its own
// state while later ones change theirs.

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "ui/dialogs/ChatWindow.h"

#include "tests/model/SettingsFolder.h"
#include "tests/net/GGServerFixture.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Autolock.h>
#include <TextView.h>
#include <WindowTesting.h>

#include <gtest/gtest.h>

#include <string>


namespace {

constexpr uint32 kNobody = 999999;

class ChatDeliveryTest : public GGServerTest {
protected:
	explicit ChatDeliveryTest(GGServerConfig config = GGServerConfig())
		:
		GGServerTest(config)
	{
	}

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
		fOwner.AddContact(kCarol, "Carol");
		fOwner.SetReportTarget(BMessenger(fReports));
		fOwner.SetLocalTimeSource(FixedLocalTime(18, 30));

		fNetwork = new Network(profile);
		fNetwork->GotWindow(&fOwner);
		fNetwork->Login();
		ASSERT_TRUE(fReports->WaitForString(SET_CONN_DESCRIPTION, "desc", "Connected"));
		ASSERT_TRUE(server.WaitForLogin(kAlice, kTimeout));
	}

	void TearDown() override
	{
		if (fNetwork != nullptr) {
			fNetwork->GotWindow(nullptr);
			fNetwork->Quit();
		}
		fReports->End();
	}

	// The user's own opening of a conversation.
	ChatWindow* Open(uint32 uin)
	{
		size_t before = fOwner.Made().size();
		BMessage open(OPEN_MESSAGE);
		open.AddInt32("who", static_cast<int32>(uin));
		EXPECT_EQ(fNetwork->PostMessage(&open), B_OK);
		return fOwner.WaitForWindow(before + 1);
	}

	static void Type(ChatWindow* window, const char* text)
	{
		ASSERT_EQ(WindowTesting::TypeText(window, text), B_OK);
		ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	static std::string Conversation(ChatWindow* window)
	{
		BMessenger messenger(window);
		if (!messenger.LockTarget())
			return std::string();
		std::string text = static_cast<BTextView*>(window->FindView("chat view"))->Text();
		window->Unlock();
		return text;
	}

	// Nothing tells the test when a line changed: it looks every few
	// milliseconds until the conversation is `text`.
	static ::testing::AssertionResult WaitForConversation(ChatWindow* window,
		const std::string& text)
	{
		bigtime_t deadline = system_time() + 10000000;
		std::string seen;
		while (system_time() < deadline) {
			seen = Conversation(window);
			if (seen == text)
				return ::testing::AssertionSuccess();
			snooze(5000);
		}
		return ::testing::AssertionFailure() << "the conversation is \"" << seen << "\"";
	}

	// Frames the windows keep go nowhere near the user's own settings.
	SettingsFolder fSettings;
	TestOwner fOwner;
	RecordingLooper* fReports = new RecordingLooper;
	Network* fNetwork = nullptr;
};

}	// namespace


TEST_F(ChatDeliveryTest, EachLine_ShowsWhatTheServerSaidOfIt)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));

	ChatWindow* toBob = Open(kBob);
	ASSERT_NE(toBob, nullptr);
	Type(toBob, "jestem");
	ASSERT_TRUE(WaitForConversation(toBob, "[18:30] Ja: jestem  (delivered)\n"));
	ASSERT_TRUE(bob.WaitForEvent(GG_EVENT_MSG, kTimeout));

	// Carol is away: the server keeps it for her.
	ChatWindow* toCarol = Open(kCarol);
	ASSERT_NE(toCarol, nullptr);
	Type(toCarol, "odezwij si\xc4\x99");
	ASSERT_TRUE(WaitForConversation(toCarol,
		"[18:30] Ja: odezwij si\xc4\x99  (kept by the server)\n"));

	// Bob blocks Alice: the next line is refused, the first stays
	// delivered.
	uin_t blocked = kAlice;
	char type = GG_USER_BLOCKED;
	ASSERT_EQ(gg_notify_ex(bob.Session(), &blocked, &type, 1), 0);
	ASSERT_TRUE(server.WaitForPacket({ .uin = kBob, .type = kGGNotify105Last }, kTimeout));
	Type(toBob, "halo?");
	ASSERT_TRUE(WaitForConversation(toBob,
		"[18:30] Ja: jestem  (delivered)\n[18:30] Ja: halo?  (refused: blocked)\n"));

	// A number with no account.
	ChatWindow* toNobody = Open(kNobody);
	ASSERT_NE(toNobody, nullptr);
	Type(toNobody, "kto tam?");
	ASSERT_TRUE(WaitForConversation(toNobody, "[18:30] Ja: kto tam?  (refused: not delivered)\n"));
}


TEST_F(ChatDeliveryTest, AnIncomingLineBetween_KeepsEachSentLineItsOwnState)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	ChatWindow* window = Open(kBob);
	ASSERT_NE(window, nullptr);
	Type(window, "raz");
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Ja: raz  (delivered)\n"));
	ASSERT_GE(gg_send_message(bob.Session(), GG_CLASS_CHAT, kAlice,
		reinterpret_cast<const unsigned char*>("no?")), 0);
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Ja: raz  (delivered)\n[18:30] Bob: no?\n"));
	Type(window, "dwa");
	Type(window, "trzy");
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Ja: raz  (delivered)\n[18:30] Bob: no?\n"
		"[18:30] Ja: dwa  (delivered)\n[18:30] Ja: trzy  (delivered)\n"));
}


namespace {

class ChatDeliverySmallMailboxTest : public ChatDeliveryTest {
protected:
	ChatDeliverySmallMailboxTest() : ChatDeliveryTest(Config()) {}

	static GGServerConfig Config()
	{
		GGServerConfig config;
		config.offlineQueueLimit = 1;
		return config;
	}
};

class ChatDeliveryAck110Test : public ChatDeliveryTest {
protected:
	ChatDeliveryAck110Test() : ChatDeliveryTest(Config()) {}

	static GGServerConfig Config()
	{
		GGServerConfig config;
		config.ackStyle = GGAckStyle::kSendMessageAck110;
		return config;
	}
};

}	// namespace


TEST_F(ChatDeliverySmallMailboxTest, AFullMailbox_RefusesTheLineAndSaysSo)
{
	ChatWindow* window = Open(kCarol);
	ASSERT_NE(window, nullptr);
	Type(window, "pierwsza");
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Ja: pierwsza  (kept by the server)\n"));
	Type(window, "druga");
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Ja: pierwsza  (kept by the server)\n"
		"[18:30] Ja: druga  (refused: mailbox full)\n"));
	EXPECT_EQ(server.CountOfflineMessages(kCarol), 1u);
}


TEST_F(ChatDeliveryAck110Test, TheGG11Acknowledgement_MarksTheLineDelivered)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	ChatWindow* window = Open(kBob);
	ASSERT_NE(window, nullptr);
	Type(window, "nowy protok\xc3\xb3\xc5\x82");
	ASSERT_TRUE(WaitForConversation(window, "[18:30] Ja: nowy protok\xc3\xb3\xc5\x82  (delivered)\n"));
	ASSERT_TRUE(bob.WaitForEvent(GG_EVENT_MSG, kTimeout));
}
