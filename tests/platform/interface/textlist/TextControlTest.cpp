// BTextControl: typed Polish text arrives as its UTF-8 bytes; Enter invokes
// the control; typing sends the modification message and SetText does not;
// Tab moves between controls; a password field hides what it holds; the
// divider and alignments place the label and the field.

#include "TextListTestSupport.h"

#include <TextControl.h>
#include <TextView.h>

#include <cstring>

namespace {

constexpr uint32 kSay = 'says';
constexpr uint32 kEdited = 'edit';

// Googletest builds a new fixture object for each test, so each test starts with an empty log and
// counts from zero.
class TextControlTest : public WindowFixture {
protected:
	BWindow* NewWindow()
	{
		return Open(new RecordingWindow(BRect(100, 100, 499, 249), "Controls", fLog));
	}

	// The window and the test hold the same log: what the window records is read here through
	// WaitFor, Count and Only.
	std::shared_ptr<MessageLog> fLog = std::make_shared<MessageLog>();
};

TEST_F(TextControlTest, TypingPolish_YieldsItsUTF8Bytes)
{
	BWindow* window = NewWindow();
	BTextControl* control = new BTextControl(BRect(10, 10, 390, 35), "say control", "",
		nullptr, new BMessage(kSay), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	window->AddChild(control);
	// Keys are typed to the window, not to a control, so the control must have the focus before
	// any typing starts.
	control->MakeFocus(true);
	ShowAndWait(window);

	const char* typed = "zażółć gęślą jaźń";
	ASSERT_EQ(WindowTesting::TypeText(window, typed), B_OK);
	// Idle lets the window finish with the typed keys; only then is the text read, under the
	// window's lock.
	Idle(window);
	Locked(window, [&] {
		EXPECT_STREQ(control->Text(), typed);
		EXPECT_EQ(control->TextLength(), static_cast<int32>(strlen(typed)));
		// The phrase has 17 characters, nine of them Polish letters of two bytes each, so 17 + 9 =
		// 26. This also checks that the literal itself is stored as precomposed UTF-8.
		EXPECT_EQ(strlen(typed), 26u);
	});
}

TEST_F(TextControlTest, Enter_InvokesAndTypingSendsTheModificationMessage)
{
	BWindow* window = NewWindow();
	BTextControl* control = new BTextControl(BRect(10, 10, 390, 35), "say control", "Say:",
		"", new BMessage(kSay));
	control->SetModificationMessage(new BMessage(kEdited));
	window->AddChild(control);
	control->MakeFocus(true);
	ShowAndWait(window);

	Locked(window, [&] { control->SetText("set by the program"); });
	Idle(window);
	// A count of zero means something only after Idle, when a message sent by SetText would have
	// reached the log.
	EXPECT_EQ(fLog->Count(kEdited), 0u);

	// The field is emptied so that "hej" is its whole text later. This SetText must stay silent
	// too, since exactly three modification messages are expected in the end.
	Locked(window, [&] { control->SetText(""); });
	ASSERT_EQ(WindowTesting::TypeText(window, "hej"), B_OK);
	// One message is due for each typed letter: h, e and j make three.
	ASSERT_TRUE(fLog->WaitFor(kEdited, 3));
	EXPECT_EQ(fLog->Count(kSay), 0u);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	ASSERT_TRUE(fLog->WaitFor(kSay));

	std::vector<BMessage> said = fLog->Only(kSay);
	// This has to be an ASSERT, because the lines below index said[0].
	ASSERT_EQ(said.size(), 1u);
	void* source = nullptr;
	EXPECT_EQ(said[0].FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, control);
	int64 when = 0;
	EXPECT_EQ(said[0].FindInt64("when", &when), B_OK);
	EXPECT_GT(when, 0);
	Locked(window, [&] {
		// Enter is not typed into the one-line field.
		EXPECT_STREQ(control->Text(), "hej");
		EXPECT_EQ(control->TextView()->CountLines(), 1);
	});
	std::vector<BMessage> edits = fLog->Only(kEdited);
	// Counted again after Enter: still three, so Enter invoked the control without counting as an
	// edit.
	EXPECT_EQ(edits.size(), 3u);
	EXPECT_EQ(edits[0].FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, control);
}

TEST_F(TextControlTest, Tab_MovesTheFocusToTheNextFieldAndSelectsItsText)
{
	BWindow* window = NewWindow();
	BTextControl* name = new BTextControl(BRect(10, 10, 390, 35), "iName", "Profile name:",
		"New", nullptr);
	BTextControl* number = new BTextControl(BRect(10, 45, 390, 70), "iNumber", "Number:", "0",
		nullptr);
	window->AddChild(name);
	window->AddChild(number);
	name->MakeFocus(true);
	ShowAndWait(window);

	Locked(window, [&] {
		// The focus of a text control lies on its inner text view, so the control itself does not
		// report it, even after MakeFocus was called on the control.
		EXPECT_TRUE(name->TextView()->IsFocus());
		EXPECT_FALSE(name->IsFocus());
	});
	ASSERT_EQ(WindowTesting::TypeKey(window, "\t"), B_OK);
	ASSERT_EQ(WindowTesting::TypeText(window, "123"), B_OK);
	Idle(window);
	bool active = false;
	BPoint nameBorder;
	BPoint numberBorder;
	Locked(window, [&] {
		EXPECT_TRUE(number->TextView()->IsFocus());
		EXPECT_STREQ(number->Text(), "123");   // "0" was selected and typed over
		EXPECT_STREQ(name->Text(), "New");
		active = window->IsActive();
		// The text view's frame is in the control's coordinates; adding the control's own position
		// gives window coordinates, which the capture uses. The offset (20, -1) picks a pixel one
		// row above the text view, on the border round it.
		nameBorder = name->TextView()->Frame().LeftTop() + name->Frame().LeftTop()
			+ BPoint(20, -1);
		numberBorder = number->TextView()->Frame().LeftTop() + number->Frame().LeftTop()
			+ BPoint(20, -1);
	});
	// Only the field with the focus has the focus colour round it.
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	EXPECT_FALSE(ColorNear(Pixel(capture, nameBorder.x, nameBorder.y),
		keyboard_navigation_color(), 10));
	// The coloured border is demanded only if the window was active when checked under the lock;
	// the field without the focus must lack the colour either way.
	if (active) {
		EXPECT_TRUE(ColorNear(Pixel(capture, numberBorder.x, numberBorder.y),
			keyboard_navigation_color(), 10));
	}
	ASSERT_EQ(WindowTesting::TypeKey(window, "\t", B_SHIFT_KEY), B_OK);
	Idle(window);
	Locked(window, [&] { EXPECT_TRUE(name->TextView()->IsFocus()); });

	// A click in the other field moves the focus there too.
	BPoint inNumber = number->Frame().RightTop() + BPoint(-20, 12);
	// The point is (390, 45) + (-20, 12) = (370, 57), inside the second control and far right of
	// its label.
	ASSERT_EQ(WindowTesting::Click(window, inNumber), B_OK);
	Idle(window);
	Locked(window, [&] { EXPECT_TRUE(number->TextView()->IsFocus()); });
}

TEST_F(TextControlTest, HiddenTyping_KeepsThePasswordAndShowsBullets)
{
	BWindow* window = NewWindow();
	BTextControl* password = new BTextControl(BRect(10, 10, 390, 35), "iPasswordControl",
		"Haslo:", "", nullptr);
	password->TextView()->HideTyping(true);
	// The comparison field has the same size and label but sits 50 pixels lower, and holds four
	// bullets, U+2022, of three bytes each.
	BTextControl* plain = new BTextControl(BRect(10, 60, 390, 85), "iPlain", "Haslo:",
		"\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2", nullptr);
	window->AddChild(password);
	window->AddChild(plain);
	password->MakeFocus(true);
	ShowAndWait(window);
	ASSERT_EQ(WindowTesting::TypeText(window, "tajne"), B_OK);
	// Backspace removes the last of the five typed letters, leaving "tajn": four characters to
	// match the four bullets.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x08"), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_STREQ(password->Text(), "tajn");
		// The focus is dropped because a caret or focus border in only one of the fields would
		// show up as differing pixels.
		password->TextView()->MakeFocus(false);
	});
	Idle(window);

	// The password field looks like the one that shows four bullets.
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	int32 differences = 0;
	// Rows 10 to 35 are compared with rows 60 to 85, pixel by pixel with a small colour tolerance.
	// Columns up to 200 take in the label and the start of the field.
	for (int32 y = 10; y <= 35; y++) {
		for (int32 x = 10; x <= 200; x++)
			differences += ColorNear(Pixel(capture, x, y), Pixel(capture, x, y + 50), 8) ? 0 : 1;
	}
	EXPECT_EQ(differences, 0);
}

TEST_F(TextControlTest, DividerAndAlignment_PlaceTheLabelAndTheField)
{
	BWindow* window = NewWindow();
	BTextControl* control = new BTextControl(BRect(5, 10, 245, 35), "iNameControl", "Name:",
		"x", nullptr);
	window->AddChild(control);
	Locked(window, [&] {
		// Before SetDivider is called, the control has already chosen a divider that leaves room
		// for its label.
		EXPECT_GT(control->Divider(), control->StringWidth("Name:"));
		control->SetDivider(75);
		control->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
		alignment label;
		alignment text;
		control->GetAlignment(&label, &text);
		EXPECT_EQ(label, B_ALIGN_RIGHT);
		EXPECT_EQ(text, B_ALIGN_LEFT);
		EXPECT_EQ(control->Divider(), 75);
		// The text view starts one pixel right of the divider, 75 + 1 = 76, and ends one pixel
		// inside the control's right edge: 240 - 1 = 239.
		EXPECT_EQ(control->TextView()->Frame().left, 76);
		EXPECT_EQ(control->TextView()->Frame().right, control->Bounds().right - 1);
	});
	ShowAndWait(window);

	// Right-aligned, the label ends just before the divider.
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	// With no dark pixel at all, rightmost stays -1 and fails its check below; leftmost would stay
	// 1000 and pass, so both checks are needed.
	int32 leftmost = 1000;
	int32 rightmost = -1;
	for (int32 y = 10; y <= 35; y++) {
		// The control starts at x = 5 in the window, so its divider at 75 lies at x = 80 and the
		// scan stops before it.
		for (int32 x = 5; x < 5 + 75; x++) {
			if (IsDark(Pixel(capture, x, y))) {
				leftmost = std::min(leftmost, x);
				rightmost = std::max(rightmost, x);
			}
		}
	}
	// The label must reach beyond x = 68, within 12 pixels of the divider, and start beyond x =
	// 25, which a left-aligned label would not.
	EXPECT_GT(rightmost, 5 + 75 - 12);
	EXPECT_GT(leftmost, 5 + 20);
}

}  // namespace
