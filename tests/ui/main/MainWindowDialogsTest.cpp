// The dialogs the main window opens, across the main window's life: what
// their confirmation writes to disk at once (preferences, contact editor,
// status description), what the user is told when that write fails, and
// that a dialog left open by a profile switch reaches neither the window
// that is gone nor the one that took its place.

#include "tests/ui/main/MainWindowTestSupport.h"

#include "model/ProfileFolder.h"
#include "model/UserAlert.h"
#include "ui/dialogs/BuddyEdit.h"
#include "ui/dialogs/Description.h"
#include "ui/dialogs/Preferences.h"

#include <Path.h>
#include <StatusText.h>
#include <TextControl.h>
#include <TextView.h>
#include <WindowTesting.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {

constexpr const char* kOtherProfileName = "Other";
constexpr uint32 kOldUIN = kOwnUIN;
constexpr uint32 kNewUIN = 4242;

// What the user was told, in order.
std::mutex sAlertLock;
std::vector<std::string> sAlerts;

void RecordAlert(const char* title, const char* text, const char*)
{
	std::lock_guard<std::mutex> guard(sAlertLock);
	sAlerts.push_back(std::string(title) + ": " + text);
}

std::vector<std::string> Alerts()
{
	std::lock_guard<std::mutex> guard(sAlertLock);
	return sAlerts;
}

// A profile read back from the disk.
struct OnDisk {
	uint32 uin = 0;
	int32 autoStatus = 0;
	std::string description;
	std::string bobDisplay;
};

OnDisk ReadBack(const char* name)
{
	Profile profile;
	BString profileName(name);
	OnDisk found;
	if (profile.Load(&profileName) != 0)
		return found;
	found.uin = profile.GetUIN();
	found.autoStatus = profile.GetAutoStatus();
	found.description = profile.GetDescription();
	if (Person* bob = profile.GetUserlist()->Find(2001))
		found.bobDisplay = bob->GetDisplay();
	return found;
}

// One of the dialogs that change the profile: how to open it from the main
// window, what the user changes in it, how it is confirmed, and what that
// change looks like on disk and in the open window.
struct DialogCase {
	const char* name;
	std::function<std::vector<BWindow*>()> windows;
	uint32 open;
	std::function<void(BWindow*)> edit;
	uint32 confirm;
	std::function<bool(const OnDisk&)> changed;
	// The change as the open main window would hold it.
	std::function<bool(MainWindow*)> reached;
};

template<typename Kind>
std::vector<BWindow*> WindowsOf()
{
	std::vector<BWindow*> found;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (BWindow* window = dynamic_cast<Kind*>(be_app->WindowAt(i)))
			found.push_back(window);
	}
	return found;
}

void SetText(BWindow* dialog, const char* view, const char* text)
{
	BAutolock lock(dialog);
	BView* found = dialog->FindView(view);
	if (auto* control = dynamic_cast<BTextControl*>(found))
		control->SetText(text);
	else if (auto* textView = dynamic_cast<BTextView*>(found))
		textView->SetText(text);
	else
		ADD_FAILURE() << "no text view " << view;
}

const DialogCase kDialogs[] = {
	{"preferences", WindowsOf<Preferences>, OWLT_PREFERENCES,
		[](BWindow* dialog) { SetText(dialog, "iNumberControl", "4242"); },
		PREFERENCES_OK,
		[](const OnDisk& disk) { return disk.uin == kNewUIN; },
		[](MainWindow* window) { return window->GetProfile()->GetUIN() == kNewUIN; }},
	{"contact editor", WindowsOf<BuddyEdit>, BUDDY_EDIT,
		[](BWindow* dialog) { SetText(dialog, "iDisplayControl", "Robert"); },
		BUDDY_EDIT_OK,
		[](const OnDisk& disk) { return disk.bobDisplay == "Robert"; },
		[](MainWindow* window) {
			Userlist* userlist = window->GetProfile()->GetUserlist();
			BAutolock lock(userlist->ContactListLock());
			Person* bob = userlist->Find(2001);
			return bob != nullptr && std::string(bob->GetDisplay()) == "Robert";
		}},
	{"description", WindowsOf<Description>, CHANGE_DESCRIPTION,
		[](BWindow* dialog) {
			SetText(dialog, "DescriptionTextView", "na obiedzie");
			BMessenger(dialog).SendMessage(SET_BRB);
		},
		DESCRIPTION_CHANGE,
		[](const OnDisk& disk) {
			return disk.autoStatus == GG_STATUS_BUSY_DESCR && disk.description == "na obiedzie";
		},
		[](MainWindow* window) {
			return window->GetNetwork() != nullptr
				&& window->GetNetwork()->Status() == GG_STATUS_BUSY_DESCR;
		}},
};

// True once the looper the messenger aims at is gone (within five seconds).
// Nothing tells the test that a window deleted itself: it looks every few
// milliseconds until the deadline.
bool WaitUntilGone(const BMessenger& messenger)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (messenger.IsValid()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

class MainWindowDialogsTest : public MainWindowFixture {
protected:
	void SetUp() override
	{
		MainWindowFixture::SetUp();
		{
			std::lock_guard<std::mutex> guard(sAlertLock);
			sAlerts.clear();
		}
		SetUserAlertFunction(&RecordAlert);
		SetUserNoticeFunction(&RecordAlert);
		// A server that takes the connection and never answers: a login
		// (a description chosen while offline starts one) stays connecting,
		// with the status it was asked for, for as long as a test runs.
		fSilentServer = socket(AF_INET, SOCK_STREAM, 0);
		ASSERT_GE(fSilentServer, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		ASSERT_EQ(bind(fSilentServer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
		ASSERT_EQ(listen(fSilentServer, 16), 0);
		socklen_t length = sizeof(address);
		ASSERT_EQ(getsockname(fSilentServer, reinterpret_cast<sockaddr*>(&address), &length), 0);
		fSilentPort = ntohs(address.sin_port);
		for (const DialogCase& dialog : kDialogs) {
			for (BWindow* window : dialog.windows()) {
				if (window->Lock())
					window->Quit();
			}
		}
		WriteLocalProfile(kProfileName);
		WriteLocalProfile(kOtherProfileName);
	}

	void TearDown() override
	{
		for (const DialogCase& dialog : kDialogs) {
			for (BWindow* window : dialog.windows()) {
				if (window->Lock())
					window->Quit();
			}
		}
		MainWindowFixture::TearDown();
		SetUserAlertFunction(nullptr);
		SetUserNoticeFunction(nullptr);
		if (fSilentServer >= 0)
			close(fSilentServer);
	}

	// Offline at the start, with bob in the list; a login goes to the
	// silent server.
	void WriteLocalProfile(const char* name)
	{
		Profile profile;
		profile.SetProfileName(name);
		profile.SetUIN(kOldUIN);
		profile.SetPassword("secret");
		profile.SetAutoStatus(GG_STATUS_NOT_AVAIL);
		profile.SetServerHost("127.0.0.1");
		profile.SetServerPort(fSilentPort);
		profile.GetUserlist()->Add(2001, "", "", "", "bob", "", "");
		profile.GetUserlist()->SetValid(true);
		ASSERT_EQ(profile.Save(), B_OK);
	}

	// Opens the case's dialog from `window` and returns it.
	BWindow* OpenDialog(MainWindow* window, const DialogCase& dialog)
	{
		std::vector<BWindow*> before = dialog.windows();
		if (dialog.open == BUDDY_EDIT) {
			// The editor opens for the selected row.
			EXPECT_TRUE(WaitForRows(window, 1));
			BAutolock lock(window);
			ListView(window)->Select(0);
		}
		window->PostMessage(dialog.open);
		// Once the main window has handled it, the dialog is made and shown
		// (a dialog is listed while its constructor still runs).
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		for (BWindow* found : dialog.windows()) {
			if (std::find(before.begin(), before.end(), found) == before.end()) {
				EXPECT_EQ(WindowTesting::WaitForIdle(found), B_OK);
				return found;
			}
		}
		ADD_FAILURE() << "no " << dialog.name << " window";
		return nullptr;
	}

	static bool WaitForRows(MainWindow* window, size_t count)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (Rows(window).size() < count) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}

	// Makes the change, confirms it and waits until the dialog has closed
	// and `window` (when there is one) has handled what the dialog sent.
	void EditAndConfirm(BWindow* dialog, const DialogCase& test, MainWindow* window)
	{
		BMessenger messenger(dialog);
		test.edit(dialog);
		ASSERT_EQ(messenger.SendMessage(test.confirm), B_OK);
		ASSERT_TRUE(WaitUntilGone(messenger)) << "the dialog stayed open";
		if (window != nullptr) {
			ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		}
	}

	// What the application does on a profile switch: the window closes for
	// good and quits; the dialogs it opened stay.
	void CloseForGood(MainWindow* window)
	{
		BMessenger(window).SendMessage(CLOSE_MAIN_WINDOW);
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
		if (window->Lock())
			window->Quit();
	}

	int fSilentServer = -1;
	int32 fSilentPort = 0;

	// Waits until a condition over the alerts holds.
	static bool WaitForAlert(const std::string& part)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (std::chrono::steady_clock::now() < deadline) {
			for (const std::string& alert : Alerts()) {
				if (alert.find(part) != std::string::npos)
					return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return false;
	}
};

}  // namespace

TEST_F(MainWindowDialogsTest, ConfirmedDialogs_WriteTheProfileAtOnce)
{
	for (const DialogCase& test : kDialogs) {
		SCOPED_TRACE(test.name);
		WriteLocalProfile(kProfileName);
		ASSERT_FALSE(test.changed(ReadBack(kProfileName)));
		MainWindow* window = OpenWindow(kProfileName);
		BWindow* dialog = OpenDialog(window, test);
		ASSERT_NE(dialog, nullptr);
		EditAndConfirm(dialog, test, window);

		// On disk while the window is still open: nothing waits for a quit.
		EXPECT_TRUE(test.reached(window));
		EXPECT_TRUE(test.changed(ReadBack(kProfileName)));
		EXPECT_TRUE(Alerts().empty()) << Alerts().front();
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
		if (window->Lock())
			window->Quit();
	}
}

TEST_F(MainWindowDialogsTest, AFailedWrite_IsToldWithItsReasonAndKeepsTheOldFile)
{
	namespace fs = std::filesystem;
	for (const DialogCase& test : kDialogs) {
		SCOPED_TRACE(test.name);
		{
			std::lock_guard<std::mutex> guard(sAlertLock);
			sAlerts.clear();
		}
		WriteLocalProfile(kProfileName);
		MainWindow* window = OpenWindow(kProfileName);
		BWindow* dialog = OpenDialog(window, test);
		ASSERT_NE(dialog, nullptr);

		// The profile's folder becomes a link to a copy: the profile is
		// never written through a link, whoever runs the test.
		BPath profiles;
		ASSERT_EQ(GetProfilesFolder(&profiles), B_OK);
		fs::path folder = fs::path(profiles.Path()) / kProfileName;
		fs::path real = fs::path(profiles.Path()) / "Test.real";
		fs::remove_all(real);
		fs::rename(folder, real);
		fs::create_directory_symlink(real, folder);

		EditAndConfirm(dialog, test, window);
		EXPECT_TRUE(WaitForAlert(kProfileName)) << "nobody was told";
		std::vector<std::string> alerts = Alerts();
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_NE(alerts[0].find(status_text(B_NOT_A_DIRECTORY)), std::string::npos)
			<< alerts[0];
		// The old file stays whole.
		fs::remove(folder);
		fs::rename(real, folder);
		OnDisk disk = ReadBack(kProfileName);
		EXPECT_EQ(disk.uin, kOldUIN);
		EXPECT_FALSE(test.changed(disk));
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
		if (window->Lock())
			window->Quit();
	}
}

TEST_F(MainWindowDialogsTest, DialogsLeftOpenByAProfileSwitch_ReachNeitherWindow)
{
	for (const DialogCase& test : kDialogs) {
		SCOPED_TRACE(test.name);
		{
			std::lock_guard<std::mutex> guard(sAlertLock);
			sAlerts.clear();
		}
		WriteLocalProfile(kProfileName);
		WriteLocalProfile(kOtherProfileName);
		MainWindow* first = OpenWindow(kProfileName);
		BWindow* dialog = OpenDialog(first, test);
		ASSERT_NE(dialog, nullptr);

		CloseForGood(first);
		// The next profile's window, quite possibly where the first one was.
		MainWindow* second = OpenWindow(kOtherProfileName);
		ASSERT_EQ(WindowTesting::WaitForIdle(second), B_OK);

		EditAndConfirm(dialog, test, second);
		EXPECT_FALSE(test.reached(second)) << "the change reached the next profile";
		EXPECT_FALSE(test.changed(ReadBack(kOtherProfileName)));
		EXPECT_FALSE(test.changed(ReadBack(kProfileName)));
		// The user hears that nothing was changed.
		EXPECT_TRUE(WaitForAlert("no longer open"));
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), second), fWindows.end());
		if (second->Lock())
			second->Quit();
	}
}

// Every dialog the main window opens is ready for the keyboard: its first
// field has the focus with its text selected (what is typed replaces it),
// and Escape does what Cancel does: the dialog closes and nothing changes.
TEST_F(MainWindowDialogsTest, Dialogs_OpenWithTheFirstFieldFocusedAndEscapeCancels)
{
	// The view that has the keyboard: the field itself, or the text view
	// inside a text control.
	const std::map<std::string, std::string> kFirstField = {
		{"preferences", "iNumberControl"},
		{"contact editor", "iNameControl"},
		{"description", "DescriptionTextView"},
	};
	MainWindow* window = OpenWindow();
	const OnDisk before = ReadBack(kProfileName);
	for (const DialogCase& test : kDialogs) {
		SCOPED_TRACE(test.name);
		BWindow* dialog = OpenDialog(window, test);
		ASSERT_NE(dialog, nullptr);
		BMessenger messenger(dialog);
		{
			BAutolock lock(dialog);
			BView* focus = dialog->CurrentFocus();
			ASSERT_NE(focus, nullptr);
			BView* field = dialog->FindView(kFirstField.at(test.name).c_str());
			ASSERT_NE(field, nullptr);
			EXPECT_TRUE(focus == field || focus->Parent() == field) << focus->Name();
			auto* text = dynamic_cast<BTextView*>(focus);
			ASSERT_NE(text, nullptr);
			int32 start = 0;
			int32 end = 0;
			text->GetSelection(&start, &end);
			EXPECT_EQ(start, 0);
			EXPECT_EQ(end, text->TextLength());
		}
		// Typed into that field, then given up.
		ASSERT_EQ(WindowTesting::TypeText(dialog, "77"), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(dialog), B_OK);
		{
			BAutolock lock(dialog);
			EXPECT_STREQ(static_cast<BTextView*>(dialog->CurrentFocus())->Text(), "77");
		}
		ASSERT_EQ(WindowTesting::TypeKey(dialog, "\x1b"), B_OK);
		ASSERT_TRUE(WaitUntilGone(messenger)) << "Escape left the dialog open";
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		EXPECT_FALSE(test.reached(window));
		const OnDisk after = ReadBack(kProfileName);
		EXPECT_EQ(after.uin, before.uin);
		EXPECT_EQ(after.bobDisplay, before.bobDisplay);
		EXPECT_EQ(after.description, before.description);
		EXPECT_EQ(after.autoStatus, before.autoStatus);
	}
}
