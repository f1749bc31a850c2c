// The message history on the installed OwlTalk under X, against the GG test
// server: a conversation closed and opened again, and OwlTalk quit and
// started again, show what was said; messages the server kept while OwlTalk
// was not logged in arrive at the next login with the times they were sent,
// once, though the server hands them over again at the login after; and
// OwlTalk killed right after a message came in, and right after one was
// sent, has both in its history at the next start; a line typed while the
// server was away waits in the outbox, through a SIGKILL, and goes at the
// next start's login, once, and is delivered.

#include "tests/e2e/owltalk/OwlTalkE2E.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace owltalk_e2e {
namespace {

constexpr uint32_t kEwa = 4100033;

// One row of History.db, as read by another process.
struct StoredRow {
	int direction = 0;
	uint32_t contact = 0;
	int64_t timeSent = 0;
	int messageClass = 0;
	std::string text;
};


std::vector<StoredRow>
ReadHistory(const std::string& path)
{
	std::vector<StoredRow> rows;
	sqlite3* database = nullptr;
	if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
		sqlite3_stmt* statement = nullptr;
		if (sqlite3_prepare_v2(database, "SELECT direction, contact, time_sent, message_class,"
				" text FROM messages ORDER BY id", -1, &statement, nullptr) == SQLITE_OK) {
			while (sqlite3_step(statement) == SQLITE_ROW) {
				StoredRow row;
				row.direction = sqlite3_column_int(statement, 0);
				row.contact = static_cast<uint32_t>(sqlite3_column_int64(statement, 1));
				row.timeSent = sqlite3_column_int64(statement, 2);
				row.messageClass = sqlite3_column_int(statement, 3);
				row.text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
				rows.push_back(row);
			}
		}
		sqlite3_finalize(statement);
	}
	sqlite3_close(database);
	return rows;
}


// The delivery states of the outgoing rows, oldest first.
std::vector<int>
OutgoingStates(const std::string& path)
{
	std::vector<int> states;
	sqlite3* database = nullptr;
	if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
		sqlite3_stmt* statement = nullptr;
		if (sqlite3_prepare_v2(database,
				"SELECT state FROM messages WHERE direction = 1 ORDER BY id", -1, &statement,
				nullptr) == SQLITE_OK) {
			while (sqlite3_step(statement) == SQLITE_ROW)
				states.push_back(sqlite3_column_int(statement, 0));
		}
		sqlite3_finalize(statement);
	}
	sqlite3_close(database);
	return states;
}


std::vector<std::string>
TextsOf(const std::vector<StoredRow>& rows)
{
	std::vector<std::string> texts;
	for (const StoredRow& row : rows)
		texts.push_back(row.text);
	return texts;
}


// The file is another process's: it is looked at until `condition` holds.
bool
Eventually(const std::function<bool()>& condition, double seconds)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}


class HistoryE2ETest : public OwlTalkE2ETest {
protected:
	void SetUpAccounts(GGTestServer& server) override
	{
		server.AddAccount(kEwa, "ewa");
		server.SetPresence(kEwa, 2);
	}

	void ConfigureServer(GGServerConfig& config) override
	{
		config.redeliverOfflineMessages = fRedeliver;
	}

	void MakeZofia()
	{
		ProfileRequest profile;
		profile.profileName = "Zofia";
		profile.uin = kUser;
		profile.password = kPassword;
		profile.firstContact = kEwa;
		profile.contacts = 1;
		MakeProfile(profile);
	}

	std::string HistoryPath() const
	{
		return OwlTalkProcess::SettingsOf(fHome) + "/OwlTalk/Profiles/Zofia/History.db";
	}

	static std::string ChatTitle()
	{
		return ProfileMaker::ContactName(0) + " " + ProfileMaker::ContactSurname(0) + " 1 ("
			+ std::to_string(kEwa) + ")";
	}

	// Starts OwlTalk and waits for its login; the main window's X id.
	std::string StartAndLogIn(OwlTalkProcess** started)
	{
		OwlTalkProcess& program = Start();
		*started = &program;
		std::string main = XDriver::WaitForWindow("Zofia");
		EXPECT_FALSE(main.empty()) << program.TraceTail();
		EXPECT_TRUE(fServer->WaitForLogin(kUser, 20s)) << program.TraceTail();
		return main;
	}

	// Ewa writes; the conversation window that shows it, once it has.
	std::string FromEwa(OwlTalkProcess& program, const std::string& text)
	{
		size_t before = program.TraceLength();
		EXPECT_NE(fServer->SendMessage(kEwa, kUser, text), 0u);
		std::string chat = XDriver::WaitForConversation(ChatTitle());
		EXPECT_FALSE(chat.empty()) << program.TraceTail();
		EXPECT_TRUE(program.WaitForTrace("ChatWindow::MessageReceived( SHOW_MESSAGE )", 15,
			before)) << program.TraceTail();
		return chat;
	}

	void Say(const std::string& chat, const std::string& text)
	{
		WindowGeometry geometry = XDriver::Geometry(chat);
		ASSERT_TRUE(XDriver::Click(chat, geometry.width / 2, geometry.height - 12));
		ASSERT_TRUE(XDriver::Type(text, 250));
		ASSERT_TRUE(XDriver::Key({"Return"}));
	}

	void Quit(OwlTalkProcess& program, const std::string& main)
	{
		ChooseFromMainMenu(main, {"q"});
		ExpectExit(program);
	}

	bool fRedeliver = false;
};


TEST_F(HistoryE2ETest, ConversationClosedAndReopenedAndAfterARestart_ShowsItsHistory)
{
	testing_support::Watchdog watchdog(280, "history e2e test");
	MakeZofia();
	OwlTalkProcess* program = nullptr;
	std::string main = StartAndLogIn(&program);
	std::string chat = FromEwa(*program, "Pierwsza: żółw idzie");
	Say(chat, "Odpowiedź łabędzia");
	ASSERT_TRUE(WaitForMessages(1)) << program->TraceTail();
	EXPECT_EQ(Messages()[0].text, "Odpowiedź łabędzia");
	Shot("01-conversation");

	// Closed (Ctrl+W), and opened again by the next message.
	ASSERT_TRUE(XDriver::Focus(chat));
	ASSERT_TRUE(XDriver::Key({"ctrl+w"}));
	ASSERT_TRUE(XDriver::WaitForWindowGone(ChatTitle())) << program->TraceTail();
	size_t before = program->TraceLength();
	chat = FromEwa(*program, "Druga wiadomość");
	EXPECT_TRUE(program->WaitForTrace("ChatHistoryLines: 2 stored lines shown", 10, before))
		<< program->TraceTail();
	Shot("02-reopened-with-its-history");

	// The history window from the conversation (Ctrl+H), searched without
	// the Polish marks.
	ASSERT_TRUE(XDriver::Focus(chat));
	ForgetMappedWindows();
	ASSERT_TRUE(XDriver::Key({"ctrl+h"}));
	std::string history = XDriver::WaitForWindow("History");
	ASSERT_FALSE(history.empty()) << program->TraceTail();
	ASSERT_TRUE(XDriver::Focus(history));
	before = program->TraceLength();
	ASSERT_TRUE(XDriver::Type("zolw", 150));
	EXPECT_TRUE(program->WaitForTrace("HistoryWindow::MessageReceived( HISTORY_SEARCH )", 10,
		before));
	Shot("03-history-window-search");
	ASSERT_TRUE(XDriver::Key({"ctrl+w"}));
	ASSERT_TRUE(XDriver::WaitForWindowGone("History"));

	Quit(*program, main);

	// Started again: the conversation comes back with all three lines.
	main = StartAndLogIn(&program);
	before = program->TraceLength();
	FromEwa(*program, "Trzecia, po powrocie");
	EXPECT_TRUE(program->WaitForTrace("ChatHistoryLines: 3 stored lines shown", 10, before))
		<< program->TraceTail();
	Shot("04-after-a-restart");
	Quit(*program, main);

	EXPECT_EQ(TextsOf(ReadHistory(HistoryPath())), (std::vector<std::string>{
		"Pierwsza: żółw idzie", "Odpowiedź łabędzia", "Druga wiadomość",
		"Trzecia, po powrocie"}));
}


TEST_F(HistoryE2ETest, KeptMessages_ArriveAtTheNextLoginWithTheirSentTimesOnce)
{
	testing_support::Watchdog watchdog(280, "kept messages e2e test");
	fRedeliver = true;
	StartServer(0);
	MakeZofia();
	// Written while OwlTalk was not logged in.
	time_t now = time(nullptr);
	uint32_t first = static_cast<uint32_t>(now - 26 * 3600);
	uint32_t second = static_cast<uint32_t>(now - 3600);
	ASSERT_NE(fServer->SendMessage(kEwa, kUser, "Pisałam wczoraj", first), 0u);
	ASSERT_NE(fServer->SendMessage(kEwa, kUser, "I jeszcze godzinę temu", second), 0u);

	OwlTalkProcess* program = nullptr;
	std::string main = StartAndLogIn(&program);
	ASSERT_FALSE(XDriver::WaitForConversation(ChatTitle()).empty()) << program->TraceTail();
	ASSERT_TRUE(Eventually([&] { return ReadHistory(HistoryPath()).size() == 2; }, 15))
		<< program->TraceTail();
	Shot("01-kept-messages-with-their-times");
	std::vector<StoredRow> rows = ReadHistory(HistoryPath());
	EXPECT_EQ(rows[0].text, "Pisałam wczoraj");
	EXPECT_EQ(rows[0].timeSent, first);
	EXPECT_NE(rows[0].messageClass & 0x01, 0);
	EXPECT_EQ(rows[1].timeSent, second);
	Quit(*program, main);

	// The server hands them over again: shown once all the same.
	main = StartAndLogIn(&program);
	FromEwa(*program, "A teraz na żywo");
	EXPECT_EQ(program->CountTrace("delivered again, shown once"), 2u) << program->TraceTail();
	EXPECT_EQ(program->CountTrace("ChatWindow::MessageReceived( SHOW_MESSAGE )"), 1u);
	EXPECT_EQ(TextsOf(ReadHistory(HistoryPath())), (std::vector<std::string>{
		"Pisałam wczoraj", "I jeszcze godzinę temu", "A teraz na żywo"}));
	Shot("02-second-login-shown-once");
	Quit(*program, main);
}


TEST_F(HistoryE2ETest, KilledRightAfterAMessageCameAndRightAfterOneWasSent_BothKept)
{
	testing_support::Watchdog watchdog(280, "killed history e2e test");
	MakeZofia();
	OwlTalkProcess* program = nullptr;
	StartAndLogIn(&program);
	FromEwa(*program, "Zaraz zniknę");
	program->Signal(SIGKILL);
	ASSERT_EQ(program->WaitForExit(15), 128 + SIGKILL);
	EXPECT_EQ(TextsOf(ReadHistory(HistoryPath())),
		(std::vector<std::string>{"Zaraz zniknę"}));

	StartAndLogIn(&program);
	std::string chat = FromEwa(*program, "Jesteś?");
	Say(chat, "Napisane tuż przed końcem");
	// The other side has it: so has the history.
	ASSERT_TRUE(WaitForMessages(1)) << program->TraceTail();
	program->Signal(SIGKILL);
	ASSERT_EQ(program->WaitForExit(15), 128 + SIGKILL);
	EXPECT_EQ(TextsOf(ReadHistory(HistoryPath())), (std::vector<std::string>{
		"Zaraz zniknę", "Jesteś?", "Napisane tuż przed końcem"}));

	// And the next start shows them.
	std::string main = StartAndLogIn(&program);
	size_t before = program->TraceLength();
	FromEwa(*program, "Po wszystkim");
	EXPECT_TRUE(program->WaitForTrace("ChatHistoryLines: 3 stored lines shown", 10, before))
		<< program->TraceTail();
	Shot("01-after-two-kills");
	Quit(*program, main);
}


TEST_F(HistoryE2ETest, LineTypedWhileTheServerWasAway_WaitsThroughAKillAndGoesAtTheNextStart)
{
	testing_support::Watchdog watchdog(280, "outbox e2e test");
	MakeZofia();
	OwlTalkProcess* program = nullptr;
	StartAndLogIn(&program);
	std::string chat = FromEwa(*program, "Odezwij się");
	uint16_t port = fServer->Port();
	size_t before = program->TraceLength();
	fServer->Stop();
	ASSERT_TRUE(program->WaitForTrace("Connection lost.", 30, before)) << program->TraceTail();

	before = program->TraceLength();
	Say(chat, "Czekam na serwer");
	// Shown as waiting once it is on disk.
	ASSERT_TRUE(program->WaitForTrace("ChatWindow::MessageReceived( LINE_STATE )", 15, before))
		<< program->TraceTail();
	Shot("01-waiting");
	program->Signal(SIGKILL);
	ASSERT_EQ(program->WaitForExit(15), 128 + SIGKILL);
	EXPECT_EQ(OutgoingStates(HistoryPath()), (std::vector<int>{6}));

	// The next start logs in, and the line goes by itself.
	StartServer(port);
	std::string main = StartAndLogIn(&program);
	ASSERT_TRUE(WaitForMessages(1)) << program->TraceTail();
	chat = FromEwa(*program, "Jest!");
	Say(chat, "Po starcie");
	ASSERT_TRUE(WaitForMessages(2)) << program->TraceTail();
	std::vector<std::string> texts;
	for (const ReceivedMessage& message : Messages())
		texts.push_back(message.text);
	EXPECT_EQ(texts, (std::vector<std::string>{"Czekam na serwer", "Po starcie"}));
	// Both delivered (Ewa is there), in the history and on the screen.
	EXPECT_TRUE(Eventually([&] {
		return OutgoingStates(HistoryPath()) == std::vector<int>{2, 2};
	}, 15));
	Shot("02-delivered-after-the-start");
	Quit(*program, main);
}

}	// namespace
}	// namespace owltalk_e2e
