// The contact editor on the offscreen display with a real contact list:
// its title and fields, OK writing all six fields (and the main window
// told UPDATE_LIST), Cancel and the close box writing nothing, ";" kept
// out of the fields, and nothing written once the main window is gone.

#include "ui/dialogs/BuddyEdit.h"

#include "catalogue/Messages.h"
#include "model/Person.h"
#include "model/Userlist.h"

#include "tests/ui/dialogs/DialogTestSupport.h"

#include <Autolock.h>
#include <DisplayServer.h>
#include <Button.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A main window that records the codes it is sent.
class RecordingWindow : public BWindow {
public:
	RecordingWindow() : BWindow(BRect(50, 50, 300, 350), "main", B_TITLED_WINDOW, 0) {}

	// Runs on the window's own thread while the test waits on another, so the codes are kept in a
	// Watched value. They stay in order of arrival, which the OK test compares.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == UPDATE_LIST || message->what == PROFILE_CHANGED) {
			// The list is rebuilt under its lock, as the main window does.
			fCodes.Update([&](std::vector<uint32>& codes) { codes.push_back(message->what); });
			return;
		}
		BWindow::MessageReceived(message);
	}

	testing_support::Watched<std::vector<uint32>> fCodes;
};

// This order is shared by Field, TypeInto, Record and the arrays in the tests: index 3, for
// example, is the display name everywhere.
const char* const kFieldNames[6] = {"iNameControl", "iSurnameControl", "iNickControl",
	"iDisplayControl", "iMobileControl", "iEmailControl"};

// Gives each test a running application, a list with one contact and a main window; the test calls
// Open itself, so it can change the contact first. Tests set fEditor to null once the editor has
// gone.
class BuddyEditTest : public testing::Test {
protected:
	void SetUp() override
	{
		fApplication.Start();
		fList.Add(123, "Jan", "Kowalski", "janek", "Friend", "600100200", "jan@example.org");
		fPerson = fList.Find(123);
		ASSERT_NE(fPerson, nullptr);
		fMain = new RecordingWindow();
		fMainMessenger = BMessenger(fMain);
		fMain->Show();
		ASSERT_EQ(WindowTesting::WaitForIdle(fMain), B_OK);
	}

	void TearDown() override
	{
		// Only a test that stopped early, or left its editor open, gets here with a live editor.
		// LockTarget fails if the window has closed meanwhile, so the stale pointer is not used.
		if (fEditor != nullptr && fMessenger.LockTarget())
			fEditor->Quit();
		// This goes through the pointer itself, so fMain must point to a live window here, even
		// after a test that quit the first one.
		if (fMain->Lock())
			fMain->Quit();
		fApplication.Stop();
	}

	void Open()
	{
		fEditor = new BuddyEdit(fMain, BRect(50, 50, 300, 250), fPerson, &fList);
		// Taken before Show, while the pointer is certainly valid; later it can be asked about a
		// window that has deleted itself.
		fMessenger = BMessenger(fEditor);
		fEditor->Show();
		Idle();
	}

	void Idle() { ASSERT_EQ(WindowTesting::WaitForIdle(fEditor), B_OK); }

	// The lock is released on return, so callers that read the field without holding it rely on
	// the editor being idle. Calling this with the lock already held is fine, because a window's
	// lock is recursive.
	BTextControl* Field(int32 index)
	{
		BAutolock lock(fEditor);
		return dynamic_cast<BTextControl*>(fEditor->FindView(kFieldNames[index]));
	}

	void TypeInto(int32 index, const char* text)
	{
		{
			BAutolock lock(fEditor);
			BTextControl* control = dynamic_cast<BTextControl*>(
				fEditor->FindView(kFieldNames[index]));
			ASSERT_NE(control, nullptr);
			control->MakeFocus(true);
			// With everything selected, the first typed letter replaces the old text. An empty
			// string types nothing and would leave the old text in place.
			control->TextView()->SelectAll();
		}
		ASSERT_EQ(WindowTesting::TypeText(fEditor, text), B_OK);
		Idle();
	}

	// Does not wait for idle after the click, since either button closes the window; callers use
	// WaitUntilGone instead.
	void Press(const char* button)
	{
		BPoint where;
		{
			BAutolock lock(fEditor);
			BView* view = fEditor->FindView(button);
			ASSERT_NE(view, nullptr);
			where = CentreOf(WindowFrameOf(view));
		}
		ASSERT_EQ(WindowTesting::Click(fEditor, where), B_OK);
	}

	std::vector<std::string> Record()
	{
		// OK writes the record from another thread, so it is read under the list's lock.
		BAutolock lock(fList.ContactListLock());
		return {fPerson->GetName(), fPerson->GetSurname(), fPerson->GetNick(),
			fPerson->GetDisplay(), fPerson->GetMobile(), fPerson->GetEmail()};
	}

	RecordingApplication fApplication;
	Userlist fList;
	Person* fPerson = nullptr;
	RecordingWindow* fMain = nullptr;
	BMessenger fMainMessenger;
	BuddyEdit* fEditor = nullptr;
	BMessenger fMessenger;
};

}  // namespace

TEST_F(BuddyEditTest, Open_TitleFieldsAndButtons)
{
	Open();
	BAutolock lock(fEditor);
	EXPECT_STREQ(fEditor->Title(), "Edycja Friend (123)");
	EXPECT_EQ(fEditor->Bounds(), BRect(0, 0, 250, 200));
	const char* labels[6] = {"Name:", "Surname:", "Nickname:", "Display as:", "Mobile:",
		"Email:"};
	const char* texts[6] = {"Jan", "Kowalski", "janek", "Friend", "600100200",
		"jan@example.org"};
	for (int32 i = 0; i < 6; i++) {
		BTextControl* field = Field(i);
		ASSERT_NE(field, nullptr) << kFieldNames[i];
		EXPECT_STREQ(field->Label(), labels[i]);
		EXPECT_STREQ(field->Text(), texts[i]);
		// Rows are 25 apart: the first field starts at y = 10, the last at 10 + 25 * 5 = 135,
		// above the buttons at 170.
		EXPECT_EQ(field->Frame().LeftTop(), BPoint(5, 10 + 25 * i));
		EXPECT_EQ(field->Frame().right, 245);
		EXPECT_EQ(field->Divider(), 75);
	}
	BButton* ok = dynamic_cast<BButton*>(fEditor->FindView("ok button"));
	BButton* cancel = dynamic_cast<BButton*>(fEditor->FindView("cancel button"));
	ASSERT_NE(ok, nullptr);
	ASSERT_NE(cancel, nullptr);
	EXPECT_STREQ(ok->Label(), "OK");
	EXPECT_STREQ(cancel->Label(), "Cancel");
	EXPECT_EQ(ok->Frame().LeftTop(), BPoint(110, 170));
	EXPECT_EQ(ok->Frame().right, 175);
	EXPECT_EQ(cancel->Frame().LeftTop(), BPoint(185, 170));
	EXPECT_EQ(cancel->Frame().right, 245);
	EXPECT_EQ(fEditor->DefaultButton(), ok);
}

TEST_F(BuddyEditTest, Open_EmptyDisplayNameLeavesItOutOfTheTitle)
{
	// Set before Open because the title is checked as the editor was built. Both spaces around the
	// missing name remain in it.
	fPerson->SetDisplay("");
	Open();
	BAutolock lock(fEditor);
	EXPECT_STREQ(fEditor->Title(), "Edycja  (123)");
}

TEST_F(BuddyEditTest, Ok_WritesAllSixFieldsAndAsksForARefresh)
{
	Open();
	const char* typed[6] = {"Anna", "Nowak", "", "Ania", "+48 500", "anna@example.org"};
	for (int32 i = 0; i < 6; i++) {
		// TypeInto cannot empty a field, so the nickname is cleared through its text view.
		if (typed[i][0] == '\0') {
			BAutolock lock(fEditor);
			Field(i)->MakeFocus(true);
			Field(i)->TextView()->SelectAll();
			Field(i)->TextView()->Clear();
		} else
			TypeInto(i, typed[i]);
	}
	Idle();
	EXPECT_EQ(Record()[0], "Jan");   // nothing is written before OK
	Press("ok button");
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fEditor = nullptr;
	EXPECT_EQ(Record(), (std::vector<std::string>{"Anna", "Nowak", "", "Ania", "+48 500",
		"anna@example.org"}));
	// The list shows the change and the profile is written at once.
	EXPECT_TRUE(fMain->fCodes.WaitFor([](const std::vector<uint32>& codes) {
		// Comparing the whole vector checks the order too, and that neither code came twice before
		// the match.
		return codes == std::vector<uint32>{UPDATE_LIST, PROFILE_CHANGED};
	}));
	EXPECT_EQ(fPerson->GetUIN(), 123u);
}

TEST_F(BuddyEditTest, CancelAndCloseBox_WriteNothingAndSendNothing)
{
	for (bool closeBox : {false, true}) {
		Open();
		TypeInto(3, "Changed");
		if (closeBox)
			ASSERT_EQ(WindowTesting::PressCloseBox(fEditor), B_OK);
		else
			Press("cancel button");
		ASSERT_TRUE(WaitUntilGone(fMessenger));
		fEditor = nullptr;
		EXPECT_EQ(Record()[3], "Friend");
	}
	// Lets the main window work through its queue first; otherwise a message still waiting there
	// would be missed by the check for none.
	ASSERT_EQ(WindowTesting::WaitForIdle(fMain), B_OK);
	EXPECT_TRUE(fMain->fCodes.Get().empty());
}

TEST_F(BuddyEditTest, Semicolons_NeverReachTheRecord)
{
	Open();
	// Typed: refused.
	TypeInto(0, "a;b");
	EXPECT_STREQ(Field(0)->Text(), "ab");
	// Pasted (with the keyboard, over the selected text): replaced at once.
	DisplayServer::SetClipboardText("x;y\nz", 5);
	// Makes sure the display has the new clipboard text before the paste key is sent.
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	{
		BAutolock lock(fEditor);
		Field(1)->MakeFocus(true);
		Field(1)->TextView()->SelectAll();
	}
	ASSERT_EQ(WindowTesting::TypeKey(fEditor, "v", B_COMMAND_KEY), B_OK);
	Idle();
	// Pasting "x;y", a line break and "z" turns the semicolon into a comma and the break into a
	// space, whereas a typed semicolon is simply dropped.
	EXPECT_STREQ(Field(1)->Text(), "x,y z");
	Press("ok button");
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fEditor = nullptr;
	EXPECT_EQ(Record()[0], "ab");
	EXPECT_EQ(Record()[1], "x,y z");
	// The contact list file keeps its fields.
	char* dump = fList.Dump();
	// Semicolons separate the fields in this line, so one left inside the name would push every
	// later field along by one. The empty field before the number is expected.
	EXPECT_STREQ(dump, "ab;x,y z;janek;Friend;600100200;;123;jan@example.org\r\n");
	free(dump);
}

// The contact list must fit the server's Windows-1250 list: what that has
// no letter for is left out where it is typed or pasted, and the editor
// says why.
TEST_F(BuddyEditTest, CharactersOutsideWindows1250_AreLeftOutWithAWord)
{
	Open();
	{
		BAutolock lock(fEditor);
		BStringView* note = dynamic_cast<BStringView*>(fEditor->FindView("iNoteView"));
		ASSERT_NE(note, nullptr);
		EXPECT_STREQ(note->Text(), "");
	}
	TypeInto(0, "Zoë 😀 Жук ą „x” €");
	// The emoji and the three Cyrillic letters go but the spaces around them stay, which leaves
	// three spaces between "Zoë" and "ą".
	EXPECT_STREQ(Field(0)->Text(), "Zoë   ą „x” €");
	{
		BAutolock lock(fEditor);
		BStringView* note = dynamic_cast<BStringView*>(fEditor->FindView("iNoteView"));
		std::string text = note->Text();
		EXPECT_NE(text.find("Windows-1250"), std::string::npos) << text;
		// Keys come one at a time: the note names what the last of them
		// brought that was left out.
		bool named = false;
		for (const char* left : {"😀", "Ж", "у", "к"})
			named = named || text.find(left) != std::string::npos;
		EXPECT_TRUE(named) << text;
	}
	// The length is in bytes, not letters: these characters take two or three bytes each in UTF-8.
	DisplayServer::SetClipboardText("中文 šťž", strlen("中文 šťž"));
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	{
		BAutolock lock(fEditor);
		Field(2)->MakeFocus(true);
		Field(2)->TextView()->SelectAll();
	}
	ASSERT_EQ(WindowTesting::TypeKey(fEditor, "v", B_COMMAND_KEY), B_OK);
	Idle();
	EXPECT_STREQ(Field(2)->Text(), " šťž");
	Press("ok button");
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fEditor = nullptr;
	EXPECT_EQ(Record()[0], "Zoë   ą „x” €");
	EXPECT_EQ(Record()[2], " šťž");
}

TEST_F(BuddyEditTest, Ok_AfterTheMainWindowWentWritesNothing)
{
	Open();
	TypeInto(3, "Late");
	ASSERT_TRUE(fMain->Lock());
	fMain->Quit();
	// OK must be pressed only after the main window has really gone, or the editor could still
	// find it and write.
	ASSERT_TRUE(WaitUntilGone(fMainMessenger));
	Press("ok button");
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fEditor = nullptr;
	EXPECT_EQ(Record()[3], "Friend");
	fMain = new RecordingWindow();   // for TearDown
}

TEST(BuddyEditCleanTest, CleanFieldText)
{
	// Each character is replaced singly, so "\r\n" becomes two spaces; a null pointer gives an
	// empty string.
	EXPECT_STREQ(BuddyEdit::CleanFieldText("a;b\r\nc").String(), "a,b  c");
	EXPECT_STREQ(BuddyEdit::CleanFieldText(nullptr).String(), "");
}
