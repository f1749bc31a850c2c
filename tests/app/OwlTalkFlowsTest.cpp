// The application's profile flows with a real OwlTalk object, real main
// windows on the offscreen display, real profiles in a temporary settings
// folder and a real session against the GG test server: what opens, what
// the tray replicant is told, and what the quit writes.

#include "catalogue/Messages.h"
#include "app/OwlTalk.h"
#include "app/UserAlerts.h"
#include "model/Profile.h"
#include "model/UserAlert.h"
#include "net/Network.h"
#include "ui/dialogs/Preferences.h"
#include "ui/dialogs/ChatWindow.h"
#include "ui/dialogs/ProfileChooser.h"
#include "ui/dialogs/ProfileWizard.h"
#include "ui/main/MainWindow.h"

#include "tests/model/ContactRows.h"
#include "tests/model/SettingsFolder.h"
#include "tests/net/GGServerFixture.h"
#include "tests/platform/app/Deadline.h"
#include "tests/platform/deskbar/TrayProcess.h"

#include <Alert.h>
#include <Autolock.h>
#include <Deskbar.h>
#include <DeskbarProtocol.h>
#include <Roster.h>
#include <Button.h>
#include <File.h>
#include <ListView.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <WindowTesting.h>
#include <DisplayTesting.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

using testing_support::Watchdog;
using testing_support::Watched;

namespace {

// Stands in for the tray replicant: records what the application tells it,
// as the replicant keeps it: whether a profile is open (fCodes, the
// PROFILE_SELECTED and PROFILE_NOT_SELECTED in order) and the statuses it
// was given to show (fStatuses).
class ReplicantRecorder : public BLooper {
public:
	ReplicantRecorder() : BLooper("replicant recorder") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		uint32 what = message->what;
		if (what == OTDESKBAR_CHSTATE) {
			int16 status = -1;
			message->FindInt16("iStatus", &status);
			fStatuses.Update([status](std::vector<int16>& statuses) {
				statuses.push_back(status);
			});
			return;
		}
		fCodes.Update([what](std::vector<uint32>& codes) { codes.push_back(what); });
	}

	uint32 Last() const
	{
		std::vector<uint32> codes = fCodes.Get();
		return codes.empty() ? 0 : codes.back();
	}

	bool WaitForLast(uint32 what, double seconds = 10)
	{
		return fCodes.WaitFor([what](const std::vector<uint32>& codes) {
			return !codes.empty() && codes.back() == what;
		}, seconds);
	}

	bool WaitForStatus(int16 status, double seconds = 10)
	{
		return fStatuses.WaitFor([status](const std::vector<int16>& statuses) {
			return !statuses.empty() && statuses.back() == status;
		}, seconds);
	}

	Watched<std::vector<uint32>> fCodes;
	Watched<std::vector<int16>> fStatuses;
};

bool WaitUntil(const std::function<bool()>& ready, double seconds = 15)
{
	bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
	while (system_time() < deadline) {
		if (ready())
			return true;
		snooze(5000);
	}
	return ready();
}

template <typename W>
W* FindWindow()
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (W* window = dynamic_cast<W*>(be_app->WindowAt(i)))
			return window;
	}
	return nullptr;
}

class OwlTalkFlowsTest : public GGServerTest {
protected:
	void SetUp() override
	{
		GGServerTest::SetUp();
		ASSERT_TRUE(fSettings.IsValid());
		testing::internal::CaptureStderr();
	}

	void TearDown() override
	{
		if (fLoop.joinable()) {
			fApplication->PostMessage(B_QUIT_REQUESTED);
			fLoop.join();
		}
		if (fTrayRegistered) {
			team_id host = be_roster->TeamFor(BPrivate::kDeskbarSignature);
			if (host > 0)
				kill(host, SIGKILL);
			unsetenv("XDG_DATA_HOME");
			unsetenv("XDG_DATA_DIRS");
			unsetenv("DBUS_SESSION_BUS_ADDRESS");
		}
		fApplication.reset();
		// The application's end quits every looper still running, the
		// recorder among them: reach it only through a messenger.
		if (fReplicantMessenger.LockTarget()) {
			BLooper* looper = nullptr;
			fReplicantMessenger.Target(&looper);
			looper->Quit();
		}
		TakeTraces();
		if (HasFailure())
			std::fprintf(stderr, "%s", fTraces.c_str());
	}

	// What the program wrote to standard error so far (once).
	const std::string& TakeTraces()
	{
		if (!fTracesTaken) {
			fTracesTaken = true;
			fTraces = testing::internal::GetCapturedStderr();
		}
		return fTraces;
	}

	// A profile that logs in to the test server as Alice with `status`.
	void MakeProfile(const char* name, int32 status = GG_STATUS_NOT_AVAIL,
		const char* profilePassword = "")
	{
		Profile profile;
		profile.SetProfileName(name);
		profile.SetUIN(kAlice);
		profile.SetPassword("secret");
		profile.SetServerHost("127.0.0.1");
		profile.SetServerPort(server.Port());
		profile.SetAutoStatus(status);
		profile.SetProfilePassword(profilePassword);
		ASSERT_EQ(profile.Save(), B_OK);
	}

	void WriteConfiguration(bool firstRun, const char* lastProfile, bool hideAtStart = false)
	{
		BMessage configuration(0);
		configuration.AddBool("iFirstRun", firstRun);
		configuration.AddBool("iHideAtStart", hideAtStart);
		configuration.AddString("iLastProfile", lastProfile);
		BFile file((fSettings.Root() + "/OwlTalk/Config").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(configuration.Flatten(&file), B_OK);
	}

	BMessage ReadConfiguration()
	{
		BMessage configuration;
		BFile file((fSettings.Root() + "/OwlTalk/Config").c_str(), B_READ_ONLY);
		EXPECT_EQ(file.InitCheck(), B_OK);
		EXPECT_EQ(configuration.Unflatten(&file), B_OK);
		return configuration;
	}

	// Makes the application, tells it about the replicant and runs it on a
	// thread of its own.
	void Start(bool withReplicant = true)
	{
		fApplication = std::make_unique<OwlTalk>();
		if (withReplicant) {
			fReplicant = new ReplicantRecorder();
			fReplicantMessenger = BMessenger(fReplicant);
			BMessage attached(ADD_MESSENGER);
			attached.AddMessenger("messenger", BMessenger(fReplicant));
			fApplication->PostMessage(&attached);
		}
		fLoop = std::thread([this] { fApplication->Run(); });
	}

	// Quits as the main window's or the replicant's "Quit" does and waits
	// for the loop to end.
	void Quit(uint32 how = OWLT_QUIT)
	{
		Watchdog watchdog(30, "OwlTalk quit");
		fApplication->PostMessage(how);
		fLoop.join();
	}

	MainWindow* CurrentMainWindow()
	{
		BAutolock lock(fApplication.get());
		return fApplication->GetMainWindow();
	}

	// The main window once it shows `profile` (and the app's loop is idle
	// enough to tell).
	MainWindow* WaitForMainWindow(const char* profile)
	{
		MainWindow* found = nullptr;
		WaitUntil([&] {
			// Locked through a messenger: the window may be closed between
			// the two locks, and a messenger only locks a window that lives.
			BMessenger messenger;
			{
				BAutolock lock(fApplication.get());
				if (fApplication->GetMainWindow() == nullptr)
					return false;
				messenger = BMessenger(fApplication->GetMainWindow());
			}
			if (!messenger.LockTarget())
				return false;
			BLooper* looper = nullptr;
			messenger.Target(&looper);
			MainWindow* window = static_cast<MainWindow*>(looper);
			bool matches = strcmp(window->GetProfile()->GetProfileName(), profile) == 0;
			window->Unlock();
			if (matches)
				found = window;
			return matches;
		});
		return found;
	}

	bool IsHidden(MainWindow* window)
	{
		BAutolock lock(window);
		return window->IsHidden();
	}

	// The tray host, found through the roster as where it is installed; it
	// loads the real replicant from beside this program.
	void RegisterTrayHost()
	{
		const char* binary = std::getenv("OWLTALK_BINARY_DIR");
		std::string host = std::string(binary != nullptr ? binary : ".")
			+ "/platform/deskbar/owltalk-tray";
		setenv("XDG_DATA_HOME", (fSettings.Root() + "/data").c_str(), 1);
		setenv("XDG_DATA_DIRS", (fSettings.Root() + "/no-system-data").c_str(), 1);
		fTrayRegistered = true;
		ASSERT_EQ(be_roster->RegisterApp(BPrivate::kDeskbarSignature, host.c_str()), B_OK);
	}

	// A private session bus with our own status watcher on it: the tray host
	// shows the replicant there as the desktop's tray would, and the test
	// reads what the tray shows from the watcher.
	void StartTrayOnABus()
	{
		fBus = std::make_unique<TrayProcess>();
		ASSERT_TRUE(fBus->Start({"/usr/bin/dbus-daemon", "--session", "--nofork",
			"--print-address"}));
		std::string address;
		ASSERT_TRUE(fBus->WaitFor("unix:", &address)) << fBus->Log();
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
		fWatcher = std::make_unique<TrayProcess>();
		ASSERT_TRUE(fWatcher->Start({STATUS_WATCHER}));
		ASSERT_TRUE(fWatcher->WaitFor("watching")) << fWatcher->Log();
		RegisterTrayHost();
	}

	// The title the tray shows for the item now ("" before there is one).
	std::string TrayTitle()
	{
		fWatcher->Send("tooltip");
		std::string text = fWatcher->Collect(0.2);
		std::string title;
		size_t at = 0;
		while ((at = text.find("tooltip ", at)) != std::string::npos) {
			if (at == 0 || text[at - 1] == '\n') {
				size_t end = text.find_first_of("|\n", at);
				title = text.substr(at + 8, end == std::string::npos ? end : end - at - 8);
			}
			at += 8;
		}
		return title;
	}

	// Waits until the tray shows `title`; what it showed last otherwise.
	::testing::AssertionResult WaitForTrayTitle(const std::string& title, double seconds = 20)
	{
		bigtime_t deadline = system_time() + bigtime_t(seconds * 1000000);
		std::string shown;
		while (system_time() < deadline) {
			shown = TrayTitle();
			if (shown == title)
				return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << "the tray shows \"" << shown << "\"";
	}

	std::string ConnectionText(MainWindow* window)
	{
		BAutolock lock(window);
		BStringView* text = dynamic_cast<BStringView*>(window->FindView("iConnStatus"));
		return text != nullptr ? text->Text() : "";
	}

	SettingsFolder fSettings;
	std::unique_ptr<OwlTalk> fApplication;
	std::thread fLoop;
	ReplicantRecorder* fReplicant = nullptr;
	BMessenger fReplicantMessenger;
	std::string fTraces;
	bool fTracesTaken = false;
	bool fTrayRegistered = false;
	std::unique_ptr<TrayProcess> fBus;
	std::unique_ptr<TrayProcess> fWatcher;
};

size_t CountOf(const std::string& text, const std::string& part)
{
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

}  // namespace

TEST_F(OwlTalkFlowsTest, WithoutMainWindow_SessionAndStatusMessagesAreDropped)
{
	MakeProfile("Domowy");
	WriteConfiguration(false, "Gone");
	Start();
	// The last profile is gone: no main window, the chooser instead.
	ASSERT_TRUE(fReplicant->WaitForLast(PROFILE_NOT_SELECTED));
	ASSERT_TRUE(WaitUntil([] { return FindWindow<ProfileChooser>() != nullptr; }));
	fApplication->PostMessage(SET_AVAIL);
	BMessage incoming(GOT_MESSAGE);
	incoming.AddInt32("who", int32(kBob));
	incoming.AddString("msg", "hej");
	fApplication->PostMessage(&incoming);
	fApplication->PostMessage(SHOW_MAIN_WINDOW);
	fApplication->PostMessage(OWLT_ABOUT);
	Quit(B_QUIT_REQUESTED);
	EXPECT_FALSE(server.IsOnline(kAlice));
	BMessage saved = ReadConfiguration();
	EXPECT_FALSE(saved.GetBool("iFirstRun", true));
	EXPECT_STREQ(saved.GetString("iLastProfile", ""), "Gone");
	TakeTraces();
	EXPECT_EQ(fTraces.find("OwlTalk::MessageReceived( SET_AVAIL )"), std::string::npos);
}

// The main window sits in an alert that waits for a person ("Get from
// server" while not connected), with its queue over capacity as the
// display server's posts can leave it. The tray's choices still reach it
// without the application's thread waiting, the login it asks for runs, a
// message from a contact is shown meanwhile, and a quit ends at once with
// the alert closed.
TEST_F(OwlTalkFlowsTest, MainWindowInAnAlert_TrayAndQuitNeverWaitForAPerson)
{
	Watchdog watchdog(60, "main window in an alert");
	MakeProfile("Domowy");
	WriteConfiguration(false, "Domowy");
	Start();
	MainWindow* window = WaitForMainWindow("Domowy");
	ASSERT_NE(window, nullptr);
	BMessenger messenger(window);
	ASSERT_EQ(messenger.SendMessage(OWLT_IMPORT_LIST), B_OK);
	BAlert* alert = nullptr;
	ASSERT_TRUE(WaitUntil([&] { return (alert = FindWindow<BAlert>()) != nullptr; }));
	ASSERT_EQ(WindowTesting::WaitForIdle(alert), B_OK);
	display_window_id alertWindow = alert->DisplayWindow();
	BMessage filler('fill');
	for (int32 i = 0; i < B_LOOPER_PORT_DEFAULT_CAPACITY + 50; i++)
		ASSERT_EQ(messenger.SendMessageNoWait(&filler), B_OK);

	// "Available" from the tray menu, a click on the tray icon; what comes
	// to the application after them is handled too.
	ASSERT_EQ(fApplication->PostMessage(SET_AVAIL), B_OK);
	ASSERT_EQ(fApplication->PostMessage(SHOW_MAIN_WINDOW), B_OK);
	ASSERT_EQ(fApplication->PostMessage(PROFILE_NOT_SELECTED), B_OK);
	// (The window's own news to the replicant may come after it.)
	EXPECT_TRUE(fReplicant->fCodes.WaitFor([](const std::vector<uint32>& codes) {
		return std::find(codes.begin(), codes.end(), uint32(PROFILE_NOT_SELECTED)) != codes.end();
	}, 10)) << "the application's thread waited for the main window";
	EXPECT_TRUE(server.WaitForLogin(kAlice, kTimeout)) << "the tray's choice waited";
	ASSERT_NE(server.SendMessage(kBob, kAlice, "jestes?"), 0u);
	EXPECT_TRUE(WaitUntil([] { return FindWindow<ChatWindow>() != nullptr; }))
		<< "the message waited for the alert";
	EXPECT_NE(FindWindow<BAlert>(), nullptr) << "nobody has answered the alert";

	bigtime_t start = system_time();
	Quit();
	EXPECT_LT(system_time() - start, 5000000) << "the quit waited";
	EXPECT_TRUE(WaitUntil([&] {
		display_window_info info = {};
		return DisplayTesting::GetWindowInfo(alertWindow, &info) != kDisplayOK || !info.exists;
	}));
}

TEST_F(OwlTalkFlowsTest, FirstRun_WizardCreatesTheProfileAndTheQuitRemembersIt)
{
	Start();
	ProfileWizard* wizard = nullptr;
	ASSERT_TRUE(WaitUntil([&] { return (wizard = FindWindow<ProfileWizard>()) != nullptr; }));
	ASSERT_EQ(WindowTesting::WaitForIdle(wizard), B_OK);
	EXPECT_EQ(CurrentMainWindow(), nullptr);
	// Next, Next, then the form.
	ASSERT_EQ(WindowTesting::TypeKey(wizard, "\n"), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(wizard), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(wizard, "\n"), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(wizard), B_OK);
	{
		BAutolock lock(wizard);
		ASSERT_EQ(wizard->CurrentPage(), 3);
		BTextControl* name = dynamic_cast<BTextControl*>(wizard->FindView("iName"));
		name->MakeFocus(true);
		name->TextView()->SelectAll();
	}
	ASSERT_EQ(WindowTesting::TypeText(wizard, "Pierwszy"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(wizard, "\n"), B_OK);

	MainWindow* window = WaitForMainWindow("Pierwszy");
	ASSERT_NE(window, nullptr);
	EXPECT_FALSE(IsHidden(window));
	EXPECT_TRUE(fReplicant->WaitForLast(PROFILE_SELECTED));
	Quit();
	BMessage saved = ReadConfiguration();
	EXPECT_FALSE(saved.GetBool("iFirstRun", true));
	EXPECT_STREQ(saved.GetString("iLastProfile", ""), "Pierwszy");
	TakeTraces();
	EXPECT_NE(fTraces.find("Setting last profile to Pierwszy\n"), std::string::npos);
	EXPECT_NE(fTraces.find("Last profile Pierwszy\n"), std::string::npos);
}

TEST_F(OwlTalkFlowsTest, WizardCancelled_ShowsTheChooserWhichOpensAProfile)
{
	MakeProfile("Praca");
	Start();
	ProfileWizard* wizard = nullptr;
	ASSERT_TRUE(WaitUntil([&] { return (wizard = FindWindow<ProfileWizard>()) != nullptr; }));
	ASSERT_EQ(WindowTesting::WaitForIdle(wizard), B_OK);
	ASSERT_EQ(WindowTesting::PressCloseBox(wizard), B_OK);

	ProfileChooser* chooser = nullptr;
	ASSERT_TRUE(WaitUntil([&] { return (chooser = FindWindow<ProfileChooser>()) != nullptr; }));
	EXPECT_TRUE(fReplicant->WaitForLast(PROFILE_NOT_SELECTED));
	ASSERT_EQ(WindowTesting::WaitForIdle(chooser), B_OK);
	{
		BAutolock lock(chooser);
		ASSERT_EQ(chooser->ListView()->CountItems(), 1);
	}
	BMessenger chooserMessenger(chooser);
	ASSERT_EQ(WindowTesting::TypeKey(chooser, "\n"), B_OK);
	MainWindow* window = WaitForMainWindow("Praca");
	ASSERT_NE(window, nullptr);
	EXPECT_TRUE(WaitUntil([&] { return !chooserMessenger.IsValid(); }));
	EXPECT_TRUE(fReplicant->WaitForLast(PROFILE_SELECTED));
	Quit();
	EXPECT_STREQ(ReadConfiguration().GetString("iLastProfile", ""), "Praca");
}

TEST_F(OwlTalkFlowsTest, Switch_ToAMissingProfileClosesTheWindowAndOpensNone)
{
	MakeProfile("Domowy");
	WriteConfiguration(false, "Domowy");
	Start();
	MainWindow* old = WaitForMainWindow("Domowy");
	ASSERT_NE(old, nullptr);
	BMessenger oldMessenger(old);
	ASSERT_TRUE(fReplicant->WaitForLast(PROFILE_SELECTED));

	BMessage toMissing(PROFILE_SWITCH);
	toMissing.AddString("iProfileName", "Brak");
	fApplication->PostMessage(&toMissing);
	EXPECT_TRUE(WaitUntil([&] { return !oldMessenger.IsValid(); }));
	EXPECT_TRUE(fReplicant->WaitForLast(PROFILE_NOT_SELECTED));
	EXPECT_TRUE(WaitUntil([] { return FindWindow<ProfileChooser>() != nullptr; }));
	EXPECT_EQ(CurrentMainWindow(), nullptr);
	Quit();
	// No main window at quit: the last profile stays as it was.
	EXPECT_STREQ(ReadConfiguration().GetString("iLastProfile", ""), "Domowy");
}

TEST_F(OwlTalkFlowsTest, Switch_ToAValidProfileShowsItAndTheQuitRemembersIt)
{
	MakeProfile("Domowy");
	MakeProfile("Praca");
	WriteConfiguration(false, "Domowy");
	Start();
	MainWindow* old = WaitForMainWindow("Domowy");
	ASSERT_NE(old, nullptr);
	BMessenger oldMessenger(old);

	BMessage toPraca(PROFILE_SWITCH);
	toPraca.AddString("iProfileName", "Praca");
	fApplication->PostMessage(&toPraca);
	MainWindow* window = WaitForMainWindow("Praca");
	ASSERT_NE(window, nullptr);
	EXPECT_FALSE(oldMessenger.IsValid());
	EXPECT_FALSE(IsHidden(window));
	EXPECT_TRUE(fReplicant->WaitForLast(PROFILE_SELECTED));
	Quit();
	EXPECT_STREQ(ReadConfiguration().GetString("iLastProfile", ""), "Praca");
}

TEST_F(OwlTalkFlowsTest, Switch_ToAGuardedProfileIsRefused)
{
	MakeProfile("Domowy");
	MakeProfile("Sejf", GG_STATUS_NOT_AVAIL, "haslo profilu");
	WriteConfiguration(false, "Domowy");
	Start();
	ASSERT_NE(WaitForMainWindow("Domowy"), nullptr);
	BMessage toGuarded(PROFILE_SWITCH);
	toGuarded.AddString("iProfileName", "Sejf");
	fApplication->PostMessage(&toGuarded);
	EXPECT_TRUE(fReplicant->WaitForLast(PROFILE_NOT_SELECTED));
	EXPECT_TRUE(WaitUntil([] { return FindWindow<ProfileChooser>() != nullptr; }));
	EXPECT_EQ(CurrentMainWindow(), nullptr);
}

TEST_F(OwlTalkFlowsTest, HiddenStart_RunsLoggedInOutOfSightUntilShown)
{
	MakeProfile("Domowy", GG_STATUS_INVISIBLE);
	WriteConfiguration(false, "Domowy", true);
	Start();
	MainWindow* window = WaitForMainWindow("Domowy");
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(server.WaitForLogin(kAlice, std::chrono::seconds(10)));
	EXPECT_TRUE(WaitUntil([&] {
		return (server.Presence(kAlice).status & 0xff) == GG_STATUS_INVISIBLE;
	}));
	EXPECT_TRUE(IsHidden(window));

	// The replicant's click (or a second start) shows it.
	fApplication->PostMessage(SHOW_MAIN_WINDOW);
	EXPECT_TRUE(WaitUntil([&] { return !IsHidden(window); }));
	Quit();
}

// "Quit" from the menu or the replicant (OWLT_QUIT), and a quit that comes
// without it (B_QUIT_REQUESTED: a signal, the desktop session ending).
class OwlTalkQuitTest : public OwlTalkFlowsTest, public testing::WithParamInterface<uint32> {};

TEST_P(OwlTalkQuitTest, QuitWhileConnected_SavesTheProfileWithItsStatus)
{
	MakeProfile("Domowy", GG_STATUS_AVAIL);
	WriteConfiguration(false, "Domowy");
	Start();
	ASSERT_NE(WaitForMainWindow("Domowy"), nullptr);
	ASSERT_TRUE(server.WaitForLogin(kAlice, std::chrono::seconds(10)));
	// The replicant's status menu, through the application.
	fApplication->PostMessage(SET_BRB);
	ASSERT_TRUE(WaitUntil([&] {
		return (server.Presence(kAlice).status & 0xff) == GG_STATUS_BUSY;
	}));
	Quit(GetParam());
	// The server sees the logout in its own time.
	EXPECT_TRUE(server.WaitForLogout(kAlice, std::chrono::seconds(10)));
	Profile saved;
	BString name("Domowy");
	ASSERT_EQ(saved.Load(&name), 0);
	EXPECT_EQ(saved.GetAutoStatus(), GG_STATUS_BUSY);
	EXPECT_STREQ(ReadConfiguration().GetString("iLastProfile", ""), "Domowy");
}

INSTANTIATE_TEST_SUITE_P(Ways, OwlTalkQuitTest,
	testing::Values(uint32(OWLT_QUIT), uint32(B_QUIT_REQUESTED)),
	[](const testing::TestParamInfo<uint32>& info) {
		return std::string(info.param == OWLT_QUIT ? "Quit" : "QuitRequested");
	});

TEST_F(OwlTalkFlowsTest, AddMessenger_UpdatesTheReplicantOnlyWithAMainWindow)
{
	WriteConfiguration(false, "Gone");
	Start(false);
	ASSERT_TRUE(WaitUntil([] { return FindWindow<ProfileChooser>() != nullptr; }));
	fReplicant = new ReplicantRecorder();
	fReplicantMessenger = BMessenger(fReplicant);
	BMessage attached(ADD_MESSENGER);
	attached.AddMessenger("messenger", BMessenger(fReplicant));
	fApplication->PostMessage(&attached);
	// Without a main window the replicant hears only that nobody is logged
	// in; PROFILE_SELECT afterwards still reaches it.
	fApplication->PostMessage(PROFILE_SELECT);
	ASSERT_TRUE(fReplicant->WaitForLast(PROFILE_NOT_SELECTED));
	EXPECT_EQ(fReplicant->fCodes.Get(), std::vector<uint32>{PROFILE_NOT_SELECTED});
	EXPECT_EQ(fReplicant->fStatuses.Get(), std::vector<int16>{GG_STATUS_NOT_AVAIL});

	// With one, it is told the profile is open and the status there is
	// (here the one chosen while the login is still connecting).
	MakeProfile("Domowy");
	server.SetLoginBehaviour(GGLoginBehaviour::kHeld);
	BMessage open(PROFILE_SWITCH);
	open.AddString("iProfileName", "Domowy");
	fApplication->PostMessage(&open);
	MainWindow* window = WaitForMainWindow("Domowy");
	ASSERT_NE(window, nullptr);
	fApplication->PostMessage(SET_INVIS);
	ASSERT_TRUE(WaitUntil([&] { return server.HeldLoginCount() == 1; }));
	// The status choice itself is told to the replicant; what comes after
	// the announcement below comes from it.
	ASSERT_TRUE(fReplicant->WaitForStatus(GG_STATUS_INVISIBLE));
	fReplicant->fStatuses.Update([](std::vector<int16>& statuses) { statuses.clear(); });
	fApplication->PostMessage(&attached);
	EXPECT_TRUE(fReplicant->fCodes.WaitFor([](const std::vector<uint32>& codes) {
		return codes == std::vector<uint32>{PROFILE_NOT_SELECTED, PROFILE_SELECTED,
			PROFILE_SELECTED};
	}));
	EXPECT_TRUE(fReplicant->WaitForStatus(GG_STATUS_INVISIBLE));
	server.SetLoginBehaviour(GGLoginBehaviour::kNormal);
}

TEST_F(OwlTalkFlowsTest, AddDeskbarIcon_WithoutATrayRunsOn)
{
	WriteConfiguration(false, "Gone");
	Start();
	ASSERT_TRUE(fReplicant->WaitForLast(PROFILE_NOT_SELECTED));
	Quit();
	// Where there is no tray the program says so and goes on.
	TakeTraces();
	size_t configured = fTraces.find("OwlTalk::MessageReceived( CONFIG_OK )\n");
	ASSERT_NE(configured, std::string::npos) << fTraces;
	EXPECT_NE(fTraces.find("OwlTalk::AddDeskbarIcon()\n"
		"Can't put OwlTalk into Deskbar: ", configured), std::string::npos) << fTraces;
	EXPECT_NE(fTraces.find("OwlTalk::DelDeskbarIcon()\nSaving configuration to "),
		std::string::npos);
}

TEST_F(OwlTalkFlowsTest, AddDeskbarIcon_TwiceAddsTheReplicantOnceAndTheQuitRemovesIt)
{
	// The tray host, found through the roster as where it is installed; it
	// shows its window of its own on the offscreen display (no session bus).
	const char* binary = std::getenv("OWLTALK_BINARY_DIR");
	std::string host = std::string(binary != nullptr ? binary : ".")
		+ "/platform/deskbar/owltalk-tray";
	setenv("XDG_DATA_HOME", (fSettings.Root() + "/data").c_str(), 1);
	setenv("XDG_DATA_DIRS", (fSettings.Root() + "/no-system-data").c_str(), 1);
	setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/owltalk-no-bus", 1);
	fTrayRegistered = true;
	ASSERT_EQ(be_roster->RegisterApp(BPrivate::kDeskbarSignature, host.c_str()), B_OK);

	MakeProfile("Domowy");
	WriteConfiguration(false, "Domowy");
	Start(false);
	ASSERT_NE(WaitForMainWindow("Domowy"), nullptr);
	// The replicant, loaded into the tray host, announces itself.
	BDeskbar deskbar;
	ASSERT_TRUE(WaitUntil([&] { return deskbar.HasItem("OTDeskbar"); }));

	// Asked again (as a new profile does), it finds the item and adds none.
	fApplication->AddDeskbarIcon();
	EXPECT_TRUE(deskbar.HasItem("OTDeskbar"));
	Quit();
	EXPECT_FALSE(deskbar.HasItem("OTDeskbar"));
	TakeTraces();
	EXPECT_EQ(CountOf(fTraces, "OwlTalk::AddDeskbarIcon()\n"), 2u) << fTraces;
	EXPECT_EQ(CountOf(fTraces, "Can't put OwlTalk into Deskbar"), 0u) << fTraces;
	EXPECT_EQ(CountOf(fTraces, "Can't find OwlTalk running"), 0u) << fTraces;
	EXPECT_EQ(CountOf(fTraces, "OwlTalk::MessageReceived( ADD_MESSENGER )\n"), 1u) << fTraces;
}

namespace {

std::string Today()
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char date[16];
	strftime(date, sizeof(date), "%Y-%m-%d", &local);
	return date;
}

// The alert whose text holds `part`, once there is one. An alert is listed
// while its thread still builds it: it is read only once its own thread
// has answered (built and running), under its lock.
BAlert* WaitForAlertSaying(const std::string& part)
{
	BAlert* found = nullptr;
	WaitUntil([&] {
		for (int32 i = 0; i < be_app->CountWindows(); i++) {
			BAlert* alert = dynamic_cast<BAlert*>(be_app->WindowAt(i));
			if (alert == nullptr || WindowTesting::WaitForIdle(alert, 100000) != B_OK)
				continue;
			BAutolock lock(alert);
			if (std::string(alert->Text()).find(part) != std::string::npos) {
				found = alert;
				return true;
			}
		}
		return false;
	});
	return found;
}

// The model's notices as the program shows them: real alerts.
class DamagedFilesFlowsTest : public OwlTalkFlowsTest {
protected:
	void SetUp() override
	{
		OwlTalkFlowsTest::SetUp();
		InstallUserAlerts();
	}

	void TearDown() override
	{
		OwlTalkFlowsTest::TearDown();
		SetUserAlertFunction(nullptr);
		SetUserNoticeFunction(nullptr);
	}
};

}  // namespace

// A configuration that cannot be read is set aside, the user is told, and
// the profiles that exist are offered (not a first run); the quit writes a
// new configuration beside the old one.
TEST_F(DamagedFilesFlowsTest, DamagedConfiguration_IsSetAsideAndTheProfilesOffered)
{
	MakeProfile("Domowy");
	const std::string configuration = fSettings.Root() + "/OwlTalk/Config";
	ASSERT_TRUE(WriteWholeFile(configuration, "OTMF damaged beyond reading"));
	Start();
	BAlert* notice = WaitForAlertSaying("could not be read");
	ASSERT_NE(notice, nullptr);
	std::string text = notice->Text();
	EXPECT_NE(text.find("\u201cConfig.damaged-" + Today() + "\u201d"), std::string::npos) << text;
	EXPECT_NE(text.find("Your profiles are kept"), std::string::npos) << text;
	// The alert is modal: the user reads it and closes it first.
	BMessenger noticeMessenger(notice);
	ASSERT_EQ(WindowTesting::WaitForIdle(notice), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(notice, "\n"), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return !noticeMessenger.IsValid(); }));
	ProfileChooser* chooser = nullptr;
	ASSERT_TRUE(WaitUntil([&] { return (chooser = FindWindow<ProfileChooser>()) != nullptr; }));
	EXPECT_EQ(FindWindow<ProfileWizard>(), nullptr);
	ASSERT_EQ(WindowTesting::WaitForIdle(chooser), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(chooser, "\n"), B_OK);
	ASSERT_NE(WaitForMainWindow("Domowy"), nullptr);
	Quit();
	EXPECT_EQ(ReadWholeFile(configuration + ".damaged-" + Today()), "OTMF damaged beyond reading");
	BMessage saved = ReadConfiguration();
	EXPECT_FALSE(saved.GetBool("iFirstRun", true));
	EXPECT_STREQ(saved.GetString("iLastProfile", ""), "Domowy");
}

// A profile whose settings file cannot be read opens with its own contact
// list, does not log in (there is no number), asks for the number in the
// preferences, and the configuration keeps naming it.
TEST_F(DamagedFilesFlowsTest, DamagedProfile_OpensWithItsContactsOfflineAndAsksForTheNumber)
{
	MakeProfile("Domowy", GG_STATUS_AVAIL);
	ASSERT_TRUE(WriteWholeFile(fSettings.File("Domowy", "Userlist"),
		"Bob;;;Bob;;;" + std::to_string(kBob) + ";\r\n"));
	ASSERT_TRUE(WriteWholeFile(fSettings.File("Domowy", "Profile"), "not a message"));
	WriteConfiguration(false, "Domowy");
	Start();
	MainWindow* window = WaitForMainWindow("Domowy");
	ASSERT_NE(window, nullptr);
	BAlert* notice = WaitForAlertSaying("The settings of profile \u201cDomowy\u201d");
	ASSERT_NE(notice, nullptr);
	EXPECT_NE(std::string(notice->Text()).find("\u201cProfile.damaged-" + Today() + "\u201d"),
		std::string::npos) << notice->Text();
	EXPECT_NE(std::string(notice->Text()).find("Its contact list is kept."), std::string::npos)
		<< notice->Text();
	EXPECT_TRUE(WaitUntil([] { return FindWindow<Preferences>() != nullptr; }));
	{
		BAutolock lock(window);
		BAutolock listLock(window->GetProfile()->GetUserlist()->ContactListLock());
		EXPECT_EQ(window->GetProfile()->GetUserlist()->GetList()->CountItems(), 1);
		EXPECT_EQ(window->GetProfile()->GetUIN(), 0u);
	}
	Quit();
	TakeTraces();
	EXPECT_EQ(fTraces.find("Network::Login("), std::string::npos) << fTraces;
	EXPECT_STREQ(ReadConfiguration().GetString("iLastProfile", ""), "Domowy");
	EXPECT_EQ(ReadWholeFile(fSettings.File("Domowy", ("Profile.damaged-" + Today()).c_str())),
		"not a message");
	Profile saved;
	BString name("Domowy");
	ASSERT_EQ(saved.Load(&name), 0);
	EXPECT_FALSE(saved.SettingsDamaged());
	EXPECT_EQ(RowsOf(*saved.GetUserlist()).size(), 1u);
}

// A save that fails at "Quit" says why and asks before the changes are
// lost; the files saved before stay whole, and "Try again" saves. The disk
// is "full" for files over a few bytes (RLIMIT_FSIZE: writes fail with
// EFBIG, as they would with ENOSPC).
TEST_F(DamagedFilesFlowsTest, QuitWhoseSaveFails_SaysWhyAndAsksKeepingTheOldFiles)
{
	MakeProfile("Domowy", GG_STATUS_AVAIL);
	WriteConfiguration(false, "Domowy");
	const std::string settingsBefore = ReadWholeFile(fSettings.File("Domowy", "Profile"));
	Start();
	MainWindow* window = WaitForMainWindow("Domowy");
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(server.WaitForLogin(kAlice, std::chrono::seconds(10)));
	// The profile has no list yet: the first login imports the server's and
	// says so. That note is closed first, as a user would, so that the
	// question below is the only alert open (a newer alert is the one that
	// takes the keys).
	BAlert* imported = WaitForAlertSaying("Contact list has been imported");
	ASSERT_NE(imported, nullptr);
	BMessenger importedMessenger(imported);
	ASSERT_EQ(WindowTesting::WaitForIdle(imported), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(imported, "\n"), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return !importedMessenger.IsValid(); }));
	fApplication->PostMessage(SET_BRB);
	ASSERT_TRUE(WaitUntil([&] {
		return (server.Presence(kAlice).status & 0xff) == GG_STATUS_BUSY;
	}));

	struct rlimit before;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
	struct sigaction ignore = {};
	struct sigaction old = {};
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
	struct rlimit full = {16, before.rlim_max};
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
	{
		// "Quit" from the window's own menu.
		BAutolock lock(window);
		BMenuItem* quit = window->KeyMenuBar()->FindItem("Quit");
		ASSERT_NE(quit, nullptr);
		quit->Invoke();
	}
	BAlert* question = WaitForAlertSaying("could not be saved: File too large");
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
	sigaction(SIGXFSZ, &old, nullptr);
	ASSERT_NE(question, nullptr);
	{
		BAutolock lock(question);
		EXPECT_NE(std::string(question->Text()).find("The files saved before are kept"),
			std::string::npos);
		ASSERT_EQ(question->CountButtons(), 2);
		EXPECT_STREQ(question->ButtonAt(0)->Label(), "Try again");
		EXPECT_STREQ(question->ButtonAt(1)->Label(), "Quit");
	}
	// Nothing waits for the answer: the session is still served.
	EXPECT_TRUE(server.IsOnline(kAlice));
	EXPECT_EQ(ReadWholeFile(fSettings.File("Domowy", "Profile")), settingsBefore);

	{
		Watchdog watchdog(30, "OwlTalk quit after trying again");
		ASSERT_EQ(WindowTesting::WaitForIdle(question), B_OK);
		ASSERT_EQ(WindowTesting::TypeKey(question, "\x1b"), B_OK);
		fLoop.join();
	}
	Profile saved;
	BString name("Domowy");
	ASSERT_EQ(saved.Load(&name), 0);
	EXPECT_EQ(saved.GetAutoStatus(), GG_STATUS_BUSY);
}

// The tray shows the status the session has, from its first moment on: a
// login that came in before the replicant announced itself, a status chosen
// from the tray, no profile open.
TEST_F(OwlTalkFlowsTest, Tray_ShowsTheStatusOfTheLoginThatCameInBeforeIt)
{
	MakeProfile("Domowy", GG_STATUS_AVAIL);
	WriteConfiguration(false, "Domowy");
	StartTrayOnABus();
	Start(false);
	MainWindow* window = WaitForMainWindow("Domowy");
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(server.WaitForLogin(kAlice, std::chrono::seconds(10)));
	ASSERT_TRUE(fWatcher->WaitFor("registered ")) << fWatcher->Log();
	EXPECT_TRUE(WaitUntil([&] { return ConnectionText(window) == "Connected"; }));
	EXPECT_TRUE(WaitForTrayTitle("OwlTalk: Available"));

	// The replicant's status menu, through the application.
	fApplication->PostMessage(SET_BRB);
	EXPECT_TRUE(WaitForTrayTitle("OwlTalk: Be right back"));

	// No profile open: nobody is logged in.
	BMessage toMissing(PROFILE_SWITCH);
	toMissing.AddString("iProfileName", "Brak");
	fApplication->PostMessage(&toMissing);
	EXPECT_TRUE(WaitUntil([&] { return CurrentMainWindow() == nullptr; }));
	EXPECT_TRUE(WaitForTrayTitle("OwlTalk: Not available"));
	Quit();
}

// A login that fails leaves the tray showing that nobody is logged in, not
// the status it was asked for.
TEST_F(OwlTalkFlowsTest, Tray_AfterAFailedLoginShowsNotAvailable)
{
	server.AddAccount(kAlice, "inne");
	MakeProfile("Domowy");
	WriteConfiguration(false, "Domowy");
	StartTrayOnABus();
	Start(false);
	MainWindow* window = WaitForMainWindow("Domowy");
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(fWatcher->WaitFor("registered ")) << fWatcher->Log();
	ASSERT_TRUE(WaitForTrayTitle("OwlTalk: Not available"));

	// Held, the login is still connecting while the tray shows the status
	// asked for; then the server turns it down.
	server.SetLoginBehaviour(GGLoginBehaviour::kHeld);
	fApplication->PostMessage(SET_AVAIL);
	ASSERT_TRUE(WaitUntil([&] { return server.HeldLoginCount() == 1; }));
	EXPECT_TRUE(WaitForTrayTitle("OwlTalk: Available"));
	server.SetLoginBehaviour(GGLoginBehaviour::kNormal);
	EXPECT_TRUE(WaitUntil([&] {
		return ConnectionText(window) == "Login failed: wrong number or password";
	}));
	EXPECT_TRUE(WaitForTrayTitle("OwlTalk: Not available"));
	Quit();
}
