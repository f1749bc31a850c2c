#pragma once

// GaduListView: the main window's contact list. A single-selection list
// view whose secondary mouse button opens a small pop-up menu ("Edit") for
// the row under the pointer; the chosen item's message (BUDDY_EDIT) goes to
// the main window. Selection and invocation are the list view's own.
//
// Lives in the main window's view tree, on its thread; the window deletes
// the rows (the list view never does).

#include <ListView.h>

class MainWindow;

class GaduListView : public BListView {
public:
	GaduListView(const MainWindow* window, BRect frame, const char* name);
	~GaduListView() override;

	void MouseDown(BPoint where) override;
	// Shift+F10 and the context menu key open the selected row's menu, as
	// a secondary click on it does.
	void KeyDown(const char* bytes, int32 numBytes) override;
	// The list is "Contacts" to a screen reader.
	void GetAccessibleNode(display_accessible_node* node) const override;

private:
	// The row menu at `screenWhere`; a chosen item goes to the window.
	void _ShowRowMenu(BPoint screenWhere);

	const MainWindow* fWindow;
};
