/*
 * Holds the state of one menu entry, draws it into its menu and sends its message when it is
 * chosen. Items are not views: they draw and invalidate through the menu that holds them, and
 * selection is read from that menu, not stored here. Setters first lock the menu's window if there
 * is one, change the field, then repaint or tell the menu. Invoking goes to the item's own target
 * if it has a valid one, otherwise to a looper found from the root menu.
 */
#include "MenuItem.h"

#include <Menu.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include "MenuWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Holds the lock of the window an open menu lives in, so that a change made
// from another thread does not meet the menu window drawing it.
class MenuLocker {
public:
	explicit MenuLocker(BMenu* menu)
		:
		fMenu(menu)
	{
		// A menu without a window is not being drawn, so nothing is locked. fLocked records
		// whether the lock was obtained, so the destructor releases only what was taken.
		if (fMenu != nullptr && fMenu->Window() != nullptr)
			fLocked = fMenu->LockLooper();
	}

	~MenuLocker()
	{
		if (fLocked)
			fMenu->UnlockLooper();
	}

private:
	BMenu* fMenu;
	bool fLocked = false;
};

}  // namespace

// The null handler leaves the item without a target of its own; until one is set, Invoke() uses
// _DefaultTarget().
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	:
	BInvoker(message, nullptr),
	fLabel(label),
	fShortcut(shortcut),
	fModifiers(modifiers)
{
}

BMenuItem::BMenuItem(BMenu* menu, BMessage* message)
	:
	BInvoker(message, nullptr),
	fSubmenu(menu)
{
	if (menu != nullptr) {
		fLabel = menu->Name();
		// The back link lets the submenu find the item that opens it; the destructor undoes it.
		menu->fSuperitem = this;
		if (menu->IsLabelFromMarked()) {
			if (BMenuItem* marked = menu->FindMarked())
				fLabel = marked->Label();
		}
	}
}

BMenuItem::~BMenuItem()
{
	if (fSubmenu != nullptr) {
		// Unlinked first, so that nothing run by the submenu's destructor can reach this
		// half-destroyed item.
		fSubmenu->fSuperitem = nullptr;
		delete fSubmenu;
	}
}

void BMenuItem::SetLabel(const char* label)
{
	MenuLocker locker(fMenu);
	// Null counts as an empty label. An equal label returns here, before the menu is told of a
	// change.
	if (fLabel == (label != nullptr ? label : ""))
		return;
	fLabel = label;
	if (fMenu != nullptr)
		fMenu->_ItemChanged(this);
}

void BMenuItem::SetEnabled(bool enabled)
{
	MenuLocker locker(fMenu);
	if (fEnabled == enabled)
		return;
	fEnabled = enabled;
	// Keeps the submenu's flag in step, because IsEnabled() needs both flags to be set.
	if (fSubmenu != nullptr)
		fSubmenu->fEnabled = enabled;
	_Invalidate();
}

// An item is usable only if its own flag, its submenu's flag and the menu holding it all allow it.
// An item in no menu depends on the first two.
bool BMenuItem::IsEnabled() const
{
	if (!fEnabled)
		return false;
	if (fSubmenu != nullptr && !fSubmenu->fEnabled)
		return false;
	return fMenu == nullptr || fMenu->IsEnabled();
}

void BMenuItem::SetMarked(bool marked)
{
	MenuLocker locker(fMenu);
	// Runs before the test for an unchanged mark, so marking an already marked item still clears
	// the others. Their flags are written directly, so _ItemMarked() is called for the new item
	// alone: with B marked, marking A clears B, then reports A. Unmarking an item marks no other.
	if (marked && fMenu != nullptr && fMenu->IsRadioMode()) {
		int32 count = fMenu->CountItems();
		for (int32 i = 0; i < count; i++) {
			BMenuItem* other = fMenu->ItemAt(i);
			if (other != this && other->fMarked) {
				other->fMarked = false;
				other->_Invalidate();
			}
		}
	}
	if (fMarked == marked)
		return;
	fMarked = marked;
	_Invalidate();
	if (marked && fMenu != nullptr)
		fMenu->_ItemMarked(this);
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	MenuLocker locker(fMenu);
	fShortcut = shortcut;
	fModifiers = modifiers;
	if (fMenu != nullptr)
		fMenu->_ItemChanged(this);
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

// A looper set on the root of a pop-up comes first, then the window the root menu is a view of. A
// MenuWindow is passed over, because it exists to show the menu and is not where the application
// expects its messages.
BLooper* BMenuItem::_DefaultTarget() const
{
	if (fMenu == nullptr)
		return nullptr;
	BMenu* root = fMenu->_Root();
	if (root->fInvokeLooper != nullptr)
		return root->fInvokeLooper;
	BWindow* window = root->Window();
	if (window != nullptr && dynamic_cast<BPrivate::MenuWindow*>(window) == nullptr)
		return window;
	return nullptr;
}

status_t BMenuItem::Invoke(BMessage* message)
{
	if (!IsEnabled())
		return B_NOT_ALLOWED;
	// Comes before the message is looked up, so a radio item without a message is still marked,
	// even though the call then returns B_BAD_VALUE. Items that open a submenu are not marked by
	// being invoked.
	if (fMenu != nullptr && fMenu->IsRadioMode() && fSubmenu == nullptr)
		SetMarked(true);
	BMessage* source = message != nullptr ? message : Message();
	if (source == nullptr)
		return B_BAD_VALUE;
	// The fields go into a copy; added to the item's own message, they would pile up with each
	// invocation. An item in no menu sends index -1.
	BMessage copy(*source);
	copy.AddInt32("index", fMenu != nullptr ? fMenu->IndexOf(this) : -1);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	if (Messenger().IsValid())
		return BInvoker::Invoke(&copy);
	BLooper* looper = _DefaultTarget();
	if (looper == nullptr)
		return B_BAD_HANDLER;
	return BMessenger(looper).SendMessage(&copy);
}

void BMenuItem::GetContentSize(float* width, float* height)
{
	// An item in no menu is measured with BFont's default font, so its size can change once it is
	// added to a menu with another one.
	BFont font;
	if (fMenu != nullptr)
		fMenu->GetFont(&font);
	font_height fontHeight;
	font.GetHeight(&fontHeight);
	if (width != nullptr)
		*width = ceilf(font.StringWidth(fLabel.String()));
	if (height != nullptr)
		*height = ceilf(fontHeight.ascent + fontHeight.descent);
}

void BMenuItem::TruncateLabel(float maxWidth, char* newLabel)
{
	BFont font;
	if (fMenu != nullptr)
		fMenu->GetFont(&font);
	BString label(fLabel);
	font.TruncateString(&label, B_TRUNCATE_END, maxWidth);
	strcpy(newLabel, label.String());
}

// At most one item can match, as the menu keeps a single index. A negative index means that none
// is selected.
bool BMenuItem::IsSelected() const
{
	return fMenu != nullptr && fMenu->fSelected >= 0
		&& fMenu->ItemAt(fMenu->fSelected) == this;
}

BPoint BMenuItem::ContentLocation() const
{
	return fContentLocation;
}

// A repaint is enough, since Draw() picks the colours by asking IsSelected().
void BMenuItem::Highlight(bool highlighted)
{
	_Invalidate();
}

void BMenuItem::_Invalidate()
{
	if (fMenu != nullptr && fMenu->Window() != nullptr && fFrame.IsValid())
		fMenu->Invalidate(fFrame);
}

// Draws at the menu's current pen position and in its current colours, which Draw() sets
// beforehand. A maximum width of 0 means no limit.
void BMenuItem::DrawContent()
{
	if (fMenu == nullptr)
		return;
	float maxWidth = fMenu->MaxContentWidth();
	if (maxWidth > 0 && fMenu->StringWidth(fLabel.String()) > maxWidth) {
		BString truncated(fLabel);
		BFont font;
		fMenu->GetFont(&font);
		font.TruncateString(&truncated, B_TRUNCATE_END, maxWidth);
		fMenu->DrawString(truncated.String());
		return;
	}
	fMenu->DrawString(fLabel.String());
}

void BMenuItem::Draw()
{
	BMenu* menu = fMenu;
	if (menu == nullptr)
		return;
	bool enabled = IsEnabled();
	// A disabled item keeps the plain background even when the menu has it selected.
	bool selected = IsSelected() && enabled;
	bool column = menu->Layout() != B_ITEMS_IN_ROW;

	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	if (selected) {
		background = ui_color(B_MENU_SELECTED_BACKGROUND_COLOR);
		menu->SetHighColor(background);
		menu->FillRect(fFrame);
	}
	rgb_color text = ui_color(selected ? B_MENU_SELECTED_ITEM_TEXT_COLOR
		: B_MENU_ITEM_TEXT_COLOR);
	if (!enabled)
		text = tint_color(background, B_DISABLED_LABEL_TINT);
	menu->SetLowColor(background);
	menu->SetDrawingMode(B_OP_OVER);

	font_height fontHeight;
	menu->GetFontHeight(&fontHeight);
	float left = 0.0f;
	float top = 0.0f;
	float right = 0.0f;
	float bottom = 0.0f;
	menu->GetItemMargins(&left, &top, &right, &bottom);
	// BRect edges are inclusive, hence the + 1. For a frame with top 20 and Height() 19, margins
	// of 2, a text height of 14 and an ascent of 10.6, the content is 16 high and the baseline is
	// floor(20 + 2 + 1 + 10.6 + 0.5) = 34.
	float contentHeight = fFrame.Height() + 1 - top - bottom;
	float textHeight = ceilf(fontHeight.ascent + fontHeight.descent);
	float baseline = floorf(fFrame.top + top + (contentHeight - textHeight) / 2
		+ fontHeight.ascent + 0.5f);

	if (fMarked && column) {
		// A check mark in the left margin.
		float centerY = floorf(fFrame.top + (fFrame.Height() + 1) / 2);
		// The mark spans left + 6 to left + 15, so the left item margin has to be wider than that
		// to keep it off the label.
		float x = fFrame.left + 6;
		menu->SetHighColor(text);
		menu->SetPenSize(2.0f);
		menu->StrokeLine(BPoint(x, centerY), BPoint(x + 3, centerY + 3));
		menu->StrokeLine(BPoint(x + 3, centerY + 3), BPoint(x + 9, centerY - 4));
		menu->SetPenSize(1.0f);
	}

	menu->SetHighColor(text);
	menu->MovePenTo(fContentLocation.x, baseline);
	// Saved so that colour or font changes made while the content is drawn do not carry over to
	// the arrow or the shortcut.
	menu->PushState();
	DrawContent();
	menu->PopState();

	if (!column)
		return;
	// The arrow and the shortcut share the right margin; an item with a submenu shows the arrow
	// even if it has a shortcut.
	if (fSubmenu != nullptr) {
		float centerY = floorf(fFrame.top + (fFrame.Height() + 1) / 2);
		float x = fFrame.right - 10;
		menu->SetHighColor(text);
		menu->FillTriangle(BPoint(x, centerY - 4), BPoint(x + 4, centerY),
			BPoint(x, centerY + 4));
	} else if (fShortcut != 0) {
		BString shortcut;
		if (fModifiers & B_SHIFT_KEY)
			shortcut << "Shift+";
		shortcut << "Ctrl+" << static_cast<char>(toupper(fShortcut));
		float width = menu->StringWidth(shortcut.String());
		menu->SetHighColor(text);
		// Right-aligned, reaching 4 into the right margin: with the frame's right at 200, a margin
		// of 20 and a width of 50, the text starts at 134 and ends at 184.
		menu->DrawString(shortcut.String(), BPoint(fFrame.right - right + 4 - width, baseline));
	}
}

BSeparatorItem::BSeparatorItem()
	:
	BMenuItem("", nullptr)
{
	// The base version is named because this class's own SetEnabled() ignores the call and would
	// leave the separator enabled.
	BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool enabled)
{
	// A separator is never chosen.
}

void BSeparatorItem::GetContentSize(float* width, float* height)
{
	if (width != nullptr)
		*width = 2.0f;
	if (height != nullptr)
		*height = 4.0f;
}

void BSeparatorItem::Draw()
{
	BMenu* menu = Menu();
	if (menu == nullptr)
		return;
	BRect frame = Frame();
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	// The dark line goes at y and the light one just below, which looks like a groove. A frame
	// with top 40 and Height() 7 gives y = 43, so the lines are at 43 and 44.
	float y = floorf(frame.top + (frame.Height() + 1) / 2) - 1;
	if (menu->Layout() == B_ITEMS_IN_ROW) {
		float x = floorf(frame.left + (frame.Width() + 1) / 2);
		menu->SetHighColor(tint_color(background, B_DARKEN_2_TINT));
		menu->StrokeLine(BPoint(x, frame.top + 2), BPoint(x, frame.bottom - 2));
		return;
	}
	menu->SetHighColor(tint_color(background, B_DARKEN_2_TINT));
	menu->StrokeLine(BPoint(frame.left + 4, y), BPoint(frame.right - 4, y));
	menu->SetHighColor(tint_color(background, B_LIGHTEN_2_TINT));
	menu->StrokeLine(BPoint(frame.left + 4, y + 1), BPoint(frame.right - 4, y + 1));
}
