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
#include <InterfaceDefs.h>
#include <Screen.h>
#include <ScrollView.h>
#include <String.h>
#include <StringView.h>
#include <TextView.h>

#include <libgadu.h>

#include <cstdio>
#include <memory>


namespace {

// The box holds the choices at its left (beside the pictures of the icon
// strip, 20 pixels apart) and the text box with its label at its right.
const BRect kBoxFrame(5, 5, Description::kWidth - 5, 110);
const BRect kTextLabelFrame(150, 4, Description::kWidth - 16, 18);
const BRect kTextFrame(152, 22, Description::kWidth - 18, 96);
const BRect kChangeFrame(Description::kWidth - 145, 120, Description::kWidth - 80, 145);
const BRect kCancelFrame(Description::kWidth - 70, 120, Description::kWidth - 5, 145);

// The radio button of choice `index`, level with its picture.
BRect ChoiceFrame(int32 index)
{
	return BRect(30, 7 + 20 * index, 145, 24 + 20 * index);
}

// What the dialog starts with for a session status: the with-description
// status and which radio button (0 available ... 3 not available) is on.
struct InitialChoice {
	int32 status;
	int32 button;
};

// The plain and the with-description form of a status lead to the same choice: GG_STATUS_BUSY and
// GG_STATUS_BUSY_DESCR both give {GG_STATUS_BUSY_DESCR, 1}. The whole value is compared, so a
// status carrying any other bits falls through to kNoChoice with button -1.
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

	// On the panel's grey, so that the text box stands out as one.
	BView* panel = new BView(Bounds(), "Description panel", B_FOLLOW_ALL, B_WILL_DRAW);
	panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(panel);

	fBox = new BBox(kBoxFrame, "Description box", B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
	fIconsView = new IconsView(BRect(3, 3, 28, 92), fResources);
	fBox->AddChild(fIconsView);
	panel->AddChild(fBox);

	// Each choice beside its picture, with the name the status menu gives
	// it.
	const uint32 follow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
	const uint32 flags = B_WILL_DRAW | B_NAVIGABLE;
	struct Choice {
		BRadioButton** button;
		const char* name;
		const char* label;
		uint32 what;
	};
	const Choice choices[] = {
		{&fAvail, "AvailDesc", "Available", SET_AVAIL},
		{&fBusy, "BusyDesc", "Be right back", SET_BRB},
		{&fInvisible, "InvisibleDesc", "Invisible", SET_INVIS},
		{&fNotAvail, "NotAvailDesc", "Not available", SET_NOT_AVAIL},
	};
	for (int32 i = 0; i < 4; i++) {
		*choices[i].button = new BRadioButton(ChoiceFrame(i), choices[i].name,
			choices[i].label, new BMessage(choices[i].what), follow, flags);
		fBox->AddChild(*choices[i].button);
	}

	// The text box: a white field in a border, under its label.
	fBox->AddChild(new BStringView(kTextLabelFrame, "DescriptionLabel", "Description:",
		follow));
	fTextView = new BTextView(kTextFrame, "DescriptionTextView",
		kTextFrame.OffsetToCopy(0, 0).InsetByCopy(3, 2), follow, flags);
	fTextView->MakeEditable(true);
	fTextView->SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
	fTextView->SetLowColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
	fBox->AddChild(new BScrollView("DescriptionScroll", fTextView, follow, 0, false, false,
		B_FANCY_BORDER));

	BButton* change = new BButton(kChangeFrame, "change button", "Change",
		new BMessage(DESCRIPTION_CHANGE), follow, flags);
	BButton* cancel = new BButton(kCancelFrame, "cancel button", "Cancel",
		new BMessage(DESCRIPTION_CANCEL), follow, flags);
	panel->AddChild(change);
	panel->AddChild(cancel);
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
	// Opens ready to type the description (over the old one).
	fTextView->MakeFocus(true);
	fTextView->SelectAll();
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
