/*
 * Stores messages in an SQLite file that one background thread writes while callers read through a
 * second connection. Append, the state changes and deletions become queued changes with growing
 * tickets; _WriterLoop takes what is queued, writes it in one transaction, and _Forget then
 * advances fCommittedTicket and wakes those who wait. Until then appended records also stand in
 * fUncommitted, which Page, HasQueued and Waiting read before the file. fLock guards the queue,
 * the counters and the status, fReadLock the reading connection. A file found damaged is set aside
 * and a new one takes its place.
 */
#include "history/HistoryStore.h"

#include "model/DamagedFile.h"
#include "model/UserAlert.h"

#include <OS.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>


// One queued change, written by the writer thread in its turn.
struct HistoryStore::Change {
	// The kind decides which fields count: kAppend uses record; kSetState id, state and sequence;
	// kSetStateBySequence contact, sequence and state; kDelete contact; kPost target and message.
	enum Kind {
		kAppend,
		kSetState,
		kSetStateBySequence,
		kDelete,
		kPost
	};
	Kind kind = kAppend;
	// Given under fLock in the same step that queues the change, so tickets grow along the queue.
	// _Forget depends on that when it takes the last one of a batch.
	int64 ticket = 0;
	HistoryRecord record;
	int64 id = 0;
	uint32 contact = 0;
	uint32 sequence = 0;
	int32 state = 0;
	BMessenger target;
	BMessage message;
};


namespace {

// The first layout: what version 1 files hold, and where every new file
// starts before _Migrate brings it up to date.
const char* const kVersion1Schema =
	"CREATE TABLE messages("
	" id INTEGER PRIMARY KEY,"
	" time_sent INTEGER NOT NULL,"
	" time_received INTEGER NOT NULL,"
	" direction INTEGER NOT NULL,"
	" contact INTEGER NOT NULL,"
	" text TEXT NOT NULL);"
	"CREATE INDEX messages_by_contact ON messages(contact, id);"
	"PRAGMA user_version = 1;";

// Version 2: the server's class and sequence number, the delivery state
// (outgoing messages of version 1 were all sent), the list of
// conversations, the full-text index and the indexes that dedupe kept
// messages and find a message by its sequence number.
const char* const kVersion2Migration =
	"ALTER TABLE messages ADD COLUMN message_class INTEGER NOT NULL DEFAULT 0;"
	"ALTER TABLE messages ADD COLUMN sequence INTEGER NOT NULL DEFAULT 0;"
	"ALTER TABLE messages ADD COLUMN state INTEGER NOT NULL DEFAULT 0;"
	"UPDATE messages SET state = 1 WHERE direction = 1;"
	"CREATE INDEX messages_queued ON messages(contact, time_sent)"
	" WHERE (message_class & 1) != 0;"
	"CREATE INDEX messages_by_sequence ON messages(contact, sequence) WHERE direction = 1;"
	"CREATE TABLE conversations("
	" contact INTEGER PRIMARY KEY,"
	" last_time INTEGER NOT NULL,"
	" last_id INTEGER NOT NULL,"
	" count INTEGER NOT NULL);"
	"INSERT INTO conversations(contact, last_time, last_id, count)"
	" SELECT contact, MAX(time_received), MAX(id), COUNT(*) FROM messages GROUP BY contact;"
	"CREATE VIRTUAL TABLE message_search USING fts5(text, content='',"
	" tokenize='unicode61 remove_diacritics 2');"
	"INSERT INTO message_search(rowid, text) SELECT id, owltalk_fold(text) FROM messages;"
	"PRAGMA user_version = 2;";

// Version 3: the outbox. Outgoing messages wait in it in state 6 (kWaiting);
// a partial index finds them without a scan of the history.
const char* const kVersion3Migration =
	"CREATE INDEX messages_waiting ON messages(id) WHERE state = 6;"
	"PRAGMA user_version = 3;";

// Statement::Record reads these by position, 0 to 8, so the order here and there must change
// together.
const char* const kColumns =
	"id, time_sent, time_received, direction, contact, text, message_class, sequence, state";

// How long a connection waits for the other one (a checkpoint) before it
// gives up, in milliseconds.
constexpr int kBusyTimeout = 2000;


// One prepared statement, finalized when it goes.
class Statement {
public:
	// A null database or SQL that does not compile leaves fStatement null. Step then answers
	// SQLITE_ERROR, so a read on a store that is not open simply finds no rows.
	Statement(sqlite3* database, const char* sql)
	{
		if (database == nullptr
			|| sqlite3_prepare_v2(database, sql, -1, &fStatement, nullptr) != SQLITE_OK) {
			if (database != nullptr)
				fprintf(stderr, "HistoryStore: %s\n", sqlite3_errmsg(database));
			fStatement = nullptr;
		}
	}
	~Statement() { sqlite3_finalize(fStatement); }
	// A copy would finalize the same statement a second time.
	Statement(const Statement&) = delete;
	Statement& operator=(const Statement&) = delete;

	bool IsValid() const { return fStatement != nullptr; }
	// Parameters count from 1, while the columns read below count from 0.
	void Bind(int index, int64 value) { sqlite3_bind_int64(fStatement, index, value); }
	void Bind(int index, const std::string& text)
	{
		// SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary such as the result of
		// FoldForSearch may be bound and then go.
		sqlite3_bind_text(fStatement, index, text.data(), static_cast<int>(text.size()),
			SQLITE_TRANSIENT);
	}
	void Bind(int index, const char* text)
	{
		sqlite3_bind_text(fStatement, index, text, -1, SQLITE_TRANSIENT);
	}
	// SQLITE_ROW, SQLITE_DONE or the error.
	int Step() { return fStatement != nullptr ? sqlite3_step(fStatement) : SQLITE_ERROR; }
	int64 Integer(int column) { return sqlite3_column_int64(fStatement, column); }
	std::string Text(int column)
	{
		// The text is asked for before its length: sqlite3_column_text may convert the value, and
		// the byte count has to be that of the converted text.
		const unsigned char* text = sqlite3_column_text(fStatement, column);
		int length = sqlite3_column_bytes(fStatement, column);
		return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
			static_cast<size_t>(length)) : std::string();
	}

	HistoryRecord Record()
	{
		HistoryRecord record;
		record.id = Integer(0);
		record.timeSent = Integer(1);
		record.timeReceived = Integer(2);
		record.direction = static_cast<int32>(Integer(3));
		record.contact = static_cast<uint32>(Integer(4));
		record.text = Text(5);
		record.messageClass = static_cast<int32>(Integer(6));
		record.sequence = static_cast<uint32>(Integer(7));
		record.state = static_cast<int32>(Integer(8));
		return record;
	}

private:
	sqlite3_stmt* fStatement = nullptr;
};


bool
IsDamage(int error)
{
	// Extended codes keep the primary one in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is
	// 11, SQLITE_CORRUPT. Errors such as a busy file or a full disk are not damage and must not
	// get the file set aside.
	int primary = error & 0xff;
	return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}


// Lets SQL fold text exactly as _WriteChange does when it fills the search index. The version 2
// migration and the deletion of a contact both use it.
void
FoldFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
	const unsigned char* text = sqlite3_value_text(values[0]);
	std::string folded = HistoryStore::FoldForSearch(
		text != nullptr ? reinterpret_cast<const char*>(text) : "");
	sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()),
		SQLITE_TRANSIENT);
}


// Renames `from` to `to` when it is there; never replaces anything.
void
RenameBeside(const std::string& from, const std::string& to)
{
	// A missing source is normal and passes silently. lstat looks at a link itself, so even a
	// dangling link at the target counts as taken.
	struct stat info;
	if (lstat(from.c_str(), &info) != 0 || lstat(to.c_str(), &info) == 0)
		return;
	if (rename(from.c_str(), to.c_str()) != 0)
		perror("HistoryStore: rename");
}

}	// namespace


HistoryStore::HistoryStore(const char* path)
	:
	fPath(path != nullptr ? path : "")
{
	bool damaged = false;
	if (_Open(&damaged))
		fInitStatus = B_OK;
	else if (damaged)
		_SetAsideAndRenew("is not a database");
	// Started last, because the writer uses fWriter at once and without a lock. When the store
	// could not be opened there is no thread, and the destructor's joinable test covers that.
	if (fInitStatus == B_OK)
		fWriterThread = std::thread(&HistoryStore::_WriterLoop, this);
}


HistoryStore::~HistoryStore()
{
	{
		// Set under the lock so that the writer cannot miss it between testing its condition and
		// going to sleep.
		std::lock_guard<std::mutex> lock(fLock);
		fQuitting = true;
	}
	fQueued.notify_all();
	// The writer leaves its loop only with an empty queue, so changes queued before this point get
	// their turn. The connections may be closed only after it has ended.
	if (fWriterThread.joinable())
		fWriterThread.join();
	std::lock_guard<std::mutex> readLock(fReadLock);
	_CloseConnections();
}


status_t
HistoryStore::InitCheck() const
{
	// Locked because the writer thread can change the status later, when it replaces a damaged
	// file.
	std::lock_guard<std::mutex> lock(fLock);
	return fInitStatus;
}


BString
HistoryStore::SetAsideAs() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fSetAsideAs;
}


int64
HistoryStore::Append(HistoryRecord& record)
{
	Change change;
	change.kind = Change::kAppend;
	std::unique_lock<std::mutex> lock(fLock);
	// Id, ticket and both queue entries are made under one lock, so ids and tickets grow in the
	// same order. _Forget relies on this to drop written records from the front.
	record.id = fNextId++;
	change.record = record;
	int64 ticket = change.ticket = fNextTicket++;
	// The caller still gets an id and a ticket, but the record is not kept.
	if (fInitStatus != B_OK || fQuitting)
		return ticket;
	fUncommitted.push_back(record);
	fChanges.push_back(std::move(change));
	lock.unlock();
	fQueued.notify_one();
	return ticket;
}


// Leaves fUncommitted alone, unlike Append, so readers see these changes only once they are
// committed.
int64
HistoryStore::_Queue(Change&& change)
{
	std::unique_lock<std::mutex> lock(fLock);
	int64 ticket = change.ticket = fNextTicket++;
	if (fInitStatus == B_OK && !fQuitting) {
		fChanges.push_back(std::move(change));
		lock.unlock();
		fQueued.notify_one();
	}
	return ticket;
}


int64
HistoryStore::SetState(int64 id, int32 state, uint32 sequence)
{
	Change change;
	change.kind = Change::kSetState;
	change.id = id;
	change.state = state;
	change.sequence = sequence;
	return _Queue(std::move(change));
}


// The message is looked up when the change is written, not now, so one appended earlier in the
// queue is found too.
int64
HistoryStore::SetStateBySequence(uint32 contact, uint32 sequence, int32 state)
{
	Change change;
	change.kind = Change::kSetStateBySequence;
	change.contact = contact;
	change.sequence = sequence;
	change.state = state;
	return _Queue(std::move(change));
}


// The place in the queue decides: messages appended before this call go, those appended after it
// stay.
int64
HistoryStore::DeleteContact(uint32 contact)
{
	Change change;
	change.kind = Change::kDelete;
	change.contact = contact;
	return _Queue(std::move(change));
}


// The message travels through the queue as a change of its own, so it is sent after the changes
// queued before it have had their turn, whether or not writing them succeeded.
void
HistoryStore::PostWhenWritten(const BMessenger& target, const BMessage& message)
{
	Change change;
	change.kind = Change::kPost;
	change.target = target;
	change.message = message;
	std::unique_lock<std::mutex> lock(fLock);
	change.ticket = fNextTicket++;
	// Nothing more will be queued, so the message goes out at once; otherwise its receiver would
	// wait in vain.
	if (fInitStatus != B_OK || fQuitting) {
		lock.unlock();
		BMessage copy(message);
		target.SendMessageNoWait(&copy);
		return;
	}
	fChanges.push_back(std::move(change));
	lock.unlock();
	fQueued.notify_one();
}


bool
HistoryStore::WaitUntilWritten(int64 ticket, bigtime_t timeout)
{
	std::unique_lock<std::mutex> lock(fLock);
	if (fInitStatus != B_OK)
		return false;
	// True means that the writer is done with the ticket, since _Forget also advances the count
	// after a failed batch. With tickets 5 to 7 in one batch the count becomes 7, and a wait for 6
	// ends at once.
	return fCommitted.wait_for(lock, std::chrono::microseconds(timeout),
		[&] { return fCommittedTicket >= ticket; });
}


std::vector<HistoryRecord>
HistoryStore::Page(uint32 contact, int64 beforeId, int32 limit) const
{
	std::vector<HistoryRecord> records;
	if (limit <= 0)
		return records;
	// Zero or less asks for the newest page.
	int64 below = beforeId > 0 ? beforeId : INT64_MAX;
	// What is queued first, then the file: a record committed in between
	// is then seen twice (and kept once), never missed.
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (const HistoryRecord& record : fUncommitted) {
			if (record.contact == contact && record.id < below)
				records.push_back(record);
		}
	}
	{
		// fReader is opened without SQLite's own mutex, so this lock is what keeps two threads
		// from using it together.
		std::lock_guard<std::mutex> lock(fReadLock);
		std::string sql = std::string("SELECT ") + kColumns
			+ " FROM messages WHERE contact = ?1 AND id < ?2 ORDER BY id DESC LIMIT ?3";
		Statement statement(fReader, sql.c_str());
		statement.Bind(1, static_cast<int64>(contact));
		statement.Bind(2, below);
		statement.Bind(3, static_cast<int64>(limit));
		while (statement.Step() == SQLITE_ROW)
			records.push_back(statement.Record());
	}
	std::sort(records.begin(), records.end(),
		[](const HistoryRecord& a, const HistoryRecord& b) { return a.id < b.id; });
	records.erase(std::unique(records.begin(), records.end(),
		[](const HistoryRecord& a, const HistoryRecord& b) { return a.id == b.id; }),
		records.end());
	// Both sources may fill the page. With limit 3, ids 4, 5, 6 from the file and 7, 8 from the
	// queue make five records; the two oldest go and 6, 7, 8 remain, oldest first.
	if (records.size() > static_cast<size_t>(limit))
		records.erase(records.begin(), records.end() - limit);
	return records;
}


bool
HistoryStore::HasQueued(uint32 contact, int64 timeSent, const std::string& text) const
{
	{
		// The queue is searched before the file for the same reason as in Page: in the other
		// order, a record committed in between would be missed.
		std::lock_guard<std::mutex> lock(fLock);
		for (const HistoryRecord& record : fUncommitted) {
			if (record.contact == contact && record.timeSent == timeSent
				&& record.direction == HistoryRecord::kIncoming
				&& (record.messageClass & 1) != 0 && record.text == text) {
				return true;
			}
		}
	}
	std::lock_guard<std::mutex> lock(fReadLock);
	// The test of message_class is worded as in the partial index messages_queued, which SQLite
	// can use only when the query implies the index's own condition.
	Statement statement(fReader,
		"SELECT 1 FROM messages WHERE contact = ?1 AND time_sent = ?2"
		" AND (message_class & 1) != 0 AND direction = 0 AND text = ?3 LIMIT 1");
	statement.Bind(1, static_cast<int64>(contact));
	statement.Bind(2, timeSent);
	statement.Bind(3, text);
	return statement.Step() == SQLITE_ROW;
}


std::vector<HistoryRecord>
HistoryStore::Waiting() const
{
	std::vector<HistoryRecord> records;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (const HistoryRecord& record : fUncommitted) {
			if (record.direction == HistoryRecord::kOutgoing
				&& record.state == HistoryRecord::kWaiting)
				records.push_back(record);
		}
	}
	{
		std::lock_guard<std::mutex> lock(fReadLock);
		// The 6 is kWaiting, written out rather than bound so that the query matches the condition
		// of the index messages_waiting.
		std::string sql = std::string("SELECT ") + kColumns
			+ " FROM messages WHERE state = 6 AND direction = 1 ORDER BY id";
		Statement statement(fReader, sql.c_str());
		while (statement.Step() == SQLITE_ROW)
			records.push_back(statement.Record());
	}
	std::sort(records.begin(), records.end(),
		[](const HistoryRecord& a, const HistoryRecord& b) { return a.id < b.id; });
	records.erase(std::unique(records.begin(), records.end(),
		[](const HistoryRecord& a, const HistoryRecord& b) { return a.id == b.id; }),
		records.end());
	return records;
}


// Reads the table that _WriteChange keeps up to date, so messages still in the queue are not
// counted yet.
std::vector<HistoryConversation>
HistoryStore::Conversations() const
{
	std::vector<HistoryConversation> conversations;
	std::lock_guard<std::mutex> lock(fReadLock);
	Statement statement(fReader,
		"SELECT contact, last_time, last_id, count FROM conversations ORDER BY last_id DESC");
	while (statement.Step() == SQLITE_ROW) {
		HistoryConversation conversation;
		conversation.contact = static_cast<uint32>(statement.Integer(0));
		conversation.lastTime = statement.Integer(1);
		conversation.lastId = statement.Integer(2);
		conversation.count = statement.Integer(3);
		conversations.push_back(conversation);
	}
	return conversations;
}


std::vector<HistoryRecord>
HistoryStore::Search(const char* words, int32 limit) const
{
	std::vector<HistoryRecord> records;
	// Words are folded here, before the query runs, so fReader does not need owltalk_fold. Blank
	// input gives an empty query and therefore no results.
	std::string query = SearchQuery(words);
	if (query.empty() || limit <= 0)
		return records;
	std::lock_guard<std::mutex> lock(fReadLock);
	// The index gives the newest matches first by itself; the messages are
	// then looked up by id.
	std::string sql = std::string("SELECT ") + kColumns
		+ " FROM messages WHERE id IN (SELECT rowid FROM message_search"
		" WHERE message_search MATCH ?1 ORDER BY rowid DESC LIMIT ?2) ORDER BY id DESC";
	Statement statement(fReader, sql.c_str());
	statement.Bind(1, query);
	statement.Bind(2, static_cast<int64>(limit));
	while (statement.Step() == SQLITE_ROW)
		records.push_back(statement.Record());
	return records;
}


int64
HistoryStore::NextId() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fNextId;
}


// Index rows already written hold text folded this way, and a deletion must present the same text
// again. A change to the folding therefore needs the index rebuilt.
std::string
HistoryStore::FoldForSearch(const std::string& text)
{
	// SQLite's unicode61 tokenizer takes the marks off every Polish letter
	// but ł and Ł, which Unicode does not decompose.
	std::string folded;
	folded.reserve(text.size());
	for (size_t index = 0; index < text.size(); index++) {
		unsigned char byte = static_cast<unsigned char>(text[index]);
		// In UTF-8 Ł is c5 81 and ł is c5 82, and each becomes one plain letter: "łódź" turns into
		// "lódź". Other letters that start with c5, such as ś (c5 9b), are copied unchanged for
		// the tokenizer, and so is a lone c5 at the end.
		if (byte == 0xc5 && index + 1 < text.size()) {
			unsigned char next = static_cast<unsigned char>(text[index + 1]);
			if (next == 0x81 || next == 0x82) {
				folded += next == 0x81 ? 'L' : 'l';
				index++;
				continue;
			}
		}
		folded += static_cast<char>(byte);
	}
	return folded;
}


std::string
HistoryStore::SearchQuery(const char* words)
{
	std::string query;
	if (words == nullptr)
		return query;
	std::string folded = FoldForSearch(words);
	size_t index = 0;
	while (index < folded.size()) {
		while (index < folded.size() && isspace(static_cast<unsigned char>(folded[index])))
			index++;
		size_t start = index;
		while (index < folded.size() && !isspace(static_cast<unsigned char>(folded[index])))
			index++;
		// Reached when only white space was left, so trailing blanks add no empty phrase.
		if (start == index)
			break;
		// A quoted string is a phrase of whatever tokens it holds, so no
		// character of the user's can be taken as query syntax.
		std::string word = folded.substr(start, index - start);
		std::string quoted = "\"";
		for (char character : word) {
			if (character == '"')
				quoted += '"';
			quoted += character;
		}
		// The star makes the last token a prefix. "Łódź mia" becomes "Lódź"* "mia"*, and FTS5
		// wants both to match; a quote inside a word is doubled, so a"b becomes "a""b"*.
		quoted += "\"*";
		if (!query.empty())
			query += ' ';
		query += quoted;
	}
	return query;
}


bool
HistoryStore::_Open(bool* damaged)
{
	*damaged = false;
	// Made by us, for the owner only; SQLite gives its -wal and -shm files
	// the database's mode.
	int fd = open(fPath.String(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0) {
		fprintf(stderr, "HistoryStore: cannot open %s: %s\n", fPath.String(), strerror(errno));
		return false;
	}
	// The mode given to open counts only for a file it creates, so an existing one is narrowed
	// here.
	fchmod(fd, 0600);
	close(fd);

	if (sqlite3_open_v2(fPath.String(), &fWriter,
			SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
		// SQLite can hand back a connection even when opening fails, and that one has to be closed
		// too.
		_CloseWriter();
		return false;
	}
	sqlite3_extended_result_codes(fWriter, 1);
	sqlite3_busy_timeout(fWriter, kBusyTimeout);
	// Has to be registered before _Migrate, whose version 2 step calls it.
	sqlite3_create_function(fWriter, "owltalk_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
		nullptr, FoldFunction, nullptr, nullptr);

	// Nothing is changed before the file is known to be ours and whole:
	// first its version, then (for a file not journalled the WAL way, so
	// one that this store has never opened) the check, which otherwise
	// runs on the writer thread.
	int version = -1;
	{
		// A new, empty file answers 0, which _Migrate takes as the start of all its steps. The -1
		// stays only when the file cannot be read.
		Statement userVersion(fWriter, "PRAGMA user_version");
		if (userVersion.Step() == SQLITE_ROW)
			version = static_cast<int>(userVersion.Integer(0));
	}
	// A file with a higher version is left as it is and not called damaged. An unreadable one
	// counts as damaged only if the error says so, which keeps a merely locked file from being set
	// aside.
	if (version < 0 || version > kSchemaVersion) {
		if (version > kSchemaVersion) {
			BString text;
			text << "The message history " << LeafOf(fPath.String())
				<< " was written by a newer OwlTalk; messages are not stored this time.";
			_Notice(text.String());
		}
		*damaged = version < 0 && IsDamage(sqlite3_errcode(fWriter));
		_CloseWriter();
		return false;
	}
	std::string journal;
	{
		Statement mode(fWriter, "PRAGMA journal_mode");
		if (mode.Step() == SQLITE_ROW)
			journal = mode.Text(0);
	}
	if (journal != "wal" && version > 0) {
		Statement check(fWriter, "PRAGMA quick_check");
		if (check.Step() != SQLITE_ROW || check.Text(0) != "ok") {
			*damaged = true;
			_CloseWriter();
			return false;
		}
	}
	{
		Statement mode(fWriter, "PRAGMA journal_mode = WAL");
		int result = mode.Step();
		if (result != SQLITE_ROW || mode.Text(0) != "wal") {
			*damaged = IsDamage(result) || IsDamage(sqlite3_errcode(fWriter));
			_CloseWriter();
			return false;
		}
	}
	if (!_Migrate(version)) {
		*damaged = IsDamage(sqlite3_errcode(fWriter));
		_CloseWriter();
		return false;
	}
	// In WAL mode this can lose the latest commits in a power failure but does not corrupt the
	// file.
	sqlite3_exec(fWriter, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
	{
		Statement last(fWriter, "SELECT IFNULL(MAX(id), 0) FROM messages");
		if (last.Step() != SQLITE_ROW) {
			*damaged = IsDamage(sqlite3_errcode(fWriter));
			_CloseWriter();
			return false;
		}
		std::lock_guard<std::mutex> lock(fLock);
		// Ids must not go back when a damaged file is replaced. If the next id was 120 and the new
		// file is empty, max(120, 0 + 1) keeps 120, above those of records still queued.
		fNextId = std::max(fNextId, last.Integer(0) + 1);
	}

	// Readers on other threads may be waiting while the writer renews the file. The reading
	// connection comes last, when the tables are already in their final layout.
	std::lock_guard<std::mutex> lock(fReadLock);
	if (sqlite3_open_v2(fPath.String(), &fReader,
			SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
		_CloseConnections();
		return false;
	}
	sqlite3_busy_timeout(fReader, kBusyTimeout);
	return true;
}


// Called with fReadLock held, so no reader is in the middle of a query. Connections that are
// already null do no harm.
void
HistoryStore::_CloseConnections()
{
	sqlite3_close_v2(fReader);
	fReader = nullptr;
	_CloseWriter();
}


void
HistoryStore::_CloseWriter()
{
	sqlite3_close_v2(fWriter);
	// Null tells _WriterLoop that there is nothing to write to.
	fWriter = nullptr;
}


bool
HistoryStore::_Migrate(int version)
{
	if (version == kSchemaVersion)
		return true;
	// All steps in one transaction: a file is either brought up to date or
	// left as it was.
	if (sqlite3_exec(fWriter, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
		return false;
	bool ok = true;
	// The steps build on each other: version 0 runs all three, version 2 just the last. Each
	// script sets user_version itself, so a further step needs its own script and condition and a
	// higher kSchemaVersion.
	if (version == 0)
		ok = sqlite3_exec(fWriter, kVersion1Schema, nullptr, nullptr, nullptr) == SQLITE_OK;
	if (ok && version <= 1)
		ok = sqlite3_exec(fWriter, kVersion2Migration, nullptr, nullptr, nullptr) == SQLITE_OK;
	if (ok && version <= 2)
		ok = sqlite3_exec(fWriter, kVersion3Migration, nullptr, nullptr, nullptr) == SQLITE_OK;
	if (!ok) {
		fprintf(stderr, "HistoryStore: migration from version %d failed: %s\n", version,
			sqlite3_errmsg(fWriter));
		sqlite3_exec(fWriter, "ROLLBACK", nullptr, nullptr, nullptr);
		return false;
	}
	if (version > 0)
		fprintf(stderr, "HistoryStore: %s brought from version %d to %d\n", fPath.String(),
			version, static_cast<int>(kSchemaVersion));
	return sqlite3_exec(fWriter, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}


void
HistoryStore::_SetAsideAndRenew(const char* why)
{
	{
		std::lock_guard<std::mutex> readLock(fReadLock);
		// Nothing of ours goes into the damaged file as it is closed.
		if (fWriter != nullptr)
			sqlite3_db_config(fWriter, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
		if (fReader != nullptr)
			sqlite3_db_config(fReader, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
		// Both connections are closed before the file is renamed, or they would go on using it
		// under its new name.
		_CloseConnections();
	}
	BString keptAs;
	status_t status = SetAsideDamagedFile(fPath.String(), &keptAs);
	BString text;
	if (status != B_OK) {
		text << "The message history " << LeafOf(fPath.String()) << " " << why
			<< " and could not be set aside (" << strerror(status) << "); "
			"messages are not stored this time.";
		{
			// With this status Append and _Queue no longer queue anything, and WaitUntilWritten
			// answers false.
			std::lock_guard<std::mutex> lock(fLock);
			fInitStatus = status;
		}
		_Notice(text.String());
		return;
	}
	std::string folder(fPath.String());
	size_t slash = folder.rfind('/');
	folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
	// The log has to follow its database: left behind, it would lie beside the new file of the
	// same name, and the file set aside would lack what only the log holds.
	RenameBeside(std::string(fPath.String()) + "-wal", folder + keptAs.String() + "-wal");
	RenameBeside(std::string(fPath.String()) + "-shm", folder + keptAs.String() + "-shm");

	bool damaged = false;
	// The old path is free now, so this creates an empty file. Changes still queued are untouched
	// and will be written into it.
	bool opened = _Open(&damaged);
	{
		std::lock_guard<std::mutex> lock(fLock);
		fSetAsideAs = keptAs;
		fInitStatus = opened ? B_OK : B_ERROR;
	}
	text << "The message history " << LeafOf(fPath.String()) << " " << why
		<< ". It was set aside as " << keptAs << " and a new history was started.";
	_Notice(text.String());
}


void
HistoryStore::_WriterLoop()
{
	pthread_setname_np(pthread_self(), "history writer");
	bool passed = false;
	{
		// Runs here so that the constructor need not wait for a long history to be read. Changes
		// can be queued meanwhile, and they survive if the check fails.
		Statement check(fWriter, "PRAGMA quick_check");
		passed = check.Step() == SQLITE_ROW && check.Text(0) == "ok";
	}
	if (!passed) {
		fprintf(stderr, "HistoryStore: %s fails its check\n", fPath.String());
		_SetAsideAndRenew("is damaged");
	}

	while (true) {
		std::vector<Change> batch;
		{
			std::unique_lock<std::mutex> lock(fLock);
			fQueued.wait(lock, [&] { return fQuitting || !fChanges.empty(); });
			// Empty after the wait means that the store is closing and the work is done.
			if (fChanges.empty())
				break;
			// Taking all that is queued puts many changes into one transaction, and the lock is
			// held only while they are moved.
			while (!fChanges.empty()) {
				batch.push_back(std::move(fChanges.front()));
				fChanges.pop_front();
			}
		}
		int error = SQLITE_OK;
		bool written = fWriter != nullptr && _WriteBatch(batch, &error);
		// The failed attempt was rolled back and the batch is still complete, so it can be written
		// again, once, into the new file. A state change for a message that only the old file had
		// then matches no row, which is no error.
		if (!written && fWriter != nullptr && IsDamage(error)) {
			_SetAsideAndRenew("is damaged");
			written = fWriter != nullptr && _WriteBatch(batch, &error);
		}
		if (!written) {
			bool tell = false;
			{
				std::lock_guard<std::mutex> lock(fLock);
				// The user hears of failed writes once in the life of the store, not with every
				// batch.
				tell = !fWriteFailureTold;
				fWriteFailureTold = true;
			}
			if (tell) {
				BString text;
				text << "Messages could not be stored in the message history "
					<< LeafOf(fPath.String()) << ": "
					<< (fWriter != nullptr ? sqlite3_errstr(error) : "it is not open")
					<< ". What was stored before is kept.";
				_Notice(text.String());
			}
		}
		// Comes before the posts, so whoever receives one finds the batch settled. It also runs
		// after a failure; otherwise the records would stay in fUncommitted and waiters would run
		// into their timeout.
		_Forget(batch);
		for (Change& change : batch) {
			if (change.kind == Change::kPost)
				change.target.SendMessageNoWait(&change.message);
		}
	}
}


// The batch is written whole or not at all, which is what allows _WriterLoop to repeat it without
// storing a message twice.
bool
HistoryStore::_WriteBatch(std::vector<Change>& batch, int* error)
{
	*error = sqlite3_exec(fWriter, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
	if (*error != SQLITE_OK)
		return false;
	for (Change& change : batch) {
		if (!_WriteChange(change)) {
			*error = sqlite3_extended_errcode(fWriter);
			// The error is read before ROLLBACK, which replaces the connection's last error with
			// its own result.
			fprintf(stderr, "HistoryStore: write failed: %s\n", sqlite3_errmsg(fWriter));
			sqlite3_exec(fWriter, "ROLLBACK", nullptr, nullptr, nullptr);
			return false;
		}
	}
	*error = sqlite3_exec(fWriter, "COMMIT", nullptr, nullptr, nullptr);
	if (*error != SQLITE_OK) {
		// A commit that failed can leave the transaction open, and the next BEGIN would then be
		// refused.
		sqlite3_exec(fWriter, "ROLLBACK", nullptr, nullptr, nullptr);
		return false;
	}
	return true;
}


bool
HistoryStore::_WriteChange(Change& change)
{
	switch (change.kind) {
		case Change::kAppend:
		{
			// Three tables have to agree on a message: its row, its search entry under the same
			// number, and its contact's summary. A failure in one returns false, and _WriteBatch
			// undoes the others.
			const HistoryRecord& record = change.record;
			Statement insert(fWriter, "INSERT INTO messages(id, time_sent, time_received,"
				" direction, contact, text, message_class, sequence, state)"
				" VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
			insert.Bind(1, record.id);
			insert.Bind(2, record.timeSent);
			insert.Bind(3, record.timeReceived);
			insert.Bind(4, static_cast<int64>(record.direction));
			insert.Bind(5, static_cast<int64>(record.contact));
			insert.Bind(6, record.text);
			insert.Bind(7, static_cast<int64>(record.messageClass));
			insert.Bind(8, static_cast<int64>(record.sequence));
			insert.Bind(9, static_cast<int64>(record.state));
			if (insert.Step() != SQLITE_DONE)
				return false;
			Statement index(fWriter, "INSERT INTO message_search(rowid, text) VALUES(?1, ?2)");
			index.Bind(1, record.id);
			index.Bind(2, FoldForSearch(record.text));
			if (index.Step() != SQLITE_DONE)
				return false;
			// A contact's first message creates the row with count 1; a later one adds 1 and
			// replaces the last time and id. No comparison is needed because ids are written in
			// growing order.
			Statement conversation(fWriter,
				"INSERT INTO conversations(contact, last_time, last_id, count)"
				" VALUES(?1, ?2, ?3, 1) ON CONFLICT(contact) DO UPDATE SET"
				" last_time = excluded.last_time, last_id = excluded.last_id,"
				" count = count + 1");
			conversation.Bind(1, static_cast<int64>(record.contact));
			conversation.Bind(2, record.timeReceived);
			conversation.Bind(3, record.id);
			return conversation.Step() == SQLITE_DONE;
		}
		case Change::kSetState:
		{
			// Sequence 0 means that none is given: a message stored with 57 keeps 57 when only its
			// state changes, while any other number replaces it.
			Statement update(fWriter, "UPDATE messages SET state = ?2,"
				" sequence = CASE WHEN ?3 = 0 THEN sequence ELSE ?3 END WHERE id = ?1");
			update.Bind(1, change.id);
			update.Bind(2, static_cast<int64>(change.state));
			update.Bind(3, static_cast<int64>(change.sequence));
			return update.Step() == SQLITE_DONE;
		}
		case Change::kSetStateBySequence:
		{
			// When a number occurs more than once for a contact, the newest outgoing message is
			// meant. If there is none, no row changes and the step still succeeds.
			Statement update(fWriter, "UPDATE messages SET state = ?3 WHERE id = ("
				"SELECT MAX(id) FROM messages WHERE contact = ?1 AND sequence = ?2"
				" AND direction = 1)");
			update.Bind(1, static_cast<int64>(change.contact));
			update.Bind(2, static_cast<int64>(change.sequence));
			update.Bind(3, static_cast<int64>(change.state));
			return update.Step() == SQLITE_DONE;
		}
		case Change::kDelete:
		{
			// A contentless index forgets a row when told what it held.
			Statement unindex(fWriter, "INSERT INTO message_search(message_search, rowid, text)"
				" SELECT 'delete', id, owltalk_fold(text) FROM messages WHERE contact = ?1");
			unindex.Bind(1, static_cast<int64>(change.contact));
			if (unindex.Step() != SQLITE_DONE)
				return false;
			// Must follow the step above, which reads the texts from these rows.
			Statement remove(fWriter, "DELETE FROM messages WHERE contact = ?1");
			remove.Bind(1, static_cast<int64>(change.contact));
			if (remove.Step() != SQLITE_DONE)
				return false;
			Statement forget(fWriter, "DELETE FROM conversations WHERE contact = ?1");
			forget.Bind(1, static_cast<int64>(change.contact));
			return forget.Step() == SQLITE_DONE;
		}
		case Change::kPost:
			return true;
	}
	return true;
}


void
HistoryStore::_Forget(const std::vector<Change>& batch)
{
	// Ids start at 1, so a batch without an append leaves 0 here and drops nothing. A batch with
	// ids 41 and 42 removes those two and leaves 43 queued.
	int64 lastId = 0;
	for (const Change& change : batch) {
		if (change.kind == Change::kAppend)
			lastId = std::max(lastId, change.record.id);
	}
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Appended in id order and written in that order: what the batch
		// wrote is the front of the queue.
		while (!fUncommitted.empty() && fUncommitted.front().id <= lastId)
			fUncommitted.pop_front();
		if (!batch.empty())
			fCommittedTicket = std::max(fCommittedTicket, batch.back().ticket);
	}
	// Several threads may be waiting for different tickets, so all are woken to test their own.
	fCommitted.notify_all();
}


// Called with neither lock held, so showing the notice does not hold up readers or callers of
// Append.
void
HistoryStore::_Notice(const char* text)
{
	fprintf(stderr, "HistoryStore: %s\n", text);
	ShowUserNotice("Message history", text, "OK");
}
