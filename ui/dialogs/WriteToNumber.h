#pragma once

// WriteToNumber: asks for a Gadu-Gadu number and opens the conversation
// with it, whether or not it is on the contact list. "Write" sends
// OPEN_MESSAGE ("who") to the session controller, which opens (or brings
// to front) the conversation window; a field that holds no number (or the
// user's own) is refused with a note, and the window stays. "Cancel",
// Escape and the close box do nothing.
//
// Reaches the controller by messenger only. Runs on its own window thread
// and deletes itself when it quits.

#include <Messenger.h>
#include <Window.h>

class BStringView;
class BTextControl;

class WriteToNumber : public BWindow {
public:
	WriteToNumber(const BMessenger& controller, uint32 ownUIN, BRect frame);

	void MessageReceived(BMessage* message) override;

	static constexpr uint32 kWrite = 'wnWR';
	static constexpr uint32 kCancel = 'wnCN';

private:
	BMessenger fController;
	uint32 fOwnUIN;
	BTextControl* fNumber = nullptr;
	BStringView* fNote = nullptr;
};
