#include "ui/dialogs/BuddyEdit.h"

#include "catalogue/Messages.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/TextConversion.h"
#include "model/UserAlert.h"
#include "model/Userlist.h"
#include "ui/dialogs/NumberText.h"

#include <Message.h>
#include <Autolock.h>
#include <Button.h>
#include <Font.h>
#include <String.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The six fields in their order: name, surname, nickname, display name,
// mobile, e-mail.
struct FieldRow {
	const char* name;
	const char* label;
	float top;
};

// Rows stand 25 pixels apart. A new one also needs a case in both switches below and room in the
// arrays and loops of six.
const FieldRow kFields[6] = {
	{"iNameControl", "Name:", 10},
	{"iSurnameControl", "Surname:", 35},
	{"iNickControl", "Nickname:", 60},
	{"iDisplayControl", "Display as:", 85},
	{"iMobileControl", "Mobile:", 110},
	{"iEmailControl", "Email:", 135},
};

// Field 5 is served by `default`, so keep the index within 0 to 5. Called under the list's lock
// when there is a list.
const char* FieldValue(const Person* person, int32 field)
{
	switch (field) {
		case 0: return person->GetName();
		case 1: return person->GetSurname();
		case 2: return person->GetNick();
		case 3: return person->GetDisplay();
		case 4: return person->GetMobile();
		default: return person->GetEmail();
	}
}

void SetFieldValue(Person* person, int32 field, const char* value)
{
	switch (field) {
		case 0: person->SetName(value); break;
		case 1: person->SetSurname(value); break;
		case 2: person->SetNick(value); break;
		case 3: person->SetDisplay(value); break;
		case 4: person->SetMobile(value); break;
		default: person->SetEmail(value); break;
	}
}

// A field's text changed (typed or pasted): the window cleans it.
constexpr uint32 kFieldModified = 'bedm';
// At most this many of the characters left out are named in the note.
constexpr int32 kNamedCharacters = 8;

// The length of the UTF-8 character that starts with `lead` (1 for a byte
// that starts none).
int32 CharacterLength(unsigned char lead)
{
	if (lead >= 0xF0 && lead <= 0xF4)
		return 4;
	if (lead >= 0xE0)
		return 3;
	if (lead >= 0xC2 && lead <= 0xDF)
		return 2;
	return 1;
}

// A contact shown as "Ewa" with number 2000007 gives "Edycja Ewa (2000007)". A 32-bit number has
// at most ten digits, so 16 characters are enough.
BString TitleFor(Person* person)
{
	BString title("Edycja ");
	if (person != nullptr) {
		char number[16];
		std::snprintf(number, sizeof(number), "%u", static_cast<unsigned>(person->GetUIN()));
		title << person->GetDisplay() << " (" << number << ")";
	}
	return title;
}

}  // namespace

// Replaces one character by one, so the length is kept, on which _CleanFields() relies: "a;b" with
// CR LF behind it becomes "a,b" and two spaces. Null counts as empty.
BString BuddyEdit::CleanFieldText(const char* text)
{
	BString clean(text != nullptr ? text : "");
	clean.ReplaceAll(';', ',');
	clean.ReplaceSet("\r\n", ' ');
	return clean;
}

BuddyEdit::BuddyEdit(BWindow* mainWindow, BRect frame, Person* person, Userlist* userlist)
	: BWindow(frame, TitleFor(person).String(), B_TITLED_WINDOW, B_CLOSE_ON_ESCAPE,
		B_CURRENT_WORKSPACE),
	  fPerson(person),
	  fHasMainWindow(mainWindow != nullptr),
	  fMainWindowMessenger(mainWindow),
	  fUserlist(userlist),
	  fUIN(person != nullptr ? person->GetUIN() : 0)
{
	_BuildFields(0);
	// Opens ready to type into its first field.
	fFields[0]->MakeFocus(true);

	if (fPerson == nullptr)
		return;
	// Read on the main window's thread, which made the editor.
	BAutolock listLock(fUserlist != nullptr ? fUserlist->ContactListLock() : nullptr);
	for (int32 i = 0; i < 6; i++) {
		BTextControl* field = fFields[i];
		if (field->LockLooper()) {
			field->SetText(CleanFieldText(FieldValue(fPerson, i)).String());
			field->UnlockLooper();
		}
	}
	fFields[0]->TextView()->SelectAll();
}

BuddyEdit::BuddyEdit(BWindow* mainWindow, BRect frame, Userlist* userlist, uint32 uin)
	: BWindow(frame, "New contact", B_TITLED_WINDOW, B_CLOSE_ON_ESCAPE, B_CURRENT_WORKSPACE),
	  fPerson(nullptr),
	  fHasMainWindow(mainWindow != nullptr),
	  fMainWindowMessenger(mainWindow),
	  fUserlist(userlist),
	  fUIN(0)
{
	BFont font(be_plain_font);
	font.SetSize(12);
	BString number;
	if (uin != 0)
		number << uin;
	fNumber = new BTextControl(BRect(5, 10, 245, 35), "iNumberControl", "Number:",
		number.String(), nullptr, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	fNumber->SetDivider(75);
	fNumber->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
	fNumber->SetFont(&font, B_FONT_ALL);
	// A Gadu-Gadu number is digits only.
	for (uint32 c = 0x20; c < 0x7f; c++) {
		if (c < '0' || c > '9')
			fNumber->TextView()->DisallowChar(c);
	}
	AddChild(fNumber);
	fNumber->SetViewColor(255, 255, 255);
	fNumber->SetLowColor(255, 255, 255);
	_BuildFields(25);
	// Where the user starts: the number, or the name when it is given.
	if (uin == 0)
		fNumber->MakeFocus(true);
	else
		fFields[0]->MakeFocus(true);
}

void BuddyEdit::_BuildFields(float offset)
{
	BRect bounds = Bounds();
	BFont font(be_plain_font);
	font.SetSize(12);
	for (int32 i = 0; i < 6; i++) {
		float top = kFields[i].top + offset;
		BTextControl* field = new BTextControl(BRect(5, top, 245,
			top + 25), kFields[i].name, kFields[i].label, "", nullptr,
			B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
		field->SetDivider(75);
		field->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
		field->SetFont(&font, B_FONT_ALL);
		// A typed ";" is refused; a pasted one becomes "," (kFieldModified).
		field->TextView()->DisallowChar(';');
		field->SetModificationMessage(new BMessage(kFieldModified));
		AddChild(field);
		// On the window's white, not on a panel of its own.
		field->SetViewColor(255, 255, 255);
		field->SetLowColor(255, 255, 255);
		fFields[i] = field;
	}

	// Says what was left out of a field, and why.
	BFont noteFont(be_plain_font);
	noteFont.SetSize(9);
	fNote = new BStringView(BRect(5, 160 + offset, 245, 170 + offset), "iNoteView", "");
	fNote->SetFont(&noteFont);
	AddChild(fNote);

	float top = bounds.Height() - 30;
	BButton* ok = new BButton(BRect(bounds.Width() - 140, top, bounds.Width() - 75, -5),
		"ok button", "OK", new BMessage(BUDDY_EDIT_OK));
	AddChild(ok);
	SetDefaultButton(ok);
	BButton* cancel = new BButton(BRect(bounds.Width() - 65, top, bounds.Width() - 5, -5),
		"cancel button", "Cancel", new BMessage(BUDDY_EDIT_CANCEL));
	AddChild(cancel);
}

BuddyEdit::~BuddyEdit() = default;

void BuddyEdit::Show()
{
	BWindow::Show();
}

void BuddyEdit::_Write()
{
	BString values[6];
	for (int32 i = 0; i < 6; i++)
		values[i] = CleanFieldText(fFields[i]->Text());

	if (fPerson == nullptr)
		return;
	// The main window's lock keeps its profile (and the list) alive. A
	// profile switch closes the window and leaves the editor open.
	if (fHasMainWindow && !fMainWindowMessenger.LockTarget()) {
		fprintf(stderr, "BuddyEdit::_Write(): the main window is gone\n");
		ShowUserAlert("Edycja", "The profile this contact belongs to is no longer open. "
			"Nothing has been changed.", "OK");
		return;
	}
	{
		BAutolock listLock(fUserlist != nullptr ? fUserlist->ContactListLock() : nullptr);
		Person* person = fPerson;
		// The record may have left the list (a list import) since the
		// editor opened.
		if (fUserlist != nullptr && fUserlist->Find(fUIN) != fPerson)
			person = fUserlist->Find(fUIN);
		if (person != nullptr) {
			for (int32 i = 0; i < 6; i++)
				SetFieldValue(person, i, values[i].String());
		}
	}
	if (fHasMainWindow)
		_UnlockMainWindow();
}

void BuddyEdit::_CleanFields()
{
	// Looks at all six fields, as the message's sender is not consulted. Fields without such
	// characters are skipped, so a further kFieldModified, should SetText() cause one, finds
	// nothing to do.
	for (BTextControl* field : fFields) {
		const char* text = field->Text();
		if (std::strpbrk(text, ";\r\n") == nullptr)
			continue;
		// SetText() does not keep the selection, so it is read first and put back afterwards.
		int32 start = 0;
		int32 end = 0;
		field->TextView()->GetSelection(&start, &end);
		// Same length: the caret stays where it was.
		field->SetText(CleanFieldText(text).String());
		field->TextView()->Select(start, end);
	}
}

void BuddyEdit::_LeaveOutUnkept(BTextControl* field)
{
	const char* text = field->Text();
	if (FitsWindows1250(text))
		return;
	int32 start = 0;
	int32 end = 0;
	field->TextView()->GetSelection(&start, &end);
	BString kept;
	BString left;
	int32 named = 0;
	int32 length = static_cast<int32>(strlen(text));
	int32 newStart = start;
	int32 newEnd = end;
	for (int32 at = 0; at < length;) {
		int32 size = std::min(CharacterLength(static_cast<unsigned char>(text[at])),
			length - at);
		BString character(text + at, size);
		if (FitsWindows1250(character.String())) {
			kept << character;
		} else {
			if (named++ < kNamedCharacters)
				left << character;
			// The caret keeps its place in what stays.
			if (at < start)
				newStart -= std::min(size, start - at);
			if (at < end)
				newEnd -= std::min(size, end - at);
		}
		at += size;
	}
	field->SetText(kept.String());
	field->TextView()->Select(newStart, newEnd);
	BString note;
	note << "Left out \"" << left << "\": the contact list keeps Windows-1250 only";
	fNote->SetText(note.String());
}

void BuddyEdit::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case BUDDY_EDIT_OK:
		{
			if (fNumber != nullptr) {
				if (_Add())
					PostMessage(B_QUIT_REQUESTED);
				break;
			}
			_Write();
			// The list shows the change, and the profile (with its contact
			// list) is written at once. Posted without waiting: a main
			// window that is busy must not hold up this one, and one that
			// is gone gets nothing.
			BMessage update(UPDATE_LIST);
			BMessage changed(PROFILE_CHANGED);
			if (fHasMainWindow) {
				fMainWindowMessenger.SendMessageNoWait(&update);
				fMainWindowMessenger.SendMessageNoWait(&changed);
			}
			PostMessage(B_QUIT_REQUESTED);
			break;
		}
		case BUDDY_EDIT_CANCEL:
			PostMessage(B_QUIT_REQUESTED);
			break;
		case kFieldModified: {
			_CleanFields();
			BTextControl* source = nullptr;
			if (message->FindPointer("source", reinterpret_cast<void**>(&source)) == B_OK) {
				for (BTextControl* field : fFields) {
					if (field == source)
						_LeaveOutUnkept(field);
				}
			}
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void BuddyEdit::_UnlockMainWindow()
{
	BLooper* looper = nullptr;
	fMainWindowMessenger.Target(&looper);
	if (looper != nullptr)
		looper->Unlock();
}

BString BuddyEdit::_DisplayForNew(uint32 uin) const
{
	BString display = CleanFieldText(fFields[3]->Text());
	if (display.Length() == 0)
		display = CleanFieldText(fFields[2]->Text());
	if (display.Length() == 0) {
		display = CleanFieldText(fFields[0]->Text());
		BString surname = CleanFieldText(fFields[1]->Text());
		if (display.Length() > 0 && surname.Length() > 0)
			display << " ";
		display << surname;
	}
	if (display.Length() == 0)
		display << uin;
	return display;
}

bool BuddyEdit::_Add()
{
	uint32 uin = ContactNumberFromText(fNumber->Text());
	if (uin == 0) {
		fNote->SetText("Type the contact's Gadu-Gadu number (digits only).");
		fNumber->MakeFocus(true);
		return false;
	}
	if (!fHasMainWindow || !fMainWindowMessenger.LockTarget()) {
		fprintf(stderr, "BuddyEdit::_Add(): the main window is gone\n");
		ShowUserAlert("New contact", "The profile this contact was meant for is no longer "
			"open. Nothing has been added.", "OK");
		return true;
	}
	BString already;
	bool onList = false;
	if (fUserlist != nullptr) {
		BAutolock listLock(fUserlist->ContactListLock());
		if (Person* contact = fUserlist->Find(uin)) {
			onList = true;
			already = contact->GetDisplay();
		}
	}
	_UnlockMainWindow();
	if (onList) {
		BString note;
		note << uin << " is on your list already";
		if (already.Length() > 0)
			note << " (" << already << ")";
		fNote->SetText(note.String());
		return false;
	}

	BMessage added(CONTACT_ADDED);
	added.AddInt32("uin", static_cast<int32>(uin));
	added.AddString("name", CleanFieldText(fFields[0]->Text()).String());
	added.AddString("surname", CleanFieldText(fFields[1]->Text()).String());
	added.AddString("nick", CleanFieldText(fFields[2]->Text()).String());
	added.AddString("display", _DisplayForNew(uin).String());
	added.AddString("mobile", CleanFieldText(fFields[4]->Text()).String());
	added.AddString("email", CleanFieldText(fFields[5]->Text()).String());
	// Never waits for a main window that is busy.
	fMainWindowMessenger.SendMessageNoWait(&added);
	return true;
}
