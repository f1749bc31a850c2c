// The preferences window on the offscreen display: what it shows of a real
// profile, "Ok" storing the typed number, password and connection settings
// (menus chosen with real clicks), "Anuluj" and the close box storing
// nothing, a bad port refused, and nothing written once the main window
// (and so its profile) is gone.

#include "ui/dialogs/Preferences.h"

#include "catalogue/Messages.h"
#include "model/Profile.h"

#include "tests/model/SettingsFolder.h"
#include "tests/platform/keystore/SecretServiceBus.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <Autolock.h>
#include <Button.h>
#include <File.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <MenuTesting.h>
#include <CheckBox.h>
#include <PopUpMenu.h>
#include <Resources.h>
#include <Screen.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include "ui/widgets/BitmapView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Opens a real preferences window on a profile held by the fixture, works it with clicks and keys,
// and compares the profile before and after. SetUp fills the profile with known values, Open
// builds a window on it, and the helpers look views up by name under the window's lock but release
// it before sending input. Pressing a closing button is followed by a wait until the messenger's
// target is gone, since the profile may be compared only after the window has finished with it.
// Some tests then save the profile and load it into a second one to check the file too.
class PreferencesTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The resources handed to the window are read from the running test binary itself, opened
		// read-only and without clobbering.
		BFile self("/proc/self/exe", B_READ_ONLY);
		ASSERT_EQ(fResources.SetTo(&self, false), B_OK);
		fApplication.Start();
		fProfile.SetProfileName("Domowy");
		// These values are the baseline: the refusal and cancel tests compare against 123456,
		// "sekret", the host and port 8074 to prove that nothing was stored.
		fProfile.SetUIN(123456);
		fProfile.SetPassword("sekret");
		fProfile.SetServerHost("gg.example.org");
		fProfile.SetServerPort(8074);
		fProfile.SetTLSMode(Profile::kTLSWhenAvailable);
		fProfile.SetProtocol(Profile::kProtocolGG10);
	}

	void TearDown() override
	{
		// A menu still being tracked would be using the window, so tracking has to end before the
		// window is quit.
		EXPECT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
		// LockTarget fails once the window is gone, which keeps a stale fWindow from being used;
		// when it succeeds, Quit gets the lock it requires and gives it up itself.
		if (fWindow != nullptr && fMessenger.LockTarget())
			fWindow->Quit();
		fApplication.Stop();
	}

	void Open(BWindow* mainWindow = nullptr)
	{
		// Only the constructor runs under the capture, so fTraces holds what building the window
		// prints and can be compared as a whole.
		testing::internal::CaptureStderr();
		fWindow = new Preferences(&fProfile, mainWindow, BRect(10, 10, 20, 20), &fResources);
		fTraces = testing::internal::GetCapturedStderr();
		// The messenger is taken while the window lives and outlasts it, so it can still be asked
		// whether the window is gone.
		fMessenger = BMessenger(fWindow);
		fWindow->Show();
		Idle();
	}

	void Idle() { ASSERT_EQ(WindowTesting::WaitForIdle(fWindow), B_OK); }

	template <typename T = BView>
	T* Find(const char* name)
	{
		// The window lock nests, so tests may call this while holding it themselves. The result is
		// null both for an unknown name and for a view of another type.
		BAutolock lock(fWindow);
		return dynamic_cast<T*>(fWindow->FindView(name));
	}

	void Press(const char* button, bool closes = false)
	{
		// The point is worked out under the lock and the click sent without it, as the window's
		// thread needs the lock to handle the click. With `closes` set there is no wait for idle,
		// because the window may already be gone.
		BPoint where;
		{
			BAutolock lock(fWindow);
			BView* view = fWindow->FindView(button);
			ASSERT_NE(view, nullptr) << button;
			where = CentreOf(WindowFrameOf(view));
		}
		ASSERT_EQ(WindowTesting::Click(fWindow, where), B_OK);
		if (!closes)
			Idle();
	}

	void TypeInto(const char* field, const char* text)
	{
		{
			BAutolock lock(fWindow);
			BTextControl* control = dynamic_cast<BTextControl*>(fWindow->FindView(field));
			ASSERT_NE(control, nullptr);
			control->MakeFocus(true);
			// With the whole text selected, the first key typed replaces the old contents.
			control->TextView()->SelectAll();
		}
		// An empty text offers no key that would replace the selection, so a backspace deletes it.
		if (text[0] == '\0')
			ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\x08"), B_OK);
		else
			ASSERT_EQ(WindowTesting::TypeText(fWindow, text), B_OK);
		Idle();
	}

	// Opens the menu field with a click and clicks its item `label`.
	void Choose(const char* fieldName, const char* label)
	{
		BPoint where;
		BMenu* menu = nullptr;
		{
			BAutolock lock(fWindow);
			BMenuField* field = dynamic_cast<BMenuField*>(fWindow->FindView(fieldName));
			ASSERT_NE(field, nullptr);
			// The menu opens in a window of its own, and this pointer is what identifies that
			// window later.
			menu = field->Menu();
			// The field's frame covers its label as well, so the click goes 20 pixels past the
			// divider, into the menu part.
			BRect frame = WindowFrameOf(field);
			where = BPoint(frame.left + field->Divider() + 20, CentreOf(frame).y);
		}
		ASSERT_EQ(WindowTesting::Click(fWindow, where), B_OK);
		// The item's frame is read only once the menu window is up and idle, when the menu has
		// been laid out.
		BWindow* menuWindow = MenuTesting::WaitForMenuWindow(menu);
		ASSERT_NE(menuWindow, nullptr);
		ASSERT_EQ(WindowTesting::WaitForIdle(menuWindow), B_OK);
		BMenuItem* item = menu->FindItem(label);
		ASSERT_NE(item, nullptr) << label;
		BRect frame = item->Frame();
		// The middle is rounded down to whole pixels: a top of 3 and a bottom of 20 give 11, not
		// 11.5.
		BPoint middle(std::floor((frame.left + frame.right) / 2),
			std::floor((frame.top + frame.bottom) / 2));
		// The pointer is moved onto the item first, so that the menu has it under the mouse when
		// the click arrives.
		ASSERT_EQ(WindowTesting::MouseMove(menuWindow, middle), B_OK);
		ASSERT_EQ(WindowTesting::Click(menuWindow, middle), B_OK);
		// The choice counts as made only when tracking is over; after that the window is given
		// time to take it in.
		ASSERT_EQ(MenuTesting::WaitForTrackingEnd(), B_OK);
		Idle();
	}

	// Yields an empty string when the field is missing or nothing is marked, so a comparison fails
	// with a readable text instead of a null pointer.
	std::string Marked(const char* fieldName)
	{
		BAutolock lock(fWindow);
		BMenuField* field = dynamic_cast<BMenuField*>(fWindow->FindView(fieldName));
		BMenuItem* item = field != nullptr ? field->Menu()->FindMarked() : nullptr;
		return item != nullptr ? item->Label() : "";
	}

	// Declared first, the folder is destroyed last, after the profile and the application below.
	SettingsFolder fSettings;
	RecordingApplication fApplication;
	BResources fResources;
	Profile fProfile;
	Preferences* fWindow = nullptr;
	BMessenger fMessenger;
	std::string fTraces;
};

}  // namespace

TEST_F(PreferencesTest, Open_ShowsTheProfileInTheWindowsLayout)
{
	Open();
	BAutolock lock(fWindow);
	EXPECT_STREQ(fWindow->Title(), "Preferences");
	EXPECT_EQ(fWindow->Type(), B_FLOATING_WINDOW);
	EXPECT_EQ(fWindow->Flags() & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE),
		uint32(B_NOT_ZOOMABLE | B_NOT_RESIZABLE));
	EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 500, 420));
	display_mode mode;
	ASSERT_EQ(BScreen(fWindow).GetMode(&mode), B_OK);
	// Centred by half of the 500 by 420 bounds: on a 1024 by 768 screen the corner is at 262, 174.
	EXPECT_EQ(fWindow->Frame().LeftTop(),
		BPoint(mode.virtual_width / 2 - 250, mode.virtual_height / 2 - 210));

	BitmapView* logo = Find<BitmapView>("bitmap_view");
	ASSERT_NE(logo, nullptr);
	// The logo is wider than the window, whose bounds end at 500.
	EXPECT_EQ(logo->Frame(), BRect(0, 0, 600, 150));
	EXPECT_NE(logo->Bitmap(), nullptr);

	BTextControl* number = Find<BTextControl>("iNumberControl");
	BTextControl* password = Find<BTextControl>("iPasswordControl");
	ASSERT_NE(number, nullptr);
	ASSERT_NE(password, nullptr);
	EXPECT_STREQ(number->Label(), "Numer GG:");
	EXPECT_STREQ(password->Label(), "Haslo:");
	EXPECT_EQ(number->Frame().LeftTop(), BPoint(20, 100));
	EXPECT_EQ(password->Frame().LeftTop(), BPoint(20, 130));
	EXPECT_STREQ(number->Text(), "123456");
	EXPECT_STREQ(password->Text(), "sekret");
	EXPECT_TRUE(password->TextView()->IsTypingHidden());
	// The number is traced, the password never.
	EXPECT_EQ(fTraces, " bitmap ok\nnumer: 123456\n");

	EXPECT_STREQ(Find<BTextControl>("iServerHostControl")->Text(), "gg.example.org");
	EXPECT_STREQ(Find<BTextControl>("iServerPortControl")->Text(), "8074");
	EXPECT_EQ(Marked("iTLSField"), "When available");
	EXPECT_EQ(Marked("iProtocolField"), "GG 10");

	BButton* ok = Find<BButton>("przycisk ok");
	BButton* cancel = Find<BButton>("przycisk anuluj");
	ASSERT_NE(ok, nullptr);
	ASSERT_NE(cancel, nullptr);
	EXPECT_STREQ(ok->Label(), "Ok");
	EXPECT_STREQ(cancel->Label(), "Anuluj");
	EXPECT_EQ(ok->Frame(), BRect(360, 390, 440, 415));
	EXPECT_EQ(cancel->Frame(), BRect(270, 390, 350, 415));
	EXPECT_EQ(ok->Message()->what, uint32(PREFERENCES_OK));
	EXPECT_EQ(cancel->Message()->what, uint32(PREFERENCES_CANCEL));
	// The default button is what Enter presses, which the round trip test relies on.
	EXPECT_EQ(fWindow->DefaultButton(), ok);
}

TEST_F(PreferencesTest, Ok_StoresTheNumberAsAtoiReadsIt)
{
	struct Row {
		const char* typed;
		uint32 stored;
	};
	const Row rows[] = {{"123", 123}, {"42abc", 42}, {"", 0}, {"abc", 0}};
	for (const Row& row : rows) {
		// No row expects 7, so a stored 0 can be told from a number that was never written.
		fProfile.SetUIN(7);
		Open();
		TypeInto("iNumberControl", row.typed);
		// `closes` is true because a valid "Ok" ends the window.
		Press("przycisk ok", true);
		ASSERT_TRUE(WaitUntilGone(fMessenger)) << row.typed;
		// Cleared so that TearDown does not reach for a window that has quit.
		fWindow = nullptr;
		EXPECT_EQ(fProfile.GetUIN(), row.stored) << row.typed;
	}
}

TEST_F(PreferencesTest, Ok_ConnectionSettingsRoundTrip)
{
	Open();
	TypeInto("iPasswordControl", "nowe haslo");
	TypeInto("iServerHostControl", "127.0.0.1");
	TypeInto("iServerPortControl", "18074");
	Choose("iTLSField", "Required");
	Choose("iProtocolField", "GG 8");
	// Enter presses "Ok".
	ASSERT_EQ(WindowTesting::TypeKey(fWindow, "\n"), B_OK);
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fWindow = nullptr;
	EXPECT_STREQ(fProfile.GetPassword(), "nowe haslo");
	EXPECT_STREQ(fProfile.GetServerHost(), "127.0.0.1");
	EXPECT_EQ(fProfile.GetServerPort(), 18074);
	EXPECT_EQ(fProfile.GetTLSMode(), Profile::kTLSRequired);
	EXPECT_EQ(fProfile.GetProtocol(), Profile::kProtocolGG8);

	// Saved and loaded, and shown again as stored.
	ASSERT_EQ(fProfile.Save(), B_OK);
	// A fresh profile shows that the values come from the file and not from memory.
	Profile loaded;
	BString name("Domowy");
	ASSERT_EQ(loaded.Load(&name), 0);
	EXPECT_STREQ(loaded.GetServerHost(), "127.0.0.1");
	EXPECT_EQ(loaded.GetServerPort(), 18074);
	Open();
	EXPECT_STREQ(Find<BTextControl>("iServerPortControl")->Text(), "18074");
	EXPECT_EQ(Marked("iTLSField"), "Required");
	EXPECT_EQ(Marked("iProtocolField"), "GG 8");

	// An empty port is libgadu's default.
	TypeInto("iServerPortControl", "");
	Choose("iTLSField", "Off");
	Press("przycisk ok", true);
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fWindow = nullptr;
	// Clearing the field stores 0, while a typed "0" is refused as a bad port.
	EXPECT_EQ(fProfile.GetServerPort(), 0);
	EXPECT_EQ(fProfile.GetTLSMode(), Profile::kTLSOff);
}

TEST_F(PreferencesTest, NotificationChoices_StartOffAndRoundTripThroughTheProfileFile)
{
	Open();
	// Off for a profile that never chose (the defaults).
	for (const char* name : {"iNotifyWhenBusyBox", "iNotifyHideTextBox"}) {
		BCheckBox* box = Find<BCheckBox>(name);
		ASSERT_NE(box, nullptr) << name;
		// Find has released its own lock by now, so reading the value needs another one.
		BAutolock lock(fWindow);
		EXPECT_EQ(box->Value(), B_CONTROL_OFF) << name;
	}
	Press("iNotifyWhenBusyBox");
	Press("iNotifyHideTextBox");
	Press("przycisk ok", true);
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fWindow = nullptr;
	EXPECT_TRUE(fProfile.GetNotifyWhenBusy());
	EXPECT_TRUE(fProfile.GetHideNotificationText());

	ASSERT_EQ(fProfile.Save(), B_OK);
	Profile loaded;
	BString name("Domowy");
	ASSERT_EQ(loaded.Load(&name), 0);
	EXPECT_TRUE(loaded.GetNotifyWhenBusy());
	EXPECT_TRUE(loaded.GetHideNotificationText());

	// Shown as stored; one turned off again, the other left.
	Open();
	{
		BAutolock lock(fWindow);
		EXPECT_EQ(Find<BCheckBox>("iNotifyWhenBusyBox")->Value(), B_CONTROL_ON);
		EXPECT_EQ(Find<BCheckBox>("iNotifyHideTextBox")->Value(), B_CONTROL_ON);
	}
	// One box alone is clicked, so the checks below also show that the two settings do not
	// overwrite each other.
	Press("iNotifyHideTextBox");
	Press("przycisk ok", true);
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fWindow = nullptr;
	EXPECT_TRUE(fProfile.GetNotifyWhenBusy());
	EXPECT_FALSE(fProfile.GetHideNotificationText());
}

TEST_F(PreferencesTest, BadPort_IsRefusedAndNothingIsStored)
{
	// Just below and just above the range, trailing letters, a sign, a far too large number and a
	// space inside. Unlike the number field, the port is not cut at its first wrong character:
	// "80a" is refused, not read as 80.
	for (const char* port : {"0", "65536", "80a", "-1", "99999999", "8 074"}) {
		Open();
		// A valid number is typed along with the bad port; it must not be stored either, so the
		// port has to be checked before anything is written.
		TypeInto("iNumberControl", "999");
		TypeInto("iServerPortControl", port);
		// The window stays open on a refusal, so this press does wait for idle.
		Press("przycisk ok");
		BAlert* alert = WaitForAlert();
		ASSERT_NE(alert, nullptr) << port;
		EXPECT_NE(std::string(alert->Text()).find("number from 1 to 65535"), std::string::npos);
		DismissAlert(alert);
		Idle();
		EXPECT_TRUE(fMessenger.IsValid()) << port;
		EXPECT_EQ(fProfile.GetUIN(), 123456u) << port;
		EXPECT_EQ(fProfile.GetServerPort(), 8074) << port;
		// The refused window is still there and has to be closed by hand, under its lock, before
		// the next port gets a new one.
		ASSERT_TRUE(fWindow->Lock());
		fWindow->Quit();
		fWindow = nullptr;
	}
}

TEST_F(PreferencesTest, CancelAndCloseBox_StoreNothing)
{
	// Both ways out run with the same typed values, and the profile must come through each
	// untouched.
	for (bool closeBox : {false, true}) {
		Open();
		TypeInto("iNumberControl", "5");
		TypeInto("iPasswordControl", "x");
		TypeInto("iServerHostControl", "elsewhere");
		if (closeBox)
			ASSERT_EQ(WindowTesting::PressCloseBox(fWindow), B_OK);
		else
			Press("przycisk anuluj", true);
		ASSERT_TRUE(WaitUntilGone(fMessenger));
		fWindow = nullptr;
		EXPECT_EQ(fProfile.GetUIN(), 123456u);
		EXPECT_STREQ(fProfile.GetPassword(), "sekret");
		EXPECT_STREQ(fProfile.GetServerHost(), "gg.example.org");
	}
}

TEST_F(PreferencesTest, WithTheMainWindow_StoresWhileItLivesNothingOnceGone)
{
	BWindow* mainWindow = new BWindow(BRect(50, 50, 300, 350), "main", B_TITLED_WINDOW, 0);
	mainWindow->Show();
	ASSERT_EQ(WindowTesting::WaitForIdle(mainWindow), B_OK);
	Open(mainWindow);
	TypeInto("iNumberControl", "31");
	Press("przycisk ok", true);
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	EXPECT_EQ(fProfile.GetUIN(), 31u);

	Open(mainWindow);
	TypeInto("iNumberControl", "32");
	// Taken before Quit, as the pointer cannot be used afterwards to learn whether the window is
	// gone.
	BMessenger mainMessenger(mainWindow);
	ASSERT_TRUE(mainWindow->Lock());
	mainWindow->Quit();
	// "Ok" may be pressed only after the main window is really gone; otherwise 32 could still be
	// stored rightly.
	ASSERT_TRUE(WaitUntilGone(mainMessenger));
	Press("przycisk ok", true);
	ASSERT_TRUE(WaitUntilGone(fMessenger));
	fWindow = nullptr;
	// Still the 31 of the first round. The profile object itself is alive in the fixture, so it is
	// the main window's absence that holds the write back.
	EXPECT_EQ(fProfile.GetUIN(), 31u);
}


// Beside the password, where it is kept: the keyring where the desktop has
// one (a real gnome-keyring on a private bus), the profile file where it
// has none.
TEST_F(PreferencesTest, PasswordPlace_SaysKeyringOrProfileFile)
{
	struct Case {
		const char* desktop;
		bool keyring;
		const char* text;
	};
	for (Case c : {Case{"no keyring", false, "Kept in the profile file (no keyring)"},
			Case{"a keyring", true, "Kept in the keyring"}}) {
		SCOPED_TRACE(c.desktop);
		// Made anew for each case but started only in the keyring one, so the first case runs
		// without a keyring.
		SecretServiceBus bus;
		if (c.keyring)
			ASSERT_TRUE(bus.Start()) << bus.KeyringLog();
		Open();
		{
			BAutolock lock(fWindow);
			BStringView* place = Find<BStringView>("iPasswordPlace");
			ASSERT_NE(place, nullptr);
			EXPECT_STREQ(place->Text(), c.text);
			// The password is shown (hidden) either way.
			EXPECT_STREQ(Find<BTextControl>("iPasswordControl")->Text(), "sekret");
		}
		Press("przycisk anuluj", true);
		ASSERT_TRUE(WaitUntilGone(fMessenger));
		fWindow = nullptr;
	}
}


// A profile whose password is in the keyring alone shows an empty field;
// "Ok" with the field left empty keeps the password there, a typed one
// replaces it.
TEST_F(PreferencesTest, PasswordInTheKeyringAlone_EmptyFieldKeepsItTypedOneReplacesIt)
{
	SettingsFolder settings;
	ASSERT_TRUE(settings.MakeProfileFolder("Domowy"));
	{
		// The file is written by hand with the keyring flag and no password, which a profile
		// loaded from it then reports as not held.
		BMessage file(0);
		file.AddInt32("iUIN", 123456);
		file.AddBool("iPasswordInKeyring", true);
		file.AddString("iProfileName", "Domowy");
		BFile out(settings.File("Domowy", "Profile").c_str(),
			B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		ASSERT_EQ(file.Flatten(&out), B_OK);
	}
	for (const char* typed : {"", "nowe haslo"}) {
		SCOPED_TRACE(typed);
		BString name("Domowy");
		// Loading again on each pass replaces SetUp's "sekret" and whatever the pass before typed.
		ASSERT_EQ(fProfile.Load(&name), 0);
		ASSERT_FALSE(fProfile.HoldsPassword());
		Open();
		{
			BAutolock lock(fWindow);
			EXPECT_STREQ(Find<BTextControl>("iPasswordControl")->Text(), "");
			EXPECT_STREQ(Find<BStringView>("iPasswordPlace")->Text(), "Kept in the keyring");
		}
		// In the empty case the field is not touched at all, not even cleared with a key.
		if (typed[0] != '\0')
			TypeInto("iPasswordControl", typed);
		Press("przycisk ok", true);
		ASSERT_TRUE(WaitUntilGone(fMessenger));
		fWindow = nullptr;
		if (typed[0] == '\0') {
			EXPECT_FALSE(fProfile.HoldsPassword());
			EXPECT_TRUE(fProfile.IsPasswordInKeyring());
		} else {
			// A typed password is held by the profile in memory, so here it can be compared
			// directly.
			EXPECT_TRUE(fProfile.HoldsPassword());
			EXPECT_STREQ(fProfile.GetPassword(), typed);
		}
	}
}
