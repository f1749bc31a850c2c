#include "ui/main/GaduListView.h"

#include <DisplayAccessible.h>

#include "catalogue/Messages.h"
#include "ui/main/GaduListItem.h"
#include "ui/main/MainWindow.h"

#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <PopUpMenu.h>
#include <Window.h>

#include <memory>

GaduListView::GaduListView(const MainWindow* window, BRect frame, const char* name)
	:
	BListView(frame, name, B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL,
		B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS | B_FULL_UPDATE_ON_RESIZE),
	fWindow(window)
{
}

GaduListView::~GaduListView()
{
	fWindow = nullptr;
}

void GaduListView::MouseDown(BPoint where)
{
	// The press selects the row under the pointer (and a double click
	// invokes it) first.
	BListView::MouseDown(where);

	// The buttons the press itself carried: reading the pointer now would
	// miss a quick click whose release is already on its way.
	BPoint pointer;
	uint32 buttons = 0;
	GetMouse(&pointer, &buttons, true);
	if ((buttons & B_SECONDARY_MOUSE_BUTTON) == 0)
		return;

	_ShowRowMenu(ConvertToScreen(pointer), IndexOf(where));
}

void GaduListView::KeyDown(const char* bytes, int32 numBytes)
{
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	if (numBytes == 1 && bytes[0] == B_FUNCTION_KEY && message != nullptr) {
		int32 key = message->GetInt32("key", 0);
		uint32 modifierKeys = static_cast<uint32>(message->GetInt32("modifiers", 0));
		bool shiftF10 = key == B_F10_KEY
			&& (modifierKeys & (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY)) == B_SHIFT_KEY;
		int32 selected = CurrentSelection();
		if ((shiftF10 || key == B_CONTEXT_MENU_KEY) && selected >= 0) {
			ScrollToSelection();
			BRect row = ItemFrame(selected);
			_ShowRowMenu(ConvertToScreen(BPoint(row.left + 20, row.bottom)), selected);
			return;
		}
	}
	// Delete asks to delete the selected contact.
	if (numBytes == 1 && bytes[0] == B_DELETE && CurrentSelection() >= 0 && fWindow != nullptr) {
		if (auto* row = dynamic_cast<GaduListItem*>(ItemAt(CurrentSelection()))) {
			BMessage remove(DELETE_CONTACT);
			remove.AddInt32("uin", static_cast<int32>(row->UIN()));
			Window()->PostMessage(&remove);
			return;
		}
	}
	// Typing finds contacts: printable text goes into the filter, unless a
	// shortcut key is held.
	uint32 modifierKeys = message != nullptr
		? static_cast<uint32>(message->GetInt32("modifiers", 0)) : 0;
	bool shortcut = (modifierKeys & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) != 0;
	unsigned char first = static_cast<unsigned char>(bytes[0]);
	if (!shortcut && numBytes > 0 && first >= 0x20 && first != B_DELETE) {
		BString filter(fFilter);
		filter.Append(bytes, numBytes);
		SetFilter(filter.String());
		return;
	}
	if (numBytes == 1 && first == B_BACKSPACE && fFilter.Length() > 0) {
		// The whole last character, not its last byte.
		int32 end = fFilter.Length() - 1;
		while (end > 0 && (static_cast<unsigned char>(fFilter[end]) & 0xc0) == 0x80)
			end--;
		BString filter(fFilter);
		filter.Truncate(end);
		SetFilter(filter.String());
		return;
	}
	if (numBytes == 1 && first == B_ESCAPE && fFilter.Length() > 0) {
		SetFilter("");
		return;
	}
	BListView::KeyDown(bytes, numBytes);
}

void GaduListView::SetFilter(const char* filter)
{
	if (fFilter == filter)
		return;
	fFilter = filter;
	if (Window() != nullptr)
		Window()->PostMessage(kFilterChanged);
}

void GaduListView::_ShowRowMenu(BPoint screenWhere, int32 index)
{
	// The window goes on serving its messages while the menu is open, and
	// a rebuild may move or reselect rows: the choice names the contact
	// of the row it was opened on.
	auto* edit = new BMessage(BUDDY_EDIT);
	auto* row = dynamic_cast<GaduListItem*>(ItemAt(index));
	if (row != nullptr)
		edit->AddInt32("uin", static_cast<int32>(row->UIN()));
	auto* history = new BMessage(OPEN_HISTORY);
	history->AddInt32("uin", edit->GetInt32("uin", 0));
	// Named after the contact, as a screen reader announces it.
	auto menu = std::make_unique<BPopUpMenu>(row != nullptr ? row->Display() : "menu", true,
		true, B_ITEMS_IN_COLUMN);
	menu->AddItem(new BMenuItem("Edit", edit));
	menu->AddItem(new BMenuItem("History…", history));
	if (row != nullptr) {
		// The window asks before it deletes.
		auto* remove = new BMessage(DELETE_CONTACT);
		remove->AddInt32("uin", static_cast<int32>(row->UIN()));
		menu->AddItem(new BMenuItem("Delete…", remove));
	}
	BMenuItem* chosen = menu->Go(screenWhere, false, true, false);
	if (chosen != nullptr && chosen->Message() != nullptr && fWindow != nullptr)
		BMessenger(fWindow).SendMessage(chosen->Message());
}

bool GaduListView::GetToolTipAt(BPoint where, BString* text)
{
	auto* row = dynamic_cast<GaduListItem*>(ItemAt(IndexOf(where)));
	return row != nullptr && row->GetToolTip(Bounds().Width(), text);
}

void GaduListView::GetAccessibleNode(display_accessible_node* node) const
{
	BListView::GetAccessibleNode(node);
	node->name = "Contacts";
}
