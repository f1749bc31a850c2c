/*
 * Turns a typed number into a request to the session controller. The constructor lays out the
 * field, an empty note line and two buttons; MessageReceived handles both buttons. Each failed
 * check writes the note and leaves the window open for another try, and only a delivered request
 * closes it.
 */
#include "ui/dialogs/WriteToNumber.h"

#include "catalogue/Messages.h"
#include "ui/dialogs/NumberText.h"

#include <Button.h>
#include <Font.h>
#include <Message.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>

#include <cstdio>


WriteToNumber::WriteToNumber(const BMessenger& controller, uint32 ownUIN, BRect frame)
	:
	BWindow(frame, "Write to number", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS | B_CLOSE_ON_ESCAPE,
		B_CURRENT_WORKSPACE),
	fController(controller),
	fOwnUIN(ownUIN)
{
	BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
	background->SetViewColor(225, 225, 225);
	AddChild(background);
	BRect bounds = background->Bounds();

	fNumber = new BTextControl(BRect(10, 10, bounds.right - 10, 35), "iNumberControl",
		"Number:", "", nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	fNumber->SetDivider(70);
	// Blocks every printable ASCII character except the digits. Other characters are not covered
	// here, so kWrite still parses the text itself.
	for (uint32 c = 0x20; c < 0x7f; c++) {
		if (c < '0' || c > '9')
			fNumber->TextView()->DisallowChar(c);
	}
	background->AddChild(fNumber);

	BFont noteFont(be_plain_font);
	noteFont.SetSize(10);
	fNote = new BStringView(BRect(10, 40, bounds.right - 10, 55), "iNoteView", "");
	fNote->SetFont(&noteFont);
	background->AddChild(fNote);

	float top = bounds.bottom - 35;
	BButton* cancel = new BButton(BRect(bounds.right - 160, top, bounds.right - 90, -5),
		"cancel button", "Cancel", new BMessage(kCancel));
	BButton* write = new BButton(BRect(bounds.right - 80, top, bounds.right - 10, -5),
		"write button", "Write", new BMessage(kWrite));
	background->AddChild(cancel);
	background->AddChild(write);
	SetDefaultButton(write);
	fNumber->MakeFocus(true);
}


void WriteToNumber::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kWrite:
		{
			// Zero stands for text that gives no usable number.
			uint32 uin = ContactNumberFromText(fNumber->Text());
			if (uin == 0) {
				fNote->SetText("Type a Gadu-Gadu number (digits only).");
				break;
			}
			if (uin == fOwnUIN) {
				fNote->SetText("That is your own number.");
				break;
			}
			BMessage open(OPEN_MESSAGE);
			// The message field is signed, so 3000000000 travels as -1294967296, and the receiver
			// must cast it back to uint32.
			open.AddInt32("who", static_cast<int32>(uin));
			// Does not wait for room in the controller's queue, so this window cannot hang on a
			// busy controller; any error keeps it open.
			if (fController.SendMessageNoWait(&open) != B_OK) {
				fNote->SetText("The profile is no longer open.");
				break;
			}
			PostMessage(B_QUIT_REQUESTED);
			break;
		}
		case kCancel:
			PostMessage(B_QUIT_REQUESTED);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}
