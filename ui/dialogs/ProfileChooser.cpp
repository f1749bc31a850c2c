/*
 * Lists the profile folders and turns the user's choice into a message to the application. The
 * list and the buttons post private codes to the window, MessageReceived translates them, and
 * _Tell sends the result to be_app and closes the window. fDone links _Tell with QuitRequested:
 * once a choice has been sent, closing adds no quit message of its own.
 */
#include "ui/dialogs/ProfileChooser.h"

#include "catalogue/Messages.h"
#include "model/ProfileFolder.h"

#include <Message.h>
#include <Application.h>
#include <Button.h>
#include <Directory.h>
#include <Entry.h>
#include <ListItem.h>
#include <ListView.h>
#include <Messenger.h>
#include <Path.h>
#include <ScrollView.h>
#include <StringView.h>

#include <algorithm>

namespace {

// These codes stay within the window; the application receives the messages built in
// MessageReceived and _Open instead.
enum : uint32 {
	kOpenProfile = 'pcop',
	kNewProfile = 'pcnw',
	kQuitProgram = 'pcqt',
	kSelectionChanged = 'pcsl',
};

}  // namespace

// Returns the sorted names, or an empty vector when the profiles folder cannot be found or opened.
// An entry is listed only if GetProfileFolder accepts its name and IsRealFolder accepts the
// resulting path.
std::vector<BString> ProfileChooser::ProfileNames()
{
	std::vector<BString> names;
	BPath profiles;
	if (GetProfilesFolder(&profiles) != B_OK)
		return names;
	BDirectory folder(profiles.Path());
	if (folder.InitCheck() != B_OK)
		return names;
	BEntry entry;
	while (folder.GetNextEntry(&entry, false) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		if (entry.GetName(name) != B_OK)
			continue;
		BString profileName(name);
		BPath path;
		if (GetProfileFolder(&profileName, &path) == B_OK && IsRealFolder(path))
			names.push_back(profileName);
	}
	// Compare goes by byte value, so capitals come first: "Zed" sorts before "adam".
	std::sort(names.begin(), names.end(),
		[](const BString& a, const BString& b) { return a.Compare(b) < 0; });
	return names;
}

ProfileChooser::ProfileChooser(bool quitOnClose)
	: BWindow(BRect(0, 0, 280, 260), "OwlTalk profiles", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
	  fQuitOnClose(quitOnClose)
{
	BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
	background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(background);

	background->AddChild(new BStringView(BRect(10, 8, 270, 28), "iChooserText",
		"Open a profile:"));

	fList = new BListView(BRect(12, 34, 268 - B_V_SCROLL_BAR_WIDTH, 214), "iProfileList");
	// A double click or Enter on a row sends the same message as the Open button.
	fList->SetInvocationMessage(new BMessage(kOpenProfile));
	fList->SetSelectionMessage(new BMessage(kSelectionChanged));
	background->AddChild(new BScrollView("iProfileScroll", fList, B_FOLLOW_LEFT | B_FOLLOW_TOP,
		0, false, true));
	for (const BString& name : ProfileNames())
		fList->AddItem(new BStringItem(name.String()));

	BButton* quit = new BButton(BRect(10, 226, 80, 251), "quit button", "Quit",
		new BMessage(kQuitProgram));
	background->AddChild(quit);
	BButton* create = new BButton(BRect(120, 226, 190, 251), "new button", "New…",
		new BMessage(kNewProfile));
	background->AddChild(create);
	fOpen = new BButton(BRect(200, 226, 270, 251), "open button", "Open",
		new BMessage(kOpenProfile));
	background->AddChild(fOpen);

	// With profiles present, the first is selected and Enter opens it. With none, there is nothing
	// to open, so Open is disabled and "New…" becomes the default button.
	if (fList->CountItems() > 0) {
		fList->Select(0);
		SetDefaultButton(fOpen);
		fList->MakeFocus(true);
	} else {
		fOpen->SetEnabled(false);
		SetDefaultButton(create);
	}
	CenterOnScreen();
}

// BListView does not delete its items, so they are freed here, while the list still exists. Going
// from the last to the first keeps the remaining indexes valid.
ProfileChooser::~ProfileChooser()
{
	for (int32 i = fList->CountItems() - 1; i >= 0; i--)
		delete fList->RemoveItem(i);
}

// fDone must be set before the quit request is handled, or QuitRequested could take it for the
// close box and also send OWLT_QUIT. The messenger does not take over the message, so callers can
// pass one from their stack.
void ProfileChooser::_Tell(BMessage* message)
{
	fDone = true;
	BMessenger(be_app).SendMessage(message);
	PostMessage(B_QUIT_REQUESTED);
}

// With no selection the index is negative, ItemAt gives null and the cast keeps it null, so
// nothing is sent and the window stays open.
void ProfileChooser::_Open()
{
	int32 index = fList->CurrentSelection();
	BStringItem* item = dynamic_cast<BStringItem*>(fList->ItemAt(index));
	if (item == nullptr)
		return;
	BMessage open(PROFILE_SWITCH);
	open.AddString("iProfileName", item->Text());
	_Tell(&open);
}

void ProfileChooser::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kOpenProfile:
			_Open();
			break;
		case kNewProfile: {
			BMessage wizard(OPEN_PROFILE_WIZARD);
			_Tell(&wizard);
			break;
		}
		case kQuitProgram: {
			BMessage quit(OWLT_QUIT);
			_Tell(&quit);
			break;
		}
		case kSelectionChanged:
			fOpen->SetEnabled(fList->CurrentSelection() >= 0);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

// Always allows the close. With fQuitOnClose set, closing the window without a choice also asks
// the application to quit.
bool ProfileChooser::QuitRequested()
{
	// The close box, on this window's thread (the application asking its
	// windows to quit comes from its own).
	if (!fDone && fQuitOnClose && find_thread(nullptr) == Thread()) {
		// Keeps a further quit request from sending the message again.
		fDone = true;
		BMessenger(be_app).SendMessage(OWLT_QUIT);
	}
	return true;
}
