// The session's message history, through a real Network and real libgadu
// against the GG test server: every message in and out is in the profile's
// "History.db" (on disk by the time it is shown or handed to the server),
// and messages the server kept while the user was away come with the time
// they were sent, in order, and once, however often the server hands them
// over again.

#include "SessionFixture.h"

#include "history/HistoryStore.h"
#include "tests/model/SettingsFolder.h"

#include <GGPacketCodec.h>

#include <sqlite3.h>

#include <ctime>

namespace {

const char* const kProfileName = "Alice";


// The messages in the file as another reader sees them: what is committed.
std::vector<std::string>
CommittedTexts(const std::string& path, uint32 contact)
{
	std::vector<std::string> texts;
	sqlite3* database = nullptr;
	if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
		sqlite3_stmt* statement = nullptr;
		if (sqlite3_prepare_v2(database,
				"SELECT text FROM messages WHERE contact = ?1 ORDER BY id", -1, &statement,
				nullptr) == SQLITE_OK) {
			sqlite3_bind_int64(statement, 1, contact);
			while (sqlite3_step(statement) == SQLITE_ROW)
				texts.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
		}
		sqlite3_finalize(statement);
	}
	sqlite3_close(database);
	return texts;
}


class SessionHistoryTest : public SessionTest {
protected:
	explicit SessionHistoryTest(GGServerConfig config = GGServerConfig())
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

	SettingsFolder settings;
};


TEST_F(SessionHistoryTest, MessagesInAndOut_AreOnDiskWhenShownOrSent)
{
	ASSERT_TRUE(Connect());
	ASSERT_NE(network->History(), nullptr);
	uint32 sequence = server.SendMessage(kBob, kAlice, "dzień dobry, żółwiu");
	ASSERT_NE(sequence, 0u);
	ASSERT_TRUE(owner.WaitForWindows(1));
	ASSERT_TRUE(owner.Windows()[0].log->WaitForText(SHOW_MESSAGE, "dzień dobry, żółwiu"));
	// Committed before the window had it: another reader of the file sees it.
	EXPECT_EQ(CommittedTexts(HistoryPath(), kBob),
		(std::vector<std::string>{"dzień dobry, żółwiu"}));

	Send(kBob, "odpowiedź łabędzia");
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGSendMessage110 }, kTimeout));
	// Committed before it went out.
	EXPECT_EQ(CommittedTexts(HistoryPath(), kBob),
		(std::vector<std::string>{"dzień dobry, żółwiu", "odpowiedź łabędzia"}));

	std::shared_ptr<HistoryStore> store = network->History();
	std::vector<HistoryRecord> page = store->Page(kBob, 0, 10);
	ASSERT_EQ(page.size(), 2u);
	EXPECT_EQ(page[0].direction, HistoryRecord::kIncoming);
	EXPECT_EQ(page[0].sequence, sequence);
	EXPECT_EQ(page[0].messageClass & GG_CLASS_CHAT, GG_CLASS_CHAT);
	EXPECT_EQ(page[0].state, HistoryRecord::kReceived);
	EXPECT_GT(page[0].timeSent, 0);
	EXPECT_EQ(page[1].direction, HistoryRecord::kOutgoing);
	// Sent, with the sequence number it went out with, once libgadu gave it.
	ASSERT_TRUE(Eventually([&] { return store->Page(kBob, 0, 10)[1].sequence != 0; }));
	// And, Bob not being logged in, kept by the server, as it acknowledged.
	EXPECT_TRUE(Eventually([&] {
		return store->Page(kBob, 0, 10)[1].state == HistoryRecord::kQueued;
	}));
	EXPECT_EQ(store->Search("labedzia", 10).size(), 1u);
}


TEST_F(SessionHistoryTest, MessageWithoutSession_IsStoredAsWaiting)
{
	MakeNetwork();
	Send(kBob, "nikt nie słucha");
	ASSERT_TRUE(Eventually([&] {
		std::vector<HistoryRecord> page = network->History()->Page(kBob, 0, 10);
		return page.size() == 1 && page[0].state == HistoryRecord::kWaiting;
	}));
	EXPECT_EQ(network->History()->Page(kBob, 0, 10)[0].text, "nikt nie słucha");
}


class SessionKeptMessagesTest : public SessionHistoryTest {
protected:
	SessionKeptMessagesTest()
		:
		SessionHistoryTest(RedeliveringConfig())
	{
	}

	static GGServerConfig RedeliveringConfig()
	{
		GGServerConfig config;
		config.redeliverOfflineMessages = true;
		return config;
	}
};


TEST_F(SessionKeptMessagesTest, KeptMessages_ShowTheirSentTimesInOrderOnceAcrossLogins)
{
	time_t now = time(nullptr);
	uint32_t first = static_cast<uint32_t>(now - 7200);
	uint32_t second = static_cast<uint32_t>(now - 3600);
	// Sent while Alice was not logged in.
	ASSERT_NE(server.SendMessage(kBob, kAlice, "pierwsza, gdy cię nie było", first), 0u);
	ASSERT_NE(server.SendMessage(kBob, kAlice, "druga, gdy cię nie było", second), 0u);

	ASSERT_TRUE(Connect());
	ASSERT_TRUE(owner.WaitForWindows(1));
	RecordLog* log = owner.Windows()[0].log.get();
	ASSERT_TRUE(log->WaitForText(SHOW_MESSAGE, "druga, gdy cię nie było"));

	// The server hands both over again at the next login, and a third one.
	network->Logout();
	ASSERT_TRUE(server.WaitForLogout(kAlice, kTimeout));
	uint32_t third = static_cast<uint32_t>(now - 60);
	ASSERT_NE(server.SendMessage(kBob, kAlice, "trzecia", third), 0u);
	ASSERT_TRUE(Connect());
	ASSERT_TRUE(log->WaitForText(SHOW_MESSAGE, "trzecia"));
	// A live message after them: whatever came before it has been shown.
	server.SendMessage(kBob, kAlice, "na żywo");
	ASSERT_TRUE(log->WaitForText(SHOW_MESSAGE, "na żywo"));

	std::vector<Recorded> shown;
	for (const Recorded& entry : log->Entries()) {
		if (entry.what == SHOW_MESSAGE)
			shown.push_back(entry);
	}
	ASSERT_EQ(shown.size(), 4u);
	EXPECT_EQ(shown[0].text, "pierwsza, gdy cię nie było");
	EXPECT_EQ(shown[0].time, first);
	EXPECT_TRUE(shown[0].queued);
	EXPECT_EQ(shown[1].text, "druga, gdy cię nie było");
	EXPECT_EQ(shown[1].time, second);
	EXPECT_TRUE(shown[1].queued);
	EXPECT_EQ(shown[2].text, "trzecia");
	EXPECT_EQ(shown[2].time, third);
	EXPECT_TRUE(shown[2].queued);
	EXPECT_FALSE(shown[3].queued);

	std::vector<HistoryRecord> page = network->History()->Page(kBob, 0, 10);
	ASSERT_EQ(page.size(), 4u);
	EXPECT_EQ(page[0].timeSent, first);
	EXPECT_NE(page[0].messageClass & GG_CLASS_QUEUED, 0);
	EXPECT_EQ(page[3].messageClass & GG_CLASS_QUEUED, 0);
}

}  // namespace
