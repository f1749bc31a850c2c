// A small OwlTalk stand-in for the conversation e2e test: a BApplication
// with a session controller logged in to a GG server on 127.0.0.1 and a
// tiny owner window in the main window's place, which makes real
// conversation windows. It tells the test what happens on standard output:
// "connection: <state>" for every connection report and "drawn: <n>"
// whenever a conversation window has drawn its n-th line (counted over all
// windows). SIGTERM quits it the normal way.
//
//   owltalk_chat_e2e_program PORT UIN PASSWORD [CONTACT_UIN CONTACT_NAME]...

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "net/NetworkOwner.h"
#include "ui/dialogs/ChatWindow.h"

#include <Application.h>
#include <Message.h>
#include <TextView.h>
#include <Window.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> sLinesDrawn{0};

// Reports every line once the frame that shows it is out.
class ReportingChatWindow : public ChatWindow {
public:
	using ChatWindow::ChatWindow;

	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		uint32 what = message->what;
		ChatWindow::DispatchMessage(message, handler);
		if (what == SHOW_MESSAGE || what == SAY_MESSAGE || what == B_KEY_DOWN)
			fLines = _CountLines();
		if (what == _UPDATE_ && fLines > fReported) {
			for (; fReported < fLines; fReported++)
				printf("drawn: %d\n", ++sLinesDrawn);
			fflush(stdout);
		}
	}

private:
	int32 _CountLines()
	{
		BView* view = FindView("chat view");
		const char* text = static_cast<BTextView*>(view)->Text();
		int32 lines = 0;
		for (; *text != '\0'; text++)
			lines += *text == '\n' ? 1 : 0;
		return lines;
	}

	int32 fLines = 0;
	int32 fReported = 0;
};

class StandInMainWindow : public BWindow, public NetworkOwner {
public:
	explicit StandInMainWindow(Profile* profile)
		:
		BWindow(BRect(540, 400, 740, 600), "OwlTalk e2e", B_TITLED_WINDOW, B_NOT_ZOOMABLE),
		fProfile(profile)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == SET_CONN_DESCRIPTION) {
			printf("connection: %s\n", message->GetString("desc", ""));
			fflush(stdout);
			return;
		}
		BWindow::MessageReceived(message);
	}

	Profile* GetProfile() const override { return fProfile; }
	BMessenger ReportTarget() const override { return BMessenger(this); }
	ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) override
	{
		return new ReportingChatWindow(network, this, uin);
	}
	BWindow* OwnerWindow() const override { return const_cast<StandInMainWindow*>(this); }

private:
	Profile* fProfile;
};

class ChatE2EApplication : public BApplication {
public:
	ChatE2EApplication(int argc, char** argv)
		:
		BApplication("application/x-vnd.OwlTalk-chat-e2e")
	{
		fProfile.SetProfileName("Ja");
		fProfile.SetServerHost("127.0.0.1");
		fProfile.SetServerPort(atoi(argv[1]));
		fProfile.SetUIN(uint32(strtoul(argv[2], nullptr, 10)));
		fProfile.SetPassword(argv[3]);
		fProfile.SetAutoStatus(GG_STATUS_AVAIL);
		fProfile.SetNeedImport(false);
		for (int index = 4; index + 1 < argc; index += 2) {
			fProfile.GetUserlist()->Add(uint32(strtoul(argv[index], nullptr, 10)),
				argv[index + 1], "", "", argv[index + 1], "", "");
		}
		fProfile.GetUserlist()->SetValid(true);
	}

	void ReadyToRun() override
	{
		fOwner = new StandInMainWindow(&fProfile);
		fOwner->Show();
		fNetwork = new Network(&fProfile);
		fNetwork->GotWindow(fOwner);
		fNetwork->Login();
	}

	bool QuitRequested() override
	{
		if (fNetwork != nullptr) {
			fNetwork->GotWindow(nullptr);
			fNetwork->Quit();
			fNetwork = nullptr;
		}
		if (fOwner != nullptr && fOwner->Lock())
			fOwner->Quit();
		fOwner = nullptr;
		return true;
	}

private:
	Profile fProfile;
	StandInMainWindow* fOwner = nullptr;
	Network* fNetwork = nullptr;
};

}	// namespace


int
main(int argc, char** argv)
{
	if (argc < 4) {
		fprintf(stderr, "usage: %s PORT UIN PASSWORD [CONTACT_UIN CONTACT_NAME]...\n", argv[0]);
		return 2;
	}
	ChatE2EApplication application(argc, argv);
	application.Run();
	return 0;
}
