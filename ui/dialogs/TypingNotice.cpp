/*
 * Runs two independent timeouts, one for the user's typing and one for the peer's. Each side has a
 * flag, a time of last activity and at most one pending timer. Activity only updates the time;
 * TimerFired then either ends the state or arms a new timer for what remains.
 */
#include "ui/dialogs/TypingNotice.h"

#include "catalogue/Messages.h"

#include <Message.h>
#include <MessageRunner.h>
#include <OS.h>

#include <algorithm>


TypingNotice::TypingNotice(const BMessenger& window, Tell tell)
	:
	fWindow(window),
	fTell(std::move(tell))
{
}


TypingNotice::~TypingNotice()
{
}


void
TypingNotice::UserTyped(int32 length)
{
	if (length <= 0) {
		_Stop();
		return;
	}
	// After closing with 12 characters, a late report of 12 is ignored, while 13 clears the mark
	// and counts as typing.
	if (length == fClosedLength)
		return;
	fClosedLength = -1;
	bigtime_t now = system_time();
	fLastChange = now;
	if (!fTelling || now - fLastTold >= fTiming.repeat) {
		fTelling = true;
		fLastTold = now;
		if (fTell)
			fTell(length);
	}
	// One wait at a time: when it ends it looks at the last change and
	// waits again for the rest when the user typed meanwhile.
	if (fUserTimer == nullptr)
		fUserTimer = _Arm(kUserSide, fTiming.idle);
}


void
TypingNotice::LineSent()
{
	_Stop();
}


void
TypingNotice::Closing(int32 length)
{
	_Stop();
	fClosedLength = length;
}


bool
TypingNotice::PeerTyping(int32 length)
{
	if (length <= 0)
		return _PeerStopped();
	bool changed = !fPeerTyping;
	fPeerTyping = true;
	fPeerSeen = system_time();
	if (fPeerTimer == nullptr)
		fPeerTimer = _Arm(kPeerSide, fTiming.peerTimeout);
	return changed;
}


bool
TypingNotice::PeerMessage()
{
	return _PeerStopped();
}


BString
TypingNotice::PeerText(const char* name) const
{
	BString text;
	if (fPeerTyping)
		text << name << " pisze…";
	return text;
}


bool
TypingNotice::TimerFired(const BMessage* message)
{
	int32 which = message->GetInt32("which", -1);
	bigtime_t now = system_time();
	if (which == kUserSide) {
		// A non-null pointer means a wait is pending, so the spent runner must go or UserTyped
		// would not arm another.
		fUserTimer.reset();
		if (!fTelling)
			return false;
		// With an idle time of 5 s, a timer armed at 0 and a last change at 3 s, quiet is 2 s at
		// the firing, so it waits 3 s more.
		bigtime_t quiet = now - fLastChange;
		if (quiet >= fTiming.idle)
			_Stop();
		else
			fUserTimer = _Arm(kUserSide, fTiming.idle - quiet);
		return false;
	}
	if (which == kPeerSide) {
		fPeerTimer.reset();
		if (!fPeerTyping)
			return false;
		bigtime_t quiet = now - fPeerSeen;
		if (quiet >= fTiming.peerTimeout)
			return _PeerStopped();
		fPeerTimer = _Arm(kPeerSide, fTiming.peerTimeout - quiet);
	}
	return false;
}


void
TypingNotice::_Stop()
{
	fUserTimer.reset();
	if (!fTelling)
		return;
	fTelling = false;
	if (fTell)
		fTell(0);
}


bool
TypingNotice::_PeerStopped()
{
	fPeerTimer.reset();
	bool changed = fPeerTyping;
	fPeerTyping = false;
	return changed;
}


std::unique_ptr<BMessageRunner>
TypingNotice::_Arm(int32 which, bigtime_t delay)
{
	BMessage timer(TYPING_TIMER);
	timer.AddInt32("which", which);
	// Fires once, and no sooner than 1000 microseconds even for a tiny remainder.
	return std::make_unique<BMessageRunner>(fWindow, timer, std::max<bigtime_t>(delay, 1000),
		1);
}
