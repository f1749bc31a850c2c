#pragma once

// SettingsLock: one OwlTalk at a time on one settings folder. The program
// holds an exclusive lock (flock) on the file "OwlTalk/Lock" of the user
// settings folder for as long as it runs; the kernel lets go of it when the
// process ends, however it ends, so a crash leaves nothing to clean up. The
// file holds the process id of the holder, for telling the user who it is.
//
// This guards the settings themselves: a second start normally hands over
// to the running OwlTalk through the runtime folder (BRoster), but where
// that folder cannot be used (another user's, a link) or differs (another
// XDG_RUNTIME_DIR), two programs on the same settings would each write
// them at quit, the later over the earlier.
//
// Made and held by the entry point, on its thread; not thread-safe.

#include <String.h>
#include <SupportDefs.h>

#include <sys/types.h>

class SettingsLock {
public:
	SettingsLock() = default;
	~SettingsLock();

	SettingsLock(const SettingsLock&) = delete;
	SettingsLock& operator=(const SettingsLock&) = delete;

	// Takes the lock, waiting at most `timeout` for a holder that is ending.
	// B_OK: held from now on. B_BUSY: another process holds it (its id in
	// `holder` when known, else -1). Anything else: the lock file cannot be
	// made or opened (a read-only settings folder); nothing is held then.
	status_t Acquire(bigtime_t timeout, pid_t* holder = nullptr);
	void Release();
	bool IsHeld() const { return fDescriptor >= 0; }

	// The settings folder ("OwlTalk" in the user settings folder).
	static status_t GetFolder(BString* folder);

private:
	int fDescriptor = -1;
};
