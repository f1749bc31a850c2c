#pragma once

// BMessenger: the address of a handler (or of a looper's preferred handler)
// that stays safe to use after the target is gone. It holds the target's
// process id and tokens, never a pointer: SendMessage to a looper that has
// quit fails with B_BAD_PORT_ID and does nothing else.
//
// A messenger whose process is not this one is served by the remote
// transport registered in RemoteTransport.h (the connection between
// processes); without one it reaches nothing.
//
// A plain value: copy it freely and use it from any thread. It travels in
// messages as a B_MESSENGER_TYPE field (AddMessenger/FindMessenger).

#include <OS.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger;

namespace BPrivate {
struct MessengerAccess;

// Posts like SendMessageNoWait, but a message that finds one of its own
// code and target last in the target's queue takes that one's place
// (BMessageQueue::AddMessageReplacingLast). The display server's pointer
// motion goes this way, so that a window that is busy or waiting collects
// one move, not a queue full of them. Local targets only (B_BAD_PORT_ID
// otherwise).
status_t send_replacing_last(const BMessenger& target, BMessage* message);
}

class BMessenger {
public:
	// Reaches nothing.
	BMessenger();
	// Aims at `handler` (which must belong to a looper, and to `looper` when
	// that is given), or at the preferred handler of `looper` when handler is
	// null. On failure the messenger reaches nothing and `result` says why
	// (B_BAD_HANDLER, B_MISMATCHED_VALUES, B_BAD_VALUE).
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
		status_t* result = nullptr);
	// Aims at the application with that signature: this process's own
	// be_app, or another process's through the remote transport. `team` -1
	// accepts any process. B_BAD_VALUE / B_APP_NOT_RUNNING when not found.
	explicit BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
	BMessenger(const BMessenger& other) = default;
	BMessenger& operator=(const BMessenger& other) = default;
	~BMessenger() = default;

	// True while the target's looper exists (locally: has not been deleted).
	bool IsValid() const;
	bool IsTargetLocal() const;
	team_id Team() const { return fTeam; }
	// The local target and its looper, or null (remote, or gone). The
	// pointers may go stale at once; lock the target to use them.
	BHandler* Target(BLooper** looper) const;
	// Locks the target's looper (local targets only); false when it is gone.
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	// Posts a copy of the message (the caller keeps and deletes its own),
	// waiting up to `timeout` for room in the target's queue (0: not at all,
	// B_WOULD_BLOCK when full). No reply is ever sent: replyTo is ignored.
	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(BMessage* message, BMessenger replyTo,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// Never waits: the message is queued even when the target's queue is
	// over its capacity. For senders that must never block.
	status_t SendMessageNoWait(BMessage* message) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }
	bool operator<(const BMessenger& other) const;

private:
	friend class BMessage;
	friend struct BPrivate::MessengerAccess;
	friend status_t BPrivate::send_replacing_last(const BMessenger&, BMessage*);

	team_id fTeam;
	int32 fLooperToken;
	int32 fHandlerToken;
};
