#pragma once

// MainWindow: the program's central window for one open profile: its
// contact list, the own status field and the connection text, and the menus
// that open every other window.
//
// It owns the profile (and through it the contact list), the resource set
// its pictures come from and the eight status icons. It creates the session
// controller (Network) and is its owner (NetworkOwner): the controller and
// its connection thread report here by posted messages. The controller is
// never deleted by the window: the window tells it to quit when the window
// closes for good (CLOSE_MAIN_WINDOW, OWLT_QUIT, or its destruction), and
// from then on the window no longer touches it.
//
// Threads: the constructor runs on the creating (application) thread;
// everything afterwards on the window's own thread. GetProfile() is read by
// the controller's and the connection threads, which reach the contact
// records only under the contact-list lock. Closing the window only hides
// it.
//
// The constructor already starts the login when the profile's start status
// asks for one, so the connection thread may call the NetworkOwner
// operations before the constructor has returned: a subclass's own
// versions of them are not in place yet then (tests that replace
// CreateConversationWindow open profiles that start offline).
//
// The contact list is rebuilt whole on UPDATE_LIST. Presence reports come
// one UPDATE_LIST each, so a rebuild drops the UPDATE_LISTs still waiting in
// the queue: the records it reads already hold every change those were
// posted for, and input queued among them keeps its turn.

#include "net/NetworkOwner.h"

#include <Messenger.h>
#include <Resources.h>
#include <String.h>
#include <Window.h>

#include <memory>

class BBitmap;
class BMenu;
class BMenuBar;
class BMenuField;
class BMenuItem;
class BMessageRunner;
class BPopUpMenu;
class BScrollView;
class BStringView;
class BView;
class ContactRows;
class GaduListItem;
class GaduListView;
class GaduMenuItem;
class MessageNotifier;
class Network;
class Person;
class Profile;

class MainWindow : public BWindow, public NetworkOwner {
public:
	explicit MainWindow(BString* profileName);
	~MainWindow() override;

	void MessageReceived(BMessage* message) override;
	// Hides the window (keeping its frame in the profile); never lets it
	// close.
	bool QuitRequested() override;
	// A moved or resized frame is stored a moment later (coalesced).
	void FrameMoved(BPoint newPosition) override;
	void FrameResized(float newWidth, float newHeight) override;

	// Asks the controller for a status (Network::ChooseStatus); takes
	// ownership of `description`.
	void ChangeStatus(int status, BString* description);
	// Deletes every row and empties the list view.
	void ClearContactList();
	// Orders two rows (each argument points at a GaduListItem*) by display
	// name in the Polish collation (case breaks ties, digit runs compare
	// as numbers), the order of the list's groups.
	static int SortUsers(const void* first, const void* second);

	void LoadIcons();
	// A named bitmap of the window's resource set; the caller owns it.
	BBitmap* GetBitmap(const char* name);
	// Tells the Deskbar replicant the current status, after every message
	// already queued for the window.
	void UpdateOTDeskBar();
	void SetProfile(BString* name);
	Network* GetNetwork() const { return fNetwork; }
	// What the conversation windows it makes tell of incoming messages.
	const std::shared_ptr<MessageNotifier>& Notifier() const { return fNotifier; }
	void SetMessenger(BMessenger& messenger);

	// NetworkOwner
	Profile* GetProfile() const override { return fProfile; }
	BMessenger ReportTarget() const override;
	ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) override;
	BWindow* OwnerWindow() const override;

	// The status icons in their order: online, busy, invisible, offline, and
	// the same with description.
	enum {
		kOnlineIcon,
		kBusyIcon,
		kInvisibleIcon,
		kOfflineIcon,
		kOnlineDescriptionIcon,
		kBusyDescriptionIcon,
		kInvisibleDescriptionIcon,
		kOfflineDescriptionIcon,
		kIconCount
	};
	const BBitmap* Icon(int32 which) const;

	// The answer to "Delete contact?" ("which": 1 delete; "uin" the contact).
	static constexpr uint32 kDeleteAnswer = 'mwDA';

	static constexpr float kMinWidth = 250;
	static constexpr float kMaxWidth = 600;
	static constexpr float kMinHeight = 300;
	static constexpr float kMaxHeight = 600;

private:
	void _BuildMenus(const BString& profileName);
	BMenu* _BuildProfilesMenu(const BString& profileName);
	void _BuildContent();
	void _StartUpStatus();

	// The list shows what the typed filter finds; the title tells it.
	void _FilterChanged();
	void _FrameChanged();
	// Writes the frame into the profile on disk, when it changed.
	void _StoreFrame();
	void _UpdateStatusField();
	// Where the user is in the list: the selected contact and the first
	// visible one (0 for none) with its row's distance from the view's top.
	struct ListPlace {
		uint32 selected = 0;
		uint32 firstVisible = 0;
		float firstVisibleOffset = 0;
		float scrollTop = 0;
	};
	ListPlace _ListPlace() const;
	// After a rebuild: the same contact selected, the first visible one
	// where it was (unless they are gone).
	void _RestoreListPlace(const ListPlace& place);
	void _RebuildContactList();
	// Shows the rows the typed filter finds.
	void _ShowFound();
	// OWLT_SHOW_OFFLINE: the offline contacts shown or hidden, kept in the
	// profile (written at once).
	void _ToggleShowOffline();
	void _FixScrollBar();
	// The selected row's contact number, or 0 when there is no selection
	// or it is the user's own row.
	uint32 _SelectedContact() const;
	void _OpenConversation();
	// OPEN_UNREAD: the oldest unread conversation, or this window.
	void _OpenOldestUnread();
	// The profile's notification choices, to the notifier.
	void _ApplyNotificationPreferences();
	// BUDDY_EDIT: the row in "uin", or the selected one.
	void _EditContact(BMessage* message);
	void _SetDescription(BMessage* message);
	void _TransferList(bool import);

	// Managing the contact list (MainWindowContacts.cpp). Each change is
	// written at once and told to the controller (ADD_BUDDY, DEL_BUDDY),
	// which tells the session.
	void _OpenNewContact(BMessage* message);
	void _AddContact(BMessage* message);
	// Asks first; the answer comes back as kDeleteAnswer, nothing waits.
	void _AskToDelete(BMessage* message);
	void _DeleteAnswer(BMessage* message);
	void _OpenWriteToNumber();
	// The server's list for "Get from server": shown for review, or
	// "Nothing to change".
	void _ReviewImport(BMessage* message);
	// The reviewed list taken: the list there is kept as a backup, then
	// replaced and written.
	void _AcceptImport(BMessage* message);
	void _Export();
	// Tells the user without waiting (an information alert left open).
	void _Tell(const char* title, const char* text);
	void _SwitchProfile(BMessage* message);
	// Loads the profile, sets aside what could not be read whole and tells
	// the user so.
	void _LoadProfile(BString* name);
	// Stores the frame and saves the profile (at once when a dialog that
	// changed it is confirmed, and when the window closes for good); a
	// failure is told with its reason, without waiting for the user (the
	// files as they were stay whole).
	status_t _SaveProfile(bool told);
	// The frame for the profile: the window's own, or the stored one while
	// the window has only been fitted to the screen.
	BRect _FrameToStore() const;
	// Stores the frame, saves the profile and ends the controller.
	void _CloseForGood();
	void _EndNetwork();
	// The quit: the status into the profile, the profile saved, the
	// controller ended, the application asked to quit. When the save fails
	// on a quit chosen from this window's menu, the user is asked first
	// (kSaveFailedAnswer), without waiting for the answer here.
	void _Quit(bool askWhenTheSaveFails);
	void _SaveFailedAnswer(BMessage* message);
	void _ShowAlert(const char* title, const char* text);

	// The windows this one opens; each makes and shows a new one.
	void _OpenBuddyEditor(Person* contact);
	void _OpenDescriptionDialog();
	void _OpenPreferences();
	void _OpenAbout();

	Profile* fProfile;
	// Shared with the conversation windows: notifications and unread
	// messages.
	std::shared_ptr<MessageNotifier> fNotifier;
	// Every row of the list, kept between rebuilds (the view shows those
	// the filter finds).
	std::unique_ptr<ContactRows> fRows;
	Network* fNetwork = nullptr;
	// The title without the filter.
	BString fTitle;
	// "Could not be saved" is asked at a quit and not answered yet.
	bool fSaveQuestionOpen = false;
	BResources fResources;
	BView* fContentView = nullptr;
	BScrollView* fScrollView = nullptr;
	GaduListView* fListView = nullptr;
	BMenuBar* fMenuBar = nullptr;
	BMenu* fMenu = nullptr;
	BMenu* fProfilesMenu = nullptr;
	BMenu* fUserlistMenu = nullptr;
	BMenuItem* fProfilesItem = nullptr;
	BMenuItem* fUserlistItem = nullptr;
	BMenuItem* fImportItem = nullptr;
	BMenuItem* fExportItem = nullptr;
	BMenuItem* fAddContactItem = nullptr;
	BMenuItem* fWriteToItem = nullptr;
	BMenuItem* fAboutItem = nullptr;
	BMenuItem* fPreferencesItem = nullptr;
	// Marked while the list shows the contacts who are not there.
	BMenuItem* fShowOfflineItem = nullptr;
	BMenuField* fStatusField = nullptr;
	BPopUpMenu* fStatusMenu = nullptr;
	GaduMenuItem* fAvailableItem = nullptr;
	GaduMenuItem* fBusyItem = nullptr;
	GaduMenuItem* fInvisibleItem = nullptr;
	GaduMenuItem* fNotAvailableItem = nullptr;
	GaduMenuItem* fDescriptionItem = nullptr;
	BStringView* fConnectionText = nullptr;
	// The user's own description, under the status field.
	BStringView* fOwnDescription = nullptr;
	BBitmap* fIcons[kIconCount] = {};
	BMessenger fDeskbarMessenger;
	// Pending store of a moved or resized frame.
	std::unique_ptr<BMessageRunner> fFrameRunner;
	// The frame the window was given when the stored one did not fit the
	// screen, and the stored one, which the profile keeps until the user
	// moves or resizes the window.
	BRect fFittedFrame;
	BRect fFrameAsStored;
	bool fFitted = false;
};
