// The other process of the ipc tests and of the benchmark. It is told what
// to be on its command line, reports on standard output ("ready <pid>", then
// one line per event) and ends when its standard input closes, so that it
// never outlives a crashed test.
//
//   listen <socket name>...  a bare LocalListener printing "frame <payload>"
//   app <signature>          a BApplication (see HelperApplication)
//   single <signature>       the same behind BRoster::HandOverToRunning:
//                            prints "handed over" and exits 0 when another
//                            copy runs
//   (no arguments)           as started by BRoster::Launch: an application
//                            whose signature is $OWLTALK_IPC_HELPER_SIGNATURE
//                            and that reports 'up!!' to the application
//                            $OWLTALK_IPC_REPORT_TO, then runs until SIGTERM

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <LocalListener.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <Roster.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex sOutputLock;

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...)
{
	std::lock_guard<std::mutex> lock(sOutputLock);
	va_list arguments;
	va_start(arguments, format);
	vprintf(format, arguments);
	va_end(arguments);
	putchar('\n');
	fflush(stdout);
}


std::string CodeText(uint32 what)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8)
		text += static_cast<char>(what >> shift);
	return text;
}


class PrintingTarget : public BPrivate::LocalListener::Target {
public:
	status_t FrameReceived(const uint8* payload, size_t size, pid_t sender) override
	{
		Report("frame %s", std::string(reinterpret_cast<const char*>(payload), size).c_str());
		return B_OK;
	}
};


void WaitForInputToClose()
{
	char buffer[256];
	while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
	}
}


int Listen(int count, char** socketNames)
{
	BPrivate::LocalListener listener;
	PrintingTarget target;
	status_t status = B_OK;
	for (int index = 0; index < count && status == B_OK; index++)
		status = listener.Bind(socketNames[index]);
	if (status == B_OK)
		status = listener.Start(&target);
	if (status != B_OK) {
		Report("failed %d", static_cast<int>(status));
		return 1;
	}
	Report("ready %d", static_cast<int>(getpid()));
	WaitForInputToClose();
	return 0;
}


// A handler in a looper of its own, standing for a view whose messenger the
// helper hands out in ADD_MESSENGER.
class ViewHandler : public BHandler {
public:
	ViewHandler() : BHandler("helper view") {}

	void MessageReceived(BMessage* message) override
	{
		const char* text = message->GetString("text", "");
		Report("view %s %s %s", CodeText(message->what).c_str(), text, Looper()->Name());
	}
};


// Answers the tests' commands:
//   'echo'  sends a copy back as 'echd' to its "reply" messenger
//   'send'  sends "count" messages 'seq' ("index" 0, 1, ...) to the
//           application with signature "to"
//   'view'  makes a looper with a ViewHandler and sends ADD_MESSENGER ('0037')
//           with "messenger" naming that handler to "reply"
//   'find'  reports what BRoster::FindApp answers for "signature"
//   'sink'  nothing (the benchmark's one-way traffic)
// and prints "got <code> <index>" for anything else.
class HelperApplication : public BApplication {
public:
	explicit HelperApplication(const char* signature) : BApplication(signature) {}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case 'echo':
			{
				BMessenger reply;
				if (message->FindMessenger("reply", &reply) == B_OK) {
					BMessage copy(*message);
					copy.what = 'echd';
					reply.SendMessage(&copy);
				}
				break;
			}
			case 'send':
			{
				BMessenger to(message->GetString("to", ""));
				int32 count = message->GetInt32("count", 0);
				for (int32 index = 0; index < count; index++) {
					BMessage sequence('seq ');
					sequence.AddInt32("index", index);
					to.SendMessage(&sequence);
				}
				break;
			}
			case 'view':
			{
				BMessenger reply;
				if (message->FindMessenger("reply", &reply) != B_OK)
					break;
				if (fViewLooper == nullptr) {
					fViewLooper = new BLooper("view looper");
					fView = new ViewHandler;
					fViewLooper->Lock();
					fViewLooper->AddHandler(fView);
					fViewLooper->Unlock();
					fViewLooper->Run();
				}
				BMessage add('0037');
				add.AddMessenger("messenger", BMessenger(fView));
				reply.SendMessage(&add);
				break;
			}
			case 'sink':
				break;
			case 'find':
			{
				entry_ref ref;
				status_t status = be_roster->FindApp(message->GetString("signature", ""), &ref);
				BPath path(&ref);
				Report("found %d %s", static_cast<int>(status),
					status == B_OK ? path.Path() : "-");
				break;
			}
			default:
				Report("got %s %d", CodeText(message->what).c_str(),
					static_cast<int>(message->GetInt32("index", -1)));
				BApplication::MessageReceived(message);
				break;
		}
	}

	bool QuitRequested() override
	{
		if (fViewLooper != nullptr && fViewLooper->Lock()) {
			fViewLooper->RemoveHandler(fView);
			fViewLooper->Quit();
			delete fView;
			fViewLooper = nullptr;
		}
		return true;
	}

private:
	BLooper* fViewLooper = nullptr;
	ViewHandler* fView = nullptr;
};


// Runs the application until it quits, or until standard input closes.
int RunApplication(const char* signature, bool quitWithInput)
{
	HelperApplication application(signature);
	if (application.InitCheck() != B_OK) {
		Report("failed %d", static_cast<int>(application.InitCheck()));
		return 1;
	}
	if (quitWithInput) {
		std::thread([] {
			WaitForInputToClose();
			be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		}).detach();
	}
	Report("ready %d", static_cast<int>(getpid()));
	application.Run();
	Report("quit");
	return 0;
}


int RunLaunched()
{
	const char* signature = getenv("OWLTALK_IPC_HELPER_SIGNATURE");
	const char* reportTo = getenv("OWLTALK_IPC_REPORT_TO");
	if (signature == nullptr || reportTo == nullptr)
		return 2;
	HelperApplication application(signature);
	if (application.InitCheck() != B_OK)
		return 1;

	// What the launched program knows about itself, for the test to check.
	BMessage up('up!!');
	up.AddInt32("team", static_cast<int32>(getpid()));
	entry_ref ref;
	if (be_roster->FindApp(signature, &ref) == B_OK)
		up.AddString("executable", BPath(&ref).Path());
	BMessenger(reportTo).SendMessage(&up);

	// A test that crashed does not leave it running for long.
	std::thread([] {
		snooze(60000000);
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	}).detach();
	application.Run();
	return 0;
}

} // namespace


int
main(int argc, char** argv)
{
	if (argc == 1)
		return RunLaunched();
	if (argc >= 3 && strcmp(argv[1], "listen") == 0)
		return Listen(argc - 2, argv + 2);
	if (argc == 3 && strcmp(argv[1], "app") == 0)
		return RunApplication(argv[2], true);
	if (argc == 3 && strcmp(argv[1], "single") == 0) {
		BMessage show('shw!');
		show.AddInt32("index", static_cast<int32>(getpid()));
		if (be_roster->HandOverToRunning(argv[2], show)) {
			Report("handed over");
			return 0;
		}
		return RunApplication(argv[2], true);
	}
	fprintf(stderr, "usage: %s [listen <socket name>... | app <signature> | single <signature>]\n",
		argv[0]);
	return 2;
}
