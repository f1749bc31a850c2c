// owltalk-tray: the tray host. Started by BDeskbar through the roster; one
// runs per user.

#include <DeskbarProtocol.h>
#include <Message.h>
#include <Roster.h>

#include <DisplayServer.h>

#include <cstdio>
#include <string>

#include "TrayHost.h"

int main()
{
	// Without a display there is nothing to show items on: say so and end
	// before taking the signature, so that BDeskbar hears of it at once.
	std::string reason;
	if (DisplayServer::TryStart(&reason) != kDisplayOK) {
		std::fprintf(stderr, "owltalk-tray: %s\n", reason.c_str());
		return 1;
	}
	if (be_roster->HandOverToRunning(BPrivate::kDeskbarSignature, BMessage('_TNo')))
		return 0;
	TrayHost* host = new TrayHost();
	host->Run();
	delete host;
	return 0;
}
