#pragma once

// ContactRows: every row of the main window's contact list, kept from one
// rebuild to the next, in the list's order (the contacts who are there,
// then the others, each group by name in the Polish collation, equal names
// by number), with the text the filter looks in.
//
// A rebuild asks, under the contact-list lock, whether the row of each
// record still shows it as it is (Keep); only the records that changed or
// are new are copied, and after the lock Update makes their rows, deletes
// the rows of records no longer shown, and merges the changed rows into
// the order the others keep. A presence report thus costs its own row and
// one pass over the list, not a new list of rows. Find gives the rows the
// typed filter finds, looking only among the last ones found while the
// filter grows.
//
// Owns the rows; the list view only shows them, so it must let go of them
// (MakeEmpty) before Update or MakeEmpty here. Used on the main window's
// thread only.

#include <String.h>
#include <SupportDefs.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BList;
class BResources;
class GaduListItem;
class Person;

class ContactRows {
public:
	// What the row of one record shows, copied under the contact-list
	// lock. The description is the server's text.
	struct Contact {
		Person* record;
		uint32 uin;
		BString display;
		BString nick;
		int status;
		BString description;
		bool inFirstGroup;
	};

	explicit ContactRows(BResources* resources);
	~ContactRows();

	// Starts a rebuild: the records given to Keep or Update from now on are
	// the ones shown.
	void BeginUpdate();
	// Whether the row of `record` shows these already (it is then kept,
	// and in the same place unless others move around it). Call with the
	// contact-list lock held; it reads only what is passed.
	bool Keep(Person* record, uint32 uin, const char* display, const char* nick, int status,
		const char* description, bool inFirstGroup);
	// Ends the rebuild: rows for `changed`, the rows not kept deleted, the
	// order made again.
	void Update(const std::vector<Contact>& changed);

	// The rows whose name, nick or number hold `filter` (letters by their
	// base letter: "lukasz" and "łuk" find "Łukasz"), in the list's order;
	// every row for an empty filter.
	void Find(const BString& filter, BList* shown);

	// Deletes every row.
	void MakeEmpty();
	int32 CountRows() const { return int32(fOrder.size()); }

	// The order of two names in the list (Polish collation, case breaking
	// ties, digit runs as numbers).
	static int CompareNames(const char* first, const char* second);

private:
	struct Slot;
	static bool _Before(const Slot* first, const Slot* second);

	BResources* fResources;
	std::unordered_map<Person*, std::unique_ptr<Slot>> fSlots;
	std::vector<Slot*> fOrder;
	uint32 fGeneration = 0;
	// Every row's search text in the order, each ended by a NUL, and where
	// each starts (one more for the end): a search of the whole list is one
	// pass over one buffer. Made again when the order changed.
	void _MakeSearchText();
	std::string fSearchText;
	std::vector<size_t> fSearchStart;
	// The rows in the order, side by side for what a search hands on.
	std::vector<GaduListItem*> fRowsInOrder;
	bool fSearchTextCurrent = false;
	// The last search: its folded filter, what it found (places in the
	// order), and whether the order has changed since (then it starts from
	// every row again).
	std::string fLastFilter;
	std::vector<int32> fLastFound;
	bool fLastFoundCurrent = false;
};
