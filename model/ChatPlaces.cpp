/*
 * Keeps a map from contact to window rectangle in memory, backed by one flattened message on disk.
 * FrameFor, SetFrame and Save each take the lock and then call _Load, which does its work only
 * once, so none of them acts on a map that has not been loaded. SetFrame and _Load leave flags
 * behind that tell Save whether to write and whether the old file must be moved first. NextCascade
 * shares the lock but works only from the last corner and owner frame, without touching the file.
 */
#include "model/ChatPlaces.h"

#include "model/DamagedFile.h"
#include "model/Profile.h"
#include "model/ProfileFolder.h"

#include <AtomicFile.h>
#include <Autolock.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <Path.h>
#include <StatusText.h>
#include <String.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* const kFramesFileName = "ChatFrames";
// Frames beyond these are no window anybody left on a screen.
constexpr float kLargestCoordinate = 100000.0f;
constexpr float kLargestSize = 20000.0f;


// The size needs its own test: a frame from 0 to 30000 has every edge in range, yet is too wide.
// Zero width or height passes.
bool IsPlausible(const BRect& frame)
{
	for (float value : {frame.left, frame.top, frame.right, frame.bottom}) {
		if (!std::isfinite(value) || std::fabs(value) > kLargestCoordinate)
			return false;
	}
	return frame.left <= frame.right && frame.top <= frame.bottom
		&& frame.Width() <= kLargestSize && frame.Height() <= kLargestSize;
}

}	// namespace


ChatPlaces::ChatPlaces(const Profile* profile)
	:
	fProfile(profile),
	fLock("chat places")
{
}


bool
ChatPlaces::FrameFor(uint32 uin, BRect* frame)
{
	BAutolock locker(fLock);
	_Load();
	auto found = fFrames.find(uin);
	if (found == fFrames.end())
		return false;
	*frame = found->second;
	return true;
}


void
ChatPlaces::SetFrame(uint32 uin, BRect frame)
{
	if (!IsPlausible(frame))
		return;
	BAutolock locker(fLock);
	_Load();
	auto found = fFrames.find(uin);
	// An equal frame leaves fChanged alone, so closing an unmoved window causes no write.
	if (found != fFrames.end() && found->second == frame)
		return;
	fFrames[uin] = frame;
	fChanged = true;
}


status_t
ChatPlaces::Save()
{
	BAutolock locker(fLock);
	_Load();
	if (!fChanged)
		return B_OK;
	BString path;
	status_t status = _FilePath(&path);
	if (status == B_OK) {
		BPath folder;
		BPath(path.String()).GetParent(&folder);
		// Into the profile's own folder only, never through a link.
		if (!IsRealFolder(folder))
			status = B_ENTRY_NOT_FOUND;
	}
	// Must come before the write, which would replace the unreadable file. Clearing fDamaged at
	// once keeps a retry after a failed write from setting aside a second time.
	if (status == B_OK && fDamaged) {
		BString keptAs;
		status = SetAsideDamagedFile(path.String(), &keptAs);
		if (status == B_OK) {
			fDamaged = false;
			fprintf(stderr, "ChatPlaces: %s could not be read, kept as %s\n", path.String(),
				keptAs.String());
		}
	}
	if (status == B_OK) {
		BMessage frames(0);
		for (const auto& [uin, frame] : fFrames) {
			// The cast keeps all 32 bits and _Load casts back: 3000000000 is stored as -1294967296
			// and read as 3000000000.
			frames.AddInt32("uin", static_cast<int32>(uin));
			frames.AddRect("frame", frame);
		}
		// The new content replaces the old file only at Commit, so a failure before that leaves
		// the old one whole.
		BAtomicFile file(path.String(), B_OWNER_ONLY_FILE_PERMISSIONS);
		status = file.InitCheck();
		if (status == B_OK)
			status = frames.Flatten(&file);
		if (status == B_OK)
			status = file.Commit();
	}
	if (status != B_OK) {
		fprintf(stderr, "ChatPlaces::Save(): %s not written: %s\n",
			path.IsEmpty() ? kFramesFileName : path.String(), status_text(status));
		return status;
	}
	fChanged = false;
	return B_OK;
}


BPoint
ChatPlaces::NextCascade(BRect owner, BRect own, BRect screen)
{
	BAutolock locker(fLock);
	BRect placed(0, 0, own.Width(), own.Height());
	if (fHasLast && fLastOwner == owner) {
		placed.OffsetTo(fLast + BPoint(kCascadeStep, kCascadeStep));
		// With a 400 by 400 window last at (600, 400) on a screen from (0, 0) to (1000, 800), the
		// step to (624, 424) is pushed back to (600, 400), which equals fLast. Pinned on one axis
		// only, the cascade goes on along that edge.
		placed = FitOnScreen(placed, screen);
		// Pinned in the screen's corner: the cascade starts again at the
		// screen's top-left corner.
		if (placed.LeftTop() == fLast)
			placed = FitOnScreen(placed.OffsetToCopy(screen.LeftTop()), screen);
	} else {
		placed.OffsetTo(owner.left + (owner.Width() - own.Width()) / 2,
			owner.top + (owner.Height() - own.Height()) / 2);
		placed = FitOnScreen(placed, screen);
	}
	fHasLast = true;
	fLastOwner = owner;
	fLast = placed.LeftTop();
	return fLast;
}


BRect
ChatPlaces::FitOnScreen(BRect frame, BRect screen)
{
	// Cutting comes first, so that the moves below can bring both opposite edges inside.
	frame.right = frame.left + std::min(frame.Width(), screen.Width());
	frame.bottom = frame.top + std::min(frame.Height(), screen.Height());
	if (frame.right > screen.right)
		frame.OffsetBy(screen.right - frame.right, 0);
	if (frame.left < screen.left)
		frame.OffsetBy(screen.left - frame.left, 0);
	if (frame.bottom > screen.bottom)
		frame.OffsetBy(0, screen.bottom - frame.bottom);
	if (frame.top < screen.top)
		frame.OffsetBy(0, screen.top - frame.top);
	return frame;
}


void
ChatPlaces::_Load()
{
	if (fLoaded)
		return;
	fLoaded = true;
	BString path;
	if (_FilePath(&path) != B_OK)
		return;
	// The link itself is looked at here, so a dangling link counts as unreadable, not as missing.
	BEntry entry(path.String(), false);
	if (!entry.Exists())
		return;

	BMessage frames;
	status_t status;
	{
		// Only a regular file (links followed): a fifo would block.
		BEntry target(path.String(), true);
		BFile file;
		if (!target.IsFile())
			status = target.IsDirectory() ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
		else if ((status = file.SetTo(&target, B_READ_ONLY)) == B_OK)
			status = frames.Unflatten(&file);
	}
	if (status != B_OK) {
		fDamaged = true;
		fprintf(stderr, "ChatPlaces: %s could not be read whole: %s\n", path.String(),
			status_text(status));
		return;
	}
	int32 uin = 0;
	BRect frame;
	// Stops at the first index lacking either half of a pair; an implausible frame is skipped
	// alone.
	for (int32 index = 0; frames.FindInt32("uin", index, &uin) == B_OK
			&& frames.FindRect("frame", index, &frame) == B_OK; index++) {
		if (IsPlausible(frame))
			fFrames[static_cast<uint32>(uin)] = frame;
	}
}


status_t
ChatPlaces::_FilePath(BString* path) const
{
	if (fProfile == nullptr)
		return B_NO_INIT;
	BString name(fProfile->GetProfileName());
	BPath folder;
	status_t status = GetProfileFolder(&name, &folder);
	if (status != B_OK)
		return status;
	*path = BPath(folder.Path(), kFramesFileName).Path();
	return B_OK;
}
