#pragma once

// TypingNotice: the typing notifications of one conversation window, both
// ways.
//
// The user's side: the window reports each change of its input line
// (UserTyped, with the line's length). The first change tells the peer
// (through the Tell function given, which posts to the controller); typing
// on tells it again at most every `repeat`, so that the peer's notice does
// not run out while the user types; the line sent (LineSent), emptied, or
// left alone for `idle` tells the peer that the typing stopped (length 0).
//
// The peer's side: PeerTyping with the length the peer sent. While the
// peer types, PeerText() gives what the window shows ("Ala pisze…"); it
// ends when the peer says it stopped, when a message from the peer arrives
// (PeerMessage), or when `peerTimeout` passes without a new notice.
//
// The waits are one-shot BMessageRunners that post TYPING_TIMER (with
// "which") to the window, which hands the message to TimerFired; nothing
// runs while nobody types. Owned by its window and used on the window's
// thread only.

#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

#include <functional>
#include <memory>

class BMessage;
class BMessageRunner;

class TypingNotice {
public:
	struct Timing {
		// The input line left alone this long: the typing stopped.
		bigtime_t idle = 5000000;
		// While the user types on, a fresh notice at most this often.
		bigtime_t repeat = 3000000;
		// The peer's notice lasts this long without a new one.
		bigtime_t peerTimeout = 8000000;
	};
	using Tell = std::function<void(int32 length)>;

	TypingNotice(const BMessenger& window, Tell tell);
	~TypingNotice();

	void SetTiming(const Timing& timing) { fTiming = timing; }

	// The user's side.
	void UserTyped(int32 length);
	void LineSent();
	// The user closes the window with a line of `length` in it: the typing
	// stops, and changes reported late (queued before the close) of a line
	// that is still that long tell the peer nothing new.
	void Closing(int32 length);
	bool IsTelling() const { return fTelling; }

	// The peer's side; each answers whether PeerText() changed.
	bool PeerTyping(int32 length);
	bool PeerMessage();
	bool IsPeerTyping() const { return fPeerTyping; }
	// "<name> pisze…" while the peer types, empty otherwise.
	BString PeerText(const char* name) const;

	// A TYPING_TIMER of this notice's; answers whether PeerText() changed.
	bool TimerFired(const BMessage* message);

	enum { kUserSide = 0, kPeerSide = 1 };

private:
	void _Stop();
	bool _PeerStopped();
	std::unique_ptr<BMessageRunner> _Arm(int32 which, bigtime_t delay);

	BMessenger fWindow;
	Tell fTell;
	Timing fTiming;

	bool fTelling = false;
	// The line's length at the close, until it changes; -1 otherwise.
	int32 fClosedLength = -1;
	bigtime_t fLastChange = 0;
	bigtime_t fLastTold = 0;
	std::unique_ptr<BMessageRunner> fUserTimer;

	bool fPeerTyping = false;
	bigtime_t fPeerSeen = 0;
	std::unique_ptr<BMessageRunner> fPeerTimer;
};
