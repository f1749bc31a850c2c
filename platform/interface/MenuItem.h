#pragma once

// BMenuItem: one entry of a BMenu: a label and a message (it is a
// BInvoker), or a submenu that opens beside it. An item can be marked (a
// check mark; in a radio-mode menu marking one unmarks the others) and
// disabled. Invoke() sends a copy of the message with "index" (int32, the
// item's place in its menu), "when" (int64) and "source" (the item) added,
// to the item's target, or, without one, to the window the menu belongs to
// (the menu bar's or menu field's window; for BPopUpMenu::Go, the looper
// that called Go).
//
// Subclasses draw something else by replacing GetContentSize (the room the
// content needs) and DrawContent (drawing it into Menu(), whose pen, font
// and high colour Draw has set: the pen on the baseline at the content's
// left).
//
// BSeparatorItem: a line between groups of items; never enabled.
//
// Ownership: a menu deletes its items; an item deletes its submenu.
// Threads: items are used on the thread of the window that shows their
// menu, or under that window's lock (the setters take it themselves while
// the menu is open).

#include <Invoker.h>
#include <Rect.h>
#include <String.h>

class BMenu;
class BMessage;

namespace BPrivate {
class MenuTracker;
}

class BMenuItem : public BInvoker {
public:
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// An item that opens `menu`; its label is the menu's name (or, for a
	// menu that takes its label from the marked item, that item's label).
	explicit BMenuItem(BMenu* menu, BMessage* message = nullptr);
	~BMenuItem() override;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.String(); }
	virtual void SetEnabled(bool enabled);
	// False also when the item's menu, or its submenu, is disabled.
	bool IsEnabled() const;
	virtual void SetMarked(bool marked);
	bool IsMarked() const { return fMarked; }
	virtual void SetShortcut(char shortcut, uint32 modifiers);
	char Shortcut(uint32* modifiers = nullptr) const;
	virtual void SetTrigger(char trigger) { fTrigger = trigger; }
	char Trigger() const { return fTrigger; }

	BMenu* Submenu() const { return fSubmenu; }
	BMenu* Menu() const { return fMenu; }
	// In the menu's coordinates.
	BRect Frame() const { return fFrame; }

	status_t Invoke(BMessage* message = nullptr) override;

protected:
	virtual void GetContentSize(float* width, float* height);
	virtual void TruncateLabel(float maxWidth, char* newLabel);
	virtual void DrawContent();
	// Background, mark, content, submenu arrow and shortcut.
	virtual void Draw();
	virtual void Highlight(bool highlighted);
	bool IsSelected() const;
	// Where the content starts (menu coordinates, the top-left).
	BPoint ContentLocation() const;

private:
	friend class BMenu;
	friend class BMenuBar;
	friend class BPrivate::MenuTracker;

	BLooper* _DefaultTarget() const;
	void _Invalidate();

	BString fLabel;
	BMenu* fSubmenu = nullptr;
	BMenu* fMenu = nullptr;
	BRect fFrame;
	BPoint fContentLocation;
	char fShortcut = 0;
	uint32 fModifiers = 0;
	char fTrigger = 0;
	bool fEnabled = true;
	bool fMarked = false;
};

class BSeparatorItem : public BMenuItem {
public:
	BSeparatorItem();
	~BSeparatorItem() override;

	void SetEnabled(bool enabled) override;

protected:
	void GetContentSize(float* width, float* height) override;
	void Draw() override;
};
