#pragma once

// OwlTalk: the application object, the program's fixed address. The
// constructor makes the settings folders ("OwlTalk", "OwlTalk/Profiles"
// under the user settings folder), reads the global configuration
// "OwlTalk/Config" and queues either OPEN_PROFILE_WIZARD (first run) or
// CONFIG_OK to itself. QuitRequested() writes the configuration back.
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
	void _MakeFolders();
	void _LoadConfiguration();
	void _SaveConfiguration();
	void _PostToReplicant(uint32 what);

	BMessenger fReplicantMessenger;
	MainWindow* fMainWindow = nullptr;
	DebugWindow* fDebugWindow = nullptr;
	bool fFirstRun = false;
	bool fHideAtStart = false;
	std::unique_ptr<BString> fLastProfile;
	bool fDeskbarIconWanted = false;
	BString fConfigurationPath;
};
