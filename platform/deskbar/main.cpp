// owltalk-tray: the tray host. Started by BDeskbar through the roster; one
// runs per user.

#include <DeskbarProtocol.h>
#include <Message.h>
#include <Roster.h>

#include "TrayHost.h"

int main()
{
	if (be_roster->HandOverToRunning(BPrivate::kDeskbarSignature, BMessage('_TNo')))
		return 0;
	TrayHost* host = new TrayHost();
	host->Run();
	delete host;
	return 0;
}
