/*
 * Runs one tray item as a window and a desktop status item at once. Events of the status item
 * arrive on the display server's thread, where StatusSink turns them into messages; the window's
 * own thread handles those in MessageReceived(). Shown and hidden events switch between the
 * offscreen icon and the fallback window, and the B_OFFSCREEN_WINDOW flag is the record of which
 * one is in use. After a dispatched message the view is asked again for its text, menu and
 * attention, and only what changed goes to the status item.
 */
#include "TrayWindow.h"

#include <AppDefs.h>
#include <DeskbarMenuSource.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Screen.h>
#include <View.h>

#include <DisplayServer.h>

#include <cstdio>
#include <memory>

namespace {

constexpr uint32 kWindowFlags = B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_CLOSABLE
	| B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_AVOID_FOCUS;

// Turns the status item's events into messages for the window. Called on
// the display server's thread: it only posts.
class StatusSink : public DisplayStatusItemSink {
public:
	explicit StatusSink(BMessenger window) : fWindow(window) {}

	void StatusItemEvent(display_status_item_id, const display_status_item_event& event)
		override
	{
		BMessage message;
		switch (event.type) {
			case kStatusItemShown:
				message.what = TrayWindow::kTrayShown;
				break;
			case kStatusItemHidden:
				message.what = TrayWindow::kTrayHidden;
				break;
			// A context menu request and a secondary activation both become a press of the
			// secondary button, so the view cannot tell them apart.
			case kStatusItemActivate:
			case kStatusItemContextMenu:
			case kStatusItemSecondaryActivate:
				message.what = TrayWindow::kTrayClick;
				message.AddInt32("buttons", event.type == kStatusItemActivate
					? B_PRIMARY_MOUSE_BUTTON : B_SECONDARY_MOUSE_BUTTON);
				message.AddInt32("x", event.x);
				message.AddInt32("y", event.y);
				break;
			// For a menu choice the event's x and y carry the entry's index and the menu's
			// revision, not a place on the screen.
			case kStatusItemMenuChosen:
				message.what = TrayWindow::kTrayMenuChosen;
				message.AddInt32("index", event.x);
				message.AddInt32("revision", event.y);
				break;
			default:
				return;
		}
		fWindow.SendMessageNoWait(&message);
	}

private:
	BMessenger fWindow;
};

}  // namespace


TrayWindow::TrayWindow(BView* view, const char* itemName)
	:
	BWindow(BRect(0, 0, 15, 15), itemName, B_NO_BORDER_WINDOW_LOOK,
		B_FLOATING_ALL_WINDOW_FEEL, kWindowFlags | B_OFFSCREEN_WINDOW),
	fView(view)
{
	fTray = new BView(Bounds(), "tray", B_FOLLOW_ALL, 0);
	fTray->SetViewColor(kIconKeyColor);
	AddChild(fTray);
	fView->MoveTo(0, 0);
	fTray->AddChild(fView);
	// Read before the status item exists: fStatusItem is still 0, so this fills only fToolTip and
	// the window's title, and the SetTitle() further down hands the text to the new item.
	_UpdateToolTip();
	// The key colour is packed as 0xRRGGBB, here 0x80807f. It must stay the colour fTray paints
	// behind the view, or the background would not match what is exported as transparent.
	fStatusItem = DisplayStatusItem::Create(DisplayWindow(), itemName,
		(int64_t(kIconKeyColor.red) << 16) | (kIconKeyColor.green << 8) | kIconKeyColor.blue,
		std::make_shared<StatusSink>(BMessenger(this)));
	DisplayStatusItem::SetTitle(fStatusItem, fToolTip.String(), fToolTip.String());
	_UpdateMenu();
}


TrayWindow::~TrayWindow()
{
	DisplayStatusItem::Destroy(fStatusItem);
}


bool
TrayWindow::QuitRequested()
{
	// Only the host removes an item.
	return false;
}


BPoint
TrayWindow::CornerFor(BRect screen)
{
	// The window spans 0 to 15, so its far edge lies 15 beyond its corner. With right = 1919 the
	// corner is at 1919 - 15 - 4 = 1900 and the window ends at 1915, 4 short of the edge.
	return BPoint(screen.right - 15 - kCornerMargin, screen.bottom - 15 - kCornerMargin);
}


void
TrayWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	BWindow::DispatchMessage(message, handler);
	// The view changes its text and its menu while handling its messages.
	_UpdateToolTip();
	_UpdateMenu();
	_UpdateAttention();
}


void
TrayWindow::_UpdateAttention()
{
	BDeskbarMenuSource* source = dynamic_cast<BDeskbarMenuSource*>(fView);
	bool needsAttention = source != nullptr && source->NeedsAttention();
	if (needsAttention == fNeedsAttention)
		return;
	fNeedsAttention = needsAttention;
	if (fStatusItem != 0)
		DisplayStatusItem::SetNeedsAttention(fStatusItem, needsAttention);
}


void
TrayWindow::_UpdateMenu()
{
	BDeskbarMenuSource* source = dynamic_cast<BDeskbarMenuSource*>(fView);
	BMenu* menu = source != nullptr ? source->DeskbarMenu() : nullptr;
	std::vector<display_status_menu_item> entries;
	if (menu != nullptr) {
		for (int32 i = 0; i < menu->CountItems(); i++) {
			BMenuItem* item = menu->ItemAt(i);
			display_status_menu_item entry;
			entry.separator = dynamic_cast<BSeparatorItem*>(item) != nullptr;
			if (!entry.separator) {
				entry.label = item->Label();
				entry.enabled = item->IsEnabled();
				entry.radio = source->IsDeskbarMenuChoice(item);
				entry.marked = item->IsMarked();
			}
			entries.push_back(std::move(entry));
		}
	}
	if (entries == fMenu)
		return;
	// Another number or kind of entries is a new layout: a choice made in
	// the one before is not carried out.
	bool sameLayout = entries.size() == fMenu.size();
	for (size_t i = 0; sameLayout && i < entries.size(); i++)
		sameLayout = entries[i].separator == fMenu[i].separator;
	// The revision moves only with the layout: a new label or mark keeps it, so a choice already
	// on its way still counts, while going from 3 entries to 4 raises it and makes that choice
	// stale.
	if (!sameLayout)
		fMenuRevision++;
	fMenu = entries;
	if (fStatusItem != 0)
		DisplayStatusItem::SetMenu(fStatusItem, std::move(entries), fMenuRevision);
}


void
TrayWindow::_MenuChosen(int32 index, uint32 revision)
{
	if (revision != fMenuRevision)
		return;
	BDeskbarMenuSource* source = dynamic_cast<BDeskbarMenuSource*>(fView);
	BMenu* menu = source != nullptr ? source->DeskbarMenu() : nullptr;
	BMenuItem* item = menu != nullptr ? menu->ItemAt(index) : nullptr;
	if (item == nullptr || dynamic_cast<BSeparatorItem*>(item) != nullptr
		|| !item->IsEnabled())
		return;
	source->DeskbarMenuItemChosen(item);
}


void
TrayWindow::_UpdateToolTip()
{
	const char* text = fView->ToolTipText();
	if (fToolTip == text)
		return;
	fToolTip = text;
	SetTitle(fToolTip.String());
	if (fStatusItem != 0)
		DisplayStatusItem::SetTitle(fStatusItem, fToolTip.String(), fToolTip.String());
}


void
TrayWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kTrayShown:
			std::fprintf(stderr, "owltalk-tray: %s is in the desktop's tray\n", Name());
			// IsFallback() reads the window's flags, so a repeated event changes nothing and only
			// a real switch touches colour, look and feel.
			if (IsFallback()) {
				_SetTrayColor(kIconKeyColor);
				SetFlags(Flags() | B_OFFSCREEN_WINDOW);
				SetLook(B_NO_BORDER_WINDOW_LOOK);
				SetFeel(B_FLOATING_ALL_WINDOW_FEEL);
			}
			break;
		case kTrayHidden:
			if (!IsFallback()) {
				if (DisplayServer::PlacesWindows()) {
					std::fprintf(stderr, "owltalk-tray: showing %s in a window of its own\n",
						Name());
					BScreen screen(this);
					// Placed while still offscreen, so that it is already in its corner when the
					// flag is cleared below.
					MoveTo(CornerFor(screen.VisibleFrame().IsValid()
						? screen.VisibleFrame() : screen.Frame()));
				} else {
					// The compositor (Wayland) places windows and keeps
					// none above the others: an ordinary small window with
					// its title, wherever the compositor puts it.
					std::fprintf(stderr, "owltalk-tray: showing %s in a titled window of its own"
						" (placed by the compositor)\n", Name());
					SetLook(B_TITLED_WINDOW_LOOK);
					SetFeel(B_NORMAL_WINDOW_FEEL);
				}
				_SetTrayColor(kTrayColor);
				SetFlags(Flags() & ~B_OFFSCREEN_WINDOW);
			}
			break;
		case kTrayRemove:
			Quit();
			break;
		case kTrayMenuChosen: {
			int32 index = -1;
			// A message without a revision becomes 4294967295 after the cast, which does not match
			// the small running number in fMenuRevision, and _MenuChosen() drops it.
			int32 revision = -1;
			message->FindInt32("index", &index);
			message->FindInt32("revision", &revision);
			_MenuChosen(index, static_cast<uint32>(revision));
			break;
		}
		case kTrayClick: {
			int32 buttons = 0;
			int32 x = 0;
			int32 y = 0;
			message->FindInt32("buttons", &buttons);
			message->FindInt32("x", &x);
			message->FindInt32("y", &y);
			_Click(static_cast<uint32>(buttons), BPoint(x, y));
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}


void
TrayWindow::_SetTrayColor(rgb_color color)
{
	fTray->SetViewColor(color);
	fTray->Invalidate();
	fView->Invalidate();
}


void
TrayWindow::_Click(uint32 buttons, BPoint screenWhere)
{
	// Offscreen, the window moves under the tray's point, so that what the
	// view opens at its pointer opens where the tray asked.
	BPoint where(Bounds().Width() / 2, Bounds().Height() / 2);
	if (!IsFallback()) {
		// With the window's corner on the tray's point, window position (0, 0) converts to exactly
		// that screen point. In the fallback window the press goes to the middle instead, at 7.5,
		// 7.5.
		MoveTo(screenWhere.x, screenWhere.y);
		where.Set(0, 0);
	}
	BPoint viewWhere = fView->ConvertFromParent(fTray->ConvertFromParent(where));

	BMessage down(B_MOUSE_DOWN);
	down.AddInt64("when", system_time());
	down.AddPoint("be:window_where", where);
	down.AddPoint("where", viewWhere);
	down.AddPoint("screen_where", ConvertToScreen(where));
	down.AddInt32("buttons", static_cast<int32>(buttons));
	down.AddInt32("modifiers", 0);
	down.AddInt32("clicks", 1);
	// Calls the base class directly: the override's updates run once, when the kTrayClick message
	// that led here has been handled, not again for the press and the release.
	BWindow::DispatchMessage(&down, this);

	BMessage up(B_MOUSE_UP);
	up.AddInt64("when", system_time());
	up.AddPoint("be:window_where", where);
	up.AddPoint("where", viewWhere);
	up.AddPoint("screen_where", ConvertToScreen(where));
	up.AddInt32("buttons", 0);
	up.AddInt32("modifiers", 0);
	BWindow::DispatchMessage(&up, this);
}
