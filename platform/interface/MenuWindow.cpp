#include "MenuWindow.h"

#include <AppDefs.h>
#include <Application.h>
#include <Looper.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>

#include <DisplayAccessible.h>

namespace BPrivate {

MenuWindow::MenuWindow(BRect frame, BMessenger tracker)
	:
	BWindow(frame, "menu", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
		B_POPUP_WINDOW | B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE
			| B_NOT_CLOSABLE | B_NOT_MINIMIZABLE | B_AVOID_FOCUS),
	fTracker(tracker)
{
	// Its tracker closes it (and takes its menu back first). The
	// application neither asks it nor quits it: that would delete the menu,
	// which belongs to the menu bar or to the caller of BPopUpMenu::Go.
	BPrivate::UnregisterWindow(this);
}

MenuWindow::~MenuWindow() = default;

bool MenuWindow::QuitRequested()
{
	return true;
}

void MenuWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	uint32 forward = 0;
	switch (message->what) {
		case B_MOUSE_MOVED:
			forward = kMenuMouseMoved;
			break;
		case B_MOUSE_DOWN:
			forward = kMenuMouseDown;
			break;
		case B_MOUSE_UP:
			forward = kMenuMouseUp;
			break;
		case B_KEY_DOWN:
			forward = kMenuKeyDown;
			break;
		case B_POPUP_DISMISSED:
			forward = kMenuDismissed;
			break;
		case B_MOUSE_WHEEL_CHANGED:
		case B_KEY_UP:
		case B_MODIFIERS_CHANGED:
			return;
		case _ACCESSIBLE_ACTION_:
			_AccessibleAction(message);
			BWindow::DispatchMessage(message, handler);
			return;
		default:
			BWindow::DispatchMessage(message, handler);
			return;
	}

	BMessage event(forward);
	if (forward == kMenuKeyDown) {
		const char* bytes = nullptr;
		if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr)
			event.AddString("bytes", bytes);
		int32 rawChar = 0;
		message->FindInt32("raw_char", &rawChar);
		event.AddInt32("raw_char", rawChar);
	} else {
		BPoint screen;
		if (message->FindPoint("screen_where", &screen) != B_OK) {
			BPoint where;
			if (message->FindPoint("be:window_where", &where) != B_OK)
				message->FindPoint("where", &where);
			screen = ConvertToScreen(where);
		}
		event.AddPoint("screen_where", screen);
		int32 buttons = 0;
		message->FindInt32("buttons", &buttons);
		event.AddInt32("buttons", buttons);
		int32 clicks = 1;
		message->FindInt32("clicks", &clicks);
		event.AddInt32("clicks", clicks);
	}
	int32 modifierKeys = 0;
	message->FindInt32("modifiers", &modifierKeys);
	event.AddInt32("modifiers", modifierKeys);

	// Never wait for the tracker: it may be waiting to lock this window.
	fTracker.SendMessageNoWait(&event);
}

// A screen reader pressed one of the menu's items: the tracker chooses it,
// as a click would. Items are listed without separators (see
// BMenu::GetAccessibleNode).
void MenuWindow::_AccessibleAction(BMessage* message)
{
	int32 request = 0;
	int32 item = -1;
	message->FindInt32("request", &request);
	message->FindInt32("item", &item);
	BMenu* menu = dynamic_cast<BMenu*>(ChildAt(0));
	if (request != kAccessibleDoPress || item < 0 || menu == nullptr)
		return;
	for (int32 i = 0, shown = 0; i < menu->CountItems(); i++) {
		if (dynamic_cast<BSeparatorItem*>(menu->ItemAt(i)) != nullptr)
			continue;
		if (shown++ != item)
			continue;
		BMessage pressed(kMenuItemPressed);
		pressed.AddPointer("menu", menu);
		pressed.AddInt32("index", i);
		fTracker.SendMessageNoWait(&pressed);
		return;
	}
}

}  // namespace BPrivate
