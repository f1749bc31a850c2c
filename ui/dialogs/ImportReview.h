#pragma once

// ImportReview: what "Get from server" would change, shown before anything
// changes: the contacts the server's list adds, removes and changes, and
// whether the list there is now will be kept as a dated backup. "Replace
// list" sends IMPORT_ACCEPT with the server's list to the main window,
// which replaces its list (against the list as it is by then); "Cancel",
// Escape and the close box change nothing.
//
// Holds copies only (the list's text and the lines shown); reaches the main
// window by messenger. Runs on its own window thread and deletes itself
// when it quits.

#include "model/ContactListDiff.h"

#include <Messenger.h>
#include <String.h>
#include <Window.h>

class BTextView;

class ImportReview : public BWindow {
public:
	ImportReview(const BMessenger& mainWindow, BRect frame, const ContactListDiff& diff,
		const char* list, bool keepsBackup);

	void MessageReceived(BMessage* message) override;

	// The text the window shows for `diff` (at most kShownPerGroup lines of
	// each group, then how many more).
	static BString ReviewText(const ContactListDiff& diff, bool keepsBackup);
	static constexpr int32 kShownPerGroup = 200;

	static constexpr uint32 kReplace = 'irRP';
	static constexpr uint32 kCancel = 'irCN';

private:
	BMessenger fMainWindow;
	BString fList;
	BTextView* fTextView = nullptr;
};
