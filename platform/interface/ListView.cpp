/*
 * Shows a column of rows, tracks which are selected and reports changes and activations as
 * messages. Each row in fList caches its top in fTop; _UpdateTops() must run after a change of
 * order or height, since drawing, hit testing and the scroll range read those tops. Selection
 * lives in each row's own flag, while fFirstSelected and fLastSelected mark where scans for
 * selected rows begin and end, -1 for none. Input goes through Select() or Deselect(), which
 * change rows with _SetSelected() and then call _SelectionChanged() once if something changed.
 */
#include "ListView.h"

#include <DisplayAccessible.h>

#include <Message.h>
#include <OS.h>
#include <ScrollBar.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

namespace {

// Rounds up so that row tops, summed from 0, stay whole numbers: a height of 12.2 takes 13 pixels.
// A negative height counts as 0.
inline float RowHeight(const BListItem* item)
{
	return std::max(0.0f, ceilf(item->Height()));
}

}  // namespace

BListView::BListView(BRect frame, const char* name, list_view_type type,
	uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	fListType(type)
{
	SetViewColor(ui_color(B_LIST_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

BListView::~BListView()
{
	// The rows are the caller's; only forget them.
	fList.MakeEmpty();
}

// --- Hooks -------------------------------------------------------------------------

void BListView::AttachedToWindow()
{
	BView::AttachedToWindow();
	// A target set before the view was attached is kept; the window is only the fallback.
	if (!Messenger().IsValid())
		SetTarget(Window());
	_FixupScrollBar();
}

void BListView::Draw(BRect updateRect)
{
	int32 count = CountItems();
	if (count == 0)
		return;
	// Finds the first row to draw by binary search, so the cost of a redraw depends little on how
	// many rows lie above it.
	int32 first = IndexOf(BPoint(0, std::max(0.0f, updateRect.top)));
	if (first < 0) {
		if (updateRect.top > 0)
			return;
		first = 0;
	}
	BRect bounds = Bounds();
	for (int32 index = first; index < count; index++) {
		BListItem* item = ItemAt(index);
		// Tops never decrease down the list, so no later row can reach the update area either.
		if (item->fTop > updateRect.bottom)
			break;
		BRect frame(bounds.left, item->fTop, bounds.right, item->fTop + RowHeight(item) - 1);
		// A row of height 0 gets a bottom one less than its top and is skipped.
		if (!frame.IsValid())
			continue;
		// Keeps the colours and drawing mode that a row sets from leaking into the next row.
		PushState();
		item->DrawItem(this, frame, false);
		PopState();
	}
}

void BListView::MouseDown(BPoint where)
{
	if ((Flags() & B_NAVIGABLE) != 0 && !IsFocus())
		MakeFocus(true);

	// Without a current message the press counts as a single click with no modifiers.
	int32 clicks = 1;
	int32 modifierKeys = 0;
	if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr) {
		message->FindInt32("clicks", &clicks);
		message->FindInt32("modifiers", &modifierKeys);
	}
	int32 index = IndexOf(where);
	if (index < 0) {
		fLastClickIndex = -1;
		return;
	}
	BListItem* item = ItemAt(index);
	if (!item->IsEnabled())
		return;

	// Both clicks must land on the same row. fLastClickIndex goes back to -1 when rows are added
	// or removed, since the index might then name another row.
	bool doubleClick = clicks >= 2 && index == fLastClickIndex;
	fLastClickIndex = index;
	if (doubleClick) {
		// With the command key held, the first click may have toggled the row off; it is selected
		// again so that the message sent by Invoke() lists it.
		if (!item->IsSelected())
			Select(index, fListType == B_MULTIPLE_SELECTION_LIST);
		Invoke();
		return;
	}
	if (fListType == B_MULTIPLE_SELECTION_LIST && (modifierKeys & B_SHIFT_KEY) != 0
		&& fAnchorIndex >= 0) {
		// Select() moves the anchor to the start of its range, so it is saved and put back. With
		// anchor 5 and a click on 2, rows 2 to 5 are selected, the anchor stays 5 and the caret
		// becomes 2; a later shift-click on 7 then selects 5 to 7.
		int32 anchor = fAnchorIndex;
		Select(std::min(anchor, index), std::max(anchor, index), false);
		fAnchorIndex = anchor;
		fCaretIndex = index;
	} else if (fListType == B_MULTIPLE_SELECTION_LIST && (modifierKeys & B_COMMAND_KEY) != 0) {
		if (item->IsSelected())
			Deselect(index);
		else
			Select(index, true);
		// Deselect() leaves anchor and caret alone, so they are set here for both branches.
		fAnchorIndex = fCaretIndex = index;
	} else {
		Select(index, false);
	}
}

void BListView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	int32 modifierKeys = 0;
	if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
		message->FindInt32("modifiers", &modifierKeys);
	bool extend = fListType == B_MULTIPLE_SELECTION_LIST && (modifierKeys & B_SHIFT_KEY) != 0;
	int32 count = CountItems();
	// The caret leads; without a usable one, movement starts from the first selected row, or from
	// -1 when nothing is selected.
	int32 current = fCaretIndex >= 0 && fCaretIndex < count ? fCaretIndex : CurrentSelection(0);

	switch (bytes[0]) {
		case B_UP_ARROW:
			if (count > 0)
				_MoveSelection(current < 0 ? 0 : std::max(0, current - 1), extend);
			return;
		case B_DOWN_ARROW:
			if (count > 0)
				_MoveSelection(current < 0 ? 0 : std::min(count - 1, current + 1), extend);
			return;
		case B_HOME:
			if (count > 0)
				_MoveSelection(0, extend);
			return;
		case B_END:
			if (count > 0)
				_MoveSelection(count - 1, extend);
			return;
		case B_PAGE_UP:
		case B_PAGE_DOWN: {
			if (count == 0)
				return;
			// A page is the view's height, measured from the edge of the current row. With a
			// height of 99 and rows of 20, row 7 spans 140 to 159: page down looks at 258 and
			// finds row 12, page up looks at 41 and finds row 2.
			float page = Bounds().Height();
			if (current < 0)
				current = 0;
			BRect frame = ItemFrame(current);
			float y = bytes[0] == B_PAGE_UP ? frame.top - page : frame.bottom + page;
			int32 target = IndexOf(BPoint(0, std::max(0.0f, y)));
			// Paging down past the end finds no row and lands on the last one.
			if (target < 0)
				target = bytes[0] == B_PAGE_UP ? 0 : count - 1;
			_MoveSelection(target, extend);
			return;
		}
		case B_ENTER:
		case B_SPACE:
			if (CurrentSelection(0) >= 0)
				Invoke();
			return;
		default:
			BView::KeyDown(bytes, numBytes);
			return;
	}
}

// Moves the caret to a row, selects it and scrolls it into view. A disabled row is not selected,
// yet the caret still lands on it, so the next arrow key steps past it instead of getting stuck.
void BListView::_MoveSelection(int32 target, bool extend)
{
	BListItem* item = ItemAt(target);
	if (item == nullptr)
		return;
	if (extend && fAnchorIndex >= 0) {
		int32 anchor = fAnchorIndex;
		Select(std::min(anchor, target), std::max(anchor, target), false);
		fAnchorIndex = anchor;
	} else
		Select(target, false);
	// Must follow Select(), which puts the caret at the higher end of the range; when extending
	// upwards the target is the lower end.
	fCaretIndex = target;
	_ScrollToItem(target);
}

void BListView::FrameResized(float newWidth, float newHeight)
{
	BView::FrameResized(newWidth, newHeight);
	// The range and proportion depend on the view's height.
	_FixupScrollBar();
}

void BListView::TargetedByScrollView(BScrollView* scrollView)
{
	BView::TargetedByScrollView(scrollView);
	_FixupScrollBar();
}

void BListView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
}

void BListView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	// Order matters: the rows measure themselves with the new font, the tops are summed from those
	// heights, and the scroll bar reads the resulting content height.
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++)
		_UpdateItem(ItemAt(i));
	_UpdateTops(0);
	_FixupScrollBar();
	Invalidate();
}

void BListView::MessageReceived(BMessage* message)
{
	if (message->what == B_SELECT_ALL && fListType == B_MULTIPLE_SELECTION_LIST) {
		// On an empty list the end is -1, which Select() rejects, so nothing happens.
		Select(0, CountItems() - 1, false);
		return;
	}
	BView::MessageReceived(message);
}

void BListView::GetPreferredSize(float* width, float* height)
{
	float widest = 0.0f;
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++)
		widest = std::max(widest, ItemAt(i)->Width());
	if (width != nullptr)
		*width = widest;
	// A view's height is one less than its pixel count: five rows of 20 give 99.
	if (height != nullptr)
		*height = std::max(0.0f, _ContentHeight() - 1);
}

void BListView::ResizeToPreferred()
{
	float width;
	float height;
	GetPreferredSize(&width, &height);
	// Grows to the widest row but never narrows the view.
	ResizeTo(std::max(width, Bounds().Width()), height);
}

void BListView::SelectionChanged()
{
}

// --- Rows ---------------------------------------------------------------------------------

void BListView::_UpdateItem(BListItem* item)
{
	BFont font;
	GetFont(&font);
	item->Update(this, &font);
}

// Recomputes the tops from one index to the end, continuing from the row before it, whose own top
// must already be right. Heights 20, 20 and 14 give tops 0, 20 and 40.
void BListView::_UpdateTops(int32 from)
{
	int32 count = CountItems();
	from = std::max<int32>(0, from);
	float top = 0.0f;
	if (from > 0 && from <= count) {
		BListItem* previous = ItemAt(from - 1);
		top = previous->fTop + RowHeight(previous);
	}
	for (int32 i = from; i < count; i++) {
		BListItem* item = ItemAt(i);
		item->fTop = top;
		top += RowHeight(item);
	}
}

float BListView::_ContentHeight() const
{
	BListItem* last = LastItem();
	return last != nullptr ? last->fTop + RowHeight(last) : 0.0f;
}

bool BListView::AddItem(BListItem* item)
{
	return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 index)
{
	if (item == nullptr || index < 0 || index > CountItems())
		return false;
	if (!fList.AddItem(item, index))
		return false;
	// A row may arrive still marked from earlier use; its flag is cleared because the selection
	// bounds know nothing of it.
	item->Deselect();
	_UpdateItem(item);
	// Indices at or after the insertion point move down with their rows: a selection at 3 becomes
	// 4 when a row goes in at 2. The value -1 stays, as index is never negative here.
	if (fFirstSelected >= index)
		fFirstSelected++;
	if (fLastSelected >= index)
		fLastSelected++;
	if (fAnchorIndex >= index)
		fAnchorIndex++;
	if (fCaretIndex >= index)
		fCaretIndex++;
	fLastClickIndex = -1;
	_UpdateTops(index);
	_FixupScrollBar();
	if (Window() != nullptr) {
		BRect bounds = Bounds();
		// Each row below the new one has moved, so the area from its top to the bottom of the view
		// is redrawn, unless it lies below the visible part.
		if (item->fTop <= bounds.bottom)
			Invalidate(BRect(bounds.left, std::max(bounds.top, item->fTop), bounds.right,
				bounds.bottom));
	}
	return true;
}

bool BListView::AddList(BList* list)
{
	return AddList(list, CountItems());
}

bool BListView::AddList(BList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > CountItems())
		return false;
	int32 added = list->CountItems();
	// Checks the whole list before touching fList, so a null entry leaves the view unchanged.
	for (int32 i = 0; i < added; i++) {
		if (list->ItemAt(i) == nullptr)
			return false;
	}
	if (!fList.AddList(list, index))
		return false;
	// One font for all of them: a list may bring a hundred thousand rows.
	BFont font;
	GetFont(&font);
	for (int32 i = 0; i < added; i++) {
		BListItem* item = static_cast<BListItem*>(list->ItemAt(i));
		item->Deselect();
		item->Update(this, &font);
	}
	if (fFirstSelected >= index)
		fFirstSelected += added;
	if (fLastSelected >= index)
		fLastSelected += added;
	if (fAnchorIndex >= index)
		fAnchorIndex += added;
	if (fCaretIndex >= index)
		fCaretIndex += added;
	fLastClickIndex = -1;
	_UpdateTops(index);
	_FixupScrollBar();
	Invalidate();
	return true;
}

bool BListView::RemoveItem(BListItem* item)
{
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItem(index) != nullptr;
}

// Takes the row out and hands it back, or returns null for an index out of range. The caller
// remains responsible for deleting it.
BListItem* BListView::RemoveItem(int32 index)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return nullptr;
	RemoveItems(index, 1);
	return item;
}

bool BListView::RemoveItems(int32 index, int32 count)
{
	int32 total = CountItems();
	if (index < 0 || count <= 0 || index >= total)
		return false;
	count = std::min(count, total - index);
	bool selectionChanged = false;
	// Rows leave the list unselected, so they carry no stale mark into another list. This needs
	// their old indices, hence it comes before the removal.
	for (int32 i = index; i < index + count; i++) {
		BListItem* item = ItemAt(i);
		if (item->IsSelected()) {
			item->Deselect();
			selectionChanged = true;
		}
	}
	fList.RemoveItems(index, count);
	// Maps an old index to its new place, or to -1 if its row is gone. Removing two rows at 3
	// turns 6 into 4, 4 into -1, and leaves 1 as it is.
	auto shift = [index, count](int32 value) {
		if (value >= index + count)
			return value - count;
		if (value >= index)
			return -1;
		return value;
	};
	fAnchorIndex = shift(fAnchorIndex);
	fCaretIndex = shift(fCaretIndex);
	fLastClickIndex = -1;
	if (selectionChanged || (fFirstSelected >= index))
		_RescanSelection();
	_UpdateTops(index);
	_FixupScrollBar();
	if (Window() != nullptr) {
		BRect bounds = Bounds();
		// Redrawing starts at the row that moved up into the gap, or at the end of the content
		// when the tail was removed.
		float top = index < CountItems() ? ItemAt(index)->fTop : _ContentHeight();
		if (top <= bounds.bottom)
			Invalidate(BRect(bounds.left, std::max(top, bounds.top), bounds.right, bounds.bottom));
	}
	if (selectionChanged)
		_SelectionChanged();
	return true;
}

void BListView::MakeEmpty()
{
	// Noted before the bounds are reset, so that the change can be reported at the end, when the
	// list is already empty and consistent.
	bool hadSelection = fFirstSelected >= 0;
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++)
		ItemAt(i)->Deselect();
	fList.MakeEmpty();
	fFirstSelected = fLastSelected = -1;
	fAnchorIndex = fCaretIndex = fLastClickIndex = -1;
	if (Window() != nullptr) {
		ScrollTo(BPoint(Bounds().left, 0));
		Invalidate();
	}
	_FixupScrollBar();
	if (hadSelection)
		_SelectionChanged();
}

BListItem* BListView::ItemAt(int32 index) const
{
	return static_cast<BListItem*>(fList.ItemAt(index));
}

BListItem* BListView::FirstItem() const
{
	return static_cast<BListItem*>(fList.FirstItem());
}

BListItem* BListView::LastItem() const
{
	return static_cast<BListItem*>(fList.LastItem());
}

int32 BListView::IndexOf(BListItem* item) const
{
	return fList.IndexOf(item);
}

// Finds the row under a point by binary search over the tops; x is ignored. Returns -1 for an
// empty list, a point above 0 or one below the last row. The tops must be up to date.
int32 BListView::IndexOf(BPoint point) const
{
	int32 count = CountItems();
	if (count == 0 || point.y < 0)
		return -1;
	BListItem* const* items = static_cast<BListItem* const*>(fList.Items());
	// The last row whose top is at or above the point.
	int32 low = 0;
	int32 high = count - 1;
	while (low < high) {
		// Rounds up so that the loop ends: with low 3 and high 4 it tries 4, whereas rounding down
		// would try 3 and could leave low at 3 for ever.
		int32 middle = low + (high - low + 1) / 2;
		if (items[middle]->fTop <= point.y)
			low = middle;
		else
			high = middle - 1;
	}
	BListItem* item = items[low];
	if (point.y < item->fTop || point.y > item->fTop + RowHeight(item) - 1)
		return -1;
	return low;
}

const BListItem** BListView::Items() const
{
	return static_cast<const BListItem**>(fList.Items());
}

// Calls the function for the rows in order until it returns true. The count is taken once
// beforehand, so the function must not remove rows.
void BListView::DoForEach(bool (*function)(BListItem* item))
{
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		if (function(ItemAt(i)))
			break;
	}
}

void BListView::DoForEach(bool (*function)(BListItem* item, void* argument), void* argument)
{
	int32 count = CountItems();
	for (int32 i = 0; i < count; i++) {
		if (function(ItemAt(i), argument))
			break;
	}
}

void BListView::SortItems(int (*compare)(const void*, const void*))
{
	if (compare == nullptr || CountItems() < 2)
		return;
	fList.SortItems(compare);
	// These indices would name different rows after sorting. The selection survives because each
	// row carries its own flag, and the rescan finds its new bounds.
	fAnchorIndex = fCaretIndex = fLastClickIndex = -1;
	_RescanSelection();
	_UpdateTops(0);
	Invalidate();
}

bool BListView::SwapItems(int32 first, int32 second)
{
	if (!fList.SwapItems(first, second))
		return false;
	_RescanSelection();
	_UpdateTops(std::min(first, second));
	InvalidateItem(first);
	InvalidateItem(second);
	// With unequal heights the rows between the two shift as well, so redrawing just the swapped
	// pair would not do.
	if (ItemAt(first)->Height() != ItemAt(second)->Height())
		Invalidate();
	return true;
}

bool BListView::MoveItem(int32 from, int32 to)
{
	if (!fList.MoveItem(from, to))
		return false;
	_RescanSelection();
	_UpdateTops(std::min(from, to));
	Invalidate();
	return true;
}

// Puts a new row in the place of an old one, which is not deleted; the caller needs its own
// pointer to it. The new row takes over the selected state, and no selection change is reported.
bool BListView::ReplaceItem(int32 index, BListItem* item)
{
	BListItem* old = ItemAt(index);
	if (old == nullptr || item == nullptr)
		return false;
	bool wasSelected = old->IsSelected();
	old->Deselect();
	fList.ReplaceItem(index, item);
	item->Deselect();
	if (wasSelected)
		item->Select();
	_UpdateItem(item);
	_UpdateTops(index);
	_FixupScrollBar();
	Invalidate();
	return true;
}

BRect BListView::ItemFrame(int32 index) const
{
	BListItem* item = ItemAt(index);
	// The default BRect is invalid, which InvalidateItem() and _ScrollToItem() rely on to ignore a
	// bad index such as -1.
	if (item == nullptr)
		return BRect();
	BRect bounds = Bounds();
	return BRect(bounds.left, item->fTop, bounds.right, item->fTop + RowHeight(item) - 1);
}

void BListView::InvalidateItem(int32 index)
{
	BRect frame = ItemFrame(index);
	if (frame.IsValid() && Window() != nullptr)
		Invalidate(frame);
}

void BListView::ScrollToSelection()
{
	_ScrollToItem(CurrentSelection(0));
}

void BListView::_ScrollToItem(int32 index)
{
	BRect frame = ItemFrame(index);
	if (!frame.IsValid() || Window() == nullptr)
		return;
	// Scrolls no further than needed: a row above the view is aligned with its top, one below with
	// its bottom. With a view height of 99, a row at 120 to 139 scrolls the view to 40.
	BRect bounds = Bounds();
	if (frame.top < bounds.top)
		ScrollTo(BPoint(bounds.left, frame.top));
	else if (frame.bottom > bounds.bottom)
		ScrollTo(BPoint(bounds.left, std::max(0.0f, frame.bottom - bounds.Height())));
}

void BListView::_FixupScrollBar()
{
	BScrollBar* bar = ScrollBar(B_VERTICAL);
	if (bar == nullptr)
		return;
	BRect bounds = Bounds();
	float content = _ContentHeight();
	// Bounds are inclusive, hence the extra pixel. Content of 500 in 100 visible pixels gives a
	// range of 0 to 400 and a proportion of 0.2.
	float visible = bounds.Height() + 1;
	if (content <= visible) {
		bar->SetRange(0.0f, 0.0f);
		bar->SetProportion(1.0f);
	} else {
		bar->SetRange(0.0f, content - visible);
		bar->SetProportion(visible / content);
	}
	BListItem* first = FirstItem();
	float step = first != nullptr && first->Height() > 0 ? ceilf(first->Height()) : 20.0f;
	// A page step is one row short of the visible height, so a row of context remains, but is
	// never smaller than a single step.
	bar->SetSteps(step, std::max(step, visible - step));
}

// --- Selection -----------------------------------------------------------------------------

void BListView::SetListType(list_view_type type)
{
	if (fListType == type)
		return;
	fListType = type;
	// Differing bounds mean that several rows are selected; the first is kept. The type is already
	// changed, so Select() applies the single-selection rules.
	if (type == B_SINGLE_SELECTION_LIST && fFirstSelected >= 0
		&& fFirstSelected != fLastSelected) {
		int32 keep = fFirstSelected;
		Select(keep, false);
	}
}

// Changes one row's flag, keeps the bounds in step and redraws the row. Returns true only if the
// flag changed, and sends no message: callers collect the results and report once. Disabled rows
// can't be selected here but can be deselected.
bool BListView::_SetSelected(int32 index, bool selected)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr || item->IsSelected() == selected)
		return false;
	if (selected && !item->IsEnabled())
		return false;
	if (selected) {
		item->Select();
		if (fFirstSelected < 0 || index < fFirstSelected)
			fFirstSelected = index;
		if (fLastSelected < 0 || index > fLastSelected)
			fLastSelected = index;
	} else {
		item->Deselect();
		// Dropping a row between the bounds leaves them valid; dropping one at either end needs a
		// search for the new end.
		if (index == fFirstSelected || index == fLastSelected)
			_RescanSelection();
	}
	InvalidateItem(index);
	return true;
}

void BListView::_RescanSelection()
{
	int32 count = CountItems();
	fFirstSelected = fLastSelected = -1;
	for (int32 i = 0; i < count; i++) {
		if (ItemAt(i)->IsSelected()) {
			if (fFirstSelected < 0)
				fFirstSelected = i;
			fLastSelected = i;
		}
	}
}

void BListView::Select(int32 index, bool extend)
{
	Select(index, index, extend);
}

// Selects the rows from `from` to `to`, clearing the others unless `extend` is set. An end past
// the last row is clipped; a negative start or reversed range does nothing. Anchor and caret move
// even when no row changes.
void BListView::Select(int32 from, int32 to, bool extend)
{
	int32 count = CountItems();
	if (from < 0 || to < from || from >= count)
		return;
	to = std::min(to, count - 1);
	if (fListType == B_SINGLE_SELECTION_LIST) {
		to = from;
		extend = false;
	}
	bool changed = false;
	if (!extend && fFirstSelected >= 0) {
		// Copied because _SetSelected() may change the bounds during the loop.
		int32 first = fFirstSelected;
		int32 last = fLastSelected;
		for (int32 i = first; i <= last; i++) {
			// Rows in the new range are left alone, so they cause no redraw or report. Going from
			// 2 to 5 to a range of 4 to 7 drops 2 and 3 and adds 6 and 7.
			if (i < from || i > to)
				changed |= _SetSelected(i, false);
		}
	}
	for (int32 i = from; i <= to; i++)
		changed |= _SetSelected(i, true);
	fAnchorIndex = from;
	fCaretIndex = to;
	if (changed)
		_SelectionChanged();
}

void BListView::Deselect(int32 index)
{
	if (_SetSelected(index, false))
		_SelectionChanged();
}

void BListView::DeselectAll()
{
	if (fFirstSelected < 0)
		return;
	int32 first = fFirstSelected;
	int32 last = fLastSelected;
	bool changed = false;
	for (int32 i = first; i <= last; i++)
		changed |= _SetSelected(i, false);
	fFirstSelected = fLastSelected = -1;
	if (changed)
		_SelectionChanged();
}

// Deselects rows outside the given range; rows inside keep their state, and unselected ones are
// not added.
void BListView::DeselectExcept(int32 exceptFrom, int32 exceptTo)
{
	if (fFirstSelected < 0)
		return;
	int32 first = fFirstSelected;
	int32 last = fLastSelected;
	bool changed = false;
	for (int32 i = first; i <= last; i++) {
		if (i < exceptFrom || i > exceptTo)
			changed |= _SetSelected(i, false);
	}
	if (changed)
		_SelectionChanged();
}

bool BListView::IsItemSelected(int32 index) const
{
	BListItem* item = ItemAt(index);
	return item != nullptr && item->IsSelected();
}

// Returns the list index of the nth selected row, counting from 0, or -1 past the last. With 2, 5
// and 6 selected, 1 gives 5 and 3 gives -1. Each call above 0 scans from the first selected row.
int32 BListView::CurrentSelection(int32 index) const
{
	if (fFirstSelected < 0 || index < 0)
		return -1;
	if (index == 0)
		return fFirstSelected;
	int32 seen = 0;
	for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
		if (ItemAt(i)->IsSelected()) {
			if (seen == index)
				return i;
			seen++;
		}
	}
	return -1;
}

void BListView::_SelectionChanged()
{
	// The hook runs before the message is sent, so a subclass sees the change first.
	SelectionChanged();
	if (fSelectionMessage != nullptr)
		InvokeNotify(fSelectionMessage.get(), B_CONTROL_MODIFIED);
}

// --- Messages --------------------------------------------------------------------------------

void BListView::SetSelectionMessage(BMessage* message)
{
	// The list owns the message; the previous one is deleted.
	fSelectionMessage.reset(message);
}

void BListView::SetInvocationMessage(BMessage* message)
{
	SetMessage(message);
}

uint32 BListView::SelectionCommand() const
{
	return fSelectionMessage != nullptr ? fSelectionMessage->what : 0;
}

status_t BListView::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	// Works on a copy so that the stored message does not gather these fields anew with each call.
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	if (fFirstSelected >= 0) {
		for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
			// Adds one entry per selected row, in ascending order: selecting 2 and 5 gives "index"
			// the values 2 and 5.
			if (ItemAt(i)->IsSelected())
				copy.AddInt32("index", i);
		}
	}
	return BInvoker::Invoke(&copy);
}

// Rows are items of the list's node (data, not views); the selected row of
// a focused list is what has the focus.
void BListView::GetAccessibleNode(display_accessible_node* node) const
{
	node->role = kAccessibleListRole;
	node->states |= kAccessibleFocusable;
	if (fListType == B_MULTIPLE_SELECTION_LIST)
		node->states |= kAccessibleMultiSelectable;
	node->actions |= kAccessibleSetFocus;
	// Offset from the view's coordinates to those of the node's frame, scrolling included. If the
	// view is scrolled to 40 and the node's top is 100, dy is 60, and a row at 40 is reported at
	// 100.
	float dx = node->frame.left - Bounds().left;
	float dy = node->frame.top - Bounds().top;
	bool focused = IsFocus();
	int32 count = CountItems();
	node->items.resize(static_cast<size_t>(count));
	for (int32 i = 0; i < count; i++) {
		BListItem* item = ItemAt(i);
		display_accessible_item& entry = node->items[static_cast<size_t>(i)];
		entry.role = kAccessibleListItemRole;
		entry.states = kAccessibleSelectable | kAccessibleFocusable;
		if (item->IsSelected()) {
			entry.states |= kAccessibleSelected;
			// Of several selected rows only the first is reported as focused.
			if (focused && i == fFirstSelected)
				entry.states |= kAccessibleFocused;
		}
		if (!item->IsEnabled())
			entry.states |= kAccessibleDisabled;
		entry.actions = kAccessiblePress | kAccessibleSetFocus;
		BRect frame = ItemFrame(i);
		entry.frame = {frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy};
		// Called last, so that the row adds its name to an entry already filled in.
		item->GetAccessibleItem(&entry);
	}
}

bool BListView::AccessibleActionRequested(const display_accessible_action& action)
{
	bool onItem = action.item >= 0 && action.item < CountItems();
	switch (action.request) {
		case kAccessibleDoSelect:
		case kAccessibleDoPress:
			// Requests that name no existing row are left to the base class.
			if (!onItem)
				return BView::AccessibleActionRequested(action);
			if (!IsFocus())
				MakeFocus(true);
			Select(action.item);
			ScrollToSelection();
			// A press selects the row and also invokes the list, like a double click; a select
			// request stops at selecting.
			if (action.request == kAccessibleDoPress)
				Invoke();
			return true;
		default:
			return BView::AccessibleActionRequested(action);
	}
}
