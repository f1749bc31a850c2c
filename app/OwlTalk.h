#pragma once

// OwlTalk: the application object, the program's fixed address. The
// constructor makes the settings folders ("OwlTalk", "OwlTalk/Profiles"
// under the user settings folder), reads the global configuration
// "OwlTalk/Config" and queues either OPEN_PROFILE_WIZARD (first run) or
// CONFIG_OK to itself. QuitRequested() writes the configuration back. A
// configuration that is there but cannot be read is set aside (renamed
// beside itself with the date) and the user told; when profiles exist the
// start is no first run, and the chooser offers them.
//
// MessageReceived routes: what the tray replicant sends for the session
// goes to the main window's controller, its status and window commands to
// the main window, and the profile flows run here. Each flow ends with a
// main window open, or with the replicant told PROFILE_NOT_SELECTED and the
// profile chooser on show, so the user always has something to click.
//
// The application refers to at most one main window and does not own it
// (a window deletes itself when it quits); it touches it only by posting
// to it or while holding its lock. Closing it (for the wizard, a switch or
// the quit) waits until its thread has ended, which can take one socket
// wait of the session (up to about 10 seconds).
//
// Everything runs on the application's thread (the thread that calls
// Run(), normally main). Made and deleted by the entry point.

#include <Application.h>
#include <Messenger.h>
#include <String.h>

#include <memory>

class DebugWindow;
class MainWindow;

extern const char* const kOwlTalkSignature;   // "application/x-vnd.OwlTalk"

class OwlTalk : public BApplication {
public:
	OwlTalk();
	~OwlTalk() override;

	void ReadyToRun() override;
	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	void AddDeskbarIcon();
	void DelDeskbarIcon();

	bool FirstRun() const { return fFirstRun; }
	bool HideAtStart() const { return fHideAtStart; }
	BString* LastProfile() const { return fLastProfile.get(); }
	MainWindow* GetMainWindow() const { return fMainWindow; }
	DebugWindow* GetDebugWindow() const { return fDebugWindow; }

	// Full path of "OwlTalk/Config" under the user settings folder.
	const char* ConfigurationPath() const { return fConfigurationPath.String(); }

private:
	enum ProfileCheck { kProfileOpens, kProfileFailed, kProfileRefused };

	void _MakeFolders();
	void _LoadConfiguration();
	// The configuration is there but could not be read whole: it is set
	// aside and the user told.
	void _ConfigurationDamaged(status_t readStatus);
	bool _HasProfiles() const;
	void _SaveConfiguration();
	void _PostToReplicant(uint32 what);
	void _TellReplicantNotAvailable();

	// The common steps of the profile flows.
	void _CloseMainWindow();
	void _OpenMainWindow(const BString& name);
	ProfileCheck _CheckProfile(const BString& name);
	// Opens the named profile when its check passes, else reports why.
	// `hiddenStart`: the window runs but stays out of sight when hide at
	// start is set.
	bool _OpenCheckedProfile(const BString& name, bool hiddenStart);
	void _ShowProfileChooser();
	void _ShowProfileWizard();
	void _PassToMainWindow(BMessage* message);
	void _PassToNetwork(BMessage* message);

	BMessenger fReplicantMessenger;
	MainWindow* fMainWindow = nullptr;
	DebugWindow* fDebugWindow = nullptr;
	bool fFirstRun = false;
	bool fHideAtStart = false;
	std::unique_ptr<BString> fLastProfile;
	bool fDeskbarIconWanted = false;
	BString fConfigurationPath;
	BMessenger fMainWindowMessenger;
	// The main window's controller.
	BMessenger fNetworkMessenger;
	// The main window has been told OWLT_QUIT (it saves and ends itself).
	bool fMainWindowQuitting = false;
	BMessenger fWizard;
	BMessenger fChooser;
	bool fConfigurationDamaged = false;
	// The damaged configuration could not be set aside: never written over.
	bool fConfigurationKept = false;
};
