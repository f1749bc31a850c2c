/*
 * Exercises HistoryStore against real SQLite files in a temporary folder. Most tests append
 * records, wait on the returned ticket when they need the commit, then compare the texts read
 * back, so order and content are checked together. Migration and damage tests first shape the file
 * through SQLite or raw bytes while no store has it open, then open a store on it and check what
 * it made of the file. Notices to the user go into a shared vector that is emptied before each
 * test, which lets a test count them.
 */
#include "history/HistoryStore.h"

#include "model/UserAlert.h"
#include "tests/platform/storage/FileHelpers.h"
#include "tests/platform/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <dirent.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// In microseconds, so five seconds: an upper bound for one wait. A commit that comes sooner ends
// the wait sooner.
constexpr bigtime_t kCommitTimeout = 5000000;

// Global because the notice hook is a plain function pointer and cannot carry a fixture with it.
std::vector<std::string> gNotices;

void
RecordNotice(const char* title, const char* text, const char* button)
{
	gNotices.push_back(text);
}


// The received time is one more than the sent time, so a test can tell which of the two came back:
// sent at 7000 gives 7001 as a conversation's last time.
HistoryRecord
Incoming(uint32 contact, const std::string& text, int64 timeSent = 1000)
{
	HistoryRecord record;
	record.contact = contact;
	record.text = text;
	record.timeSent = timeSent;
	record.timeReceived = timeSent + 1;
	record.direction = HistoryRecord::kIncoming;
	record.messageClass = 0x08;
	record.state = HistoryRecord::kReceived;
	return record;
}


// Builds on Incoming and overrides what differs, so the times stay at 1000 and 1001 unless the
// test sets them.
HistoryRecord
Outgoing(uint32 contact, const std::string& text, uint32 sequence)
{
	HistoryRecord record = Incoming(contact, text);
	record.direction = HistoryRecord::kOutgoing;
	record.messageClass = 0;
	record.sequence = sequence;
	record.state = HistoryRecord::kSent;
	return record;
}


// Keeps the order of the records, so comparing the result with a list also checks the sorting.
std::vector<std::string>
Texts(const std::vector<HistoryRecord>& records)
{
	std::vector<std::string> texts;
	for (const HistoryRecord& record : records)
		texts.push_back(record.text);
	return texts;
}


// Entries of `folder` whose names start with `prefix`.
std::vector<std::string>
EntriesStartingWith(const std::string& folder, const std::string& prefix)
{
	std::vector<std::string> names;
	DIR* directory = opendir(folder.c_str());
	if (directory == nullptr)
		return names;
	while (dirent* entry = readdir(directory)) {
		std::string name = entry->d_name;
		// With a start position of 0, rfind can match only at the beginning of the name, which
		// makes this a prefix test.
		if (name.rfind(prefix, 0) == 0)
			names.push_back(name);
	}
	closedir(directory);
	return names;
}


// Reads the schema number over a connection of its own, past the store. Opening read-only means a
// missing file is not created; that, like any failure to read, gives -1.
int
UserVersion(const std::string& path)
{
	sqlite3* database = nullptr;
	int version = -1;
	if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
		sqlite3_stmt* statement = nullptr;
		if (sqlite3_prepare_v2(database, "PRAGMA user_version", -1, &statement, nullptr)
				== SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
			version = sqlite3_column_int(statement, 0);
		}
		// Finalizing a null statement does nothing, so a failed prepare needs no branch of its
		// own. The close below is needed even after a failed open, since SQLite may still hand
		// back a handle.
		sqlite3_finalize(statement);
	}
	sqlite3_close(database);
	return version;
}


// Creates the file when there is none, which is how the version 1 and version 99 files come to be.
// Several statements may be given, separated by semicolons; the first that fails ends the run and
// gives false.
bool
Execute(const std::string& path, const char* sql)
{
	sqlite3* database = nullptr;
	bool ok = sqlite3_open(path.c_str(), &database) == SQLITE_OK
		&& sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
	sqlite3_close(database);
	return ok;
}


class HistoryStoreTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fFolder.IsValid());
		gNotices.clear();
		SetUserNoticeFunction(&RecordNotice);
	}

	// Takes the recorder out again, so that it does not stay installed after the test.
	void TearDown() override { SetUserNoticeFunction(nullptr); }

	std::string DatabasePath() const { return fFolder / HistoryStore::kFileName; }

	// Appends and waits for the commit.
	static void Store(HistoryStore& store, HistoryRecord record)
	{
		// Works on a copy, so the caller never sees the id that Append fills in; tests that need
		// the id call Append themselves. A failed wait marks the test as failed but returns only
		// from this helper.
		ASSERT_TRUE(store.WaitUntilWritten(store.Append(record), kCommitTimeout));
	}

	TemporaryFolder fFolder;
};


TEST_F(HistoryStoreTest, Page_GivesTheNewestLinesOfOneContactOldestFirst)
{
	HistoryStore store(DatabasePath().c_str());
	ASSERT_EQ(store.InitCheck(), B_OK);
	// The two contacts alternate, so neighbouring ids belong to different people and a page has to
	// pick by contact, not just take a range of ids.
	for (int index = 1; index <= 7; index++) {
		HistoryRecord record = Incoming(100, "a" + std::to_string(index));
		store.Append(record);
		HistoryRecord other = Incoming(200, "b" + std::to_string(index));
		store.Append(other);
	}

	// Seen at once, committed or not.
	std::vector<HistoryRecord> last = store.Page(100, 0, 3);
	EXPECT_EQ(Texts(last), (std::vector<std::string>{"a5", "a6", "a7"}));
	// The id given is an exclusive bound: paging back from a5 gives a2 to a4 without repeating a5.
	// An id of 0, as in the first call, means starting from the newest.
	std::vector<HistoryRecord> older = store.Page(100, last.front().id, 3);
	EXPECT_EQ(Texts(older), (std::vector<std::string>{"a2", "a3", "a4"}));
	std::vector<HistoryRecord> oldest = store.Page(100, older.front().id, 3);
	EXPECT_EQ(Texts(oldest), (std::vector<std::string>{"a1"}));
	EXPECT_TRUE(store.Page(100, oldest.front().id, 3).empty());
}


TEST_F(HistoryStoreTest, Reopen_KeepsEveryFieldAndGoesOnNumbering)
{
	HistoryRecord sent = Outgoing(100, "żółw idzie", 77);
	sent.timeSent = 1700000000;
	sent.timeReceived = 1700000005;
	int64 firstId = 0;
	{
		// The inner scope closes this store before the second one opens the same file.
		HistoryStore store(DatabasePath().c_str());
		store.Append(sent);
		// Append writes the new id into the record it is given, so it can be read without waiting
		// for the commit.
		firstId = sent.id;
		// The destructor commits what is queued.
	}
	HistoryStore store(DatabasePath().c_str());
	ASSERT_EQ(store.InitCheck(), B_OK);
	std::vector<HistoryRecord> page = store.Page(100, 0, 10);
	ASSERT_EQ(page.size(), 1u);
	EXPECT_EQ(page[0].id, firstId);
	EXPECT_EQ(page[0].text, "żółw idzie");
	EXPECT_EQ(page[0].timeSent, 1700000000);
	EXPECT_EQ(page[0].timeReceived, 1700000005);
	EXPECT_EQ(page[0].direction, HistoryRecord::kOutgoing);
	EXPECT_EQ(page[0].sequence, 77u);
	EXPECT_EQ(page[0].state, HistoryRecord::kSent);

	HistoryRecord next = Incoming(100, "dalej");
	store.Append(next);
	EXPECT_GT(next.id, firstId);
}


TEST_F(HistoryStoreTest, Files_AreTheOwnersOnlyAndJournalled)
{
	HistoryStore store(DatabasePath().c_str());
	// Waiting for the commit makes sure the journal files exist. The store must also stay open
	// during the checks, because SQLite normally removes -wal and -shm when the last connection
	// closes.
	Store(store, Incoming(100, "x"));
	EXPECT_EQ(PermissionsOf(DatabasePath()), 0600u);
	ASSERT_TRUE(PathExists(DatabasePath() + "-wal"));
	EXPECT_EQ(PermissionsOf(DatabasePath() + "-wal"), 0600u);
	EXPECT_EQ(PermissionsOf(DatabasePath() + "-shm"), 0600u);
}


TEST_F(HistoryStoreTest, Search_FindsPolishLettersWithOrWithoutTheirMarks)
{
	HistoryStore store(DatabasePath().c_str());
	const char* texts[] = {
		"idzie żółw", "gęś ąćęłńóśźż", "ĄĆĘŁŃÓŚŹŻ wielkie", "zwykły łabędź", "nic"};
	for (const char* text : texts)
		Store(store, Incoming(100, text));

	// Expected texts stand newest first. For "acelnoszz" the line stored third comes before the
	// one stored second. The letter "ł" deserves its own cases, since Unicode does not decompose
	// it into "l" and a mark, so stripping marks alone would not make "zolw" find "żółw".
	struct Case {
		const char* words;
		std::vector<std::string> found;
	} cases[] = {
		{"zolw", {"idzie żółw"}},
		{"żółw", {"idzie żółw"}},
		{"ZOLW", {"idzie żółw"}},
		{"acelnoszz", {"ĄĆĘŁŃÓŚŹŻ wielkie", "gęś ąćęłńóśźż"}},
		{"ąćęłńóśźż", {"ĄĆĘŁŃÓŚŹŻ wielkie", "gęś ąćęłńóśźż"}},
		{"labedz", {"zwykły łabędź"}},
		{"ŁABĘDŹ", {"zwykły łabędź"}},
		// Each word as the start of a word, all of them.
		{"zwy lab", {"zwykły łabędź"}},
		{"gęś wielkie", {}},
		{"ges", {"gęś ąćęłńóśźż"}},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.words);
		EXPECT_EQ(Texts(store.Search(item.words, 10)), item.found);
	}
}


TEST_F(HistoryStoreTest, Search_TakesTheUsersWordsAsTextNeverAsQuerySyntax)
{
	HistoryStore store(DatabasePath().c_str());
	// One line holds every operator tried below as ordinary text, so each word with a letter in it
	// must give exactly this line.
	Store(store, Incoming(100, "a \"quoted\" OR NOT (thing) *star* ^x"));
	const char* words[] = {"\"quoted\"", "OR", "NOT", "(thing)", "*star*", "^x", "\"", "-", ":"};
	for (const char* word : words) {
		SCOPED_TRACE(word);
		std::vector<HistoryRecord> found = store.Search(word, 10);
		// No error and no crash; the words that hold letters are found.
		if (std::string(word).find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
				!= std::string::npos) {
			EXPECT_EQ(found.size(), 1u);
		}
	}
	// A query of blanks has no words to look for and gives nothing, not everything.
	EXPECT_TRUE(store.Search("   ", 10).empty());
}


TEST_F(HistoryStoreTest, Search_GivesTheNewestMatchesFirstUpToTheLimit)
{
	HistoryStore store(DatabasePath().c_str());
	// The lines are spread over contacts 100, 101 and 102, so the result also shows that a search
	// covers all of them. Append needs an object it can write the id to, hence the dereferenced
	// pointer around a temporary.
	for (int index = 0; index < 20; index++)
		store.Append(*std::make_unique<HistoryRecord>(Incoming(100 + index % 3,
			"wiadomość " + std::to_string(index))));
	// This line lacks the word searched for, so it must not take one of the five places. Waiting
	// on its ticket alone stands for the twenty before it, which relies on commits following the
	// order of the appends.
	HistoryRecord last = Incoming(100, "koniec");
	Store(store, last);
	std::vector<HistoryRecord> found = store.Search("wiadomosc", 5);
	EXPECT_EQ(Texts(found), (std::vector<std::string>{"wiadomość 19", "wiadomość 18",
		"wiadomość 17", "wiadomość 16", "wiadomość 15"}));
}


TEST_F(HistoryStoreTest, DeleteContact_RemovesItsMessagesConversationAndSearchHitsOnly)
{
	HistoryStore store(DatabasePath().c_str());
	Store(store, Incoming(100, "wspólne słowo sto"));
	Store(store, Incoming(200, "wspólne słowo dwieście"));
	ASSERT_EQ(store.Conversations().size(), 2u);

	// A deletion gives a ticket just as Append does. Both contacts share the word searched for
	// below, so a search entry left behind for contact 100 would show up as a second hit.
	ASSERT_TRUE(store.WaitUntilWritten(store.DeleteContact(100), kCommitTimeout));
	EXPECT_TRUE(store.Page(100, 0, 10).empty());
	EXPECT_EQ(Texts(store.Page(200, 0, 10)),
		(std::vector<std::string>{"wspólne słowo dwieście"}));
	EXPECT_EQ(Texts(store.Search("slowo", 10)),
		(std::vector<std::string>{"wspólne słowo dwieście"}));
	std::vector<HistoryConversation> conversations = store.Conversations();
	ASSERT_EQ(conversations.size(), 1u);
	EXPECT_EQ(conversations[0].contact, 200u);
	EXPECT_EQ(conversations[0].count, 1);
}


TEST_F(HistoryStoreTest, Conversations_ListTheNewestFirstWithTheirLastTime)
{
	HistoryStore store(DatabasePath().c_str());
	// Contact 100 has both the oldest and the newest line. It comes first only if conversations
	// are sorted by their last time; sorting by the first would put 200 ahead.
	Store(store, Incoming(100, "one", 5000));
	Store(store, Incoming(200, "two", 6000));
	Store(store, Incoming(100, "three", 7000));
	std::vector<HistoryConversation> conversations = store.Conversations();
	ASSERT_EQ(conversations.size(), 2u);
	EXPECT_EQ(conversations[0].contact, 100u);
	EXPECT_EQ(conversations[0].lastTime, 7001);
	EXPECT_EQ(conversations[0].count, 2);
	EXPECT_EQ(conversations[1].contact, 200u);
}


TEST_F(HistoryStoreTest, HasQueued_KnowsAKeptMessageDeliveredAgain)
{
	HistoryStore store(DatabasePath().c_str());
	HistoryRecord kept = Incoming(100, "while you were away", 4000);
	// The class is what sets this record apart from the live one at the end, which keeps 0x08 and
	// must not be found.
	kept.messageClass = 0x09;
	store.Append(kept);
	// Seen before and after its commit.
	EXPECT_TRUE(store.HasQueued(100, 4000, "while you were away"));
	// Sets the state the record already has, so nothing changes; the call serves to get a ticket
	// queued behind the append, and waiting on it covers both.
	ASSERT_TRUE(store.WaitUntilWritten(store.SetState(kept.id, kept.state), kCommitTimeout));
	EXPECT_TRUE(store.HasQueued(100, 4000, "while you were away"));

	// Contact, time and text must all match; each of these three calls changes just one of them.
	EXPECT_FALSE(store.HasQueued(100, 4001, "while you were away"));
	EXPECT_FALSE(store.HasQueued(101, 4000, "while you were away"));
	EXPECT_FALSE(store.HasQueued(100, 4000, "while you were away!"));
	// A message that came live is never taken for a kept one.
	Store(store, Incoming(300, "live", 4000));
	EXPECT_FALSE(store.HasQueued(300, 4000, "live"));
}


TEST_F(HistoryStoreTest, SetStateBySequence_ChangesTheNewestOutgoingWithThatNumber)
{
	HistoryStore store(DatabasePath().c_str());
	// Two lines to one contact share sequence 1, as a number can come round again in a later
	// session. Only the later may change, and the same number under contact 200 must stay
	// untouched.
	HistoryRecord earlier = Outgoing(100, "earlier session", 1);
	HistoryRecord later = Outgoing(100, "this session", 1);
	HistoryRecord otherContact = Outgoing(200, "other", 1);
	store.Append(earlier);
	store.Append(later);
	store.Append(otherContact);
	ASSERT_TRUE(store.WaitUntilWritten(
		store.SetStateBySequence(100, 1, HistoryRecord::kDelivered), kCommitTimeout));
	std::vector<HistoryRecord> page = store.Page(100, 0, 10);
	ASSERT_EQ(page.size(), 2u);
	EXPECT_EQ(page[0].state, HistoryRecord::kSent);
	EXPECT_EQ(page[1].state, HistoryRecord::kDelivered);
	EXPECT_EQ(store.Page(200, 0, 10)[0].state, HistoryRecord::kSent);
}


TEST_F(HistoryStoreTest, Waiting_GivesTheOutboxOfEveryContactOldestFirst)
{
	// Waiting rows of two contacts between others, one of them taken out of
	// the outbox again; and the last one still queued for the writer.
	std::vector<std::pair<uint32, int32>> rows = {
		{100, HistoryRecord::kWaiting}, {200, HistoryRecord::kSent},
		{200, HistoryRecord::kWaiting}, {100, HistoryRecord::kDelivered},
		{100, HistoryRecord::kWaiting}, {200, HistoryRecord::kWaiting}};
	std::vector<int64> ids;
	{
		HistoryStore store(DatabasePath().c_str());
		for (size_t index = 0; index < rows.size(); index++) {
			HistoryRecord record = Outgoing(rows[index].first,
				"line " + std::to_string(index), 0);
			record.state = rows[index].second;
			store.Append(record);
			ids.push_back(record.id);
		}
		HistoryRecord incoming = Incoming(100, "not outgoing");
		// Has the waiting state but the wrong direction, so it must stay out of the outbox.
		incoming.state = HistoryRecord::kWaiting;
		Store(store, incoming);
		ASSERT_TRUE(store.WaitUntilWritten(
			store.SetState(ids[2], HistoryRecord::kTakenBack), kCommitTimeout));
		HistoryRecord queued = Outgoing(300, "queued", 0);
		queued.state = HistoryRecord::kWaiting;
		// Not waited for, so the list below has to include a row that may not be committed yet.
		store.Append(queued);
		EXPECT_EQ(Texts(store.Waiting()), (std::vector<std::string>{"line 0", "line 4",
			"line 5", "queued"}));
	}
	// And so after a reopen.
	HistoryStore reopened(DatabasePath().c_str());
	std::vector<HistoryRecord> waiting = reopened.Waiting();
	ASSERT_EQ(waiting.size(), 4u);
	EXPECT_EQ(waiting[0].id, ids[0]);
	EXPECT_EQ(waiting[1].contact, 100u);
	EXPECT_EQ(waiting[2].contact, 200u);
	EXPECT_EQ(waiting[3].text, "queued");
}


TEST_F(HistoryStoreTest, Migration_FromVersion2_FindsTheWaitingLinesByIndex)
{
	// A version 2 file: its waiting lines (a crash before the send) are the
	// outbox of version 3.
	{
		HistoryStore store(DatabasePath().c_str());
		HistoryRecord record = Outgoing(100, "sprzed wersji 3", 0);
		record.state = HistoryRecord::kWaiting;
		Store(store, record);
	}
	// Turns a current file back into a version 2 one by removing the index and lowering the
	// number. The store above is closed by then.
	ASSERT_TRUE(Execute(DatabasePath(),
		"DROP INDEX messages_waiting; PRAGMA user_version = 2;"));

	HistoryStore store(DatabasePath().c_str());
	ASSERT_EQ(store.InitCheck(), B_OK);
	// A literal number, so it has to follow when kSchemaVersion is raised.
	EXPECT_EQ(UserVersion(DatabasePath()), 3);
	EXPECT_EQ(Texts(store.Waiting()), (std::vector<std::string>{"sprzed wersji 3"}));
	sqlite3* database = nullptr;
	ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &database), SQLITE_OK);
	sqlite3_stmt* plan = nullptr;
	ASSERT_EQ(sqlite3_prepare_v2(database, "EXPLAIN QUERY PLAN SELECT id FROM messages"
		" WHERE state = 6 AND direction = 1 ORDER BY id", -1, &plan, nullptr), SQLITE_OK);
	std::string steps;
	// Column 3 of a query plan row is its description, which names the index used. Finding the
	// rows is not enough here, as a full scan would find them too.
	while (sqlite3_step(plan) == SQLITE_ROW)
		steps += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
	sqlite3_finalize(plan);
	sqlite3_close(database);
	EXPECT_NE(steps.find("messages_waiting"), std::string::npos) << steps;
	EXPECT_TRUE(gNotices.empty());
}


TEST_F(HistoryStoreTest, Migration_BringsAVersion1FileUpToDate)
{
	// Version 1 as it was written: no class, sequence or state, no index
	// for searching, no list of conversations.
	ASSERT_TRUE(Execute(DatabasePath(),
		"CREATE TABLE messages(id INTEGER PRIMARY KEY, time_sent INTEGER NOT NULL,"
		" time_received INTEGER NOT NULL, direction INTEGER NOT NULL,"
		" contact INTEGER NOT NULL, text TEXT NOT NULL);"
		"CREATE INDEX messages_by_contact ON messages(contact, id);"
		"INSERT INTO messages VALUES(1, 100, 101, 0, 555, 'stary żółw');"
		"INSERT INTO messages VALUES(2, 200, 201, 1, 555, 'moja łódź');"
		"INSERT INTO messages VALUES(3, 300, 301, 0, 666, 'inny');"
		"PRAGMA user_version = 1;"));

	HistoryStore store(DatabasePath().c_str());
	ASSERT_EQ(store.InitCheck(), B_OK);
	EXPECT_EQ(UserVersion(DatabasePath()), HistoryStore::kSchemaVersion);
	std::vector<HistoryRecord> page = store.Page(555, 0, 10);
	ASSERT_EQ(page.size(), 2u);
	// The old table has no state, so it is derived from the direction: 0 becomes received and 1
	// becomes sent.
	EXPECT_EQ(page[0].state, HistoryRecord::kReceived);
	EXPECT_EQ(page[1].state, HistoryRecord::kSent);
	EXPECT_EQ(Texts(store.Search("zolw", 10)), (std::vector<std::string>{"stary żółw"}));
	EXPECT_EQ(Texts(store.Search("lodz", 10)), (std::vector<std::string>{"moja łódź"}));
	std::vector<HistoryConversation> conversations = store.Conversations();
	ASSERT_EQ(conversations.size(), 2u);
	// Contact 666 leads because its last line was received at 301, against 201 for contact 555.
	EXPECT_EQ(conversations[0].contact, 666u);
	EXPECT_EQ(conversations[1].count, 2);
	HistoryRecord next = Incoming(555, "nowy");
	store.Append(next);
	// Numbering goes on from the old rows, whose highest id is 3.
	EXPECT_EQ(next.id, 4);
	EXPECT_TRUE(gNotices.empty());
}


TEST_F(HistoryStoreTest, NewerFile_IsLeftAsItWas)
{
	ASSERT_TRUE(Execute(DatabasePath(), "CREATE TABLE future(x); PRAGMA user_version = 99;"));
	// Compared again only after the store is destroyed, so a write made while closing would be
	// noticed as well.
	std::string before = ReadWholeFile(DatabasePath());
	{
		HistoryStore store(DatabasePath().c_str());
		EXPECT_NE(store.InitCheck(), B_OK);
		HistoryRecord record = Incoming(100, "lost");
		// Appending to a store that failed to open has to be harmless: the record is dropped and
		// the page stays empty.
		store.Append(record);
		EXPECT_TRUE(store.Page(100, 0, 10).empty());
	}
	EXPECT_EQ(ReadWholeFile(DatabasePath()), before);
	EXPECT_EQ(gNotices.size(), 1u);
}


struct DamageCase {
	// Becomes part of the test's name, so it may hold only letters, digits and underscores.
	const char* name;
	// Makes the damaged file at the path.
	std::function<void(const std::string&)> damage;
};


class HistoryStoreDamageTest : public HistoryStoreTest,
	public testing::WithParamInterface<DamageCase> {
};


TEST_P(HistoryStoreDamageTest, DamagedFile_IsSetAsideWholeAndANewOneStarted)
{
	GetParam().damage(DatabasePath());
	// Taken after the damage and before the store opens, so it is exactly what the set-aside file
	// must contain.
	std::string damagedBytes = ReadWholeFile(DatabasePath());

	HistoryStore store(DatabasePath().c_str());
	HistoryRecord record = Incoming(100, "after the damage");
	// The check may be the writer's: the ticket is committed after it.
	ASSERT_TRUE(store.WaitUntilWritten(store.Append(record), kCommitTimeout));
	// Asked only after the wait, because the damage may be found by the writer and not while
	// opening.
	ASSERT_EQ(store.InitCheck(), B_OK);

	// The file, with its -wal and -shm beside it when it had them.
	std::vector<std::string> setAside;
	for (const std::string& name : EntriesStartingWith(fFolder.Path(), "History.db.damaged-")) {
		// Side files carry the same prefix and would otherwise be counted as further set-aside
		// databases.
		if (name.find("-wal") == std::string::npos && name.find("-shm") == std::string::npos)
			setAside.push_back(name);
	}
	ASSERT_EQ(setAside.size(), 1u);
	EXPECT_EQ(store.SetAsideAs(), setAside[0].c_str());
	EXPECT_EQ(ReadWholeFile(fFolder / setAside[0]), damagedBytes);
	ASSERT_EQ(gNotices.size(), 1u);
	EXPECT_NE(gNotices[0].find(setAside[0]), std::string::npos) << gNotices[0];
	EXPECT_EQ(Texts(store.Page(100, 0, 10)), (std::vector<std::string>{"after the damage"}));
	EXPECT_EQ(PermissionsOf(DatabasePath()), 0600u);
}


// A real file of `rows` messages, checkpointed into the main file (and
// then no longer journalled the WAL way, as an older program left it, when
// `walJournal` is false).
void
WriteRealHistory(const std::string& path, int rows, bool walJournal)
{
	{
		HistoryStore store(path.c_str());
		int64 ticket = 0;
		for (int index = 0; index < rows; index++) {
			// Each text is 200 characters, so 400 rows make 80,000 bytes of text alone, well above
			// the size DamageTheMiddle asks for.
			HistoryRecord record = Incoming(100, std::string(200, 'a' + index % 26));
			ticket = store.Append(record);
		}
		store.WaitUntilWritten(ticket, kCommitTimeout);
	}
	// Runs once the store is closed. The checkpoint moves all rows into the main file and empties
	// the -wal, so no good copy of a damaged page is left there. The journal mode is stored in the
	// file, so DELETE still holds when the next store opens it.
	Execute(path, walJournal ? "PRAGMA wal_checkpoint(TRUNCATE);"
		: "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;");
}


// Overwrites the middle of the file (pages of the messages' table).
void
DamageTheMiddle(const std::string& path)
{
	std::string bytes = ReadWholeFile(path);
	// Above 40,000 bytes the damage starts past byte 20,000 and its 4096 bytes fit. The header at
	// the start stays whole, so the file still looks like a database and only a check of its
	// contents can find the damage.
	ASSERT_GT(bytes.size(), 40000u);
	for (size_t index = bytes.size() / 2; index < bytes.size() / 2 + 4096; index++)
		bytes[index] = static_cast<char>(0xa5);
	WriteWholeFile(path, bytes);
}


INSTANTIATE_TEST_SUITE_P(Kinds, HistoryStoreDamageTest, testing::Values(
	DamageCase{"NotADatabase", [](const std::string& path) {
		// Lacks the SQLite header, so unlike the two cases below it cannot be read as a database
		// at all.
		WriteWholeFile(path, std::string("this is no database, only text\n") + std::string(5000, 'x'));
	}},
	// Found by the writer's check.
	DamageCase{"FailsTheCheck", [](const std::string& path) {
		WriteRealHistory(path, 400, true);
		DamageTheMiddle(path);
	}},
	// Found as it is opened, before its journal is changed.
	DamageCase{"OlderFileFailsTheCheck", [](const std::string& path) {
		WriteRealHistory(path, 400, false);
		DamageTheMiddle(path);
	}}),
	[](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });


TEST_F(HistoryStoreTest, Killed_RightAfterTheCommitLosesNothing)
{
	// Forks before either process opens the database, since an SQLite connection must not be
	// carried across a fork.
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		HistoryStore store(DatabasePath().c_str());
		HistoryRecord record = Incoming(100, "said just before the end");
		bool written = store.WaitUntilWritten(store.Append(record), kCommitTimeout);
		// SIGKILL cannot be caught, so neither the store's destructor nor SQLite's closing work
		// runs; the line has to survive on the commit alone.
		if (written)
			kill(getpid(), SIGKILL);
		// Reached when the write was not confirmed. Leaves without running destructors or exit
		// handlers, so the child does not clean up the folder the parent still uses.
		_exit(1);
	}
	int status = 0;
	// The child must be gone before the parent opens the file. Ending by a signal then means the
	// commit was reported; a normal exit means it was not.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not store";
	HistoryStore store(DatabasePath().c_str());
	EXPECT_EQ(Texts(store.Page(100, 0, 10)),
		(std::vector<std::string>{"said just before the end"}));
}

}	// namespace
