// The status description dialog on the offscreen display, opened on a real
// session controller (never logged in: its status and description are set
// directly) with a recording window in the main window's place: the choice
// it starts from, what Change sends (status as int8, the description in
// UTF-8), the 255-byte limit, its size and place, and that
// Cancel and the close box send nothing.

#include "ui/dialogs/Description.h"

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "net/Network.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Box.h>
#include <Button.h>
#include <File.h>
#include <RadioButton.h>
#include <Resources.h>
#include <Screen.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>

#include "ui/dialogs/IconsView.h"

#include <libgadu.h>

#include <gtest/gtest.h>

#include <string>


namespace {

// View names of the choices from top to bottom. The order matters where the index is also used as
// a row.
const char* const kButtons[] = {"AvailDesc", "BusyDesc", "InvisibleDesc", "NotAvailDesc"};

// Open() prepares the session and builds the dialog, OpenShown() also shows it for tests that
// click, type or look at pixels, and ExpectSent() checks the outcome in fMainWindow. The session
// and the recording window are made afresh for each test.
class DescriptionTest : public WindowFixture {
protected:
	void SetUp() override
	{
		// The dialog's resources are read from the test's own executable, so they have to be built
		// into it. The false keeps the file's resources from being cleared.
		BFile self("/proc/self/exe", B_READ_ONLY);
		ASSERT_EQ(fResources.SetTo(&self, false), B_OK);
		fNetwork = new Network(&fProfile);
		fMainWindow = new RecordingWindow;
	}

	void TearDown() override
	{
		// The base class goes first: the dialogs hold pointers to the session and the main window,
		// which must outlive them.
		WindowFixture::TearDown();
		fNetwork->Quit();
		if (fMainWindow->Lock())
			fMainWindow->Quit();
	}

	Description* Open(int status, const char* description = "",
		BRect frame = BRect(10, 10, 20, 20))
	{
		// The status and description are set before the dialog is built, since it takes its first
		// choice and text from the session.
		fNetwork->SetStatus(status);
		fNetwork->SetDescription(new BString(description));
		Description* dialog = new Description(fMainWindow, fNetwork, frame, &fResources);
		WindowFixture::Open(dialog);
		return dialog;
	}

	Description* OpenShown(int status, const char* description = "")
	{
		Description* dialog = Open(status, description);
		ShowAndWait(dialog);
		return dialog;
	}

	// The centre of a view, in its window's coordinates.
	static BPoint Centre(BWindow* window, const char* name)
	{
		BAutolock locker(window);
		BView* view = window->FindView(name);
		// The view may sit inside the box, where its frame is in the box's coordinates. Going
		// through the screen gives window coordinates at whatever depth.
		BRect frame = window->ConvertFromScreen(view->ConvertToScreen(view->Bounds()));
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	void Click(BWindow* window, const char* name)
	{
		// Centre() takes and releases the window's lock before the click is sent, so the window is
		// free to handle it.
		ASSERT_EQ(WindowTesting::Click(window, Centre(window, name)), B_OK);
	}

	static BTextView* TextView(BWindow* window)
	{
		return static_cast<BTextView*>(window->FindView("DescriptionTextView"));
	}

	// The one SET_DESCRIPTION the main window got, after the dialog closed.
	// The messenger is taken before the dialog is told to close: once it
	// closes, its pointer is gone.
	void ExpectSent(const BMessenger& messenger, int8 status, const std::string& description)
	{
		// The order matters: the message first, then the dialog's end, then Sync(), so that a
		// second message sent before closing would be recorded too. The size check counts messages
		// of every kind, not just SET_DESCRIPTION.
		ASSERT_TRUE(fMainWindow->WaitFor(SET_DESCRIPTION, 1));
		EXPECT_TRUE(WaitUntilGone(messenger)) << "Change left the dialog open";
		ASSERT_TRUE(fMainWindow->Sync());
		std::vector<BMessage> received = fMainWindow->Received();
		ASSERT_EQ(received.size(), 1u);
		int8 sentStatus = 0;
		EXPECT_EQ(received[0].FindInt8("iStatus", &sentStatus), B_OK);
		EXPECT_EQ(sentStatus, status);
		int32 wider = 0;
		// A lookup in a BMessage also matches the type, so finding no int32 under this name shows
		// that the status was sent as int8 alone.
		EXPECT_NE(received[0].FindInt32("iStatus", &wider), B_OK);
		const char* sent = nullptr;
		ASSERT_EQ(received[0].FindString("iDescription", &sent), B_OK);
		EXPECT_EQ(std::string(sent), description);
		// The dialog has deleted itself, so its pointer must not stay in the fixture's list until
		// TearDown().
		fWindows.clear();
	}

	BResources fResources;
	Profile fProfile;
	Network* fNetwork = nullptr;
	RecordingWindow* fMainWindow = nullptr;
};

}	// namespace


TEST_F(DescriptionTest, InitialChoice_FollowsTheSessionStatus)
{
	// A status with or without a description leads to the same choice, the one with a description.
	// GG_STATUS_FFC has no button here, so nothing is chosen and all four stay off.
	struct Case {
		int status;
		int32 chosen;
		const char* button;
	} cases[] = {
		{GG_STATUS_AVAIL, GG_STATUS_AVAIL_DESCR, "AvailDesc"},
		{GG_STATUS_AVAIL_DESCR, GG_STATUS_AVAIL_DESCR, "AvailDesc"},
		{GG_STATUS_BUSY, GG_STATUS_BUSY_DESCR, "BusyDesc"},
		{GG_STATUS_BUSY_DESCR, GG_STATUS_BUSY_DESCR, "BusyDesc"},
		{GG_STATUS_INVISIBLE, GG_STATUS_INVISIBLE_DESCR, "InvisibleDesc"},
		{GG_STATUS_INVISIBLE_DESCR, GG_STATUS_INVISIBLE_DESCR, "InvisibleDesc"},
		{GG_STATUS_NOT_AVAIL, GG_STATUS_NOT_AVAIL_DESCR, "NotAvailDesc"},
		{GG_STATUS_NOT_AVAIL_DESCR, GG_STATUS_NOT_AVAIL_DESCR, "NotAvailDesc"},
		{GG_STATUS_FFC, Description::kNoChoice, nullptr},
	};
	for (const Case& test : cases) {
		Description* dialog = Open(test.status);
		EXPECT_EQ(dialog->ChosenStatus(), test.chosen) << test.status;
		for (const char* name : kButtons) {
			BRadioButton* button = static_cast<BRadioButton*>(dialog->FindView(name));
			ASSERT_NE(button, nullptr) << name;
			// The null check comes first, as strcmp() must not be given the null button of the
			// last case.
			bool on = test.button != nullptr && strcmp(name, test.button) == 0;
			EXPECT_EQ(button->Value(), on ? B_CONTROL_ON : B_CONTROL_OFF)
				<< "status " << test.status << ", " << name;
		}
	}
}


TEST_F(DescriptionTest, Layout_IsFixedAndCentredWhateverTheFrame)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	const float width = Description::kWidth;
	const float height = Description::kHeight;
	// Width() is right minus left, one less than the number of pixels, hence the + 1. On a screen
	// 1024 pixels wide it is 1023, half of 1024 is 512, and a dialog 300 wide would start at 512 -
	// 150 = 362. Whole-number halves keep the corner on a pixel.
	BPoint centred(int32(screen.Width() + 1) / 2 - int32(width) / 2,
		int32(screen.Height() + 1) / 2 - int32(height) / 2);
	// A tiny frame, a large one and one off the screen must all give the same place and size.
	for (BRect frame : {BRect(10, 10, 20, 20), BRect(500, 400, 1200, 900),
			BRect(-300, -300, -290, -290)}) {
		Description* dialog = Open(GG_STATUS_NOT_AVAIL, "", frame);
		EXPECT_EQ(dialog->Frame(), BRect(centred.x, centred.y, centred.x + width,
			centred.y + height)) << frame;
		EXPECT_STREQ(dialog->Title(), "Change description");
		EXPECT_EQ(dialog->Type(), B_FLOATING_WINDOW);
		// Compared as a whole, so an extra flag fails as much as a missing one.
		EXPECT_EQ(dialog->Flags(),
			uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS | B_CLOSE_ON_ESCAPE));
	}

	Description* dialog = Open(GG_STATUS_NOT_AVAIL);
	BBox* box = static_cast<BBox*>(dialog->FindView("Description box"));
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->Frame(), BRect(5, 5, width - 5, 110));
	EXPECT_EQ(box->Border(), B_FANCY_BORDER);
	BView* strip = dialog->FindView("IconsView");
	ASSERT_NE(strip, nullptr);
	EXPECT_EQ(strip->Parent(), box);
	// In the box's coordinates, as the strip is its child; with the box at 5, the strip starts at
	// 8 in the window.
	EXPECT_EQ(strip->Frame(), BRect(3, 3, 28, 92));
	// Each choice level with its picture (at 3 + 5 + 20 i in the box) and
	// named as the status menu names it.
	struct Placed {
		const char* name;
		const char* label;
		uint32 what;
	} radios[] = {
		{"AvailDesc", "Available", SET_AVAIL},
		{"BusyDesc", "Be right back", SET_BRB},
		{"InvisibleDesc", "Invisible", SET_INVIS},
		{"NotAvailDesc", "Not available", SET_NOT_AVAIL},
	};
	for (int32 i = 0; i < 4; i++) {
		const Placed& radio = radios[i];
		BRadioButton* button = static_cast<BRadioButton*>(dialog->FindView(radio.name));
		ASSERT_NE(button, nullptr);
		EXPECT_EQ(button->Parent(), box);
		EXPECT_STREQ(button->Label(), radio.label);
		// For the second choice this is 3 + 5 + 20 = 28, so its button has to reach from 28 or
		// above to 43 or below, covering the 16 rows of the picture.
		float iconTop = 3 + IconsView::IconPosition(i).y;
		EXPECT_LE(button->Frame().top, iconTop) << radio.name;
		EXPECT_GE(button->Frame().bottom, iconTop + 15) << radio.name;
		EXPECT_EQ(button->Frame().left, 30) << radio.name;
		ASSERT_NE(button->Message(), nullptr);
		EXPECT_EQ(button->Message()->what, radio.what) << radio.name;
	}
	// The text box: a white field in a border of its own, its label above
	// it, right of the choices.
	BTextView* text = TextView(dialog);
	ASSERT_NE(text, nullptr);
	auto* border = dynamic_cast<BScrollView*>(text->Parent());
	ASSERT_NE(border, nullptr);
	EXPECT_EQ(border->Parent(), box);
	EXPECT_EQ(border->Border(), B_FANCY_BORDER);
	EXPECT_EQ(text->ViewColor(), make_color(255, 255, 255));
	auto* label = dynamic_cast<BStringView*>(dialog->FindView("DescriptionLabel"));
	ASSERT_NE(label, nullptr);
	EXPECT_STREQ(label->Text(), "Description:");
	EXPECT_LE(label->Frame().bottom, border->Frame().top);
	// Both frames are in the box's coordinates, so they can be compared directly.
	EXPECT_GE(border->Frame().left, dialog->FindView("AvailDesc")->Frame().right);
	EXPECT_LE(border->Frame().right, box->Bounds().right - 2);
	EXPECT_TRUE(text->IsEditable());
	EXPECT_EQ(text->MaxBytes(), 255);

	BButton* change = static_cast<BButton*>(dialog->FindView("change button"));
	BButton* cancel = static_cast<BButton*>(dialog->FindView("cancel button"));
	ASSERT_NE(change, nullptr);
	ASSERT_NE(cancel, nullptr);
	EXPECT_STREQ(change->Label(), "Change");
	EXPECT_STREQ(cancel->Label(), "Cancel");
	EXPECT_LT(change->Frame().right, cancel->Frame().left);
	EXPECT_EQ(cancel->Frame().right, width - 5);
	EXPECT_GT(change->Frame().top, box->Frame().bottom);
	EXPECT_LE(change->Frame().bottom, height);
	// The default button is the one Enter presses.
	EXPECT_EQ(dialog->DefaultButton(), change);
	EXPECT_EQ(change->Message()->what, uint32(DESCRIPTION_CHANGE));
	EXPECT_EQ(cancel->Message()->what, uint32(DESCRIPTION_CANCEL));
}


// As a person sees it: the text box stands out from the dialog (its field
// white, the panel around it grey, a border between them), and each
// choice's name is drawn beside it.
TEST_F(DescriptionTest, ShownDialog_DrawsATextBoxAndTheChoicesNames)
{
	Description* dialog = OpenShown(GG_STATUS_AVAIL, "");
	std::unique_ptr<BBitmap> frame = Capture(dialog);
	ASSERT_TRUE(frame);
	BRect field;
	BRect border;
	BRect names[4];
	{
		BAutolock locker(dialog);
		BView* text = TextView(dialog);
		// The text view lies in its border, which lies in the box, so plain frames would be
		// relative to different parents. The pixels of the capture are addressed in window
		// coordinates. Call it with the window locked.
		auto inWindow = [&](BView* view) {
			return dialog->ConvertFromScreen(view->ConvertToScreen(view->Bounds()));
		};
		field = inWindow(text);
		border = inWindow(text->Parent());
		for (int32 i = 0; i < 4; i++) {
			BView* button = dialog->FindView(kButtons[i]);
			BRect frameOfButton = inWindow(button);
			// The first 20 pixels hold the round mark. Leaving them out means the count below can
			// only come from the label.
			names[i] = BRect(frameOfButton.left + 20, frameOfButton.top,
				frameOfButton.right, frameOfButton.bottom);
		}
	}
	// The description is empty, so the lower right corner of the field is bare background, far
	// from the caret.
	rgb_color inside = Pixel(frame, int32(field.right - 3), int32(field.bottom - 3));
	rgb_color outside = Pixel(frame, int32(border.left - 3), int32(border.bottom + 3));
	EXPECT_EQ(inside, make_color(255, 255, 255));
	EXPECT_NE(outside, inside) << "white on white";
	// Halfway down the left edge, the border has to differ from both the field and the panel, or
	// the two would run together.
	rgb_color line = Pixel(frame, int32(border.left), int32((border.top + border.bottom) / 2));
	EXPECT_NE(line, inside);
	EXPECT_NE(line, outside);
	for (int32 i = 0; i < 4; i++) {
		int drawn = 0;
		for (int32 y = int32(names[i].top); y <= int32(names[i].bottom); y++) {
			for (int32 x = int32(names[i].left); x <= int32(names[i].right); x++)
				drawn += Pixel(frame, x, y) != outside ? 1 : 0;
		}
		EXPECT_GT(drawn, 20) << kButtons[i];
	}
}


TEST_F(DescriptionTest, ChangeUntouchedWhileOffline_SendsNotAvailableWithDescription)
{
	Description* dialog = OpenShown(GG_STATUS_NOT_AVAIL);
	BMessenger messenger(dialog);
	// The capture starts before the click, because the trace is written while the dialog handles
	// it, and ends after ExpectSent(), when the dialog has finished.
	testing::internal::CaptureStderr();
	Click(dialog, "change button");
	ExpectSent(messenger, GG_STATUS_NOT_AVAIL_DESCR, "");
	std::string trace = testing::internal::GetCapturedStderr();
	// The trace gives the status in decimal: GG_STATUS_NOT_AVAIL_DESCR is 0x15, which is 21.
	EXPECT_NE(trace.find("iStatus = 21\n"), std::string::npos) << trace;
}


TEST_F(DescriptionTest, PickingAnotherState_SendsItWithTheTextAsTyped)
{
	// The session's description is UTF-8, whatever characters it holds.
	Description* dialog = OpenShown(GG_STATUS_BUSY_DESCR, "Gotuję obiad „x” 😀 中");
	{
		BAutolock locker(dialog);
		EXPECT_STREQ(TextView(dialog)->Text(), "Gotuję obiad „x” 😀 中");
		BRadioButton* busy = static_cast<BRadioButton*>(dialog->FindView("BusyDesc"));
		EXPECT_EQ(busy->Value(), B_CONTROL_ON);
	}
	Click(dialog, "InvisibleDesc");
	Idle(dialog);
	{
		BAutolock locker(dialog);
		EXPECT_EQ(dialog->ChosenStatus(), GG_STATUS_INVISIBLE_DESCR);
		// The choices exclude each other, so picking one has to turn the former one off.
		EXPECT_EQ(static_cast<BRadioButton*>(dialog->FindView("BusyDesc"))->Value(),
			B_CONTROL_OFF);
		// Selected as a whole, the old description is replaced by the typed one; without this the
		// two would be mixed.
		TextView(dialog)->SelectAll();
		TextView(dialog)->MakeFocus(true);
	}
	ASSERT_EQ(WindowTesting::TypeText(dialog, "Zażółć gęślą – € ©"), B_OK);
	Idle(dialog);
	BMessenger messenger(dialog);
	Click(dialog, "change button");
	ExpectSent(messenger, GG_STATUS_INVISIBLE_DESCR, "Zażółć gęślą – € ©");
}


TEST_F(DescriptionTest, Enter_PressesChange)
{
	Description* dialog = OpenShown(GG_STATUS_AVAIL);
	// Clicking the choice that is already on must leave it on, as the status expected below is
	// still Available.
	Click(dialog, "AvailDesc");
	BMessenger messenger(dialog);
	ASSERT_EQ(WindowTesting::TypeKey(dialog, "\n"), B_OK);
	ExpectSent(messenger, GG_STATUS_AVAIL_DESCR, "");
}


TEST_F(DescriptionTest, Text_HoldsAtMost255Bytes)
{
	Description* dialog = OpenShown(GG_STATUS_AVAIL);
	{
		// The lock is held just for the focus call; kept any longer, it would stop the window from
		// handling the typed keys.
		BAutolock locker(dialog);
		TextView(dialog)->MakeFocus(true);
	}
	// 200 Polish letters are 400 bytes: 127 of them fit.
	std::string polish;
	for (int index = 0; index < 200; index++)
		polish += "\xc5\xbc";
	ASSERT_EQ(WindowTesting::TypeText(dialog, polish.c_str()), B_OK);
	Idle(dialog);
	{
		BAutolock locker(dialog);
		// TextLength() counts bytes. 127 letters of two bytes make 254, and the one byte left
		// can't hold another, so the text stops short of 255.
		EXPECT_EQ(TextView(dialog)->TextLength(), 254);
		EXPECT_EQ(std::string(TextView(dialog)->Text()), polish.substr(0, 254));
	}
	// One ASCII letter after an odd number of bytes: still whole characters.
	{
		BAutolock locker(dialog);
		TextView(dialog)->SetText("a");
		// Puts the caret behind the "a". The typed letters then follow it: 1 + 127 * 2 = 255, the
		// limit exactly.
		TextView(dialog)->Select(1, 1);
	}
	ASSERT_EQ(WindowTesting::TypeText(dialog, polish.c_str()), B_OK);
	Idle(dialog);
	{
		BAutolock locker(dialog);
		EXPECT_EQ(TextView(dialog)->TextLength(), 255);
	}
	BMessenger messenger(dialog);
	Click(dialog, "change button");
	ExpectSent(messenger, GG_STATUS_AVAIL_DESCR, "a" + polish.substr(0, 254));
}


// The limit works on what is seen as one character, not on single code points. After 251 bytes the
// thumb alone would reach 255, but with its tone it needs 259; after 247 the pair ends at exactly
// 255 and is kept.
TEST_F(DescriptionTest, Limit_NeverCutsAnEmojiFromItsSkinTone)
{
	Description* dialog = OpenShown(GG_STATUS_AVAIL);
	BAutolock locker(dialog);
	// 251 bytes, then a thumb with a skin tone (8 bytes): only the thumb
	// would fit, so neither goes in.
	TextView(dialog)->SetText((std::string(251, 'a') + "👍🏽").c_str());
	EXPECT_EQ(std::string(TextView(dialog)->Text()), std::string(251, 'a'));
	TextView(dialog)->SetText((std::string(247, 'a') + "👍🏽").c_str());
	EXPECT_EQ(std::string(TextView(dialog)->Text()), std::string(247, 'a') + "👍🏽");
}


TEST_F(DescriptionTest, LongSessionDescription_IsCutAtACharacter)
{
	// 170 "ą" are 340 bytes of UTF-8.
	std::string long_;
	for (int index = 0; index < 170; index++)
		long_ += "\xc4\x85";
	// The limit holds for the text the dialog starts with, not only for typing: 127 letters, 254
	// bytes, remain of the 170.
	Description* dialog = Open(GG_STATUS_AVAIL_DESCR, long_.c_str());
	EXPECT_EQ(std::string(TextView(dialog)->Text()), long_.substr(0, 254));
}


TEST_F(DescriptionTest, CancelAndTheCloseBox_SendNothing)
{
	Description* cancelled = OpenShown(GG_STATUS_AVAIL, "x");
	BMessenger first(cancelled);
	Click(cancelled, "cancel button");
	EXPECT_TRUE(WaitUntilGone(first));

	Description* closed = OpenShown(GG_STATUS_AVAIL, "x");
	BMessenger second(closed);
	ASSERT_EQ(WindowTesting::PressCloseBox(closed), B_OK);
	EXPECT_TRUE(WaitUntilGone(second));

	// Escape cancels too, from the text box, which has the keyboard as the
	// dialog opens (its text selected, to be typed over).
	Description* escaped = OpenShown(GG_STATUS_AVAIL, "x");
	BMessenger third(escaped);
	{
		BAutolock locker(escaped);
		int32 start = -1;
		int32 end = -1;
		// Start 0 and end 1 cover the whole text "x", so the "y" typed next replaces it.
		TextView(escaped)->GetSelection(&start, &end);
		EXPECT_EQ(start, 0);
		EXPECT_EQ(end, 1);
	}
	ASSERT_EQ(WindowTesting::TypeText(escaped, "y"), B_OK);
	Idle(escaped);
	EXPECT_STREQ(TextView(escaped)->Text(), "y");
	{
		BAutolock locker(escaped);
		BView* focus = escaped->CurrentFocus();
		ASSERT_NE(focus, nullptr);
		EXPECT_STREQ(focus->Name(), "DescriptionTextView");
	}
	ASSERT_EQ(WindowTesting::TypeKey(escaped, "\x1b"), B_OK);
	EXPECT_TRUE(WaitUntilGone(third));
	// All three dialogs are gone by now, so none of their pointers may stay for TearDown().
	fWindows.clear();

	// One check serves all three ways of closing, since they share the recording window. Sync()
	// first lets any message still queued come in.
	ASSERT_TRUE(fMainWindow->Sync());
	EXPECT_TRUE(fMainWindow->Received().empty());
}


TEST_F(DescriptionTest, UnknownSessionStatus_WaitsForAChoice)
{
	Description* dialog = OpenShown(GG_STATUS_FFC);
	BMessenger stays(dialog);
	Click(dialog, "change button");
	// The click has to be handled before the checks, or an empty record would prove nothing.
	Idle(dialog);
	ASSERT_TRUE(fMainWindow->Sync());
	EXPECT_TRUE(fMainWindow->Received().empty());
	// With no choice made, Change must leave the dialog open as well as send nothing.
	EXPECT_TRUE(stays.IsValid());
	Click(dialog, "BusyDesc");
	BMessenger messenger(dialog);
	Click(dialog, "change button");
	// Exactly one message is expected, so this also shows that the first press didn't send one
	// late.
	ExpectSent(messenger, GG_STATUS_BUSY_DESCR, "");
}


TEST_F(DescriptionTest, ShownDialog_DrawsTheIconsBesideTheButtons)
{
	Description* dialog = OpenShown(GG_STATUS_AVAIL);
	std::unique_ptr<BBitmap> frame = Capture(dialog);
	ASSERT_TRUE(frame);
	// Each icon row (box at 5, strip at 3, icon at 5 + 20 i) has pixels
	// other than the box's colour; the gap between two rows has none.
	BView* box = dialog->FindView("Description box");
	// The box's colour serves as the background; a pixel that differs from it counts as drawn.
	rgb_color background = box->ViewColor();
	for (int32 row = 0; row < 4; row++) {
		// Row 0 covers 13 to 28 in the window and row 3 covers 73 to 88.
		int32 top = 5 + 3 + 5 + 20 * row;
		int drawn = 0;
		for (int32 y = top; y < top + 16; y++) {
			// Columns 13 to 30 stop short of the radio buttons, which begin at 5 + 30 = 35, so
			// their marks can't add to the count. More than 50 of the 16 * 18 = 288 pixels must
			// differ.
			for (int32 x = 13; x < 31; x++)
				drawn += Pixel(frame, x, y) != background ? 1 : 0;
		}
		EXPECT_GT(drawn, 50) << "row " << row;
	}
}
