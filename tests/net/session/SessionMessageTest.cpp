// Chat messages through a real Network: incoming text reaches the sender's
// conversation window as UTF-8, one window per contact; outgoing text
// reaches the other side with every character intact, long texts in
// several messages cut between characters; a message typed without a session is reported to its window as waiting.

#include "SessionFixture.h"

#include "history/HistoryRecord.h"

#include <GGPacketCodec.h>

namespace {

// "Zażółć gęślą jaźń ĄŚŹ" in UTF-8.
const std::string kPangramUtf8 =
	"Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84 "
	"\xc4\x84\xc5\x9a\xc5\xb9";

class SessionMessageTest : public SessionTest {
protected:
	void Post(uint32 what, uint32 who, const std::string& text = std::string())
	{
		BMessage message(what);
		message.AddInt32("who", static_cast<int32>(who));
		if (!text.empty() || what == SEND_MESSAGE)
			message.AddString("msg", text.c_str());
		ASSERT_EQ(network->PostMessage(&message), B_OK);
	}
};


TEST_F(SessionMessageTest, IncomingMessage_ShowsInTheSendersWindowAsUtf8)
{
	ASSERT_TRUE(Connect());
	ASSERT_NE(server.SendMessage(kBob, kAlice, kPangramUtf8), 0u);
	ASSERT_TRUE(owner.WaitForWindows(1));
	RecordingOwner::Made made = owner.Windows()[0];
	EXPECT_EQ(made.uin, kBob);
	ASSERT_TRUE(made.log->WaitForCount(SHOW_MESSAGE, 1));
	EXPECT_EQ(made.log->Entries()[0].text, kPangramUtf8);
}


TEST_F(SessionMessageTest, TwoMessagesFromOneNumber_MakeOneWindow)
{
	ASSERT_TRUE(Connect());
	server.SendMessage(kBob, kAlice, "pierwsza");
	server.SendMessage(kBob, kAlice, "druga");
	// A number that is not in the list gets its window as well.
	server.SendMessage(3333333, kAlice, "obcy");
	ASSERT_TRUE(owner.WaitForWindows(2));
	std::vector<RecordingOwner::Made> windows = owner.Windows();
	ASSERT_TRUE(windows[0].log->WaitForCount(SHOW_MESSAGE, 2));
	EXPECT_EQ(windows[0].uin, kBob);
	EXPECT_EQ(windows[0].log->Entries()[0].text, "pierwsza");
	EXPECT_EQ(windows[0].log->Entries()[1].text, "druga");
	EXPECT_EQ(windows[1].uin, 3333333u);
	EXPECT_TRUE(windows[1].log->WaitForCount(SHOW_MESSAGE, 1));
	EXPECT_EQ(owner.Windows().size(), 2u);
}


TEST_F(SessionMessageTest, CloseMessageThenGotMessage_MakesANewWindow)
{
	ASSERT_TRUE(Connect());
	server.SendMessage(kBob, kAlice, "raz");
	ASSERT_TRUE(owner.WaitForWindows(1));
	ASSERT_TRUE(owner.Windows()[0].log->WaitForCount(SHOW_MESSAGE, 1));

	// The close box, as the user presses it.
	BMessenger first(owner.Windows()[0].window);
	ASSERT_EQ(first.SendMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_TRUE(WaitUntilGone(first)) << "the controller left the window open";
	server.SendMessage(kBob, kAlice, "dwa");
	ASSERT_TRUE(owner.WaitForWindows(2));
	RecordingOwner::Made second = owner.Windows()[1];
	EXPECT_EQ(second.uin, kBob);
	ASSERT_TRUE(second.log->WaitForCount(SHOW_MESSAGE, 1));
	EXPECT_EQ(second.log->Entries()[0].text, "dwa");
	EXPECT_EQ(owner.Windows()[0].log->Count(SHOW_MESSAGE), 1u);
}


TEST_F(SessionMessageTest, OpenMessage_MakesAnEmptyWindowOnce)
{
	MakeNetwork();
	Post(OPEN_MESSAGE, kCarol);
	Post(OPEN_MESSAGE, kCarol);
	// Handled after both: once its window is there, the second one for
	// Carol has been handled too.
	Post(OPEN_MESSAGE, kBob);
	ASSERT_TRUE(owner.WaitForWindows(2));
	std::vector<RecordingOwner::Made> windows = owner.Windows();
	ASSERT_EQ(windows.size(), 2u);
	EXPECT_EQ(windows[0].uin, kCarol);
	EXPECT_EQ(windows[1].uin, kBob);
	EXPECT_EQ(windows[0].log->Count(SHOW_MESSAGE), 0u);
}


TEST_F(SessionMessageTest, SendMessage_ReachesTheOtherSideWithPolishLetters)
{
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));
	ASSERT_TRUE(Connect());
	Post(SEND_MESSAGE, kBob, kPangramUtf8);

	std::optional<GGPacketRecord> sent = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGSendMessage110 }, kTimeout);
	ASSERT_TRUE(sent);
	EXPECT_EQ(sent->fields.uin, kBob);
	EXPECT_EQ(sent->fields.text, kPangramUtf8);
	GGEvent event = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
	ASSERT_TRUE(event);
	EXPECT_EQ(event->event.msg.sender, kAlice);
	EXPECT_EQ(reinterpret_cast<const char*>(event->event.msg.message), kPangramUtf8);
}


TEST_F(SessionMessageTest, LongText_GoesInPartsInOrderThatJoinToTheText)
{
	// Words of Polish letters, some 9000 bytes of UTF-8, with one stretch of
	// 2500 bytes without a space and one of thumbs with a skin tone (eight
	// bytes a character as the reader sees it) that must be cut between
	// characters.
	const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
	std::string text;
	for (int i = 0; text.size() < 9000; i++)
		text += "s\xc5\x82owo" + std::to_string(i) + " \xc5\xbc\xc3\xb3\xc5\x82w ";
	for (int i = 0; i < 1250; i++)
		text += "\xc4\x85";
	text += " ";
	for (int i = 0; i < 400; i++)
		text += thumb;
	text += " koniec";

	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob, GG_STATUS_AVAIL, "", GG_ENCODING_UTF8));
	ASSERT_TRUE(Connect());
	Post(SEND_MESSAGE, kBob, text);

	std::string joined;
	int parts = 0;
	while (joined.size() < text.size()) {
		GGEvent event = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(event) << "after " << parts << " parts";
		std::string part = reinterpret_cast<const char*>(event->event.msg.message);
		joined += part;
		parts++;
	}
	EXPECT_EQ(joined, text);
	EXPECT_GE(parts, 6);

	// Each part fits the limit in the bytes that go on the wire (UTF-8) and
	// never parts a thumb from its skin tone.
	std::vector<GGPacketRecord> sent = server.Packets({ .uin = kAlice, .type = kGGSendMessage110 });
	ASSERT_EQ(sent.size(), size_t(parts));
	for (size_t i = 0; i < sent.size(); i++) {
		const std::string& part = sent[i].fields.text;
		EXPECT_LE(part.size(), Network::kMessagePartLimit) << "part " << i;
		EXPECT_NE(part.rfind("\xF0\x9F\x8F\xBD", 0), 0u) << "part " << i
			<< " starts with a skin tone";
		// Cut near the limit, not early (the last part is the rest).
		if (i + 1 < sent.size()) {
			EXPECT_GT(part.size(), Network::kMessagePartLimit * 3 / 4) << "part " << i;
		}
	}
}


TEST_F(SessionMessageTest, Quit_LogsOutAndQuitsTheConversationWindows)
{
	ASSERT_TRUE(Connect());
	server.SendMessage(kBob, kAlice, "pa");
	ASSERT_TRUE(owner.WaitForWindows(1));
	ASSERT_TRUE(owner.Windows()[0].log->WaitForCount(SHOW_MESSAGE, 1));
	BMessenger window(owner.Windows()[0].window);
	ASSERT_TRUE(window.IsValid());

	QuitNetwork();
	EXPECT_TRUE(server.WaitForLogout(kAlice, kTimeout));
	EXPECT_FALSE(window.IsValid());
}


TEST_F(SessionMessageTest, SendWithoutSession_TellsTheWindowItWaits)
{
	MakeNetwork();
	Post(OPEN_MESSAGE, kBob);
	ASSERT_TRUE(owner.WaitForWindows(1));
	Post(SEND_MESSAGE, kBob, "halo");
	std::shared_ptr<RecordLog> log = owner.Windows()[0].log;
	ASSERT_TRUE(log->WaitForCount(LINE_STATE, 1));
	EXPECT_EQ(log->Entries()[0].state, HistoryRecord::kWaiting);
	EXPECT_EQ(log->Entries()[0].ids.size(), 1u);
	EXPECT_EQ(log->Count(MESSAGE_NOT_SENT), 0u);
}

}  // namespace

namespace {

// A server that acknowledges with GG_SEND_MSG_ACK110, which makes libgadu
// queue a second event and stand in a socket pair for the session's socket
// until it is read.
class SessionAck110Test : public SessionTest {
protected:
	SessionAck110Test()
		:
		SessionTest(Ack110Config())
	{
	}

	static GGServerConfig Ack110Config()
	{
		GGServerConfig config;
		config.ackStyle = GGAckStyle::kSendMessageAck110;
		return config;
	}
};


TEST_F(SessionAck110Test, MessagesSentWhileAcknowledgementsArrive_AllReachTheServer)
{
	ASSERT_TRUE(Connect());
	constexpr int kMessages = 200;
	for (int i = 0; i < kMessages; i++) {
		BMessage message(SEND_MESSAGE);
		message.AddInt32("who", static_cast<int32>(kBob));
		message.AddString("msg", ("wiadomo\xc5\x9b\xc4\x87 " + std::to_string(i)).c_str());
		ASSERT_EQ(network->PostMessage(&message), B_OK);
	}
	ASSERT_TRUE(Eventually([&] {
		return server.Packets({ .uin = kAlice, .type = kGGSendMessage110 }).size()
			>= size_t(kMessages);
	}));
	std::vector<GGPacketRecord> sent = server.Packets({ .uin = kAlice, .type = kGGSendMessage110 });
	for (int i = 0; i < kMessages; i++)
		EXPECT_EQ(sent[i].fields.text, "wiadomo\xc5\x9b\xc4\x87 " + std::to_string(i));
}

}  // namespace


// The owner (the main window) handles nothing for as long as a person keeps
// an alert open, and its queue is over capacity (the display server's posts
// never wait): the connection thread's reports to it never hold the session
// up. The login completes and a message arrives and is shown meanwhile.
TEST_F(SessionMessageTest, OwnerThatHandlesNothingWithAFullQueue_DoesNotHoldUpTheSession)
{
	MakeNetwork();
	BMessenger target = owner.ReportTarget();
	ASSERT_TRUE(target.LockTarget());
	BLooper* looper = nullptr;
	target.Target(&looper);
	ASSERT_NE(looper, nullptr);
	BMessage filler('fill');
	for (int32 i = 0; i < B_LOOPER_PORT_DEFAULT_CAPACITY + 50; i++)
		ASSERT_EQ(target.SendMessageNoWait(&filler), B_OK);

	network->Login();
	EXPECT_TRUE(server.WaitForLogin(kAlice, kTimeout)) << "the login waited for the owner";
	ASSERT_NE(server.SendMessage(kBob, kAlice, "w trakcie"), 0u);
	EXPECT_TRUE(owner.WaitForWindows(1)) << "the message waited for the owner";
	if (!owner.Windows().empty()) {
		RecordingOwner::Made made = owner.Windows()[0];
		EXPECT_TRUE(made.log->WaitForText(SHOW_MESSAGE, "w trakcie"));
	}
	EXPECT_EQ(owner.reports.Count(SET_CONN_DESCRIPTION), 0u);

	// Once the owner goes on, every report reaches it, in order.
	looper->Unlock();
	EXPECT_TRUE(owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"));
}
