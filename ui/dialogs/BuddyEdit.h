#pragma once

// BuddyEdit: the window in which the user edits one contact's details:
// name, surname, nickname, the name it is displayed as, mobile number and
// e-mail address. "OK" writes all six fields into the contact's record and
// asks the main window to rebuild its list (UPDATE_LIST) and to save the
// profile with its contact list at once (PROFILE_CHANGED); "Cancel" and the
// close box write nothing.
//
// The contact-list file separates fields with ";" and contacts with line
// breaks and has no way to escape them, so the fields take neither: a
// typed ";" is refused, a pasted one becomes ","; line breaks become spaces
// (the text fields are one line). What OK writes is cleaned the same way.
// The list must also fit the server's Windows-1250 copy of it: a character
// that has no Windows-1250 code is left out where it is typed or pasted,
// and a note under the fields names it and says why.
//
// The record belongs to the main window's profile and is read by other
// threads: it is written under the contact list's lock, while holding the
// main window's lock (which keeps the profile alive), and found again by
// its number, so a contact that left the list meanwhile is not written.
// With the main window gone (a profile switch leaves the editor open)
// nothing is written and the user is told so.
//
// Runs on its own window thread; made by the main window (on its thread,
// where the record is read), deleted when it quits.

#include <Messenger.h>
#include <Window.h>

class BStringView;
class BTextControl;
class Person;
class Userlist;

class BuddyEdit : public BWindow {
public:
	// `mainWindow` receives UPDATE_LIST and owns `userlist`, the list that
	// holds `person`; null for either means none.
	BuddyEdit(BWindow* mainWindow, BRect frame, Person* person, Userlist* userlist);
	// A new contact: a "Number:" field above the six (filled with `uin`
	// when it is not 0, from a stranger's conversation). OK checks the
	// number (digits, not on `userlist` yet) and sends the contact to the
	// main window (CONTACT_ADDED), which adds, saves and announces it; the
	// display name, left empty, becomes the nickname, the name or the
	// number. The frame should be 25 pixels taller than the editor's.
	BuddyEdit(BWindow* mainWindow, BRect frame, Userlist* userlist, uint32 uin);
	~BuddyEdit() override;

	void MessageReceived(BMessage* message) override;
	void Show() override;

	// What a field keeps of `text`: ";" as ",", CR and LF as spaces.
	static BString CleanFieldText(const char* text);

private:
	// Gives back the lock LockTarget() took on the main window.
	void _UnlockMainWindow();
	void _Write();
	void _BuildFields(float top);
	// OK for a new contact: false (and a note) when the number will not do.
	bool _Add();
	// The first value of the fields that is not empty, as a display name.
	BString _DisplayForNew(uint32 uin) const;
	void _CleanFields();
	void _LeaveOutUnkept(BTextControl* field);

	Person* fPerson;
	// The main window is reached (and locked) through the messenger only.
	bool fHasMainWindow;
	BMessenger fMainWindowMessenger;
	Userlist* fUserlist;
	uint32 fUIN;
	BTextControl* fFields[6];
	BStringView* fNote;
	// The number field of a new contact (null when editing one).
	BTextControl* fNumber = nullptr;
};
