// BTextView: editing keeps text, styles and selection right; MaxBytes never
// splits a character; typed, clicked and dragged input reaches the text; a
// hidden view draws bullets over its real text; a stylable view draws each
// run in its own colour; the scroll bar follows the text; the clipboard.

#include "TextListTestSupport.h"

#include <DisplayServer.h>
#include <Region.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <TextView.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The tests here come in two kinds. Some edit a BTextView on the stack with no window and call it
// directly. Others put a view from NewTextView into ShowInWindow, send input through
// WindowTesting, wait with Idle, and then read the view inside Locked, because a shown window runs
// in its own thread.
class TextViewTest : public WindowFixture {
protected:
	// A window of 400 x 200 holding `view`, shown.
	BWindow* ShowInWindow(BView* view, BRect frame = BRect(100, 100, 499, 299))
	{
		// The window gets its own reference to the log, so the log stays valid for as long as
		// either the window or the fixture needs it.
		BWindow* window = Open(new RecordingWindow(frame, "Text", fLog));
		// Adding the view before Show needs no lock. From here on the window owns the view, which
		// is why tests create views with new and never delete them.
		window->AddChild(view);
		window->Show();
		// EXPECT rather than ASSERT, since an ASSERT returns without a value and cannot be used in
		// a function that returns a window.
		EXPECT_EQ(WindowTesting::WaitForIdle(window), B_OK);
		return window;
	}

	static BTextView* NewTextView(BRect frame = BRect(0, 0, 399, 199))
	{
		// The text rect is in the view's own coordinates, so the frame is first moved to the
		// origin: a frame of (0, 100, 399, 149) becomes (0, 0, 399, 49) and then, inset, (4, 4,
		// 395, 45).
		BRect textRect = frame.OffsetToCopy(0, 0).InsetByCopy(4, 4);
		return new BTextView(frame, "text", textRect, B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
	}

	std::shared_ptr<MessageLog> fLog = std::make_shared<MessageLog>();
};

// Byte offsets into the text, with the end exclusive; an equal start and end mean a caret with
// nothing selected.
struct Selection {
	int32 start;
	int32 end;
};

Selection SelectionOf(const BTextView& view)
{
	Selection selection;
	view.GetSelection(&selection.start, &selection.end);
	return selection;
}

// --- Editing, without a window -------------------------------------------------

TEST_F(TextViewTest, Editing_KeepsTextAndMovesTheSelection)
{
	// The edit is a plain function pointer, so the lambdas in the table may not capture anything;
	// they work only on the view they are given.
	struct Case {
		const char* name;
		void (*edit)(BTextView&);
		const char* text;
		Selection selection;
	};
	// Each case starts from "Hello world" with bytes 2 to 4, the "ll", selected. Three bytes
	// inserted at 0 shift that to 5 to 7; two bytes inserted at 3 leave the start at 2 and move
	// the end to 6; deleting 1 to 3 pulls the start back to 1 and the end to 2.
	const Case cases[] = {
		{"append at the end", [](BTextView& view) { view.Insert(view.TextLength(), "!", 1); },
			"Hello world!", {2, 4}},
		{"insert before the selection", [](BTextView& view) { view.Insert(0, ">> ", 3); },
			">> Hello world", {5, 7}},
		{"insert at the caret by default", [](BTextView& view) {
			view.Select(5, 5);
			view.Insert(",");
		}, "Hello, world", {6, 6}},
		{"insert inside the selection", [](BTextView& view) { view.Insert(3, "__", 2); },
			"Hel__lo world", {2, 6}},
		{"delete before the selection", [](BTextView& view) { view.Delete(0, 1); },
			"ello world", {1, 3}},
		{"delete across the selection start", [](BTextView& view) { view.Delete(1, 3); },
			"Hlo world", {1, 2}},
		{"delete the selection", [](BTextView& view) { view.Delete(); }, "Heo world", {2, 2}},
		{"set text", [](BTextView& view) { view.SetText("new"); }, "new", {3, 3}},
		{"offsets past the end are clamped", [](BTextView& view) { view.Delete(8, 500); },
			"Hello wo", {2, 4}},
		{"a split character is never cut", [](BTextView& view) {
			// The text is 10 bytes with "ż" at bytes 2 and 3, and SetText leaves the caret at 10.
			// Offset 3 is widened back to 2, so two bytes go although one was asked for, and the
			// caret ends at 8.
			view.SetText("zażółć");
			view.Delete(3, 4);   // inside "ż": the whole character goes
		}, "zaółć", {8, 8}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		// A fresh view for each case, so no text or selection carries over from the one before.
		BTextView view(BRect(0, 0, 199, 99), "text", BRect(2, 2, 197, 97), B_FOLLOW_NONE,
			B_WILL_DRAW);
		view.SetText("Hello world");
		view.Select(2, 4);
		test.edit(view);
		EXPECT_STREQ(view.Text(), test.text);
		// TextLength counts bytes, as strlen does, not characters; the two differ for a text such
		// as "zaółć", which has five characters in 8 bytes.
		EXPECT_EQ(view.TextLength(), static_cast<int32>(strlen(test.text)));
		Selection selection = SelectionOf(view);
		EXPECT_EQ(selection.start, test.selection.start);
		EXPECT_EQ(selection.end, test.selection.end);
	}
}

TEST_F(TextViewTest, GetTextAndByteAt_StayInsideTheText)
{
	BTextView view(BRect(0, 0, 199, 99), "text", BRect(2, 2, 197, 97), B_FOLLOW_NONE, 0);
	view.SetText("line one\nline two");
	char buffer[32];
	// The text is 17 bytes: "one" starts at 5, the newline is byte 8, the second line starts at 9
	// and "two" at 14.
	view.GetText(5, 3, buffer);
	EXPECT_STREQ(buffer, "one");
	// Only three bytes remain after offset 14, so the length of 100 is cut to 3 and the result is
	// still terminated.
	view.GetText(14, 100, buffer);
	EXPECT_STREQ(buffer, "two");
	// A negative offset is raised to 0 while the length stays 4, which gives "line" rather than an
	// empty string.
	view.GetText(-4, 4, buffer);
	EXPECT_STREQ(buffer, "line");
	EXPECT_EQ(view.ByteAt(8), '\n');
	// Offset 17 is one past the last byte; out of range on either side reads as 0.
	EXPECT_EQ(view.ByteAt(17), 0);
	EXPECT_EQ(view.ByteAt(-1), 0);
	EXPECT_EQ(view.CountLines(), 2);
	EXPECT_EQ(view.LineAt(9), 1);
	EXPECT_EQ(view.OffsetAt(1), 9);
	EXPECT_LT(view.PointAt(0).y, view.PointAt(9).y);
}

TEST_F(TextViewTest, InvalidUTF8_IsReplacedAndNeverSplitsLater)
{
	BTextView view(BRect(0, 0, 199, 99), "text", BRect(2, 2, 197, 97), B_FOLLOW_NONE, 0);
	// 0xC5 opens a two-byte character but "b" does not continue it, 0xFF never occurs in UTF-8,
	// and the zero byte would end the C string that Text returns. Each becomes the three-byte
	// U+FFFD, so 6 bytes turn into 12.
	const char bytes[] = {'a', static_cast<char>(0xC5), 'b', static_cast<char>(0xFF), '\0', 'c'};
	// The length is passed explicitly because the array holds a zero byte in the middle and has no
	// terminator.
	view.Insert(0, bytes, sizeof(bytes));
	// The literal is in pieces because "b" and "c" are hex digits and would otherwise be read as
	// part of the escape before them.
	EXPECT_STREQ(view.Text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c");
	// The first replacement character covers bytes 1 to 3, so an offset of 2 moves back to its
	// start at 1.
	view.Select(2, 2);   // inside the first replacement character
	int32 start;
	int32 end;
	view.GetSelection(&start, &end);
	EXPECT_EQ(start, 1);
}

TEST_F(TextViewTest, MaxBytes_CountsBytesAndNeverSplitsACharacter)
{
	BTextView* view = NewTextView();
	// The limit leaves exactly one byte free above the 159 bytes of filler, which is the case
	// where a two-byte letter half fits.
	view->SetMaxBytes(160);
	std::string filler(159, 'a');
	view->SetText(filler.c_str());
	BWindow* window = ShowInWindow(view);
	Locked(window, [&] { view->MakeFocus(true); });

	// "ż" is two bytes: only one is left, and half a letter is refused.
	ASSERT_EQ(WindowTesting::TypeText(window, "ż"), B_OK);
	// Typed input is handled by the window, not by this call, so the text may be read only after
	// the window has gone idle.
	Idle(window);
	Locked(window, [&] { EXPECT_EQ(view->TextLength(), 159); });

	// Backspace brings the text to 158 bytes. "ż" then fills it to exactly 160, and the "x" after
	// it finds no room.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x08"), B_OK);
	ASSERT_EQ(WindowTesting::TypeText(window, "żx"), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_EQ(view->TextLength(), 160);
		EXPECT_EQ(std::string(view->Text()), std::string(158, 'a') + "ż");
		// The program's inserts obey the limit the same way.
		view->Delete(0, 3);
		// Deleting three bytes left 157. "ą" brings that to 159, and "ę" would make 161, so only
		// the first of the two letters is inserted.
		view->Insert(0, "ąę", 4);
		EXPECT_EQ(view->TextLength(), 159);
		EXPECT_EQ(std::string(view->Text(), 2), "ą");
		// Lowering the limit also cuts text already there: what remains is the two-byte "ą" and
		// eight of the "a" letters.
		view->SetMaxBytes(10);
		EXPECT_EQ(view->TextLength(), 10);
	});
}

// --- Styles ------------------------------------------------------------------------------

TEST_F(TextViewTest, Runs_AreKeptSplitAndMergedWithTheText)
{
	BTextView view(BRect(0, 0, 299, 99), "text", BRect(2, 2, 297, 97), B_FOLLOW_NONE, 0);
	// Without this the view keeps one style for its whole text, and the runs below would not be
	// kept apart.
	view.SetStylable(true);
	const rgb_color red = make_color(255, 0, 0);
	const rgb_color green = make_color(0, 160, 0);
	BFont bold(be_bold_font);
	bold.SetSize(16);

	text_run_array* runs = BTextView::AllocRunArray(2);
	ASSERT_NE(runs, nullptr);
	runs->runs[0] = text_run{0, *be_plain_font, red};
	// The struct declares its runs as an array of one, though AllocRunArray reserved room for two,
	// so the second is reached through a pointer instead of an index past the declared bound.
	text_run* second = &runs->runs[0] + 1;
	*second = text_run{5, bold, green};
	// Run offsets count from the start of the inserted text, and each run lasts until the next:
	// bytes 0 to 5 are plain red, 5 to 11 bold green.
	view.Insert(0, "Hello world", 11, runs);
	BTextView::FreeRunArray(runs);

	BFont font;
	rgb_color color;
	view.GetFontAndColor(2, &font, &color);
	EXPECT_EQ(color, red);
	view.GetFontAndColor(7, &font, &color);
	EXPECT_EQ(color, green);
	EXPECT_EQ(font.Size(), 16);

	// Recolouring the middle splits the runs; recolouring back merges them.
	const rgb_color blue = make_color(0, 0, 255);
	// A null font with mode 0 changes the colour only. The blue range from 3 to 8 crosses the font
	// change at 5, so it stays two runs, and the whole text has four, at 0, 3, 5 and 8.
	view.SetFontAndColor(3, 8, nullptr, 0, &blue);
	int32 size = 0;
	// The array belongs to the caller, who must release it with FreeRunArray.
	text_run_array* array = view.RunArray(0, view.TextLength(), &size);
	ASSERT_NE(array, nullptr);
	ASSERT_EQ(array->count, 4);
	const text_run* items = array->runs;
	EXPECT_EQ(items[0].offset, 0);
	EXPECT_EQ(items[0].color, red);
	EXPECT_EQ(items[1].offset, 3);
	EXPECT_EQ(items[1].color, blue);
	EXPECT_EQ(items[1].font.Size(), 12);   // "lo" keeps its plain font...
	EXPECT_EQ(items[2].offset, 5);
	EXPECT_EQ(items[2].color, blue);
	EXPECT_EQ(items[2].font.Size(), 16);   // ...and " wo" its bold one
	EXPECT_EQ(items[3].offset, 8);
	EXPECT_EQ(items[3].color, green);
	BTextView::FreeRunArray(array);

	// With one font and one colour throughout, neighbouring runs no longer differ and collapse
	// into a single run.
	view.SetFontAndColor(0, view.TextLength(), be_plain_font, B_FONT_ALL, &red);
	array = view.RunArray(0, view.TextLength());
	EXPECT_EQ(array->count, 1);
	BTextView::FreeRunArray(array);

	// Deleting a whole run, and text inserted without runs takes the typing
	// style set with an empty selection.
	view.Select(view.TextLength(), view.TextLength());
	// This overload works on the selection, here an empty one at offset 11, so no existing text
	// changes.
	view.SetFontAndColor(&bold, B_FONT_ALL, &green);
	view.Insert(view.TextLength(), "!!", 2);
	view.GetFontAndColor(11, &font, &color);
	EXPECT_EQ(color, green);
	// The two marks were the only green text; once they are gone their run must go too, leaving no
	// empty run behind.
	view.Delete(11, 13);
	array = view.RunArray(0, view.TextLength());
	EXPECT_EQ(array->count, 1);
	BTextView::FreeRunArray(array);
}

TEST_F(TextViewTest, StylableView_DrawsEachRunInItsColour)
{
	BTextView* view = NewTextView();
	view->SetStylable(true);
	// Large bold letters have strokes wide enough to hold pixels of the pure run colour, not just
	// blended edges.
	BFont big(be_bold_font);
	big.SetSize(28);
	// The colours lie much further apart than the tolerance of 40 used below, so one pixel cannot
	// count for two runs.
	const rgb_color colors[] = {make_color(220, 0, 0), make_color(0, 170, 0),
		make_color(0, 0, 230)};
	text_run_array* runs = BTextView::AllocRunArray(3);
	for (int32 i = 0; i < 3; i++)
		(&runs->runs[0])[i] = text_run{i * 4, big, colors[i]};
	view->Insert(0, "MMMMWWWWHHHH", 12, runs);
	BTextView::FreeRunArray(runs);
	BWindow* window = ShowInWindow(view);

	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	for (int32 run = 0; run < 3; run++) {
		SCOPED_TRACE(run);
		BPoint from;
		BPoint to;
		float height;
		Locked(window, [&] {
			// PointAt gives the top left of a character and its line's height. Run 1 spans from
			// offset 4 to offset 8; for run 2 the end is offset 12, the end of the text. The view
			// sits at the window's origin, so these points also serve as picture coordinates.
			from = view->PointAt(run * 4, &height);
			to = view->PointAt(run * 4 + 4);
		});
		// Some pixels of the run's cells are its colour, none another run's.
		int32 own = 0;
		int32 foreign = 0;
		for (int32 y = static_cast<int32>(from.y); y < from.y + height; y++) {
			// One pixel is left out at each side, where the edge of a neighbouring run's letter
			// may reach in.
			for (int32 x = static_cast<int32>(from.x) + 1; x < to.x - 1; x++) {
				rgb_color pixel = Pixel(capture, x, y);
				for (int32 other = 0; other < 3; other++) {
					// Background and blended edge pixels match no run's colour and count neither
					// way.
					if (!ColorNear(pixel, colors[other], 40))
						continue;
					if (other == run)
						own++;
					else
						foreign++;
				}
			}
		}
		EXPECT_GT(own, 40);
		EXPECT_EQ(foreign, 0);
	}
}

// As in a conversation: light text on a dark view, a coloured name run, and
// emoji the text font also has in black; each emoji's cell is in colour.
TEST_F(TextViewTest, StylableView_DrawsEmojiInColourAmongTheText)
{
	BTextView* view = NewTextView();
	view->SetStylable(true);
	// A neutral grey background matters for the measure below: white text blended over it stays
	// grey, with equal red, green and blue.
	view->SetViewColor(make_color(40, 40, 40));
	view->SetLowColor(make_color(40, 40, 40));
	BFont font(be_plain_font);
	font.SetSize(16);
	const rgb_color white = make_color(255, 255, 255);
	const std::string name = "Demo: ";
	// U+FE0F after a symbol asks for its emoji form, and one emoji stands directly between "a" and
	// "b" with no spaces to separate it from the text.
	const std::string line = "cytat\u201d \u2013 \u20ac \u00a9 \U0001F600 \u4e2d "
		"\u263a\ufe0f a\U0001F642b \u2764\ufe0f";
	text_run_array* runs = BTextView::AllocRunArray(2);
	(&runs->runs[0])[0] = text_run{0, font, make_color(0, 200, 0)};
	(&runs->runs[0])[1] = text_run{static_cast<int32>(name.size()), font, white};
	std::string text = name + line;
	view->Insert(0, text.data(), static_cast<int32>(text.size()), runs);
	BTextView::FreeRunArray(runs);
	BWindow* window = ShowInWindow(view);

	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	const char* const emoji[] = {"\U0001F600", "\u263a\ufe0f", "\U0001F642",
		"\u2764\ufe0f"};
	for (const char* one : emoji) {
		SCOPED_TRACE(one);
		int32 offset = static_cast<int32>(text.find(one));
		// Also catches an emoji that was not found, since npos becomes -1 in an int32.
		ASSERT_GT(offset, 0);
		BPoint from;
		BPoint to;
		float height;
		Locked(window, [&] {
			from = view->PointAt(offset, &height);
			to = view->PointAt(offset + static_cast<int32>(strlen(one)));
		});
		int32 coloured = 0;
		for (int32 y = static_cast<int32>(from.y); y < from.y + height; y++) {
			for (int32 x = static_cast<int32>(from.x); x < to.x; x++) {
				rgb_color pixel = Pixel(capture, x, y);
				// The spread between the strongest and weakest channel is 0 for white, grey or
				// black, so an emoji drawn as a plain glyph in the text colour would not reach the
				// count.
				int32 high = std::max({pixel.red, pixel.green, pixel.blue});
				int32 low = std::min({pixel.red, pixel.green, pixel.blue});
				coloured += high - low > 80 ? 1 : 0;
			}
		}
		EXPECT_GT(coloured, 30);
	}
	// The text beside them keeps its run's colour.
	int32 offset = static_cast<int32>(text.find("\u4e2d"));
	BPoint from;
	BPoint to;
	float height;
	Locked(window, [&] {
		from = view->PointAt(offset, &height);
		// The character takes three bytes in UTF-8, so the next cell starts at offset + 3.
		to = view->PointAt(offset + 3);
	});
	int32 light = 0;
	for (int32 y = static_cast<int32>(from.y); y < from.y + height; y++) {
		for (int32 x = static_cast<int32>(from.x); x < to.x; x++)
			light += ColorNear(Pixel(capture, x, y), white, 40) ? 1 : 0;
	}
	EXPECT_GT(light, 10);
}

TEST_F(TextViewTest, HiddenTyping_DrawsBulletsAndKeepsTheText)
{
	BTextView* hidden = NewTextView(BRect(0, 0, 399, 49));
	hidden->HideTyping(true);
	// Same size and text rect as the hidden view but 100 pixels lower, so pixel (x, y) of one
	// corresponds to (x, y + 100) of the other.
	BTextView* bullets = NewTextView(BRect(0, 100, 399, 149));
	BWindow* window = ShowInWindow(hidden);
	Locked(window, [&] {
		window->AddChild(bullets);
		// Five bullets, three bytes each. "hasło" has five characters in 6 bytes, so drawing one
		// bullet per byte would show up as a difference.
		bullets->SetText("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
		hidden->MakeFocus(true);
	});
	ASSERT_EQ(WindowTesting::TypeText(window, "hasło"), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_STREQ(hidden->Text(), "hasło");
		hidden->MakeFocus(false);   // no caret in the picture
		// An empty selection leaves no highlight that the view with the bullets would lack.
		hidden->Select(0, 0);
	});
	Idle(window);

	// Row for row, the hidden view looks like five bullets.
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
	int32 differences = 0;
	int32 inked = 0;
	for (int32 y = 0; y < 50; y++) {
		for (int32 x = 0; x < 120; x++) {
			rgb_color top = Pixel(capture, x, y);
			rgb_color bottom = Pixel(capture, x, y + 100);
			differences += ColorNear(top, bottom, 8) ? 0 : 1;
			inked += IsDark(top) ? 1 : 0;
		}
	}
	// Two blank areas would also match, so there must be some dark pixels for the comparison to
	// mean anything.
	EXPECT_GT(inked, 20);
	EXPECT_EQ(differences, 0);

	// A hidden text never reaches the clipboard.
	DisplayServer::SetClipboardText("before", 6);
	// The known text has to be in place before Copy, and the second sync lets a wrongly copied
	// text arrive, so that finding "before" afterwards proves nothing was written.
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	Locked(window, [&] {
		hidden->SelectAll();
		hidden->Copy();
	});
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	std::string clipboard;
	ASSERT_EQ(DisplayServer::GetClipboardText(&clipboard), kDisplayOK);
	EXPECT_EQ(clipboard, "before");
}

// --- Input -----------------------------------------------------------------------------

TEST_F(TextViewTest, Mouse_ClickPlacesTheCaretDragSelectsDoubleClickTakesAWord)
{
	BTextView* view = NewTextView();
	view->SetText("alpha beta gamma");
	BWindow* window = ShowInWindow(view);
	BPoint betaMiddle;
	BPoint gammaStart;
	float height = 0;
	Locked(window, [&] {
		// In "alpha beta gamma" offset 8 lies between the "e" and the "t" of "beta", and 11 is
		// where "gamma" starts.
		betaMiddle = view->PointAt(8, &height);
		gammaStart = view->PointAt(11);
	});
	// PointAt returns the top of the line; half its height moves the pointer to the middle of the
	// letters.
	BPoint center(0, height / 2);

	ASSERT_EQ(WindowTesting::Click(window, betaMiddle + center), B_OK);
	Idle(window);
	Locked(window, [&] {
		Selection selection = SelectionOf(*view);
		EXPECT_EQ(selection.start, 8);
		EXPECT_EQ(selection.end, 8);
		EXPECT_TRUE(view->IsFocus());
	});

	ASSERT_EQ(WindowTesting::MouseDown(window, view->PointAt(0) + center + BPoint(1, 0)), B_OK);
	// The move carries the pressed button, which makes it a drag; the selection runs from the
	// press at offset 0 to the pointer at 8.
	ASSERT_EQ(WindowTesting::MouseMove(window, betaMiddle + center, B_PRIMARY_MOUSE_BUTTON),
		B_OK);
	ASSERT_EQ(WindowTesting::MouseUp(window, betaMiddle + center), B_OK);
	Idle(window);
	Locked(window, [&] {
		Selection selection = SelectionOf(*view);
		EXPECT_EQ(selection.start, 0);
		EXPECT_EQ(selection.end, 8);
	});

	// Six pixels to the right puts the pointer within the word and not on its boundary with the
	// space.
	BPoint inGamma = gammaStart + center + BPoint(6, 0);
	// The two clicks follow at the same point with no wait between them, so they count as a double
	// click. The word runs from 11 to 16, without the space before it.
	ASSERT_EQ(WindowTesting::Click(window, inGamma), B_OK);
	ASSERT_EQ(WindowTesting::Click(window, inGamma), B_OK);
	Idle(window);
	Locked(window, [&] {
		Selection selection = SelectionOf(*view);
		EXPECT_EQ(selection.start, 11);
		EXPECT_EQ(selection.end, 16);
	});
}

TEST_F(TextViewTest, Keys_EditMoveAndExtendTheSelection)
{
	BTextView* view = NewTextView();
	BWindow* window = ShowInWindow(view);
	Locked(window, [&] { view->MakeFocus(true); });
	ASSERT_EQ(WindowTesting::TypeText(window, "one two"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\n"), B_OK);
	ASSERT_EQ(WindowTesting::TypeText(window, "three"), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_STREQ(view->Text(), "one two\nthree");
		EXPECT_EQ(view->CountLines(), 2);
	});

	// Shift+Left twice selects "ee"; typing replaces it.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1c", B_SHIFT_KEY), B_OK);
	// The text is 13 bytes with the caret at its end, so two steps left extend the selection back
	// to 11.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1c", B_SHIFT_KEY), B_OK);
	Idle(window);
	Locked(window, [&] {
		Selection selection = SelectionOf(*view);
		EXPECT_EQ(selection.start, 11);
		EXPECT_EQ(selection.end, 13);
	});
	ASSERT_EQ(WindowTesting::TypeText(window, "ź"), B_OK);
	// Up goes to the first line, Home to its start, Shift+End selects it.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1e"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x01"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x04", B_SHIFT_KEY), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_STREQ(view->Text(), "one two\nthrź");
		Selection selection = SelectionOf(*view);
		EXPECT_EQ(selection.start, 0);
		EXPECT_EQ(selection.end, 7);
	});
	// Delete, then Backspace at the start of the second line joins them.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x7f"), B_OK);
	// Delete removed "one two" but not its newline, leaving an empty first line. Down and Home put
	// the caret at offset 1, and Backspace there removes the newline.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1f"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x01"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x08"), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_STREQ(view->Text(), "thrź");
		EXPECT_EQ(view->CountLines(), 1);
	});

	// A view the user may not edit ignores typing.
	Locked(window, [&] { view->MakeEditable(false); });
	ASSERT_EQ(WindowTesting::TypeText(window, "xyz"), B_OK);
	Idle(window);
	Locked(window, [&] { EXPECT_STREQ(view->Text(), "thrź"); });
}

// An emoji with a skin tone, a ZWJ sequence, a flag and a letter with a
// combining mark are each one step for the arrows, the selection and both
// deletions.
TEST_F(TextViewTest, Keys_MoveSelectAndDeleteWholeGraphemeClusters)
{
	const std::string thumb = "👍🏽";            // 8 bytes
	const std::string family = "👨‍👩‍👧";          // 18 bytes
	const std::string flag = "🇵🇱";              // 8 bytes
	const std::string accented = "e\xCC\x81";   // 3 bytes
	// Clusters begin at 1, 9, 27, 35 and 38, and the text ends at 39; these sums are the caret
	// stops expected below.
	const std::string text = "a" + thumb + family + flag + accented + "b";
	BTextView* view = NewTextView();
	BWindow* window = ShowInWindow(view);
	Locked(window, [&] {
		view->SetText(text.c_str());
		view->MakeFocus(true);
		view->Select(1, 1);
	});

	// Right, one cluster at a time.
	const int32 stops[] = {9, 27, 35, 38, 39};
	for (int32 stop : stops) {
		// Waiting after every key lets each stop be checked by itself; a step that halted inside a
		// cluster would show here, not just at the end.
		ASSERT_EQ(WindowTesting::TypeKey(window, "\x1d"), B_OK);
		Idle(window);
		Locked(window, [&] { EXPECT_EQ(SelectionOf(*view).start, stop); });
	}
	// Shift+Left twice from the end selects "b" and the accented e.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1c", B_SHIFT_KEY), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x1c", B_SHIFT_KEY), B_OK);
	Idle(window);
	Locked(window, [&] {
		Selection selection = SelectionOf(*view);
		EXPECT_EQ(selection.start, 35);
		EXPECT_EQ(selection.end, 39);
		// The caret now stands between the flag, bytes 27 to 35, and the accented e, bytes 35 to
		// 38, so each deletion key has a cluster on its own side.
		view->Select(35, 35);
	});
	// Backspace takes the whole flag, Delete the whole accented e.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x08"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x7f"), B_OK);
	Idle(window);
	Locked(window, [&] { EXPECT_EQ(std::string(view->Text()), "a" + thumb + family + "b"); });
	// Backspace twice: the family, then the thumb with its tone.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x08"), B_OK);
	Idle(window);
	Locked(window, [&] { EXPECT_EQ(std::string(view->Text()), "a" + thumb + "b"); });
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x08"), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_EQ(std::string(view->Text()), "ab");
		EXPECT_EQ(SelectionOf(*view).start, 1);
	});
}

TEST_F(TextViewTest, Clipboard_CopyCutPasteAndSelectAllWithTheUsualKeys)
{
	BTextView* view = NewTextView();
	view->SetText("copy me");
	BWindow* window = ShowInWindow(view);
	Locked(window, [&] {
		view->MakeFocus(true);
		view->Select(0, 4);
	});
	ASSERT_EQ(WindowTesting::TypeKey(window, "c", B_COMMAND_KEY | B_CONTROL_KEY), B_OK);
	Idle(window);
	// The copied text goes through the display server, so the test syncs with it before reading
	// the clipboard back.
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	std::string clipboard;
	ASSERT_EQ(DisplayServer::GetClipboardText(&clipboard), kDisplayOK);
	EXPECT_EQ(clipboard, "copy");

	// End drops the selection and puts the caret at 7; otherwise the paste would replace the
	// selected "copy" instead of adding to the end.
	ASSERT_EQ(WindowTesting::TypeKey(window, "\x04"), B_OK);
	ASSERT_EQ(WindowTesting::TypeKey(window, "v", B_COMMAND_KEY | B_CONTROL_KEY), B_OK);
	Idle(window);
	Locked(window, [&] { EXPECT_STREQ(view->Text(), "copy mecopy"); });

	ASSERT_EQ(WindowTesting::TypeKey(window, "a", B_COMMAND_KEY | B_CONTROL_KEY), B_OK);
	// Cut acts on what the key before it selected, so the view ends empty and the clipboard holds
	// the whole text.
	ASSERT_EQ(WindowTesting::TypeKey(window, "x", B_COMMAND_KEY | B_CONTROL_KEY), B_OK);
	Idle(window);
	ASSERT_EQ(WindowTesting::SyncDisplay(), B_OK);
	Locked(window, [&] { EXPECT_STREQ(view->Text(), ""); });
	ASSERT_EQ(DisplayServer::GetClipboardText(&clipboard), kDisplayOK);
	EXPECT_EQ(clipboard, "copy mecopy");
}

TEST_F(TextViewTest, InputMethodText_IsInsertedAtTheCaret)
{
	BTextView* view = NewTextView();
	view->SetText("ab");
	BWindow* window = ShowInWindow(view);
	Locked(window, [&] {
		view->MakeFocus(true);
		view->Select(1, 1);
	});
	ASSERT_EQ(WindowTesting::InputMethodText(window, "żółw"), B_OK);
	Idle(window);
	Locked(window, [&] {
		EXPECT_STREQ(view->Text(), "ażółwb");
		// The four letters take 7 bytes, since only "w" is a single byte, so the caret moves from
		// 1 to 8.
		EXPECT_EQ(SelectionOf(*view).start, 8);
	});
}

// --- Layout and scrolling ------------------------------------------------------------

TEST_F(TextViewTest, WordWrap_FollowsTheTextRectWidth)
{
	BTextView view(BRect(0, 0, 199, 99), "text", BRect(0, 0, 199, 99), B_FOLLOW_NONE, 0);
	std::string words;
	for (int i = 0; i < 30; i++)
		words += "word ";
	view.SetText(words.c_str());
	int32 narrow = view.CountLines();
	EXPECT_GT(narrow, 3);
	// The bound is a little above the text rect's width of 199, so a line may run over by a few
	// pixels and still pass.
	for (int32 line = 0; line < narrow; line++)
		EXPECT_LE(view.LineWidth(line), 206.0f) << line;

	// Changing the rect lays the text out again at once; nothing has to be drawn or shown before
	// the lines are counted.
	view.SetTextRect(BRect(0, 0, 599, 99));
	EXPECT_LT(view.CountLines(), narrow);
	view.SetWordWrap(false);
	// The text has no newline, so without wrapping it is one line, and its width beyond 600 shows
	// it would not have fitted the wider rect either.
	EXPECT_EQ(view.CountLines(), 1);
	EXPECT_GT(view.LineWidth(0), 600.0f);
	// Lines and offsets agree both ways.
	view.SetWordWrap(true);
	view.SetTextRect(BRect(0, 0, 199, 99));
	for (int32 line = 0; line < view.CountLines(); line++)
		EXPECT_EQ(view.LineAt(view.OffsetAt(line)), line);
	// One font throughout gives every line the same height, so the total is that height times the
	// count; the last line passed to TextHeight is included.
	EXPECT_FLOAT_EQ(view.TextHeight(0, view.CountLines() - 1),
		view.LineHeight(0) * view.CountLines());
}

TEST_F(TextViewTest, ScrollBar_FollowsTheTextAndScrollToOffsetShowsIt)
{
	BTextView* view = new BTextView(BRect(0, 0, 300, 150), "chat view", BRect(5, 5, 295, 145),
		B_FOLLOW_ALL, B_WILL_DRAW);
	view->MakeEditable(false);
	// The scroll view takes the text view as its child and target and makes just the vertical bar,
	// so only the scroll view is added to the window.
	BScrollView* scroll = new BScrollView("scroll view", view, B_FOLLOW_ALL, 0, false, true);
	BWindow* window = ShowInWindow(scroll);
	BScrollBar* bar = nullptr;
	Locked(window, [&] {
		bar = view->ScrollBar(B_VERTICAL);
		// A failed ASSERT returns from the lambda alone, so Locked still unlocks the window
		// afterwards.
		ASSERT_NE(bar, nullptr);
		float minimum;
		float maximum;
		bar->GetRange(&minimum, &maximum);
		// An empty text fits the view, so there is nothing to scroll.
		EXPECT_EQ(maximum, 0.0f);

		for (int i = 0; i < 60; i++) {
			BString line;
			line << "line " << i << "\n";
			view->Insert(view->TextLength(), line.String(), line.Length());
		}
		bar->GetRange(&minimum, &maximum);
		// The 10 is the text rect's margin of 5 above and 5 below the text.
		float content = view->TextHeight(0, view->CountLines() - 1) + 10;
		// Height is the difference between the bottom and top coordinates, one less than the
		// number of pixel rows.
		float visible = view->Bounds().Height() + 1;
		// The maximum is the furthest the top edge may move: what is left of the content once one
		// view's height is showing.
		EXPECT_NEAR(maximum, content - visible, 1.0f);
		EXPECT_NEAR(bar->Proportion(), visible / content, 0.01f);

		// As the conversation window does: the scroll bar to its maximum.
		bar->SetValue(maximum);
		// The bar moves its target directly, so the view's bounds already show the new position
		// while the window is still locked.
		EXPECT_NEAR(view->Bounds().top, maximum, 0.5f);
		view->ScrollToOffset(0);
		EXPECT_EQ(view->Bounds().top, 0.0f);
		view->ScrollToOffset(view->TextLength());
		BPoint end = view->PointAt(view->TextLength());
		// Bounds move with scrolling while PointAt stays in the view's coordinates, so containing
		// the point means the end of the text is visible.
		EXPECT_TRUE(view->Bounds().Contains(end));
	});
	Idle(window);
	// Only that the scrolled window can still be drawn and captured is checked, not what the
	// picture shows.
	std::unique_ptr<BBitmap> capture = Capture(window);
	ASSERT_NE(capture, nullptr);
}

}  // namespace
