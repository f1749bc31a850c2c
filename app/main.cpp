// The entry point: make the application, run it until it quits, delete it.
// OwlTalk runs once per user: a second start hands over to the running one
// (which brings its main window forward) and ends at once, touching no
// file. Where the running one cannot be reached (the runtime folder cannot
// be used), the lock on the settings folder still keeps a second program
// off the same settings: it says why it cannot start and ends.
// `OwlTalk --debug` (or OWLTALK_DEBUG=1) writes libgadu's debug output,
// packet dumps included, to standard error as well (CommandLine.h).

#include "catalogue/Messages.h"
#include "app/CommandLine.h"
#include "app/OwlTalk.h"
#include "app/SettingsLock.h"
#include "app/UserAlerts.h"
#include "net/TraceFilter.h"

#include <Alert.h>
#include <Message.h>
#include <Roster.h>
#include <StatusText.h>
#include <String.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A program that is ending lets go of the settings within moments.
constexpr bigtime_t kLockWait = 3000000;

void SayWhyNotStarted(pid_t holder)
{
	BString folder;
	SettingsLock::GetFolder(&folder);
	BString text;
	text << "Another OwlTalk";
	if (holder > 0)
		text << " (process " << static_cast<int32>(holder) << ")";
	text << " is using the settings in " << folder
		<< ", and this one cannot reach it to bring its window forward. Two programs on the"
		" same settings would write over each other's changes, so this one does not start."
		" Quit the other OwlTalk first.";
	std::fprintf(stderr, "OwlTalk: %s\n", text.String());
	std::fflush(stderr);
	BAlert* alert = new BAlert("OwlTalk", text.String(), "OK", nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_STOP_ALERT);
	(void)alert->Go();
}

}  // namespace

int main(int argc, char** argv)
{
	CommandLine commandLine = ParseCommandLine(argc, argv, std::getenv("OWLTALK_DEBUG"));
	if (commandLine.error.Length() > 0) {
		std::fprintf(stderr, "OwlTalk: %s\n", commandLine.error.String());
		return 2;
	}
	SetLibgaduDebug(commandLine.debug);

	BMessage show(SHOW_MAIN_WINDOW);
	if (be_roster->HandOverToRunning(kOwlTalkSignature, show))
		return 0;

	// Held until the end of main: after the application has written its
	// last file.
	SettingsLock settingsLock;
	pid_t holder = -1;
	status_t status = settingsLock.Acquire(kLockWait, &holder);
	if (status == B_BUSY) {
		SayWhyNotStarted(holder);
		return 1;
	}
	if (status != B_OK) {
		// A settings folder that cannot be written: the program runs and
		// says so when it cannot save.
		std::fprintf(stderr, "OwlTalk: the settings folder cannot be locked: %s\n",
			status_text(status));
	}

	InstallUserAlerts();
	OwlTalk* application = new OwlTalk();
	application->Run();
	delete application;
	return 0;
}
