// The conversation window on the offscreen display: the lines it appends
// (pieces, colours, font, the stamp from a fixed local time) and draws, what
// it sends its controller (a recording looper here) for Enter and the close
// box, its title, where it opens, its layout after a resize, and how it
// tells the user that a line did not go out.

#include "ui/dialogs/ChatWindow.h"

#include "catalogue/Messages.h"
#include "model/Userlist.h"
#include "tests/model/SettingsFolder.h"
#include "tests/platform/interface/InterfaceTestSupport.h"
#include "tests/ui/dialogs/ChatTestSupport.h"

#include <Font.h>
#include <Screen.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>


namespace {

constexpr uint32 kFriend = 123;
// SetUp does not put this number on the contact list, so its window starts as a stranger's. One
// test adds the contact halfway through to watch the window change.
constexpr uint32 kStranger = 555;

// Lines reach a window as posted messages and are handled in its own thread, so the tests go
// through the same order: post or type, wait until the window is idle, then read the text, the
// runs or the captured pixels. What the window sends out ends up in fController, where the tests
// wait for it before looking.
class ChatWindowTest : public WindowFixture {
protected:
	void SetUp() override
	{
		fOwner.AddContact(kFriend, "Friend");
		fOwner.AddContact(4242, "Zosia \xc5\xbb\xc3\xb3\xc5\x82w");
	}

	void TearDown() override
	{
		// The windows' teardown runs first, while the controller they report to still exists.
		// Ending the looper before that would leave them talking to a dead target.
		WindowFixture::TearDown();
		fController->End();
	}

	// A conversation window aimed at the recording controller, stamping
	// lines at 9:05; not shown yet.
	ChatWindow* Make(uint32 uin)
	{
		ChatWindow* window = new ChatWindow(nullptr, &fOwner, uin);
		window->SetController(BMessenger(fController));
		// The clock is replaced before the window is shown, so no lock is needed here. A test that
		// changes it on a running window has to lock first.
		window->SetLocalTimeSource(FixedLocalTime(9, 5));
		// A window made here has no running loop until it is shown, which is why the construction
		// and title tests read it without locking.
		Open(window);
		return window;
	}

	ChatWindow* MakeShown(uint32 uin)
	{
		ChatWindow* window = Make(uin);
		ShowAndWait(window);
		return window;
	}

	static BTextView* ChatView(BWindow* window)
	{
		return static_cast<BTextView*>(window->FindView("chat view"));
	}

	static BTextControl* Say(BWindow* window)
	{
		return static_cast<BTextControl*>(window->FindView("say control"));
	}

	// This only queues the line and returns. Call Idle before reading the conversation, or the
	// line may not be there yet.
	void Show(ChatWindow* window, const char* text)
	{
		BMessage message(SHOW_MESSAGE);
		message.AddString("msg", text);
		ASSERT_EQ(window->PostMessage(&message), B_OK);
	}

	std::string Conversation(BWindow* window)
	{
		BAutolock locker(window);
		// The text is copied into the string while the lock is still held, because the pointer
		// Text() returns belongs to the view and may change with the next line.
		return ChatView(window)->Text();
	}

	// The runs of the whole conversation.
	struct Run {
		// A byte offset into the UTF-8 text, not a count of characters: a Polish letter before it
		// moves it by two.
		int32 offset;
		rgb_color color;
		float size;
		uint8 encoding;
	};
	std::vector<Run> Runs(BWindow* window)
	{
		BAutolock locker(window);
		BTextView* view = ChatView(window);
		// RunArray allocates its result, so the runs are copied out and the array is freed below.
		// The loop also copes with a null array and then returns no runs.
		text_run_array* runs = view->RunArray(0, view->TextLength());
		std::vector<Run> result;
		for (int32 index = 0; runs != nullptr && index < runs->count; index++) {
			const text_run& run = runs->runs[index];
			result.push_back({run.offset, run.color, run.font.Size(), run.font.Encoding()});
		}
		BTextView::FreeRunArray(runs);
		return result;
	}

	// The window rectangle covering bytes [from, to) of one line of the
	// conversation.
	BRect PieceRect(BWindow* window, int32 from, int32 to)
	{
		BAutolock locker(window);
		BTextView* view = ChatView(window);
		float height = 0;
		// Only the start gives the line height, so both offsets must lie on the same line. For a
		// piece that wraps, the rectangle would be wrong.
		BPoint start = view->PointAt(from, &height);
		BPoint end = view->PointAt(to);
		// BRect includes its last row and column, hence the two subtractions: a piece from x = 10
		// up to the next one at x = 30 covers columns 10 to 29.
		BRect rect(start.x, start.y, end.x - 1, start.y + height - 1);
		// The view's coordinates move with its scroll position. Going through the screen gives
		// window coordinates, the ones the captured frame is read with.
		return window->ConvertFromScreen(view->ConvertToScreen(rect));
	}

	// How many pixels of the rectangle show `color` (within rounding).
	static int CountColor(const std::unique_ptr<BBitmap>& frame, BRect rect, rgb_color color)
	{
		int count = 0;
		for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++) {
			for (int32 x = int32(rect.left); x <= int32(rect.right); x++) {
				if (ColorNear(Pixel(frame, x, y), color, 1))
					count++;
			}
		}
		return count;
	}

	// Frames the windows keep go nowhere near the user's own settings.
	SettingsFolder fSettings;
	// Declared after fSettings, so it is constructed once the settings folder exists and destroyed
	// before the folder goes.
	TestOwner fOwner;
	// A looper deletes itself when it quits, so this is a plain pointer that TearDown ends rather
	// than deletes.
	RecordingLooper* fController = new RecordingLooper;
};

}	// namespace


TEST_F(ChatWindowTest, Construction_BuildsTheViewsAsLaidOut)
{
	ChatWindow* window = Make(kFriend);
	EXPECT_EQ(window->Who(), kFriend);
	// The place and size it is constructed with, 400 x 300. Moving to the owner's window or to a
	// kept place happens later, when it is shown.
	EXPECT_EQ(window->Frame(), BRect(100, 100, 500, 400));
	EXPECT_EQ(window->Look(), B_FLOATING_WINDOW_LOOK);
	EXPECT_EQ(window->Feel(), B_NORMAL_WINDOW_FEEL);
	EXPECT_EQ(window->Flags(), uint32(B_NOT_ZOOMABLE));
	float minWidth, maxWidth, minHeight, maxHeight;
	window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
	// The four limits are packed into one rectangle to compare them at once: left and top hold the
	// minimum width and height, right and bottom the maximum.
	EXPECT_EQ(BRect(minWidth, minHeight, maxWidth, maxHeight), BRect(300, 200, 2000, 2000));

	BView* background = window->FindView("some view");
	ASSERT_NE(background, nullptr);
	EXPECT_EQ(background->Frame(), BRect(0, 0, 400, 300));
	EXPECT_EQ(background->ViewColor(), make_color(60, 60, 60));

	BTextView* chat = ChatView(window);
	ASSERT_NE(chat, nullptr);
	EXPECT_EQ(window->ConvertFromScreen(chat->ConvertToScreen(chat->Bounds())),
		BRect(10, 10, 376, 265));
	// In the view's own coordinates: the view is 366 x 255, so the text starts 5 pixels in on each
	// side. After a resize the inset is 10.
	EXPECT_EQ(chat->TextRect(), BRect(5, 5, 361, 250));
	EXPECT_FALSE(chat->IsEditable());
	EXPECT_TRUE(chat->IsSelectable());
	EXPECT_TRUE(chat->IsStylable());
	EXPECT_EQ(chat->ViewColor(), make_color(70, 70, 70));
	EXPECT_EQ(chat->ResizingMode(), uint32(B_FOLLOW_ALL));
	BFont font;
	chat->GetFontAndColor(0, &font);
	// The view's default size. Lines the window appends bring their own runs at size 16, as the
	// incoming line test checks.
	EXPECT_EQ(font.Size(), 15.0f);
	EXPECT_EQ(font.Encoding(), B_ISO_8859_2);

	BScrollView* scroll = static_cast<BScrollView*>(window->FindView("scroll view"));
	ASSERT_NE(scroll, nullptr);
	EXPECT_EQ(scroll->Parent(), background);
	EXPECT_NE(scroll->ScrollBar(B_VERTICAL), nullptr);
	EXPECT_EQ(scroll->ScrollBar(B_HORIZONTAL), nullptr);
	EXPECT_EQ(scroll->Border(), B_FANCY_BORDER);

	BTextControl* say = Say(window);
	ASSERT_NE(say, nullptr);
	EXPECT_EQ(say->Parent(), background);
	EXPECT_EQ(say->Frame().LeftTop(), BPoint(10, 275));
	// Only the left, top and right edges are pinned. The bottom is left out because the control's
	// height depends on its font.
	EXPECT_EQ(say->Frame().right, 390);
	EXPECT_EQ(say->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM));
	EXPECT_TRUE(say->Label() == nullptr || say->Label()[0] == '\0');
	EXPECT_STREQ(say->Text(), "");
	ASSERT_NE(say->Message(), nullptr);
	// Enter in a text control sends this message, so it is the link between the input line and the
	// sending that the Enter tests check.
	EXPECT_EQ(say->Message()->what, uint32(SAY_MESSAGE));
	BFont sayFont;
	say->GetFont(&sayFont);
	EXPECT_EQ(sayFont.Size(), 15.0f);
	EXPECT_EQ(sayFont.Encoding(), B_ISO_8859_2);
	// The whole line is free for typing.
	EXPECT_EQ(say->Divider(), 0);
}


TEST_F(ChatWindowTest, Title_NamesTheContactOrAStranger)
{
	// The last case is the largest uint32. A title that printed the number as signed would end in
	// (-1).
	struct Case {
		uint32 uin;
		const char* title;
	} cases[] = {
		{kFriend, "Friend (123)"},
		{4242, "Zosia \xc5\xbb\xc3\xb3\xc5\x82w (4242)"},
		{kStranger, "[Stranger] (555)"},
		{4294967295u, "[Stranger] (4294967295)"},
	};
	for (const Case& test : cases) {
		ChatWindow* window = Make(test.uin);
		EXPECT_STREQ(window->Title(), test.title);
	}
	// Without a profile every contact is a stranger.
	ChatWindow* orphan = new ChatWindow(nullptr, nullptr, kFriend);
	Open(orphan);
	EXPECT_STREQ(orphan->Title(), "[Stranger] (123)");
}


TEST_F(ChatWindowTest, Stranger_AddToListAsksTheOwnerAndLeavesOnceTheNumberIsOnTheList)
{
	// This window is not handed to the fixture's Open, so the test has to quit it itself at the
	// end.
	RecordingWindow* owner = new RecordingWindow;
	fOwner.SetOwnerWindow(owner);
	ChatWindow* window = MakeShown(kStranger);
	BRect conversation;
	BPoint onButton;
	{
		// The lock is held only for this block. The click below is handled in the window's own
		// thread, which could not run while the test held it.
		BAutolock locker(window);
		BView* button = window->FindView("add to list button");
		ASSERT_NE(button, nullptr);
		BRect frame = window->ConvertFromScreen(button->ConvertToScreen(button->Bounds()));
		onButton = BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		// Above the conversation, which makes room for it.
		conversation = window->ConvertFromScreen(ChatView(window)->ConvertToScreen(
			ChatView(window)->Bounds()));
		EXPECT_GT(conversation.top, frame.bottom);
		// The bottom edge is the same as without the button: the conversation makes room by moving
		// its top down, not by shifting as a whole.
		EXPECT_EQ(conversation.bottom, 265);
	}
	ASSERT_EQ(WindowTesting::Click(window, onButton), B_OK);
	ASSERT_TRUE(owner->WaitFor(ADD_CONTACT, 1));
	ASSERT_TRUE(owner->Sync());
	std::vector<BMessage> asked = owner->Received();
	ASSERT_EQ(asked.size(), 1u);
	// The number travels as an int32. The default of 0 makes a missing field fail the comparison.
	EXPECT_EQ(asked[0].GetInt32("uin", 0), int32(kStranger));

	// On the list now (the controller says so): the title names the
	// contact, the button goes and the conversation has its place back.
	fOwner.AddContact(kStranger, "Ola");
	// The message carries just the number, not what happened to it. The same object is posted
	// again after the removal with the opposite outcome, so the window has to look the contact up
	// itself, and the list must be changed before the message is posted.
	BMessage changed(CONTACT_LIST_CHANGED);
	changed.AddInt32("uin", int32(kStranger));
	ASSERT_EQ(window->PostMessage(&changed), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock locker(window);
		EXPECT_STREQ(window->Title(), "Ola (555)");
		EXPECT_EQ(window->FindView("add to list button"), nullptr);
		EXPECT_EQ(window->ConvertFromScreen(ChatView(window)->ConvertToScreen(
			ChatView(window)->Bounds())), BRect(10, 10, 376, 265));
	}
	// Off the list again: a stranger once more.
	{
		Userlist* userlist = fOwner.GetProfile()->GetUserlist();
		// The list is changed under its lock, and the block releases that lock before the message
		// goes out, so the window's own lookup does not have to wait for the test.
		BAutolock lock(userlist->ContactListLock());
		userlist->Remove(userlist->Find(kStranger));
	}
	ASSERT_EQ(window->PostMessage(&changed), B_OK);
	ASSERT_EQ(WindowTesting::WaitForIdle(window), B_OK);
	{
		BAutolock locker(window);
		EXPECT_STREQ(window->Title(), "[Stranger] (555)");
		EXPECT_NE(window->FindView("add to list button"), nullptr);
	}
	// The owner forgets the window before it quits, so nothing that runs later, teardown included,
	// is given a pointer to a deleted window.
	fOwner.SetOwnerWindow(nullptr);
	if (owner->Lock())
		owner->Quit();
}


TEST_F(ChatWindowTest, IncomingLine_FromAKnownContact_StampYellowNameRedTextWhite)
{
	ChatWindow* window = MakeShown(kFriend);
	Show(window, "hej");
	Idle(window);

	EXPECT_EQ(Conversation(window), "[09:05] Friend: hej\n");
	std::vector<Run> runs = Runs(window);
	ASSERT_EQ(runs.size(), 3u);
	EXPECT_EQ(runs[0].offset, 0);
	// Colours in the runs have alpha 0, and the comparison includes it. The colours looked for in
	// the drawn frame further down are opaque ones.
	EXPECT_EQ(runs[0].color, make_color(255, 255, 0, 0));
	EXPECT_EQ(runs[1].offset, 8);
	EXPECT_EQ(runs[1].color, make_color(255, 0, 0, 0));
	// "[09:05] " takes 8 bytes and "Friend: " another 8, so the text starts at 16.
	EXPECT_EQ(runs[2].offset, 16);
	EXPECT_EQ(runs[2].color, make_color(255, 255, 255, 0));
	for (const Run& run : runs) {
		EXPECT_EQ(run.size, 16.0f);
		EXPECT_EQ(run.encoding, B_ISO_8859_2);
	}

	// Drawn: each piece in its own colour and no other's.
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	const rgb_color yellow = make_color(255, 255, 0);
	const rgb_color red = make_color(255, 0, 0);
	const rgb_color white = make_color(255, 255, 255);
	// The three pieces leave out the spaces between them: 0 to 7 is "[09:05]", 8 to 15 is
	// "Friend:" and 16 to 19 is "hej".
	BRect stamp = PieceRect(window, 0, 7);
	BRect name = PieceRect(window, 8, 15);
	BRect text = PieceRect(window, 16, 19);
	// A minimum rather than an exact count, since the number of fully coloured pixels depends on
	// how the font is drawn. The wrong colour, though, must not appear at all.
	EXPECT_GT(CountColor(frame, stamp, yellow), 10);
	EXPECT_EQ(CountColor(frame, stamp, red), 0);
	EXPECT_GT(CountColor(frame, name, red), 10);
	EXPECT_EQ(CountColor(frame, name, yellow), 0);
	EXPECT_GT(CountColor(frame, text, white), 10);
	EXPECT_EQ(CountColor(frame, text, red), 0);
	// The conversation's own colour around the line.
	BRect below = text.OffsetByCopy(0, text.Height() + 4);
	// The strip starts 4 pixels below the last row of the text, and each of its pixels must be
	// background. The ones are added because both ends count: columns 10 to 29 and rows 30 to 45
	// make 20 x 16 = 320 pixels.
	EXPECT_EQ(CountColor(frame, below, make_color(70, 70, 70)),
		(int32(below.right) - int32(below.left) + 1) * (int32(below.bottom) - int32(below.top) + 1));
}


TEST_F(ChatWindowTest, IncomingLines_ScrollToTheEnd)
{
	ChatWindow* window = MakeShown(kFriend);
	for (int line = 0; line < 40; line++)
		Show(window, ("line " + std::to_string(line)).c_str());
	Show(window, "ostatnia \xc5\x9bwieca");
	Idle(window);

	std::string conversation = Conversation(window);
	// The last stamp marks where the last line begins. Adding 16 skips "[09:05] Friend: ", and
	// stopping one byte before the end leaves out the newline.
	int32 last = int32(conversation.rfind("[09:05]"));
	ASSERT_TRUE(window->Lock());
	BScrollBar* bar = static_cast<BScrollView*>(window->FindView("scroll view"))
		->ScrollBar(B_VERTICAL);
	float minimum, maximum;
	bar->GetRange(&minimum, &maximum);
	EXPECT_GT(maximum, 0);
	EXPECT_EQ(bar->Value(), maximum);
	// The bar's value is the top of the view's bounds, so this shows that the view really scrolled
	// and not just the bar.
	EXPECT_EQ(ChatView(window)->Bounds().top, maximum);
	window->Unlock();

	// The last line is on the screen, inside the conversation view.
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	BRect text = PieceRect(window, last + 16, int32(conversation.size()) - 1);
	EXPECT_LE(text.bottom, 265);
	EXPECT_GT(CountColor(frame, text, make_color(255, 255, 255)), 10);
}


TEST_F(ChatWindowTest, IncomingLine_FromAnUnknownNumber_ShowsTheNumberInRed)
{
	ChatWindow* window = MakeShown(kStranger);
	Show(window, "kto\xc5\x9b obcy");
	Idle(window);
	EXPECT_EQ(Conversation(window), "[09:05] 555: kto\xc5\x9b obcy\n");
	std::vector<Run> runs = Runs(window);
	ASSERT_EQ(runs.size(), 3u);
	EXPECT_EQ(runs[1].offset, 8);
	EXPECT_EQ(runs[1].color, make_color(255, 0, 0, 0));
	// 8 bytes of stamp and 5 of "555: ".
	EXPECT_EQ(runs[2].offset, 13);
}


// The fixed width matters beyond looks: the run offsets in the other tests count on the name
// starting at byte 8.
TEST_F(ChatWindowTest, Stamp_AlwaysEightCharacters)
{
	struct Case {
		int hour, minute;
		const char* stamp;
	} cases[] = {
		{0, 0, "[00:00] "}, {9, 5, "[09:05] "}, {12, 30, "[12:30] "}, {23, 59, "[23:59] "},
	};
	for (const Case& test : cases) {
		struct tm local {};
		local.tm_hour = test.hour;
		local.tm_min = test.minute;
		EXPECT_STREQ(ChatWindow::FormatStamp(local).String(), test.stamp);
	}
	// The time is read when the line is added.
	ChatWindow* window = MakeShown(kFriend);
	// The window is running now and may read its time source at any moment, so the change needs
	// the lock. It was made with 9:05, so a stamp of 23:59 shows the clock is not read once at
	// construction.
	ASSERT_TRUE(window->Lock());
	window->SetLocalTimeSource(FixedLocalTime(23, 59));
	window->Unlock();
	Show(window, "a");
	Idle(window);
	EXPECT_EQ(Conversation(window), "[23:59] Friend: a\n");
}


TEST_F(ChatWindowTest, Enter_AppendsTheOwnLineInGreenSendsItAndClearsTheInput)
{
	ChatWindow* window = MakeShown(kFriend);
	const char* typed = "cze\xc5\x9b\xc4\x87, co s\xc5\x82ycha\xc4\x87?";
	ASSERT_EQ(WindowTesting::TypeText(window, typed), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	Idle(window);

	ASSERT_TRUE(fController->WaitFor(SEND_MESSAGE, 1));
	std::vector<BMessage> sent = fController->Received(SEND_MESSAGE);
	ASSERT_EQ(sent.size(), 1u);
	int32 who = 0;
	const char* text = nullptr;
	EXPECT_EQ(sent[0].FindInt32("who", &who), B_OK);
	EXPECT_EQ(who, int32(kFriend));
	ASSERT_EQ(sent[0].FindString("msg", &text), B_OK);
	EXPECT_STREQ(text, typed);

	EXPECT_EQ(Conversation(window), std::string("[09:05] Ja: ") + typed + "\n");
	std::vector<Run> runs = Runs(window);
	ASSERT_EQ(runs.size(), 3u);
	EXPECT_EQ(runs[0].color, make_color(255, 255, 0, 0));
	EXPECT_EQ(runs[1].offset, 8);
	EXPECT_EQ(runs[1].color, make_color(0, 255, 0, 0));
	// 8 bytes of stamp and 4 of "Ja: ".
	EXPECT_EQ(runs[2].offset, 12);
	EXPECT_EQ(runs[2].color, make_color(255, 255, 255, 0));
	{
		BAutolock locker(window);
		EXPECT_STREQ(Say(window)->Text(), "");
		EXPECT_EQ(window->CurrentFocus(), Say(window)->TextView());
	}
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	EXPECT_GT(CountColor(frame, PieceRect(window, 8, 11), make_color(0, 255, 0)), 3);
	EXPECT_EQ(CountColor(frame, PieceRect(window, 8, 11), make_color(255, 0, 0)), 0);

	// Enter on the empty line: nothing shown, nothing sent.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	Idle(window);
	// Nothing can be waited for when nothing should arrive, so the controller is synced before its
	// messages are counted again.
	ASSERT_TRUE(fController->Sync());
	// (Typing notices may have gone to the controller too.)
	EXPECT_EQ(fController->Received(SEND_MESSAGE).size(), 1u);
	EXPECT_EQ(Conversation(window), std::string("[09:05] Ja: ") + typed + "\n");
}


TEST_F(ChatWindowTest, Enter_NeverWaitsForABusyController)
{
	// A controller with room for one message that handles none meanwhile
	// (its looper is held): the window goes on, and every line arrives in
	// order once the controller is free again.
	RecordingLooper* busy = new RecordingLooper(1);
	// Holding the looper's lock keeps it from handling messages, and its queue has room for one.
	// Four lines are more than fit, so a window that waited for space would hang on one of them.
	ASSERT_TRUE(busy->Lock());
	ChatWindow* window = MakeShown(kFriend);
	ASSERT_TRUE(window->Lock());
	window->SetController(BMessenger(busy));
	window->Unlock();
	for (const char* line : {"jeden", "dwa", "trzy", "cztery"}) {
		ASSERT_EQ(WindowTesting::TypeText(window, line), B_OK);
		ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	}
	// The time limit turns a blocked window into a failure here instead of a test that never ends.
	// EXPECT lets the test go on to the Unlock below.
	EXPECT_EQ(WindowTesting::WaitForIdle(window, 5000000), B_OK);
	EXPECT_EQ(Conversation(window),
		"[09:05] Ja: jeden\n[09:05] Ja: dwa\n[09:05] Ja: trzy\n[09:05] Ja: cztery\n");
	busy->Unlock();
	ASSERT_TRUE(busy->WaitFor(SEND_MESSAGE, 4));
	std::vector<BMessage> sent = busy->Received(SEND_MESSAGE);
	EXPECT_STREQ(sent[0].GetString("msg", ""), "jeden");
	EXPECT_STREQ(sent[3].GetString("msg", ""), "cztery");
	// TearDown ends only fController, so this extra looper is ended here.
	busy->End();
}


TEST_F(ChatWindowTest, CloseBox_AsksTheControllerAndTheWindowStays)
{
	ChatWindow* window = MakeShown(kFriend);
	ASSERT_EQ(WindowTesting::PressCloseBox(window), B_OK);
	ASSERT_TRUE(fController->WaitFor(CLOSE_MESSAGE, 1));
	Idle(window);
	std::vector<BMessage> closes = fController->Received(CLOSE_MESSAGE);
	BMessenger sender;
	ASSERT_EQ(closes[0].FindMessenger("win", &sender), B_OK);
	EXPECT_EQ(sender, BMessenger(window));
	// Starting at -1 keeps a missing field from passing for the expected 0.
	int32 shown = -1;
	EXPECT_EQ(closes[0].FindInt32("shown", &shown), B_OK);
	EXPECT_EQ(shown, 0);
	// Still there: only the controller quits it.
	ASSERT_TRUE(BMessenger(window).IsValid());
	ASSERT_TRUE(window->Lock());
	EXPECT_FALSE(window->IsHidden());
	// Calling the hook directly asks the controller a second time, hence the wait for two messages
	// below. The false result is what keeps the window open.
	EXPECT_FALSE(window->QuitRequested());
	window->Unlock();
	EXPECT_TRUE(fController->WaitFor(CLOSE_MESSAGE, 2));
}


TEST_F(ChatWindowTest, CloseBox_WithTheControllerGone_ClosesTheWindow)
{
	ChatWindow* window = MakeShown(kFriend);
	// Taken while the window exists. Once it has closed, the pointer must not be used, but the
	// messenger can still tell that it is gone.
	BMessenger messenger(window);
	ASSERT_TRUE(window->Lock());
	window->SetController(BMessenger());
	window->Unlock();
	ASSERT_EQ(WindowTesting::PressCloseBox(window), B_OK);
	EXPECT_TRUE(WaitUntilGone(messenger));
	// The window has deleted itself, so the fixture must drop its pointer before teardown. If it
	// did not close, it stays in the list to be cleaned up there.
	if (!messenger.IsValid())
		fWindows.clear();
}


TEST_F(ChatWindowTest, NotSent_IsShownAsANoticeLine)
{
	ChatWindow* window = MakeShown(kFriend);
	ASSERT_EQ(WindowTesting::TypeText(window, "halo"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	ASSERT_TRUE(fController->WaitFor(SEND_MESSAGE, 1));
	// The controller answers as it does without a session.
	BMessage notSent(MESSAGE_NOT_SENT);
	notSent.AddString("reason", "not connected");
	testing::internal::CaptureStderr();
	ASSERT_EQ(window->PostMessage(&notSent), B_OK);
	// The trace is written in the window's thread, so the window must be idle before the capture
	// ends.
	Idle(window);
	std::string trace = testing::internal::GetCapturedStderr();
	EXPECT_NE(trace.find("ChatWindow::MessageReceived( MESSAGE_NOT_SENT )\n"), std::string::npos);

	std::string line = "[09:05] Ja: halo\n";
	EXPECT_EQ(Conversation(window), line + "not sent: not connected\n");
	std::vector<Run> runs = Runs(window);
	ASSERT_EQ(runs.size(), 4u);
	// The notice has no stamp or name. It is a single run that starts right after the 17 bytes of
	// "[09:05] Ja: halo" and its newline.
	EXPECT_EQ(runs[3].offset, int32(line.size()));
	EXPECT_EQ(runs[3].color, ChatWindow::kNoticeColor);
	EXPECT_NE(runs[3].color, ChatWindow::kTextColor);
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	// 8 bytes cover the words "not sent".
	BRect notice = PieceRect(window, int32(line.size()), int32(line.size()) + 8);
	EXPECT_GT(CountColor(frame, notice, ChatWindow::kNoticeColor), 5);

	// With the controller gone the window says so itself.
	ASSERT_TRUE(window->Lock());
	window->SetController(BMessenger());
	window->Unlock();
	ASSERT_EQ(WindowTesting::TypeText(window, "echo"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	Idle(window);
	EXPECT_EQ(Conversation(window),
		line + "not sent: not connected\n[09:05] Ja: echo\nnot sent: not connected\n");
}


TEST_F(ChatWindowTest, Show_CentresOnTheOwnerWindowAndStaysOnTheScreen)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	ASSERT_GT(screen.Width(), 500);
	ASSERT_GT(screen.Height(), 400);
	// The conversation window is 400 x 300 (frame widths).
	struct Case {
		const char* where;
		BRect owner;
		// The owner's centre minus half of 400 x 300, then pushed back onto the screen. In the
		// middle case the centre is (300, 350), which gives (100, 200). For the left edge the
		// centre's x is -50, so the window would start at -250 and is moved to 0.
		BPoint expected;
	} cases[] = {
		{"middle", BRect(200, 150, 400, 550), BPoint(100, 200)},
		{"right edge", BRect(screen.right - 100, 100, screen.right + 100, 500),
			BPoint(screen.right - 400, 150)},
		{"bottom edge", BRect(200, screen.bottom - 50, 400, screen.bottom + 150),
			BPoint(100, screen.bottom - 300)},
		{"left edge", BRect(-150, 100, 50, 500), BPoint(0, 150)},
		{"top edge", BRect(200, -300, 400, 100), BPoint(100, 0)},
		{"corner", BRect(screen.right - 10, screen.bottom - 10, screen.right + 200,
			screen.bottom + 300), BPoint(screen.right - 400, screen.bottom - 300)},
	};
	// The offscreen display keeps a window's content inside the screen by
	// the width of the frame it pretends to draw around it (2 pixels).
	const float kDisplayMargin = 2;
	// A contact of its own for each case: a contact's window opens where
	// it was left, which the display may have moved a little.
	uint32 uin = 1000;
	for (const Case& test : cases) {
		BWindow* owner = Open(new BWindow(test.owner, "owner", B_TITLED_WINDOW, 0));
		owner->Run();
		fOwner.SetOwnerWindow(owner);
		ChatWindow* window = MakeShown(uin++);
		display_window_info info;
		ASSERT_EQ(WindowTesting::GetInfo(window, &info), B_OK);
		BPoint shown(info.x, info.y);
		// Only the cases that expect 0 change here: they become 2, the display's margin.
		BPoint expected(std::max(test.expected.x, kDisplayMargin),
			std::max(test.expected.y, kDisplayMargin));
		// The place is checked both on the display and in the window's own frame, which could
		// disagree if the display moved the window without its noticing.
		EXPECT_EQ(shown, expected) << test.where;
		EXPECT_EQ(window->Frame().LeftTop(), shown) << test.where;
		BAutolock locker(window);
		EXPECT_EQ(window->CurrentFocus(), Say(window)->TextView()) << test.where;
	}
	// No owner window: it stays where it was made.
	fOwner.SetOwnerWindow(nullptr);
	ChatWindow* window = MakeShown(uin++);
	EXPECT_EQ(window->Frame().LeftTop(), BPoint(100, 100));
}


TEST_F(ChatWindowTest, Resize_KeepsTheInputAtTheBottomAndTheTextTenPixelsIn)
{
	ChatWindow* window = MakeShown(kFriend);
	// Long enough to be scrolled: the text rectangle must not follow the
	// scroll position.
	for (int line = 0; line < 60; line++)
		Show(window, ("wiersz " + std::to_string(line)).c_str());
	Idle(window);
	ASSERT_EQ(WindowTesting::UserResize(window, 600, 450), B_OK);
	Idle(window);

	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 600, 450));
	BTextView* chat = ChatView(window);
	BRect chatFrame = window->ConvertFromScreen(chat->ConvertToScreen(chat->Bounds()));
	// The margins are those of the first layout: 600 - 24 = 576 and 450 - 35 = 415.
	EXPECT_EQ(chatFrame, BRect(10, 10, 576, 415));
	// In the view's own coordinates, 10 pixels in from a view of 566 x 405. Taken from the
	// scrolled bounds, the top would be far below 10.
	EXPECT_EQ(chat->TextRect(), BRect(10, 10, 556, 395));
	BTextControl* say = Say(window);
	EXPECT_EQ(say->Frame().left, 10);
	EXPECT_EQ(say->Frame().right, 590);
	EXPECT_EQ(say->Frame().top, 425);
	// Still at the end after the resize.
	BScrollBar* bar = chat->ScrollBar(B_VERTICAL);
	float minimum, maximum;
	bar->GetRange(&minimum, &maximum);
	EXPECT_GT(maximum, 0);
	EXPECT_EQ(bar->Value(), maximum);
	window->Unlock();

	// The last line drawn where it belongs, inside the view.
	std::string conversation = Conversation(window);
	int32 last = int32(conversation.rfind("[09:05]"));
	std::unique_ptr<BBitmap> frame = Capture(window);
	ASSERT_TRUE(frame);
	BRect text = PieceRect(window, last + 16, int32(conversation.size()) - 1);
	EXPECT_GE(text.top, 10);
	EXPECT_LE(text.bottom, 415);
	EXPECT_GT(CountColor(frame, text, make_color(255, 255, 255)), 10);
}


TEST_F(ChatWindowTest, Activation_GivesTheInputTheFocus)
{
	ChatWindow* window = MakeShown(kFriend);
	ASSERT_TRUE(window->Lock());
	// The focus is moved away first. It starts on the input line, so the check after the
	// activation would otherwise prove nothing.
	ChatView(window)->MakeFocus(true);
	EXPECT_EQ(window->CurrentFocus(), ChatView(window));
	window->WindowActivated(true);
	EXPECT_EQ(window->CurrentFocus(), Say(window)->TextView());
	window->Unlock();
}


TEST_F(ChatWindowTest, LongTexts_AreNeverCut)
{
	ChatWindow* window = MakeShown(kFriend);
	std::string longText;
	// Each letter takes two bytes, so this is 5000 bytes. A limit counted in bytes would shorten
	// the text or split a letter, and the full comparison would show either.
	for (int index = 0; index < 2500; index++)
		longText += "\xc5\xbc";
	Show(window, longText.c_str());
	Idle(window);
	EXPECT_EQ(Conversation(window), "[09:05] Friend: " + longText + "\n");

	ASSERT_TRUE(window->Lock());
	// The text is set directly instead of being typed letter by letter. Enter still goes through
	// the usual key path, after the lock is released.
	Say(window)->SetText(longText.c_str());
	window->Unlock();
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	ASSERT_TRUE(fController->WaitFor(SEND_MESSAGE, 1));
	EXPECT_STREQ(fController->Received(SEND_MESSAGE)[0].GetString("msg", ""),
		longText.c_str());
}
