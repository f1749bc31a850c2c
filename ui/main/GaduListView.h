#pragma once

// GaduListView: the main window's contact list. A single-selection list
// view whose secondary mouse button opens a small pop-up menu ("Edit",
// "Delete…") for the row under the pointer; the chosen item's message
// (BUDDY_EDIT or DELETE_CONTACT, with that row's number in "uin") goes to
// the main window, and so does the Delete key's DELETE_CONTACT for the
// selected row. Selection and invocation are the list view's own.
//
// Lives in the main window's view tree, on its thread; the window deletes
// the rows (the list view never does).

#include <ListView.h>
#include <String.h>

class MainWindow;

class GaduListView : public BListView {
public:
	GaduListView(const MainWindow* window, BRect frame, const char* name);
	~GaduListView() override;

	void MouseDown(BPoint where) override;
	// Shift+F10 and the context menu key open the selected row's menu, as
	// a secondary click on it does.
	void KeyDown(const char* bytes, int32 numBytes) override;
	// A row whose name or description is cut shows both whole.
	bool GetToolTipAt(BPoint where, BString* text) override;
	// The list is "Contacts" to a screen reader.
	void GetAccessibleNode(display_accessible_node* node) const override;

	// What the user typed into the list: the window shows only the contacts
	// it finds. Typing adds to it, Backspace takes its last character
	// back, Escape clears it; each change is told to the window
	// (kFilterChanged).
	const BString& Filter() const { return fFilter; }
	void SetFilter(const char* filter);

	static constexpr uint32 kFilterChanged = 'glFC';

private:
	// The menu of the row at `index` at `screenWhere`; a chosen item goes
	// to the window, with the row's contact ("uin") when there is a row.
	void _ShowRowMenu(BPoint screenWhere, int32 index);

	const MainWindow* fWindow;
	BString fFilter;
};
