#include "ui/dialogs/Description.h"

#include "catalogue/Messages.h"
#include "model/UserAlert.h"
#include "net/Network.h"
#include "ui/dialogs/IconsView.h"

#include <Autolock.h>
#include <Box.h>
#include <Button.h>
#include <Message.h>
#include <Messenger.h>
#include <RadioButton.h>
#include <Screen.h>
#include <String.h>
#include <TextView.h>

#include <libgadu.h>

#include <cstdio>
#include <memory>


namespace {

// What the dialog starts with for a session status: the with-description
// status and which radio button (0 available ... 3 not available) is on.
struct InitialChoice {
	int32 status;
	int32 button;
};

InitialChoice
ChoiceFor(int sessionStatus)
{
	switch (sessionStatus) {
		case GG_STATUS_AVAIL:
		case GG_STATUS_AVAIL_DESCR:
			return {GG_STATUS_AVAIL_DESCR, 0};
		case GG_STATUS_BUSY:
		case GG_STATUS_BUSY_DESCR:
			return {GG_STATUS_BUSY_DESCR, 1};
		case GG_STATUS_INVISIBLE:
		case GG_STATUS_INVISIBLE_DESCR:
			return {GG_STATUS_INVISIBLE_DESCR, 2};
		case GG_STATUS_NOT_AVAIL:
		case GG_STATUS_NOT_AVAIL_DESCR:
			return {GG_STATUS_NOT_AVAIL_DESCR, 3};
	}
	return {Description::kNoChoice, -1};
}

}	// namespace


Description::Description(const BMessenger& mainWindow, Network* network, BRect frame,
	BResources* resources)
	:
	BWindow(frame, "", B_FLOATING_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS | B_CLOSE_ON_ESCAPE,
		B_CURRENT_WORKSPACE),
	fMainWindow(mainWindow),
	fTextView(nullptr),
	fIconsView(nullptr),
	fAvail(nullptr),
	fBusy(nullptr),
	fInvisible(nullptr),
	fNotAvail(nullptr),
	fBox(nullptr),
	fResources(resources),
	fStatus(kNoChoice)
{
	fprintf(stderr, "Description::Description()\n");

	// Centred on the screen, whatever frame was given.
	display_mode mode;
	int32 x = 0;
	int32 y = 0;
	if (BScreen(this).GetMode(&mode) == B_OK) {
		x = mode.virtual_width / 2 - int32(kWidth) / 2;
		y = mode.virtual_height / 2 - int32(kHeight) / 2;
	}
	MoveTo(x, y);
	ResizeTo(kWidth, kHeight);
	SetTitle("Change description");

	fBox = new BBox(BRect(5, 5, 245, 100), "Description box", B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
	fIconsView = new IconsView(BRect(3, 3, 28, 92), fResources);
	fBox->AddChild(fIconsView);
	AddChild(fBox);

	const uint32 follow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	const uint32 flags = B_WILL_DRAW | B_NAVIGABLE;
	fAvail = new BRadioButton(BRect(30, 7, 45, 19), "AvailDesc", "",
		new BMessage(SET_AVAIL), follow, flags);
	fBusy = new BRadioButton(BRect(30, 27, 45, 39), "BusyDesc", "",
		new BMessage(SET_BRB), follow, flags);
	fInvisible = new BRadioButton(BRect(30, 47, 45, 59), "InvisibleDesc", "",
		new BMessage(SET_INVIS), follow, flags);
	fNotAvail = new BRadioButton(BRect(30, 67, 45, 79), "NotAvailDesc", "",
		new BMessage(SET_NOT_AVAIL), follow, flags);
	fBox->AddChild(fAvail);
	fBox->AddChild(fBusy);
	fBox->AddChild(fInvisible);
	fBox->AddChild(fNotAvail);

	fTextView = new BTextView(BRect(50, 3, 237, 92), "DescriptionTextView",
		BRect(0, 0, 180, 95), B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
	fTextView->MakeEditable(true);
	fBox->AddChild(fTextView);

	BButton* change = new BButton(BRect(110, 110, 175, -5), "change button", "Change",
		new BMessage(DESCRIPTION_CHANGE), follow, flags);
	BButton* cancel = new BButton(BRect(185, 110, 245, -5), "cancel button", "Cancel",
		new BMessage(DESCRIPTION_CANCEL), follow, flags);
	AddChild(change);
	AddChild(cancel);
	SetDefaultButton(change);

	// The session's status and description, read together under the
	// session lock (the connection thread may change them meanwhile).
	int sessionStatus = GG_STATUS_NOT_AVAIL;
	BString description;
	if (network != nullptr) {
		BAutolock locker(network->SessionLock());
		sessionStatus = network->Status();
		description = network->Description();
	}
	InitialChoice choice = ChoiceFor(sessionStatus);
	fStatus = choice.status;
	BRadioButton* buttons[] = {fAvail, fBusy, fInvisible, fNotAvail};
	if (choice.button >= 0)
		buttons[choice.button]->SetValue(B_CONTROL_ON);

	fTextView->SetText(description.String());
	// A longer description is cut between characters.
	fTextView->SetMaxBytes(kMaxDescriptionBytes);
}


Description::~Description()
{
}


void
Description::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case SET_AVAIL:
			fprintf(stderr, "Description::MessageReceived( SET_AVAIL )\n");
			fStatus = GG_STATUS_AVAIL_DESCR;
			break;
		case SET_BRB:
			fprintf(stderr, "Description::MessageReceived( SET_BRB )\n");
			fStatus = GG_STATUS_BUSY_DESCR;
			break;
		case SET_INVIS:
			fprintf(stderr, "Description::MessageReceived( SET_INVIS )\n");
			fStatus = GG_STATUS_INVISIBLE_DESCR;
			break;
		case SET_NOT_AVAIL:
			fprintf(stderr, "Description::MessageReceived( SET_NOT_AVAIL )\n");
			fStatus = GG_STATUS_NOT_AVAIL_DESCR;
			break;
		case DESCRIPTION_CHANGE:
			fprintf(stderr, "Description::MessageReceived( DESCRIPTION_CHANGE )\n");
			_Change();
			break;
		case DESCRIPTION_CANCEL:
			fprintf(stderr, "Description::MessageReceived( DESCRIPTION_CANCEL )\n");
			PostMessage(B_QUIT_REQUESTED);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}


void
Description::Show()
{
	BWindow::Show();
}


void
Description::_Change()
{
	// The session was in a state the dialog has no button for: wait until
	// the user picks one rather than send a status nobody chose.
	if (fStatus == kNoChoice)
		return;

	BMessage message(SET_DESCRIPTION);
	fprintf(stderr, "iStatus = %d\n", int(fStatus));
	message.AddInt8("iStatus", static_cast<int8>(fStatus));

	BString text;
	if (fTextView->LockLooper()) {
		text = fTextView->Text();
		fTextView->UnlockLooper();
	}
	message.AddString("iDescription", text.String());

	// Posted without waiting: a main window busy with something else must
	// not hold up this one. It fails when the main window is gone (a
	// profile switch): nothing was changed then, and the user is told.
	if (fMainWindow.SendMessageNoWait(&message) != B_OK) {
		fprintf(stderr, "Description::_Change(): the main window is gone\n");
		ShowUserAlert("Change description",
			"The profile this dialog was opened for is no longer open. Its status has not "
			"been changed.", "OK");
	}
	PostMessage(B_QUIT_REQUESTED);
}
