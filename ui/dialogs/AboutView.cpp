/*
 * Draws one fixed line of text, working out its font, width and pen position afresh on each
 * Draw().
 */
#include "ui/dialogs/AboutView.h"

#include <Font.h>

namespace {

const char* const kProductText = "OwlTalk 0.0";

}  // namespace

AboutView::AboutView(BRect frame)
	: BView(frame, "AboutView", B_FOLLOW_ALL, B_WILL_DRAW)
{
	SetViewColor(60, 60, 60, 255);
}

AboutView::~AboutView() = default;

void AboutView::Draw(BRect updateRect)
{
	BFont font(be_plain_font);
	font.SetSize(18);
	SetFont(&font, B_FONT_ALL);
	// Over mode paints only the glyphs and leaves the dark background around them untouched.
	SetDrawingMode(B_OP_OVER);
	float width = StringWidth(kProductText);
	// 200 is the middle of the 400 pixel wide window.
	MovePenTo(200 - width / 2, 20);
	SetHighColor(255, 255, 255, 255);
	DrawString(kProductText);
}
