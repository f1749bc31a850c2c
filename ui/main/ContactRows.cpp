#include "ui/main/ContactRows.h"

#include "ui/main/GaduListItem.h"

#include <Collator.h>
#include <List.h>
#include <SearchKey.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Names in the order Polish readers expect ("Łucja" after "Lucyna", "Żaneta"
// after "Zofia"), letter case only breaking ties, digit runs as numbers
// ("Anna 2" before "Anna 10"). Comparing never changes the collator.
const BCollator& NameCollator()
{
	static const BCollator collator = [] {
		BCollator polish("pl", B_COLLATE_TERTIARY);
		polish.SetNumericSorting(true);
		return polish;
	}();
	return collator;
}

}  // namespace

struct ContactRows::Slot {
	Person* record = nullptr;
	std::unique_ptr<GaduListItem> row;
	uint32 uin = 0;
	BString nick;
	BString description;
	int status = 0;
	bool inFirstGroup = false;
	// The name's collation key: the order is made with byte comparisons.
	std::string sortKey;
	// The name, the nick and the number folded (GetSearchKey), one line
	// each: no filter holds a line break.
	std::string search;
	uint32 seen = 0;
	// New, or its place in the order may have changed.
	bool moved = false;
};

ContactRows::ContactRows(BResources* resources)
	:
	fResources(resources)
{
}

ContactRows::~ContactRows() = default;

int ContactRows::CompareNames(const char* first, const char* second)
{
	return NameCollator().Compare(first, second);
}

bool ContactRows::_Before(const Slot* first, const Slot* second)
{
	if (first->inFirstGroup != second->inFirstGroup)
		return first->inFirstGroup;
	int order = first->sortKey.compare(second->sortKey);
	return order != 0 ? order < 0 : first->uin < second->uin;
}

void ContactRows::BeginUpdate()
{
	fGeneration++;
}

bool ContactRows::Keep(Person* record, uint32 uin, const char* display, const char* nick,
	int status, const char* description, bool inFirstGroup)
{
	auto found = fSlots.find(record);
	if (found == fSlots.end())
		return false;
	Slot* slot = found->second.get();
	if (slot->uin != uin || slot->status != status || slot->inFirstGroup != inFirstGroup
		|| std::strcmp(slot->row->Display(), display) != 0 || slot->nick != nick
		|| slot->description != description) {
		return false;
	}
	slot->seen = fGeneration;
	return true;
}

void ContactRows::Update(const std::vector<Contact>& changed)
{
	std::vector<Slot*> moved;
	for (const Contact& contact : changed) {
		std::unique_ptr<Slot>& owned = fSlots[contact.record];
		bool isNew = owned == nullptr;
		if (isNew)
			owned = std::make_unique<Slot>();
		Slot* slot = owned.get();
		bool nameChanged = isNew || std::strcmp(slot->row->Display(), contact.display.String()) != 0;
		bool searchChanged = nameChanged || slot->nick != contact.nick
			|| slot->uin != contact.uin;
		slot->moved = isNew || nameChanged || slot->uin != contact.uin
			|| slot->inFirstGroup != contact.inFirstGroup;
		slot->record = contact.record;
		slot->row = std::make_unique<GaduListItem>(contact.record, contact.uin,
			contact.display.String(), contact.status, contact.description.String(), fResources);
		slot->uin = contact.uin;
		slot->nick = contact.nick;
		slot->description = contact.description;
		slot->status = contact.status;
		slot->inFirstGroup = contact.inFirstGroup;
		if (nameChanged) {
			BString key;
			if (NameCollator().GetSortKey(contact.display.String(), &key) != B_OK)
				key = contact.display;
			slot->sortKey.assign(key.String(), size_t(key.Length()));
		}
		if (searchChanged) {
			BString name;
			BString nick;
			GetSearchKey(contact.display.String(), &name);
			GetSearchKey(contact.nick.String(), &nick);
			char number[16];
			snprintf(number, sizeof(number), "%u", contact.uin);
			slot->search.clear();
			slot->search.append(name.String(), size_t(name.Length())).append(1, '\n')
				.append(nick.String(), size_t(nick.Length())).append(1, '\n').append(number);
		}
		slot->seen = fGeneration;
		if (slot->moved)
			moved.push_back(slot);
	}

	// The rows that stay where they were keep their order among themselves:
	// only the moved ones are sorted, then merged in.
	std::vector<Slot*> staying;
	staying.reserve(fOrder.size());
	std::vector<Person*> gone;
	for (Slot* slot : fOrder) {
		if (slot->seen != fGeneration)
			gone.push_back(slot->record);
		else if (!slot->moved)
			staying.push_back(slot);
	}
	std::sort(moved.begin(), moved.end(), _Before);
	fOrder.resize(staying.size() + moved.size());
	std::merge(staying.begin(), staying.end(), moved.begin(), moved.end(), fOrder.begin(),
		_Before);
	for (Slot* slot : moved)
		slot->moved = false;
	for (Person* record : gone)
		fSlots.erase(record);
	if (!changed.empty() || !gone.empty()) {
		fLastFoundCurrent = false;
		fSearchTextCurrent = false;
	}
}

void ContactRows::_MakeSearchText()
{
	size_t length = 0;
	for (const Slot* slot : fOrder)
		length += slot->search.size() + 1;
	fSearchText.clear();
	fSearchText.reserve(length);
	fSearchStart.clear();
	fSearchStart.reserve(fOrder.size() + 1);
	fRowsInOrder.clear();
	fRowsInOrder.reserve(fOrder.size());
	for (const Slot* slot : fOrder) {
		fRowsInOrder.push_back(slot->row.get());
		fSearchStart.push_back(fSearchText.size());
		fSearchText += slot->search;
		fSearchText.push_back('\0');
	}
	fSearchStart.push_back(fSearchText.size());
	fSearchTextCurrent = true;
}

void ContactRows::Find(const BString& filter, BList* shown)
{
	shown->MakeEmpty();
	BString folded;
	GetSearchKey(filter.String(), &folded);
	std::string wanted(folded.String(), size_t(folded.Length()));
	if (wanted.empty()) {
		for (Slot* slot : fOrder)
			shown->AddItem(slot->row.get());
		fLastFilter.clear();
		fLastFound.clear();
		fLastFoundCurrent = false;
		return;
	}
	if (!fSearchTextCurrent)
		_MakeSearchText();
	std::string_view text(fSearchText);
	std::vector<int32> found;
	if (fLastFoundCurrent && !fLastFilter.empty()
		&& wanted.compare(0, fLastFilter.size(), fLastFilter) == 0) {
		// A longer filter finds only among what the shorter one found.
		for (int32 index : fLastFound) {
			size_t start = fSearchStart[size_t(index)];
			size_t length = fSearchStart[size_t(index) + 1] - start - 1;
			if (text.substr(start, length).find(wanted) != std::string_view::npos)
				found.push_back(index);
		}
	} else {
		// One pass over every row's text; a match belongs to the row it
		// starts in (no filter holds the NUL between two rows).
		size_t row = 0;
		for (size_t at = text.find(wanted); at != std::string_view::npos;
				at = text.find(wanted, at)) {
			while (fSearchStart[row + 1] <= at)
				row++;
			found.push_back(int32(row));
			at = fSearchStart[row + 1];
		}
	}
	for (int32 index : found)
		shown->AddItem(fRowsInOrder[size_t(index)]);
	fLastFilter = wanted;
	fLastFound = std::move(found);
	fLastFoundCurrent = true;
}

void ContactRows::MakeEmpty()
{
	fOrder.clear();
	fSlots.clear();
	fLastFilter.clear();
	fLastFound.clear();
	fLastFoundCurrent = false;
	fSearchTextCurrent = false;
}
