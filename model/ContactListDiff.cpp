/*
 * Compares two contact lists, held as plain copies, and sorts the differences into additions,
 * removals and changes, along with the numbers to start and stop watching. Person records and list
 * text both pass through FromList, so the two sides get the same text replacement before they are
 * compared. The constructor does the comparing once; the accessors, IsEmpty and Summary read its
 * results.
 */
#include "model/ContactListDiff.h"

#include "model/List.h"
#include "model/Person.h"
#include "model/Userlist.h"

#include <Autolock.h>

#include <map>
#include <set>

namespace {

// A text as the list file writes it: a separator or a line break would not
// survive the file, so a list that went through it compares equal.
BString AsWritten(const char* text)
{
	// Each of the three characters becomes its own space: "a;b" gives "a b", and a "\r\n" pair
	// gives two spaces.
	BString written(text != nullptr ? text : "");
	written.ReplaceSet(";\r\n", ' ');
	return written;
}


ContactListDiff::Contact ContactOf(const Person* person)
{
	ContactListDiff::Contact contact;
	contact.uin = person->GetUIN();
	contact.name = AsWritten(person->GetName());
	contact.surname = AsWritten(person->GetSurname());
	contact.nick = AsWritten(person->GetNick());
	contact.display = AsWritten(person->GetDisplay());
	contact.mobile = AsWritten(person->GetMobile());
	contact.email = AsWritten(person->GetEmail());
	return contact;
}

}  // namespace


bool ContactListDiff::Contact::operator==(const Contact& other) const
{
	return uin == other.uin && name == other.name && surname == other.surname
		&& nick == other.nick && display == other.display && mobile == other.mobile
		&& email == other.email;
}


BString ContactListDiff::Contact::Label() const
{
	BString label;
	if (display.Length() > 0)
		label = display;
	else if (name.Length() > 0 || surname.Length() > 0) {
		label = name;
		if (surname.Length() > 0) {
			if (label.Length() > 0)
				label << " ";
			label << surname;
		}
	} else
		label = nick;
	if (label.Length() > 0)
		label << " ";
	label << "(" << uin << ")";
	return label;
}


std::vector<ContactListDiff::Contact> ContactListDiff::FromList(List* list)
{
	std::vector<Contact> contacts;
	if (list == nullptr)
		return contacts;
	contacts.reserve(static_cast<size_t>(list->CountItems()));
	for (int32 i = 0; i < list->CountItems(); i++) {
		if (const Person* person = static_cast<const Person*>(list->ItemAt(i)))
			contacts.push_back(ContactOf(person));
	}
	return contacts;
}


std::vector<ContactListDiff::Contact> ContactListDiff::FromServerText(const char* text)
{
	// Read exactly as the import will read it.
	Userlist parsed;
	parsed.Set(text != nullptr ? text : "");
	// Declared after `parsed`, so the lock is released before the list is destroyed. The returned
	// contacts are copies and outlive both.
	BAutolock lock(parsed.ContactListLock());
	return FromList(parsed.GetList());
}


ContactListDiff::ContactListDiff(const std::vector<Contact>& before,
	const std::vector<Contact>& after)
{
	// Each number's records in list order, old beside new.
	std::map<uint32, std::vector<const Contact*>> old;
	for (const Contact& contact : before)
		old[contact.uin].push_back(&contact);
	std::map<uint32, size_t> taken;
	for (const Contact& contact : after) {
		auto found = old.find(contact.uin);
		// Counts the old records of this number already paired. With number 5 twice in `before`
		// and three times in `after`, the first two pair up in order and the third is added.
		size_t& next = taken[contact.uin];
		if (found == old.end() || next >= found->second.size()) {
			fAdded.push_back(contact);
			continue;
		}
		const Contact& was = *found->second[next++];
		if (was != contact)
			fChanged.push_back({was, contact});
	}
	// Old records past the paired count have no partner: two old against one new leaves records[1]
	// as removed.
	for (const auto& [uin, records] : old) {
		size_t matched = taken.count(uin) > 0 ? taken[uin] : 0;
		for (size_t i = matched; i < records.size(); i++)
			fRemoved.push_back(*records[i]);
	}

	std::set<uint32> oldNumbers;
	std::set<uint32> newNumbers;
	for (const Contact& contact : before)
		oldNumbers.insert(contact.uin);
	// Here newNumbers holds the numbers already listed, so one that appears twice in `after` is
	// watched once.
	for (const Contact& contact : after) {
		if (contact.uin != 0 && oldNumbers.count(contact.uin) == 0
			&& newNumbers.insert(contact.uin).second) {
			fToWatch.push_back(contact.uin);
		}
	}
	// From here newNumbers must hold every number of `after`, or a contact present in both lists
	// would be forgotten.
	newNumbers.clear();
	for (const Contact& contact : after)
		newNumbers.insert(contact.uin);
	std::set<uint32> forgotten;
	for (const Contact& contact : before) {
		if (contact.uin != 0 && newNumbers.count(contact.uin) == 0
			&& forgotten.insert(contact.uin).second) {
			fToForget.push_back(contact.uin);
		}
	}
}


bool ContactListDiff::IsEmpty() const
{
	// The watch lists need no look: a number on one side only already shows up in fAdded or
	// fRemoved.
	return fAdded.empty() && fRemoved.empty() && fChanged.empty();
}


BString ContactListDiff::Summary() const
{
	BString summary;
	summary << static_cast<int32>(fAdded.size()) << " added, "
		<< static_cast<int32>(fRemoved.size()) << " removed, "
		<< static_cast<int32>(fChanged.size()) << " changed";
	return summary;
}
