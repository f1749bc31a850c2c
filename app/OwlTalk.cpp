#include "app/OwlTalk.h"

#include "app/Messages.h"

#include <AtomicFile.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>

#include <cstdio>

const char* const kOwlTalkSignature = "application/x-vnd.OwlTalk";

namespace {

const char* const kProductFolder = "OwlTalk";
const char* const kProfilesFolder = "Profiles";
const char* const kConfigurationFile = "Config";

// The settings folders hold profiles with passwords: only the user may look.
constexpr mode_t kFolderPermissions = 0700;

void TraceReceived(uint32 code)
{
	std::fprintf(stderr, "OwlTalk::MessageReceived( %s )\n", MessageName(code));
}

}  // namespace

OwlTalk::OwlTalk()
	: BApplication(kOwlTalkSignature),
	  fLastProfile(std::make_unique<BString>(""))
{
	_MakeFolders();
	_LoadConfiguration();

	if (fFirstRun) {
		std::fprintf(stderr, "First run, starting Profile Wizard...\n");
		PostMessage(OPEN_PROFILE_WIZARD);
	} else {
		std::fprintf(stderr, "Configuration OK.\n");
		PostMessage(CONFIG_OK);
	}
}

OwlTalk::~OwlTalk() = default;

void OwlTalk::_MakeFolders()
{
	BPath settings;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true) != B_OK)
		return;
	BPath product(settings.Path(), kProductFolder);
	BPath profiles(product.Path(), kProfilesFolder);
	BPath configuration(product.Path(), kConfigurationFile);
	fConfigurationPath = configuration.Path();

	// Failures are not reported here; the profile steps fail later on their
	// own.
	if (!BEntry(product.Path()).Exists())
		create_directory(product.Path(), kFolderPermissions);
	if (!BEntry(profiles.Path()).Exists())
		create_directory(profiles.Path(), kFolderPermissions);
}

void OwlTalk::_LoadConfiguration()
{
	std::fprintf(stderr, "Loading configuration from %s\n", fConfigurationPath.String());
	BMessage configuration;
	BFile file(fConfigurationPath.String(), B_READ_ONLY);
	if (file.InitCheck() == B_OK) {
		// A missing, empty or damaged file leaves the message empty, so
		// every value takes its default.
		if (configuration.Unflatten(&file) != B_OK)
			configuration.MakeEmpty();
	}

	if (configuration.FindBool("iFirstRun", &fFirstRun) != B_OK)
		fFirstRun = true;
	const char* lastProfile = nullptr;
	if (configuration.FindString("iLastProfile", &lastProfile) == B_OK)
		fLastProfile->SetTo(lastProfile);
	else
		fLastProfile->SetTo("");
	if (configuration.FindBool("iHideAtStart", &fHideAtStart) != B_OK)
		fHideAtStart = false;
}

void OwlTalk::_SaveConfiguration()
{
	BMessage configuration(0);
	configuration.AddBool("iFirstRun", fFirstRun);
	configuration.AddBool("iHideAtStart", fHideAtStart);
	configuration.AddString("iLastProfile", *fLastProfile);

	std::fprintf(stderr, "Saving configuration to %s\n", fConfigurationPath.String());
	// Written to a temporary file beside the old one and renamed over it
	// once it is on the disk, so a crash mid-write never loses the settings.
	// A file that cannot be written is given up silently.
	BAtomicFile file(fConfigurationPath.String());
	if (file.InitCheck() != B_OK)
		return;
	if (configuration.Flatten(&file) != B_OK) {
		file.Discard();
		return;
	}
	if (file.Commit() != B_OK)
		return;
}

void OwlTalk::ReadyToRun()
{
	std::fprintf(stderr, "OwlTalk::ReadyToRun()\n");
	if (fDeskbarIconWanted)
		AddDeskbarIcon();
}

void OwlTalk::_PostToReplicant(uint32 what)
{
	// Reaches nothing until the replicant has announced itself.
	BMessage message(what);
	fReplicantMessenger.SendMessage(&message);
}

void OwlTalk::MessageReceived(BMessage* message)
{
	switch (message->what) {
		// Passed on to the controller of the main window, or to the main
		// window; dropped while there is none (the main window does not
		// exist yet in this program).
		case GOT_MESSAGE:
		case ADD_HANDLER:
		case DEL_HANDLER:
		case OWLT_ABOUT:
		case SET_AVAIL:
		case SET_BRB:
		case SET_INVIS:
		case SET_NOT_AVAIL:
		case SET_DESCRIPTION:
		case PREFERENCES_SWITCH:
		case SHOW_MAIN_WINDOW:
		case CHANGE_DESCRIPTION:
			break;

		case OWLT_QUIT:
			TraceReceived(message->what);
			PostMessage(B_QUIT_REQUESTED);
			break;

		case PROFILE_CREATED: {
			TraceReceived(message->what);
			fDeskbarIconWanted = true;
			AddDeskbarIcon();
			const char* name = nullptr;
			if (message->FindString("ProfileName", &name) == B_OK)
				fLastProfile->SetTo(name);
			std::fprintf(stderr, "Setting last profile to %s\n", fLastProfile->String());
			fFirstRun = false;
			_PostToReplicant(PROFILE_SELECTED);
			// Opening the main window for the new profile comes with
			// MainWindow.
			break;
		}

		case OPEN_PROFILE_WIZARD:
			TraceReceived(message->what);
			// Closing the main window and showing the profile wizard come
			// with those windows.
			break;

		case CONFIG_OK:
			TraceReceived(message->what);
			// Installing the replicant and opening the last profile come with
			// the Deskbar client and MainWindow.
			break;

		case ADD_MESSENGER: {
			TraceReceived(message->what);
			BMessenger messenger;
			if (message->FindMessenger("messenger", &messenger) == B_OK)
				fReplicantMessenger = messenger;
			// With a main window the messenger is handed to it and the
			// replicant told PROFILE_SELECTED; without one nothing is posted.
			break;
		}

		case PROFILE_SELECTED:
		case PROFILE_SWITCH:
			TraceReceived(message->what);
			// Opening a profile comes with Profile and MainWindow.
			break;

		case PROFILE_NOT_SELECTED:
		case PROFILE_SELECT:
			TraceReceived(message->what);
			_PostToReplicant(PROFILE_NOT_SELECTED);
			break;

		default:
			BApplication::MessageReceived(message);
			break;
	}
}

bool OwlTalk::QuitRequested()
{
	DelDeskbarIcon();
	// With a main window, its profile's name becomes the last profile here
	// ("Last profile %s") and the window is quit; there is none yet.
	_SaveConfiguration();
	BApplication::QuitRequested();
	return true;
}

void OwlTalk::AddDeskbarIcon()
{
	std::fprintf(stderr, "OwlTalk::AddDeskbarIcon()\n");
	// Deskbar: the replicant "OTDeskbar" is installed here once the Deskbar
	// client exists (BDeskbar::HasItem, BRoster::FindApp, BDeskbar::AddItem,
	// with "Can't find OwlTalk running: %s" and "Can't put OwlTalk into
	// Deskbar: %s" on failure).
}

void OwlTalk::DelDeskbarIcon()
{
	std::fprintf(stderr, "OwlTalk::DelDeskbarIcon()\n");
	// Deskbar: removes the item "OTDeskbar" once the Deskbar client exists.
}
