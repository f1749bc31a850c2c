#pragma once

// Test helpers for menus (the `gui` tests): waiting until a menu is shown
// in its menu window, and until every menu tracking has ended. Every wait
// has a deadline. Call from the test's thread.

#include <SupportDefs.h>

class BMenu;
class BWindow;

class MenuTesting {
public:
	static constexpr bigtime_t kDefaultTimeout = 10000000;

	// The menu window `menu` is shown in, once it is on the display (and
	// so holds the pointer and the keyboard), or null at the deadline. The window belongs to the menu's tracker: use it only
	// while the menu stays open.
	static BWindow* WaitForMenuWindow(BMenu* menu, bigtime_t timeout = kDefaultTimeout);
	// The same for the first open menu named `menuName`, for menus the test
	// cannot reach (one a view makes and opens itself); the menu is stored
	// in `menu` when that is not null.
	static BWindow* WaitForMenuWindow(const char* menuName, BMenu** menu = nullptr,
		bigtime_t timeout = kDefaultTimeout);
	// Returns once `menu` is no longer shown (B_TIMED_OUT at the deadline).
	static status_t WaitForMenuClosed(BMenu* menu, bigtime_t timeout = kDefaultTimeout);
	// Returns once no menu is being tracked (B_TIMED_OUT at the deadline).
	static status_t WaitForTrackingEnd(bigtime_t timeout = kDefaultTimeout);
	static bool IsTracking();
};
