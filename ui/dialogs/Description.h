#pragma once

// Description: the status description dialog. The user picks one of the
// four with-description states with a radio button named as the status
// menu names it (the icon strip beside them shows its picture) and writes a description of at most 255
// bytes of UTF-8 (what the session sends); "Change" sends SET_DESCRIPTION
// to the main window with the status and the description, "Cancel" and the close box
// send nothing.
//
// Made on the main window's thread, which then shows it; afterwards it
// lives on its own window thread and closes itself (B_QUIT_REQUESTED to
// itself), deleting itself and its views. Several may be open at once.
// The main window is reached only through a messenger: a profile switch
// closes the main window and leaves the dialog open, and Change then
// reaches nobody (the dialog says so and closes) rather than a window that
// is gone or one that took its place. The session controller is read once,
// in the constructor, on the main window's thread; the resource set is
// the main window's and outlives the dialog's drawing of it.

#include <Messenger.h>
#include <Rect.h>
#include <SupportDefs.h>
#include <Window.h>

class BBox;
class BRadioButton;
class BResources;
class BTextView;
class IconsView;
class Network;

class Description : public BWindow {
public:
	static constexpr float kWidth = 340;
	static constexpr float kHeight = 150;
	// The description's limit, in bytes of UTF-8: what the session sends
	// (Network::kDescriptionLimit).
	static constexpr int32 kMaxDescriptionBytes = 255;
	// No radio button is on: the session's status was none of the eight.
	static constexpr int32 kNoChoice = 0;

	// `mainWindow` receives SET_DESCRIPTION; `network` gives the status
	// and description to start from (null: not available, no text), read
	// here and not kept.
	// `frame` only serves to build the window: it is always kWidth x
	// kHeight and centred on its screen. It opens with the text box
	// focused (its text selected); Escape cancels.
	Description(const BMessenger& mainWindow, Network* network, BRect frame,
		BResources* resources);
	~Description() override;

	void MessageReceived(BMessage* message) override;
	void Show() override;

	// The status Change would send (4, 5, 22, 21, or kNoChoice).
	int32 ChosenStatus() const { return fStatus; }

private:
	void _Change();

	BMessenger fMainWindow;
	BTextView* fTextView;
	IconsView* fIconsView;
	BRadioButton* fAvail;
	BRadioButton* fBusy;
	BRadioButton* fInvisible;
	BRadioButton* fNotAvail;
	BBox* fBox;
	BResources* fResources;
	int32 fStatus;
};
