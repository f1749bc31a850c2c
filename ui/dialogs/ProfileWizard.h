#pragma once

// ProfileWizard: the window that makes a new profile. Three pages: a
// welcome text, the choice between configuring an existing Gadu-Gadu
// account and making a new one (only the first is offered), and the form
// with the profile's name, number and password. A fourth page is built
// hidden and never shown. "Finish" saves the profile and tells the
// application PROFILE_CREATED ("ProfileName"); "Cancel", and the close box,
// tell it PROFILE_SELECT.
//
// A profile that cannot be saved (a name that cannot be a folder name, a
// name already taken by another profile, a folder that cannot be written)
// is not reported as created: an alert says why and the form stays open.
//
// Runs on its own window thread; made by the application, deleted when it
// quits. The new profile belongs to the wizard.

#include <Window.h>

#include <memory>

class BBox;
class BButton;
class BRadioButton;
class BTextControl;
class BView;
class Profile;

class ProfileWizard : public BWindow {
public:
	ProfileWizard();
	~ProfileWizard() override;

	void MessageReceived(BMessage* message) override;
	void Show() override;
	// The close box counts as "Cancel".
	bool QuitRequested() override;

	// The page on show, 1 to 4 (tests and traces).
	int32 CurrentPage() const;

private:
	void _BuildPage(int32 index);
	void _BuildWelcome();
	void _BuildChoice();
	void _BuildForm();
	void _ShowPage(int32 index);
	// Gives the keyboard to the first field of page `index`.
	void _FocusPage(int32 index);
	void _Finish();
	void _Cancel();

	std::unique_ptr<Profile> fProfile;
	BView* fPages[4] = {};
	BBox* fBoxes[4] = {};
	BRadioButton* fHave = nullptr;
	BRadioButton* fNew = nullptr;
	BTextControl* fName = nullptr;
	BTextControl* fNumber = nullptr;
	BTextControl* fPassword = nullptr;
	BButton* fNext[4] = {};
	BButton* fBack[4] = {};
	BButton* fCancel[4] = {};
	// Set once the application has been told how the wizard ended.
	bool fReported = false;
};
