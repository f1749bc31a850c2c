#pragma once

// HistoryWindow: the stored conversations of the open profile. On the left
// the contacts with history, the newest conversation first, each with the
// time of its last message; on the right the chosen conversation's newest
// lines, or, while the search field holds words, the messages of every
// conversation that hold them all (marks and case ignored: "zolw" finds
// "żółw"), newest first. "Delete history" removes the chosen contact's
// history after the user confirms it.
//
// A window of its own thread, made by the main window (from a contact's row
// menu, the main menu or a conversation window's OPEN_HISTORY); it deletes
// itself when it quits. It reads the shared store in small indexed pages on
// its own thread; a deletion is the store writer's work, and the lists are
// read again when the writer posts HISTORY_WRITTEN. Contact names are
// taken when it is made (NamesOf): it keeps no pointer into the profile,
// which may go before it does.

#include <Window.h>

#include <String.h>
#include <SupportDefs.h>

#include <map>
#include <memory>
#include <vector>

class BButton;
class BListView;
class BTextControl;
class BTextView;
class HistoryStore;
class Profile;

class HistoryWindow : public BWindow {
public:
	// The newest lines of a conversation shown at a time, and the most
	// messages a search shows.
	static constexpr int32 kConversationLines = 200;
	static constexpr int32 kSearchResults = 100;

	using Names = std::map<uint32, BString>;

	// `contact` (0: none) is chosen at the start; `names` are the contacts'
	// display names, `ownName` the user's.
	HistoryWindow(std::shared_ptr<HistoryStore> store, const Names& names,
		const char* ownName, uint32 contact);
	~HistoryWindow() override;

	void MessageReceived(BMessage* message) override;

	// The contacts as the list shows them, in order.
	std::vector<uint32> ListedContacts() const;
	uint32 ChosenContact() const;

	// The display names of the profile's contacts, read under its
	// contact-list lock.
	static Names NamesOf(Profile* profile);

private:
	void _ReadConversations(uint32 choose);
	void _ShowChosen();
	void _Search();
	void _AskToDelete();
	void _Delete(BMessage* answer);
	BString _NameOf(uint32 contact) const;

	std::shared_ptr<HistoryStore> fStore;
	Names fNames;
	BString fOwnName;
	std::vector<uint32> fContacts;
	BListView* fList;
	BTextControl* fSearch;
	BTextView* fText;
	BButton* fDelete;
	// The contact a deletion was asked for (the choice may move meanwhile).
	uint32 fDeleteAsked = 0;
};
