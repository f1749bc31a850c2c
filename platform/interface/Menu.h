#pragma once

// BMenu: a list of BMenuItems laid out in a column (or a row, as a menu bar
// does). A menu is a view: while it is open it lives in a menu window of
// its own (a borderless pop-up that takes the pointer and the keyboard),
// opened beside the item that opens it, or below the menu bar item. The
// open menus of one menu bar or pop-up are tracked together, by a tracker
// thread of their own: the pointer selects items (and opens submenus),
// a release or a click on an item chooses it, arrows move through items
// and menus, Enter chooses, Escape closes, and a click outside closes
// everything. A window thread that opened a menu is never waited for.
//
// In radio mode marking one item unmarks the others. A menu whose label
// comes from its marked item renames the item that opens it (so a menu
// field shows the marked label).
//
// Ownership: the menu deletes its items (RemoveItem gives them back). A
// submenu belongs to the item that opens it. Threads: a menu is used on
// its owner's thread (the menu bar's window, the caller of Go) while it is
// closed, and on its menu window's thread while it is open.

#include <List.h>
#include <Messenger.h>
#include <View.h>

class BMenuItem;

namespace BPrivate {
class MenuTracker;
class MenuWindow;
}

enum menu_layout {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN,
	B_ITEMS_IN_MATRIX,
};

class BMenu : public BView {
public:
	BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	// A matrix menu of the given size; items are placed by AddItem(item, frame).
	BMenu(const char* name, float width, float height);
	~BMenu() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	void GetPreferredSize(float* width, float* height) override;
	void ResizeToPreferred() override;
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

	// --- Items ---------------------------------------------------------------
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	// Matrix menus only.
	bool AddItem(BMenuItem* item, BRect frame);
	// An item that opens `submenu`.
	bool AddItem(BMenu* submenu);
	bool AddItem(BMenu* submenu, int32 index);
	// `list` holds BMenuItem pointers.
	bool AddList(BList* list, int32 index);
	bool AddSeparatorItem();
	// The item is the caller's again.
	bool RemoveItem(BMenuItem* item);
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);
	// Removes the item that opens `submenu` (the submenu is the caller's).
	bool RemoveItem(BMenu* submenu);

	BMenuItem* ItemAt(int32 index) const;
	BMenu* SubmenuAt(int32 index) const;
	int32 CountItems() const { return fItems.CountItems(); }
	int32 IndexOf(BMenuItem* item) const;
	int32 IndexOf(BMenu* submenu) const;
	// Searches this menu and its submenus.
	BMenuItem* FindItem(uint32 command) const;
	BMenuItem* FindItem(const char* label) const;

	virtual status_t SetTargetForItems(BHandler* target);
	virtual status_t SetTargetForItems(BMessenger messenger);
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	virtual void SetRadioMode(bool on);
	bool IsRadioMode() const { return fRadioMode; }
	virtual void SetLabelFromMarked(bool on);
	bool IsLabelFromMarked() const { return fLabelFromMarked; }
	BMenuItem* FindMarked() const;
	int32 FindMarkedIndex() const;
	void SetTriggersEnabled(bool enabled) { fTriggersEnabled = enabled; }
	bool AreTriggersEnabled() const { return fTriggersEnabled; }
	// Labels wider than this are cut (0: no limit).
	void SetMaxContentWidth(float width);
	float MaxContentWidth() const { return fMaxContentWidth; }

	BMenu* Supermenu() const { return fSupermenu; }
	BMenuItem* Superitem() const { return fSuperitem; }
	menu_layout Layout() const { return fLayout; }
	// Lays the items out again (after a label or font change).
	void InvalidateLayout();

protected:
	// For BMenuBar: a menu that is a view of an ordinary window.
	BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
		menu_layout layout, bool resizeToFit);

	void SetItemMargins(float left, float top, float right, float bottom);
	void GetItemMargins(float* left, float* top, float* right, float* bottom) const;
	// The item under the point (menu coordinates), or null.
	BMenuItem* ItemAtPoint(BPoint point) const;
	// The highlighted item (while the menu is tracked), or -1.
	int32 SelectedIndex() const { return fSelected; }
	void SelectItem(int32 index);
	// Draws the menu's frame; the default draws nothing for rows and a line
	// round column menus.
	virtual void DrawBackground(BRect updateRect);

private:
	friend class BMenuItem;
	friend class BMenuBar;
	friend class BMenuField;
	friend class BPopUpMenu;
	friend class BPrivate::MenuTracker;
	friend class BPrivate::MenuWindow;

	void _Init(menu_layout layout, bool resizeToFit);
	bool _AddItem(BMenuItem* item, int32 index);
	void _ItemRemoved(BMenuItem* item);
	void _Layout();
	void _ItemMarked(BMenuItem* item);
	void _ItemChanged(BMenuItem* item);
	BMenu* _Root();

	BList fItems;
	BMenu* fSupermenu = nullptr;
	BMenuItem* fSuperitem = nullptr;
	menu_layout fLayout;
	float fMatrixWidth = 0.0f;
	float fMatrixHeight = 0.0f;
	float fMaxContentWidth = 0.0f;
	float fPad[4];            // left, top, right, bottom around each item's content
	float fLayoutWidth = 0.0f;
	float fLayoutHeight = 0.0f;
	int32 fSelected = -1;
	bool fLayoutValid = false;
	bool fResizeToFit;
	bool fRadioMode = false;
	bool fLabelFromMarked = false;
	bool fEnabled = true;
	bool fTriggersEnabled = true;
	// Where items without a target send their messages when this is the
	// root menu of a pop-up (set by BPopUpMenu::Go).
	BLooper* fInvokeLooper = nullptr;
};
