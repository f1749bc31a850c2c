#pragma once

// TrayWindow: the 16 x 16 window of one tray item. It holds the replicant's
// view (inside a plain parent view, the "tray", whose colour the view
// paints its background with), pulses it, and shows it one of two ways:
//
// - as a StatusNotifierItem (DisplayStatusItem): the window is offscreen,
//   its frames become the item's icon, and the tray's clicks come back as
//   kTrayClick messages, replayed to the view as a press and a release (so
//   the view's pop-up menu opens where the tray asked); a view that is a
//   BDeskbarMenuSource also has its menu described to the item after
//   every message the window handles, and a choice in the tray's own menu
//   comes back as kTrayMenuChosen, carried out by the view; a view that
//   asks for attention (unread messages) makes the item's status
//   NeedsAttention;
// - where no tray watcher exists: as a small borderless window that stays
//   above the others near the screen's bottom-right corner, taking real
//   clicks itself.
//
// Runs on its own thread like every window; the host makes it, and when the
// item is removed closes the menus it opened (its thread may be waiting in
// the view's pop-up menu, for a person) and posts it kTrayRemove, on which
// it quits (deleting the window and the view). The host never waits for it.

#include <Window.h>

#include <DisplayStatusItem.h>

#include <vector>

class TrayWindow : public BWindow {
public:
	// Messages the window gets from its status item.
	enum : uint32 {
		kTrayClick = '_TCk',     // "buttons" int32, "x", "y" int32 (screen)
		kTrayShown = '_TSh',     // the desktop's tray shows the item
		kTrayHidden = '_THd',    // no tray: show the window itself
		kTrayRemove = '_TRm',    // from the host: the item goes
		kTrayMenuChosen = '_TMc',  // "index" int32 of the menu of "revision" int32
	};

	// The colour of the tray behind the view in the fallback window.
	static constexpr rgb_color kTrayColor = {0xd8, 0xd8, 0xd8, 0xff};
	// Behind the view while it is the desktop tray's icon: exported as
	// transparent. A colour the pictures do not use (the tests check), and
	// a middle grey, so that the edges blended with it suit light and dark
	// panels alike.
	static constexpr rgb_color kIconKeyColor = {0x80, 0x80, 0x7f, 0xff};
	// Room between the fallback window and the screen's corner.
	static constexpr float kCornerMargin = 4;

	// `view` becomes the window's. `itemName` names the status item.
	TrayWindow(BView* view, const char* itemName);
	~TrayWindow() override;

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	bool QuitRequested() override;

	BView* ItemView() const { return fView; }
	// Whether the window shows itself (no tray watcher).
	bool IsFallback() const { return !(Flags() & B_OFFSCREEN_WINDOW); }
	// Where the fallback window goes on a screen of that frame.
	static BPoint CornerFor(BRect screen);

private:
	void _Click(uint32 buttons, BPoint screenWhere);
	void _UpdateToolTip();
	void _SetTrayColor(rgb_color color);
	void _UpdateMenu();
	// The view's NeedsAttention, to the status item.
	void _UpdateAttention();
	void _MenuChosen(int32 index, uint32 revision);

	BView* fView;
	BView* fTray;
	display_status_item_id fStatusItem = 0;
	BString fToolTip;
	// The menu as the status item has it; its revision changes with its
	// layout.
	std::vector<display_status_menu_item> fMenu;
	uint32 fMenuRevision = 0;
	bool fNeedsAttention = false;
};
