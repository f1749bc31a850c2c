// The dialogs that manage the contact list, on the offscreen display with
// input through the display server: the contact editor for a new contact
// (the number checked, the contact sent to the main window), "Write to
// number" (the number checked, the conversation asked for) and the review
// of the server's list (what it shows, what "Replace list" and "Cancel"
// send).

#include "ui/dialogs/BuddyEdit.h"
#include "ui/dialogs/ImportReview.h"
#include "ui/dialogs/WriteToNumber.h"

#include "catalogue/Messages.h"
#include "model/ContactListDiff.h"
#include "model/Person.h"
#include "model/Userlist.h"

#include "tests/ui/dialogs/DialogTestSupport.h"

#include <Autolock.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The main window (or the controller): an unshown window that keeps a copy
// of every message it is sent.
class Recorder : public BWindow {
public:
	// Run() starts the message loop without Show(), so the window handles messages on its own
	// thread while staying off the display.
	Recorder() : BWindow(BRect(50, 50, 300, 350), "recorder", B_TITLED_WINDOW, 0) { Run(); }

	static constexpr uint32 kSync = 'sync';

	// Runs on the window's thread. A sync marker is only counted and never recorded, so it can't
	// show up among the messages a test checks. Everything else is stored as a copy, because the
	// looper deletes the original after dispatch.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kSync) {
			fSyncs.Update([](int& count) { count++; });
			return;
		}
		BMessage copy(*message);
		fReceived.Update([&](std::vector<BMessage>& list) { list.push_back(copy); });
	}

	// Picks the messages with this code out of those recorded so far, in order of arrival. It
	// doesn't wait, so call Sync() first; otherwise a message still in the queue is missed.
	std::vector<BMessage> Received(uint32 what) const
	{
		std::vector<BMessage> found;
		for (const BMessage& message : fReceived.Get()) {
			if (message.what == what)
				found.push_back(message);
		}
		return found;
	}

	// Everything posted to it before has been handled (a marker behind it
	// in the queue has come through).
	void Sync()
	{
		// The count is read before the marker goes out. Read afterwards, it could already include
		// the marker, and the wait for a higher count would run into its 10 second limit. With 2
		// handled so far, this waits for the third.
		int before = fSyncs.Get();
		BMessage sync(kSync);
		ASSERT_EQ(BMessenger(this).SendMessageNoWait(&sync), B_OK);
		ASSERT_TRUE(fSyncs.WaitFor([before](const int& count) { return count > before; }, 10));
	}

	// Written by the window's thread and read by the test's. It is public so that a test looping
	// over cases can empty it between them.
	testing_support::Watched<std::vector<BMessage>> fReceived;
	testing_support::Watched<int> fSyncs{0};
};


// Each test opens a dialog with Open(), drives it with Type(), Focus() and Press(), then reads
// what reached fRecorder. The helpers that use ASSERT return only from themselves when one fails;
// the test goes on after them.
class ContactDialogsTest : public testing::Test {
protected:
	void SetUp() override
	{
		fApplication.Start();
		// The one contact already on the list. The duplicate case needs its number, 123, and its
		// display name, Friend.
		fList.Add(123, "Jan", "Kowalski", "janek", "Friend", "", "");
		fRecorder = new Recorder;
	}

	void TearDown() override
	{
		// LockTarget() fails when the dialog has already closed itself or no dialog was opened, so
		// only a dialog left open by a failed check is quit here. Quit() needs the lock and
		// deletes the window.
		if (fDialog.LockTarget()) {
			BLooper* looper = nullptr;
			fDialog.Target(&looper);
			looper->Quit();
		}
		// The recorder goes after the dialog, which was given a pointer or messenger to it, and
		// before the application stops.
		if (fRecorder->Lock())
			fRecorder->Quit();
		fApplication.Stop();
	}

	BWindow* Open(BWindow* dialog)
	{
		// The dialog deletes itself when it closes, so later checks go through this messenger,
		// which can tell that its target is gone. The returned pointer is good only while the
		// dialog is open.
		fDialog = BMessenger(dialog);
		dialog->Show();
		EXPECT_EQ(WindowTesting::WaitForIdle(dialog), B_OK);
		return dialog;
	}

	// Types into the focused view and waits until the window has the keys.
	static void Type(BWindow* window, const char* text)
	{
		ASSERT_EQ(WindowTesting::TypeText(window, text), B_OK);
		ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
		ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	}

	static void Focus(BWindow* window, const char* field)
	{
		BAutolock lock(window);
		auto* control = dynamic_cast<BTextControl*>(window->FindView(field));
		ASSERT_NE(control, nullptr) << field;
		control->MakeFocus(true);
		// With the whole text selected, the next Type() replaces what the field held instead of
		// adding to it.
		control->TextView()->SelectAll();
	}

	// The point is worked out under the lock, which is released before the click because the
	// window needs it to handle input. There is no wait for idle afterwards: the button may close
	// the window, leaving the pointer dangling, so the caller waits in the way that fits.
	static void Press(BWindow* window, const char* button)
	{
		BPoint where;
		{
			BAutolock lock(window);
			BView* view = window->FindView(button);
			ASSERT_NE(view, nullptr) << button;
			where = CentreOf(WindowFrameOf(view));
		}
		ASSERT_EQ(WindowTesting::Click(window, where), B_OK);
		ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	}

	// Copies the text out under the lock, whichever of the three text views bears the name. An
	// unknown name yields a marker string, so a comparison fails with the missing name in its
	// output.
	static std::string Text(BWindow* window, const char* name)
	{
		BAutolock lock(window);
		BView* view = window->FindView(name);
		if (auto* control = dynamic_cast<BTextControl*>(view))
			return control->Text();
		if (auto* string = dynamic_cast<BStringView*>(view))
			return string->Text();
		if (auto* text = dynamic_cast<BTextView*>(view))
			return text->Text();
		return "<no view " + std::string(name) + ">";
	}

	static std::string FocusName(BWindow* window)
	{
		BAutolock lock(window);
		BView* focus = window->CurrentFocus();
		// In a text control the keys go to its inner text view, so the field's name is that of the
		// focused view's parent. Without a focus the result is an empty string.
		return focus != nullptr && focus->Parent() != nullptr ? focus->Parent()->Name() : "";
	}

	RecordingApplication fApplication;
	Userlist fList;
	Recorder* fRecorder = nullptr;
	BMessenger fDialog;
};

}  // namespace


TEST_F(ContactDialogsTest, NewContact_ChecksTheNumberAndSendsTheContact)
{
	struct Case {
		const char* number;
		const char* name;
		const char* nick;
		// What is sent (the display name) or, when null, the note shown.
		const char* display;
		const char* note;
	};
	// 4294967296 is 2^32, one more than 32 bits hold, and is refused; 4294967295 is the largest
	// number accepted. The display name is the nick or name given, and with both empty the number
	// itself, as for 777.
	const Case cases[] = {
		{"", "Anna", "", nullptr, "Type the contact's Gadu-Gadu number (digits only)."},
		{"0", "Anna", "", nullptr, "Type the contact's Gadu-Gadu number (digits only)."},
		{"4294967296", "Anna", "", nullptr,
			"Type the contact's Gadu-Gadu number (digits only)."},
		{"123", "Anna", "", nullptr, "123 is on your list already (Friend)"},
		// Letters cannot be typed into the number at all.
		{"55a5", "", "Zosia", "Zosia", nullptr},
		{"4294967295", "Anna", "", "Anna", nullptr},
		{"777", "", "", "777", nullptr},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.number);
		// Emptied for each case, so that exactly one CONTACT_ADDED below means one from this case.
		fRecorder->fReceived.Set({});
		BWindow* editor = Open(new BuddyEdit(fRecorder, BRect(50, 50, 300, 275), &fList, 0));
		{
			BAutolock lock(editor);
			EXPECT_STREQ(editor->Title(), "New contact");
		}
		EXPECT_EQ(FocusName(editor), "iNumberControl");
		Type(editor, test.number);
		if (test.name[0] != '\0') {
			Focus(editor, "iNameControl");
			Type(editor, test.name);
		}
		if (test.nick[0] != '\0') {
			Focus(editor, "iNickControl");
			Type(editor, test.nick);
		}
		Press(editor, "ok button");
		if (test.note != nullptr) {
			ASSERT_EQ(WindowTesting::WaitForIdle(editor), B_OK);
			EXPECT_EQ(Text(editor, "iNoteView"), test.note);
			// Anything the editor had sent would be queued ahead of the marker, so after Sync() an
			// empty result means nothing was sent.
			fRecorder->Sync();
			EXPECT_TRUE(fRecorder->Received(CONTACT_ADDED).empty());
			BLooper* looper = nullptr;
			// A refused number leaves the editor open. It is quit here because the next Open()
			// overwrites fDialog, and TearDown() closes just the last dialog.
			ASSERT_TRUE(fDialog.LockTarget());
			fDialog.Target(&looper);
			looper->Quit();
			continue;
		}
		ASSERT_TRUE(WaitUntilGone(fDialog));
		fRecorder->Sync();
		std::vector<BMessage> added = fRecorder->Received(CONTACT_ADDED);
		ASSERT_EQ(added.size(), 1u);
		BString number;
		// The message carries the number as int32, so 4294967295 arrives as -1; the cast brings
		// the unsigned value back.
		number << static_cast<uint32>(added[0].GetInt32("uin", 0));
		EXPECT_EQ(std::string(number.String()),
			std::string(test.number) == "55a5" ? "555" : test.number);
		EXPECT_STREQ(added[0].GetString("display", "?"), test.display);
		EXPECT_STREQ(added[0].GetString("name", "?"), test.name);
		EXPECT_STREQ(added[0].GetString("nick", "?"), test.nick);
		EXPECT_STREQ(added[0].GetString("email", "?"), "");
	}
	// The editor adds nothing itself: the main window does.
	EXPECT_EQ(fList.GetList()->CountItems(), 1);
}


TEST_F(ContactDialogsTest, NewContact_FromAConversationStartsWithItsNumber)
{
	BWindow* editor = Open(new BuddyEdit(fRecorder, BRect(50, 50, 300, 275), &fList,
		5551234));
	EXPECT_EQ(Text(editor, "iNumberControl"), "5551234");
	// The name has the keys; ";" cannot be typed into it.
	EXPECT_EQ(FocusName(editor), "iNameControl");
	Type(editor, "Ola;K");
	// Enter confirms here in place of a click on the button. Only the name was typed, so it serves
	// as the display name too.
	ASSERT_EQ(WindowTesting::TypeKey(editor, "\n"), B_OK);
	ASSERT_TRUE(WaitUntilGone(fDialog));
	fRecorder->Sync();
	std::vector<BMessage> added = fRecorder->Received(CONTACT_ADDED);
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(added[0].GetInt32("uin", 0), 5551234);
	EXPECT_STREQ(added[0].GetString("name", "?"), "OlaK");
	EXPECT_STREQ(added[0].GetString("display", "?"), "OlaK");
}


TEST_F(ContactDialogsTest, WriteToNumber_OpensTheConversationOfAValidNumberOnly)
{
	constexpr uint32 kOwn = 1000;
	struct Case {
		const char* typed;
		// The number asked for, or 0 with the note.
		uint32 opened;
		const char* note;
	};
	// 1000 equals kOwn and gets a note of its own. 99999999999 doesn't fit in 32 bits and gets the
	// same note as an empty field. The x is dropped while typing, which leaves 7654321.
	const Case cases[] = {
		{"", 0, "Type a Gadu-Gadu number (digits only)."},
		{"1000", 0, "That is your own number."},
		{"99999999999", 0, "Type a Gadu-Gadu number (digits only)."},
		{"76x54321", 7654321, nullptr},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.typed);
		fRecorder->fReceived.Set({});
		BWindow* dialog = Open(new WriteToNumber(BMessenger(fRecorder), kOwn,
			BRect(60, 60, 320, 160)));
		EXPECT_EQ(FocusName(dialog), "iNumberControl");
		Type(dialog, test.typed);
		// Enter is "Write".
		ASSERT_EQ(WindowTesting::TypeKey(dialog, "\n"), B_OK);
		if (test.opened == 0) {
			ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
			ASSERT_EQ(WindowTesting::WaitForIdle(dialog), B_OK);
			EXPECT_EQ(Text(dialog, "iNoteView"), test.note);
			fRecorder->Sync();
			EXPECT_TRUE(fRecorder->Received(OPEN_MESSAGE).empty());
			// Escape gives up.
			ASSERT_EQ(WindowTesting::TypeKey(dialog, "\x1b"), B_OK);
			// The dialog must be gone before the next case opens another and reuses fDialog.
			ASSERT_TRUE(WaitUntilGone(fDialog));
			continue;
		}
		ASSERT_TRUE(WaitUntilGone(fDialog));
		fRecorder->Sync();
		std::vector<BMessage> open = fRecorder->Received(OPEN_MESSAGE);
		ASSERT_EQ(open.size(), 1u);
		EXPECT_EQ(static_cast<uint32>(open[0].GetInt32("who", 0)), test.opened);
	}
}


TEST_F(ContactDialogsTest, ImportReview_ShowsTheChangesAndSendsTheListOnlyWhenTaken)
{
	std::vector<ContactListDiff::Contact> before(1);
	before[0].uin = 123;
	before[0].display = "Friend";
	// The number is the seventh field. 123 is on both sides under another display name, so it
	// counts as changed; 456 is only in the server's text, so it is added. Anna's fourth field is
	// empty, and her first field is shown instead.
	const char* list = "Jan;;;Janek;;;123;\r\nAnna;;;;;;456;\r\n";
	ContactListDiff diff(before, ContactListDiff::FromServerText(list));

	// Cancelled: nothing is sent.
	BWindow* review = Open(new ImportReview(BMessenger(fRecorder), BRect(40, 40, 440, 400),
		diff, list, true));
	EXPECT_EQ(Text(review, "iReviewText"),
		"The server's copy of your contact list differs from yours: 1 added, 0 removed, "
		"1 changed.\n\n"
		"Added (1):\n    + Anna (456)\n\n"
		"Changed (1):\n    Friend (123) \u2192 Janek (123)\n\n"
		"\"Replace list\" takes the server's list and keeps yours beside it as a dated "
		"backup (Userlist.<date>T<time>.bak).");
	Press(review, "cancel button");
	ASSERT_TRUE(WaitUntilGone(fDialog));
	fRecorder->Sync();
	EXPECT_TRUE(fRecorder->Received(IMPORT_ACCEPT).empty());

	// Taken: the list as the server gave it.
	review = Open(new ImportReview(BMessenger(fRecorder), BRect(40, 40, 440, 400), diff, list,
		false));
	Press(review, "replace button");
	ASSERT_TRUE(WaitUntilGone(fDialog));
	fRecorder->Sync();
	std::vector<BMessage> accepted = fRecorder->Received(IMPORT_ACCEPT);
	ASSERT_EQ(accepted.size(), 1u);
	// The text arrives byte for byte, line ends included, not rebuilt from the parsed contacts.
	EXPECT_STREQ(accepted[0].GetString("list", ""), list);
}


TEST_F(ContactDialogsTest, ImportReview_ALongListShowsItsFirstLinesAndHowManyMore)
{
	// The expected texts below fix the limit at 200: 250 contacts numbered 1000 to 1249, of which
	// 1000 to 1199 are listed and 1200 is the first left out. A change of kShownPerGroup needs new
	// numbers there.
	std::vector<ContactListDiff::Contact> after(ImportReview::kShownPerGroup + 50);
	for (size_t i = 0; i < after.size(); i++)
		after[i].uin = static_cast<uint32>(1000 + i);
	// With nothing on the list before, every contact counts as added. They have no names, so each
	// line shows just the number in brackets.
	ContactListDiff diff({}, after);
	std::string text = ImportReview::ReviewText(diff, false).String();
	EXPECT_NE(text.find("Added (250):\n    + (1000)\n"), std::string::npos) << text;
	EXPECT_NE(text.find("    + (1199)\n    \u2026 and 50 more\n"), std::string::npos);
	EXPECT_EQ(text.find("(1200)"), std::string::npos);
	// Nothing to keep: no backup is named.
	EXPECT_NE(text.find("takes the server's list."), std::string::npos);
}
