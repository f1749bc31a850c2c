#pragma once

// Preferences: the window in which the user changes the account settings
// of the open profile: the Gadu-Gadu number and its password, how the
// profile connects (server host and port, TLS mode, protocol), and how
// incoming messages are told on the desktop (notifications while busy, the
// text hidden in them). "Ok" writes
// the values into the profile, asks the main window to save it at once
// (PROFILE_CHANGED) and closes; "Anuluj" and the close box close without
// writing. The values reach the network at the next login. Beside the
// password, a line says where it is kept (the keyring, or the profile file
// where the desktop has none); a password kept in the keyring alone shows
// as an empty field, which "Ok" leaves as it is.
//
// A port that is not a number from 1 to 65535 (empty means libgadu's
// default) is refused: an alert says so, nothing is written and the window
// stays open.
//
// The profile belongs to the main window, whose thread saves it and logs in
// with it. The values are written while holding the main window's lock, so
// that no save or login runs meanwhile; when the main window is gone (and
// its profile with it: a profile switch leaves this window open), nothing
// is written and the user is told so. Without a main window (tests), the
// profile is written directly and nothing is saved.
//
// Runs on its own window thread; made by the main window for each request,
// deleted when it quits. Borrows the profile, the window and the resources.

#include <Messenger.h>
#include <Window.h>

class BBitmap;
class BCheckBox;
class BMenuField;
class BResources;
class BStringView;
class BTextControl;
class BitmapView;
class Profile;

class Preferences : public BWindow {
public:
	// `window`: the main window (the owner of `profile`), or null.
	Preferences(Profile* profile, BWindow* window, BRect frame, BResources* resources);
	~Preferences() override;

	void MessageReceived(BMessage* message) override;
	void Show() override;

	BBitmap* GetBitmap(const char* name);

private:
	// Gives back the lock LockTarget() took on the main window.
	void _UnlockMainWindow();
	bool _Store();

	Profile* fProfile;
	// The main window is reached (and locked) through the messenger only.
	bool fHasMainWindow;
	BMessenger fMainWindowMessenger;
	BitmapView* fLogo;
	BTextControl* fNumber;
	BTextControl* fPassword;
	BStringView* fPasswordPlace;
	BResources* fResources;
	BTextControl* fServerHost;
	BTextControl* fServerPort;
	BMenuField* fTLSMode;
	BMenuField* fProtocol;
	BCheckBox* fNotifyWhenBusy;
	BCheckBox* fHideNotificationText;
};
