// The entry point: make the application, run it until it quits, delete it.
// OwlTalk runs once per user: a second start hands over to the running one
// (which brings its main window forward) and ends at once, touching no
// file.

#include "catalogue/Messages.h"
#include "app/OwlTalk.h"
#include "app/UserAlerts.h"

#include <Message.h>
#include <Roster.h>

int main()
{
	BMessage show(SHOW_MAIN_WINDOW);
	if (be_roster->HandOverToRunning(kOwlTalkSignature, show))
		return 0;
	InstallUserAlerts();
	OwlTalk* application = new OwlTalk();
	application->Run();
	delete application;
	return 0;
}
