/*
 * Measures and paints the rows of a list view. Update() turns the font's metrics into a height, a
 * width and, for text rows, a baseline offset. DrawItem() relies on that stored offset, so a text
 * row needs an Update() with the current font before it is drawn. Its colours follow the row's
 * selected and enabled flags.
 */
#include "ListItem.h"

#include <DisplayAccessible.h>

#include <Font.h>
#include <InterfaceDefs.h>
#include <View.h>

#include <cmath>

namespace {

constexpr float kOutlineIndent = 12.0f;
constexpr float kTextInset = 4.0f;
constexpr float kVerticalPadding = 2.0f;

}  // namespace

BListItem::BListItem(uint32 outlineLevel, bool expanded)
	:
	fOutlineLevel(outlineLevel),
	fExpanded(expanded)
{
}

BListItem::~BListItem() = default;

void BListItem::Update(BView* owner, const BFont* font)
{
	font_height height;
	font->GetHeight(&height);
	SetHeight(ceilf(height.ascent + height.descent + height.leading));
	if (owner != nullptr)
		SetWidth(owner->Bounds().Width());
}

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
	:
	BListItem(outlineLevel, expanded),
	fText(text)
{
}

BStringItem::~BStringItem() = default;

void BStringItem::SetText(const char* text)
{
	// The stored width stays that of the old text until the next Update().
	fText = text;
}

void BStringItem::Update(BView* owner, const BFont* font)
{
	font_height height;
	font->GetHeight(&height);
	SetHeight(ceilf(height.ascent + height.descent + height.leading) + 2 * kVerticalPadding);
	// Text 50.2 wide at outline level 2 gives 51 + 8 + 24 = 83.
	SetWidth(ceilf(font->StringWidth(fText.String())) + 2 * kTextInset
		+ OutlineLevel() * kOutlineIndent);
	fBaselineOffset = kVerticalPadding + ceilf(height.ascent + height.leading / 2);
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete)
{
	rgb_color background = owner->ViewColor();
	if (IsSelected()) {
		background = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
		owner->SetHighColor(background);
		owner->FillRect(frame);
	} else if (complete) {
		owner->SetHighColor(background);
		owner->FillRect(frame);
	}
	rgb_color text = ui_color(IsSelected() ? B_LIST_SELECTED_ITEM_TEXT_COLOR
		: B_LIST_ITEM_TEXT_COLOR);
	// Tints the background actually in use, so a disabled row that is selected gets a shade of the
	// selection colour.
	if (!IsEnabled())
		text = tint_color(background, B_DISABLED_LABEL_TINT);
	owner->SetHighColor(text);
	owner->SetLowColor(background);
	// The mode and colours are left set on the owner; BListView::Draw brackets each call with
	// PushState() and PopState().
	owner->SetDrawingMode(B_OP_OVER);
	owner->DrawString(fText.String(), BPoint(frame.left + kTextInset
		+ OutlineLevel() * kOutlineIndent, frame.top + fBaselineOffset));
}

void BListItem::GetAccessibleItem(display_accessible_item*) const {}

void BStringItem::GetAccessibleItem(display_accessible_item* item) const
{
	item->name = fText.String();
}
