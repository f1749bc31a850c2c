/*
 * Turns presses on a bar's items, from the mouse or from an accessibility client, into menu
 * tracking that runs on another thread. MouseDown and AccessibleActionRequested both lead to
 * StartTracking, which starts a MenuTracker and sets fTracking. From then on the tracker reports
 * back by messages: MessageReceived moves the highlight, and at the end clears fTracking and
 * invokes the chosen item. While fTracking is set, further presses are ignored, so a bar has at
 * most one tracker.
 */
#include "MenuBar.h"

#include <DisplayAccessible.h>

#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include "MenuTracker.h"

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
	bool resizeToFit)
	:
	BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout, resizeToFit)
{
	if (resizeToFit && layout == B_ITEMS_IN_ROW) {
		// Fit the height now, so that the window can be laid out below the
		// bar before it is shown.
		float width;
		float height;
		GetPreferredSize(&width, &height);
		// Only the height is taken here; the width stays as the caller gave it until
		// AttachedToWindow.
		ResizeTo(Bounds().Width(), height);
	}
}

BMenuBar::~BMenuBar() = default;

void BMenuBar::AttachedToWindow()
{
	BMenu::AttachedToWindow();
	// A window that already has a key menu bar keeps it.
	if (Window()->KeyMenuBar() == nullptr)
		Window()->SetKeyMenuBar(this);
	if (fResizeToFit && Layout() == B_ITEMS_IN_ROW) {
		float width = Parent() != nullptr ? Parent()->Bounds().Width()
			: Window()->Bounds().Width();
		float preferredWidth;
		float height;
		GetPreferredSize(&preferredWidth, &height);
		ResizeTo(width, height);
	}
}

void BMenuBar::DetachedFromWindow()
{
	if (Window()->KeyMenuBar() == this)
		Window()->SetKeyMenuBar(nullptr);
	BMenu::DetachedFromWindow();
}

void BMenuBar::DrawBackground(BRect updateRect)
{
	BRect bounds = Bounds();
	PushState();
	SetHighColor(tint_color(ViewColor(), B_DARKEN_2_TINT));
	StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
	PopState();
}

void BMenuBar::Draw(BRect updateRect)
{
	BMenu::Draw(updateRect);
}

void BMenuBar::MouseDown(BPoint where)
{
	if (!IsEnabled() || fTracking)
		return;
	BMenuItem* item = ItemAtPoint(where);
	if (item == nullptr || !item->IsEnabled())
		return;
	if (item->Submenu() == nullptr) {
		item->Invoke();
		return;
	}
	StartTracking(IndexOf(item), ConvertToScreen(where), false);
}

void BMenuBar::StartTracking(int32 index, BPoint screenWhere, bool byKeyboard)
{
	if (fTracking)
		return;
	if (BPrivate::MenuTracker::StartFromBar(this, index, screenWhere, byKeyboard) == B_OK) {
		// The tracker may already run, but its messages wait for this thread, so none is handled
		// before the flag is set.
		fTracking = true;
		if (Window() != nullptr)
			Window()->MenusBeginning();
	}
}

// Searches the menu and its submenus depth first. Only addresses are compared and the item is
// never followed, so the pointer may be that of an item already deleted.
bool BMenuBar::_Contains(BMenu* menu, BMenuItem* item) const
{
	int32 count = menu->CountItems();
	for (int32 i = 0; i < count; i++) {
		BMenuItem* candidate = menu->ItemAt(i);
		if (candidate == item)
			return true;
		if (candidate->Submenu() != nullptr && _Contains(candidate->Submenu(), item))
			return true;
	}
	return false;
}

void BMenuBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case BPrivate::kMenuBarSelect: {
			int32 index = -1;
			message->FindInt32("index", &index);
			// A selection that arrives when tracking is over would leave an item highlighted, so
			// it is dropped.
			if (fTracking)
				SelectItem(index);
			break;
		}
		case BPrivate::kMenuTrackingEnded: {
			// Cleared before Invoke(), so the bar can be opened again by whatever the item sets
			// off.
			fTracking = false;
			SelectItem(-1);
			if (Window() != nullptr)
				Window()->MenusEnded();
			void* pointer = nullptr;
			// The item may have gone while its menu was open: only one
			// still in this bar's menus is invoked.
			if (message->FindPointer("item", &pointer) == B_OK && pointer != nullptr
				&& _Contains(this, static_cast<BMenuItem*>(pointer))) {
				static_cast<BMenuItem*>(pointer)->Invoke();
			}
			break;
		}
		default:
			BMenu::MessageReceived(message);
			break;
	}
}

// The bar's items open their menus (as a press on them, or F10, does).
// A bar that is a menu field's field leaves the field to speak for it.
void BMenuBar::GetAccessibleNode(display_accessible_node* node) const
{
	if (dynamic_cast<const BMenuField*>(Parent()) != nullptr)
		return;
	BMenu::GetAccessibleNode(node);
	node->role = kAccessibleMenuBarRole;
	node->name.clear();
	for (display_accessible_item& item : node->items) {
		item.states &= ~(kAccessibleSelected | kAccessibleFocused);
		item.actions |= kAccessiblePress | kAccessibleOpenMenu;
	}
}

bool BMenuBar::AccessibleActionRequested(const display_accessible_action& action)
{
	if (action.request != kAccessibleDoPress && action.request != kAccessibleDoOpenMenu)
		return BMenu::AccessibleActionRequested(action);
	// Items are listed without separators (see BMenu::GetAccessibleNode).
	int32 index = -1;
	// action.item counts only what is not a separator. With File, a separator and Edit, item 1 is
	// Edit: the separator is skipped without raising shown, and index becomes 2.
	for (int32 i = 0, shown = 0; i < CountItems(); i++) {
		if (dynamic_cast<BSeparatorItem*>(ItemAt(i)) != nullptr)
			continue;
		if (shown++ == action.item) {
			index = i;
			break;
		}
	}
	if (index < 0 || !ItemAt(index)->IsEnabled() || fTracking)
		return false;
	BRect frame = ItemAt(index)->Frame();
	StartTracking(index, ConvertToScreen(BPoint(frame.left, frame.bottom)), true);
	return true;
}
