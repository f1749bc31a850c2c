// The profile chooser on the offscreen display with real profile folders:
// it lists them, opening one asks the application for PROFILE_SWITCH with
// that name, "New…" for the wizard, "Quit" and (when asked for) the close
// box for OWLT_QUIT.

#include "ui/dialogs/ProfileChooser.h"

#include "catalogue/Messages.h"

#include "tests/model/SettingsFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <Autolock.h>
#include <Button.h>
#include <ListItem.h>
#include <ListView.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Shows a real profile chooser over a temporary folder holding two profiles and two decoys, and
// checks which message each way out of it sends to the recording application. Open builds the
// chooser and a messenger that outlives it, and the tests wait for that messenger's target to go
// before they count messages. The recorded codes are compared as whole lists, so a message sent
// twice fails as surely as a missing one.
class ProfileChooserTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fSettings.MakeProfileFolder("Praca"));
		// Made after "Praca", so the sorted order differs from the order of creation.
		ASSERT_TRUE(fSettings.MakeProfileFolder("Dom"));
		// Not profiles: a plain file and a link.
		std::FILE* file = std::fopen((fSettings.Profiles() + "/notes").c_str(), "w");
		ASSERT_NE(file, nullptr);
		std::fclose(file);
		// The link leads to a real folder, so it stays off the list only if links are not
		// followed.
		ASSERT_EQ(symlink("/tmp", (fSettings.Profiles() + "/linked").c_str()), 0);
		fApplication.Start();
	}

	void TearDown() override
	{
		// The buttons close the chooser themselves, and LockTarget then fails and keeps the old
		// pointer unused.
		if (fChooser != nullptr && fMessenger.LockTarget())
			fChooser->Quit();
		fApplication.Stop();
	}

	void Open(bool quitOnClose = true)
	{
		fChooser = new ProfileChooser(quitOnClose);
		fMessenger = BMessenger(fChooser);
		fChooser->Show();
		ASSERT_EQ(WindowTesting::WaitForIdle(fChooser), B_OK);
	}

	std::vector<std::string> Listed()
	{
		BAutolock lock(fChooser);
		std::vector<std::string> names;
		BListView* list = fChooser->ListView();
		for (int32 i = 0; i < list->CountItems(); i++)
			names.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
		return names;
	}

	void Press(const char* button)
	{
		// There is no wait for idle after the click, since the buttons pressed here end the
		// window.
		BPoint where;
		{
			BAutolock lock(fChooser);
			BView* view = fChooser->FindView(button);
			ASSERT_NE(view, nullptr);
			where = CentreOf(WindowFrameOf(view));
		}
		ASSERT_EQ(WindowTesting::Click(fChooser, where), B_OK);
	}

	SettingsFolder fSettings;
	RecordingApplication fApplication;
	ProfileChooser* fChooser = nullptr;
	BMessenger fMessenger;
};

}  // namespace

TEST_F(ProfileChooserTest, ListsTheProfileFoldersSorted)
{
	Open();
	EXPECT_EQ(Listed(), (std::vector<std::string>{"Dom", "Praca"}));
	BAutolock lock(fChooser);
	EXPECT_EQ(fChooser->ListView()->CurrentSelection(), 0);
	EXPECT_STREQ(fChooser->DefaultButton()->Name(), "open button");
}

TEST_F(ProfileChooserTest, DoubleClickOpensThatProfile)
{
	Open();
	BPoint where;
	{
		BAutolock lock(fChooser);
		BListView* list = fChooser->ListView();
		// Row 1 is "Praca", as "Dom" sorts first. A list's item frame is in the list's own
		// coordinates, so it goes through the screen's to reach the window's.
		BRect row = list->ItemFrame(1);
		where = fChooser->ConvertFromScreen(list->ConvertToScreen(CentreOf(row)));
	}
	// The two clicks follow each other at the same spot with no wait between them, to count as a
	// double click.
	ASSERT_EQ(WindowTesting::Click(fChooser, where), B_OK);
	ASSERT_EQ(WindowTesting::Click(fChooser, where), B_OK);
	BMessage open;
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_SWITCH, &open));
	EXPECT_STREQ(open.GetString("iProfileName", ""), "Praca");
	EXPECT_TRUE(WaitUntilGone(fMessenger));
	EXPECT_EQ(fApplication.Codes(), std::vector<uint32>{PROFILE_SWITCH});
}

TEST_F(ProfileChooserTest, EnterOpensTheSelectedProfile)
{
	Open();
	// Nothing is selected beforehand: the chooser starts with row 0 chosen, which is "Dom".
	ASSERT_EQ(WindowTesting::TypeKey(fChooser, "\n"), B_OK);
	BMessage open;
	ASSERT_TRUE(fApplication.WaitFor(PROFILE_SWITCH, &open));
	EXPECT_STREQ(open.GetString("iProfileName", ""), "Dom");
}

TEST_F(ProfileChooserTest, ButtonsAndCloseBox_TellTheApplication)
{
	struct Row {
		const char* button;   // null: the close box
		bool quitOnClose;
		std::vector<uint32> sent;
	};
	const Row rows[] = {
		{"new button", true, {OPEN_PROFILE_WIZARD}},
		{"quit button", true, {OWLT_QUIT}},
		{nullptr, true, {OWLT_QUIT}},
		{nullptr, false, {}},
	};
	for (const Row& row : rows) {
		// The application is shared by the rows, so the codes of the row before are dropped first.
		fApplication.Forget();
		Open(row.quitOnClose);
		if (row.button != nullptr) {
			Press(row.button);
		} else {
			ASSERT_EQ(WindowTesting::PressCloseBox(fChooser), B_OK);
		}
		ASSERT_TRUE(WaitUntilGone(fMessenger));
		// The message may arrive after the window is gone, so it is awaited before the lists are
		// compared; the last row expects none.
		if (!row.sent.empty()) {
			ASSERT_TRUE(fApplication.WaitFor(row.sent[0]));
		}
		EXPECT_EQ(fApplication.Codes(), row.sent) << (row.button ? row.button : "close box");
	}
}

TEST_F(ProfileChooserTest, NoProfiles_NewIsTheDefault)
{
	// The plain file and the link stay behind, and the list must be empty in spite of them.
	ASSERT_EQ(rmdir(fSettings.ProfileFolder("Dom").c_str()), 0);
	ASSERT_EQ(rmdir(fSettings.ProfileFolder("Praca").c_str()), 0);
	Open();
	EXPECT_TRUE(Listed().empty());
	BAutolock lock(fChooser);
	EXPECT_STREQ(fChooser->DefaultButton()->Name(), "new button");
	EXPECT_FALSE(dynamic_cast<BButton*>(fChooser->FindView("open button"))->IsEnabled());
}
