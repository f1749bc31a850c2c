#include "app/OwlTalk.h"

#include "catalogue/Messages.h"
#include "model/DamagedFile.h"
#include "model/Profile.h"
#include "model/ProfileFolder.h"
#include "model/UserAlert.h"
#include "net/Network.h"
#include "ui/dialogs/ProfileChooser.h"
#include "ui/dialogs/ProfileWizard.h"
#include "ui/main/MainWindow.h"

#include <AtomicFile.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>
#include <Roster.h>
#include <StatusText.h>

// The tray's client side; a build without it runs without the replicant.
#if __has_include(<Deskbar.h>)
#include <Deskbar.h>
#define OWLTALK_HAS_DESKBAR 1
#else
#define OWLTALK_HAS_DESKBAR 0
#endif

#include <libgadu.h>

#include <cstdio>
#include <sys/stat.h>

const char* const kOwlTalkSignature = "application/x-vnd.OwlTalk";

namespace {

const char* const kProductFolder = "OwlTalk";
const char* const kProfilesFolder = "Profiles";
const char* const kConfigurationFile = "Config";
const char* const kReplicantName = "OTDeskbar";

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
	struct stat info;
	if (!fConfigurationPath.IsEmpty() && lstat(fConfigurationPath.String(), &info) == 0) {
		// Only a regular file (links followed): a fifo would block.
		BEntry target(fConfigurationPath.String(), true);
		status_t status;
		if (!target.IsFile())
			status = target.IsDirectory() ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
		else {
			BFile file(&target, B_READ_ONLY);
			status = file.InitCheck();
			if (status == B_OK)
				status = configuration.Unflatten(&file);
		}
		if (status != B_OK) {
			configuration.MakeEmpty();
			_ConfigurationDamaged(status);
		}
	}
	// A missing file leaves the message empty, so every value takes its
	// default.

	if (configuration.FindBool("iFirstRun", &fFirstRun) != B_OK)
		fFirstRun = !fConfigurationDamaged || !_HasProfiles();
	const char* lastProfile = nullptr;
	if (configuration.FindString("iLastProfile", &lastProfile) == B_OK)
		fLastProfile->SetTo(lastProfile);
	else
		fLastProfile->SetTo("");
	if (configuration.FindBool("iHideAtStart", &fHideAtStart) != B_OK)
		fHideAtStart = false;
}

bool OwlTalk::_HasProfiles() const
{
	BPath profiles;
	if (GetProfilesFolder(&profiles) != B_OK)
		return false;
	BDirectory folder(profiles.Path());
	BEntry entry;
	while (folder.GetNextEntry(&entry) == B_OK) {
		if (entry.IsDirectory())
			return true;
	}
	return false;
}

void OwlTalk::_ConfigurationDamaged(status_t readStatus)
{
	// What it said is lost, but it is never written over: it goes aside,
	// and a profile that exists is offered rather than a first run.
	fConfigurationDamaged = true;
	BString keptAs;
	status_t status = SetAsideDamagedFile(fConfigurationPath.String(), &keptAs);
	BPath folder;
	BPath(fConfigurationPath.String()).GetParent(&folder);
	BString text;
	text << "OwlTalk's settings (the file \u201cConfig\u201d in " << folder.Path()
		<< ") could not be read (" << status_text(readStatus) << ").";
	if (status == B_OK) {
		text << " The file has been set aside as \u201c" << keptAs << "\u201d.";
	} else {
		fConfigurationKept = true;
		text << " It could not be set aside (" << status_text(status)
			<< "), so it is left as it is, and the settings of this session will not be"
			" saved.";
	}
	if (_HasProfiles())
		text << " Your profiles are kept: choose the one to open.";
	else
		text << " You can make a new profile now.";
	ShowUserNotice("OwlTalk", text.String(), "OK");
}

void OwlTalk::_SaveConfiguration()
{
	BMessage configuration(0);
	configuration.AddBool("iFirstRun", fFirstRun);
	configuration.AddBool("iHideAtStart", fHideAtStart);
	configuration.AddString("iLastProfile", *fLastProfile);

	std::fprintf(stderr, "Saving configuration to %s\n", fConfigurationPath.String());
	if (fConfigurationKept) {
		std::fprintf(stderr, "The configuration that could not be read is left as it is\n");
		return;
	}
	// Written to a temporary file beside the old one and renamed over it
	// once it is on the disk, so a crash mid-write never loses the settings.
	BAtomicFile file(fConfigurationPath.String());
	status_t status = file.InitCheck();
	if (status == B_OK)
		status = configuration.Flatten(&file);
	if (status == B_OK)
		status = file.Commit();
	else
		file.Discard();
	if (status != B_OK) {
		// The quit goes on: nobody is asked any more. The old file stays.
		BString text;
		text << "OwlTalk's settings could not be saved to " << fConfigurationPath << ": "
			<< status_text(status) << ". The file saved before is kept as it was.";
		ShowUserNotice("OwlTalk", text.String(), "OK");
	}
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

void OwlTalk::_TellReplicantNotAvailable()
{
	// Without a main window nobody is logged in; the window tells the
	// replicant its status while it is open.
	BMessage status(OTDESKBAR_CHSTATE);
	status.AddInt16("iStatus", GG_STATUS_NOT_AVAIL);
	fReplicantMessenger.SendMessage(&status);
}

void OwlTalk::_PassToMainWindow(BMessage* message)
{
	if (fMainWindow == nullptr) {
		// A second start asks for the window while no profile is open: the
		// wizard or the chooser comes forward instead.
		if (message->what == SHOW_MAIN_WINDOW) {
			BMessenger shown = fWizard.IsValid() ? fWizard : fChooser;
			BLooper* looper = nullptr;
			if (shown.LockTarget()) {
				shown.Target(&looper);
				if (BWindow* window = dynamic_cast<BWindow*>(looper)) {
					window->Activate(true);
					window->Unlock();
				}
			}
		}
		return;
	}
	// The application's routing never waits for a window: a main window
	// that is busy (in an alert, say) takes the message when it goes on.
	fMainWindowMessenger.SendMessageNoWait(message);
}

void OwlTalk::_PassToNetwork(BMessage* message)
{
	if (fMainWindow == nullptr)
		return;
	fNetworkMessenger.SendMessageNoWait(message);
}

void OwlTalk::_CloseMainWindow()
{
	if (fMainWindow == nullptr)
		return;
	// Handled before the window goes: the window first handles everything
	// already queued to it.
	BMessage close(CLOSE_MAIN_WINDOW);
	fMainWindowMessenger.SendMessageNoWait(&close);
	// Forgotten before the wait: Quit() lets go of the application's lock
	// while the window ends, and nobody may find the window meanwhile.
	MainWindow* window = fMainWindow;
	fMainWindow = nullptr;
	fMainWindowMessenger = BMessenger();
	fNetworkMessenger = BMessenger();
	if (window->Lock())
		window->Quit();
	fMainWindowQuitting = false;
	// After everything the window had to say: it has sent it all by now.
	_TellReplicantNotAvailable();
}

void OwlTalk::_OpenMainWindow(const BString& name)
{
	BString profileName(name);
	fMainWindow = new MainWindow(&profileName);
	fMainWindowMessenger = BMessenger(fMainWindow);
	// Taken while the window is not running yet: no lock of it is needed
	// later to reach its controller.
	fNetworkMessenger = BMessenger(fMainWindow->GetNetwork());
	// A replicant that announced itself earlier hears from the new window
	// too.
	if (fReplicantMessenger.IsValid())
		fMainWindow->SetMessenger(fReplicantMessenger);
	// A profile is open: the chooser has done its work.
	if (fChooser.LockTarget()) {
		BLooper* looper = nullptr;
		fChooser.Target(&looper);
		looper->Quit();
	}
}

OwlTalk::ProfileCheck OwlTalk::_CheckProfile(const BString& name)
{
	Profile profile;
	BString profileName(name);
	if (profile.Load(&profileName) != 0)
		return kProfileFailed;
	if (profile.GetProfilePassword()[0] != '\0')
		return kProfileRefused;
	return kProfileOpens;
}

bool OwlTalk::_OpenCheckedProfile(const BString& name, bool hiddenStart)
{
	switch (_CheckProfile(name)) {
		case kProfileFailed:
			PostMessage(PROFILE_SELECT);
			return false;
		case kProfileRefused:
			// There is no prompt for a profile's password.
			_PostToReplicant(PROFILE_NOT_SELECTED);
			_ShowProfileChooser();
			return false;
		case kProfileOpens:
			break;
	}
	_PostToReplicant(PROFILE_SELECTED);
	_OpenMainWindow(name);
	if (fMainWindow->Lock()) {
		fMainWindow->Show();
		// Hidden at start: the window runs (and logs in) out of sight.
		if (hiddenStart && fHideAtStart)
			fMainWindow->Hide();
		fMainWindow->Unlock();
	}
	return true;
}

void OwlTalk::_ShowProfileChooser()
{
	if (fChooser.LockTarget()) {
		BLooper* looper = nullptr;
		fChooser.Target(&looper);
		static_cast<BWindow*>(looper)->Activate(true);
		looper->Unlock();
		return;
	}
	// Without a main window the chooser is all the user has: its close box
	// quits.
	ProfileChooser* chooser = new ProfileChooser(fMainWindow == nullptr);
	fChooser = BMessenger(chooser);
	chooser->Show();
}

void OwlTalk::_ShowProfileWizard()
{
	if (fWizard.LockTarget()) {
		BLooper* looper = nullptr;
		fWizard.Target(&looper);
		static_cast<BWindow*>(looper)->Activate(true);
		looper->Unlock();
		return;
	}
	if (fChooser.LockTarget()) {
		BLooper* looper = nullptr;
		fChooser.Target(&looper);
		looper->Quit();
	}
	ProfileWizard* wizard = new ProfileWizard();
	fWizard = BMessenger(wizard);
	wizard->Show();
}

void OwlTalk::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case GOT_MESSAGE:
		case ADD_HANDLER:
		case DEL_HANDLER:
			_PassToNetwork(message);
			break;

		case OWLT_ABOUT:
		case SET_AVAIL:
		case SET_BRB:
		case SET_INVIS:
		case SET_NOT_AVAIL:
		case SET_DESCRIPTION:
		case PREFERENCES_SWITCH:
		case SHOW_MAIN_WINDOW:
		case CHANGE_DESCRIPTION:
		case OPEN_UNREAD:
			_PassToMainWindow(message);
			break;

		case OWLT_QUIT:
			TraceReceived(message->what);
			if (fMainWindow != nullptr) {
				fMainWindowMessenger.SendMessageNoWait(message);
				fMainWindowQuitting = true;
			}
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
			// A main window still open (the wizard was asked for while one
			// was) gives way to the new profile.
			_CloseMainWindow();
			_OpenMainWindow(*fLastProfile);
			if (fMainWindow->Lock()) {
				if (fMainWindow->IsHidden())
					fMainWindow->Show();
				else
					fMainWindow->Activate(true);
				fMainWindow->Unlock();
			}
			break;
		}

		case OPEN_PROFILE_WIZARD:
			TraceReceived(message->what);
			_CloseMainWindow();
			_ShowProfileWizard();
			break;

		case CONFIG_OK:
			TraceReceived(message->what);
			fDeskbarIconWanted = true;
			// The window first: adding the tray icon may wait for the tray
			// host to start, and the user should not wait for it to see
			// the contact list. The replicant hears PROFILE_SELECTED all the
			// same once it announces itself (ADD_MESSENGER).
			_OpenCheckedProfile(*fLastProfile, true);
			AddDeskbarIcon();
			break;

		case ADD_MESSENGER: {
			TraceReceived(message->what);
			BMessenger messenger;
			if (message->FindMessenger("messenger", &messenger) == B_OK)
				fReplicantMessenger = messenger;
			// The replicant learns the status from the main window, which
			// tells it at once (the reports before it went nowhere).
			if (fMainWindow != nullptr) {
				if (fMainWindow->Lock()) {
					fMainWindow->SetMessenger(fReplicantMessenger);
					fMainWindow->Unlock();
				}
				_PostToReplicant(PROFILE_SELECTED);
			} else
				_TellReplicantNotAvailable();
			break;
		}

		case PROFILE_SELECTED: {
			TraceReceived(message->what);
			const char* name = "";
			message->FindString("iProfileName", &name);
			// One main window at a time.
			_CloseMainWindow();
			_OpenCheckedProfile(BString(name), true);
			break;
		}

		case PROFILE_SWITCH: {
			TraceReceived(message->what);
			const char* name = "";
			message->FindString("iProfileName", &name);
			BString profileName(name);
			_CloseMainWindow();
			// The last profile is taken from the main window at quit.
			_OpenCheckedProfile(profileName, false);
			break;
		}

		case PROFILE_NOT_SELECTED:
			TraceReceived(message->what);
			_PostToReplicant(PROFILE_NOT_SELECTED);
			break;

		case PROFILE_SELECT:
			TraceReceived(message->what);
			_PostToReplicant(PROFILE_NOT_SELECTED);
			_ShowProfileChooser();
			break;

		default:
			BApplication::MessageReceived(message);
			break;
	}
}

bool OwlTalk::QuitRequested()
{
	DelDeskbarIcon();
	// A quit that did not come through "Quit" (the session ending, a
	// signal) still saves the profile with its status, as "Quit" does.
	if (fMainWindow != nullptr && !fMainWindowQuitting) {
		BMessage quit(OWLT_QUIT);
		fMainWindowMessenger.SendMessageNoWait(&quit);
		fMainWindowQuitting = true;
	}
	if (fMainWindow != nullptr && fMainWindow->Lock()) {
		fLastProfile->SetTo(fMainWindow->GetProfile()->GetProfileName());
		std::fprintf(stderr, "Last profile %s\n", fLastProfile->String());
		// The window first handles what is queued to it (an OWLT_QUIT that
		// saves the profile with its status). It is forgotten before the
		// wait, during which the application's lock is let go.
		MainWindow* window = fMainWindow;
		fMainWindow = nullptr;
		fMainWindowMessenger = BMessenger();
		fNetworkMessenger = BMessenger();
		window->Quit();
	}
	_SaveConfiguration();
	BApplication::QuitRequested();
	return true;
}

void OwlTalk::AddDeskbarIcon()
{
	std::fprintf(stderr, "OwlTalk::AddDeskbarIcon()\n");
#if OWLTALK_HAS_DESKBAR
	BDeskbar deskbar;
	if (deskbar.HasItem(kReplicantName))
		return;
#endif
	entry_ref ref;
	status_t status = be_roster->FindApp(kOwlTalkSignature, &ref);
	if (status != B_OK) {
		std::fprintf(stderr, "Can't find OwlTalk running: %s\n", status_text(status));
		return;
	}
#if OWLTALK_HAS_DESKBAR
	status = deskbar.AddItem(&ref);
#else
	status = B_UNSUPPORTED;
#endif
	if (status != B_OK)
		std::fprintf(stderr, "Can't put OwlTalk into Deskbar: %s\n", status_text(status));
}

void OwlTalk::DelDeskbarIcon()
{
	std::fprintf(stderr, "OwlTalk::DelDeskbarIcon()\n");
#if OWLTALK_HAS_DESKBAR
	BDeskbar deskbar;
	if (deskbar.HasItem(kReplicantName))
		deskbar.RemoveItem(kReplicantName);
#endif
}
