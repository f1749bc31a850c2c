// tray_test_app: a stand-in for OwlTalk in the tray tests. It is an
// application with OwlTalk's signature that writes one line on standard
// output for everything it receives ("got 0035"), keeps the replicant's
// messenger from ADD_MESSENGER, and takes commands on standard input:
//
//   add             BDeskbar::AddItem with its own executable
//   addpath PATH    BDeskbar::AddItem with another file
//   remove          BDeskbar::RemoveItem("OTDeskbar")
//   has             BDeskbar::HasItem("OTDeskbar")
//   addclaim PID PATH
//                   an add request for PATH sent to the running host by
//                   hand, its "reply_to" naming process PID's application
//                   (a request that claims to come from another process)
//   send CODE [N [U]]
//                   the message CODE (four characters) to the replicant,
//                   with "iStatus" int16 N and "iUnread" int32 U when given
//   quit            quits (so does the end of standard input, when it is a
//                   pipe)
//
// Each command answers with one line ("added 0", "has 1", "sent 0").

#include "catalogue/Messages.h"

#include <Application.h>
#include <Deskbar.h>
#include <DeskbarProtocol.h>
#include <Entry.h>
#include <Message.h>
#include <Messenger.h>
#include <RemoteTransport.h>
#include <Roster.h>
#include <SocketTransport.h>
#include <String.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

const char* const kSignature = "application/x-vnd.OwlTalk";
constexpr uint32 kCommand = '_Tcm';

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	std::vprintf(format, arguments);
	va_end(arguments);
	std::printf("\n");
	std::fflush(stdout);
}

class TrayTestApp : public BApplication {
public:
	TrayTestApp() : BApplication(kSignature) {}

	void ReadyToRun() override
	{
		Say("ready %d", static_cast<int>(getpid()));
		// A copy: the global goes with the application at exit, while this
		// thread may still be reading.
		BMessenger application(this);
		std::thread([application] {
			char line[1024];
			while (std::fgets(line, sizeof(line), stdin) != nullptr) {
				line[strcspn(line, "\r\n")] = '\0';
				BMessage command(kCommand);
				command.AddString("line", line);
				application.SendMessage(&command);
			}
			// A test that drops its pipe is done with us; started by the
			// roster (standard input /dev/null) we run until told to quit.
			struct stat input;
			if (fstat(STDIN_FILENO, &input) == 0 && S_ISFIFO(input.st_mode))
				application.SendMessage(B_QUIT_REQUESTED);
		}).detach();
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kCommand) {
			const char* line = "";
			message->FindString("line", &line);
			_Command(line);
			return;
		}
		char code[5];
		uint32 what = message->what;
		for (int i = 0; i < 4; i++)
			code[i] = static_cast<char>((what >> (24 - 8 * i)) & 0xff);
		code[4] = '\0';
		Say("got %s", code);
		if (what == ADD_MESSENGER) {
			BMessenger messenger;
			if (message->FindMessenger("messenger", &messenger) == B_OK)
				fReplicant = messenger;
		}
	}

private:
	void _Command(const char* line)
	{
		BDeskbar deskbar;
		if (strcmp(line, "add") == 0 || strncmp(line, "addpath ", 8) == 0) {
			entry_ref ref;
			status_t status = line[3] == '\0' ? be_roster->FindApp(kSignature, &ref)
				: get_ref_for_path(line + 8, &ref);
			if (status == B_OK)
				status = deskbar.AddItem(&ref);
			Say("added %d", static_cast<int>(status));
		} else if (strncmp(line, "addclaim ", 9) == 0) {
			char* path = nullptr;
			long claimed = strtol(line + 9, &path, 10);
			status_t status;
			BMessenger host(BPrivate::kDeskbarSignature, -1, &status);
			if (status == B_OK) {
				BMessage request(BPrivate::kDeskbarAddItem);
				request.AddString("path", path + 1);
				request.AddMessenger("reply_to", BPrivate::messenger_for(
					BPrivate::MessengerIdentity{static_cast<team_id>(claimed),
						BPrivate::SocketTransport::kApplicationToken,
						BPrivate::B_PREFERRED_TOKEN}));
				status = host.SendMessage(&request);
			}
			Say("claimed %d", static_cast<int>(status));
		} else if (strcmp(line, "remove") == 0) {
			Say("removed %d", static_cast<int>(deskbar.RemoveItem("OTDeskbar")));
		} else if (strcmp(line, "has") == 0) {
			Say("has %d", deskbar.HasItem("OTDeskbar") ? 1 : 0);
		} else if (strncmp(line, "send ", 5) == 0 && strlen(line) >= 9) {
			uint32 code = (uint32(uint8(line[5])) << 24) | (uint32(uint8(line[6])) << 16)
				| (uint32(uint8(line[7])) << 8) | uint32(uint8(line[8]));
			BMessage message(code);
			if (line[9] == ' ') {
				char* end = nullptr;
				message.AddInt16("iStatus", static_cast<int16>(strtol(line + 10, &end, 10)));
				if (end != nullptr && *end == ' ')
					message.AddInt32("iUnread", static_cast<int32>(atoi(end + 1)));
			}
			Say("sent %d", static_cast<int>(fReplicant.SendMessage(&message)));
		} else if (strcmp(line, "quit") == 0) {
			PostMessage(B_QUIT_REQUESTED);
		} else
			Say("unknown %s", line);
	}

	BMessenger fReplicant;
};

}  // namespace

int main()
{
	TrayTestApp* application = new TrayTestApp();
	application->Run();
	delete application;
	return 0;
}
