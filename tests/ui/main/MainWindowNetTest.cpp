// The main window with a real session controller against the GG test
// server over loopback: the start-up login with the profile's status, the
// status field worked with the pointer, the contact list import, contacts'
// presence in the rows, and the status stored for the next start.

#include "tests/net/GGServerFixture.h"
#include "tests/ui/main/MainWindowTestSupport.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include "model/UserAlert.h"
#include "ui/dialogs/BuddyEdit.h"
#include "ui/dialogs/ChatWindow.h"
#include "ui/dialogs/Description.h"
#include "ui/dialogs/ImportReview.h"

#include <Alert.h>
#include <Button.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <Messenger.h>
#include <PopUpMenu.h>
#include <StringView.h>

#include <functional>

namespace {

// The model's user messages (the import's "done"), recorded.
class ModelAlerts {
public:
	// The callback is a static function writing to static storage, so the model needs no pointer
	// to this object. It stays installed for the object's lifetime, which in the fixture is one
	// test.
	ModelAlerts() { SetUserAlertFunction(&ModelAlerts::_Record); }
	~ModelAlerts() { SetUserAlertFunction(nullptr); }

	// Returns a copy made under the lock, so the caller can walk it while another thread is still
	// recording.
	static std::vector<std::string> Texts()
	{
		std::lock_guard<std::mutex> lock(sLock);
		return sTexts;
	}

private:
	static void _Record(const char* title, const char* text, const char*)
	{
		std::lock_guard<std::mutex> lock(sLock);
		sTexts.push_back(std::string(title) + ": " + text);
	}

	static inline std::mutex sLock;
	static inline std::vector<std::string> sTexts;
};

// Polls rather than waits on a signal. The condition is tried before the clock is looked at, so it
// runs at least once even with a zero timeout. No lock is held between polls; conditions that read
// the window lock it for one reading at a time, which leaves its thread free to do the work being
// waited for.
bool Eventually(const std::function<bool()>& condition,
	std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
	auto end = std::chrono::steady_clock::now() + timeout;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

class MainWindowNetTest : public GGServerTest {
protected:
	explicit MainWindowNetTest(GGServerConfig config = GGServerConfig())
		:
		GGServerTest(config)
	{
	}

	void SetUp() override
	{
		GGServerTest::SetUp();
		// A failed ASSERT in the base class only returns from the base's SetUp, so it has to be
		// asked for here before going on.
		if (HasFatalFailure())
			return;
		fSettings = std::make_unique<SettingsFolder>();
	}

	void TearDown() override
	{
		// Quit needs the window locked and destroys it, so no Unlock follows. The settings folder
		// goes after the windows because their profile lies in it.
		for (BWindow* window : fWindows) {
			if (window->Lock())
				window->Quit();
		}
		fWindows.clear();
		fSettings.reset();
	}

	// Puts a profile on disk for the window to load by name, so it has to run before OpenWindow.
	// The port is asked from the running server, so it also has to run after SetUp.
	void WriteProfile(int startStatus, const char* description = "")
	{
		Profile profile;
		profile.SetProfileName(kProfileName);
		profile.SetUIN(kAlice);
		profile.SetPassword("secret");
		profile.SetServerHost("127.0.0.1");
		profile.SetServerPort(server.Port());
		profile.SetAutoStatus(startStatus);
		profile.SetDescription(description);
		profile.SetNeedImport(false);
		Userlist* userlist = profile.GetUserlist();
		userlist->Add(kBob, "Bob", "", "", "Bob", "", "");
		userlist->Add(kCarol, "Carol", "", "", "Carol", "", "");
		userlist->SetValid(true);
		profile.Save();
	}

	// The program's own window: it logs in from its constructor, before a
	// subclass's constructor could run.
	MainWindow* OpenWindow()
	{
		BString name(kProfileName);
		MainWindow* window = new MainWindow(&name);
		fWindows.push_back(window);
		window->Show();
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		return window;
	}

	static std::string ConnectionText(MainWindow* window)
	{
		BAutolock lock(window);
		// The text is copied into the returned string before the lock is released; the view's own
		// pointer would not be good beyond that.
		return dynamic_cast<BStringView*>(window->FindView("iConnStatus"))->Text();
	}

	static std::string MarkedStatus(MainWindow* window)
	{
		BAutolock lock(window);
		BMenuItem* marked = dynamic_cast<BMenuField*>(window->FindView("iStatus"))
			->Menu()->FindMarked();
		return marked != nullptr ? marked->Label() : "";
	}

	// Asks both ends: first the text the window shows, then the login as the server recorded it.
	// The server is not asked if the text never came.
	bool WaitForConnected(MainWindow* window)
	{
		return Eventually([&] { return ConnectionText(window) == "Connected"; })
			&& server.WaitForLogin(kAlice, kTimeout);
	}

	bool ServerSees(uint32 status)
	{
		// The status reaches the server over the connection some time after it was chosen, so one
		// look would be too early.
		return Eventually([&] { return server.Presence(kAlice).status == status; });
	}

	// Opens the status field with the pointer and clicks the item.
	void ChooseStatus(MainWindow* window, const char* label)
	{
		BPoint inField;
		BMenu* menu = nullptr;
		{
			// Positions are worked out under the lock, which is released before the click, since
			// the window's own thread has to handle that click.
			BAutolock lock(window);
			auto* field = dynamic_cast<BMenuField*>(window->FindView("iStatus"));
			BRect frame = window->ConvertFromScreen(field->ConvertToScreen(field->Bounds()));
			// Past the divider the label ends and the menu part begins. With the divider at 50 the
			// click lands 70 to the right of the field's left edge, at half its height.
			inField = BPoint(frame.left + field->Divider() + 20, frame.top + frame.Height() / 2);
			menu = field->Menu();
		}
		ASSERT_EQ(WindowTesting::Click(window, inField), B_OK);
		// An open menu lives in a window of its own. Its item is therefore located through screen
		// coordinates and the second click goes to that window, not to the main one.
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu);
		ASSERT_NE(menuWindow, nullptr);
		BPoint onItem;
		{
			BAutolock lock(menuWindow);
			BMenuItem* item = menu->FindItem(label);
			ASSERT_NE(item, nullptr);
			BRect frame = item->Frame();
			onItem = menuWindow->ConvertFromScreen(menu->ConvertToScreen(
				BPoint(frame.left + 30, frame.top + frame.Height() / 2)));
		}
		ASSERT_EQ(WindowTesting::Click(menuWindow, onItem), B_OK);
		// Until tracking ends the menu still takes the input, and a following click or key could
		// go to it instead of the window.
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	}

	// The alert the window shows, once it is on the display.
	static BAlert* WaitForAlert()
	{
		// Searches the application's windows, as the alert is opened by the main window and the
		// test has no pointer to it. The result is null if none turns up within Eventually's ten
		// seconds.
		BAlert* found = nullptr;
		Eventually([&] {
			for (int32 i = 0; i < be_app->CountWindows(); i++) {
				if (auto* alert = dynamic_cast<BAlert*>(be_app->WindowAt(i)))
					found = alert;
			}
			return found != nullptr;
		});
		if (found != nullptr) {
			EXPECT_EQ(WindowTesting::WaitForIdle(found), B_OK);
		}
		return found;
	}

	// The description dialog the window opened, shown and idle.
	static Description* WaitForDescriptionDialog()
	{
		Description* found = nullptr;
		Eventually([&] {
			for (int32 i = 0; i < be_app->CountWindows(); i++) {
				if (auto* dialog = dynamic_cast<Description*>(be_app->WindowAt(i)))
					found = dialog;
			}
			return found != nullptr;
		});
		if (found != nullptr) {
			EXPECT_EQ(WindowTesting::WaitForIdle(found), B_OK);
		}
		return found;
	}

	// Presses a dialog's button with the pointer.
	static void PressButton(BWindow* dialog, const char* name)
	{
		BPoint centre;
		{
			BAutolock lock(dialog);
			BView* button = dialog->FindView(name);
			ASSERT_NE(button, nullptr) << name;
			BRect frame = dialog->ConvertFromScreen(button->ConvertToScreen(button->Bounds()));
			centre = BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		}
		ASSERT_EQ(WindowTesting::Click(dialog, centre), B_OK);
	}

	// Waits until `client` hears that `uin` has `status` (with `description`),
	// skipping what it heard before.
	static ::testing::AssertionResult PeerHears(GGTestClient& client, uint32 uin, int status,
		const std::string& description)
	{
		std::string heard;
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < end) {
			GGEvent event = client.NextEvent(std::chrono::milliseconds(200));
			if (!event)
				continue;
			if (event->type != GG_EVENT_STATUS60 || event->event.status60.uin != uin)
				continue;
			const char* text = event->event.status60.descr;
			std::string got = text != nullptr ? text : "";
			heard += " " + std::to_string(event->event.status60.status) + " [" + got + "]";
			if (event->event.status60.status == status && got == description)
				return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << "heard:" << heard;
	}

	// A contact without a row gives number 0 and status -1, so a polled comparison simply fails
	// and is tried again while the rows are being rebuilt.
	static ShownRow RowOf(MainWindow* window, uint32 uin)
	{
		for (const ShownRow& row : Rows(window)) {
			if (row.uin == uin)
				return row;
		}
		return {0, "", -1, "", false};
	}

	static std::vector<ShownRow> Rows(MainWindow* window)
	{
		// Values are copied out under the lock, because the window may replace its list items as
		// soon as it is released.
		std::vector<ShownRow> rows;
		BAutolock lock(window);
		auto* list = dynamic_cast<GaduListView*>(window->FindView("iListView"));
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* row = static_cast<GaduListItem*>(list->ItemAt(i));
			rows.push_back({row->UIN(), row->Display(), row->Status(), row->Description(),
				row->Icon() != nullptr});
		}
		return rows;
	}

	static void SetUpTestSuite()
	{
		sRuntime = new TemporaryFolder;
		// The directories are set before the application object is made, so that it starts with
		// the temporary ones. They are removed after it in TearDownTestSuite.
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

	static inline TemporaryFolder* sRuntime = nullptr;
	static inline BApplication* sApplication = nullptr;
	ModelAlerts fAlerts;
	std::unique_ptr<SettingsFolder> fSettings;
	std::vector<BWindow*> fWindows;
};

// A server that takes contact-list requests and never answers them.
class MainWindowSilentImportTest : public MainWindowNetTest {
protected:
	MainWindowSilentImportTest() : MainWindowNetTest(SilentConfig()) {}

	static GGServerConfig SilentConfig()
	{
		GGServerConfig config;
		config.answerContactListRequests = false;
		return config;
	}
};

}  // namespace

TEST_F(MainWindowNetTest, StartStatus_BusyLogsInBusy)
{
	WriteProfile(GG_STATUS_BUSY);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	EXPECT_TRUE(ServerSees(GG_STATUS_BUSY));
	EXPECT_TRUE(Eventually([&] { return MarkedStatus(window) == "Be right back"; }));
}

TEST_F(MainWindowNetTest, StartStatus_NotAvailableStaysOffline)
{
	WriteProfile(GG_STATUS_NOT_AVAIL);
	MainWindow* window = OpenWindow();
	// Nothing is expected to happen here, so there is nothing to poll for; an idle window has
	// worked through its start.
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(window->GetNetwork()->Session(), nullptr);
	EXPECT_FALSE(server.IsOnline(kAlice));
	EXPECT_EQ(MarkedStatus(window), "Not available");
	EXPECT_EQ(ConnectionText(window), "");
}

TEST_F(MainWindowNetTest, StatusField_AvailableChangesWhatTheServerSees)
{
	WriteProfile(GG_STATUS_BUSY);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	ASSERT_TRUE(ServerSees(GG_STATUS_BUSY));
	ChooseStatus(window, "Available");
	EXPECT_TRUE(ServerSees(GG_STATUS_AVAIL));
	EXPECT_EQ(window->GetNetwork()->Status(), GG_STATUS_AVAIL);
	EXPECT_EQ(MarkedStatus(window), "Available");
	// The own row is not in this list; the contacts show their presence.
	ChooseStatus(window, "Invisible");
	EXPECT_TRUE(ServerSees(GG_STATUS_INVISIBLE));
}

TEST_F(MainWindowNetTest, StatusField_NotAvailableLogsOutAndShowsDisconnected)
{
	WriteProfile(GG_STATUS_AVAIL);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	ChooseStatus(window, "Not available");
	// The server, the connection text and the mark change at different moments, so each is polled
	// separately.
	EXPECT_TRUE(Eventually([&] { return !server.IsOnline(kAlice); }));
	EXPECT_TRUE(Eventually([&] { return ConnectionText(window) == "Disconnected"; }));
	EXPECT_TRUE(Eventually([&] { return MarkedStatus(window) == "Not available"; }));
	EXPECT_EQ(window->GetNetwork()->Session(), nullptr);

	// Chosen while offline, a status logs in with it.
	ChooseStatus(window, "Be right back");
	ASSERT_TRUE(WaitForConnected(window));
	EXPECT_TRUE(ServerSees(GG_STATUS_BUSY));
}

TEST_F(MainWindowNetTest, GetFromServer_OfflineShowsItsAlertOnlineReplacesTheList)
{
	WriteProfile(GG_STATUS_NOT_AVAIL);
	MainWindow* window = OpenWindow();
	window->PostMessage(OWLT_IMPORT_LIST);
	BAlert* alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	BMessenger alertMessenger(alert);
	{
		BAutolock lock(alert);
		EXPECT_STREQ(alert->Title(), "Userlist");
		EXPECT_STREQ(alert->Text(), "You must be connected to import contact list");
	}
	ASSERT_EQ(WindowTesting::TypeKey(alert, "\n"), B_OK);
	// The window stays idle while it waits for the answer: only the alert's
	// going says that the key has been handled and the alert no longer
	// stands in front of the window.
	ASSERT_TRUE(Eventually([&] { return !alertMessenger.IsValid(); }));
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(server.Packets({ .uin = kAlice, .type = kGGUserlistRequest }).size(), 0u);

	const std::string stored =
		"Jan;Kowalski;;Janek;;;7654321;;0;;0;\r\n"
		"Anna;Nowak;;Ania;600100200;;3333333;anna@example.com\r\n";
	server.SetStoredContactList(kAlice, stored);
	server.AddAccount(3333333, "x");
	server.SetPresence(3333333, GG_STATUS_AVAIL);
	ChooseStatus(window, "Available");
	ASSERT_TRUE(WaitForConnected(window));
	window->PostMessage(OWLT_IMPORT_LIST);
	EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGUserlistRequest }, kTimeout));
	// Shown for review first; taken, the server's list replaces the rows
	// and Ania comes online in the first group.
	ImportReview* review = nullptr;
	ASSERT_TRUE(Eventually([&] {
		for (int32 i = 0; i < be_app->CountWindows() && review == nullptr; i++)
			review = dynamic_cast<ImportReview*>(be_app->WindowAt(i));
		return review != nullptr;
	}));
	ASSERT_EQ(WindowTesting::WaitForIdle(review), B_OK);
	PressButton(review, "replace button");
	EXPECT_TRUE(Eventually([&] {
		std::vector<ShownRow> rows = Rows(window);
		return rows.size() == 2 && rows[0].display == "Ania"
			&& rows[0].status == GG_STATUS_AVAIL && rows[1].display == "Janek";
	}));
	// The note that says so (and names the backup) is closed as a user
	// would.
	BAlert* done = WaitForAlert();
	ASSERT_NE(done, nullptr);
	BMessenger doneMessenger(done);
	{
		BAutolock lock(done);
		EXPECT_EQ(std::string(done->Text()).rfind("Contact list has been imported from server",
			0), 0u) << done->Text();
	}
	ASSERT_EQ(WindowTesting::TypeKey(done, "\n"), B_OK);
	ASSERT_TRUE(Eventually([&] { return !doneMessenger.IsValid(); }));
}

TEST_F(MainWindowNetTest, Contacts_PresenceShowsInTheRows)
{
	WriteProfile(GG_STATUS_AVAIL);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	// "Zaraz wracam, idę po kawę" with Polish letters.
	const std::string description = "Zaraz wracam, id\xc4\x99 po kaw\xc4\x99";
	ASSERT_TRUE(server.SetPresence(kCarol, GG_STATUS_BUSY_DESCR, description));
	EXPECT_TRUE(Eventually([&] {
		ShownRow row = RowOf(window, kCarol);
		return row.status == GG_STATUS_BUSY_DESCR && row.description == description;
	}));
	// By name Bob would come first; Carol leads because she is in the group of those present while
	// Bob is still offline.
	EXPECT_EQ(Rows(window)[0].display, "Carol");

	ASSERT_TRUE(server.SetPresence(kCarol, GG_STATUS_NOT_AVAIL));
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_AVAIL));
	EXPECT_TRUE(Eventually([&] {
		std::vector<ShownRow> rows = Rows(window);
		return rows.size() == 2 && rows[0].display == "Bob" && rows[0].status == GG_STATUS_AVAIL
			&& rows[1].display == "Carol" && rows[1].status == GG_STATUS_NOT_AVAIL;
	}));
}

TEST_F(MainWindowNetTest, Quit_WhileOnlineStoresTheStatusForTheNextStart)
{
	WriteProfile(GG_STATUS_AVAIL);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	ChooseStatus(window, "Be right back");
	ASSERT_TRUE(ServerSees(GG_STATUS_BUSY));

	// The capture starts before the message is posted and is read once the window is idle, so it
	// holds what the quit printed. The brackets are empty because the profile has no description.
	testing::internal::CaptureStdout();
	window->PostMessage(OWLT_QUIT);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "profile descr set to: []\n");
	EXPECT_EQ(window->GetNetwork(), nullptr);
	EXPECT_TRUE(Eventually([&] { return !server.IsOnline(kAlice); }));

	// A fresh Profile read from disk shows what was stored, not what the window still held in
	// memory.
	Profile stored;
	BString name(kProfileName);
	ASSERT_EQ(stored.Load(&name), 0);
	EXPECT_EQ(stored.GetAutoStatus(), GG_STATUS_BUSY);

	// The next start logs in busy.
	ASSERT_TRUE(window->Lock());
	window->Quit();
	// The window is destroyed already, so its pointer must not be left for TearDown.
	fWindows.clear();
	MainWindow* next = OpenWindow();
	ASSERT_TRUE(WaitForConnected(next));
	EXPECT_TRUE(ServerSees(GG_STATUS_BUSY));
}

TEST_F(MainWindowNetTest, Quit_WhileOfflineLeavesTheStoredStatus)
{
	WriteProfile(GG_STATUS_NOT_AVAIL_DESCR, "urlop");
	MainWindow* window = OpenWindow();
	testing::internal::CaptureStdout();
	window->PostMessage(OWLT_QUIT);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	// Leaving without a session prints nothing, unlike the online quit, and the status and
	// description written before the start are read back unchanged.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	Profile stored;
	BString name(kProfileName);
	ASSERT_EQ(stored.Load(&name), 0);
	EXPECT_EQ(stored.GetAutoStatus(), GG_STATUS_NOT_AVAIL_DESCR);
	EXPECT_STREQ(stored.GetDescription(), "urlop");
}

TEST_F(MainWindowNetTest, DoubleClick_OpensTheContactsChatWindowOnce)
{
	WriteProfile(GG_STATUS_AVAIL);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_AVAIL));
	ASSERT_TRUE(Eventually([&] { return RowOf(window, kBob).status == GG_STATUS_AVAIL; }));
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	BPoint onBob;
	{
		BAutolock lock(window);
		auto* list = dynamic_cast<GaduListView*>(window->FindView("iListView"));
		BRect frame = window->ConvertFromScreen(list->ConvertToScreen(list->ItemFrame(0)));
		onBob = BPoint(frame.left + 40, frame.top + 15);
	}
	auto chats = [] {
		std::vector<ChatWindow*> found;
		for (int32 i = 0; i < be_app->CountWindows(); i++) {
			if (auto* chat = dynamic_cast<ChatWindow*>(be_app->WindowAt(i)))
				found.push_back(chat);
		}
		return found;
	};
	for (int round = 0; round < 2; round++) {
		ASSERT_EQ(WindowTesting::Click(window, onBob), B_OK);
		ASSERT_EQ(WindowTesting::Click(window, onBob), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		ASSERT_TRUE(Eventually([&] { return chats().size() == 1; }));
	}
	// One window for Bob, made through the controller, not a second one:
	// once Carol's, asked for after both double clicks, is there, the
	// controller has handled what they asked for.
	BMessage openCarol(OPEN_MESSAGE);
	openCarol.AddInt32("who", static_cast<int32>(kCarol));
	ASSERT_EQ(window->GetNetwork()->PostMessage(&openCarol), B_OK);
	ASSERT_TRUE(Eventually([&] { return chats().size() == 2; }));
	// The controller has finished the message that made it: what it wrote
	// into the windows is there to read.
	ASSERT_TRUE(window->GetNetwork()->Lock());
	window->GetNetwork()->Unlock();
	std::vector<ChatWindow*> open = chats();
	ASSERT_EQ(open.size(), 2u);
	int bobs = 0;
	for (ChatWindow* chat : open)
		bobs += chat->Who() == kBob ? 1 : 0;
	EXPECT_EQ(bobs, 1);
}

TEST_F(MainWindowSilentImportTest, GetFromServerUnanswered_KeepsRowsThatWorkAndTheSavedList)
{
	WriteProfile(GG_STATUS_AVAIL);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_AVAIL));
	ASSERT_TRUE(Eventually([&] { return RowOf(window, kBob).status == GG_STATUS_AVAIL; }));

	window->PostMessage(OWLT_IMPORT_LIST);
	ASSERT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGUserlistRequest }, kTimeout));
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	std::vector<ShownRow> rows = Rows(window);
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_EQ(rows[0].display, "Bob");
	EXPECT_EQ(rows[1].display, "Carol");

	// The rows are the list's contacts still: Edit opens Carol's editor.
	{
		BAutolock lock(window);
		dynamic_cast<GaduListView*>(window->FindView("iListView"))->Select(1);
	}
	window->PostMessage(BUDDY_EDIT);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	BWindow* editor = nullptr;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (auto* found = dynamic_cast<BuddyEdit*>(be_app->WindowAt(i)))
			editor = found;
	}
	ASSERT_NE(editor, nullptr) << "no editor for a row of the list";
	{
		BAutolock lock(editor);
		EXPECT_NE(std::string(editor->Title()).find("Carol"), std::string::npos)
			<< editor->Title();
	}
	if (editor->Lock())
		editor->Quit();

	// And the save writes them.
	window->PostMessage(OWLT_QUIT);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	Profile stored;
	BString name(kProfileName);
	ASSERT_EQ(stored.Load(&name), 0);
	Userlist* userlist = stored.GetUserlist();
	BAutolock lock(userlist->ContactListLock());
	ASSERT_EQ(userlist->GetList()->CountItems(), 2);
	EXPECT_NE(userlist->Find(kBob), nullptr);
	EXPECT_NE(userlist->Find(kCarol), nullptr);
}

// "Not available" chosen while the login is still connecting gives the
// login up: it never comes in, whatever the server does afterwards.
TEST_F(MainWindowNetTest, NotAvailableWhileConnecting_GivesUpTheLogin)
{
	WriteProfile(GG_STATUS_AVAIL);
	server.SetLoginBehaviour(GGLoginBehaviour::kHeld);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(Eventually([&] { return server.HeldLoginCount() == 1; }));
	EXPECT_EQ(MarkedStatus(window), "Available");

	// From the tray's menu, through the application.
	window->PostMessage(SET_NOT_AVAIL);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	// The connection is closed, so the held login has nobody to answer.
	EXPECT_TRUE(server.WaitForConnectionCount(0, kTimeout));
	server.SetLoginBehaviour(GGLoginBehaviour::kNormal);
	EXPECT_FALSE(server.WaitForLogin(kAlice, kQuietPeriod));
	EXPECT_FALSE(server.IsOnline(kAlice));
	EXPECT_EQ(window->GetNetwork()->Session(), nullptr);
	EXPECT_EQ(window->GetNetwork()->Status(), GG_STATUS_NOT_AVAIL);
	EXPECT_TRUE(Eventually([&] { return MarkedStatus(window) == "Not available"; }));
	EXPECT_TRUE(Eventually([&] { return ConnectionText(window) == "Disconnected"; }));

	// A status chosen afterwards logs in as usual.
	ChooseStatus(window, "Be right back");
	ASSERT_TRUE(WaitForConnected(window));
	EXPECT_TRUE(ServerSees(GG_STATUS_BUSY));
}

// The status field shows the controller's status whatever changed it: the
// tray's menu, and a description dialog that was cancelled after the field
// marked "Description…".
TEST_F(MainWindowNetTest, StatusField_FollowsTheStatusWhateverChangesIt)
{
	WriteProfile(GG_STATUS_AVAIL);
	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	ASSERT_TRUE(Eventually([&] { return MarkedStatus(window) == "Available"; }));

	// From the tray's menu, through the application.
	window->PostMessage(SET_BRB);
	ASSERT_TRUE(ServerSees(GG_STATUS_BUSY));
	EXPECT_TRUE(Eventually([&] { return MarkedStatus(window) == "Be right back"; }));

	ChooseStatus(window, "Description…");
	Description* dialog = WaitForDescriptionDialog();
	ASSERT_NE(dialog, nullptr);
	BMessenger dialogMessenger(dialog);
	PressButton(dialog, "cancel button");
	ASSERT_TRUE(Eventually([&] { return !dialogMessenger.IsValid(); }));
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(MarkedStatus(window), "Be right back");
	EXPECT_EQ(window->GetNetwork()->Status(), GG_STATUS_BUSY);
}

// "Not available" while connected goes out to the server before the
// session ends, with the description the user had: the contacts see the
// user go not available (with it), not just vanish.
struct LeavingCase {
	const char* name;
	int startStatus;
	const char* description;
	int heardStatus;
};

class MainWindowLeavingTest : public MainWindowNetTest,
	public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(MainWindowLeavingTest, NotAvailableWhileConnected_TellsTheContactsFirst)
{
	const LeavingCase& leaving = GetParam();
	WriteProfile(leaving.startStatus, leaving.description);
	GGTestClient bob;
	ASSERT_TRUE(LogIn(bob, kBob));
	ASSERT_TRUE(Watch(bob, kBob, { kAlice }));

	MainWindow* window = OpenWindow();
	ASSERT_TRUE(WaitForConnected(window));
	ASSERT_TRUE(PeerHears(bob, kAlice, leaving.startStatus, leaving.description));

	ChooseStatus(window, "Not available");
	EXPECT_TRUE(PeerHears(bob, kAlice, leaving.heardStatus, leaving.description));
	std::optional<GGPacketRecord> status = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGNewStatus80 }, kTimeout);
	ASSERT_TRUE(status);
	EXPECT_EQ(status->fields.status & 0xff, uint32_t(leaving.heardStatus));
	EXPECT_EQ(status->fields.text, leaving.description);
	EXPECT_TRUE(Eventually([&] { return !server.IsOnline(kAlice); }));
	EXPECT_TRUE(Eventually([&] { return ConnectionText(window) == "Disconnected"; }));
	EXPECT_EQ(window->GetNetwork()->Session(), nullptr);
	EXPECT_EQ(window->GetNetwork()->Status(), leaving.heardStatus);
	// What the contacts see stays after the session.
	EXPECT_EQ(server.Presence(kAlice).status & 0xff, uint32_t(leaving.heardStatus));
	EXPECT_EQ(server.Presence(kAlice).description, leaving.description);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, MainWindowLeavingTest, ::testing::Values(
	LeavingCase{ "WithoutDescription", GG_STATUS_AVAIL, "", GG_STATUS_NOT_AVAIL },
	LeavingCase{ "WithDescription", GG_STATUS_AVAIL_DESCR, "w pracy",
		GG_STATUS_NOT_AVAIL_DESCR }),
	[](const ::testing::TestParamInfo<LeavingCase>& info) { return info.param.name; });

// While the session waits to log in again, the connection line counts the
// wait down a second at a time, whole at the window's first size (the
// longest wait included), and the status field and the tray's icon show the
// status that is coming back, not "Not available".
TEST_F(MainWindowNetTest, Reconnecting_TheLineCountsDownWholeAndTheFieldShowsTheStatusComing)
{
	WriteProfile(GG_STATUS_BUSY);
	MainWindow* window = OpenWindow();
	// The tray's icon: what the window tells the replicant.
	RecordingLooper* tray = new RecordingLooper;
	struct EndLooper {
		RecordingLooper* looper;
		~EndLooper() { looper->End(); }
	} endTray{tray};
	if (window->Lock()) {
		BMessenger messenger(tray);
		window->SetMessenger(messenger);
		window->Unlock();
	}
	auto trayStatus = [tray] {
		std::vector<BMessage> states = tray->Received(OTDESKBAR_CHSTATE);
		int16 status = -1;
		if (!states.empty())
			states.back().FindInt16("iStatus", &status);
		return status;
	};
	ASSERT_TRUE(WaitForConnected(window));
	ASSERT_TRUE(Eventually([&] { return MarkedStatus(window) == "Be right back"; }));
	window->GetNetwork()->SetBackoff(ReconnectBackoff(3000, ReconnectBackoff::kDefaultCap,
		[] { return 0.0; }));
	// The server takes no login any more: the waits go on.
	server.SetLoginBehaviour(GGLoginBehaviour::kCloseOnAccept);
	ASSERT_TRUE(server.DropConnection(kAlice));

	// What the line says, in order, each text once, until the next wait
	// (the login between is over too fast to be seen every time).
	std::vector<std::string> shown;
	std::string markedWhileWaiting;
	int16 trayWhileWaiting = -1;
	ASSERT_TRUE(Eventually([&] {
		std::string text = ConnectionText(window);
		if (shown.empty() || shown.back() != text)
			shown.push_back(text);
		if (text == "Reconnecting in 2 s…") {
			markedWhileWaiting = MarkedStatus(window);
			EXPECT_TRUE(tray->Sync());
			trayWhileWaiting = trayStatus();
		}
		return text == "Reconnecting in 6 s…";
	}, std::chrono::seconds(20))) << ::testing::PrintToString(shown);
	shown.pop_back();
	EXPECT_EQ(markedWhileWaiting, "Be right back");
	EXPECT_EQ(trayWhileWaiting, GG_STATUS_BUSY);
	std::vector<std::string> countdown;
	for (const std::string& text : shown) {
		if (text.find("Reconnecting") == 0)
			countdown.push_back(text);
	}
	EXPECT_EQ(countdown, (std::vector<std::string>{"Reconnecting in 3 s…",
		"Reconnecting in 2 s…", "Reconnecting in 1 s…"}));

	BAutolock lock(window);
	auto* line = dynamic_cast<BStringView*>(window->FindView("iConnStatus"));
	ASSERT_NE(line, nullptr);
	for (const char* text : {"Reconnecting in 300 s…", "Disconnected: connection lost"}) {
		EXPECT_LE(line->StringWidth(text), line->Bounds().Width() + 1)
			<< "\"" << text << "\" is cut at the window's width " << window->Bounds().Width();
	}
}
