#pragma once

// BMessageQueue: the first-in, first-out queue of messages waiting for a
// looper. Any thread may add; the looper's thread takes them out in order.
// The queue owns the messages it holds and deletes those left when it goes.
//
// A queue may have a capacity. AddMessage(message, timeout) waits for room
// (B_INFINITE_TIMEOUT: as long as it takes; 0: not at all, B_WOULD_BLOCK when
// full), while AddMessage(message) never waits and ignores the capacity, for
// posters that must never block (the display server). Once Close() is called
// nothing more is accepted (B_BAD_PORT_ID) and every waiter is woken.
//
// Thread-safe. Waiting is on condition variables; nothing polls.

#include <SupportDefs.h>

#include <condition_variable>
#include <mutex>

class BMessage;

class BMessageQueue {
public:
	// capacity <= 0: no limit.
	explicit BMessageQueue(int32 capacity = 0);
	~BMessageQueue();

	BMessageQueue(const BMessageQueue&) = delete;
	BMessageQueue& operator=(const BMessageQueue&) = delete;

	// Takes ownership of the message in either form; on failure the message
	// is deleted and the error returned.
	status_t AddMessage(BMessage* message);
	status_t AddMessage(BMessage* message, bigtime_t timeout);
	// Like AddMessage(message) (never waits), except that when the last
	// message queued has the same code and target, the new one takes its
	// place: a looper that is behind on pointer motion only needs where the
	// pointer is now, and consecutive moves merged keep every other message
	// in its order.
	status_t AddMessageReplacingLast(BMessage* message);
	// Takes a queued message out again (the caller owns it then).
	bool RemoveMessage(BMessage* message);
	// Takes every queued message with code `what` out and deletes it, in
	// one pass; answers how many there were. A looper uses it on its own
	// thread to fold requests that one handling serves all at once.
	int32 RemoveMessages(uint32 what);

	int32 CountMessages() const;
	bool IsEmpty() const;
	int32 Capacity() const { return fCapacity; }

	// The message at `index`, or the index-th one with code `what`. The
	// pointer stays valid while the message is queued: use it from the
	// looper's thread or with the looper locked.
	BMessage* FindMessage(int32 index) const;
	BMessage* FindMessage(uint32 what, int32 index = 0) const;

	// The first message (the caller owns it), or null when empty.
	BMessage* NextMessage();
	// Waits up to `timeout` for a message; null on time-out or once closed
	// and empty.
	BMessage* NextMessage(bigtime_t timeout);

	void Close();
	bool IsClosed() const;

private:
	void _Append(BMessage* message);

	mutable std::mutex fLock;
	std::condition_variable fMessageAdded;
	std::condition_variable fRoomMade;
	BMessage* fHead = nullptr;
	BMessage* fTail = nullptr;
	int32 fCount = 0;
	int32 fCapacity;
	int32 fReadersWaiting = 0;
	int32 fWritersWaiting = 0;
	bool fClosed = false;
};
