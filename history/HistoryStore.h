#pragma once

// HistoryStore: the message history of one profile, an SQLite database
// ("History.db" in the profile's folder, readable by the owner only, WAL
// journal). Every message in and out is one row: times sent and received,
// direction, contact, text (UTF-8), the server's message class and
// sequence number, and the delivery state. A full-text index (FTS5) finds
// words with or without their Polish marks ("zolw" finds "żółw").
//
// Threads. Writes never touch the disk on the caller's thread: Append,
// SetState... and DeleteContact queue the change and return a ticket at
// once; the store's own writer thread ("history writer") writes what is
// queued in one transaction and commits it. WaitUntilWritten waits, for a
// bounded time, until a ticket is committed; PostWhenWritten posts a
// message once everything queued before it is. Reads run on the caller's
// thread on a connection of their own (WAL: a read never waits for the
// writer) and see what is queued but not yet committed as well, so a
// message is visible from the moment it was appended. Reads are small
// pages over an index; every method is safe from any thread.
//
// Schema. PRAGMA user_version holds the layout's version; an older file is
// brought up to kSchemaVersion step by step when opened (_Migrate), a
// newer one is left alone (the store then works without a file).
//
// A file that is not a database, or fails SQLite's quick check (run by the
// writer thread as it starts, so opening never waits for it), is set aside
// beside itself with the date (never deleted, with its -wal and -shm) and a
// new one is started; the user is told with a notice (ShowUserNotice),
// which never waits.
//
// Owned by whoever opened it (shared between the session and the windows
// that read it); the destructor commits what is queued and joins the
// writer.

#include "history/HistoryConversation.h"
#include "history/HistoryRecord.h"

#include <Message.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class HistoryStore {
public:
	static constexpr int32 kSchemaVersion = 3;
	static constexpr const char* kFileName = "History.db";

	// Opens (or makes) the database at `path`. InitCheck tells whether it
	// is usable; a store that is not still takes every call (and forgets).
	explicit HistoryStore(const char* path);
	~HistoryStore();

	HistoryStore(const HistoryStore&) = delete;
	HistoryStore& operator=(const HistoryStore&) = delete;

	status_t InitCheck() const;
	const char* Path() const { return fPath.String(); }
	// The name a damaged file was set aside as (empty when none was):
	// filled as soon as it happened, at open or by the writer's check.
	BString SetAsideAs() const;

	// Writes; each returns the ticket of the change.
	// Stores `record`, giving it its id (record.id).
	int64 Append(HistoryRecord& record);
	// The state of the message `id`, and its sequence number unless
	// `sequence` is 0.
	int64 SetState(int64 id, int32 state, uint32 sequence = 0);
	// The state of the newest outgoing message to `contact` with that
	// server sequence number (the acknowledgements name messages so).
	int64 SetStateBySequence(uint32 contact, uint32 sequence, int32 state);
	// Every message with `contact`, and its conversation.
	int64 DeleteContact(uint32 contact);
	// Posts `message` to `target` once every change queued so far is
	// committed (or failed).
	void PostWhenWritten(const BMessenger& target, const BMessage& message);
	// Waits at most `timeout` microseconds for the ticket's commit; false
	// when it is not committed by then.
	bool WaitUntilWritten(int64 ticket, bigtime_t timeout);

	// Reads. The newest `limit` messages with `contact` whose id is below
	// `beforeId` (0: below none), oldest first.
	std::vector<HistoryRecord> Page(uint32 contact, int64 beforeId, int32 limit) const;
	// Whether a message from `contact` that the server kept, sent at
	// `timeSent` with this text, is stored already (a second delivery).
	bool HasQueued(uint32 contact, int64 timeSent, const std::string& text) const;
	// Every outgoing message still waiting in the outbox (kWaiting), with
	// every contact, oldest first.
	std::vector<HistoryRecord> Waiting() const;
	// Every contact with history, the newest conversation first.
	std::vector<HistoryConversation> Conversations() const;
	// The newest `limit` messages holding every word of `words` (each as
	// the start of a word, marks and case ignored), newest first.
	std::vector<HistoryRecord> Search(const char* words, int32 limit) const;
	// The id the next Append gives: everything stored so far is below it.
	int64 NextId() const;

	// What the full-text index holds for `text`: the text with the letters
	// that SQLite's own folding keeps (ł, Ł) folded to their base letter.
	static std::string FoldForSearch(const std::string& text);
	// The FTS5 query for the user's words: each folded, quoted and taken as
	// a prefix; empty for no words.
	static std::string SearchQuery(const char* words);

private:
	struct Change;

	// A change for the writer: its ticket; dropped (the ticket still
	// given) when the store did not open or is ending.
	int64 _Queue(Change&& change);

	// Opening, on the caller's thread: false leaves no connection open.
	bool _Open(bool* damaged);
	// Both connections (the caller holds fReadLock), or the writer's alone.
	void _CloseConnections();
	void _CloseWriter();
	// Brings the writer's database to kSchemaVersion.
	bool _Migrate(int version);
	// Sets the file (with its -wal and -shm) aside and opens a new one;
	// `why` goes to the user.
	void _SetAsideAndRenew(const char* why);
	void _WriterLoop();
	// Writes one batch in one transaction; false when SQLite said the file
	// is damaged.
	bool _WriteBatch(std::vector<Change>& batch, int* error);
	bool _WriteChange(Change& change);
	void _Forget(const std::vector<Change>& batch);
	void _Notice(const char* text);

	BString fPath;
	status_t fInitStatus = B_NO_INIT;

	// The writer's connection: the constructor's, then the writer thread's.
	sqlite3* fWriter = nullptr;
	// The readers' connection, under fReadLock.
	sqlite3* fReader = nullptr;
	mutable std::mutex fReadLock;

	// The queue, and what was taken from it but not yet committed (reads
	// see both), under fLock.
	mutable std::mutex fLock;
	std::condition_variable fQueued;
	std::condition_variable fCommitted;
	std::deque<Change> fChanges;
	std::deque<HistoryRecord> fUncommitted;
	int64 fNextId = 1;
	int64 fNextTicket = 1;
	int64 fCommittedTicket = 0;
	bool fQuitting = false;
	bool fWriteFailureTold = false;
	BString fSetAsideAs;
	std::thread fWriterThread;
};
