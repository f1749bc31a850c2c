/*
 * Starts a contact with zero numbers and addresses, and passes its text setters through one helper
 * that handles null.
 */
#include "model/Person.h"

namespace {

// An empty string is a given text and clears the field: SetNick("") empties the nick, while
// SetNick(nullptr) keeps the old one.
void SetIfGiven(BString& field, const char* text)
{
	if (text != nullptr)
		field.SetTo(text);
}

}  // namespace


Person::Person()
	:
	fUIN(0),
	fStatus(0),
	fIP{},
	fPort(0),
	fProtocol(0),
	fLastSeen(0),
	fLastIP{},
	fLastPort(0)
{
}


void Person::SetName(const char* name)
{
	SetIfGiven(fName, name);
}


void Person::SetSurname(const char* surname)
{
	SetIfGiven(fSurname, surname);
}


void Person::SetNick(const char* nick)
{
	SetIfGiven(fNick, nick);
}


void Person::SetDisplay(const char* display)
{
	SetIfGiven(fDisplay, display);
}


void Person::SetMobile(const char* mobile)
{
	SetIfGiven(fMobile, mobile);
}


void Person::SetEmail(const char* email)
{
	SetIfGiven(fEmail, email);
}


void Person::SetDescription(const char* description)
{
	SetIfGiven(fDescription, description);
}


void Person::SetLastDescription(const char* description)
{
	SetIfGiven(fLastDescription, description);
}
