#pragma once

// BPopUpMenu: a menu that opens where it is asked to (Go) or from a menu
// field. By default it is in radio mode and takes its label from the
// marked item.
//
// Go(where, deliversMessage, openAnyway, async) opens the menu with its
// top-left at `where` (screen coordinates). Synchronous, it blocks the
// calling thread (a window's thread too: the menu has a window and a
// tracker of its own, and never waits for the caller) until the user
// chooses an item, which it returns, or closes the menu (Escape, a click
// outside), when it returns null; a chosen item is marked in radio mode
// and, with deliversMessage, invoked. Called on a looper's thread (a
// window's) inside one of its messages, the looper goes on handling its
// messages while the menu is open, and others may lock it between two of
// them; when the looper is quit meanwhile (Quit() from another thread, or
// a message handled meanwhile), tracking ends with no choice and Go
// returns null. Code after Go must expect what those messages changed. Asynchronous, it returns null at
// once and the item is invoked (with deliversMessage) when chosen; with
// SetAsyncAutoDestruct the menu deletes itself when it closes.
//
// Opened while a mouse button is held, a release without moving leaves it
// open; openAnyway also keeps it open when the button is released after
// moving off the items.

#include <Menu.h>

class BPopUpMenu : public BMenu {
public:
	BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
		menu_layout layout = B_ITEMS_IN_COLUMN);
	~BPopUpMenu() override;

	BMenuItem* Go(BPoint where, bool deliversMessage = false, bool openAnyway = false,
		bool async = false);
	BMenuItem* Go(BPoint where, bool deliversMessage, bool openAnyway, BRect clickToOpen,
		bool async = false);

	void SetAsyncAutoDestruct(bool on) { fAutoDestruct = on; }
	bool AsyncAutoDestruct() const { return fAutoDestruct; }

private:
	bool fAutoDestruct = false;
};
