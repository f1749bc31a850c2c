// Managing the contact list from the main window with a real session
// against the GG test server: a contact added (from the menu and from a
// stranger's conversation) and deleted, with the list file read back and
// the server's notify list changed; the list sent to the server (its
// stored copy read back, in the GG 7 and GG 10 forms); the server's list
// taken after review (the changes shown, a dated backup written), and an
// import of the same list changing nothing.

#include "tests/net/GGServerFixture.h"
#include "tests/ui/main/MainWindowTestSupport.h"

#include "model/TextConversion.h"
#include "model/UserAlert.h"
#include "ui/dialogs/BuddyEdit.h"
#include "ui/dialogs/ChatWindow.h"
#include "ui/dialogs/ImportReview.h"

#include <Alert.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

constexpr uint32 kDave = 3333333;

// The model's user messages (the connection thread's "sent", "imported"),
// recorded instead of shown.
class RecordedAlerts {
public:
	RecordedAlerts()
	{
		std::lock_guard<std::mutex> lock(sLock);
		sTexts.clear();
		SetUserAlertFunction(&RecordedAlerts::_Record);
	}
	~RecordedAlerts() { SetUserAlertFunction(nullptr); }

	static bool Has(const std::string& text)
	{
		std::lock_guard<std::mutex> lock(sLock);
		return std::find(sTexts.begin(), sTexts.end(), text) != sTexts.end();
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


class ContactListNetTest : public GGServerTest {
protected:
	void SetUp() override
	{
		GGServerTest::SetUp();
		if (HasFatalFailure())
			return;
		fSettings = std::make_unique<SettingsFolder>();
		server.AddAccount(kDave, "czwarte");
	}

	void TearDown() override
	{
		for (int32 i = be_app->CountWindows() - 1; i >= 0; i--) {
			BWindow* window = be_app->WindowAt(i);
			if (window != nullptr && window != fWindow && window->Lock())
				window->Quit();
		}
		if (fWindow != nullptr && fWindow->Lock())
			fWindow->Quit();
		fWindow = nullptr;
		fSettings.reset();
	}

	// Alice's profile with Bob and Carol ("Łucja Kowalska" shown), online
	// at the start.
	void WriteProfile()
	{
		Profile profile;
		profile.SetProfileName(kProfileName);
		profile.SetUIN(kAlice);
		profile.SetPassword("secret");
		profile.SetServerHost("127.0.0.1");
		profile.SetServerPort(server.Port());
		profile.SetAutoStatus(GG_STATUS_AVAIL);
		profile.SetNeedImport(false);
		Userlist* userlist = profile.GetUserlist();
		userlist->Add(kBob, "Bob", "", "", "Bob", "", "");
		userlist->Add(kCarol, "\xc5\x81ucja", "Kowalska", "", "\xc5\x81ucja Kowalska", "", "");
		userlist->SetValid(true);
		ASSERT_EQ(profile.Save(), B_OK);
	}

	MainWindow* OpenConnected()
	{
		BString name(kProfileName);
		fWindow = new MainWindow(&name);
		fWindow->Show();
		EXPECT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
		EXPECT_TRUE(server.WaitForLogin(kAlice, kTimeout));
		// The login's notify list is in: what follows comes after it.
		EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGNotify105Last },
			kTimeout));
		EXPECT_TRUE(Eventually([&] {
			BAutolock lock(fWindow);
			return std::string(static_cast<BStringView*>(
				fWindow->FindView("iConnStatus"))->Text()) == "Connected";
		}));
		return fWindow;
	}

	// The first window of type T (that `which` accepts) once it is shown
	// and idle. A window being made is only looked into after it has
	// gone idle: until then its maker's thread is still setting it up.
	template<typename T>
	T* WaitForWindow(const std::function<bool(T*)>& which = nullptr)
	{
		T* found = nullptr;
		Eventually([&] {
			for (int32 i = 0; i < be_app->CountWindows() && found == nullptr; i++) {
				auto* window = dynamic_cast<T*>(be_app->WindowAt(i));
				if (window == nullptr || WindowTesting::WaitForIdle(window) != B_OK)
					continue;
				BAutolock lock(window);
				if (which == nullptr || which(window))
					found = window;
			}
			return found != nullptr;
		});
		return found;
	}

	BAlert* WaitForAlertSaying(const std::string& part)
	{
		return WaitForWindow<BAlert>([&](BAlert* alert) {
			return std::string(alert->Text()).find(part) != std::string::npos;
		});
	}

	// Presses the key in the window and waits until it has gone.
	static void AnswerAndWait(BWindow* window, const char* key)
	{
		BMessenger messenger(window);
		ASSERT_EQ(WindowTesting::TypeKey(window, key), B_OK);
		ASSERT_TRUE(Eventually([&] { return !messenger.IsValid(); }));
	}

	static void PressButton(BWindow* window, const char* name)
	{
		BPoint centre;
		{
			BAutolock lock(window);
			BView* button = window->FindView(name);
			ASSERT_NE(button, nullptr) << name;
			BRect frame = window->ConvertFromScreen(button->ConvertToScreen(button->Bounds()));
			centre = BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		}
		ASSERT_EQ(WindowTesting::Click(window, centre), B_OK);
	}

	// Types into the focused view, and waits until the window has the keys.
	static void Type(BWindow* window, const char* text)
	{
		ASSERT_EQ(WindowTesting::TypeText(window, text), B_OK);
		ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	static void TypeInto(BWindow* window, const char* field, const char* text)
	{
		{
			BAutolock lock(window);
			auto* control = dynamic_cast<BTextControl*>(window->FindView(field));
			ASSERT_NE(control, nullptr) << field;
			control->MakeFocus(true);
		}
		Type(window, text);
	}

	// The rows' numbers and names, in the order shown.
	std::vector<std::pair<uint32, std::string>> Rows()
	{
		std::vector<std::pair<uint32, std::string>> rows;
		BAutolock lock(fWindow);
		auto* list = static_cast<GaduListView*>(fWindow->FindView("iListView"));
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* row = static_cast<GaduListItem*>(list->ItemAt(i));
			rows.emplace_back(row->UIN(), row->Display());
		}
		return rows;
	}

	int RowStatus(uint32 uin)
	{
		BAutolock lock(fWindow);
		auto* list = static_cast<GaduListView*>(fWindow->FindView("iListView"));
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* row = static_cast<GaduListItem*>(list->ItemAt(i));
			if (row->UIN() == uin)
				return row->Status();
		}
		return -1;
	}

	std::string ListFile() const
	{
		return ReadWholeFile(fSettings->File(kProfileName, "Userlist"));
	}

	// The backups beside the list file: leaf name and contents.
	std::vector<std::pair<std::string, std::string>> Backups() const
	{
		std::vector<std::pair<std::string, std::string>> found;
		for (const auto& entry : std::filesystem::directory_iterator(
				fSettings->ProfileFolder(kProfileName))) {
			std::string leaf = entry.path().filename();
			if (leaf.rfind("Userlist.", 0) == 0 && leaf.size() > 4
				&& leaf.compare(leaf.size() - 4, 4, ".bak") == 0) {
				found.emplace_back(leaf, ReadWholeFile(entry.path()));
			}
		}
		std::sort(found.begin(), found.end());
		return found;
	}

	// What the server heard from Alice of this type since `after`.
	std::vector<GGPacketRecord> Sent(uint32_t type, uint64_t after = 0)
	{
		return server.Packets({ .uin = kAlice, .type = type, .after = after });
	}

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

	static inline TemporaryFolder* sRuntime = nullptr;
	static inline BApplication* sApplication = nullptr;
	std::unique_ptr<SettingsFolder> fSettings;
	MainWindow* fWindow = nullptr;
	RecordedAlerts fAlerts;
};

}  // namespace


TEST_F(ContactListNetTest, AddContact_FromTheMenuIsWrittenAndWatched)
{
	WriteProfile();
	ASSERT_TRUE(server.SetPresence(kDave, GG_STATUS_AVAIL));
	OpenConnected();

	fWindow->PostMessage(ADD_CONTACT);
	BuddyEdit* editor = WaitForWindow<BuddyEdit>();
	ASSERT_NE(editor, nullptr);
	{
		BAutolock lock(editor);
		EXPECT_STREQ(editor->Title(), "New contact");
	}
	// The number field has the keys first.
	Type(editor, "3333333");
	TypeInto(editor, "iNameControl", "Dawid");
	AnswerAndWait(editor, "\n");

	// Written at once, the display name taken from the name.
	EXPECT_TRUE(Eventually([&] {
		return ListFile().find("Dawid;;;Dawid;;;3333333;\r\n") != std::string::npos;
	})) << ListFile();
	// The session is told; the server then reports the new contact, who
	// shows in the list as there.
	std::optional<GGPacketRecord> added = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGAddNotify105 }, kTimeout);
	ASSERT_TRUE(added);
	EXPECT_EQ(added->fields.contacts, (std::vector<uint32_t>{ kDave }));
	EXPECT_TRUE(Eventually([&] { return RowStatus(kDave) == GG_STATUS_AVAIL; }));
	EXPECT_EQ(Rows()[0], std::make_pair(kDave, std::string("Dawid")));
}


TEST_F(ContactListNetTest, StrangersConversation_AddToListPutsTheNumberOnTheList)
{
	WriteProfile();
	OpenConnected();
	ASSERT_NE(server.SendMessage(kDave, kAlice, "cze\xc5\x9b\xc4\x87, tu Dawid"), 0u);
	ChatWindow* chat = WaitForWindow<ChatWindow>();
	ASSERT_NE(chat, nullptr);
	// The title, without the count of unread lines the window may put
	// before it.
	auto title = [chat] {
		BAutolock lock(chat);
		std::string text = chat->Title();
		if (text.rfind("(1) ", 0) == 0)
			text.erase(0, 4);
		return text;
	};
	EXPECT_EQ(title(), "[Stranger] (3333333)");
	{
		BAutolock lock(chat);
		ASSERT_NE(chat->FindView("add to list button"), nullptr);
	}
	PressButton(chat, "add to list button");
	BuddyEdit* editor = WaitForWindow<BuddyEdit>();
	ASSERT_NE(editor, nullptr);
	{
		BAutolock lock(editor);
		EXPECT_STREQ(static_cast<BTextControl*>(editor->FindView("iNumberControl"))->Text(),
			"3333333");
	}
	// The number is given: the name has the keys.
	Type(editor, "Dawid");
	AnswerAndWait(editor, "\n");

	// The conversation knows its contact now.
	EXPECT_TRUE(Eventually([&] {
		if (title() != "Dawid (3333333)")
			return false;
		BAutolock lock(chat);
		return chat->FindView("add to list button") == nullptr;
	}));
	EXPECT_NE(ListFile().find(";3333333;"), std::string::npos);
	EXPECT_TRUE(server.WaitForPacket({ .uin = kAlice, .type = kGGAddNotify105 }, kTimeout));
}


TEST_F(ContactListNetTest, DeleteContact_AsksThenWritesAndTheServerForgetsIt)
{
	WriteProfile();
	OpenConnected();
	const std::string before = ListFile();
	uint64_t mark = server.LastSerial();

	BMessage remove(DELETE_CONTACT);
	remove.AddInt32("uin", static_cast<int32>(kCarol));
	// Escape is "Cancel": nothing changes.
	fWindow->PostMessage(&remove);
	BAlert* question = WaitForAlertSaying("from your contact list?");
	ASSERT_NE(question, nullptr);
	{
		BAutolock lock(question);
		EXPECT_STREQ(question->Text(),
			"Delete \u201c\xc5\x81ucja Kowalska\u201d (2222222) from your contact list?");
	}
	AnswerAndWait(question, "\x1b");
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(ListFile(), before);
	EXPECT_EQ(Rows().size(), 2u);

	// Enter is "Delete".
	fWindow->PostMessage(&remove);
	question = WaitForAlertSaying("from your contact list?");
	ASSERT_NE(question, nullptr);
	AnswerAndWait(question, "\n");
	EXPECT_TRUE(Eventually([&] { return ListFile() == "Bob;;;Bob;;;7654321;\r\n"; }))
		<< ListFile();
	std::optional<GGPacketRecord> removed = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGRemoveNotify105, .after = mark }, kTimeout);
	ASSERT_TRUE(removed);
	EXPECT_EQ(removed->fields.contacts, (std::vector<uint32_t>{ kCarol }));
	EXPECT_EQ(Sent(kGGRemoveNotify105, mark).size(), 1u);
	EXPECT_TRUE(Eventually([&] { return Rows().size() == 1; }));

	// The server no longer reports her: Bob's change, made after hers,
	// arrives alone.
	uint64_t afterDelete = server.LastSerial();
	ASSERT_TRUE(server.SetPresence(kCarol, GG_STATUS_AVAIL));
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_BUSY));
	EXPECT_TRUE(Eventually([&] { return RowStatus(kBob) == GG_STATUS_BUSY; }));
	for (const GGPacketRecord& packet : server.Packets(
			{ .uin = kAlice, .type = -1, .fromServer = true, .after = afterDelete })) {
		EXPECT_NE(packet.fields.uin, kCarol) << gg_describe_packet(packet);
	}
}


TEST_F(ContactListNetTest, SendToServer_TheServerKeepsTheListInBothForms)
{
	WriteProfile();
	OpenConnected();
	// An earlier copy, so that the GG 10 copy must catch up with the
	// server's version.
	ASSERT_TRUE(server.SetStoredContactList(kAlice, "Stary;;;Stary;;;1111111;\r\n"));
	uint64_t mark = server.LastSerial();

	fWindow->PostMessage(OWLT_EXPORT_LIST);
	EXPECT_TRUE(Eventually([] {
		return RecordedAlerts::Has("Export: Contact list has been sent to server");
	}));
	// The list in the file's form, in Windows-1250 ("Ł" is 0xa3).
	const std::string expected =
		"Bob;;;Bob;;;7654321;\r\n\xa3ucja;Kowalska;;\xa3ucja Kowalska;;;2222222;\r\n";
	EXPECT_EQ(server.StoredContactList(kAlice), expected);
	std::vector<GGPacketRecord> put = Sent(kGGUserlistRequest, mark);
	ASSERT_EQ(put.size(), 1u);
	EXPECT_EQ(put[0].fields.subtype, uint32_t(GG_USERLIST_PUT));
	EXPECT_EQ(put[0].fields.text, expected);
	// The GG 10 copy: the same text, taken (acknowledged) in the end.
	std::vector<GGPacketRecord> put100 = Sent(kGGUserlist100Request, mark);
	ASSERT_FALSE(put100.empty());
	EXPECT_EQ(put100.back().fields.subtype, uint32_t(GG_USERLIST100_PUT));
	EXPECT_EQ(put100.back().fields.text, expected);
	std::vector<GGPacketRecord> answers = server.Packets(
		{ .uin = kAlice, .type = kGGUserlist100Reply, .fromServer = true, .after = mark });
	ASSERT_FALSE(answers.empty());
	EXPECT_EQ(answers.back().fields.subtype, uint32_t(GG_USERLIST100_REPLY_ACK));

	// What was sent comes back as the list there is: nothing to change.
	fWindow->PostMessage(OWLT_IMPORT_LIST);
	BAlert* nothing = WaitForAlertSaying("Nothing to change");
	ASSERT_NE(nothing, nullptr);
	EXPECT_TRUE(Backups().empty());
}


TEST_F(ContactListNetTest, GetFromServer_ShowsTheChangesAndTakesThemWithABackup)
{
	WriteProfile();
	OpenConnected();
	const std::string before = ListFile();
	// Bob shown otherwise, Łucja gone, Ania new.
	const std::string stored =
		"Bob;;;Bobby;;;7654321;\r\nAnna;Nowak;;Ania;;;3333333;anna@example.com\r\n";
	ASSERT_TRUE(server.SetStoredContactList(kAlice, stored));
	ASSERT_TRUE(server.SetPresence(kDave, GG_STATUS_AVAIL));
	ASSERT_TRUE(server.SetPresence(kBob, GG_STATUS_BUSY_DESCR, "przy biurku"));
	ASSERT_TRUE(Eventually([&] { return RowStatus(kBob) == GG_STATUS_BUSY_DESCR; }));

	// Cancelled, the review changes nothing.
	fWindow->PostMessage(OWLT_IMPORT_LIST);
	ImportReview* review = WaitForWindow<ImportReview>();
	ASSERT_NE(review, nullptr);
	{
		BAutolock lock(review);
		std::string text = static_cast<BTextView*>(review->FindView("iReviewText"))->Text();
		EXPECT_NE(text.find("1 added, 1 removed, 1 changed"), std::string::npos) << text;
		EXPECT_NE(text.find("Added (1):\n    + Ania (3333333)\n"), std::string::npos) << text;
		EXPECT_NE(text.find("Removed (1):\n    \u2212 \xc5\x81ucja Kowalska (2222222)\n"),
			std::string::npos) << text;
		EXPECT_NE(text.find("Changed (1):\n    Bob (7654321) \u2192 Bobby (7654321)\n"),
			std::string::npos) << text;
		EXPECT_NE(text.find("keeps yours beside it as a dated backup"), std::string::npos) << text;
	}
	AnswerAndWait(review, "\x1b");
	ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK);
	EXPECT_EQ(ListFile(), before);
	EXPECT_TRUE(Backups().empty());
	EXPECT_EQ(Rows().size(), 2u);

	// Taken: the old list is kept beside the file, the new one written,
	// and the session watches the new contacts only.
	uint64_t mark = server.LastSerial();
	fWindow->PostMessage(OWLT_IMPORT_LIST);
	review = WaitForWindow<ImportReview>();
	ASSERT_NE(review, nullptr);
	PressButton(review, "replace button");
	BAlert* done = WaitForAlertSaying("Contact list has been imported from server");
	ASSERT_NE(done, nullptr);
	std::vector<std::pair<std::string, std::string>> backups = Backups();
	ASSERT_EQ(backups.size(), 1u);
	EXPECT_EQ(backups[0].second, before);
	{
		BAutolock lock(done);
		EXPECT_EQ(std::string(done->Text()), "Contact list has been imported from server (1 "
			"added, 1 removed, 1 changed). The list you had is kept as " + backups[0].first
			+ ".");
	}
	AnswerAndWait(done, "\n");
	EXPECT_EQ(ListFile(),
		"Bob;;;Bobby;;;7654321;\r\nAnna;Nowak;;Ania;;;3333333;anna@example.com\r\n");
	std::optional<GGPacketRecord> forgotten = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGRemoveNotify105, .after = mark }, kTimeout);
	ASSERT_TRUE(forgotten);
	EXPECT_EQ(forgotten->fields.contacts, (std::vector<uint32_t>{ kCarol }));
	std::optional<GGPacketRecord> watched = server.WaitForPacket(
		{ .uin = kAlice, .type = kGGAddNotify105, .after = mark }, kTimeout);
	ASSERT_TRUE(watched);
	EXPECT_EQ(watched->fields.contacts, (std::vector<uint32_t>{ kDave }));
	EXPECT_TRUE(Eventually([&] { return RowStatus(kDave) == GG_STATUS_AVAIL; }));
	EXPECT_EQ(Rows(), (std::vector<std::pair<uint32, std::string>>{
		{kDave, "Ania"}, {kBob, "Bobby"}}));
	// A contact that stays keeps the presence the server told (it tells it
	// only once).
	EXPECT_EQ(RowStatus(kBob), GG_STATUS_BUSY_DESCR);

	// The same list again: nothing to confirm, no backup, no rewrite.
	const std::string after = ListFile();
	auto written = std::filesystem::last_write_time(fSettings->File(kProfileName, "Userlist"));
	fWindow->PostMessage(OWLT_IMPORT_LIST);
	BAlert* nothing = WaitForAlertSaying("Nothing to change");
	ASSERT_NE(nothing, nullptr);
	EXPECT_EQ(Backups().size(), 1u);
	EXPECT_EQ(ListFile(), after);
	EXPECT_EQ(std::filesystem::last_write_time(fSettings->File(kProfileName, "Userlist")),
		written);
	for (int32 i = 0; i < be_app->CountWindows(); i++)
		EXPECT_EQ(dynamic_cast<ImportReview*>(be_app->WindowAt(i)), nullptr);
}
