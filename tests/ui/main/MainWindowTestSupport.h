#pragma once

// What the main window's tests share: this process as OwlTalk (so the
// window finds its pictures in this executable), a temporary settings
// folder with profiles written through Profile, a main window that records
// the conversation windows the controller asks it for, and helpers that
// read the window's views under its lock.

#include "catalogue/Messages.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/ConversationWindow.h"
#include "net/Network.h"
#include "tests/model/SettingsFolder.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/platform/storage/TemporaryFolder.h"
#include "ui/main/GaduListItem.h"
#include "ui/main/GaduListView.h"
#include "ui/main/MainWindow.h"
#include "ui/widgets/ResourceBitmap.h"

#include <Application.h>
#include <Autolock.h>
#include <MessageQueue.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <libgadu.h>

constexpr uint32 kOwnUIN = 1000;
constexpr const char* kProfileName = "Test";

struct ContactEntry {
	uint32 uin;
	const char* display;
	int status = GG_STATUS_NOT_AVAIL;
	// Server encoding.
	const char* description = "";
};

// A conversation window as the controller asks the main window for one.
// Like the program's, it does not close itself while its controller is
// there: it asks the controller, which quits it.
class RecordedConversation : public ConversationWindow {
public:
	RecordedConversation(uint32 uin, const BMessenger& controller)
		:
		ConversationWindow(BRect(400, 100, 600, 250), "conversation", B_TITLED_WINDOW, 0),
		fUIN(uin),
		fController(controller)
	{
	}

	uint32 Who() const override { return fUIN; }

	bool QuitRequested() override
	{
		BMessage close(CLOSE_MESSAGE);
		close.AddMessenger("win", BMessenger(this));
		close.AddInt32("shown", fShown);
		return fController.SendMessageNoWait(&close) != B_OK;
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == SHOW_MESSAGE)
			fShown++;
		else
			ConversationWindow::MessageReceived(message);
	}

private:
	uint32 fUIN;
	BMessenger fController;
	int32 fShown = 0;
};

// The program's main window, recording which conversations the controller
// asked it to make.
class RecordingMainWindow : public MainWindow {
public:
	using MainWindow::MainWindow;

	ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) override
	{
		{
			std::lock_guard<std::mutex> guard(fLock);
			fConversations.push_back(uin);
		}
		fChanged.notify_all();
		return new RecordedConversation(uin, BMessenger(network));
	}

	// Waits (five seconds at most) until `count` conversations were asked for.
	std::vector<uint32> WaitForConversations(size_t count)
	{
		std::unique_lock<std::mutex> guard(fLock);
		fChanged.wait_for(guard, std::chrono::seconds(5),
			[&] { return fConversations.size() >= count; });
		return fConversations;
	}

	std::vector<uint32> Conversations()
	{
		std::lock_guard<std::mutex> guard(fLock);
		return fConversations;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<uint32> fConversations;
};

// Standard error into a file for the test to read while the program goes
// on writing (trace lines are how some handlers show what they did).
class StderrCapture {
public:
	StderrCapture()
	{
		fflush(stderr);
		fPath = fFolder / "stderr";
		fSaved = dup(STDERR_FILENO);
		int fd = open(fPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
		dup2(fd, STDERR_FILENO);
		close(fd);
	}

	~StderrCapture() { Stop(); }

	void Stop()
	{
		if (fSaved < 0)
			return;
		fflush(stderr);
		dup2(fSaved, STDERR_FILENO);
		close(fSaved);
		fSaved = -1;
	}

	std::string Text()
	{
		fflush(stderr);
		std::ifstream file(fPath);
		std::stringstream text;
		text << file.rdbuf();
		return text.str();
	}

	int Count(const std::string& line)
	{
		std::string text = Text();
		int count = 0;
		for (size_t at = text.find(line); at != std::string::npos;
				at = text.find(line, at + line.size())) {
			count++;
		}
		return count;
	}

	// Waits (five seconds at most) until `line` was written `count` times.
	bool WaitFor(const std::string& line, int count = 1)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (Count(line) < count) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}

private:
	TemporaryFolder fFolder;
	std::string fPath;
	int fSaved = -1;
};

// One row as the window shows it.
struct ShownRow {
	uint32 uin;
	std::string display;
	int status;
	std::string description;
	bool hasIcon;
};

class MainWindowFixture : public WindowFixture {
protected:
	static void SetUpTestSuite()
	{
		// Only this process answers for OwlTalk's signature.
		sRuntime = new TemporaryFolder;
		setenv("XDG_RUNTIME_DIR", sRuntime->Path().c_str(), 1);
		setenv("XDG_DATA_HOME", (*sRuntime / "data").c_str(), 1);
		setenv("XDG_DATA_DIRS", (*sRuntime / "system").c_str(), 1);
		sApplication = new BApplication(kOwlTalkSignature);
	}

	static void TearDownTestSuite()
	{
		delete sApplication;
		sApplication = nullptr;
		delete sRuntime;
		sRuntime = nullptr;
	}

	void SetUp() override
	{
		ASSERT_EQ(sApplication->InitCheck(), B_OK);
		fSettings = std::make_unique<SettingsFolder>();
		ASSERT_TRUE(fSettings->IsValid());
	}

	void TearDown() override
	{
		WindowFixture::TearDown();
		fSettings.reset();
	}

	// Writes the profile `name` with these contacts (and the user's own
	// entry when `withOwnEntry`).
	void WriteProfile(const std::vector<ContactEntry>& contacts,
		int startStatus = GG_STATUS_NOT_AVAIL, BRect rect = BRect(0, 0, -1, -1),
		const char* name = kProfileName, bool withOwnEntry = false)
	{
		Profile profile;
		profile.SetProfileName(name);
		profile.SetUIN(kOwnUIN);
		profile.SetPassword("secret");
		profile.SetAutoStatus(startStatus);
		profile.SetRect(rect);
		Userlist* userlist = profile.GetUserlist();
		for (const ContactEntry& contact : contacts)
			userlist->Add(contact.uin, "", "", "", contact.display, "", "");
		if (withOwnEntry)
			userlist->Add(kOwnUIN, "", "", "", "me", "", "");
		userlist->SetValid(true);
		profile.Save();
	}

	RecordingMainWindow* OpenWindow(const char* name = kProfileName, bool show = true)
	{
		BString profileName(name);
		auto* window = new RecordingMainWindow(&profileName);
		Open(window);
		if (show) {
			window->Show();
			EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		}
		return window;
	}

	// Gives the contacts their statuses and the controller the own status,
	// then rebuilds the list and waits until it is drawn.
	void SetStatuses(MainWindow* window, const std::vector<ContactEntry>& contacts,
		int ownStatus, const char* ownDescription = "")
	{
		{
			Userlist* userlist = window->GetProfile()->GetUserlist();
			BAutolock lock(userlist->ContactListLock());
			for (const ContactEntry& entry : contacts) {
				Person* contact = userlist->Find(entry.uin);
				ASSERT_NE(contact, nullptr) << entry.uin;
				contact->SetStatus(entry.status);
				contact->SetDescription(entry.description);
			}
		}
		window->GetNetwork()->SetStatus(ownStatus);
		window->GetNetwork()->SetDescription(new BString(ownDescription));
		window->PostMessage(UPDATE_LIST);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	static std::vector<ShownRow> Rows(MainWindow* window)
	{
		std::vector<ShownRow> rows;
		BAutolock lock(window);
		GaduListView* list = ListView(window);
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* row = static_cast<GaduListItem*>(list->ItemAt(i));
			rows.push_back({row->UIN(), row->Display(), row->Status(), row->Description(),
				row->Icon() != nullptr});
		}
		return rows;
	}

	static std::vector<std::string> Names(MainWindow* window)
	{
		std::vector<std::string> names;
		for (const ShownRow& row : Rows(window))
			names.push_back(row.display);
		return names;
	}

	static GaduListView* ListView(MainWindow* window)
	{
		return dynamic_cast<GaduListView*>(window->FindView("iListView"));
	}

	// A row's frame in window coordinates (call with the window locked).
	static BRect RowFrame(MainWindow* window, int32 index)
	{
		GaduListView* list = ListView(window);
		BRect frame = list->ItemFrame(index);
		return window->ConvertFromScreen(list->ConvertToScreen(frame));
	}

	static TemporaryFolder* sRuntime;
	static BApplication* sApplication;
	std::unique_ptr<SettingsFolder> fSettings;
};

inline TemporaryFolder* MainWindowFixture::sRuntime = nullptr;
inline BApplication* MainWindowFixture::sApplication = nullptr;
