// The main window manages its contact list: a contact added (from the menu
// or a stranger's conversation), one deleted after the user confirms, a
// conversation with any number, and the server's copy of the list taken
// after review. Methods of MainWindow (ui/main/MainWindow.h), on its
// thread.
//
// Every change is written at once through the profile's save (with its
// rules for a file that was not read whole) and told to the controller
// (ADD_BUDDY, DEL_BUDDY), which tells the session and the conversation
// windows. Nothing here waits for the user: questions and notes are alerts
// answered by message or left open.

#include "ui/main/MainWindow.h"

#include "catalogue/Messages.h"
#include "model/ContactListDiff.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "ui/dialogs/BuddyEdit.h"
#include "ui/dialogs/ImportReview.h"
#include "ui/dialogs/WriteToNumber.h"

#include <Alert.h>
#include <Autolock.h>
#include <Invoker.h>
#include <Message.h>
#include <StatusText.h>

#include <ctime>

#include <cstdio>

namespace {

// The editor for a new contact has room for the number above the six
// fields.
const BRect kNewContactFrame(50, 50, 300, 275);
const BRect kWriteToFrame(60, 60, 320, 160);
const BRect kReviewFrame(40, 40, 440, 400);


void TellController(Network* network, uint32 what, const std::vector<uint32>& numbers)
{
	if (network == nullptr || numbers.empty())
		return;
	BMessage message(what);
	for (uint32 uin : numbers)
		message.AddInt32("uin", static_cast<int32>(uin));
	network->PostMessage(&message);
}

}  // namespace


void MainWindow::_Tell(const char* title, const char* text)
{
	fprintf(stderr, "MainWindow: %s: %s\n", title, text);
	BAlert* alert = new BAlert(title, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_INFO_ALERT);
	(void)alert->Go(nullptr);
}


void MainWindow::_OpenNewContact(BMessage* message)
{
	int32 uin = 0;
	message->FindInt32("uin", &uin);
	(new BuddyEdit(this, kNewContactFrame, fProfile->GetUserlist(),
		static_cast<uint32>(uin)))->Show();
}


void MainWindow::_AddContact(BMessage* message)
{
	int32 number = 0;
	if (message->FindInt32("uin", &number) != B_OK || number == 0)
		return;
	uint32 uin = static_cast<uint32>(number);
	auto field = [message](const char* name) {
		const char* text = "";
		message->FindString(name, &text);
		return text;
	};
	Userlist* userlist = fProfile->GetUserlist();
	bool onList = false;
	BString already;
	{
		BAutolock lock(userlist->ContactListLock());
		if (Person* contact = userlist->Find(uin)) {
			onList = true;
			already = contact->GetDisplay();
		} else {
			userlist->Add(uin, field("name"), field("surname"), field("nick"),
				field("display"), field("mobile"), field("email"));
		}
	}
	if (onList) {
		BString text;
		text << uin << " is on your contact list already";
		if (already.Length() > 0)
			text << ", as \u201c" << already << "\u201d";
		text << ".";
		_Tell("Add contact", text.String());
		return;
	}
	fprintf(stderr, "MainWindow::AddContact( %u )\n", uin);
	_SaveProfile(true);
	TellController(fNetwork, ADD_BUDDY, {uin});
	PostMessage(UPDATE_LIST);
}


void MainWindow::_AskToDelete(BMessage* message)
{
	int32 number = 0;
	if (message->FindInt32("uin", &number) != B_OK || number == 0)
		return;
	uint32 uin = static_cast<uint32>(number);
	BString label;
	{
		Userlist* userlist = fProfile->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		Person* contact = userlist->Find(uin);
		if (contact == nullptr)
			return;
		label = contact->GetDisplay();
	}
	BString text("Delete ");
	if (label.Length() > 0)
		text << "\u201c" << label << "\u201d ";
	text << "(" << uin << ") from your contact list?";
	// Escape is "Cancel" (the first button), Enter "Delete" (the last).
	BAlert* alert = new BAlert("Delete contact", text.String(), "Cancel", "Delete", nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	BMessage* answer = new BMessage(kDeleteAnswer);
	answer->AddInt32("uin", number);
	(void)alert->Go(new BInvoker(answer, this));
}


void MainWindow::_DeleteAnswer(BMessage* message)
{
	int32 which = -1;
	int32 number = 0;
	message->FindInt32("which", &which);
	if (which != 1 || message->FindInt32("uin", &number) != B_OK || number == 0)
		return;
	uint32 uin = static_cast<uint32>(number);
	Userlist* userlist = fProfile->GetUserlist();
	{
		BAutolock lock(userlist->ContactListLock());
		Person* contact = userlist->Find(uin);
		// Gone meanwhile (an import, another delete): nothing to do.
		if (contact == nullptr)
			return;
		// Out of the list, kept by the store until it goes: the rows built
		// from it are replaced by the rebuild below.
		userlist->Remove(contact);
	}
	fprintf(stderr, "MainWindow::DeleteContact( %u )\n", uin);
	_SaveProfile(true);
	// A number that is on the list once more stays watched.
	if (userlist->Find(uin) == nullptr)
		TellController(fNetwork, DEL_BUDDY, {uin});
	PostMessage(UPDATE_LIST);
}


void MainWindow::_OpenWriteToNumber()
{
	(new WriteToNumber(BMessenger(fNetwork), fProfile->GetUIN(), kWriteToFrame))->Show();
}


void MainWindow::_ReviewImport(BMessage* message)
{
	const char* list = "";
	message->FindString("list", &list);
	std::vector<ContactListDiff::Contact> before;
	{
		Userlist* userlist = fProfile->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		before = ContactListDiff::FromList(userlist->GetList());
	}
	ContactListDiff diff(before, ContactListDiff::FromServerText(list));
	if (diff.IsEmpty()) {
		_Tell("Get from server", "Nothing to change: the server's contact list is the one "
			"you have.");
		return;
	}
	(new ImportReview(BMessenger(this), kReviewFrame, diff, list, !before.empty()))->Show();
}


void MainWindow::_AcceptImport(BMessage* message)
{
	const char* list = nullptr;
	if (message->FindString("list", &list) != B_OK)
		return;
	Userlist* userlist = fProfile->GetUserlist();
	std::vector<ContactListDiff::Contact> before;
	{
		BAutolock lock(userlist->ContactListLock());
		before = ContactListDiff::FromList(userlist->GetList());
	}
	// Against the list as it is now: it may have changed since the review.
	ContactListDiff diff(before, ContactListDiff::FromServerText(list));
	if (diff.IsEmpty())
		return;
	BString keptAs;
	if (!before.empty()) {
		BString name(fProfile->GetProfileName());
		status_t status = userlist->WriteBackup(&name, &keptAs);
		if (status != B_OK) {
			BString text("The server's contact list was not taken: the list you have could "
				"not be kept as a backup (");
			text << status_text(status) << "). Your list stays as it is.";
			_Tell("Get from server", text.String());
			return;
		}
	}
	userlist->SetKeepingPresence(list);
	fprintf(stderr, "MainWindow::AcceptImport(): %s\n", diff.Summary().String());
	_SaveProfile(true);
	TellController(fNetwork, DEL_BUDDY, diff.NumbersToForget());
	TellController(fNetwork, ADD_BUDDY, diff.NumbersToWatch());
	PostMessage(UPDATE_LIST);
	BString text("Contact list has been imported from server (");
	text << diff.Summary() << ").";
	if (!keptAs.IsEmpty())
		text << " The list you had is kept as " << keptAs << ".";
	_Tell("Get from server", text.String());
}
