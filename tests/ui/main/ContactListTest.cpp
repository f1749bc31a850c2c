// The contact list for daily use, in a real main window on the offscreen
// display: a busy list keeps the user's place (the selected contact, the
// first visible one) through its rebuilds, and the row menu acts on the row
// it was opened on.

#include "tests/ui/main/MainWindowTestSupport.h"

#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <StringView.h>
#include <ToolTipWindow.h>

#include "ui/dialogs/BuddyEdit.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace {

class ContactListTest : public MainWindowFixture {
};

// Where the user is: the selected contact (0 for none), the first visible
// one and how far its row's top is from the view's top.
struct Place {
	uint32 selected = 0;
	uint32 firstVisible = 0;
	float offset = 0;
	float scrollTop = 0;
};

Place PlaceOf(MainWindow* window)
{
	BAutolock lock(window);
	auto* list = dynamic_cast<GaduListView*>(window->FindView("iListView"));
	Place place;
	if (auto* row = static_cast<GaduListItem*>(list->ItemAt(list->CurrentSelection())))
		place.selected = row->UIN();
	BRect bounds = list->Bounds();
	place.scrollTop = bounds.top;
	int32 first = list->IndexOf(BPoint(bounds.left, bounds.top));
	if (auto* row = static_cast<GaduListItem*>(list->ItemAt(first))) {
		place.firstVisible = row->UIN();
		place.offset = list->ItemFrame(first).top - bounds.top;
	}
	return place;
}

int32 IndexOfContact(MainWindow* window, uint32 uin)
{
	BAutolock lock(window);
	auto* list = dynamic_cast<GaduListView*>(window->FindView("iListView"));
	for (int32 i = 0; i < list->CountItems(); i++) {
		if (static_cast<GaduListItem*>(list->ItemAt(i))->UIN() == uin)
			return i;
	}
	return -1;
}

std::vector<ContactEntry> ManyContacts(int count)
{
	static std::vector<std::string> names;
	names.clear();
	names.reserve(size_t(count));
	std::vector<ContactEntry> contacts;
	for (int i = 0; i < count; i++) {
		char name[16];
		snprintf(name, sizeof(name), "k%04d", i);
		names.emplace_back(name);
	}
	for (int i = 0; i < count; i++) {
		contacts.push_back({uint32(10000 + i), names[size_t(i)].c_str(),
			i % 2 == 0 ? GG_STATUS_AVAIL : GG_STATUS_NOT_AVAIL});
	}
	return contacts;
}

}  // namespace

TEST_F(ContactListTest, Rebuilds_KeepTheSelectedContactAndTheFirstVisibleOneInPlace)
{
	std::vector<ContactEntry> contacts = ManyContacts(400);
	WriteProfile(contacts, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);

	// k0200 and k0210 are available (first group), with many rows of both
	// groups before them that come and go; they keep their own statuses.
	const uint32 kFirst = 10200;
	const uint32 kSelected = 10210;
	{
		BAutolock lock(window);
		GaduListView* list = ListView(window);
		int32 first = -1;
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* row = static_cast<GaduListItem*>(list->ItemAt(i));
			if (row->UIN() == kFirst)
				first = i;
			if (row->UIN() == kSelected)
				list->Select(i);
		}
		ASSERT_GE(first, 0);
		list->MakeFocus(true);
		// A row cut at the top: the offset counts too.
		list->ScrollTo(BPoint(0, list->ItemFrame(first).top + 12));
	}
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	const Place start = PlaceOf(window);
	ASSERT_EQ(start.selected, kSelected);
	ASSERT_EQ(start.firstVisible, kFirst);
	ASSERT_EQ(start.offset, -12.0f);

	std::mt19937 random(24);
	std::uniform_int_distribution<int> pick(0, int(contacts.size()) - 1);
	const int kStatuses[] = {GG_STATUS_AVAIL, GG_STATUS_NOT_AVAIL, GG_STATUS_BUSY_DESCR,
		GG_STATUS_NOT_AVAIL_DESCR, GG_STATUS_INVISIBLE};
	std::uniform_int_distribution<int> status(0, int(std::size(kStatuses)) - 1);
	int32 firstIndexAtStart = IndexOfContact(window, kFirst);
	bool moved = false;
	for (int round = 0; round < 100; round++) {
		SCOPED_TRACE(round);
		for (int change = 0; change < 10; change++) {
			ContactEntry& entry = contacts[size_t(pick(random))];
			if (entry.uin == kFirst || entry.uin == kSelected)
				continue;
			entry.status = kStatuses[status(random)];
			entry.description = entry.status == GG_STATUS_BUSY_DESCR ? "opis" : "";
		}
		SetStatuses(window, contacts, GG_STATUS_AVAIL);
		Place place = PlaceOf(window);
		ASSERT_EQ(place.selected, kSelected);
		ASSERT_EQ(place.firstVisible, kFirst);
		ASSERT_EQ(place.offset, start.offset);
		moved = moved || IndexOfContact(window, kFirst) != firstIndexAtStart;
	}
	// The rows before them changed in number: the list did move under the
	// view, and the view followed.
	EXPECT_TRUE(moved);

	// Keyboard navigation goes on from the kept selection.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(IndexOfContact(window, PlaceOf(window).selected),
		IndexOfContact(window, kSelected) + 1);
}

TEST_F(ContactListTest, Rebuilds_WithTheContactsGoneKeepTheViewAndDropTheSelection)
{
	std::vector<ContactEntry> contacts = ManyContacts(200);
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	float top = 0;
	{
		BAutolock lock(window);
		GaduListView* list = ListView(window);
		list->Select(60);
		list->ScrollTo(BPoint(0, 50 * GaduListItem::kRowHeight + 5));
		top = list->Bounds().top;
	}
	Place before = PlaceOf(window);
	{
		Userlist* userlist = window->GetProfile()->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		userlist->Remove(userlist->Find(before.selected));
		userlist->Remove(userlist->Find(before.firstVisible));
	}
	window->PostMessage(UPDATE_LIST);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	Place after = PlaceOf(window);
	EXPECT_EQ(after.selected, 0u);
	EXPECT_EQ(after.scrollTop, top);
	EXPECT_NE(after.firstVisible, before.firstVisible);

	// A list that shrank below the view's place shows its end.
	{
		Userlist* userlist = window->GetProfile()->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		for (int i = 20; i < 200; i++)
			userlist->Remove(userlist->Find(uint32(10000 + i)));
	}
	window->PostMessage(UPDATE_LIST);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	BAutolock lock(window);
	GaduListView* list = ListView(window);
	ASSERT_EQ(list->CountItems(), 20);
	// As far down as the scroll bar goes, the last row in view.
	float lowest = 0;
	float highest = 0;
	list->ScrollBar(B_VERTICAL)->GetRange(&lowest, &highest);
	EXPECT_GT(highest, 0);
	EXPECT_EQ(list->Bounds().top, highest);
	EXPECT_EQ(list->IndexOf(BPoint(0, list->Bounds().bottom)), 19);
}

TEST_F(ContactListTest, RowMenu_EditsTheRowItWasOpenedOnThroughARebuild)
{
	std::vector<ContactEntry> contacts = ManyContacts(40);
	WriteProfile(contacts, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	BRect third;
	uint32 clicked = 0;
	std::string name;
	{
		BAutolock lock(window);
		third = RowFrame(window, 2);
		clicked = static_cast<GaduListItem*>(ListView(window)->ItemAt(2))->UIN();
		name = static_cast<GaduListItem*>(ListView(window)->ItemAt(2))->Display();
	}
	StderrCapture capture;
	BPoint where(third.left + 40, third.top + 15);
	ASSERT_EQ(WindowTesting::MouseMove(window, where), B_OK);
	ASSERT_EQ(WindowTesting::MouseDown(window, where, B_SECONDARY_MOUSE_BUTTON), B_OK);
	// The row's menu is named after its contact.
	BMenu* menu = nullptr;
	BWindow* menuWindow = MenuTesting::WaitForMenuWindow(name.c_str(), &menu);
	ASSERT_NE(menuWindow, nullptr);
	ASSERT_EQ(WindowTesting::MouseUp(window, where, B_SECONDARY_MOUSE_BUTTON), B_OK);

	// While the menu is open, the clicked contact and the ones before it
	// change: its row moves to the other group and rows shift under the
	// pointer.
	for (ContactEntry& entry : contacts) {
		if (entry.uin <= clicked)
			entry.status = GG_STATUS_NOT_AVAIL;
	}
	{
		Userlist* userlist = window->GetProfile()->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		for (const ContactEntry& entry : contacts)
			userlist->Find(entry.uin)->SetStatus(entry.status);
	}
	window->PostMessage(UPDATE_LIST);
	ASSERT_TRUE(capture.WaitFor("MainWindow::MessageReceived( UPDATE_LIST )\n"));
	ASSERT_NE(IndexOfContact(window, clicked), 2);

	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(menuWindow, "\n"), B_OK);
	ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
	std::string edited = "MainWindow::EditContact( " + std::to_string(clicked) + " )\n";
	EXPECT_TRUE(capture.WaitFor(edited));
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(capture.Count("MainWindow::EditContact("), 1);
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		BWindow* editor = dynamic_cast<BuddyEdit*>(be_app->WindowAt(i));
		if (editor != nullptr && editor->Lock())
			editor->Quit();
	}
}

// --- Order ------------------------------------------------------------------------------

// Rows are kept from one rebuild to the next and only the changed ones are
// placed again: each change must still land where a whole sort puts it.
TEST_F(ContactListTest, Rebuilds_PutRenamedAddedRemovedAndMovedContactsInTheirPlace)
{
	std::vector<ContactEntry> contacts = {
		{2001, "Adam", GG_STATUS_AVAIL},
		{2002, "Ewa", GG_STATUS_AVAIL},
		{2003, "Marek", GG_STATUS_NOT_AVAIL},
		{2004, "Zofia", GG_STATUS_AVAIL},
		{2005, "Olek", GG_STATUS_NOT_AVAIL},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	ASSERT_EQ(Names(window),
		(std::vector<std::string>{"Adam", "Ewa", "Zofia", "Marek", "Olek"}));
	const void* zofiaRow = nullptr;
	{
		BAutolock lock(window);
		zofiaRow = ListView(window)->ItemAt(2);
	}

	{
		Userlist* userlist = window->GetProfile()->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		// Renamed past the others, gone, new, and one that comes online.
		userlist->Find(2001)->SetDisplay("\xc5\xbbaneta");
		userlist->Remove(userlist->Find(2002));
		userlist->Add(2006, "", "", "", "Bartek", "", "");
		userlist->Find(2006)->SetStatus(GG_STATUS_BUSY);
		userlist->Find(2005)->SetStatus(GG_STATUS_AVAIL);
	}
	window->PostMessage(UPDATE_LIST);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_EQ(Names(window),
		(std::vector<std::string>{"Bartek", "Olek", "Zofia", "\xc5\xbbaneta", "Marek"}));
	BAutolock lock(window);
	// An unchanged contact keeps its row.
	EXPECT_EQ(ListView(window)->ItemAt(2), zofiaRow);
}


TEST_F(ContactListTest, Names_SortInPolishOrderWithNumbersAsNumbers)
{
	// Bytes would put "Łucja" after "Zofia"; text would put 1037 before 281.
	const std::vector<ContactEntry> contacts = {
		{2001, "Zofia", GG_STATUS_AVAIL},
		{2002, "\xc5\x81ucja", GG_STATUS_AVAIL},
		{2003, "Lucyna", GG_STATUS_AVAIL},
		{2004, "1037", GG_STATUS_AVAIL},
		{2005, "1793", GG_STATUS_AVAIL},
		{2006, "281", GG_STATUS_AVAIL},
		{2007, "Anna 10", GG_STATUS_AVAIL},
		{2008, "anna 2", GG_STATUS_AVAIL},
		{2009, "\xc5\xbb" "aneta", GG_STATUS_AVAIL},
		{2010, "zenon", GG_STATUS_AVAIL},
		{2011, "Marek", GG_STATUS_NOT_AVAIL},
		{2012, "\xc4\x86ma", GG_STATUS_NOT_AVAIL},
		{2013, "Cezary", GG_STATUS_NOT_AVAIL},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	EXPECT_EQ(Names(window), (std::vector<std::string>{"281", "1037", "1793", "anna 2",
		"Anna 10", "Lucyna", "\xc5\x81ucja", "zenon", "Zofia", "\xc5\xbb" "aneta",
		"Cezary", "\xc4\x86ma", "Marek"}));
}

TEST_F(ContactListTest, SessionEnd_RegroupsEveryContactAsNotAvailable)
{
	const std::vector<ContactEntry> contacts = {
		{2001, "bob", GG_STATUS_AVAIL},
		{2002, "Alice", GG_STATUS_BUSY_DESCR, "w pracy"},
		{2003, "carl", GG_STATUS_NOT_AVAIL},
		{2004, "Adam", GG_STATUS_NOT_AVAIL},
	};
	WriteProfile(contacts, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	ASSERT_EQ(Names(window),
		(std::vector<std::string>{"Alice", "bob", "me", "Adam", "carl"}));
	// Offline, nobody is known to be there: one block in name order, the
	// stored statuses kept for the next login.
	for (int ownStatus : {GG_STATUS_NOT_AVAIL, GG_STATUS_NOT_AVAIL_DESCR}) {
		SCOPED_TRACE(ownStatus);
		SetStatuses(window, contacts, ownStatus, "zaraz wracam");
		EXPECT_EQ(Names(window),
			(std::vector<std::string>{"Adam", "Alice", "bob", "carl", "me"}));
	}
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	EXPECT_EQ(Names(window),
		(std::vector<std::string>{"Alice", "bob", "me", "Adam", "carl"}));
}

// --- Every status in full -----------------------------------------------------------------

TEST_F(ContactListTest, OwnStatus_ShowsEveryLabelWholeAtTheDefaultWidth)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	BAutolock lock(window);
	auto* field = dynamic_cast<BMenuField*>(window->FindView("iStatus"));
	ASSERT_NE(field, nullptr);
	BMenu* menu = field->Menu();
	ASSERT_EQ(menu->CountItems(), 5);
	// The bar shows the marked label after its margin and before the
	// pop-up arrow (6 and 18 pixels), cut with an ellipsis when it is
	// wider.
	BMenuBar* bar = field->MenuBar();
	BFont font;
	bar->GetFont(&font);
	float room = bar->Bounds().Width() - 6 - 18;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BString label(menu->ItemAt(i)->Label());
		SCOPED_TRACE(label.String());
		BString shown(label);
		font.TruncateString(&shown, B_TRUNCATE_END, room);
		EXPECT_EQ(shown, label);
	}
}

// --- The window's frame --------------------------------------------------------------------

namespace {

// The frame the profile on disk holds.
BRect StoredFrame()
{
	Profile profile;
	BString name(kProfileName);
	profile.Load(&name);
	return profile.GetRect();
}

bool WaitForStoredFrame(BRect frame)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (StoredFrame() != frame) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

}  // namespace

TEST_F(ContactListTest, Frame_IsStoredWhenMovedOrResizedWithoutAWriteForEveryStep)
{
	WriteProfile({}, GG_STATUS_NOT_AVAIL, BRect(100, 100, 350, 400));
	MainWindow* window = OpenWindow();
	StderrCapture capture;
	// A drag: many small steps.
	const int kSteps = 40;
	for (int i = 1; i <= kSteps; i++)
		ASSERT_EQ(WindowTesting::UserMove(window, BPoint(100 + 3 * i, 100 + 2 * i)), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_TRUE(WaitForStoredFrame(BRect(220, 180, 470, 480)));
	for (int i = 1; i <= kSteps; i++)
		ASSERT_EQ(WindowTesting::UserResize(window, 250 + 2 * i, 300 + 3 * i), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	EXPECT_TRUE(WaitForStoredFrame(BRect(220, 180, 550, 600)));
	// Far fewer writes than steps.
	EXPECT_LE(capture.Count("Profile::Save()\n"), kSteps / 4);

	// Reopened, the window is where it was left.
	ASSERT_TRUE(window->Lock());
	window->Quit();
	fWindows.clear();
	window = OpenWindow(kProfileName, false);
	EXPECT_EQ(window->Frame(), BRect(220, 180, 550, 600));
}

TEST_F(ContactListTest, Frame_IsStoredOnEveryWayOut)
{
	struct Case {
		const char* name;
		std::function<void(MainWindow*)> leave;
	};
	const Case cases[] = {
		{"close box", [](MainWindow* window) {
			ASSERT_EQ(WindowTesting::PressCloseBox(window), B_OK);
			ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		}},
		{"closed for good", [](MainWindow* window) {
			window->PostMessage(CLOSE_MAIN_WINDOW);
			ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		}},
		{"window ended", [](MainWindow* window) {
			ASSERT_TRUE(window->Lock());
			window->Quit();
		}},
	};
	int offset = 0;
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		WriteProfile({}, GG_STATUS_NOT_AVAIL, BRect(100, 100, 350, 400));
		MainWindow* window = OpenWindow();
		offset += 10;
		// Left at once, before any delayed store.
		BRect frame;
		{
			BAutolock lock(window);
			window->MoveTo(300 + offset, 200);
			window->ResizeTo(300, 350);
			frame = window->Frame();
		}
		test.leave(window);
		EXPECT_EQ(StoredFrame(), frame);
		if (std::string(test.name) != "window ended") {
			ASSERT_TRUE(window->Lock());
			window->Quit();
		}
		fWindows.clear();
	}
}

// --- Find ------------------------------------------------------------------------------------

TEST_F(ContactListTest, Typing_FiltersByNameNickOrNumberWithOrWithoutMarks)
{
	std::vector<ContactEntry> contacts = {
		{2001, "\xc5\x81ukasz", GG_STATUS_AVAIL},
		{2002, "Lukas", GG_STATUS_NOT_AVAIL},
		{2003, "Marek", GG_STATUS_AVAIL},
		{2004, "Ola", GG_STATUS_AVAIL},
		{2005, "Jan Kowalski", GG_STATUS_NOT_AVAIL},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	{
		// Marek's nick holds the letters too.
		Userlist* userlist = window->GetProfile()->GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		userlist->Find(2003)->SetNick("Bartłuk");
	}
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	const std::vector<std::string> all = {"\xc5\x81ukasz", "Marek", "Ola", "Jan Kowalski",
		"Lukas"};
	ASSERT_EQ(Names(window), all);
	{
		BAutolock lock(window);
		ListView(window)->MakeFocus(true);
	}
	auto type = [&](const char* key) {
		ASSERT_EQ(WindowTesting::TypeKey(window, key), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	};
	struct Step {
		const char* key;
		std::vector<std::string> shown;
	};
	const Step steps[] = {
		{"\xc5\x82", {"\xc5\x81ukasz", "Marek", "Ola", "Jan Kowalski", "Lukas"}},
		{"u", {"\xc5\x81ukasz", "Marek", "Lukas"}},
		{"k", {"\xc5\x81ukasz", "Marek", "Lukas"}},
		{"a", {"\xc5\x81ukasz", "Lukas"}},
		{"\x08", {"\xc5\x81ukasz", "Marek", "Lukas"}},
		{"\x1b", all},
		// Numbers, and letters without their marks.
		{"0", all},
		{"0", all},
		{"4", {"Ola"}},
		{"\x1b", all},
		{"l", all},
		{"u", {"\xc5\x81ukasz", "Marek", "Lukas"}},
		{"k", {"\xc5\x81ukasz", "Marek", "Lukas"}},
		{"z", {}},
		{"\x1b", all},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.key);
		type(step.key);
		EXPECT_EQ(Names(window), step.shown);
	}

	// A presence change while filtered keeps the filter.
	type("m");
	contacts[2].status = GG_STATUS_NOT_AVAIL;
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	EXPECT_EQ(Names(window), std::vector<std::string>{"Marek"});
	type("\x1b");
	EXPECT_EQ(Names(window).size(), all.size());
	BAutolock lock(window);
	EXPECT_STREQ(window->Title(), kProfileName);
}

// --- Offline contacts shown or hidden --------------------------------------------------

namespace {

BMenuItem* ShowOfflineItem(MainWindow* window)
{
	auto* bar = dynamic_cast<BMenuBar*>(window->FindView("menu bar"));
	return bar != nullptr ? bar->SubmenuAt(0)->FindItem("Show offline contacts") : nullptr;
}

bool StoredShowOffline()
{
	Profile profile;
	BString name(kProfileName);
	profile.Load(&name);
	return profile.GetShowOffline();
}

}  // namespace

TEST_F(ContactListTest, ShowOffline_TheMenuHidesAndShowsThemAndTheProfileKeepsTheChoice)
{
	std::vector<ContactEntry> contacts = {
		{2001, "Ala", GG_STATUS_AVAIL},
		{2002, "Bolek", GG_STATUS_NOT_AVAIL},
		{2003, "Celina", GG_STATUS_BUSY_DESCR, "zaraz"},
		{2004, "Darek", GG_STATUS_NOT_AVAIL_DESCR, "jutro"},
	};
	WriteProfile(contacts, GG_STATUS_NOT_AVAIL, BRect(0, 0, -1, -1), kProfileName, true);
	ASSERT_TRUE(StoredShowOffline());
	MainWindow* window = OpenWindow();
	// Invisible, the user's own row is in the second group: it stays.
	SetStatuses(window, contacts, GG_STATUS_INVISIBLE);
	const std::vector<std::string> everyone = {"Ala", "Celina", "Bolek", "Darek", "me"};
	ASSERT_EQ(Names(window), everyone);

	auto choose = [&] {
		ASSERT_TRUE(window->Lock());
		BMenuItem* item = ShowOfflineItem(window);
		ASSERT_NE(item, nullptr);
		item->Invoke();
		window->Unlock();
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	};
	auto marked = [&] {
		BAutolock lock(window);
		return ShowOfflineItem(window)->IsMarked();
	};
	EXPECT_TRUE(marked());

	choose();
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Ala", "Celina", "me"}));
	EXPECT_FALSE(marked());
	// Written at once.
	EXPECT_FALSE(StoredShowOffline());

	// Rebuilds keep to it: Bolek comes, Ala goes.
	contacts[0].status = GG_STATUS_NOT_AVAIL;
	contacts[1].status = GG_STATUS_AVAIL;
	SetStatuses(window, contacts, GG_STATUS_INVISIBLE);
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Bolek", "Celina", "me"}));

	// The next window of this profile starts with the offline ones hidden.
	ASSERT_TRUE(window->Lock());
	window->Quit();
	fWindows.clear();
	window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_INVISIBLE);
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Bolek", "Celina", "me"}));
	EXPECT_FALSE(marked());

	choose();
	EXPECT_EQ(Names(window), (std::vector<std::string>{"Bolek", "Celina", "Ala", "Darek", "me"}));
	EXPECT_TRUE(marked());
	EXPECT_TRUE(StoredShowOffline());
}

// --- Every status in full -------------------------------------------------------------

namespace {

BPrivate::ToolTipWindow* ShownToolTip()
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		auto* tip = dynamic_cast<BPrivate::ToolTipWindow*>(be_app->WindowAt(i));
		if (tip != nullptr && tip->Lock()) {
			bool shown = !tip->IsHidden();
			tip->Unlock();
			if (shown)
				return tip;
		}
	}
	return nullptr;
}

// The text of the tooltip on the screen ("" for none) once `wanted` holds
// for it, or after five seconds.
std::string WaitForToolTip(const std::function<bool(const std::string&)>& wanted)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	std::string text;
	do {
		text.clear();
		if (BPrivate::ToolTipWindow* tip = ShownToolTip()) {
			BAutolock lock(tip);
			text = tip->Text();
		}
		if (wanted(text))
			return text;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	} while (std::chrono::steady_clock::now() < deadline);
	return text;
}

// Whether anything but `background` is drawn inside `area`.
bool HasInk(const std::unique_ptr<BBitmap>& capture, BRect area, rgb_color background)
{
	for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
		for (int32 x = int32(area.left); x <= int32(area.right); x++) {
			if (!ColorNear(WindowTesting::PixelAt(capture.get(), x, y), background, 8))
				return true;
		}
	}
	return false;
}

}  // namespace

TEST_F(ContactListTest, LongDescription_EndsInAnEllipsisAndShowsWholeInATooltip)
{
	const char* longText = "Na urlopie do ko\xb3" "ca miesi\xb9" "ca, pisz\xb9" "c ksi\xb9\xbf" "k\xea";
	const std::string longUTF8 = "Na urlopie do ko\xc5\x82" "ca miesi\xc4\x85" "ca, pisz\xc4\x85"
		"c ksi\xc4\x85\xc5\xbc" "k\xc4\x99";
	std::vector<ContactEntry> contacts = {
		{2001, "Ala", GG_STATUS_AVAIL_DESCR, longText},
		{2002, "Bolek", GG_STATUS_AVAIL_DESCR, "kawa"},
	};
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	BRect longRow;
	BRect shortRow;
	{
		BAutolock lock(window);
		longRow = RowFrame(window, 0);
		shortRow = RowFrame(window, 1);
	}

	// Drawn cut: its ink stops before the row's end.
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	BRect descriptionLine(longRow.left + 23, longRow.top + 20, longRow.right, longRow.top + 31);
	BRect end(longRow.right - 2, descriptionLine.top, longRow.right, descriptionLine.bottom);
	EXPECT_FALSE(HasInk(capture, end, make_color(255, 255, 255)));
	EXPECT_TRUE(HasInk(capture, BRect(longRow.right - 40, descriptionLine.top,
		longRow.right - 3, descriptionLine.bottom), make_color(255, 255, 255)))
		<< "the text stops short: not cut";

	// Resting on it shows the whole name and description near the pointer.
	BPoint onLong(longRow.left + 60, longRow.top + 20);
	ASSERT_EQ(WindowTesting::MouseMove(window, onLong), B_OK);
	const std::string whole = "Ala\n" + longUTF8;
	EXPECT_EQ(WaitForToolTip([&](const std::string& text) { return text == whole; }), whole);
	if (BPrivate::ToolTipWindow* tip = ShownToolTip()) {
		BAutolock lock(tip);
		BPoint pointer = window->ConvertToScreen(onLong);
		EXPECT_NEAR(tip->Frame().top, pointer.y + 20, 2);
		EXPECT_NEAR(tip->Frame().left, pointer.x, 2);
	}

	// A row that fits has none; a key or a press hides the tooltip.
	ASSERT_EQ(WindowTesting::MouseMove(window, BPoint(shortRow.left + 60, shortRow.top + 20)),
		B_OK);
	EXPECT_EQ(WaitForToolTip([](const std::string& text) { return text.empty(); }), "");
	ASSERT_EQ(WindowTesting::MouseMove(window, onLong), B_OK);
	ASSERT_EQ(WaitForToolTip([&](const std::string& text) { return text == whole; }), whole);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1f"), B_OK);
	EXPECT_EQ(WaitForToolTip([](const std::string& text) { return text.empty(); }), "");
}

TEST_F(ContactListTest, OwnDescription_IsShownUnderTheStatusFieldCutWithItsWholeTextAsTooltip)
{
	WriteProfile({});
	MainWindow* window = OpenWindow();
	auto show = [&](int status, const char* description) {
		window->GetNetwork()->SetStatus(status);
		window->GetNetwork()->SetDescription(new BString(description));
		window->PostMessage(UPDATE_STATUS);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	};
	auto label = [&] {
		return dynamic_cast<BStringView*>(window->FindView("iOwnDescription"));
	};
	const std::string longText = "Jestem na spotkaniu do pi\xc4\x85tku, potem wracam do pracy";
	show(GG_STATUS_BUSY_DESCR, longText.c_str());
	{
		BAutolock lock(window);
		ASSERT_NE(label(), nullptr);
		EXPECT_EQ(std::string(label()->Text()), longText);
		EXPECT_TRUE(label()->IsTruncated());
		BString tip;
		EXPECT_TRUE(label()->GetToolTipAt(BPoint(5, 5), &tip));
		EXPECT_EQ(std::string(tip.String()), longText);
	}
	// As the user meets it: resting on the line shows it whole.
	BPoint onLabel;
	{
		BAutolock lock(window);
		BStringView* view = label();
		onLabel = window->ConvertFromScreen(view->ConvertToScreen(BPoint(20, 6)));
	}
	ASSERT_EQ(WindowTesting::MouseMove(window, onLabel), B_OK);
	EXPECT_EQ(WaitForToolTip([&](const std::string& text) { return text == longText; }),
		longText);

	show(GG_STATUS_AVAIL_DESCR, "kawa");
	{
		BAutolock lock(window);
		EXPECT_STREQ(label()->Text(), "kawa");
		EXPECT_FALSE(label()->IsTruncated());
		BString tip;
		EXPECT_FALSE(label()->GetToolTipAt(BPoint(5, 5), &tip));
	}
	show(GG_STATUS_AVAIL, "");
	BAutolock lock(window);
	EXPECT_STREQ(label()->Text(), "");
}

// A list the user has not scrolled shows its top through a rebuild: when
// the session starts and the contacts who are there move up into the
// first group, the view shows them, not the row that happened to be first.
TEST_F(ContactListTest, Rebuilds_AViewAtItsTopStaysAtTheTop)
{
	std::vector<ContactEntry> contacts = ManyContacts(60);
	WriteProfile(contacts);
	MainWindow* window = OpenWindow();
	// Offline: everyone in one group, k0000 first.
	SetStatuses(window, contacts, GG_STATUS_NOT_AVAIL);
	ASSERT_EQ(PlaceOf(window).scrollTop, 0);
	// Online, the available ones (every other one) come first.
	for (ContactEntry& entry : contacts)
		entry.status = (entry.uin - 10000) % 2 == 1 ? GG_STATUS_AVAIL : GG_STATUS_NOT_AVAIL;
	SetStatuses(window, contacts, GG_STATUS_AVAIL);
	Place place = PlaceOf(window);
	EXPECT_EQ(place.scrollTop, 0);
	EXPECT_EQ(place.firstVisible, 10001u);
}
