#pragma once

// BListView: a column of rows (BListItem) with single or multiple selection.
// A click selects a row (Shift extends, Command toggles in a multiple
// selection list); a double click on a row, or Enter, sends the invocation
// message; every change of the selection sends the selection message. Both
// carry "when" (int64), "source" (the list view) and one "index" (int32)
// for each selected row. Arrows, Home, End, Page Up and Page Down move the
// selection and keep it in view. The vertical scroll bar aimed at the view
// (a BScrollView's) follows the rows: its range and proportion are kept
// current, and the wheel scrolls through it.
//
// Rows are laid out top to bottom; each keeps its top, so drawing one screen
// of a long list finds its first row by bisection and draws only what shows.
//
// Ownership: the rows stay the caller's: the list view never deletes one
// (MakeEmpty and RemoveItem only let go). Threads: the window's thread.

#include <Invoker.h>
#include <List.h>
#include <ListItem.h>
#include <View.h>

#include <memory>

enum list_view_type {
	B_SINGLE_SELECTION_LIST,
	B_MULTIPLE_SELECTION_LIST,
};

class BListView : public BView, public BInvoker {
public:
	BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	~BListView() override;

	// --- Hooks ---------------------------------------------------------------------
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void GetAccessibleNode(display_accessible_node* node) const override;
	bool AccessibleActionRequested(const display_accessible_action& action) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void FrameResized(float newWidth, float newHeight) override;
	void TargetedByScrollView(BScrollView* scrollView) override;
	void MakeFocus(bool focus = true) override;
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
	void MessageReceived(BMessage* message) override;
	void GetPreferredSize(float* width, float* height) override;
	void ResizeToPreferred() override;
	// Called after every change of the selection, before the selection
	// message is sent.
	virtual void SelectionChanged();

	// --- Rows ------------------------------------------------------------------------
	virtual bool AddItem(BListItem* item);
	virtual bool AddItem(BListItem* item, int32 index);
	// `list` holds BListItem pointers.
	virtual bool AddList(BList* list);
	virtual bool AddList(BList* list, int32 index);
	virtual bool RemoveItem(BListItem* item);
	virtual BListItem* RemoveItem(int32 index);
	virtual bool RemoveItems(int32 index, int32 count);
	virtual void MakeEmpty();

	BListItem* ItemAt(int32 index) const;
	BListItem* FirstItem() const;
	BListItem* LastItem() const;
	int32 IndexOf(BListItem* item) const;
	// The row under the point (view coordinates), or -1.
	int32 IndexOf(BPoint point) const;
	bool HasItem(BListItem* item) const { return IndexOf(item) >= 0; }
	int32 CountItems() const { return fList.CountItems(); }
	bool IsEmpty() const { return fList.IsEmpty(); }
	const BListItem** Items() const;
	void DoForEach(bool (*function)(BListItem* item));
	void DoForEach(bool (*function)(BListItem* item, void* argument), void* argument);

	// Sorts with a qsort-style comparison of two BListItem** and keeps the
	// selected rows selected.
	void SortItems(int (*compare)(const void*, const void*));
	bool SwapItems(int32 first, int32 second);
	bool MoveItem(int32 from, int32 to);
	bool ReplaceItem(int32 index, BListItem* item);

	// The row's rectangle in view coordinates (invalid for a bad index).
	BRect ItemFrame(int32 index) const;
	void InvalidateItem(int32 index);
	void ScrollToSelection();

	// --- Selection -------------------------------------------------------------------
	virtual void SetListType(list_view_type type);
	list_view_type ListType() const { return fListType; }

	// With `extend` (multiple selection lists), the rows already selected
	// stay so.
	void Select(int32 index, bool extend = false);
	void Select(int32 from, int32 to, bool extend = false);
	void Deselect(int32 index);
	void DeselectAll();
	void DeselectExcept(int32 exceptFrom, int32 exceptTo);
	bool IsItemSelected(int32 index) const;
	// The index-th selected row's index, or -1.
	int32 CurrentSelection(int32 index = 0) const;

	// --- Messages ----------------------------------------------------------------------
	// The list view takes the messages. The invocation message is the
	// invoker's own message.
	virtual void SetSelectionMessage(BMessage* message);
	virtual void SetInvocationMessage(BMessage* message);
	BMessage* SelectionMessage() const { return fSelectionMessage.get(); }
	uint32 SelectionCommand() const;
	BMessage* InvocationMessage() const { return Message(); }
	uint32 InvocationCommand() const { return Command(); }

	// Sends `message` (null: the invocation message) with "when", "source"
	// and the selected rows' "index" fields added.
	status_t Invoke(BMessage* message = nullptr) override;

private:
	void _UpdateTops(int32 from);
	void _UpdateItem(BListItem* item);
	void _FixupScrollBar();
	void _ScrollToItem(int32 index);
	void _RescanSelection();
	// Returns true when something changed.
	bool _SetSelected(int32 index, bool selected);
	void _SelectionChanged();
	void _MoveSelection(int32 target, bool extend);
	float _ContentHeight() const;

	BList fList;
	list_view_type fListType;
	int32 fFirstSelected = -1;
	int32 fLastSelected = -1;
	int32 fAnchorIndex = -1;     // where Shift extends from
	int32 fCaretIndex = -1;      // the row the keyboard moved to last
	int32 fLastClickIndex = -1;
	std::unique_ptr<BMessage> fSelectionMessage;
};
