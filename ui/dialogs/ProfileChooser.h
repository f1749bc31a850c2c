#pragma once

// ProfileChooser: a small window for when no profile is open (the last one
// is gone, the first-run wizard was cancelled, or the user asked to change
// profiles). It lists the profile folders; opening one (double click,
// Enter, or "Open") asks the application to switch to it (PROFILE_SWITCH
// with "iProfileName"), "New…" asks for the profile wizard
// (OPEN_PROFILE_WIZARD) and "Quit" quits the program (OWLT_QUIT). Each
// closes the chooser.
//
// Runs on its own window thread; made by the application, deleted when it
// quits.

#include <String.h>
#include <Window.h>

#include <vector>

class BButton;
class BListView;

class ProfileChooser : public BWindow {
public:
	// With `quitOnClose`, the close box quits the program as "Quit" does
	// (the chooser is then the only window the user has).
	explicit ProfileChooser(bool quitOnClose);
	~ProfileChooser() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	// The profile folders under "OwlTalk/Profiles", sorted by name: real
	// folders with plain folder names only.
	static std::vector<BString> ProfileNames();

	BListView* ListView() const { return fList; }

private:
	void _Open();
	void _Tell(BMessage* message);

	BListView* fList;
	BButton* fOpen;
	bool fQuitOnClose;
	bool fDone = false;
};
