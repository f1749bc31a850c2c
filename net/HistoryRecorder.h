#pragma once

// HistoryRecorder: what the session controller stores in the profile's
// message history (HistoryStore, "History.db" in the profile's folder):
// every message in and out, and the second delivery of a message the
// server kept, which it recognises so that it is shown once.
//
// Owned by the controller and used on its thread. Messages are queued for
// the store's writer, which commits them; AfterDisk hands the controller a
// message back once they are committed, so that what it then shows or sends
// is on disk by then, and the controller never waits for the disk.
// The store is opened at its first use (a message in or out, a window that
// reads the history), so that a profile that never chats has no file.
// Without a profile folder there is no store, and nothing is recorded.

#include "history/HistoryRecord.h"

#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <String.h>
#include <SupportDefs.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HistoryStore;
class Profile;

class HistoryRecorder {
public:
	explicit HistoryRecorder(Profile* profile);
	~HistoryRecorder();

	// Opened at the first call; null when the profile has no folder. Any
	// thread.
	std::shared_ptr<HistoryStore> Store();

	// Whether this message from `contact` is one the server kept that is
	// stored already: a second delivery of what was shown once.
	bool IsKeptAgain(uint32 contact, const std::string& text, int32 messageClass,
		time_t timeSent);
	// A message from `contact` (timeSent 0: now): its id, 0 without a store.
	int64 Incoming(uint32 contact, const std::string& text, int32 messageClass,
		time_t timeSent, uint32 sequence);
	// A message to `contact`, before it goes out (waiting, until Sent or
	// NotSent): its id, 0 without a store.
	int64 Outgoing(uint32 contact, const std::string& text);
	// Posts `message` to `target` once everything recorded so far is
	// committed; false (nothing posted) without a store.
	bool AfterDisk(const BMessenger& target, const BMessage& message);
	// What became of it: given to the server with that sequence number, or
	// not sent.
	void Sent(int64 id, uint32 sequence);
	void NotSent(int64 id);
	// The state of the message `id` (HistoryRecord::State).
	void SetState(int64 id, int32 state);
	// The server's acknowledgement of the message `sequence` to `contact`.
	void Acknowledged(uint32 contact, uint32 sequence, int32 state);
	// The outgoing messages waiting in the outbox, oldest first; none
	// without a history file (it is not made for this).
	std::vector<HistoryRecord> Waiting();

private:
	BString fPath;
	std::mutex fLock;
	std::shared_ptr<HistoryStore> fStore;
};
