#include "ui/main/MainWindow.h"

#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/BuddyEdit.h"
#include "ui/dialogs/ChatWindow.h"
#include "ui/dialogs/Description.h"
#include "ui/dialogs/HistoryWindow.h"
#include "ui/dialogs/Preferences.h"

#include "catalogue/Messages.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/ProfileFolder.h"
#include "model/UserAlert.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "ui/main/ContactRows.h"
#include "ui/main/GaduListItem.h"
#include "ui/main/GaduListView.h"
#include "ui/notify/MessageNotifier.h"
#include "ui/widgets/GaduMenuItem.h"
#include "ui/widgets/ResourceBitmap.h"

#include <Alert.h>
#include <Application.h>
#include <Autolock.h>
#include <Bitmap.h>
#include <Directory.h>
#include <Entry.h>
#include <Font.h>
#include <Invoker.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Screen.h>
#include <Message.h>
#include <MessageQueue.h>
#include <MessageRunner.h>
#include <Path.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StatusText.h>
#include <StorageDefs.h>
#include <StringView.h>

#include <libgadu.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

const BRect kWindowFrame(50, 50, 300, 350);
const BRect kEditorFrame(50, 50, 300, 250);
const BRect kDialogFrame(10, 10, 20, 20);
const rgb_color kContentColor = {225, 225, 225, 255};
const rgb_color kListColor = {255, 255, 255, 255};
constexpr float kListFontSize = 14.0f;
constexpr float kScrollBarRoom = 14.0f;
constexpr float kStatusRoom = 30.0f;
// The connection line's own row, between the list and the status field:
// beside the field there is no room for "Reconnecting in 300 s…".
constexpr float kConnectionRoom = 18.0f;
// The line under the status field with the user's own description.
constexpr float kOwnDescriptionRoom = 14.0f;
constexpr float kOwnDescriptionSize = 10.0f;
const rgb_color kOwnDescriptionColor = {50, 50, 50, 255};
constexpr float kStatusDivider = 50.0f;
constexpr int32 kGroupCapacity = 128;
// The answer to "could not be saved" at a quit ("which": 0 try again, 1 quit).
constexpr uint32 kSaveFailedAnswer = 'mwSF';
// The frame moved or resized a while ago: store it.
constexpr uint32 kStoreFrame = 'mwFR';
constexpr bigtime_t kFrameStoreDelay = 500000;

// LoadIcons() fills fIcons in this order, and constants such as kBusyIcon index it, so a change of
// order has to be made in both.
const char* const kIconNames[MainWindow::kIconCount] = {
	"online", "busy", "invisible", "offline",
	"online_d", "busy_d", "invisible_d", "offline_d",
};

bool IsOffline(int status)
{
	return status == GG_STATUS_NOT_AVAIL || status == GG_STATUS_NOT_AVAIL_DESCR;
}

// The user's own row goes to the second group whenever others cannot see
// the user: offline or invisible.
bool IsHiddenToOthers(int status)
{
	return IsOffline(status) || status == GG_STATUS_INVISIBLE
		|| status == GG_STATUS_INVISIBLE_DESCR;
}

void TraceMessage(uint32 code)
{
	fprintf(stderr, "MainWindow::MessageReceived( %s )\n", MessageName(code));
}

}  // namespace

MainWindow::MainWindow(BString* profileName)
	:
	BWindow(kWindowFrame, profileName->String(), B_TITLED_WINDOW,
		B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE),
	fProfile(new Profile),
	fNotifier(std::make_shared<MessageNotifier>()),
	fRows(std::make_unique<ContactRows>(&fResources))
{
	fprintf(stderr, "MainWindow::MainWindow([%s])\n", profileName->String());
	// A profile that does not load leaves the window with what the profile
	// object holds.
	_LoadProfile(profileName);
	fTitle = profileName->String();
	SetTitle(profileName->String());

	OpenApplicationResources(&fResources);
	LoadIcons();

	SetSizeLimits(kMinWidth, kMaxWidth, kMinHeight, kMaxHeight);

	fNetwork = new Network(fProfile);
	fNotifier->SetConversationTarget(BMessenger(fNetwork));
	fNotifier->SetUnreadTarget(BMessenger(this));
	_ApplyNotificationPreferences();
	fNetwork->GotWindow(this);

	// The window comes back as it was left, within its size limits and the
	// screen it is on now (a frame kept from a larger screen, or from a
	// lower density, must not leave the status field out of sight).
	BRect stored = fProfile->GetRect();
	if (stored.left <= stored.right && stored.top <= stored.bottom) {
		const BRect asStored = stored;
		BScreen screen(B_MAIN_SCREEN_ID);
		if (screen.IsValid()) {
			BRect visible = screen.VisibleFrame();
			stored.right = stored.left + std::min(stored.Width(), visible.Width());
			stored.bottom = stored.top + std::min(stored.Height(), visible.Height());
			if (stored.bottom > visible.bottom)
				stored.OffsetBy(0, std::max(visible.top, visible.bottom - stored.Height())
					- stored.top);
			if (stored.right > visible.right)
				stored.OffsetBy(std::max(visible.left, visible.right - stored.Width())
					- stored.left, 0);
		}
		MoveTo(stored.left, stored.top);
		ResizeTo(stored.Width(), stored.Height());
		// Fitted to this screen only: until the user moves or resizes the
		// window, the profile keeps the frame as the user left it.
		if (Frame() != asStored) {
			fFittedFrame = Frame();
			fFrameAsStored = asStored;
			fFitted = true;
		}
	}

	_BuildMenus(*profileName);
	_BuildContent();

	if (fProfile->GetUserlist()->IsValid())
		PostMessage(UPDATE_LIST);

	fprintf(stderr, "Profile %s loaded.\n", fProfile->GetProfileName());
	fprintf(stderr, "profile status:[%i],desc=[%s]\n", int(fProfile->GetAutoStatus()),
		fProfile->GetDescription());

	_StartUpStatus();
	// Settings that could not be read leave no number to log in with: the
	// user is asked for it where it is set.
	if (fProfile->SettingsDamaged())
		PostMessage(OWLT_PREFERENCES);
}

MainWindow::~MainWindow()
{
	// A window that ends without closing for good (CLOSE_MAIN_WINDOW) keeps
	// its frame and still ends its controller: it must not outlive the
	// profile.
	if (fNetwork != nullptr) {
		_SaveProfile(false);
		fNetwork->GotWindow(nullptr);
		fNetwork->Quit();
		fNetwork = nullptr;
	}
	fFrameRunner.reset();
	ClearContactList();
	delete fProfile;
	for (BBitmap*& icon : fIcons) {
		delete icon;
		icon = nullptr;
	}
}

// --- Construction ----------------------------------------------------------------

void MainWindow::LoadIcons()
{
	fprintf(stderr, "MainWindow::LoadIcons()\n");
	for (int32 i = 0; i < kIconCount; i++)
		fIcons[i] = GetBitmap(kIconNames[i]);
}

BBitmap* MainWindow::GetBitmap(const char* name)
{
	// LoadIcons() keeps these bitmaps in fIcons, and the destructor deletes them.
	return GetResourceBitmap(&fResources, name);
}

const BBitmap* MainWindow::Icon(int32 which) const
{
	// An index outside the table, such as -1 or kIconCount, gives null.
	return which >= 0 && which < kIconCount ? fIcons[which] : nullptr;
}

void MainWindow::_BuildMenus(const BString& profileName)
{
	fMenuBar = new BMenuBar(Bounds(), "menu bar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_ITEMS_IN_ROW, true);
	fMenu = new BMenu("Menu", B_ITEMS_IN_COLUMN);

	fProfilesMenu = _BuildProfilesMenu(profileName);
	fProfilesItem = new BMenuItem(fProfilesMenu);
	fMenu->AddItem(fProfilesItem);
	fMenu->AddSeparatorItem();

	fUserlistMenu = new BMenu("Userlist", B_ITEMS_IN_COLUMN);
	fImportItem = new BMenuItem("Get from server", new BMessage(OWLT_IMPORT_LIST));
	fExportItem = new BMenuItem("Send to server", new BMessage(OWLT_EXPORT_LIST));
	fUserlistMenu->AddItem(fImportItem);
	fUserlistMenu->AddItem(fExportItem);
	fUserlistMenu->AddSeparatorItem();
	fAddContactItem = new BMenuItem("Add contact…", new BMessage(ADD_CONTACT));
	fWriteToItem = new BMenuItem("Write to number…", new BMessage(WRITE_TO_NUMBER));
	fUserlistMenu->AddItem(fAddContactItem);
	fUserlistMenu->AddItem(fWriteToItem);
	fUserlistItem = new BMenuItem(fUserlistMenu);
	fMenu->AddItem(fUserlistItem);
	fMenu->AddSeparatorItem();

	fShowOfflineItem = new BMenuItem("Show offline contacts", new BMessage(OWLT_SHOW_OFFLINE));
	fShowOfflineItem->SetMarked(fProfile->GetShowOffline());
	fMenu->AddItem(fShowOfflineItem);
	fMenu->AddSeparatorItem();
	fPreferencesItem = new BMenuItem("Preferences", new BMessage(OWLT_PREFERENCES));
	fMenu->AddItem(fPreferencesItem);
	fAboutItem = new BMenuItem("About…", new BMessage(OWLT_ABOUT));
	fMenu->AddItem(fAboutItem);
	fMenu->AddItem(new BMenuItem("Quit", new BMessage(OWLT_QUIT)));

	fMenuBar->AddItem(fMenu);
	AddChild(fMenuBar);
}

BMenu* MainWindow::_BuildProfilesMenu(const BString& profileName)
{
	BMenu* menu = new BMenu("Profiles", B_ITEMS_IN_COLUMN);
	BPath folder;
	if (GetProfilesFolder(&folder) == B_OK) {
		// In the order the folder gives its entries; plain files are no
		// profiles.
		BDirectory directory(folder.Path());
		BEntry entry;
		// A folder that cannot be opened ends the loop at once; the menu then holds just the
		// separator and "New…". A link counts as a link here, not as the folder it points to, and
		// is left out.
		while (directory.InitCheck() == B_OK && directory.GetNextEntry(&entry) == B_OK) {
			if (!entry.IsDirectory())
				continue;
			char name[B_FILE_NAME_LENGTH];
			if (entry.GetName(name) != B_OK)
				continue;
			// The label is the plain folder name, and _SwitchProfile() reads it back as the name
			// of the profile to open.
			BMenuItem* item = new BMenuItem(name, new BMessage(PROFILE_SWITCH));
			if (profileName == name)
				item->SetMarked(true);
			menu->AddItem(item);
		}
	}
	menu->AddSeparatorItem();
	menu->AddItem(new BMenuItem("New…", new BMessage(OPEN_PROFILE_WIZARD)));
	return menu;
}

void MainWindow::_BuildContent()
{
	BRect frame = Bounds();
	frame.top = fMenuBar->Bounds().bottom;
	fContentView = new BView(frame, "vOvodIdud", B_FOLLOW_ALL,
		B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW);
	fContentView->SetViewColor(kContentColor);
	AddChild(fContentView);

	BRect bounds = fContentView->Bounds();
	float width = bounds.right;
	float height = bounds.bottom;

	// The bottom lines: the connection text, the status field, and under
	// them the user's own description.
	float bottom = height - kOwnDescriptionRoom;
	fListView = new GaduListView(this,
		BRect(0, 0, width - kScrollBarRoom, bottom - kStatusRoom - kConnectionRoom), "iListView");
	fListView->SetViewColor(kListColor);
	BFont listFont(be_plain_font);
	listFont.SetSize(kListFontSize);
	fListView->SetFont(&listFont, B_FONT_ALL);
	fScrollView = new BScrollView("iScrollView", fListView, B_FOLLOW_ALL,
		B_FULL_UPDATE_ON_RESIZE, false, true, B_PLAIN_BORDER);
	fContentView->AddChild(fScrollView);
	fListView->SetSelectionMessage(new BMessage(OWLT_PERSON_SELECTED));
	fListView->SetInvocationMessage(new BMessage(OWLT_PERSON_ACTION));
	fListView->SetTarget(this);

	fStatusMenu = new BPopUpMenu("change_status", true, true);
	fAvailableItem = new GaduMenuItem(fIcons[kOnlineIcon], "Available",
		new BMessage(SET_AVAIL));
	fBusyItem = new GaduMenuItem(fIcons[kBusyIcon], "Be right back", new BMessage(SET_BRB));
	fInvisibleItem = new GaduMenuItem(fIcons[kInvisibleIcon], "Invisible",
		new BMessage(SET_INVIS));
	fNotAvailableItem = new GaduMenuItem(fIcons[kOfflineIcon], "Not available",
		new BMessage(SET_NOT_AVAIL));
	fDescriptionItem = new GaduMenuItem(fIcons[kOnlineDescriptionIcon], "Description…",
		new BMessage(CHANGE_DESCRIPTION));
	fStatusMenu->AddItem(fAvailableItem);
	fStatusMenu->AddItem(fBusyItem);
	fStatusMenu->AddItem(fInvisibleItem);
	fStatusMenu->AddItem(fNotAvailableItem);
	fStatusMenu->AddItem(fDescriptionItem);
	fNotAvailableItem->SetMarked(true);

	// The field takes half the line, or what its longest label needs when
	// that is more: a status is never shown cut.
	float listBottom = bottom - kStatusRoom - kConnectionRoom;
	float rowTop = bottom - kStatusRoom;
	BRect fieldFrame(5, rowTop + 5, 5 + (width - 5) / 2, bottom);
	fStatusField = new BMenuField(fieldFrame, "iStatus", "Status:", fStatusMenu,
		B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
	fStatusField->SetDivider(kStatusDivider);
	float needed = 0;
	fStatusField->GetPreferredSize(&needed, nullptr);
	if (5 + needed > fieldFrame.right) {
		fieldFrame.right = 5 + needed;
		fStatusField->ResizeTo(fieldFrame.Width(), fieldFrame.Height());
	}
	fContentView->AddChild(fStatusField);

	// A row of its own, below the list and its scroll view's border and
	// above the field, as wide as the window: the texts with a reason are
	// long.
	BRect textFrame(5, listBottom + 2, width, rowTop);
	fConnectionText = new BStringView(textFrame, "iConnStatus", "",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	fConnectionText->SetAlignment(B_ALIGN_RIGHT);
	fContentView->AddChild(fConnectionText);

	// Cut with an ellipsis when it is long, whole in its tooltip.
	fOwnDescription = new BStringView(BRect(8, bottom + 1, width - 5, height),
		"iOwnDescription", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	BFont descriptionFont(be_plain_font);
	descriptionFont.SetSize(kOwnDescriptionSize);
	fOwnDescription->SetFont(&descriptionFont);
	fOwnDescription->SetHighColor(kOwnDescriptionColor);
	fContentView->AddChild(fOwnDescription);
}

void MainWindow::_StartUpStatus()
{
	// The controller takes on the profile's start status (and description):
	// it logs in, or changes the status of a live session.
	if (fProfile->GetAutoStatus() != GG_STATUS_NOT_AVAIL)
		fNetwork->Login();
}

void MainWindow::SetProfile(BString* name)
{
	fprintf(stderr, "MainWindow::SetProfile()\n");
	_LoadProfile(name);
	_ApplyNotificationPreferences();
	fTitle = fProfile->GetProfileName();
	SetTitle(fProfile->GetProfileName());
	if (fShowOfflineItem != nullptr)
		fShowOfflineItem->SetMarked(fProfile->GetShowOffline());
	if (fProfile->GetUserlist()->IsValid())
		PostMessage(UPDATE_LIST);
	if (fNetwork != nullptr)
		_StartUpStatus();
}

void MainWindow::SetMessenger(BMessenger& messenger)
{
	fDeskbarMessenger = messenger;
	// A replicant that announces itself has heard nothing yet: the status
	// reports that came before it went nowhere.
	UpdateOTDeskBar();
}

BMessenger MainWindow::ReportTarget() const
{
	return BMessenger(this);
}

ConversationWindow* MainWindow::CreateConversationWindow(Network* network, uint32 uin)
{
	ChatWindow* window = new ChatWindow(network, this, uin);
	window->SetNotifier(fNotifier);
	return window;
}

void MainWindow::_ApplyNotificationPreferences()
{
	fNotifier->SetPreferences(fProfile->GetNotifyWhenBusy(),
		fProfile->GetHideNotificationText());
}

BWindow* MainWindow::OwnerWindow() const
{
	// The method is const, yet callers get a window they can change, hence the cast.
	return const_cast<MainWindow*>(this);
}

bool MainWindow::QuitRequested()
{
	fprintf(stderr, "MainWindow::QuitRequested()\n");
	BAutolock lock(this);
	if (!IsHidden())
		Hide();
	// Hidden, the window may never come back (a logout, a crash): its frame
	// is kept now.
	if (fNetwork != nullptr)
		_StoreFrame();
	return false;
}

void MainWindow::FrameMoved(BPoint newPosition)
{
	BWindow::FrameMoved(newPosition);
	_FrameChanged();
}

void MainWindow::FrameResized(float newWidth, float newHeight)
{
	BWindow::FrameResized(newWidth, newHeight);
	_FrameChanged();
}

void MainWindow::_FrameChanged()
{
	// A drag moves the window pixel by pixel: the frame is written once
	// the moves pause (or every kFrameStoreDelay while they go on).
	if (fFrameRunner != nullptr || fNetwork == nullptr || _FrameToStore() == fProfile->GetRect())
		return;
	BMessage store(kStoreFrame);
	fFrameRunner = std::make_unique<BMessageRunner>(BMessenger(this), store,
		kFrameStoreDelay, 1);
}

void MainWindow::_StoreFrame()
{
	fFrameRunner.reset();
	if (_FrameToStore() != fProfile->GetRect())
		_SaveProfile(false);
}

BRect MainWindow::_FrameToStore() const
{
	if (fFitted && Frame() == fFittedFrame)
		return fFrameAsStored;
	return Frame();
}

void MainWindow::UpdateOTDeskBar()
{
	if (fNetwork == nullptr)
		return;
	BMessage message(OTDESKBAR_CHSTATE);
	message.AddInt16("iStatus", static_cast<int16>(fNetwork->ShownStatus()));
	PostMessage(&message);
}

// --- Messages --------------------------------------------------------------------

void MainWindow::MessageReceived(BMessage* message)
{
	uint32 code = message->what;
	if (code == kSaveFailedAnswer) {
		_SaveFailedAnswer(message);
		return;
	}
	if (code == GaduListView::kFilterChanged) {
		if (fNetwork != nullptr)
			_FilterChanged();
		return;
	}
	if (code == kStoreFrame) {
		if (fNetwork != nullptr)
			_StoreFrame();
		return;
	}
	if (code == kDeleteAnswer) {
		if (fNetwork != nullptr)
			_DeleteAnswer(message);
		return;
	}
	switch (code) {
		case UPDATE_STATUS:
		case UPDATE_LIST:
		case OWLT_PREFERENCES:
		case OWLT_ABOUT:
		case OWLT_PERSON_SELECTED:
		case OWLT_PERSON_ACTION:
		case SET_AVAIL:
		case SET_BRB:
		case SET_INVIS:
		case SET_NOT_AVAIL:
		case SET_DESCRIPTION:
		case OWLT_IMPORT_LIST:
		case OWLT_EXPORT_LIST:
		case OWLT_QUIT:
		case PREFERENCES_SWITCH:
		case SHOW_MAIN_WINDOW:
		case OTDESKBAR_CHSTATE:
		case CHANGE_DESCRIPTION:
		case PROFILE_SWITCH:
		case CLOSE_MAIN_WINDOW:
		case BUDDY_EDIT:
		case SET_CONN_DESCRIPTION:
		case PROFILE_CHANGED:
		case UNREAD_CHANGED:
		case OPEN_UNREAD:
		case ADD_CONTACT:
		case CONTACT_ADDED:
		case DELETE_CONTACT:
		case WRITE_TO_NUMBER:
		case IMPORT_REVIEW:
		case IMPORT_ACCEPT:
		case OWLT_SHOW_OFFLINE:
		case OPEN_HISTORY:
			TraceMessage(code);
			break;
		case OPEN_PROFILE_WIZARD:
			break;
		default:
			BWindow::MessageReceived(message);
			return;
	}

	// Once the controller has been told to quit, nothing here may reach it
	// any more; what needs it is dropped.
	bool needsNetwork = code == UPDATE_STATUS || code == UPDATE_LIST
		|| code == OWLT_PERSON_ACTION || code == SET_AVAIL || code == SET_BRB
		|| code == SET_INVIS || code == SET_NOT_AVAIL || code == SET_DESCRIPTION
		|| code == OWLT_IMPORT_LIST || code == OWLT_EXPORT_LIST
		|| code == CLOSE_MAIN_WINDOW || code == CHANGE_DESCRIPTION
		|| code == CONTACT_ADDED || code == DELETE_CONTACT || code == WRITE_TO_NUMBER
		|| code == IMPORT_REVIEW || code == IMPORT_ACCEPT
		|| code == OWLT_SHOW_OFFLINE;
	if (needsNetwork && fNetwork == nullptr)
		return;

	switch (code) {
		case UPDATE_STATUS:
			// The controller's status changed: the field and the tray show
			// it, whatever changed it.
			_UpdateStatusField();
			fNotifier->SetOwnStatus(fNetwork->Status());
			UpdateOTDeskBar();
			break;
		case UPDATE_LIST:
			// This rebuild serves every UPDATE_LIST still waiting: the
			// records it is about to read hold what those were posted for.
			fNetwork->TakeListUpdates(MessageQueue());
			_RebuildContactList();
			break;
		case OWLT_PREFERENCES:
			_OpenPreferences();
			break;
		case OWLT_ABOUT:
			_OpenAbout();
			break;
		case OWLT_PERSON_SELECTED:
		case PREFERENCES_SWITCH:
			break;
		case OWLT_PERSON_ACTION:
			_OpenConversation();
			break;
		case SET_AVAIL:
			ChangeStatus(GG_STATUS_AVAIL, new BString);
			break;
		case SET_BRB:
			ChangeStatus(GG_STATUS_BUSY, new BString);
			break;
		case SET_INVIS:
			ChangeStatus(GG_STATUS_INVISIBLE, new BString);
			break;
		case SET_NOT_AVAIL:
			// Ends the session (telling the server first) or gives up a
			// login under way; the controller reports the status.
			fNetwork->ChooseNotAvailable();
			break;
		case SET_DESCRIPTION:
			_SetDescription(message);
			break;
		case OWLT_IMPORT_LIST:
			_TransferList(true);
			break;
		case OWLT_EXPORT_LIST:
			_TransferList(false);
			break;
		case OWLT_QUIT: {
			// Chosen from this window's menu (the item is the "source"): the
			// user is here to be asked when the save fails. Passed on by the
			// application (the tray, a signal), the quit is under way.
			void* source = nullptr;
			_Quit(message->FindPointer("source", &source) == B_OK && source != nullptr);
			break;
		}
		case SHOW_MAIN_WINDOW:
			if (IsHidden())
				Show();
			else
				Activate();
			break;
		case OTDESKBAR_CHSTATE:
			// The tray hears the unread messages with every status, from
			// here only (the connection thread's reports do not know them),
			// and, as the status field, the status that is coming back
			// while the session waits to log in again.
			if (fNetwork != nullptr) {
				int shown = fNetwork->ShownStatus();
				if (shown != fNetwork->Status()) {
					message->RemoveName("iStatus");
					message->AddInt16("iStatus", static_cast<int16>(shown));
				}
			}
			message->RemoveName("iUnread");
			message->AddInt32("iUnread", fNotifier->UnreadCount());
			if (fDeskbarMessenger.IsValid())
				fDeskbarMessenger.SendMessage(message);
			break;
		case CHANGE_DESCRIPTION:
			// The status field marked "Description…" when it was chosen;
			// until the dialog changes the status, it shows the one there is.
			_UpdateStatusField();
			_OpenDescriptionDialog();
			break;
		case PROFILE_SWITCH:
			_SwitchProfile(message);
			break;
		case OPEN_PROFILE_WIZARD:
			if (be_app != nullptr)
				be_app->PostMessage(OPEN_PROFILE_WIZARD);
			break;
		case CLOSE_MAIN_WINDOW:
			_CloseForGood();
			break;
		case BUDDY_EDIT:
			_EditContact(message);
			break;
		case OPEN_HISTORY: {
			// From a contact's row, the menu or a conversation window.
			HistoryWindow* history = new HistoryWindow(
				fNetwork != nullptr ? fNetwork->History() : nullptr,
				HistoryWindow::NamesOf(fProfile), fProfile->GetProfileName(),
				static_cast<uint32>(message->GetInt32("uin", 0)));
			history->Show();
			break;
		}
		case SET_CONN_DESCRIPTION: {
			const char* text = nullptr;
			if (message->FindString("desc", &text) == B_OK)
				fConnectionText->SetText(text);
			break;
		}
		case PROFILE_CHANGED:
			_ApplyNotificationPreferences();
			_SaveProfile(true);
			break;
		case UNREAD_CHANGED:
			UpdateOTDeskBar();
			break;
		case OPEN_UNREAD:
			_OpenOldestUnread();
			break;
		case ADD_CONTACT:
			_OpenNewContact(message);
			break;
		case CONTACT_ADDED:
			_AddContact(message);
			break;
		case DELETE_CONTACT:
			_AskToDelete(message);
			break;
		case WRITE_TO_NUMBER:
			_OpenWriteToNumber();
			break;
		case IMPORT_REVIEW:
			_ReviewImport(message);
			break;
		case IMPORT_ACCEPT:
			_AcceptImport(message);
			break;
		case OWLT_SHOW_OFFLINE:
			_ToggleShowOffline();
			break;
	}
}

void MainWindow::_ToggleShowOffline()
{
	bool show = !fProfile->GetShowOffline();
	fProfile->SetShowOffline(show);
	fShowOfflineItem->SetMarked(show);
	_RebuildContactList();
	_SaveProfile(true);
}

void MainWindow::_UpdateStatusField()
{
	GaduMenuItem* item = nullptr;
	// While reconnecting, the status that is coming back.
	switch (fNetwork->ShownStatus()) {
		case GG_STATUS_NOT_AVAIL:
			item = fNotAvailableItem;
			break;
		case GG_STATUS_AVAIL:
			item = fAvailableItem;
			break;
		case GG_STATUS_BUSY:
			item = fBusyItem;
			break;
		case GG_STATUS_AVAIL_DESCR:
		case GG_STATUS_BUSY_DESCR:
		case GG_STATUS_NOT_AVAIL_DESCR:
		case GG_STATUS_INVISIBLE_DESCR:
			item = fDescriptionItem;
			break;
		case GG_STATUS_INVISIBLE:
			item = fInvisibleItem;
			break;
	}
	if (item != nullptr)
		item->SetMarked(true);
	// The description the status carries (none for the others).
	fOwnDescription->SetText(fNetwork->Description().String());
}

void MainWindow::ChangeStatus(int status, BString* description)
{
	// The controller logs in, changes the session's status or waits for
	// the login under way, and reports the status it then has.
	bool online = fNetwork->State() == Network::kOnline;
	fNetwork->ChooseStatus(status, description);
	// The own row shows the new status.
	if (online)
		PostMessage(UPDATE_LIST);
}

void MainWindow::_SetDescription(BMessage* message)
{
	int8 status = 0;
	const char* description = nullptr;
	// The description dialog always sends both; anything else changes
	// nothing.
	if (message->FindInt8("iStatus", &status) != B_OK
		|| message->FindString("iDescription", &description) != B_OK) {
		return;
	}
	// Not available with description ends the session (the contacts see
	// the description) and stays the controller's status afterwards; while
	// offline it is only taken on.
	ChangeStatus(status, new BString(description));

	// A status to connect with is what the next start takes on, as a quit
	// while connected would store it; written now, so that a crash does
	// not lose it. Going offline leaves the stored status, as a quit while
	// offline does.
	if (!IsOffline(status)) {
		fProfile->SetAutoStatus(status);
		fProfile->SetDescription(description);
		_SaveProfile(true);
	}
}

void MainWindow::ClearContactList()
{
	// The list view lets go of the rows first (it still touches them while
	// it does), then they are deleted.
	if (fListView != nullptr)
		fListView->MakeEmpty();
	if (fRows != nullptr)
		fRows->MakeEmpty();
}

void MainWindow::_FilterChanged()
{
	// The title shows what is being looked for.
	const BString& filter = fListView->Filter();
	BString title(fTitle);
	if (filter.Length() > 0)
		title << " \u2014 " << filter;
	SetTitle(title.String());
	// The rows stay; only which of them are shown changes.
	ListPlace place = _ListPlace();
	_ShowFound();
	_RestoreListPlace(place);
}

int MainWindow::SortUsers(const void* first, const void* second)
{
	const GaduListItem* left = *static_cast<const GaduListItem* const*>(first);
	const GaduListItem* right = *static_cast<const GaduListItem* const*>(second);
	return ContactRows::CompareNames(left->Display(), right->Display());
}

MainWindow::ListPlace MainWindow::_ListPlace() const
{
	ListPlace place;
	int32 selected = fListView->CurrentSelection(0);
	if (auto* row = static_cast<GaduListItem*>(fListView->ItemAt(selected)))
		place.selected = row->UIN();
	BRect bounds = fListView->Bounds();
	place.scrollTop = bounds.top;
	int32 first = fListView->IndexOf(BPoint(bounds.left, bounds.top));
	if (auto* row = static_cast<GaduListItem*>(fListView->ItemAt(first))) {
		place.firstVisible = row->UIN();
		place.firstVisibleOffset = fListView->ItemFrame(first).top - bounds.top;
	}
	return place;
}

void MainWindow::_RestoreListPlace(const ListPlace& place)
{
	int32 count = fListView->CountItems();
	int32 selected = -1;
	int32 first = -1;
	// Only as far as the rows looked for are (none: no walk at all).
	bool findSelected = place.selected != 0;
	bool findFirst = place.firstVisible != 0;
	for (int32 i = 0; i < count && ((findSelected && selected < 0) || (findFirst && first < 0));
			i++) {
		uint32 uin = static_cast<GaduListItem*>(fListView->ItemAt(i))->UIN();
		if (place.selected != 0 && uin == place.selected)
			selected = i;
		if (place.firstVisible != 0 && uin == place.firstVisible)
			first = i;
	}
	// The first visible contact keeps its place on the screen; when it is
	// gone, the view keeps its offset.
	// A view at its top (not scrolled) stays there: what comes up above
	// its first row (the contacts who came, at a login) is to be seen.
	float top = place.scrollTop;
	if (first >= 0 && place.scrollTop > 0)
		top = fListView->ItemFrame(first).top - place.firstVisibleOffset;
	// No further than the scroll bar lets the user go.
	BRect bounds = fListView->Bounds();
	float lowest = 0;
	float highest = 0;
	if (BScrollBar* bar = fScrollView->ScrollBar(B_VERTICAL))
		bar->GetRange(&lowest, &highest);
	top = std::clamp(top, 0.0f, std::max(0.0f, highest));
	if (top != bounds.top)
		fListView->ScrollTo(BPoint(bounds.left, top));
	if (selected >= 0)
		fListView->Select(selected);
}

void MainWindow::_RebuildContactList()
{
	// The user's place in the list outlives the rebuild.
	ListPlace place = _ListPlace();

	int ownStatus = fNetwork->Status();
	BString ownDescription;
	if (ownStatus != GG_STATUS_NOT_AVAIL)
		ownDescription = fNetwork->Description();
	bool connected = !IsOffline(ownStatus);
	uint32 ownUIN = fProfile->GetUIN();
	bool showOffline = fProfile->GetShowOffline();

	// The contact-list lock is needed by the connection thread for every
	// presence report: under it, each record is only compared with its row
	// and copied when it changed; the rows are made after it is given back.
	std::vector<ContactRows::Contact> changed;
	fRows->BeginUpdate();
	{
		Userlist* userlist = fProfile->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		List* contacts = userlist->GetList();
		int32 count = contacts->CountItems();
		for (int32 i = 0; i < count; i++) {
			Person* contact = static_cast<Person*>(contacts->ItemAt(i));
			if (contact == nullptr)
				continue;
			uint32 uin = contact->GetUIN();
			int status = GG_STATUS_NOT_AVAIL;
			const char* description = "";
			bool inFirstGroup = false;
			if (uin == ownUIN) {
				status = ownStatus;
				description = ownDescription.String();
				inFirstGroup = !IsHiddenToOthers(ownStatus);
			} else {
				if (connected) {
					status = contact->GetStatus();
					description = contact->GetDescription();
				}
				// Offline, nobody is known to be there: every row is in
				// the second group (the stored statuses wait for the next
				// login).
				inFirstGroup = connected && !IsOffline(contact->GetStatus());
				// Hidden, the offline contacts are left out (the user's
				// own row stays: it shows the user's status).
				if (!showOffline && !inFirstGroup)
					continue;
			}
			if (!fRows->Keep(contact, uin, contact->GetDisplay(), contact->GetNick(), status,
					description, inFirstGroup)) {
				changed.push_back({contact, uin, BString(contact->GetDisplay()),
					BString(contact->GetNick()), status, BString(description), inFirstGroup});
			}
		}
	}
	// The list view lets go of the rows before any of them is replaced.
	fListView->MakeEmpty();
	fRows->Update(changed);
	_ShowFound();
	_RestoreListPlace(place);
}

void MainWindow::_ShowFound()
{
	BList found(std::max<int32>(fRows->CountRows(), kGroupCapacity));
	fRows->Find(fListView->Filter(), &found);
	fListView->MakeEmpty();
	fListView->AddList(&found);
	fListView->Invalidate();
	_FixScrollBar();
}

void MainWindow::_FixScrollBar()
{
	BScrollBar* bar = fScrollView->ScrollBar(B_VERTICAL);
	if (bar == nullptr)
		return;
	BRect bounds = fScrollView->Bounds();
	float visible = bounds.bottom - bounds.top;
	// With 252 visible, 20 rows make 700: the proportion is 252 / 700 = 0.36, the range ends at
	// 448, and the steps are 31.5 and 126. Seven rows make 245 and fit, so the range is 0. An
	// empty list takes that branch too, which avoids a division by zero.
	float total = fListView->CountItems() * GaduListItem::kRowHeight;
	if (total <= visible) {
		bar->SetProportion(1.0f);
		bar->SetRange(0.0f, 0.0f);
	} else {
		bar->SetProportion(visible / total);
		bar->SetRange(0.0f, total - visible);
	}
	bar->SetSteps(visible / 8, visible / 2);
}

uint32 MainWindow::_SelectedContact() const
{
	// The answer 0 means that there is nobody to act on: no selection, or the user's own row.
	// _OpenConversation() and _EditContact() both stop at 0.
	int32 selected = fListView->CurrentSelection(0);
	if (selected < 0)
		return 0;
	GaduListItem* row = static_cast<GaduListItem*>(fListView->ItemAt(selected));
	if (row == nullptr || row->UIN() == fProfile->GetUIN())
		return 0;
	return row->UIN();
}

void MainWindow::_OpenConversation()
{
	uint32 uin = _SelectedContact();
	if (uin == 0)
		return;
	BMessage open(OPEN_MESSAGE);
	// The cast keeps all 32 bits: 3000000000 travels as -1294967296 and gives the same number when
	// cast back to uint32.
	open.AddInt32("who", static_cast<int32>(uin));
	fNetwork->PostMessage(&open);
}

void MainWindow::_OpenOldestUnread()
{
	// The tray's click: the conversation that waits longest, or this
	// window when none does.
	uint32 uin = fNotifier->OldestUnread();
	if (uin == 0 || fNetwork == nullptr) {
		if (IsHidden())
			Show();
		else
			Activate();
		return;
	}
	BMessage open(OPEN_MESSAGE);
	open.AddInt32("who", static_cast<int32>(uin));
	fNetwork->PostMessage(&open);
}

void MainWindow::_EditContact(BMessage* message)
{
	// The row the menu was opened on, whatever is selected by now; without
	// one (a click below the rows), the selected row.
	uint32 uin = 0;
	int32 clicked = 0;
	if (message->FindInt32("uin", &clicked) == B_OK) {
		uin = static_cast<uint32>(clicked);
		if (uin == fProfile->GetUIN())
			uin = 0;
	} else
		uin = _SelectedContact();
	if (uin == 0)
		return;
	// The row's record may have been retired by an import since the row
	// was built: hand on the record the contact list holds now, if any.
	Userlist* userlist = fProfile->GetUserlist();
	BAutolock lock(userlist->ContactListLock());
	Person* contact = userlist->Find(uin);
	if (contact == nullptr)
		return;
	fprintf(stderr, "MainWindow::EditContact( %u )\n", uin);
	_OpenBuddyEditor(contact);
}

void MainWindow::_TransferList(bool import)
{
	Userlist* userlist = fProfile->GetUserlist();
	bool connected;
	int error = 0;
	{
		// libgadu is called on the session under the session lock, so the
		// session cannot end in between; the user is told anything only
		// after the lock is given back.
		BAutolock lock(fNetwork->SessionLock());
		gg_session* session = fNetwork->Session();
		connected = session != nullptr;
		// The server's answer is shown for review before anything changes;
		// the GG 10 copy goes where the session speaks its protocol.
		if (connected && import) {
			error = userlist->RequestImport(session, userlist->GetList(),
				Userlist::kImportReview);
		} else if (connected) {
			error = userlist->RequestExport(session,
				session->protocol_version >= GG_PROTOCOL_VERSION_100);
		}
	}
	if (!connected) {
		_ShowAlert("Userlist", import ? "You must be connected to import contact list"
			: "You must be connected to export contact list");
	} else if (!import) {
		if (error != 0)
			_Tell("Export", Userlist::ExportFailureText(error).c_str());
	} else if (error != 0) {
		// What the contact list store says for a failed request.
		BString text("Błąd pobierania listy kontaktów: ");
		text << strerror(error);
		ShowUserAlert("Lista", text.String(), "OK");
	}
}

void MainWindow::_ShowAlert(const char* title, const char* text)
{
	// Go() without an invoker waits for the answer, and this window handles no other message until
	// then. The alert deletes itself.
	BAlert* alert = new BAlert(title, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_INFO_ALERT);
	(void)alert->Go();
}

void MainWindow::_SwitchProfile(BMessage* message)
{
	// A menu item puts its own address into the message as "source". It is only compared with the
	// items of the menu and not used as a pointer, so a request from elsewhere does nothing.
	void* source = nullptr;
	if (message->FindPointer("source", &source) != B_OK || source == nullptr)
		return;
	// Only the items of the profiles menu name a profile.
	BMenuItem* item = nullptr;
	for (int32 i = 0; i < fProfilesMenu->CountItems(); i++) {
		if (fProfilesMenu->ItemAt(i) == source)
			item = fProfilesMenu->ItemAt(i);
	}
	// The separator has no message and "New…" carries another code, so neither passes as a
	// profile.
	if (item == nullptr || item->Message() == nullptr
		|| item->Message()->what != PROFILE_SWITCH) {
		return;
	}
	fprintf(stderr, "Switching profile to: [%s]\n", item->Label());
	// The application is asked to make the switch; this window does not load the other profile
	// itself.
	BMessage request(PROFILE_SWITCH);
	request.AddString("iProfileName", item->Label());
	if (be_app != nullptr)
		be_app->PostMessage(&request);
}

void MainWindow::_LoadProfile(BString* name)
{
	fProfile->Load(name);
	// This window goes on with the profile: what could not be read whole is
	// set aside before anything is written in its place, and the user hears
	// what was kept. Told without waiting: the constructor runs on the
	// application's thread.
	BString notice;
	fProfile->SetAsideDamagedFiles(&notice);
	if (!notice.IsEmpty())
		ShowUserNotice("OwlTalk", notice.String(), "OK");
}

status_t MainWindow::_SaveProfile(bool told)
{
	fProfile->SetRect(_FrameToStore());
	status_t status = fProfile->Save();
	if (status != B_OK && told) {
		BString text;
		text << "Profile \u201c" << fProfile->GetProfileName()
			<< "\u201d could not be saved: " << status_text(status)
			<< ". The files saved before are kept as they were; the changes since"
			" (status, contacts, window place) hold only while the profile is open.";
		ShowUserNotice("OwlTalk", text.String(), "OK");
	}
	return status;
}

void MainWindow::_CloseForGood()
{
	_SaveProfile(true);
	_EndNetwork();
}

void MainWindow::_EndNetwork()
{
	Network* network = fNetwork;
	fNetwork = nullptr;
	network->GotWindow(nullptr);
	network->Quit();
}

void MainWindow::_Quit(bool askWhenTheSaveFails)
{
	// The user is being asked already: that answer decides.
	if (fSaveQuestionOpen && askWhenTheSaveFails)
		return;
	fSaveQuestionOpen = false;
	if (fNetwork != nullptr) {
		if (fNetwork->Session() != nullptr) {
			fProfile->SetAutoStatus(fNetwork->Status());
			BString description = fNetwork->Description();
			fProfile->SetDescription(description.String());
			printf("profile descr set to: [%s]\n", description.String());
			fflush(stdout);
		}
		status_t status = _SaveProfile(!askWhenTheSaveFails);
		if (status != B_OK && askWhenTheSaveFails) {
			BString text;
			text << "Profile \u201c" << fProfile->GetProfileName()
				<< "\u201d could not be saved: " << status_text(status)
				<< ".\n\nThe files saved before are kept as they were. If you quit now, the"
				" changes since (status, contacts, window place) are lost.";
			fprintf(stderr, "MainWindow::_Quit(): %s\n", text.String());
			BAlert* alert = new BAlert("OwlTalk", text.String(), "Try again", "Quit",
				nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			// The answer comes back as a message: nothing waits for it. An
			// application already quitting refuses the alert, and the quit
			// goes on.
			if (alert->Go(new BInvoker(new BMessage(kSaveFailedAnswer), this)) == B_OK) {
				fSaveQuestionOpen = true;
				return;
			}
		}
		_EndNetwork();
	}
	if (be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
}

void MainWindow::_SaveFailedAnswer(BMessage* message)
{
	int32 which = -1;
	message->FindInt32("which", &which);
	fSaveQuestionOpen = false;
	if (fNetwork == nullptr)
		return;
	if (which == 0) {
		_Quit(true);
		return;
	}
	_EndNetwork();
	if (be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
}

// --- The windows this one opens ------------------------------------------------------

void MainWindow::_OpenBuddyEditor(Person* contact)
{
	(new BuddyEdit(this, kEditorFrame, contact, fProfile->GetUserlist()))->Show();
}

void MainWindow::_OpenDescriptionDialog()
{
	// The dialog places and sizes itself.
	(new Description(BMessenger(this), fNetwork, kDialogFrame, &fResources))->Show();
}

void MainWindow::_OpenPreferences()
{
	(new Preferences(fProfile, this, kDialogFrame, &fResources))->Show();
}

void MainWindow::_OpenAbout()
{
	(new AboutWindow())->Show();
}
