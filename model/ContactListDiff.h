#pragma once

// ContactListDiff: what replacing one contact list with another would
// change, for the user to review before an import replaces the list: the
// contacts that would be added, removed and changed. Contacts are matched
// by number; a number that appears more than once is matched in list order
// (the first with the first). Only what the list file keeps counts (the
// number and the six texts): the order of the list, and the presence the
// records carry, change nothing, so a list imported twice differs in
// nothing the second time.
//
// A value made on any thread; it holds copies, never the records.

#include <String.h>
#include <SupportDefs.h>

#include <vector>

class List;

class ContactListDiff {
public:
	// What the list file keeps of one contact.
	struct Contact {
		uint32 uin = 0;
		BString name;
		BString surname;
		BString nick;
		BString display;
		BString mobile;
		BString email;

		bool operator==(const Contact& other) const;
		bool operator!=(const Contact& other) const { return !(*this == other); }
		// How the review shows it: "Display (123)", or the name, the nick or
		// only the number when there is no display name.
		BString Label() const;
	};
	struct Change {
		Contact before;
		Contact after;
	};

	// The contacts of `list` (a List of Person*; the caller holds the
	// contact-list lock).
	static std::vector<Contact> FromList(List* list);
	// The contacts the server's list text gives, read as an import reads
	// it (Userlist::Set).
	static std::vector<Contact> FromServerText(const char* text);

	ContactListDiff() = default;
	ContactListDiff(const std::vector<Contact>& before, const std::vector<Contact>& after);

	const std::vector<Contact>& Added() const { return fAdded; }
	const std::vector<Contact>& Removed() const { return fRemoved; }
	const std::vector<Change>& Changed() const { return fChanged; }
	bool IsEmpty() const;

	// The numbers the session must start and stop watching: those that are
	// in the new list only, and those in the old list only (0 is never
	// one; a number in both needs nothing).
	const std::vector<uint32>& NumbersToWatch() const { return fToWatch; }
	const std::vector<uint32>& NumbersToForget() const { return fToForget; }

	// "2 added, 1 removed, 0 changed".
	BString Summary() const;

private:
	std::vector<Contact> fAdded;
	std::vector<Contact> fRemoved;
	std::vector<Change> fChanged;
	std::vector<uint32> fToWatch;
	std::vector<uint32> fToForget;
};
