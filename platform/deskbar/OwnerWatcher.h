#pragma once

// OwnerWatcher: tells a looper when a watched process ends, so that an item
// goes with the application that added it, whether it quit or crashed.
//
// One thread sleeps in poll() on a pidfd per process (and a wake-up
// eventfd), so watching costs nothing while nothing ends. When a process
// ends, kOwnerEnded ("team" int32) is posted to the target. Watch and
// Forget may be called from any thread.

#include <Locker.h>
#include <Messenger.h>
#include <OS.h>

#include <map>

class OwnerWatcher {
public:
	enum : uint32 { kOwnerEnded = '_TOe' };

	explicit OwnerWatcher(BMessenger target);
	~OwnerWatcher();

	// B_OK once `team` is watched (the message comes at once when it has
	// ended already).
	status_t Watch(team_id team);
	void Forget(team_id team);

private:
	static int32 _Run(void* self);
	void _Loop();
	void _Wake();

	BMessenger fTarget;
	BLocker fLock;                   // fWatched
	std::map<team_id, int> fWatched;  // team -> pidfd
	int fWakeFd = -1;
	bool fQuitting = false;
	thread_id fThread = -1;
};
