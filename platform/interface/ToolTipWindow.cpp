/*
 * Shows a short text in a small borderless floating window near a given point. A show message
 * carries the text and the point; the view breaks the text into lines and returns the size they
 * need, and the window then resizes, picks a place on the screen and appears. A hide message only
 * hides it, so one window and its thread serve one tip after another.
 */
#include "ToolTipWindow.h"

#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Screen.h>
#include <View.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace BPrivate {

namespace {

constexpr float kMaxLineWidth = 320;
constexpr float kPadding = 4;
// Below and right of the pointer, clear of its arrow.
constexpr float kBelowPointer = 20;

// `text` as the lines it is drawn in: its own line breaks, and a line
// wider than kMaxLineWidth broken at the last space that fits (or, in a
// word that long, where it stops fitting).
std::vector<BString> Lines(const BFont& font, const char* text)
{
	std::vector<BString> lines;
	BString all(text);
	int32 start = 0;
	// With <=, empty text or a final line break still yields an empty last line: "a\n" gives "a"
	// and "".
	while (start <= all.Length()) {
		int32 end = all.FindFirst('\n', start);
		if (end < 0)
			end = all.Length();
		BString paragraph;
		all.CopyInto(paragraph, start, end - start);
		// Each pass removes at least one byte, because fit never drops below 1, so the loop ends.
		while (font.StringWidth(paragraph.String()) > kMaxLineWidth) {
			int32 fit = paragraph.Length();
			while (fit > 1 && font.StringWidth(paragraph.String(), fit) > kMaxLineWidth)
				fit--;
			// Not inside a character.
			while (fit > 1 && (static_cast<unsigned char>(paragraph[fit]) & 0xc0) == 0x80)
				fit--;
			// The search starts at the first byte that does not fit: if four bytes of "aaaa bbbb"
			// fit, the space at 4 is the break, leaving "aaaa" and "bbbb". A space at 0 is no
			// break, as it would give an empty line.
			int32 space = fit;
			while (space > 0 && paragraph[space] != ' ')
				space--;
			int32 cut = space > 0 ? space : fit;
			BString line;
			paragraph.CopyInto(line, 0, cut);
			lines.push_back(line);
			paragraph.Remove(0, space > 0 ? cut + 1 : cut);
		}
		lines.push_back(paragraph);
		start = end + 1;
	}
	return lines;
}

}  // namespace

class ToolTipView : public BView {
public:
	ToolTipView()
		:
		BView(BRect(0, 0, 10, 10), "tool tip", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(ui_color(B_TOOLTIP_BACKGROUND_COLOR));
		SetLowColor(ui_color(B_TOOLTIP_BACKGROUND_COLOR));
	}

	// The size the lines need, as Width() and Height() count.
	BPoint SetText(const char* text)
	{
		BFont font;
		GetFont(&font);
		fLines = Lines(font, text);
		font_height height;
		font.GetHeight(&height);
		fLineHeight = std::ceil(height.ascent + height.descent + height.leading);
		fAscent = std::ceil(height.ascent);
		float width = 0;
		for (const BString& line : fLines)
			width = std::max(width, font.StringWidth(line.String()));
		Invalidate();
		// A height of h covers h + 1 pixel rows, hence the - 1: two lines of 14 give 28 + 8 - 1 =
		// 35, which is 36 rows.
		return BPoint(std::ceil(width) + 2 * kPadding,
			fLineHeight * float(fLines.size()) + 2 * kPadding - 1);
	}

	void Draw(BRect) override
	{
		BRect bounds = Bounds();
		SetHighColor(ui_color(B_TOOLTIP_TEXT_COLOR));
		StrokeRect(bounds);
		SetDrawingMode(B_OP_OVER);
		float baseline = kPadding + fAscent;
		for (const BString& line : fLines) {
			DrawString(line.String(), BPoint(kPadding, baseline));
			baseline += fLineHeight;
		}
		SetDrawingMode(B_OP_COPY);
	}

private:
	std::vector<BString> fLines;
	float fLineHeight = 0;
	float fAscent = 0;
};

ToolTipWindow::ToolTipWindow()
	:
	BWindow(BRect(0, 0, 10, 10), "tool tip", B_NO_BORDER_WINDOW_LOOK,
		B_FLOATING_ALL_WINDOW_FEEL,
		B_TOOL_TIP_WINDOW | B_AVOID_FOCUS | B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE
			| B_NOT_CLOSABLE | B_NOT_MINIMIZABLE),
	fView(new ToolTipView)
{
	AddChild(fView);
	// Started hidden: the first Show of the window starts its thread.
	Hide();
	// Hide and Show calls nest, so this one only cancels the Hide above and the window stays
	// hidden.
	Show();
}

ToolTipWindow::~ToolTipWindow() = default;

void ToolTipWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kShowToolTip: {
			const char* text = nullptr;
			BPoint where;
			if (message->FindString("text", &text) == B_OK
				&& message->FindPoint("where", &where) == B_OK) {
				_Show(text, where);
			}
			break;
		}
		case kHideToolTip:
			fText = "";
			if (!IsHidden())
				Hide();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void ToolTipWindow::_Show(const char* text, BPoint where)
{
	fText = text;
	BPoint size = fView->SetText(text);
	ResizeTo(size.x, size.y);
	BPoint place(where.x, where.y + kBelowPointer);
	BScreen screen(this);
	if (screen.IsValid()) {
		BRect visible = screen.Frame();
		if (place.x + size.x > visible.right)
			place.x = std::max(visible.left, visible.right - size.x);
		// No room below, so it goes above the pointer: with bottom 1079, where.y 1070 and height
		// 35, 1090 + 35 is too low and the top becomes 1031.
		if (place.y + size.y > visible.bottom)
			place.y = std::max(visible.top, where.y - size.y - 4);
	}
	MoveTo(place);
	// Shown only if hidden, so repeated show messages still need just one Hide.
	if (IsHidden())
		Show();
}

}  // namespace BPrivate
