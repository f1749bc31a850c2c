// owltalk-tray: the tray host. Started by BDeskbar through the roster; one
// runs per user.
//
// Built twice from this file: owltalk-tray on the light display server
// (X11 or memory, no Qt) and owltalk-tray-qt on the Qt one. The light one
// speaks no Wayland: in a session with a Wayland display and no X display it
// hands over, before doing anything else, to owltalk-tray-qt installed
// beside it (the same process, so the roster and the asking program see no
// difference).

#include <DeskbarProtocol.h>
#include <Message.h>
#include <Roster.h>

#include <DisplayServer.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TrayHost.h"

#ifdef OWLTALK_TRAY_HANDOVER
namespace {

// Whether the session offers only Wayland: QT_QPA_PLATFORM asks for it
// (the first platform named, as Qt reads "wayland;xcb"), or it is unset and
// there is a Wayland display but no X one.
bool
WaylandOnly()
{
	const char* platform = std::getenv("QT_QPA_PLATFORM");
	if (platform != nullptr && platform[0] != '\0')
		return std::strncmp(platform, "wayland", 7) == 0;
	const char* x = std::getenv("DISPLAY");
	const char* wayland = std::getenv("WAYLAND_DISPLAY");
	return (x == nullptr || x[0] == '\0') && wayland != nullptr && wayland[0] != '\0';
}


// Replaces this process with the Qt host from this executable's folder;
// returns only when that fails.
void
HandOverToQtHost(char** argv)
{
	char self[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length <= 0) {
		std::fprintf(stderr, "owltalk-tray: cannot find its own folder: %s\n",
			std::strerror(errno));
		return;
	}
	self[length] = '\0';
	std::string path(self);
	path = path.substr(0, path.rfind('/') + 1) + OWLTALK_TRAY_HANDOVER;
	execv(path.c_str(), argv);
	std::fprintf(stderr, "owltalk-tray: cannot start %s: %s\n", path.c_str(),
		std::strerror(errno));
}

}	// namespace
#endif


int
main(int, char** argv)
{
#ifdef OWLTALK_TRAY_HANDOVER
	if (WaylandOnly()) {
		HandOverToQtHost(argv);
		return 1;
	}
#else
	(void)argv;
#endif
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
