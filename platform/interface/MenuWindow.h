#pragma once

// BPrivate::MenuWindow: the borderless pop-up window one open menu lives
// in. It draws the menu like any window draws its views, but hands all of
// its input (pointer, keys, the dismissal of the pop-up) to the menu
// tracker as messages with screen coordinates, without ever waiting for the
// tracker. Made, filled and closed by the tracker; deletes itself when it
// quits, after the tracker has taken its menu back. Not among the
// application's windows (the application never quits it: its tracker
// does).

#include <Messenger.h>
#include <Window.h>

namespace BPrivate {

// What a menu window tells its tracker: "screen_where" (BPoint), "buttons"
// and "modifiers" (int32) for the pointer; "bytes" (string), "modifiers"
// and "raw_char" for keys.
enum : uint32 {
	kMenuMouseMoved = '_mmv',
	kMenuMouseDown = '_mmd',
	kMenuMouseUp = '_mmu',
	kMenuKeyDown = '_mkd',
	kMenuDismissed = '_mds',
	// A screen reader pressed an item: "menu" (pointer), "index" (int32,
	// the item's index in that menu).
	kMenuItemPressed = '_mip',
};

class MenuWindow : public BWindow {
public:
	MenuWindow(BRect frame, BMessenger tracker);
	~MenuWindow() override;

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	bool QuitRequested() override;

private:
	void _AccessibleAction(BMessage* message);

	BMessenger fTracker;
};

}  // namespace BPrivate
