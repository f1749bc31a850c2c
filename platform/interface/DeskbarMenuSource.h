#pragma once

// BDeskbarMenuSource: what a tray replicant view offers besides its pop-up
// menu. A view that also derives from it lets the tray host describe the
// menu to the desktop's tray (whose own menu the desktop reaches by
// keyboard too) and carry out a choice made there, and tell the tray when
// the item asks for attention.
//
// The host calls these on the thread of the window that holds the view,
// with the window locked; the menu stays the view's.

class BMenu;
class BMenuItem;

class BDeskbarMenuSource {
public:
	virtual ~BDeskbarMenuSource();

	// The menu the view's secondary button would open now.
	virtual BMenu* DeskbarMenu() = 0;
	// Whether `item` is one of a group of choices of which the marked one
	// is in force (shown as a radio item). None by default.
	virtual bool IsDeskbarMenuChoice(const BMenuItem* item) const;
	// `item` of DeskbarMenu() was chosen: does what choosing it in the
	// pop-up menu does.
	virtual void DeskbarMenuItemChosen(BMenuItem* item) = 0;
	// Whether the item asks for the user's attention now (unread
	// messages): the desktop's tray shows it so. No by default.
	virtual bool NeedsAttention() const;
};
