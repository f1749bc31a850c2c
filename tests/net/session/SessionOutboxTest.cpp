// The outbox, through a real Network and real libgadu against the GG test
// server, with the profile's history on disk: a line typed without a
// session waits (stored as waiting) and goes by itself once the session is
// back, in order and once, also after the controller ended and a new one
// started on the same profile; a line marked sent when the program ended
// is never sent again; a line taken back never goes; and every sent line
// takes the state the server's acknowledgement gives (delivered, kept by
// the server, refused) in the history and in its window.

#include "SessionFixture.h"

#include "history/HistoryStore.h"
#include "tests/model/SettingsFolder.h"

#include <GGPacketCodec.h>

#include <algorithm>
#include <ctime>

namespace {

const char* const kProfileName = "Alice";


ReconnectBackoff QuickBackoff()
{
	return ReconnectBackoff(500, ReconnectBackoff::kDefaultCap, [] { return 0.0; });
}


class SessionOutboxTest : public SessionTest {
protected:
	explicit SessionOutboxTest(GGServerConfig config = GGServerConfig())
		:
		SessionTest(config)
	{
	}

	void SetUp() override
	{
		SessionTest::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_TRUE(settings.IsValid());
		ASSERT_EQ(mkdir(settings.ProfileFolder(kProfileName).c_str(), 0700), 0);
		profile.SetProfileName(kProfileName);
	}

	std::string HistoryPath() const
	{
		return settings.File(kProfileName, HistoryStore::kFileName);
	}

	void Send(uint32 who, const std::string& text)
	{
		BMessage message(SEND_MESSAGE);
		message.AddInt32("who", static_cast<int32>(who));
		message.AddString("msg", text.c_str());
		ASSERT_EQ(network->PostMessage(&message), B_OK);
	}

	// The conversation window for `who`, opened as the user would; its log.
	RecordLog* OpenWindow(uint32 who)
	{
		size_t before = owner.Windows().size();
		BMessage open(OPEN_MESSAGE);
		open.AddInt32("who", static_cast<int32>(who));
		if (network->PostMessage(&open) != B_OK || !owner.WaitForWindows(before + 1))
			return nullptr;
		return owner.Windows()[before].log.get();
	}

	// What Alice's session handed the server, in order: (recipient, text).
	std::vector<std::pair<uint32, std::string>> Sent() const
	{
		std::vector<std::pair<uint32, std::string>> sent;
		for (const GGPacketRecord& packet
				: server.Packets({ .uin = kAlice, .type = kGGSendMessage110 }))
			sent.emplace_back(packet.fields.uin, packet.fields.text);
		return sent;
	}

	bool WaitForSent(const std::string& text)
	{
		return Eventually([&] {
			for (const auto& [who, sent] : Sent()) {
				if (sent == text)
					return true;
			}
			return false;
		});
	}

	// The states of the stored outgoing lines to `who`, oldest first.
	std::vector<int32> States(uint32 who) const
	{
		std::vector<int32> states;
		for (const HistoryRecord& record : network->History()->Page(who, 0, 100)) {
			if (record.direction == HistoryRecord::kOutgoing)
				states.push_back(record.state);
		}
		return states;
	}

	bool WaitForStates(uint32 who, const std::vector<int32>& states)
	{
		return Eventually([&] { return States(who) == states; });
	}

	// Whether the window was told `state` for every stored line in `states`
	// that has it, in the order given.
	static bool Told(RecordLog* log, int32 state, size_t lines)
	{
		return log->WaitFor([&](const std::vector<Recorded>& entries) {
			size_t told = 0;
			for (const Recorded& entry : entries) {
				if ((entry.what == LINE_STATE || entry.what == MESSAGE_NOT_SENT)
					&& entry.state == state)
					told += entry.ids.size();
			}
			return told >= lines;
		});
	}

	SettingsFolder settings;
	GGTestClient bob;
};


TEST_F(SessionOutboxTest, LinesTypedOffline_GoOnceInOrderWhenLoggedIn_AndAreDelivered)
{
	ASSERT_TRUE(LogIn(bob, kBob));
	MakeNetwork();
	RecordLog* window = OpenWindow(kBob);
	ASSERT_NE(window, nullptr);
	Send(kBob, "pierwsza");
	Send(kCarol, "do Karoli");
	Send(kBob, "druga");
	// Waiting, on disk, and shown so.
	ASSERT_TRUE(WaitForStates(kBob, {HistoryRecord::kWaiting, HistoryRecord::kWaiting}));
	ASSERT_TRUE(Told(window, HistoryRecord::kWaiting, 2));
	EXPECT_TRUE(Sent().empty());

	ASSERT_TRUE(Connect());
	// A line typed now goes after them.
	Send(kBob, "trzecia");
	ASSERT_TRUE(WaitForSent("trzecia"));
	EXPECT_EQ(Sent(), (std::vector<std::pair<uint32, std::string>>{{kBob, "pierwsza"},
		{kCarol, "do Karoli"}, {kBob, "druga"}, {kBob, "trzecia"}}));
	// Bob is there: each is delivered, in the history and in the window.
	ASSERT_TRUE(WaitForStates(kBob, {HistoryRecord::kDelivered, HistoryRecord::kDelivered,
		HistoryRecord::kDelivered}));
	EXPECT_TRUE(Told(window, HistoryRecord::kDelivered, 3));
	// Carol is not logged in: the server keeps it for her.
	EXPECT_TRUE(WaitForStates(kCarol, {HistoryRecord::kQueued}));
	// Bob got each once, in order.
	std::vector<std::string> got;
	while (got.size() < 3) {
		GGEvent event = bob.WaitForEvent(GG_EVENT_MSG, kTimeout);
		ASSERT_TRUE(event) << "Bob got " << got.size() << " lines";
		got.push_back(reinterpret_cast<const char*>(event->event.msg.message));
	}
	EXPECT_EQ(got, (std::vector<std::string>{"pierwsza", "druga", "trzecia"}));
}


TEST_F(SessionOutboxTest, LinesTypedWhileReconnecting_GoWhenTheControllerIsBackByItself)
{
	MakeNetwork();
	network->SetBackoff(QuickBackoff());
	ASSERT_TRUE(Connect());
	// Every login from now on is held until the test lets it through.
	server.SetLoginBehaviour(GGLoginBehaviour::kHeld);
	ASSERT_TRUE(server.DropConnection(kAlice));
	ASSERT_TRUE(Eventually([&] { return network->State() != Network::kOnline; }));
	Send(kBob, "raz");
	Send(kBob, "dwa");
	ASSERT_TRUE(WaitForStates(kBob, {HistoryRecord::kWaiting, HistoryRecord::kWaiting}));
	EXPECT_TRUE(Sent().empty());

	server.SetLoginBehaviour(GGLoginBehaviour::kNormal);
	ASSERT_TRUE(WaitForSent("dwa"));
	Send(kBob, "trzy");
	ASSERT_TRUE(WaitForSent("trzy"));
	EXPECT_EQ(Sent(), (std::vector<std::pair<uint32, std::string>>{{kBob, "raz"},
		{kBob, "dwa"}, {kBob, "trzy"}}));
	// Bob is not logged in: kept by the server.
	EXPECT_TRUE(WaitForStates(kBob, {HistoryRecord::kQueued, HistoryRecord::kQueued,
		HistoryRecord::kQueued}));
}


TEST_F(SessionOutboxTest, LinesTakenBack_NeverGo)
{
	MakeNetwork();
	RecordLog* window = OpenWindow(kBob);
	ASSERT_NE(window, nullptr);
	Send(kBob, "jednak nie");
	Send(kBob, "to też nie");
	Send(kCarol, "to tak");
	ASSERT_TRUE(WaitForStates(kBob, {HistoryRecord::kWaiting, HistoryRecord::kWaiting}));
	BMessage takeBack(OUTBOX_TAKE_BACK);
	takeBack.AddInt32("who", static_cast<int32>(kBob));
	ASSERT_EQ(network->PostMessage(&takeBack), B_OK);
	ASSERT_TRUE(WaitForStates(kBob, {HistoryRecord::kTakenBack, HistoryRecord::kTakenBack}));
	EXPECT_TRUE(Told(window, HistoryRecord::kTakenBack, 2));

	ASSERT_TRUE(Connect());
	Send(kBob, "po zalogowaniu");
	ASSERT_TRUE(WaitForSent("po zalogowaniu"));
	EXPECT_EQ(Sent(), (std::vector<std::pair<uint32, std::string>>{{kCarol, "to tak"},
		{kBob, "po zalogowaniu"}}));
	EXPECT_EQ(States(kBob)[0], HistoryRecord::kTakenBack);
}


TEST_F(SessionOutboxTest, TheOutboxOutlivesTheController_AndWhatWasOnItsWayNeverGoesTwice)
{
	MakeNetwork();
	Send(kBob, "przed końcem");
	Send(kBob, "też przed końcem");
	ASSERT_TRUE(WaitForStates(kBob, {HistoryRecord::kWaiting, HistoryRecord::kWaiting}));
	QuitNetwork();
	{
		// A line the program had marked sent when it ended, its send to
		// come: it may have gone, so it never goes again.
		HistoryStore store(HistoryPath().c_str());
		ASSERT_EQ(store.InitCheck(), B_OK);
		HistoryRecord onItsWay;
		onItsWay.direction = HistoryRecord::kOutgoing;
		onItsWay.contact = kBob;
		onItsWay.text = "w drodze";
		onItsWay.timeSent = onItsWay.timeReceived = time(nullptr);
		onItsWay.state = HistoryRecord::kSent;
		ASSERT_TRUE(store.WaitUntilWritten(store.Append(onItsWay), 5000000));
	}

	// Started again on the same profile: what waited goes at the login.
	MakeNetwork();
	ASSERT_TRUE(Connect());
	Send(kBob, "po starcie");
	ASSERT_TRUE(WaitForSent("po starcie"));
	EXPECT_EQ(Sent(), (std::vector<std::pair<uint32, std::string>>{{kBob, "przed końcem"},
		{kBob, "też przed końcem"}, {kBob, "po starcie"}}));
	EXPECT_TRUE(WaitForStates(kBob, {HistoryRecord::kQueued, HistoryRecord::kQueued,
		HistoryRecord::kSent, HistoryRecord::kQueued}));

	// And a third start has nothing left to send.
	QuitNetwork();
	MakeNetwork();
	ASSERT_TRUE(Connect());
	Send(kBob, "ostatnia");
	ASSERT_TRUE(WaitForSent("ostatnia"));
	EXPECT_EQ(Sent().size(), 4u);
}


TEST_F(SessionOutboxTest, ALineToSomeoneWhoBlocksTheUser_IsRefusedAsBlocked)
{
	ASSERT_TRUE(LogIn(bob, kBob));
	uint64_t before = server.LastSerial();
	uin_t blocked[] = {kAlice};
	char types[] = {GG_USER_BLOCKED};
	ASSERT_EQ(gg_notify_ex(bob.Session(), blocked, types, 1), 0);
	ASSERT_TRUE(server.WaitForPacket({ .uin = kBob, .type = kGGNotify105Last,
		.after = before }, kTimeout));
	ASSERT_TRUE(Connect());
	RecordLog* window = OpenWindow(kBob);
	ASSERT_NE(window, nullptr);
	Send(kBob, "odblokuj mnie");
	ASSERT_TRUE(WaitForStates(kBob, {HistoryRecord::kRefusedBlocked}));
	ASSERT_TRUE(window->WaitForText(MESSAGE_NOT_SENT, "blocked"));
	EXPECT_FALSE(bob.WaitForEvent(GG_EVENT_MSG, std::chrono::milliseconds(0)));
}


// The server's refusals, each with the reason the window is told.
struct Refusal {
	const char* name;
	uint32 recipient;
	size_t offlineQueueLimit;
	int32 state;
	const char* reason;
};

class SessionRefusalTest : public SessionOutboxTest,
	public ::testing::WithParamInterface<Refusal> {
protected:
	SessionRefusalTest()
		:
		SessionOutboxTest(ConfigFor(GetParam()))
	{
	}

	static GGServerConfig ConfigFor(const Refusal& refusal)
	{
		GGServerConfig config;
		config.offlineQueueLimit = refusal.offlineQueueLimit;
		return config;
	}
};


TEST_P(SessionRefusalTest, ARefusedLine_IsMarkedWithTheReason)
{
	const Refusal& refusal = GetParam();
	ASSERT_TRUE(Connect());
	RecordLog* window = OpenWindow(refusal.recipient);
	ASSERT_NE(window, nullptr);
	Send(refusal.recipient, "czy dojdzie?");
	ASSERT_TRUE(WaitForStates(refusal.recipient, {refusal.state}));
	ASSERT_TRUE(window->WaitForText(MESSAGE_NOT_SENT, refusal.reason));
	EXPECT_EQ(window->Entries().back().state, refusal.state);
	// Refused is final: the line does not wait to go again.
	ASSERT_TRUE(network->History() != nullptr);
	EXPECT_TRUE(network->History()->Waiting().empty());
}


INSTANTIATE_TEST_SUITE_P(Acks, SessionRefusalTest, ::testing::Values(
	Refusal{ "MailboxFull", kCarol, 0, HistoryRecord::kRefusedMailboxFull, "mailbox full" },
	Refusal{ "NoSuchAccount", 5555555, 1000, HistoryRecord::kRefused, "not delivered" }),
	[](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
