#include "Alert.h"

#include <Application.h>
#include <Button.h>
#include <ControlLook.h>
#include <Font.h>
#include <Invoker.h>
#include <Message.h>
#include <Screen.h>
#include <View.h>

#include <Messenger.h>

#include <algorithm>
#include <math.h>
#include <vector>

using BPrivate::ControlLook;

namespace {

constexpr uint32 kButtonChosen = '_ABC';
constexpr float kPadding = 14.0f;
constexpr float kIconSize = 32.0f;
constexpr float kButtonSpacing = 8.0f;
// A lower limit, applied only for B_WIDTH_AS_USUAL: a 30 pixel label needs 54 with its margins and
// gets 75, while a 60 pixel label gets 84.
constexpr float kUsualButtonWidth = 75.0f;
constexpr float kMinimumTextWidth = 220.0f;
constexpr float kMaximumTextWidth = 380.0f;

// The length of the UTF-8 character that starts with `lead`.
int32 CharLength(uint8 lead)
{
	if (lead < 0x80)
		return 1;
	if ((lead & 0xe0) == 0xc0)
		return 2;
	if ((lead & 0xf0) == 0xe0)
		return 3;
	if ((lead & 0xf8) == 0xf0)
		return 4;
	// Continuation bytes and invalid leads count as one byte, so a caller stepping through
	// malformed text still moves forward.
	return 1;
}

// Breaks the text into lines no wider than `width`: at '\n', between words,
// and inside a word that alone is too wide.
std::vector<BString> WrapText(const BFont& font, const char* text, float width)
{
	std::vector<BString> lines;
	BString all(text);
	int32 length = all.Length();
	const char* bytes = all.String();
	int32 paragraphStart = 0;
	// The `<=` gives empty text one empty line and keeps the empty line after a final '\n': "a\n"
	// has length 2, and the pass starting at 2 adds it.
	while (paragraphStart <= length) {
		int32 paragraphEnd = paragraphStart;
		while (paragraphEnd < length && bytes[paragraphEnd] != '\n')
			paragraphEnd++;
		BString line;
		int32 position = paragraphStart;
		if (position == paragraphEnd)
			lines.push_back(BString());
		while (position < paragraphEnd) {
			// The next word with the spaces before it.
			int32 wordEnd = position;
			while (wordEnd < paragraphEnd && bytes[wordEnd] == ' ')
				wordEnd++;
			while (wordEnd < paragraphEnd && bytes[wordEnd] != ' ')
				wordEnd++;
			BString candidate(line);
			candidate.Append(bytes + position, wordEnd - position);
			// The whole candidate is measured rather than the sum of its words, so the spaces
			// between them count too.
			if (font.StringWidth(candidate.String()) <= width) {
				line = candidate;
				position = wordEnd;
				continue;
			}
			if (line.Length() > 0) {
				lines.push_back(line);
				// The word is not consumed here. It is tried again on an empty line, without its
				// leading spaces, and is split only if it fails there as well.
				line.SetTo(nullptr);
				while (position < paragraphEnd && bytes[position] == ' ')
					position++;
				continue;
			}
			// A single word wider than the line: as many characters as fit.
			int32 cut = position;
			while (cut < wordEnd) {
				// The limit keeps a character that is cut short at the end of the word from
				// reaching past it.
				int32 next = std::min(wordEnd, cut + CharLength(bytes[cut]));
				BString piece(bytes + position, next - position);
				// The first character is accepted even if it is too wide; otherwise `cut` would
				// stay at `position` and the outer loop would never end.
				if (cut > position && font.StringWidth(piece.String()) > width)
					break;
				cut = next;
			}
			lines.push_back(BString(bytes + position, cut - position));
			// The rest of the word goes round the loop again, so its tail can share a line with
			// the words that follow.
			position = cut;
		}
		if (line.Length() > 0)
			lines.push_back(line);
		paragraphStart = paragraphEnd + 1;
	}
	return lines;
}

}  // namespace

// The alert's background: the icon at the left and the wrapped text.
class BAlert::AlertView : public BView {
public:
	AlertView(BRect frame, alert_type type)
		:
		BView(frame, "_AlertView_", B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS),
		fType(type)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		SetLowColor(ViewColor());
	}

	// The text starts at 14 without an icon and at 2 * 14 + 32 = 60 with one. _Layout() and Draw()
	// both use this, so measured and drawn text agree.
	float TextLeft() const { return fType == B_EMPTY_ALERT ? kPadding : 2 * kPadding + kIconSize; }

	void SetLines(std::vector<BString> lines) { fLines = std::move(lines); }

	// Each part is rounded up by itself, which keeps the baselines in Draw() at whole pixel steps
	// and matches the height that _Layout() reserves.
	float LineHeight()
	{
		font_height fontHeight;
		GetFontHeight(&fontHeight);
		return ceilf(fontHeight.ascent) + ceilf(fontHeight.descent) + ceilf(fontHeight.leading);
	}

	float TextHeight() { return LineHeight() * static_cast<float>(fLines.size()); }

	void Draw(BRect updateRect) override
	{
		_DrawIcon(BRect(kPadding, kPadding, kPadding + kIconSize - 1, kPadding + kIconSize - 1));
		font_height fontHeight;
		GetFontHeight(&fontHeight);
		float lineHeight = LineHeight();
		float baseline = kPadding + ceilf(fontHeight.ascent);
		// Must follow _DrawIcon(), which leaves its own high color behind.
		SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
		SetDrawingMode(B_OP_OVER);
		for (const BString& line : fLines) {
			if (line.Length() > 0)
				DrawString(line.String(), BPoint(TextLeft(), baseline));
			// Empty lines draw nothing but still take up their height, which preserves blank lines
			// between paragraphs.
			baseline += lineHeight;
		}
		SetDrawingMode(B_OP_COPY);
	}

private:
	void _DrawIcon(BRect rect)
	{
		float left = rect.left;
		float top = rect.top;
		// The icon shapes are given in coordinates relative to the icon's top left corner; these
		// two helpers shift them into place.
		auto at = [left, top](float x, float y) { return BPoint(left + x, top + y); };
		auto box = [left, top](float l, float t, float r, float b) {
			return BRect(left + l, top + t, left + r, top + b);
		};
		const rgb_color white = make_color(255, 255, 255);
		switch (fType) {
			case B_INFO_ALERT:
				SetHighColor(make_color(47, 111, 196));
				FillEllipse(rect);
				SetHighColor(white);
				FillRect(box(14, 7, 17, 10));
				FillRect(box(14, 13, 17, 24));
				FillRect(box(12, 13, 14, 14));
				FillRect(box(12, 23, 19, 24));
				break;
			case B_IDEA_ALERT: {
				// A light bulb: the glass and its screw base.
				SetHighColor(make_color(242, 196, 36));
				FillEllipse(box(5, 1, 26, 22));
				FillRect(box(11, 18, 20, 23));
				SetHighColor(make_color(255, 236, 150));
				FillEllipse(box(10, 5, 15, 10));
				SetHighColor(make_color(120, 120, 120));
				FillRect(box(11, 24, 20, 25));
				FillRect(box(11, 27, 20, 28));
				FillRect(box(13, 30, 18, 31));
				break;
			}
			case B_WARNING_ALERT:
				SetHighColor(make_color(236, 170, 24));
				FillTriangle(at(16, 1), at(31.5f, 30), at(0.5f, 30));
				SetHighColor(make_color(40, 40, 40));
				FillRect(box(14, 10, 17, 21));
				FillRect(box(14, 24, 17, 27));
				break;
			case B_STOP_ALERT: {
				BPoint octagon[8] = {at(10, 0), at(22, 0), at(32, 10), at(32, 22),
					at(22, 32), at(10, 32), at(0, 22), at(0, 10)};
				SetHighColor(make_color(200, 40, 40));
				FillPolygon(octagon, 8);
				SetHighColor(white);
				FillRect(box(7, 14, 24, 17));
				break;
			}
			default:
				break;
		}
	}

	// Selects the icon and, through TextLeft(), the indent of the text.
	alert_type fType;
	std::vector<BString> fLines;
};

// The frame is only a placeholder: _Layout() sets the real size and position. Without a spacing
// argument the buttons are spaced evenly.
BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
	const char* button3, button_width width, alert_type type)
	:
	BWindow(BRect(100, 100, 400, 200), title, B_MODAL_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE | B_ASYNCHRONOUS_CONTROLS)
{
	_Init(text, button1, button2, button3, width, B_EVEN_SPACING, type);
}

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
	const char* button3, button_width width, button_spacing spacing, alert_type type)
	:
	BWindow(BRect(100, 100, 400, 200), title, B_MODAL_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE | B_ASYNCHRONOUS_CONTROLS)
{
	_Init(text, button1, button2, button3, width, spacing, type);
}

BAlert::~BAlert()
{
	// Runs for every alert, including one that was never started with Go().
	BPrivate::ForgetWhenQuitting(this);
	// Quit without a choice (by the application, say): the waiting caller
	// must not wait for ever.
	_Report(-1);
	// Only after _Report(), which may still look at the invoker.
	delete fInvoker;
}

void BAlert::_Init(const char* text, const char* button1, const char* button2,
	const char* button3, button_width width, button_spacing spacing, alert_type type)
{
	fText.SetTo(text);
	fType = type;
	fView = new AlertView(Bounds(), type);
	AddChild(fView);

	// An alert without a button could never be closed: it gets an "OK".
	if (button1 == nullptr)
		button1 = "OK";
	// The initializer needs kMaxButtons to be at least 3; further entries would be null and end
	// the loop below.
	const char* labels[kMaxButtons] = {button1, button2, button3};
	for (const char* label : labels) {
		// The first missing label ends the list.
		if (label == nullptr)
			break;
		BMessage* message = new BMessage(kButtonChosen);
		// The index counts from the left and is the value that Go() returns or the invoker's
		// message carries.
		message->AddInt32("which", fButtonCount);
		BButton* button = new BButton(BRect(0, 0, 10, 10), "_AlertButton_", label, message);
		fButtons[fButtonCount++] = button;
		fView->AddChild(button);
	}
	if (fButtonCount > 0) {
		// Escape presses the leftmost button and Enter the rightmost; with a single button both
		// press the same one.
		fShortcuts[0] = B_ESCAPE;
		SetDefaultButton(fButtons[fButtonCount - 1]);
	}
	_Layout(width, spacing);
}

void BAlert::_Layout(button_width width, button_spacing spacing)
{
	float buttonWidths[kMaxButtons] = {0, 0, 0};
	float buttonHeight = 0.0f;
	float widest = 0.0f;
	for (int32 i = 0; i < fButtonCount; i++) {
		float labelWidth = ceilf(fView->StringWidth(fButtons[i]->Label() != nullptr
			? fButtons[i]->Label() : ""));
		// The 24 pixels are the room around the label, both sides together.
		float preferred = labelWidth + 24.0f;
		if (width == B_WIDTH_AS_USUAL)
			preferred = std::max(kUsualButtonWidth, preferred);
		buttonWidths[i] = preferred;
		widest = std::max(widest, preferred);
		float height;
		fButtons[i]->GetPreferredSize(nullptr, &height);
		// Preferred sizes follow the BRect convention of one less than the pixel count, hence the
		// + 1 here and the - 1 when resizing below.
		buttonHeight = std::max(buttonHeight, height + 1);
	}
	float buttonsWidth = 0.0f;
	for (int32 i = 0; i < fButtonCount; i++) {
		// Needs a second loop, because the widest button is known only after all have been
		// measured.
		if (width == B_WIDTH_FROM_WIDEST)
			buttonWidths[i] = widest;
		buttonsWidth += buttonWidths[i] + (i > 0 ? kButtonSpacing : 0);
	}
	// Widens the gap after the first button: it is at least 8 + 28 = 36 pixels when the buttons
	// determine the window's width.
	if (spacing == B_OFFSET_SPACING && fButtonCount > 1)
		buttonsWidth += 2 * kPadding;

	// The text is as wide as its longest paragraph, within limits.
	BFont font;
	fView->GetFont(&font);
	float natural = 0.0f;
	// At this huge width practically only '\n' breaks lines, so the result is the unwrapped width
	// of the longest paragraph.
	for (const BString& paragraph : WrapText(font, fText.String(), 1e6f))
		natural = std::max(natural, ceilf(font.StringWidth(paragraph.String())));
	float textLeft = fView->TextLeft();
	float textWidth = std::clamp(natural, kMinimumTextWidth, kMaximumTextWidth);
	// With an icon, text alone gives a width from 60 + 220 + 14 = 294 to 454. Buttons 466 wide
	// force 494, and the text then spreads to 494 - 74 = 420.
	float windowWidth = std::max(textLeft + textWidth + kPadding,
		buttonsWidth + 2 * kPadding);
	textWidth = windowWidth - textLeft - kPadding;
	fView->SetLines(WrapText(font, fText.String(), textWidth));

	// Short text still leaves room for the whole icon.
	float contentHeight = std::max(fType == B_EMPTY_ALERT ? 0.0f : kIconSize,
		fView->TextHeight());
	float buttonsTop = kPadding + contentHeight + kPadding + 4;
	float windowHeight = buttonsTop + (fButtonCount > 0 ? buttonHeight + kPadding : 0);

	// From the right: the last (default) button at the right edge.
	float right = windowWidth - kPadding;
	for (int32 i = fButtonCount - 1; i >= 0; i--) {
		float left = right - buttonWidths[i];
		// Offset spacing moves the first button to the left edge, away from the others.
		if (i == 0 && spacing == B_OFFSET_SPACING && fButtonCount > 1)
			left = kPadding;
		fButtons[i]->MoveTo(left, buttonsTop);
		fButtons[i]->ResizeTo(buttonWidths[i] - 1, buttonHeight - 1);
		right = left - kButtonSpacing;
	}

	ResizeTo(ceilf(windowWidth) - 1, ceilf(windowHeight) - 1);
	MoveTo(AlertPosition(ceilf(windowWidth), ceilf(windowHeight)));
}

BPoint BAlert::AlertPosition(float width, float height)
{
	BScreen screen;
	BRect frame = screen.IsValid() ? screen.Frame() : BRect(0, 0, 1023, 767);
	// Centered across, with a third of the spare height above: a 400 by 150 alert on the 1024 by
	// 768 fallback lands at (312, 206).
	float x = frame.left + floorf((frame.Width() + 1 - width) / 2);
	float y = frame.top + floorf((frame.Height() + 1 - height) / 3);
	// An alert larger than the screen keeps its top left corner visible.
	return BPoint(std::max(frame.left, x), std::max(frame.top, y));
}

void BAlert::SetShortcut(int32 index, char key)
{
	// An index without a button is ignored. A key of 0 turns the shortcut off, since
	// DispatchMessage() skips it.
	if (index >= 0 && index < fButtonCount)
		fShortcuts[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
	if (index >= 0 && index < fButtonCount)
		return fShortcuts[index];
	return 0;
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index >= 0 && index < fButtonCount)
		return fButtons[index];
	return nullptr;
}

int32 BAlert::Go()
{
	if (fStarted)
		return -1;
	fStarted = true;
	// The application is quitting: nobody is asked any more.
	if (!BPrivate::CloseWhenQuitting(this)) {
		Quit();
		return -1;
	}
	auto reply = std::make_shared<Reply>();
	reply->semaphore = create_sem(0, "alert reply");
	if (reply->semaphore < 0) {
		Quit();
		return -1;
	}
	fReply = reply;
	BLooper* caller = BLooper::LooperForThread(find_thread(nullptr));
	if (caller != nullptr)
		fCaller = BMessenger(caller);
	BMessenger alert(this);

	// From here on the alert belongs to its own thread, which deletes it
	// after reporting: `this` must not be touched again.
	Show();
	// A looper that calls Go() (a window, the application) goes on with
	// its messages meanwhile: reports, drawing, a quit.
	if (BPrivate::wait_serving_looper(reply->semaphore, true) != B_OK) {
		// The caller is to quit: the alert goes with it, unanswered.
		BMessage quit(B_QUIT_REQUESTED);
		alert.SendMessageNoWait(&quit);
		return -1;
	}
	return reply->index.load();
}

status_t BAlert::Go(BInvoker* invoker)
{
	// The invoker belongs to the alert from the call on, even when the call is refused, so the
	// caller must never delete it.
	if (fStarted) {
		delete invoker;
		return B_NOT_ALLOWED;
	}
	fStarted = true;
	fInvoker = invoker;
	if (!BPrivate::CloseWhenQuitting(this)) {
		// Deleted with the alert; a quit reports no choice.
		Quit();
		return B_NOT_ALLOWED;
	}
	Show();
	return B_OK;
}

BAlert::Reply::~Reply()
{
	if (semaphore >= 0)
		delete_sem(semaphore);
}

void BAlert::_Report(int32 which)
{
	if (fReported)
		return;
	fReported = true;
	// Off the display before anyone hears the choice: whoever goes on from
	// it (a click into the window that asked) must not find the modal alert
	// still in front of it while the alert's thread winds down.
	if (fStarted && !IsHidden())
		Hide();
	if (fReply != nullptr) {
		// The caller may have stopped waiting (it quit): the reply is
		// shared, so nothing here reaches into its stack.
		std::shared_ptr<Reply> reply = std::move(fReply);
		reply->index.store(which);
		release_sem(reply->semaphore);
		BPrivate::wake_serving_wait(fCaller);
		return;
	}
	if (fInvoker != nullptr && which >= 0) {
		BMessage* message = fInvoker->Message();
		if (message != nullptr) {
			BMessage copy(*message);
			copy.RemoveName("which");
			copy.AddInt32("which", which);
			fInvoker->Invoke(&copy);
		}
	}
}

void BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Keys are caught before the focused view sees them. Only single byte keys without Command
	// count, so the rest keep their normal handling.
	if (message->what == B_KEY_DOWN) {
		const char* bytes = nullptr;
		int32 modifierKeys = message->GetInt32("modifiers", 0);
		if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr
			&& bytes[0] != '\0' && bytes[1] == '\0'
			&& (modifierKeys & B_COMMAND_KEY) == 0) {
			BButton* pressed = nullptr;
			if (bytes[0] == B_ENTER && fButtonCount > 0)
				pressed = DefaultButton();
			// Enter goes to the default button before any shortcut is compared; if two buttons
			// share a key, the one further left wins.
			for (int32 i = 0; pressed == nullptr && i < fButtonCount; i++) {
				if (fShortcuts[i] != 0 && fShortcuts[i] == bytes[0])
					pressed = fButtons[i];
			}
			if (pressed != nullptr) {
				// A disabled button still swallows its key.
				if (pressed->IsEnabled())
					pressed->Invoke();
				return;
			}
		}
	}
	BWindow::DispatchMessage(message, handler);
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kButtonChosen) {
		// A second click may already be queued when the first is handled; it must not report or
		// quit again.
		if (fReported)
			return;
		_Report(message->GetInt32("which", -1));
		Quit();
		return;
	}
	BWindow::MessageReceived(message);
}

bool BAlert::QuitRequested()
{
	// Reports before the window goes away; the destructor's own report then does nothing.
	_Report(-1);
	return true;
}
