#pragma once

// BPrivate::MenuTracker: follows the user through the open menus of one
// menu bar or pop-up. A looper of its own: the menu windows post it their
// input (pointer positions in screen coordinates, keys), and it highlights
// items, opens and closes submenu windows, and ends with the chosen item
// or none. It locks only the menu windows it made, never the window of the
// menu bar or of the caller of BPopUpMenu::Go, so neither can deadlock
// with it: the bar hears from it by posted messages, a synchronous Go by a
// semaphore. It quits (and deletes itself) when tracking ends, and ends
// tracking with no choice when the application quits (a quit never waits
// for a person); no tracking starts during a quit.

#include <Looper.h>
#include <Messenger.h>
#include <OS.h>
#include <Rect.h>

#include <vector>

class BMenu;
class BMenuBar;
class BMenuItem;
class BPopUpMenu;

namespace BPrivate {

class MenuWindow;

// What the tracker posts to a menu bar: "index" (int32) of the bar item to
// highlight; at the end, "item" (pointer, when one was chosen).
enum : uint32 {
	kMenuBarSelect = '_mbs',
	kMenuTrackingEnded = '_mte',
};

struct PopUpOptions {
	bool deliversMessage = false;
	bool openAnyway = false;
	bool autoDelete = false;
	// Synchronous: *result is set, then `done` released and `waiter` (the
	// looper waiting in Go, if any) woken.
	sem_id done = -1;
	BMenuItem** result = nullptr;
	BMessenger waiter;
};

class MenuTracker : public BLooper {
public:
	// Opens `menu` with its top-left at `where` (screen coordinates).
	// `tracker`, when given, is set to reach the tracker.
	static status_t StartPopUp(BPopUpMenu* menu, BPoint where, const PopUpOptions& options,
		BMessenger* tracker = nullptr);
	// Opens the submenu of the bar's item `index`; called on the bar's
	// window thread. `screenWhere` is the press that opened it.
	static status_t StartFromBar(BMenuBar* bar, int32 index, BPoint screenWhere,
		bool byKeyboard);

	void MessageReceived(BMessage* message) override;
	// The application is quitting: tracking ends with no choice, as if the
	// user had clicked outside, and the menu windows close.
	bool QuitRequested() override;

	// Ends, with no choice, the tracking of every menu that `owner` opened
	// (a pop-up's Go on its thread, its window's menu bar), and refuses new
	// ones from it from now on, so that a looper about to go never waits
	// in a menu for a person. Posts only; any thread.
	static void CloseMenusOf(const BLooper* owner);

private:
	struct ItemPlace {
		BMenuItem* item;
		BMenu* submenu;
		BRect frame;        // screen coordinates
		bool enabled;
	};
	struct Level {
		BMenu* menu;
		MenuWindow* window;   // null for the menu bar itself
		BRect frame;          // screen coordinates
		std::vector<ItemPlace> items;
		int32 selected;
	};

	MenuTracker();
	~MenuTracker() override;

	// Records the looper the menu is opened for (and so closed with); false
	// when that looper's menus are closed for good.
	bool _SetOwner(const BLooper* owner);

	void _OpenFirst(BPoint where, int32 barIndex);
	void _OpenMenu(BMenu* menu, BPoint where, const Level* parent, BRect parentItem);
	void _OpenSubmenu(int32 level, int32 index, bool selectFirst);
	void _CloseTop();
	void _CloseAbove(int32 level);
	void _Select(int32 level, int32 index);
	bool _Find(BPoint screen, int32* level, int32* index) const;
	void _Hover(int32 level, int32 index);
	void _MouseMoved(BPoint where);
	void _MouseDown(BPoint where);
	void _MouseUp(BPoint where);
	void _KeyDown(const char* bytes);
	void _ItemPressed(const BMenu* menu, int32 index);
	int32 _StepItem(const Level& level, int32 from, int32 direction) const;
	int32 _FirstMenuLevel() const { return fBar != nullptr ? 1 : 0; }
	void _Finish(BMenuItem* item);

	std::vector<Level> fLevels;
	BMenuBar* fBar = nullptr;
	BMessenger fBarMessenger;
	BPopUpMenu* fPopUp = nullptr;
	PopUpOptions fOptions;
	BPoint fOpenPoint;
	// Where the pointer was last seen: a report of the pointer where it
	// already was (the window system says it entered a menu window when the
	// grab moves between them) is no move and changes nothing the keyboard
	// chose.
	BPoint fPointer;
	bool fPointerKnown = false;
	bool fIgnoreFirstUp = false;
	bool fCloseOnFirstUp = false;
	bool fReleased = false;
	bool fMoved = false;
	bool fFinished = false;
};

}  // namespace BPrivate
