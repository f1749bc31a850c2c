#pragma once

// BMenuBar: a menu shown as a row of items at the top of a window (or as
// the field of a BMenuField). A click on an item opens its submenu below it
// and tracks the menus from there (see BMenu); moving to another item of
// the bar opens that one's menu instead. The bar follows the window's width
// and, when it resizes to fit, takes the height of its items. A chosen item
// is invoked on the bar's window thread.
//
// Threads: the window's thread. The tracker reaches the bar only by
// messages.

#include <Menu.h>

class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name,
		uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	~BMenuBar() override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void MouseDown(BPoint where) override;
	void MessageReceived(BMessage* message) override;

	bool IsTracking() const { return fTracking; }

protected:
	// Opens the submenu of item `index` (the keyboard picks its first item).
	void StartTracking(int32 index, BPoint screenWhere, bool byKeyboard);
	void DrawBackground(BRect updateRect) override;

private:
	friend class BWindow;   // F10 and Alt+letter open the bar's menus

	bool _Contains(BMenu* menu, BMenuItem* item) const;

	bool fTracking = false;
};
