/*
 * Shows stored messages through a contact list, a search field and a read-only text. User actions
 * arrive as messages, and MessageReceived hands each to a method that refills the text or moves a
 * deletion along. The search field decides what the text shows: _ShowChosen gives way while it
 * holds words, and _Search falls back to _ShowChosen when it is empty. fContacts runs parallel to
 * the rows of fList, so the two must change together. A deletion goes from _AskToDelete through
 * the alert to _Delete, then by HISTORY_WRITTEN back to _ReadConversations.
 */
#include "ui/dialogs/HistoryWindow.h"

#include "catalogue/Messages.h"
#include "history/HistoryStore.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "ui/dialogs/ChatHistoryLines.h"
#include "ui/dialogs/ChatWindow.h"

#include <Alert.h>
#include <Autolock.h>
#include <Button.h>
#include <Font.h>
#include <Invoker.h>
#include <ListItem.h>
#include <ListView.h>
#include <ScrollView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>

#include <cstdio>


namespace {

const BRect kFrame(120, 120, 720, 560);
constexpr float kListWidth = 200;
constexpr float kMargin = 10;
constexpr float kScrollBarRoom = 14;

}	// namespace


// A null ownName becomes an empty string. All the views must exist before the _ReadConversations
// call near the end, because it reads fSearch, fills fList and goes on to fText and fDelete.
HistoryWindow::HistoryWindow(std::shared_ptr<HistoryStore> store, const Names& names,
	const char* ownName, uint32 contact)
	:
	BWindow(kFrame, "History", B_TITLED_WINDOW, B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE),
	fStore(std::move(store)),
	fNames(names),
	fOwnName(ownName != nullptr ? ownName : "")
{
	fprintf(stderr, "HistoryWindow::HistoryWindow( %u )\n", static_cast<unsigned>(contact));
	SetSizeLimits(400, 4000, 300, 4000);
	BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
	background->SetViewColor(ChatWindow::kBackgroundColor);
	AddChild(background);
	BRect bounds = background->Bounds();

	// With the scroll bar's 14 pixels taken off, the list spans 10 to 196 and the bar fits before
	// 210; the right column starts at 2 * 10 + 200 = 220. The extra 30 at the bottom leaves room
	// for the delete button.
	BRect listFrame(kMargin, kMargin, kMargin + kListWidth - kScrollBarRoom,
		bounds.bottom - kMargin - 30);
	fList = new BListView(listFrame, "conversations", B_SINGLE_SELECTION_LIST,
		B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM);
	fList->SetSelectionMessage(new BMessage(HISTORY_SELECT));
	background->AddChild(new BScrollView("conversations scroll", fList,
		B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, 0, false, true));

	BRect searchFrame(kMargin * 2 + kListWidth, kMargin, bounds.right - kMargin,
		kMargin + 20);
	fSearch = new BTextControl(searchFrame, "search field", "Search:", "",
		new BMessage(HISTORY_SEARCH), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	// The control's own message is sent on Enter; this one is sent on every edit, so the results
	// follow the typing.
	fSearch->SetModificationMessage(new BMessage(HISTORY_SEARCH));
	fSearch->SetDivider(55);
	background->AddChild(fSearch);

	BRect textFrame(kMargin * 2 + kListWidth, kMargin + 30,
		bounds.right - kMargin - kScrollBarRoom, bounds.bottom - kMargin - 30);
	// The text rectangle is in the text view's own coordinates, hence the move to 0, 0 before the
	// inset.
	BRect textRect = textFrame.OffsetToCopy(0, 0).InsetByCopy(5, 5);
	fText = new BTextView(textFrame, "history text", textRect, B_FOLLOW_ALL, B_WILL_DRAW);
	fText->MakeEditable(false);
	// Lines are inserted in two colours, and a view that is not stylable keeps one style for all
	// its text.
	fText->SetStylable(true);
	fText->SetViewColor(ChatWindow::kConversationColor);
	background->AddChild(new BScrollView("history scroll", fText, B_FOLLOW_ALL, 0, false,
		true));

	BRect buttonFrame(kMargin, bounds.bottom - kMargin - 22, kMargin + 140,
		bounds.bottom - kMargin);
	fDelete = new BButton(buttonFrame, "delete button", "Delete history…",
		new BMessage(HISTORY_DELETE), B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
	background->AddChild(fDelete);

	AddShortcut('W', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED));
	_ReadConversations(contact);
	fSearch->MakeFocus(true);
}


HistoryWindow::~HistoryWindow()
{
	// The list lets its items go; they are the window's.
	while (fList->CountItems() > 0)
		delete fList->RemoveItem(fList->CountItems() - 1);
}


// The first switch logs the window's own messages and passes all others to BWindow; the second
// does the work. A new message needs a case in both, or it never reaches its handler.
void
HistoryWindow::MessageReceived(BMessage* message)
{
	const char* name = MessageName(message->what);
	switch (message->what) {
		case HISTORY_SELECT:
		case HISTORY_SEARCH:
		case HISTORY_DELETE:
		case HISTORY_DELETE_CONFIRMED:
		case HISTORY_WRITTEN:
			fprintf(stderr, "HistoryWindow::MessageReceived( %s )\n", name);
			break;
		default:
			BWindow::MessageReceived(message);
			return;
	}
	switch (message->what) {
		case HISTORY_SELECT:
			_ShowChosen();
			break;
		case HISTORY_SEARCH:
			_Search();
			break;
		case HISTORY_DELETE:
			_AskToDelete();
			break;
		case HISTORY_DELETE_CONFIRMED:
			_Delete(message);
			break;
		case HISTORY_WRITTEN:
			_ReadConversations(ChosenContact());
			break;
	}
}


std::vector<uint32>
HistoryWindow::ListedContacts() const
{
	return fContacts;
}


// Turns the selected row into a contact through fContacts. 0 means no choice: CurrentSelection
// gives a negative index when nothing is selected.
uint32
HistoryWindow::ChosenContact() const
{
	int32 index = fList->CurrentSelection();
	return index >= 0 && index < static_cast<int32>(fContacts.size()) ? fContacts[index] : 0;
}


// Rebuilds the rows and fContacts from the store, selects `choose` again if it is still listed,
// then refreshes the text. After a deletion the contact is normally gone, so `chosen` stays -1 and
// no row is selected.
void
HistoryWindow::_ReadConversations(uint32 choose)
{
	while (fList->CountItems() > 0)
		delete fList->RemoveItem(fList->CountItems() - 1);
	fContacts.clear();
	std::vector<HistoryConversation> conversations;
	if (fStore != nullptr)
		conversations = fStore->Conversations();
	time_t now = time(nullptr);
	int32 chosen = -1;
	for (const HistoryConversation& conversation : conversations) {
		// The name (the number for a stranger) and when the last message was.
		auto known = fNames.find(conversation.contact);
		BString label;
		if (known != fNames.end() && known->second.Length() > 0)
			label = known->second;
		else
			label << conversation.contact;
		BString stamp = ChatHistoryLines::Stamp(static_cast<time_t>(conversation.lastTime), now);
		// Stamp wraps the time as "[...] " for chat lines; a row shows it without the brackets.
		stamp.RemoveFirst("[");
		stamp.RemoveLast("] ");
		label << "  " << stamp;
		// The size before push_back is the index the new row is about to get.
		if (conversation.contact == choose)
			chosen = static_cast<int32>(fContacts.size());
		fContacts.push_back(conversation.contact);
		fList->AddItem(new BStringItem(label.String()));
	}
	if (chosen >= 0)
		fList->Select(chosen);
	if (BString(fSearch->Text()).Length() > 0)
		_Search();
	else
		_ShowChosen();
}


// Fills the text with one conversation, and enables the delete button only when a contact is
// chosen. Without a store or a choice the text is left empty.
void
HistoryWindow::_ShowChosen()
{
	// Search results stay on screen when the selection changes. _Search calls back here only with
	// an empty field, so the two cannot call each other endlessly.
	if (BString(fSearch->Text()).Length() > 0)
		return;
	fText->SetText("");
	uint32 contact = ChosenContact();
	fDelete->SetEnabled(contact != 0);
	if (contact == 0 || fStore == nullptr)
		return;
	std::vector<HistoryRecord> page = fStore->Page(contact, 0, kConversationLines);
	BString contactName = _NameOf(contact);
	const char* ownName = fOwnName.String();
	time_t now = time(nullptr);
	for (const HistoryRecord& record : page) {
		bool incoming = record.direction == HistoryRecord::kIncoming;
		ChatHistoryLines::InsertLine(fText, fText->TextLength(),
			ChatHistoryLines::Stamp(static_cast<time_t>(record.timeReceived), now),
			incoming ? contactName.String() : ownName,
			incoming ? ChatWindow::kContactColor : ChatWindow::kOwnColor,
			record.text.c_str(), nullptr);
	}
	// Brings the last inserted line into view.
	fText->ScrollToOffset(fText->TextLength());
}


// Replaces the text with matches from all conversations. As these mix contacts, an outgoing line
// names the receiver too, as in "Me → Ala (123)", while an incoming one names just the sender.
void
HistoryWindow::_Search()
{
	const char* words = fSearch->Text();
	if (words == nullptr || BString(words).Length() == 0) {
		_ShowChosen();
		return;
	}
	fText->SetText("");
	if (fStore == nullptr)
		return;
	std::vector<HistoryRecord> found = fStore->Search(words, kSearchResults);
	const char* ownName = fOwnName.String();
	time_t now = time(nullptr);
	for (const HistoryRecord& record : found) {
		bool incoming = record.direction == HistoryRecord::kIncoming;
		BString name;
		if (incoming) {
			name = _NameOf(record.contact);
		} else {
			name << ownName << " → " << _NameOf(record.contact);
		}
		ChatHistoryLines::InsertLine(fText, fText->TextLength(),
			ChatHistoryLines::Stamp(static_cast<time_t>(record.timeReceived), now),
			name.String(), incoming ? ChatWindow::kContactColor : ChatWindow::kOwnColor,
			record.text.c_str(), nullptr);
	}
	if (found.empty())
		fText->SetText("Nothing found.");
}


void
HistoryWindow::_AskToDelete()
{
	uint32 contact = ChosenContact();
	if (contact == 0)
		return;
	fDeleteAsked = contact;
	BString text;
	text << "Delete the whole history with " << _NameOf(contact)
		<< "? This cannot be undone.";
	BAlert* alert = new BAlert("History", text.String(), "Cancel", "Delete", nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	BMessage* answer = new BMessage(HISTORY_DELETE_CONFIRMED);
	// BMessage has a signed 32-bit field here, and _Delete casts back without loss: 4000000000
	// travels as -294967296 and returns as 4000000000.
	answer->AddInt32("uin", static_cast<int32>(contact));
	// The answer comes back as a message: the window goes on meanwhile.
	alert->Go(new BInvoker(answer, this));
}


// Acts on the alert's answer, in which BAlert puts the pressed button's index as "which". A
// missing index reads as -1 and counts as a refusal. The contact comes from the message, not from
// the current selection, which may have changed while the alert was open.
void
HistoryWindow::_Delete(BMessage* answer)
{
	// Button 1 is "Delete".
	if (answer->GetInt32("which", -1) != 1 || fStore == nullptr)
		return;
	uint32 contact = static_cast<uint32>(answer->GetInt32("uin", 0));
	if (contact == 0)
		return;
	fStore->DeleteContact(contact);
	fStore->PostWhenWritten(BMessenger(this), BMessage(HISTORY_WRITTEN));
}


// Gives an empty map for a null profile. The lock is held for the whole walk, since the loop uses
// both the list's count and its Person pointers.
HistoryWindow::Names
HistoryWindow::NamesOf(Profile* profile)
{
	Names names;
	if (profile == nullptr)
		return names;
	Userlist* userlist = profile->GetUserlist();
	BAutolock lock(userlist->ContactListLock());
	List* list = userlist->GetList();
	for (int32 index = 0; index < list->CountItems(); index++) {
		Person* person = static_cast<Person*>(list->ItemAt(index));
		// If a number occurs twice in the list, the first entry's name wins.
		if (person != nullptr && names.find(person->GetUIN()) == names.end())
			names[person->GetUIN()] = person->GetDisplay();
	}
	return names;
}


// Gives "Ala (123)" for a contact with a name, and just "123" when the name is unknown or empty.
BString
HistoryWindow::_NameOf(uint32 contact) const
{
	BString name;
	auto found = fNames.find(contact);
	if (found != fNames.end())
		name = found->second;
	if (name.Length() == 0)
		name << contact;
	else
		name << " (" << contact << ")";
	return name;
}
