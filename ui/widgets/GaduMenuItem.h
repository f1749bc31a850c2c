#pragma once

// GaduMenuItem: a menu item with an 18 x 16 icon before its label, as the
// status menus show them. Every item is 20 pixels high; the label always
// starts 25 pixels right of the item's left edge, with or without an icon.
//
// Lives on the thread of the menu's window. The icon is borrowed (its owner,
// such as the main window, deletes it); the label is the item's own copy.
// The message belongs to the item, as with any menu item.

#include <MenuItem.h>
#include <String.h>

class BBitmap;
class BMessage;


class GaduMenuItem : public BMenuItem {
public:
	// bitmap may be null: the item then draws its label alone.
	GaduMenuItem(BBitmap* bitmap, const char* label, BMessage* message);
	~GaduMenuItem() override;

	const BBitmap* Icon() const { return fIcon; }

protected:
	void GetContentSize(float* width, float* height) override;
	void DrawContent() override;

private:
	BBitmap* fIcon;
	BString fLabel;
};
