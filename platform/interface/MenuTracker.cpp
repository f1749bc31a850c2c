/*
 * Follows the pointer and the keyboard through a chain of open menus, on a looper of its own.
 * StartPopUp and StartFromBar set up a tracker, queue its opening message and run it; input then
 * arrives as messages. fLevels is the chain, deepest menu last, each level with its items' places
 * in screen coordinates; for a bar, level 0 is the bar itself and has no window. A running tracker
 * ends through _Finish, which closes the windows, hands over the choice and quits. A registry
 * under one lock lets tests wait for menus and lets a looper's menus be closed.
 */
#include "MenuTracker.h"

#include <Application.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <Screen.h>
#include <Window.h>
#include <WindowTesting.h>

#include <DisplayServer.h>
#include <RemoteTransport.h>

#include "MenuWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <cstring>
#include <set>
#include <vector>

namespace {

enum : uint32 {
	// A tracker's first message, posted to itself. It carries the place of a pop-up, or the index
	// of a bar's item and whether the keyboard opened it.
	kTrackerOpen = '_mop',
};

// What tests wait for: the windows open menus are shown in, and how many
// trackers run.
std::mutex sRegistryLock;
std::condition_variable sRegistryChanged;
std::map<BMenu*, BWindow*> sOpenMenus;
// Raised by the constructor and lowered by _Finish. The destructor does not lower it, so a start
// that fails must do so before it deletes the tracker.
int32 sTrackers = 0;

// The running trackers by the looper (token) whose menu they follow, and
// the loopers whose menus are closed for good (CloseMenusOf; tokens are
// never used again). Guarded by sRegistryLock.
struct OwnedTracker {
	const BPrivate::MenuTracker* tracker;
	BMessenger messenger;
	int32 owner;
};
std::vector<OwnedTracker> sOwnedTrackers;
std::set<int32> sClosedOwners;

int32 LooperToken(const BLooper* looper)
{
	return looper != nullptr ? BPrivate::identity_of(BMessenger(looper)).looperToken : -1;
}

void RegisterTracker(int32 delta)
{
	std::lock_guard<std::mutex> locker(sRegistryLock);
	sTrackers += delta;
	sRegistryChanged.notify_all();
}

void RegisterMenu(BMenu* menu, BWindow* window)
{
	std::lock_guard<std::mutex> locker(sRegistryLock);
	if (window != nullptr)
		sOpenMenus[menu] = window;
	else
		sOpenMenus.erase(menu);
	sRegistryChanged.notify_all();
}

}  // namespace

// Waits in two steps under one deadline: first for the tracker to register the menu, then for its
// window to be idle. If registering takes 3 of 10 seconds, the second step gets the other 7; max
// keeps that time above zero when the deadline has passed.
BWindow* MenuTesting::WaitForMenuWindow(BMenu* menu, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	BWindow* window = nullptr;
	{
		std::unique_lock<std::mutex> locker(sRegistryLock);
		sRegistryChanged.wait_for(locker, std::chrono::microseconds(timeout), [&] {
			auto found = sOpenMenus.find(menu);
			window = found != sOpenMenus.end() ? found->second : nullptr;
			return window != nullptr;
		});
	}
	// Shown means on the display, holding the pointer and the keyboard.
	if (window != nullptr
		&& WindowTesting::WaitForIdle(window, std::max<bigtime_t>(deadline - system_time(), 1))
			!= B_OK) {
		return nullptr;
	}
	return window;
}

BWindow* MenuTesting::WaitForMenuWindow(const char* menuName, BMenu** menu,
	bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	BMenu* found = nullptr;
	{
		std::unique_lock<std::mutex> locker(sRegistryLock);
		sRegistryChanged.wait_for(locker, std::chrono::microseconds(timeout), [&] {
			for (const auto& [open, window] : sOpenMenus) {
				if (window != nullptr && open->Name() != nullptr && menuName != nullptr
					&& strcmp(open->Name(), menuName) == 0) {
					found = open;
					return true;
				}
			}
			return false;
		});
	}
	if (menu != nullptr)
		*menu = found;
	if (found == nullptr)
		return nullptr;
	return WaitForMenuWindow(found, std::max<bigtime_t>(deadline - system_time(), 1));
}

status_t MenuTesting::WaitForMenuClosed(BMenu* menu, bigtime_t timeout)
{
	std::unique_lock<std::mutex> locker(sRegistryLock);
	bool closed = sRegistryChanged.wait_for(locker, std::chrono::microseconds(timeout),
		[&] { return sOpenMenus.find(menu) == sOpenMenus.end(); });
	if (closed) {
		// Until the display has hidden the window, it keeps the keyboard.
		locker.unlock();
		WindowTesting::SyncDisplay(timeout);
	}
	return closed ? B_OK : B_TIMED_OUT;
}

status_t MenuTesting::WaitForTrackingEnd(bigtime_t timeout)
{
	std::unique_lock<std::mutex> locker(sRegistryLock);
	bool ended = sRegistryChanged.wait_for(locker, std::chrono::microseconds(timeout),
		[] { return sTrackers == 0; });
	return ended ? B_OK : B_TIMED_OUT;
}

bool MenuTesting::IsTracking()
{
	std::lock_guard<std::mutex> locker(sRegistryLock);
	return sTrackers > 0;
}

namespace BPrivate {

MenuTracker::MenuTracker()
	:
	BLooper("menu tracker")
{
	RegisterTracker(1);
}

MenuTracker::~MenuTracker()
{
	BPrivate::ForgetWhenQuitting(this);
	std::lock_guard<std::mutex> locker(sRegistryLock);
	sOwnedTrackers.erase(std::remove_if(sOwnedTrackers.begin(), sOwnedTrackers.end(),
		[this](const OwnedTracker& owned) { return owned.tracker == this; }),
		sOwnedTrackers.end());
}

// Ties the tracker to the looper whose end closes its menus; without a looper there is nothing to
// tie. The test and the entry share one lock with CloseMenusOf, so a tracker is either listed in
// time to be told to quit, or finds its owner closed and gets false.
bool MenuTracker::_SetOwner(const BLooper* owner)
{
	int32 token = LooperToken(owner);
	if (token < 0)
		return true;
	BMessenger messenger(this);
	std::lock_guard<std::mutex> locker(sRegistryLock);
	if (sClosedOwners.count(token) != 0)
		return false;
	sOwnedTrackers.push_back(OwnedTracker{this, messenger, token});
	return true;
}

void MenuTracker::CloseMenusOf(const BLooper* owner)
{
	int32 token = LooperToken(owner);
	if (token < 0)
		return;
	std::vector<BMessenger> trackers;
	{
		std::lock_guard<std::mutex> locker(sRegistryLock);
		sClosedOwners.insert(token);
		for (const OwnedTracker& owned : sOwnedTrackers) {
			if (owned.owner == token)
				trackers.push_back(owned.messenger);
		}
	}
	// Sent after the lock is released, because a tracker that ends needs the same lock to take
	// itself off the registry.
	for (BMessenger& tracker : trackers) {
		BMessage quit(B_QUIT_REQUESTED);
		tracker.SendMessageNoWait(&quit);
	}
}

bool MenuTracker::QuitRequested()
{
	// Ends the loop itself (_Finish quits on this thread).
	_Finish(nullptr);
	return false;
}

status_t MenuTracker::StartPopUp(BPopUpMenu* menu, BPoint where, const PopUpOptions& options,
	BMessenger* trackerMessenger)
{
	if (menu == nullptr || menu->Window() != nullptr)
		return B_BAD_VALUE;
	MenuTracker* tracker = new MenuTracker();
	// The caller's looper: the menu goes when that one is told to.
	if (!BPrivate::CloseWhenQuitting(tracker)
		|| !tracker->_SetOwner(BLooper::LooperForThread(find_thread(nullptr)))) {
		// The application is quitting, or the caller's menus are closed:
		// nobody is asked any more.
		RegisterTracker(-1);
		delete tracker;
		return B_NOT_ALLOWED;
	}
	tracker->fPopUp = menu;
	tracker->fOptions = options;
	display_pointer pointer = {};
	bool held = false;
	if (DisplayServer::GetPointer(0, &pointer) == kDisplayOK) {
		tracker->fOpenPoint = BPoint(pointer.screenX, pointer.screenY);
		tracker->fPointer = tracker->fOpenPoint;
		tracker->fPointerKnown = true;
		// A button still down means that the press that led here has not been released. That
		// release must not choose the item that happens to open under the pointer, and unless
		// openAnyway is set it closes the menu when it comes off the items after a move.
		held = pointer.buttons != 0;
	} else
		tracker->fOpenPoint = where;
	tracker->fIgnoreFirstUp = held;
	tracker->fCloseOnFirstUp = held && !options.openAnyway;
	// Queued before the loop runs: once it runs, a quit (of the application,
	// or of the caller's menus) may end the tracker at any moment, and it
	// deletes itself.
	BMessage open(kTrackerOpen);
	open.AddPoint("where", where);
	tracker->PostMessage(&open);
	if (trackerMessenger != nullptr)
		*trackerMessenger = BMessenger(tracker);
	thread_id thread = tracker->Run();
	// The loop never ran, so nobody else will delete the tracker or lower the count.
	if (thread < 0) {
		RegisterTracker(-1);
		delete tracker;
		return thread;
	}
	return B_OK;
}

status_t MenuTracker::StartFromBar(BMenuBar* bar, int32 index, BPoint screenWhere,
	bool byKeyboard)
{
	BMenuItem* barItem = bar->ItemAt(index);
	if (barItem == nullptr || barItem->Submenu() == nullptr || bar->Window() == nullptr)
		return B_BAD_VALUE;
	MenuTracker* tracker = new MenuTracker();
	if (!BPrivate::CloseWhenQuitting(tracker) || !tracker->_SetOwner(bar->Window())) {
		RegisterTracker(-1);
		delete tracker;
		return B_NOT_ALLOWED;
	}
	tracker->fBar = bar;
	tracker->fBarMessenger = BMessenger(bar);
	tracker->fOpenPoint = screenWhere;
	tracker->fIgnoreFirstUp = !byKeyboard;
	display_pointer pointer = {};
	if (DisplayServer::GetPointer(0, &pointer) == kDisplayOK) {
		tracker->fPointer = BPoint(pointer.screenX, pointer.screenY);
		tracker->fPointerKnown = true;
	}

	// The bar stays its window's: the tracker keeps a picture of its items.
	Level level{bar, nullptr, bar->ConvertToScreen(bar->Bounds()), {}, index};
	int32 count = bar->CountItems();
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = bar->ItemAt(i);
		level.items.push_back(ItemPlace{item, item->Submenu(),
			bar->ConvertToScreen(item->Frame()), item->IsEnabled()});
	}
	tracker->fLevels.push_back(level);
	bar->SelectItem(index);

	// Queued before the loop runs, as for a pop-up.
	BMessage open(kTrackerOpen);
	open.AddInt32("index", index);
	open.AddBool("keyboard", byKeyboard);
	tracker->PostMessage(&open);
	thread_id thread = tracker->Run();
	if (thread < 0) {
		RegisterTracker(-1);
		delete tracker;
		return thread;
	}
	return B_OK;
}

void MenuTracker::MessageReceived(BMessage* message)
{
	// Input can still be queued when tracking ends; with the menus closed there is nothing it
	// could apply to.
	if (fFinished)
		return;
	BPoint where;
	message->FindPoint("screen_where", &where);
	switch (message->what) {
		case kTrackerOpen: {
			BPoint at;
			message->FindPoint("where", &at);
			int32 index = -1;
			message->FindInt32("index", &index);
			bool keyboard = false;
			message->FindBool("keyboard", &keyboard);
			_OpenFirst(at, index);
			if (keyboard && fLevels.size() > 1) {
				Level& level = fLevels.back();
				// A choice of one (the status menu) opens on the one chosen; a
				// menu whose items are only checked opens on its first.
				int32 marked = level.menu->IsRadioMode() ? level.menu->FindMarkedIndex() : -1;
				_Select(static_cast<int32>(fLevels.size()) - 1,
					marked >= 0 ? marked : _StepItem(level, -1, 1));
			}
			break;
		}
		case kMenuMouseMoved:
			_MouseMoved(where);
			break;
		case kMenuMouseDown:
			_MouseDown(where);
			break;
		case kMenuMouseUp:
			_MouseUp(where);
			break;
		case kMenuKeyDown: {
			const char* bytes = nullptr;
			if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr)
				_KeyDown(bytes);
			break;
		}
		case kMenuDismissed:
			_Finish(nullptr);
			break;
		case kMenuItemPressed: {
			void* menu = nullptr;
			int32 index = -1;
			message->FindPointer("menu", &menu);
			message->FindInt32("index", &index);
			_ItemPressed(static_cast<const BMenu*>(menu), index);
			break;
		}
		default:
			BLooper::MessageReceived(message);
			break;
	}
}

void MenuTracker::_OpenFirst(BPoint where, int32 barIndex)
{
	if (fBar != nullptr) {
		_OpenSubmenu(0, barIndex, false);
		// Only the bar's level is there when the submenu did not open; ending at once tells the
		// bar to leave tracking.
		if (fLevels.size() < 2)
			_Finish(nullptr);
		return;
	}
	_OpenMenu(fPopUp, where, nullptr, BRect());
}

// Shows the menu as a new deepest level, near the wanted point but kept on the screen. The parent
// is null for a pop-up; a parent without a window is the bar, one with a window is a column menu.
void MenuTracker::_OpenMenu(BMenu* menu, BPoint where, const Level* parent, BRect parentItem)
{
	menu->fLayoutValid = false;
	menu->_Layout();
	float width = 0.0f;
	float height = 0.0f;
	menu->GetPreferredSize(&width, &height);

	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	float x = where.x;
	float y = where.y;
	// On a screen ending at 1919, a menu 200 wide wanted at 1800 would reach 2000, so it goes to
	// 1719. Beside a column menu whose left edge is 1600 it goes to 1400 instead, so that it does
	// not cover its parent.
	if (x + width > screen.right) {
		if (parent != nullptr && parent->window != nullptr)
			x = parent->frame.left - width;   // to the left of a column menu
		else
			x = screen.right - width;
	}
	if (y + height > screen.bottom) {
		if (parent != nullptr && parent->window == nullptr)
			y = parentItem.top - height - 1;  // above the bar
		else
			y = screen.bottom - height;
	}
	// Done last, so that a menu larger than the screen keeps its top left corner visible: 1200
	// high on 0 to 1079 gives y = -121, which becomes 0.
	x = std::max(x, screen.left);
	y = std::max(y, screen.top);
	x = floorf(x);
	y = floorf(y);

	BRect frame(x, y, x + width, y + height);
	MenuWindow* window = new MenuWindow(frame, BMessenger(this));
	// A screen reader names the open menu by it: a menu field's menu by the
	// field's label, others by their name (a menu bar's by its item's label).
	auto* field = fBar != nullptr && parent != nullptr && parent->window == nullptr
		? dynamic_cast<BMenuField*>(fBar->Parent()) : nullptr;
	if (field != nullptr && field->Label() != nullptr && field->Label()[0] != '\0')
		window->SetTitle(field->Label());
	else if (menu->Name() != nullptr)
		window->SetTitle(menu->Name());
	menu->MoveTo(0, 0);
	menu->ResizeTo(width, height);
	menu->fSelected = -1;
	window->AddChild(menu);

	Level level{menu, window, frame, {}, -1};
	int32 count = menu->CountItems();
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = menu->ItemAt(i);
		// Item frames are in menu coordinates. The menu sits at 0, 0 in its window, so adding the
		// window's place gives the screen coordinates that _Find compares with.
		level.items.push_back(ItemPlace{item, item->Submenu(),
			item->Frame().OffsetByCopy(x, y), item->IsEnabled()});
	}
	fLevels.push_back(level);
	window->Show();
	RegisterMenu(menu, window);
}

// Opens below an item of the bar, or to the right of an item in a column. An index outside the
// level, a disabled item or one without a submenu opens nothing.
void MenuTracker::_OpenSubmenu(int32 levelIndex, int32 index, bool selectFirst)
{
	const Level& level = fLevels[levelIndex];
	if (index < 0 || index >= static_cast<int32>(level.items.size()))
		return;
	const ItemPlace& place = level.items[index];
	if (place.submenu == nullptr || !place.enabled)
		return;
	BPoint where;
	if (level.window == nullptr)
		where = BPoint(place.frame.left, level.frame.bottom + 1);
	else
		where = BPoint(level.frame.right, place.frame.top - 1);
	Level parent = level;   // _OpenMenu grows fLevels
	_OpenMenu(place.submenu, where, &parent, place.frame);
	if (selectFirst) {
		Level& opened = fLevels.back();
		_Select(static_cast<int32>(fLevels.size()) - 1, _StepItem(opened, -1, 1));
	}
}

void MenuTracker::_CloseTop()
{
	if (fLevels.empty())
		return;
	Level level = fLevels.back();
	if (level.window == nullptr)
		return;
	fLevels.pop_back();
	if (level.window->Lock()) {
		level.window->Hide();
		// The menu belongs to its item or to the pop-up's owner, so it must be out of the window
		// before that quits and deletes its children.
		level.window->RemoveChild(level.menu);
		level.menu->fSelected = -1;
		level.window->Unlock();
	}
	RegisterMenu(level.menu, nullptr);
	// The window quits on its own thread; nobody waits for it.
	BMessage quit(B_QUIT_REQUESTED);
	level.window->PostMessageNoWait(&quit);
}

// Leaves levelIndex as the deepest level; 0 closes all menus of a bar. The index must not be
// negative there, as _CloseTop keeps the bar's level and the loop would not end.
void MenuTracker::_CloseAbove(int32 levelIndex)
{
	while (static_cast<int32>(fLevels.size()) > levelIndex + 1)
		_CloseTop();
}

// The tracker's own record changes first, then what is shown: a menu in a tracker's window is
// changed under that window's lock, the bar by a message, since it lives on another window's
// thread.
void MenuTracker::_Select(int32 levelIndex, int32 index)
{
	Level& level = fLevels[levelIndex];
	if (level.selected == index)
		return;
	level.selected = index;
	if (level.window != nullptr) {
		if (level.window->Lock()) {
			level.menu->SelectItem(index);
			level.window->Unlock();
		}
	} else {
		BMessage select(kMenuBarSelect);
		select.AddInt32("index", index);
		fBarMessenger.SendMessageNoWait(&select);
	}
}

// Searches from the deepest level up, because a submenu can lie over its parent. An index of -1
// with true means inside a menu but on no item; on false the outputs are not set.
bool MenuTracker::_Find(BPoint screen, int32* levelIndex, int32* index) const
{
	for (int32 i = static_cast<int32>(fLevels.size()) - 1; i >= 0; i--) {
		const Level& level = fLevels[i];
		if (!level.frame.Contains(screen))
			continue;
		*levelIndex = i;
		*index = -1;
		for (size_t j = 0; j < level.items.size(); j++) {
			if (level.items[j].frame.Contains(screen)) {
				*index = static_cast<int32>(j);
				break;
			}
		}
		return true;
	}
	return false;
}

// Makes the item under the pointer the current one: menus deeper than its level close, and its
// submenu, if it has one, opens. In a column an index of -1 or a disabled item clears the
// highlight; on the bar it changes nothing.
void MenuTracker::_Hover(int32 levelIndex, int32 index)
{
	Level& level = fLevels[levelIndex];
	if (level.window == nullptr) {
		// Over the menu bar: another item's menu replaces the open one.
		if (index < 0 || index == level.selected)
			return;
		const ItemPlace& place = level.items[index];
		if (!place.enabled || place.submenu == nullptr)
			return;
		_CloseAbove(0);
		_Select(0, index);
		_OpenSubmenu(0, index, false);
		return;
	}
	if (index >= 0 && index == level.selected
		&& levelIndex + 1 < static_cast<int32>(fLevels.size()))
		return;   // its submenu is already open
	_CloseAbove(levelIndex);
	if (index < 0 || !level.items[index].enabled) {
		_Select(levelIndex, -1);
		return;
	}
	_Select(levelIndex, index);
	if (level.items[index].submenu != nullptr)
		_OpenSubmenu(levelIndex, index, false);
}

void MenuTracker::_MouseMoved(BPoint where)
{
	// A report without a change of place is dropped; otherwise a resting pointer would take back a
	// selection made with the keys.
	if (fPointerKnown && where == fPointer)
		return;
	fPointer = where;
	fPointerKnown = true;
	// More than 2 units from the opening point on either axis counts as a real move: from 100, 100
	// a jitter to 102, 98 does not, 103, 100 does.
	if (fabsf(where.x - fOpenPoint.x) > 2 || fabsf(where.y - fOpenPoint.y) > 2)
		fMoved = true;
	int32 levelIndex;
	int32 index;
	if (!_Find(where, &levelIndex, &index)) {
		// Off the menus: the deepest menu highlights nothing.
		Level& last = fLevels.back();
		if (last.window != nullptr)
			_Select(static_cast<int32>(fLevels.size()) - 1, -1);
		return;
	}
	_Hover(levelIndex, index);
}

void MenuTracker::_MouseDown(BPoint where)
{
	fPointer = where;
	fPointerKnown = true;
	// A new press ends the opening gesture, so the release that follows it can choose an item even
	// without a move.
	fMoved = true;
	fReleased = true;
	int32 levelIndex;
	int32 index;
	if (!_Find(where, &levelIndex, &index)) {
		_Finish(nullptr);   // a click outside closes everything
		return;
	}
	Level& level = fLevels[levelIndex];
	if (level.window == nullptr && index == level.selected) {
		_Finish(nullptr);   // the bar item whose menu is open
		return;
	}
	_Hover(levelIndex, index);
}

void MenuTracker::_MouseUp(BPoint where)
{
	fPointer = where;
	fPointerKnown = true;
	if (fabsf(where.x - fOpenPoint.x) > 2 || fabsf(where.y - fOpenPoint.y) > 2)
		fMoved = true;
	bool first = !fReleased;
	fReleased = true;
	int32 levelIndex;
	int32 index;
	if (_Find(where, &levelIndex, &index) && fLevels[levelIndex].window != nullptr
		&& index >= 0) {
		if (first && fIgnoreFirstUp && !fMoved)
			return;   // the release of the press that opened the menu
		const ItemPlace& place = fLevels[levelIndex].items[index];
		if (place.enabled && place.submenu == nullptr)
			_Finish(place.item);
		return;
	}
	// The button was held since before the menu opened, dragged and let go off the items: the
	// gesture is given up.
	if (first && fCloseOnFirstUp && fMoved)
		_Finish(nullptr);
}

// Finds the next enabled item in the direction, wrapping at the ends: of 4 enabled items, 3 steps
// down to 0, and -1 steps up to 3. After a full round it returns from, so with no enabled item a
// selection of -1 stays -1.
int32 MenuTracker::_StepItem(const Level& level, int32 from, int32 direction) const
{
	int32 count = static_cast<int32>(level.items.size());
	if (count == 0)
		return -1;
	int32 index = from;
	for (int32 step = 0; step < count; step++) {
		index += direction;
		if (index < 0)
			index = count - 1;
		else if (index >= count)
			index = 0;
		if (level.items[index].enabled)
			return index;
	}
	return from;
}

void MenuTracker::_KeyDown(const char* bytes)
{
	int32 deepest = static_cast<int32>(fLevels.size()) - 1;
	Level& level = fLevels[deepest];
	switch (bytes[0]) {
		case B_ESCAPE:
			if (deepest > _FirstMenuLevel())
				_CloseTop();
			else
				_Finish(nullptr);
			return;
		case B_UP_ARROW:
		case B_DOWN_ARROW:
			if (level.window != nullptr)
				_Select(deepest, _StepItem(level, level.selected, bytes[0] == B_UP_ARROW ? -1 : 1));
			return;
		case B_RIGHT_ARROW:
			if (level.selected >= 0 && level.items[level.selected].submenu != nullptr
				&& level.items[level.selected].enabled) {
				_OpenSubmenu(deepest, level.selected, true);
			} else if (fBar != nullptr) {
				Level& bar = fLevels[0];
				int32 next = bar.selected;
				// Looks for the next bar item that can open, wrapping round. If no other can, the
				// search comes back to the selected one and the open menu stays.
				for (size_t step = 0; step < bar.items.size(); step++) {
					next = (next + 1) % static_cast<int32>(bar.items.size());
					if (bar.items[next].enabled && bar.items[next].submenu != nullptr)
						break;
				}
				if (next != bar.selected) {
					_CloseAbove(0);
					_Select(0, next);
					_OpenSubmenu(0, next, true);
				}
			}
			return;
		case B_LEFT_ARROW:
			if (deepest > _FirstMenuLevel())
				_CloseTop();
			else if (fBar != nullptr) {
				Level& bar = fLevels[0];
				int32 count = static_cast<int32>(bar.items.size());
				int32 previous = bar.selected;
				for (int32 step = 0; step < count; step++) {
					// Adding count keeps the remainder from being negative: from 0 of 3 it gives
					// 2.
					previous = (previous - 1 + count) % count;
					if (bar.items[previous].enabled && bar.items[previous].submenu != nullptr)
						break;
				}
				if (previous != bar.selected) {
					_CloseAbove(0);
					_Select(0, previous);
					_OpenSubmenu(0, previous, true);
				}
			}
			return;
		case B_ENTER:
		case B_SPACE:
			if (level.window == nullptr || level.selected < 0)
				return;
			if (level.items[level.selected].submenu != nullptr)
				_OpenSubmenu(deepest, level.selected, true);
			else if (level.items[level.selected].enabled)
				_Finish(level.items[level.selected].item);
			return;
		default: {
			// A letter picks the next item whose label starts with it.
			if (level.window == nullptr || static_cast<uint8>(bytes[0]) < 0x20)
				return;
			int32 count = static_cast<int32>(level.items.size());
			for (int32 step = 1; step <= count; step++) {
				// Starts after the selected item and tries that one last, so the same letter
				// pressed again goes through all matches: with 5 items and 3 selected the order is
				// 4, 0, 1, 2, 3. With none selected it starts at 0.
				int32 index = (std::max<int32>(level.selected, -1) + step) % count;
				const ItemPlace& place = level.items[index];
				const char* label = place.item->Label();
				if (place.enabled && label != nullptr
					&& tolower(static_cast<uint8>(label[0])) == tolower(static_cast<uint8>(bytes[0]))) {
					_Select(deepest, index);
					break;
				}
			}
			return;
		}
	}
}

// An item pressed through its window (a screen reader's action): chosen as
// a click on it would choose it; one with a submenu opens it. The menu is
// only compared with the open ones, never followed.
void MenuTracker::_ItemPressed(const BMenu* menu, int32 index)
{
	for (int32 levelIndex = 0; levelIndex < static_cast<int32>(fLevels.size()); levelIndex++) {
		Level& level = fLevels[levelIndex];
		if (level.menu != menu || level.window == nullptr)
			continue;
		if (index < 0 || index >= static_cast<int32>(level.items.size())
			|| !level.items[index].enabled) {
			return;
		}
		_CloseAbove(levelIndex);
		_Select(levelIndex, index);
		if (level.items[index].submenu != nullptr)
			_OpenSubmenu(levelIndex, index, true);
		else
			_Finish(level.items[index].item);
		return;
	}
}

// Ends tracking once; later calls return at fFinished. The windows close first, then the choice
// goes to the bar, to a waiting caller or straight to the item, and null means that nothing was
// chosen. Quit() comes last because the tracker is gone after it.
void MenuTracker::_Finish(BMenuItem* item)
{
	if (fFinished)
		return;
	fFinished = true;
	while (!fLevels.empty() && fLevels.back().window != nullptr)
		_CloseTop();

	if (fBar != nullptr) {
		// The bar invokes the item on its own thread.
		BMessage ended(kMenuTrackingEnded);
		if (item != nullptr)
			ended.AddPointer("item", item);
		fBarMessenger.SendMessage(&ended);
	} else if (fOptions.done >= 0) {
		// Written before the semaphore is released, because the waiter may read the result as soon
		// as it wakes.
		if (fOptions.result != nullptr)
			*fOptions.result = item;
		release_sem(fOptions.done);
		BPrivate::wake_serving_wait(fOptions.waiter);
	} else {
		// Nobody waits: the choice is carried out here.
		if (item != nullptr) {
			if (fOptions.deliversMessage)
				item->Invoke();
			else if (fPopUp->IsRadioMode())
				item->SetMarked(true);
		}
		// Only after the item was used, since deleting the menu deletes its items.
		if (fOptions.autoDelete)
			delete fPopUp;
	}
	fPopUp = nullptr;
	// Lowered after the choice was handed over, so WaitForTrackingEnd does not return before that.
	RegisterTracker(-1);
	Quit();
}

}  // namespace BPrivate
