/*
 * Keeps a list of menu items, lays them out in a row, a column or a caller-placed matrix, and
 * draws them. Layout is cached: changes to items, font, margins or width limit go through
 * InvalidateLayout, and _Layout recomputes the item frames that drawing, hit testing and size
 * queries then read. The various add calls end in _AddItem and the single removals in
 * _ItemRemoved, which keep the links between item, menu and submenu in step with the list. Marks
 * travel upwards, where they can rename the item that opens the menu, while the enabled state is
 * looked up through the parent menus.
 */
#include "Menu.h"

#include <DisplayAccessible.h>

#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Room in column menus: the check mark on the left, the submenu arrow or
// the shortcut on the right; and in rows, space on both sides.
constexpr float kColumnPad[4] = {20.0f, 3.0f, 12.0f, 3.0f};
constexpr float kRowPad[4] = {8.0f, 3.0f, 8.0f, 3.0f};
// Added once to the width of a column, and only if at least one item opens a submenu.
constexpr float kSubmenuArrowRoom = 10.0f;

}  // namespace

BMenu::BMenu(const char* name, menu_layout layout)
	:
	BView(BRect(0, 0, 10, 10), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW)
{
	_Init(layout, true);
}

BMenu::BMenu(const char* name, float width, float height)
	:
	BView(BRect(0, 0, width, height), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
	fMatrixWidth(width),
	fMatrixHeight(height)
{
	_Init(B_ITEMS_IN_MATRIX, false);
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	menu_layout layout, bool resizeToFit)
	:
	BView(frame, name, resizingMode, flags)
{
	_Init(layout, resizeToFit);
}

// Shared by the constructors. No window exists yet, so the SetFont call at the end merely leaves
// the layout marked stale.
void BMenu::_Init(menu_layout layout, bool resizeToFit)
{
	fLayout = layout;
	fResizeToFit = resizeToFit;
	// Matrix menus take the column padding too.
	const float* pad = layout == B_ITEMS_IN_ROW ? kRowPad : kColumnPad;
	std::copy(pad, pad + 4, fPad);
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	SetFont(be_plain_font);
}

BMenu::~BMenu()
{
	// The item that opens this menu may outlive it, so its pointer is cleared, but only if it
	// still points here.
	if (fSuperitem != nullptr && fSuperitem->fSubmenu == this)
		fSuperitem->fSubmenu = nullptr;
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = ItemAt(i);
		// Detached before deletion, so the item's destructor finds no menu to reach back into
		// while this one is being torn down.
		item->fMenu = nullptr;
		delete item;
	}
	fItems.MakeEmpty();
}

void BMenu::AttachedToWindow()
{
	BView::AttachedToWindow();
	_Layout();
}

// Item sizes and the minimum row height depend on the font, so the cached layout is dropped.
void BMenu::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	InvalidateLayout();
}

void BMenu::Draw(BRect updateRect)
{
	_Layout();
	DrawBackground(updateRect);
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = ItemAt(i);
		if (!item->fFrame.Intersects(updateRect))
			continue;
		// Each item draws in its own saved state, so colours or pen settings it changes don't leak
		// into the next item.
		PushState();
		item->Draw();
		PopState();
	}
}

void BMenu::DrawBackground(BRect updateRect)
{
	if (fLayout == B_ITEMS_IN_ROW)
		return;
	PushState();
	SetHighColor(tint_color(ViewColor(), B_DARKEN_3_TINT));
	StrokeRect(Bounds());
	PopState();
}

// The layout counts pixels, while view sizes are the distance between first and last pixel: a menu
// 100 pixels wide reports 99. The clamp keeps an empty row, whose layout width is 0, from
// reporting -1.
void BMenu::GetPreferredSize(float* width, float* height)
{
	_Layout();
	if (width != nullptr)
		*width = std::max(0.0f, fLayoutWidth - 1);
	if (height != nullptr)
		*height = std::max(0.0f, fLayoutHeight - 1);
}

void BMenu::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

// Detached menus only clear the flag, so adding many items before opening costs one layout. In a
// window the layout is redone at once.
void BMenu::InvalidateLayout()
{
	fLayoutValid = false;
	if (Window() != nullptr) {
		_Layout();
		Invalidate();
	}
}

void BMenu::SetItemMargins(float left, float top, float right, float bottom)
{
	fPad[0] = left;
	fPad[1] = top;
	fPad[2] = right;
	fPad[3] = bottom;
	InvalidateLayout();
}

void BMenu::GetItemMargins(float* left, float* top, float* right, float* bottom) const
{
	if (left != nullptr)
		*left = fPad[0];
	if (top != nullptr)
		*top = fPad[1];
	if (right != nullptr)
		*right = fPad[2];
	if (bottom != nullptr)
		*bottom = fPad[3];
}

void BMenu::_Layout()
{
	if (fLayoutValid)
		return;
	// Set before the work starts, so that a call coming back here from within, for instance
	// through ResizeTo, returns instead of recursing.
	fLayoutValid = true;
	int32 count = CountItems();
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	float lineHeight = ceilf(fontHeight.ascent + fontHeight.descent);

	if (fLayout == B_ITEMS_IN_MATRIX) {
		// Item frames in a matrix were given by the caller and stay as they are; only the content
		// position is derived from them.
		for (int32 i = 0; i < count; i++) {
			BMenuItem* item = ItemAt(i);
			item->fContentLocation = item->fFrame.LeftTop() + BPoint(fPad[0], fPad[1]);
		}
		// The view was built with these values as coordinate distances, hence one more pixel.
		// GetPreferredSize takes it off again.
		fLayoutWidth = fMatrixWidth + 1;
		fLayoutHeight = fMatrixHeight + 1;
		return;
	}

	if (fLayout == B_ITEMS_IN_ROW) {
		float x = 0.0f;
		// Starting from the font's line height gives a row without items a usable height.
		float rowHeight = lineHeight + fPad[1] + fPad[3];
		// A pass of its own, because each frame spans the full row height and the tallest item
		// must be known before any frame is set.
		for (int32 i = 0; i < count; i++) {
			float width = 0.0f;
			float height = 0.0f;
			ItemAt(i)->GetContentSize(&width, &height);
			rowHeight = std::max(rowHeight, ceilf(height) + fPad[1] + fPad[3]);
		}
		for (int32 i = 0; i < count; i++) {
			BMenuItem* item = ItemAt(i);
			float width = 0.0f;
			float height = 0.0f;
			item->GetContentSize(&width, &height);
			if (fMaxContentWidth > 0)
				width = std::min(width, fMaxContentWidth);
			// With the default padding, a content width of 41.3 becomes 42 + 8 + 8 = 58. The first
			// frame then covers 0 to 57 and the next item starts at 58.
			float itemWidth = ceilf(width) + fPad[0] + fPad[2];
			item->fFrame.Set(x, 0, x + itemWidth - 1, rowHeight - 1);
			item->fContentLocation = BPoint(x + fPad[0], fPad[1]);
			x += itemWidth;
		}
		fLayoutWidth = x;
		fLayoutHeight = rowHeight;
		// Only the height follows the content; the width stays as its owner set it.
		if (fResizeToFit && Bounds().Height() + 1 != rowHeight)
			ResizeTo(Bounds().Width(), rowHeight - 1);
		return;
	}

	// A column, inside a one-pixel frame.
	bool hasSubmenu = false;
	float widest = 0.0f;
	float shortcutWidth = 0.0f;
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = ItemAt(i);
		float width = 0.0f;
		float height = 0.0f;
		item->GetContentSize(&width, &height);
		if (fMaxContentWidth > 0)
			width = std::min(width, fMaxContentWidth);
		widest = std::max(widest, ceilf(width));
		hasSubmenu |= item->Submenu() != nullptr;
		// Room for a shortcut is measured from one fixed sample text, not from the item's own
		// shortcut, so the column is equally wide whichever shortcuts it holds.
		if (item->fShortcut != 0)
			shortcutWidth = std::max(shortcutWidth, StringWidth("Shift+Ctrl+W") + 8);
	}
	// Arrow and shortcut room is shared by the whole column. With default padding, a widest label
	// of 80, a submenu and no shortcuts, right is 12 + 10 = 22 and the menu is 2 + 20 + 80 + 22 =
	// 124 wide, so item frames run from 1 to 122 inside the border.
	float right = fPad[2] + (hasSubmenu ? kSubmenuArrowRoom : 0.0f) + shortcutWidth;
	float menuWidth = 2 + fPad[0] + widest + right;
	// The first pixel row belongs to the border. One item with content 13 high takes 13 + 3 + 3 =
	// 19 pixels, rows 1 to 19; y ends at 20 and the layout height is 21, leaving row 20 for the
	// bottom line.
	float y = 1.0f;
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = ItemAt(i);
		float width = 0.0f;
		float height = 0.0f;
		item->GetContentSize(&width, &height);
		float itemHeight = ceilf(height) + fPad[1] + fPad[3];
		item->fFrame.Set(1, y, menuWidth - 2, y + itemHeight - 1);
		item->fContentLocation = BPoint(1 + fPad[0], y + fPad[1]);
		y += itemHeight;
	}
	fLayoutWidth = menuWidth;
	fLayoutHeight = y + 1;
}

// --- Items -------------------------------------------------------------------------------

bool BMenu::_AddItem(BMenuItem* item, int32 index)
{
	// An item that already has a menu is refused, so it can't sit in two lists. An index equal to
	// the count appends.
	if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
		return false;
	if (!fItems.AddItem(item, index))
		return false;
	item->fMenu = this;
	if (BMenu* submenu = item->Submenu())
		submenu->fSupermenu = this;
	// An item that arrives marked is marked again now that it belongs here, so the radio rule
	// takes in its new siblings.
	if (item->fMarked && fRadioMode)
		item->SetMarked(true);
	if (item->fMarked)
		_ItemMarked(item);
	InvalidateLayout();
	return true;
}

bool BMenu::AddItem(BMenuItem* item)
{
	return _AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	return _AddItem(item, index);
}

bool BMenu::AddItem(BMenuItem* item, BRect frame)
{
	if (fLayout != B_ITEMS_IN_MATRIX || item == nullptr)
		return false;
	// Stored before adding, because adding to a menu in a window lays it out at once and reads the
	// frame.
	item->fFrame = frame;
	return _AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenu* submenu)
{
	return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index)
{
	if (submenu == nullptr || submenu->fSupermenu != nullptr)
		return false;
	BMenuItem* item = new BMenuItem(submenu);
	if (!_AddItem(item, index)) {
		// Both links are cut before the item goes, since an item owns its submenu and the refused
		// submenu must stay with the caller.
		item->fSubmenu = nullptr;
		submenu->fSuperitem = nullptr;
		delete item;
		return false;
	}
	return true;
}

// Keeps the list's order: three items added at index 2 land at 2, 3 and 4. It stops at the first
// item refused, and those added before it stay in the menu.
bool BMenu::AddList(BList* list, int32 index)
{
	if (list == nullptr)
		return false;
	int32 count = list->CountItems();
	for (int32 i = 0; i < count; i++) {
		if (!_AddItem(static_cast<BMenuItem*>(list->ItemAt(i)), index + i))
			return false;
	}
	return true;
}

bool BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem());
}

// Expects the item to be out of the list already. The selection is dropped because later indexes
// have shifted.
void BMenu::_ItemRemoved(BMenuItem* item)
{
	item->fMenu = nullptr;
	if (BMenu* submenu = item->Submenu())
		submenu->fSupermenu = nullptr;
	fSelected = -1;
	InvalidateLayout();
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	fItems.RemoveItem(index);
	_ItemRemoved(item);
	return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
	BMenuItem* item = ItemAt(index);
	if (item == nullptr)
		return nullptr;
	fItems.RemoveItem(index);
	_ItemRemoved(item);
	return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	for (int32 i = 0; i < count; i++) {
		// The same index each time, as the following items slide down into the gap.
		BMenuItem* item = RemoveItem(index);
		if (deleteItems)
			delete item;
	}
	return true;
}

bool BMenu::RemoveItem(BMenu* submenu)
{
	int32 index = IndexOf(submenu);
	if (index < 0)
		return false;
	BMenuItem* item = RemoveItem(index);
	// The submenu is the caller's; the item that held it goes.
	item->fSubmenu = nullptr;
	submenu->fSuperitem = nullptr;
	delete item;
	return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	return static_cast<BMenuItem*>(fItems.ItemAt(index));
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
	return fItems.IndexOf(item);
}

int32 BMenu::IndexOf(BMenu* submenu) const
{
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		// The null test keeps a null argument from matching the first item without a submenu.
		if (ItemAt(i)->Submenu() == submenu && submenu != nullptr)
			return i;
	}
	return -1;
}

// Searches depth first in item order. An item with a submenu is never itself the result, and items
// without a message are skipped, so command 0 doesn't match them.
BMenuItem* BMenu::FindItem(uint32 command) const
{
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = ItemAt(i);
		if (item->Submenu() != nullptr) {
			if (BMenuItem* found = item->Submenu()->FindItem(command))
				return found;
		} else if (item->Message() != nullptr && item->Command() == command)
			return item;
	}
	return nullptr;
}

// Unlike the search by command, an item that opens a submenu can match, and is tested before its
// submenu is searched. The comparison is exact, including case.
BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = ItemAt(i);
		if (strcmp(item->Label(), label) == 0)
			return item;
		if (item->Submenu() != nullptr) {
			if (BMenuItem* found = item->Submenu()->FindItem(label))
				return found;
		}
	}
	return nullptr;
}

// A failure doesn't stop the loop: the remaining items still get the target, and the first error
// is returned. Items inside submenus are not touched.
status_t BMenu::SetTargetForItems(BHandler* target)
{
	status_t result = B_OK;
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		status_t status = ItemAt(i)->SetTarget(target);
		if (status != B_OK && result == B_OK)
			result = status;
	}
	return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
	status_t result = B_OK;
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		status_t status = ItemAt(i)->SetTarget(messenger);
		if (status != B_OK && result == B_OK)
			result = status;
	}
	return result;
}

void BMenu::SetEnabled(bool enabled)
{
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	if (fSuperitem != nullptr)
		fSuperitem->_Invalidate();
	if (Window() != nullptr)
		Invalidate();
}

// Disabling a menu also disables the menus below it without changing their own flags, so they
// regain their former state when it is enabled again.
bool BMenu::IsEnabled() const
{
	if (!fEnabled)
		return false;
	return fSupermenu == nullptr || fSupermenu->IsEnabled();
}

void BMenu::SetRadioMode(bool on)
{
	fRadioMode = on;
	// A label taken from the marked item needs a single mark, so it can't outlast radio mode.
	if (!on)
		fLabelFromMarked = false;
	else {
		// Keep one mark: the first.
		BMenuItem* first = FindMarked();
		if (first != nullptr)
			first->SetMarked(true);
	}
}

// Turning this on forces radio mode; turning it off leaves radio mode and the current label alone.
void BMenu::SetLabelFromMarked(bool on)
{
	fLabelFromMarked = on;
	if (on)
		SetRadioMode(true);
	if (on && fSuperitem != nullptr) {
		if (BMenuItem* marked = FindMarked())
			fSuperitem->SetLabel(marked->Label());
	}
}

BMenuItem* BMenu::FindMarked() const
{
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		if (ItemAt(i)->IsMarked())
			return ItemAt(i);
	}
	return nullptr;
}

int32 BMenu::FindMarkedIndex() const
{
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		if (ItemAt(i)->IsMarked())
			return i;
	}
	return -1;
}

void BMenu::SetMaxContentWidth(float width)
{
	fMaxContentWidth = std::max(0.0f, width);
	InvalidateLayout();
}

BMenuItem* BMenu::ItemAtPoint(BPoint point) const
{
	// The layout is a cache, so refreshing it from a const method is harmless to callers, and the
	// frames tested below are current.
	const_cast<BMenu*>(this)->_Layout();
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		if (ItemAt(i)->fFrame.Contains(point))
			return ItemAt(i);
	}
	return nullptr;
}

void BMenu::SelectItem(int32 index)
{
	// Any index out of range clears the selection.
	if (index < -1 || index >= CountItems())
		index = -1;
	if (index == fSelected)
		return;
	BMenuItem* old = ItemAt(fSelected);
	// Updated before either Highlight call, so item code that asks for the selection meanwhile
	// sees the new one.
	fSelected = index;
	if (old != nullptr)
		old->Highlight(false);
	if (BMenuItem* item = ItemAt(index))
		item->Highlight(true);
}

void BMenu::_ItemMarked(BMenuItem* item)
{
	if (fLabelFromMarked && fSuperitem != nullptr)
		fSuperitem->SetLabel(item->Label());
}

// A new label can widen the column or shift the items after it, so the whole menu is laid out
// again rather than one item.
void BMenu::_ItemChanged(BMenuItem* item)
{
	InvalidateLayout();
	if (Window() != nullptr)
		Invalidate();
}

BMenu* BMenu::_Root()
{
	BMenu* menu = this;
	while (menu->fSupermenu != nullptr)
		menu = menu->fSupermenu;
	return menu;
}

// An open menu: named as its item in the menu above, its items are items
// of its node, marked and highlighted as shown; pressing one chooses it
// (the menu's window hands that to its tracker).
void BMenu::GetAccessibleNode(display_accessible_node* node) const
{
	node->role = kAccessibleMenuRole;
	// The window an open menu is in is titled for it.
	const char* title = Window() != nullptr ? Window()->Title() : nullptr;
	node->name = title != nullptr && title[0] != '\0' ? title : Name() != nullptr ? Name() : "";
	// Offset from menu coordinates to those of the node's frame: if the node starts at 300 and the
	// bounds at 0, an item from 1 to 122 is reported from 301 to 422.
	float dx = node->frame.left - Bounds().left;
	float dy = node->frame.top - Bounds().top;
	for (int32 i = 0; i < CountItems(); i++) {
		BMenuItem* item = ItemAt(i);
		// Separators are left out, so positions in the node's item list can differ from menu
		// indexes.
		if (dynamic_cast<BSeparatorItem*>(item) != nullptr)
			continue;
		display_accessible_item entry;
		entry.role = kAccessibleMenuItemRole;
		entry.name = item->Label() != nullptr ? item->Label() : "";
		if (!item->IsEnabled())
			entry.states |= kAccessibleDisabled;
		if (item->IsMarked())
			entry.states |= kAccessibleCheckable | kAccessibleChecked;
		if (item->IsSelected())
			entry.states |= kAccessibleSelected | kAccessibleFocused;
		if (item->Submenu() != nullptr)
			entry.states |= kAccessibleHasPopup;
		if (item->IsEnabled())
			entry.actions |= kAccessiblePress;
		BRect frame = item->Frame();
		entry.frame = {frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy};
		node->items.push_back(std::move(entry));
	}
}
