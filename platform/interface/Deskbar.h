#pragma once

// BDeskbar: the application's side of the tray. The tray itself is another
// program, the tray host, which shows each item's 16 x 16 view on the
// desktop's tray (or in a small window of its own where there is none);
// BDeskbar asks it by messages and waits for each answer (a few seconds at
// most). AddItem starts the host through the roster when it does not run.
//
// Needs a BApplication in this process: the answers come back through the
// process's socket (without one every call fails with B_NO_INIT at once),
// to a looper made for each call, so any thread may ask, the application's
// own included. HasItem and RemoveItem never start the host.

#include <SupportDefs.h>

struct entry_ref;

class BDeskbar {
public:
	BDeskbar();
	~BDeskbar();

	// True while the tray host runs.
	bool IsRunning() const;

	// Whether the tray holds a view of that name. False when no host runs.
	bool HasItem(const char* name) const;

	// Loads the replicant installed with the program `addOn` (which must be
	// this process's own executable: the host accepts no other) and adds
	// the view its instantiate_deskbar_item() makes. B_FILE_EXISTS when a
	// view of that name is there already; B_ENTRY_NOT_FOUND or B_ERROR when
	// the replicant cannot be loaded; B_LAUNCH_FAILED / B_TIMED_OUT when the
	// host could not be reached. `id` (may be null) gets the item's number.
	status_t AddItem(entry_ref* addOn, int32* id = nullptr);

	// Removes the view of that name. B_NAME_NOT_FOUND when there is none.
	status_t RemoveItem(const char* name);
};
