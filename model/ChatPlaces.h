#pragma once

// ChatPlaces: where a profile's conversation windows open. It keeps the
// frame each contact's window was left with, in the file "ChatFrames"
// beside the profile's "Profile" (one flattened message: "uin" int32 and
// "frame" rect, pairwise, in the toolkit's logical units), and the cascade
// of the new windows that have no frame kept: each one a step down and to
// the right of the last, starting over where the owner's window is when it
// has moved, always on the screen.
//
// Owned by its Profile, whose name must not change while conversation
// windows are open (it names the folder). Any thread: every call holds the
// object's own lock for a short while; Save writes the file under it (a
// few hundred bytes, all at once, readable by the owner only), and only
// when a frame has changed since the last write. The file is read at the
// first call. A missing file keeps no frames; a file that cannot be read
// whole is set aside ("ChatFrames.damaged-<date>") before anything is
// written in its place, and when that fails nothing is written at all.

#include <Locker.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <map>

class BString;
class Profile;

class ChatPlaces {
public:
	// How far each new window opens from the last one.
	static constexpr float kCascadeStep = 24.0f;

	explicit ChatPlaces(const Profile* profile);

	ChatPlaces(const ChatPlaces&) = delete;
	ChatPlaces& operator=(const ChatPlaces&) = delete;

	// The frame the contact's window was left with; false when none is kept.
	bool FrameFor(uint32 uin, BRect* frame);
	// Kept from now on; written by the next Save.
	void SetFrame(uint32 uin, BRect frame);
	// Writes the file when a frame changed since it was read or written.
	// B_OK also when there was nothing to write; otherwise why it was not
	// written (the file as it was stays whole, and the frames are kept for
	// the next try).
	status_t Save();

	// The top-left corner for a new window of size `own` (only its width
	// and height count) whose owner's window is at `owner`, on `screen`.
	// The first one is centred on the owner; each next one a step from the
	// one before, while the owner stays where it was. Remembered as the
	// last one.
	BPoint NextCascade(BRect owner, BRect own, BRect screen);

	// `frame` moved and cut to lie on `screen` (the left and top edges
	// win when it is larger).
	static BRect FitOnScreen(BRect frame, BRect screen);

private:
	void _Load();
	status_t _FilePath(BString* path) const;

	const Profile* fProfile;
	BLocker fLock;
	std::map<uint32, BRect> fFrames;
	bool fLoaded = false;
	bool fChanged = false;
	// The file could not be read whole and is still in place.
	bool fDamaged = false;
	bool fHasLast = false;
	BRect fLastOwner;
	BPoint fLast;
};
