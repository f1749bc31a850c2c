/*
 * Shows a status picture in the tray and turns clicks and menu choices into messages for the
 * application. Both constructors end in Initialize, which loads the pictures and builds the two
 * menus that other methods take for granted. Once attached, the view sends out a messenger to
 * itself; status messages that come back pass through MessageReceived into fStatus and fUnread,
 * then through _ShowState into fCurrentIcon and the tooltip, and reach the screen when Pulse
 * invalidates the view and Draw runs. The profile messages switch fSelected, which decides the
 * menu that CurrentMenu hands out.
 */
#include "deskbar/OTDeskbar.h"

#include "catalogue/Messages.h"
#include "ui/widgets/GaduMenuItem.h"
#include "ui/widgets/ResourceBitmap.h"

#include <Archivable.h>
#include <Bitmap.h>
#include <Looper.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <Roster.h>
#include <Window.h>

#include <cstdio>

namespace {

// The wait before the first message to the application: the host may still
// be setting the window up around the view.
constexpr bigtime_t kAttachWait = 50000;

const char* const kClassName = "OTDeskbar";

// The menu item that is given the message takes it over, so the callers here do not delete it.
BMessage* Command(uint32 code)
{
	return new BMessage(code);
}

// What the tray's tooltip says for an own status.
const char* StatusToolTip(int16 status)
{
	// Null doubles as the test for an unknown status: MessageReceived stores a status only when it
	// has a text here. A new status therefore needs a case here as well as in StatusChoice and
	// _ShowState.
	switch (status) {
		case 1: return "OwlTalk: Not available";
		case 2: return "OwlTalk: Available";
		case 3: return "OwlTalk: Be right back";
		case 4: return "OwlTalk: Available, with description";
		case 5: return "OwlTalk: Be right back, with description";
		case 20: return "OwlTalk: Invisible";
		case 21: return "OwlTalk: Not available, with description";
		case 22: return "OwlTalk: Invisible, with description";
		default: return nullptr;
	}
}

// The status choice of the menu that an own status is.
uint32 StatusChoice(int16 status)
{
	// A status with a description shares the choice of the plain one: 2 and 4 both give SET_AVAIL.
	switch (status) {
		case 2: case 4: return SET_AVAIL;
		case 3: case 5: return SET_BRB;
		case 20: case 22: return SET_INVIS;
		case 1: case 21: return SET_NOT_AVAIL;
		default: return 0;
	}
}

}  // namespace


BView*
instantiate_deskbar_item()
{
	std::fprintf(stderr, "instantiate_deskbar_item()\n");
	return new OTDeskbar();
}


// BRect counts both edges, so 0 to 15 makes 16 pixels. Without B_PULSE_NEEDED the system would not
// call Pulse, and a changed status would wait for some other redraw.
OTDeskbar::OTDeskbar()
	:
	BView(BRect(0, 0, 15, 15), kClassName, B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_PULSE_NEEDED)
{
	std::fprintf(stderr, "OTDeskbar()\n");
	Initialize();
}


// Frame and flags come from the archive; pictures and menus are not in it, so Initialize makes
// them anew.
OTDeskbar::OTDeskbar(BMessage* archive)
	:
	BView(archive)
{
	std::fprintf(stderr, "OTDeskbar( aMessage )\n");
	Initialize();
}


OTDeskbar::~OTDeskbar()
{
	std::fprintf(stderr, "OTDeskbar::~OTdeskbar()\n");
	// A picture that Initialize loads has to be listed here or it leaks. fCurrentIcon is left out
	// because it points to one of these and would be deleted twice.
	BBitmap** bitmaps[] = {&fOnline, &fBusy, &fInvisible, &fOffline, &fOnlineDescription,
		&fBusyDescription, &fInvisibleDescription, &fOfflineDescription, &fMessage, &fQuit,
		&fConfigCatalog};
	for (BBitmap** bitmap : bitmaps) {
		delete *bitmap;
		*bitmap = nullptr;
	}
	// The menus' items only borrow the icons; the menus delete their items.
	delete fSelectedMenu;
	fSelectedMenu = nullptr;
	delete fNotSelectedMenu;
	fNotSelectedMenu = nullptr;
	fCurrentIcon = nullptr;
	fResources.Unset();
}


BArchivable*
OTDeskbar::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, kClassName))
		return nullptr;
	return new OTDeskbar(archive);
}


status_t
OTDeskbar::Archive(BMessage* data, bool deep) const
{
	BView::Archive(data, deep);
	// Tells the tray which program's replicant rebuilds this view.
	data->AddString("add_on", kOwlTalkSignature);
	return B_OK;
}


void
OTDeskbar::Initialize()
{
	std::fprintf(stderr, "OTDeskbar::Initialize()\n");

	// Pictures are loaded only when the application runs already. Otherwise it is launched and the
	// bitmap pointers stay null: the menu items are made with null pictures and Draw falls back to
	// a grey square.
	const bool running = be_roster->IsRunning(kOwlTalkSignature);
	if (running) {
		std::fprintf(stderr, "OTDeskbar: Jest OwlTalk :D\n");
		OpenApplicationResources(&fResources);
		fOnline = GetBitmap("online");
		fBusy = GetBitmap("busy");
		fInvisible = GetBitmap("invisible");
		fOffline = GetBitmap("offline");
		fOnlineDescription = GetBitmap("online_d");
		fBusyDescription = GetBitmap("busy_d");
		fInvisibleDescription = GetBitmap("invisible_d");
		fOfflineDescription = GetBitmap("offline_d");
		fMessage = GetBitmap("message");
		fQuit = GetBitmap("quit");
		fConfigCatalog = GetBitmap("config_catalog");
		// Agrees with fStatus, which starts as 1, until the first OTDESKBAR_CHSTATE arrives.
		fCurrentIcon = fOffline;
		SetToolTip(StatusToolTip(1));
	} else {
		std::fprintf(stderr, "OTDeskbar: Nie ma OwlTalk :(\n");
		be_roster->Launch(kOwlTalkSignature);
		SetToolTip("OwlTalk");
	}

	fSelectedMenu = new BPopUpMenu("OTDeskbarMenuSelected", true, true, B_ITEMS_IN_COLUMN);
	fSelectedMenu->AddItem(new GaduMenuItem(fOnline, "Available", Command(SET_AVAIL)));
	fSelectedMenu->AddItem(new GaduMenuItem(fBusy, "Be right back", Command(SET_BRB)));
	fSelectedMenu->AddItem(new GaduMenuItem(fInvisible, "Invisible", Command(SET_INVIS)));
	fSelectedMenu->AddItem(new GaduMenuItem(fOffline, "Not available", Command(SET_NOT_AVAIL)));
	fSelectedMenu->AddItem(new GaduMenuItem(fOnlineDescription, "Change description",
		Command(CHANGE_DESCRIPTION)));
	fSelectedMenu->AddSeparatorItem();
	fSelectedMenu->AddItem(new GaduMenuItem(fOnline, "About OwlTalk", Command(OWLT_ABOUT)));
	fSelectedMenu->AddItem(new GaduMenuItem(fQuit, "Quit", Command(OWLT_QUIT)));

	// The status the icon starts with.
	_MarkStatus(running ? 1 : 0);

	fNotSelectedMenu = new BPopUpMenu("OTDeskbarMenuNotSelected", true, true,
		B_ITEMS_IN_COLUMN);
	fNotSelectedMenu->AddItem(new GaduMenuItem(fConfigCatalog, "Change profile",
		Command(PROFILE_SELECT)));
	fNotSelectedMenu->AddSeparatorItem();
	fNotSelectedMenu->AddItem(new GaduMenuItem(fOnline, "About OwlTalk", Command(OWLT_ABOUT)));
	fNotSelectedMenu->AddItem(new GaduMenuItem(fQuit, "Quit", Command(OWLT_QUIT)));
}


BBitmap*
OTDeskbar::GetBitmap(const char* name)
{
	return GetResourceBitmap(&fResources, name);
}


BPopUpMenu*
OTDeskbar::CurrentMenu() const
{
	return fSelected ? fSelectedMenu : fNotSelectedMenu;
}


BMenu*
OTDeskbar::DeskbarMenu()
{
	return CurrentMenu();
}


// A separator carries no message and so is no choice. _MarkStatus relies on this test to leave
// items such as About and Quit alone.
bool
OTDeskbar::IsDeskbarMenuChoice(const BMenuItem* item) const
{
	const BMessage* message = item->Message();
	if (message == nullptr)
		return false;
	switch (message->what) {
		case SET_AVAIL:
		case SET_BRB:
		case SET_INVIS:
		case SET_NOT_AVAIL:
			return true;
		default:
			return false;
	}
}


void
OTDeskbar::DeskbarMenuItemChosen(BMenuItem* item)
{
	// The menu delivers nothing itself: the choice goes to the
	// application, which is not this process.
	if (item != nullptr && item->Message() != nullptr)
		_SendToApplication(item->Message());
}


// Needs fSelectedMenu filled, so Initialize calls it after adding the items. Status 4 becomes
// SET_AVAIL: "Available" gets the mark and the other three choices lose theirs.
void
OTDeskbar::_MarkStatus(int16 status)
{
	uint32 choice = StatusChoice(status);
	for (int32 i = 0; i < fSelectedMenu->CountItems(); i++) {
		BMenuItem* item = fSelectedMenu->ItemAt(i);
		if (IsDeskbarMenuChoice(item))
			item->SetMarked(item->Message()->what == choice);
	}
}


void
OTDeskbar::_ShowState()
{
	switch (fStatus) {
		case 1: fCurrentIcon = fOffline; break;
		case 2: fCurrentIcon = fOnline; break;
		case 3: fCurrentIcon = fBusy; break;
		case 4: fCurrentIcon = fOnlineDescription; break;
		case 5: fCurrentIcon = fBusyDescription; break;
		case 20: fCurrentIcon = fInvisible; break;
		case 21: fCurrentIcon = fOfflineDescription; break;
		case 22: fCurrentIcon = fInvisibleDescription; break;
		default: break;
	}
	// Status 2 with three unread messages reads "OwlTalk: Available — 3 unread messages"; with
	// none unread the status text stands alone.
	BString toolTip(StatusToolTip(fStatus));
	if (fUnread > 0) {
		toolTip << " \u2014 " << fUnread << (fUnread == 1 ? " unread message"
			: " unread messages");
	}
	SetToolTip(toolTip.String());
}


// The message stays the caller's: MouseDown passes one from its stack and AttachedToWindow deletes
// its own. With the infinite timeout, the window's thread waits here while the application's
// message port is full.
void
OTDeskbar::_SendToApplication(BMessage* message)
{
	// Lost when the application is gone; nobody is told.
	BMessenger(kOwlTalkSignature).SendMessage(message, nullptr, B_INFINITE_TIMEOUT);
}


void
OTDeskbar::Draw(BRect update)
{
	// The parent's colour fills the whole view first, so the transparent parts of the picture look
	// like the tray behind it.
	rgb_color tray = Parent() != nullptr ? Parent()->ViewColor() : ViewColor();
	SetHighColor(tray);
	FillRect(Bounds());
	SetDrawingMode(B_OP_OVER);
	if (fCurrentIcon != nullptr) {
		SetDrawingMode(B_OP_ALPHA);
		SetLowColor(0, 0, 0, 0);
		SetViewColor(B_TRANSPARENT_32_BIT);
		DrawBitmap(fCurrentIcon, BPoint(0, 0));
	} else {
		SetHighColor(110, 110, 110, 255);
		FillRect(Bounds());
	}
	if (fUnread > 0) {
		// The mark of unread messages: a red dot ringed in white at the
		// top right, over the status picture.
		SetDrawingMode(B_OP_COPY);
		SetHighColor(kUnreadRing);
		FillEllipse(kUnreadMark);
		SetHighColor(kUnreadDot);
		// The inset turns (8, 0, 15, 7) into (9, 1, 14, 6), which leaves one pixel of the white
		// ellipse showing around the red one.
		FillEllipse(kUnreadMark.InsetByCopy(1, 1));
	}
}


void
OTDeskbar::Pulse()
{
	Invalidate();
}


void
OTDeskbar::MouseDown(BPoint where)
{
	std::fprintf(stderr, "OTDeskbar: MouseDown( aWhere )\n");

	// The buttons are asked for here because the argument gives only the place. If the looper
	// cannot be locked, buttons stays 0 and the click does nothing.
	BPoint position;
	uint32 buttons = 0;
	if (LockLooper()) {
		GetMouse(&position, &buttons);
		UnlockLooper();
	}

	if (buttons & B_PRIMARY_MOUSE_BUTTON) {
		std::fprintf(stderr, "OTDeskbar: MouseDown( B_PRIMARY_MOUSE_BUTTON )\n");
		BMessage show(fUnread > 0 ? OPEN_UNREAD : SHOW_MAIN_WINDOW);
		_SendToApplication(&show);
	} else if (buttons & B_SECONDARY_MOUSE_BUTTON) {
		std::fprintf(stderr, "OTDeskbar: MouseDown( B_SECONDARY_MOUSE_BUTTON )\n");
		BPopUpMenu* menu = CurrentMenu();
		ConvertToScreen(&position);
		// Go waits until the menu closes and, with its second argument false, sends nothing
		// itself. A menu closed without a choice gives null, which DeskbarMenuItemChosen ignores.
		DeskbarMenuItemChosen(menu->Go(position, false, true, false));
	}
}


void
OTDeskbar::AttachedToWindow()
{
	std::fprintf(stderr, "OTDeskbar::AttachedToWindow()\n");
	snooze(kAttachWait);
	// A messenger to a view is valid only once the view belongs to a window's looper, so this
	// cannot move into Initialize.
	BMessage* announce = new BMessage(ADD_MESSENGER);
	announce->AddMessenger("messenger", BMessenger(this));
	_SendToApplication(announce);
	delete announce;
	BView::AttachedToWindow();
}


void
OTDeskbar::DetachedFromWindow()
{
	std::fprintf(stderr, "OTDeskbar::DetachedFromWindow()\n");
	BView::DetachedFromWindow();
}


void
OTDeskbar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case OTDESKBAR_CHSTATE: {
			std::fprintf(stderr, "OTDeskbar::MessageReceived( OTDESKBAR_CHSTATE );\n");
			int16 status;
			// Without a status the whole message is dropped, its unread count included. An unknown
			// status is milder: fStatus stays, but the count below is still taken.
			if (message->FindInt16("iStatus", &status) != B_OK) {
				std::fprintf(stderr, "\tcan't find 'iStatus' in message...\n");
				break;
			}
			// A status that is none leaves the one there was.
			if (StatusToolTip(status) != nullptr) {
				fStatus = status;
				_MarkStatus(status);
			}
			// Said by the main window with every status; without it (an
			// older sender) nothing is unread.
			int32 unread = 0;
			if (message->FindInt32("iUnread", &unread) != B_OK || unread < 0)
				unread = 0;
			fUnread = unread;
			// Shown at the next pulse.
			_ShowState();
			break;
		}
		case PROFILE_SELECTED:
			fSelected = true;
			std::fprintf(stderr, "deskbar:selected\n");
			break;
		case PROFILE_NOT_SELECTED:
			fSelected = false;
			std::fprintf(stderr, "deskbar:not selected\n");
			break;
		default:
			BView::MessageReceived(message);
			break;
	}
}
