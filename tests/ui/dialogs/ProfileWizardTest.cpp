// The profile wizard on the offscreen display, driven by real clicks and
// keys: its pages and every view they hold, the page flow, Finish saving a
// real profile into a temporary settings folder, a save that is refused,
// and Cancel and the close box telling the application PROFILE_SELECT.

#include "ui/dialogs/ProfileWizard.h"

#include "catalogue/Messages.h"
#include "model/Profile.h"

#include "tests/model/SettingsFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <Autolock.h>
#include <Box.h>
#include <Button.h>
#include <RadioButton.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

// Runs a real profile wizard from its first page to whatever ends it, and checks the messages that
// reach the recording application and the files left in a temporary settings folder. SetUp has the
// wizard open on page 1 with an empty record, so each test walks to the page it needs by pressing
// that page's own numbered buttons. The helpers read the window under its lock and release it
// before sending input. Tests that end the wizard wait for the application's message and the
// messenger's target to go before they look at the disk.
class ProfileWizardTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fSettings.IsValid());
		fApplication.Start();
		// The capture starts before the wizard is built and runs until TearDown collects it, so
		// the wizard's traces stay out of the test's output.
		testing::internal::CaptureStderr();
		fWizard = new ProfileWizard();
		fMessenger = BMessenger(fWizard);
		fWizard->Show();
		Idle();
	}

	void TearDown() override
	{
		// Every started capture has to be collected before the next test's SetUp starts another.
		fTraces = testing::internal::GetCapturedStderr();
		// The wizard may be gone already (Finish, Cancel, the close box).
		if (fMessenger.LockTarget())
			fWizard->Quit();
		// Alerts left open go with the application.
		fApplication.Stop();
	}

	void Idle() { ASSERT_EQ(WindowTesting::WaitForIdle(fWizard), B_OK); }

	template <typename T = BView>
	T* Find(const char* name)
	{
		BAutolock lock(fWizard);
		// Hidden pages are searched too, so a view that is found need not be on show.
		return dynamic_cast<T*>(fWizard->FindView(name));
	}

	// `closes`: the press ends the wizard, so there is no idle to wait for.
	void Press(const char* button, bool closes = false)
	{
		BPoint where;
		{
			BAutolock lock(fWizard);
			BView* view = fWizard->FindView(button);
			ASSERT_NE(view, nullptr) << button;
			// The pages lie on top of each other with their buttons at the same places, so a click
			// meant for a hidden page would land on the shown page's button and pass unnoticed.
			ASSERT_FALSE(view->IsHidden()) << button << " is not on show";
			where = CentreOf(WindowFrameOf(view));
		}
		ASSERT_EQ(WindowTesting::Click(fWizard, where), B_OK);
		if (!closes)
			Idle();
	}

	// Replaces the field's text by typing.
	void TypeInto(const char* field, const char* text)
	{
		{
			BAutolock lock(fWizard);
			BTextControl* control = dynamic_cast<BTextControl*>(fWizard->FindView(field));
			ASSERT_NE(control, nullptr);
			control->MakeFocus(true);
			// The typed text then replaces the old one instead of being added to it.
			control->TextView()->SelectAll();
		}
		ASSERT_EQ(WindowTesting::TypeText(fWizard, text), B_OK);
		Idle();
	}

	int32 Page()
	{
		BAutolock lock(fWizard);
		return fWizard->CurrentPage();
	}

	std::string DefaultButton()
	{
		BAutolock lock(fWizard);
		BButton* button = fWizard->DefaultButton();
		// With no default button the result is empty, which matches no button name.
		return button != nullptr ? button->Name() : "";
	}

	// Looks for the file inside the profile's folder, so a folder alone does not count as a
	// profile.
	bool ProfileExists(const std::string& name)
	{
		struct stat info;
		return stat(fSettings.File(name, "Profile").c_str(), &info) == 0;
	}

	SettingsFolder fSettings;
	RecordingApplication fApplication;
	ProfileWizard* fWizard = nullptr;
	BMessenger fMessenger;
	std::string fTraces;
};

}  // namespace

TEST_F(ProfileWizardTest, Build_NamesFramesAndTextsOfEveryPage)
{
	BAutolock lock(fWizard);
	EXPECT_STREQ(fWizard->Title(), "Profile Wizard");
	EXPECT_EQ(fWizard->Type(), B_TITLED_WINDOW);
	EXPECT_EQ(fWizard->Flags() & (B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
		uint32(B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
	EXPECT_EQ(fWizard->Bounds(), BRect(0, 0, 350, 280));
	// Centred on the screen.
	display_mode mode;
	ASSERT_EQ(BScreen(fWizard).GetMode(&mode), B_OK);
	// Half of the 350 by 280 bounds is taken off the middle: on a 1024 by 768 screen the corner is
	// at 337, 244.
	EXPECT_EQ(fWizard->Frame().LeftTop(),
		BPoint(mode.virtual_width / 2 - 175, mode.virtual_height / 2 - 140));

	const char* nextLabels[] = {"Next", "Next", "Finish", "Finish"};
	for (int page = 1; page <= 4; page++) {
		std::string suffix = std::to_string(page);
		BView* view = fWizard->FindView(("iPage" + suffix).c_str());
		ASSERT_NE(view, nullptr);
		// A view with no parent is attached to the window itself, so the four pages are siblings
		// that cover each other.
		EXPECT_EQ(view->Parent(), nullptr);
		EXPECT_EQ(view->Frame(), BRect(0, 0, 350, 280));
		EXPECT_EQ(view->ResizingMode(), uint32(B_FOLLOW_ALL));
		EXPECT_EQ(view->ViewColor(), make_color(255, 255, 255));
		// Page 1 alone is visible at the start.
		EXPECT_EQ(view->IsHidden(), page != 1) << page;

		BBox* box = dynamic_cast<BBox*>(fWizard->FindView(("iPBox" + suffix).c_str()));
		ASSERT_NE(box, nullptr);
		EXPECT_EQ(box->Parent(), view);
		EXPECT_EQ(box->Frame(), BRect(10, 10, 340, 240));
		EXPECT_EQ(box->Border(), B_FANCY_BORDER);

		struct ButtonRow {
			const char* name;
			const char* label;
			BRect frame;
			uint32 what;
		};
		// The Back and Next codes must be consecutive: page 3's Next is expected to send
		// WIZARD_NEXT1 + 2. Whoever inserts a code between them breaks this.
		const ButtonRow buttons[] = {
			{"iCancel", "Cancel", BRect(10, 250, 70, 275), WIZARD_CANCEL},
			{"iBack", "Back", BRect(205, 250, 265, 275),
				uint32(WIZARD_BACK1) + uint32(page - 1)},
			{"iNext", nextLabels[page - 1], BRect(275, 250, 335, 275),
				uint32(WIZARD_NEXT1) + uint32(page - 1)},
		};
		for (const ButtonRow& row : buttons) {
			std::string name = row.name + suffix;
			BButton* button = dynamic_cast<BButton*>(fWizard->FindView(name.c_str()));
			ASSERT_NE(button, nullptr) << name;
			EXPECT_EQ(button->Parent(), view) << name;
			EXPECT_STREQ(button->Label(), row.label) << name;
			EXPECT_EQ(button->Frame(), row.frame) << name;
			ASSERT_NE(button->Message(), nullptr);
			EXPECT_EQ(button->Message()->what, row.what) << name;
		}
	}
	EXPECT_FALSE(Find<BButton>("iBack1")->IsEnabled());
	EXPECT_EQ(fWizard->DefaultButton(), Find<BButton>("iNext1"));

	BTextView* welcome = Find<BTextView>("tv");
	ASSERT_NE(welcome, nullptr);
	EXPECT_EQ(welcome->Parent(), Find("iPBox1"));
	EXPECT_STREQ(welcome->Text(), "Welcome in Profile Wizard\n\n\nThis wizard helps You "
		"configure your existing account on GaduGadu server or let You create a new one."
		"\n\nTo continue, press Next.");
	EXPECT_FALSE(welcome->IsEditable());
	EXPECT_FALSE(welcome->IsSelectable());
	BFont font;
	// Offset 0 lies in the heading, the one part set in size 18.
	welcome->GetFontAndColor(0, &font);
	EXPECT_EQ(font.Size(), 18);
	EXPECT_TRUE(font.Face() & B_BOLD_FACE);
	// The heading has 25 characters and three line breaks follow, so the body starts at 28 and
	// offset 30 is the "i" of "This".
	welcome->GetFontAndColor(30, &font);
	EXPECT_EQ(font.Size(), 15);
	EXPECT_FALSE(font.Face() & B_BOLD_FACE);
	// Two before the end is the last letter of "Next", just ahead of the full stop, in the bold
	// closing words.
	welcome->GetFontAndColor(welcome->TextLength() - 2, &font);
	EXPECT_EQ(font.Size(), 15);
	EXPECT_TRUE(font.Face() & B_BOLD_FACE);

	BStringView* question = Find<BStringView>("tc");
	ASSERT_NE(question, nullptr);
	EXPECT_STREQ(question->Text(), "What you want to do ?");
	BRadioButton* have = Find<BRadioButton>("iHave");
	BRadioButton* fresh = Find<BRadioButton>("iNew");
	ASSERT_NE(have, nullptr);
	ASSERT_NE(fresh, nullptr);
	EXPECT_STREQ(have->Label(), "Configure an existing account");
	EXPECT_STREQ(fresh->Label(), "Create a new one (not implemented)");
	EXPECT_EQ(have->Value(), B_CONTROL_ON);
	EXPECT_EQ(fresh->Value(), B_CONTROL_OFF);
	// Creating an account cannot be chosen; the choice page test clicks this button to see that it
	// stays off.
	EXPECT_FALSE(fresh->IsEnabled());
	EXPECT_EQ(have->Frame(), BRect(10, 60, 320, 80));

	struct FieldRow {
		const char* name;
		const char* label;
		BRect frame;
		const char* text;
	};
	const FieldRow fields[] = {
		{"iName", "Profile name:", BRect(65, 75, 285, 100), "New"},
		{"iNumber", "Number:", BRect(65, 105, 285, 130), "0"},
		{"iPassword", "Password:", BRect(65, 135, 285, 160), ""},
	};
	for (const FieldRow& row : fields) {
		BTextControl* field = Find<BTextControl>(row.name);
		ASSERT_NE(field, nullptr) << row.name;
		EXPECT_EQ(field->Parent(), Find("iPBox3"));
		EXPECT_STREQ(field->Label(), row.label);
		// Only the corner and the width are compared; the height in the table is not checked.
		EXPECT_EQ(field->Frame().LeftTop(), row.frame.LeftTop());
		EXPECT_EQ(field->Frame().Width(), row.frame.Width());
		EXPECT_STREQ(field->Text(), row.text);
		alignment label, text;
		field->GetAlignment(&label, &text);
		EXPECT_EQ(label, B_ALIGN_RIGHT);
		EXPECT_EQ(text, B_ALIGN_LEFT);
	}
	EXPECT_TRUE(Find<BTextControl>("iPassword")->TextView()->IsTypingHidden());
	EXPECT_FALSE(Find<BTextControl>("iName")->TextView()->IsTypingHidden());
}

TEST_F(ProfileWizardTest, NextAndBack_WalkThePagesAndEnterPressesTheShownNext)
{
	Press("iNext1");
	EXPECT_EQ(Page(), 2);
	EXPECT_EQ(DefaultButton(), "iNext2");
	Press("iBack2");
	EXPECT_EQ(Page(), 1);
	EXPECT_EQ(DefaultButton(), "iNext1");
	// Enter after Back goes forward again from the page on show.
	ASSERT_EQ(WindowTesting::TypeKey(fWizard, "\n"), B_OK);
	Idle();
	EXPECT_EQ(Page(), 2);
	ASSERT_EQ(WindowTesting::TypeKey(fWizard, "\n"), B_OK);
	Idle();
	EXPECT_EQ(Page(), 3);
	EXPECT_EQ(DefaultButton(), "iNext3");
	Press("iBack3");
	EXPECT_EQ(Page(), 2);
	EXPECT_EQ(DefaultButton(), "iNext2");

	// Page 4 never shows, and its buttons do nothing when sent.
	fWizard->PostMessage(WIZARD_NEXT4);
	// Both codes belong to buttons that cannot be pressed on page 2, so they are posted straight
	// to the window, which must stay where it is.
	fWizard->PostMessage(WIZARD_BACK1);
	Idle();
	EXPECT_EQ(Page(), 2);
	EXPECT_TRUE(Find("iPage4")->IsHidden());
	EXPECT_TRUE(fApplication.Codes().empty());
}

TEST_F(ProfileWizardTest, Finish_SavesTheTypedProfileAndReportsIt)
{
	Press("iNext1");
	Press("iNext2");
	TypeInto("iName", "Domowy");
	// The letters are kept in the field as typed and fall away only on saving, where 12 is stored.
	TypeInto("iNumber", "12ab");
	TypeInto("iPassword", "tajne haslo");
	// Going back and forth keeps what was typed.
	Press("iBack3");
	Press("iBack2");
	Press("iNext1");
	Press("iNext2");
	EXPECT_STREQ(Find<BTextControl>("iName")->Text(), "Domowy");
	EXPECT_STREQ(Find<BTextControl>("iNumber")->Text(), "12ab");
	EXPECT_STREQ(Find<BTextControl>("iPassword")->Text(), "tajne haslo");

	Press("iNext3", true);
	BMessage created;
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_CREATED, &created));
	EXPECT_STREQ(created.GetString("ProfileName", ""), "Domowy");
	EXPECT_TRUE(WaitUntilGone(fMessenger));
	// Comparing the whole list shows that finishing sends no PROFILE_SELECT besides.
	EXPECT_EQ(fApplication.Codes(), std::vector<uint32>{PROFILE_CREATED});

	// Read back into a fresh profile, so the values can only come from the saved file.
	Profile saved;
	BString name("Domowy");
	ASSERT_EQ(saved.Load(&name), 0);
	EXPECT_EQ(saved.GetUIN(), 12u);
	EXPECT_STREQ(saved.GetPassword(), "tajne haslo");
	EXPECT_STREQ(saved.GetProfileName(), "Domowy");
	// The form has no field for this or the description; both are what a profile has when nobody
	// set them.
	EXPECT_EQ(saved.GetAutoStatus(), 2);
	EXPECT_STREQ(saved.GetDescription(), "");
}

TEST_F(ProfileWizardTest, Finish_WithTheDefaultsMakesNew)
{
	Press("iNext1");
	Press("iNext2");
	// Enter presses Finish.
	ASSERT_EQ(WindowTesting::TypeKey(fWizard, "\n"), B_OK);
	BMessage created;
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_CREATED, &created));
	EXPECT_STREQ(created.GetString("ProfileName", ""), "New");
	EXPECT_TRUE(WaitUntilGone(fMessenger));
	Profile saved;
	BString name("New");
	ASSERT_EQ(saved.Load(&name), 0);
	// The form's untouched "0" and empty password are accepted and saved as they stand.
	EXPECT_EQ(saved.GetUIN(), 0u);
	EXPECT_STREQ(saved.GetPassword(), "");
}

// Names that cannot be saved: the alert says why, the form stays, nothing
// reaches the application; a good name afterwards goes through.
TEST_F(ProfileWizardTest, RefusedSave_ShowsWhyAndKeepsTheForm)
{
	// The folder is made without a profile file in it, and its mere existence must be enough to
	// refuse the name.
	ASSERT_TRUE(fSettings.MakeProfileFolder("Praca"));
	struct Row {
		const char* name;
		const char* says;
	};
	// A path separator, the parent folder and a name already taken: the first two would lead
	// outside a plain folder of that name, the third would write into another profile's.
	const Row rows[] = {
		{"a/b", "\"a/b\" cannot be a profile name"},
		{"..", "\"..\" cannot be a profile name"},
		{"Praca", "A profile named \"Praca\" already exists"},
	};
	Press("iNext1");
	Press("iNext2");
	for (const Row& row : rows) {
		TypeInto("iName", row.name);
		// A refusal keeps the wizard open, so this press waits for idle as usual.
		Press("iNext3");
		BAlert* alert = WaitForAlert();
		ASSERT_NE(alert, nullptr) << row.name;
		EXPECT_NE(std::string(alert->Text()).find(row.says), std::string::npos)
			<< alert->Text();
		DismissAlert(alert);
		EXPECT_EQ(Page(), 3);
		EXPECT_TRUE(fMessenger.IsValid());
	}
	// Checked before the good name is typed, while any message at all could only come from a
	// refused save.
	EXPECT_TRUE(fApplication.Codes().empty());
	// The existing profile was not touched.
	EXPECT_FALSE(ProfileExists("Praca"));

	TypeInto("iName", "Dom");
	Press("iNext3", true);
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_CREATED));
	EXPECT_TRUE(ProfileExists("Dom"));
}

TEST_F(ProfileWizardTest, RefusedSave_AFolderThatCannotBeWritten)
{
	// Where the profiles folder should be, a plain file: nothing can be
	// made inside it, whoever runs the test.
	ASSERT_EQ(rmdir(fSettings.Profiles().c_str()), 0);
	// The folder was empty, so rmdir could remove it and free its name for this file.
	FILE* blocker = std::fopen(fSettings.Profiles().c_str(), "w");
	ASSERT_NE(blocker, nullptr);
	std::fclose(blocker);
	Press("iNext1");
	Press("iNext2");
	Press("iNext3");
	BAlert* alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	// The text is matched up to the colon only, as the reason after it comes from the failure
	// itself.
	EXPECT_NE(std::string(alert->Text()).find("The profile \"New\" could not be saved: "),
		std::string::npos) << alert->Text();
	DismissAlert(alert);
	// The form must still be on show, so that the user can try again.
	EXPECT_EQ(Page(), 3);
	EXPECT_TRUE(fApplication.Codes().empty());
}

// The parameter is the page on which the wizard is cancelled.
class ProfileWizardCancelTest : public ProfileWizardTest,
	public testing::WithParamInterface<int> {};

TEST_P(ProfileWizardCancelTest, Cancel_ReportsProfileSelectAndSavesNothing)
{
	int page = GetParam();
	// Page 1 needs no press; page 3 is reached through iNext1 and iNext2.
	for (int next = 1; next < page; next++)
		Press(("iNext" + std::to_string(next)).c_str());
	ASSERT_EQ(Page(), page);
	// Only page 3 has a name field, and the typed name must not turn up on disk after the cancel.
	if (page == 3)
		TypeInto("iName", "Porzucony");
	Press(("iCancel" + std::to_string(page)).c_str(), true);
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_SELECT));
	EXPECT_TRUE(WaitUntilGone(fMessenger));
	EXPECT_EQ(fApplication.Codes(), std::vector<uint32>{PROFILE_SELECT});
	EXPECT_FALSE(ProfileExists("Porzucony"));
	// "New" is the form's preset name, so a save of the untouched form would show here.
	EXPECT_FALSE(ProfileExists("New"));
}

// Page 4 is left out because it is never shown and its Cancel cannot be clicked.
INSTANTIATE_TEST_SUITE_P(Pages, ProfileWizardCancelTest, testing::Values(1, 2, 3));

TEST_F(ProfileWizardTest, CloseBox_ActsAsCancel)
{
	Press("iNext1");
	// Pressed on page 2, past the start, where closing must still report the same as Cancel and
	// nothing else.
	ASSERT_EQ(WindowTesting::PressCloseBox(fWizard), B_OK);
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_SELECT));
	EXPECT_TRUE(WaitUntilGone(fMessenger));
	EXPECT_EQ(fApplication.Codes(), std::vector<uint32>{PROFILE_SELECT});
}

TEST_F(ProfileWizardTest, ChoicePage_NewCannotBeChosen)
{
	Press("iNext1");
	// The button is visible, so Press accepts it and the click really lands; being disabled, it
	// must neither switch on nor switch "iHave" off.
	Press("iNew");
	EXPECT_EQ(Find<BRadioButton>("iHave")->Value(), B_CONTROL_ON);
	EXPECT_EQ(Find<BRadioButton>("iNew")->Value(), B_CONTROL_OFF);
	EXPECT_EQ(Page(), 2);
}

// Each page gives the keyboard to its first field (the form's text
// selected, so that typing replaces "New"); Escape on any page is Cancel.
class ProfileWizardKeyboardTest : public ProfileWizardTest,
	public testing::WithParamInterface<int> {};

TEST_P(ProfileWizardKeyboardTest, EveryPage_FocusesItsFirstFieldAndEscapeCancels)
{
	int page = GetParam();
	for (int next = 1; next < page; next++)
		Press(("iNext" + std::to_string(next)).c_str());
	ASSERT_EQ(Page(), page);
	// Indexed by page minus one: the welcome page has no field, so its Next button takes the
	// focus.
	const char* const kFirst[] = {"iNext1", "iHave", "iName"};
	{
		BAutolock lock(fWizard);
		BView* focus = fWizard->CurrentFocus();
		ASSERT_NE(focus, nullptr);
		BView* field = fWizard->FindView(kFirst[page - 1]);
		// A text control hands the focus to the text view inside it, so for "iName" it is the
		// parent of the focused view that matches.
		EXPECT_TRUE(focus == field || focus->Parent() == field) << focus->Name();
	}
	if (page == 3) {
		// Typed without TypeInto, which would select the text itself: were "New" not already
		// selected, the field would hold more than "Porzucony".
		ASSERT_EQ(WindowTesting::TypeText(fWizard, "Porzucony"), B_OK);
		Idle();
		EXPECT_STREQ(Find<BTextControl>("iName")->Text(), "Porzucony");
	}
	// Sent as the Escape character to the window, with the focus still in the page's first field.
	ASSERT_EQ(WindowTesting::TypeKey(fWizard, "\x1b"), B_OK);
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_SELECT));
	EXPECT_TRUE(WaitUntilGone(fMessenger));
	EXPECT_EQ(fApplication.Codes(), std::vector<uint32>{PROFILE_SELECT});
	EXPECT_FALSE(ProfileExists("Porzucony"));
	EXPECT_FALSE(ProfileExists("New"));
}

INSTANTIATE_TEST_SUITE_P(Pages, ProfileWizardKeyboardTest, testing::Values(1, 2, 3));
