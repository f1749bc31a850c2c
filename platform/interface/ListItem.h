#pragma once

// BListItem: one row of a BListView. It knows its height and width, whether
// it is selected and enabled, its outline level and whether it is expanded;
// the list view lays rows out one under the other and calls DrawItem for
// each row it shows. Update() is called with the list view and its font
// when the row is added and when the font changes: the default takes the
// height of a line of that font and the view's width.
//
// BStringItem: a row showing one line of text.
//
// Ownership: whoever made a row deletes it; a list view never does.
// Threads: rows are used on the thread of the list view that holds them.

#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>

class BFont;
class BView;
struct display_accessible_item;

class BListItem {
public:
	BListItem(uint32 outlineLevel = 0, bool expanded = true);
	virtual ~BListItem();

	float Height() const { return fHeight; }
	float Width() const { return fWidth; }
	void SetHeight(float height) { fHeight = height; }
	void SetWidth(float width) { fWidth = width; }

	bool IsSelected() const { return fSelected; }
	// Marks the row only; BListView::Select changes what a list shows.
	void Select() { fSelected = true; }
	void Deselect() { fSelected = false; }

	virtual void SetEnabled(bool enabled) { fEnabled = enabled; }
	bool IsEnabled() const { return fEnabled; }

	bool IsExpanded() const { return fExpanded; }
	void SetExpanded(bool expanded) { fExpanded = expanded; }
	uint32 OutlineLevel() const { return fOutlineLevel; }
	void SetOutlineLevel(uint32 level) { fOutlineLevel = level; }

	// Draws the row into `owner` inside `frame` (owner coordinates). With
	// `complete` false only the selection changed, and the background was
	// already filled with the owner's view colour.
	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
	virtual void Update(BView* owner, const BFont* font);
	// The row as a screen reader hears it (DisplayAccessible.h): the list
	// has filled in the role, the frame and the states it knows (selected,
	// focused, disabled); a row adds its name and description. The default
	// adds nothing.
	virtual void GetAccessibleItem(display_accessible_item* item) const;

private:
	friend class BListView;

	float fTop = 0.0f;      // set by the list view
	float fWidth = 0.0f;
	float fHeight = 0.0f;
	uint32 fOutlineLevel;
	bool fSelected = false;
	bool fEnabled = true;
	bool fExpanded;
};

class BStringItem : public BListItem {
public:
	BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	~BStringItem() override;

	// Selected rows are drawn in the list selection colours; disabled ones
	// dimmed. Outline levels indent by 12 pixels each.
	void DrawItem(BView* owner, BRect frame, bool complete = false) override;
	// Height of a line of the font with 2 pixels above and below; width of
	// the text.
	void Update(BView* owner, const BFont* font) override;
	// Named by its text.
	void GetAccessibleItem(display_accessible_item* item) const override;

	virtual void SetText(const char* text);
	const char* Text() const { return fText.String(); }
	float BaselineOffset() const { return fBaselineOffset; }

private:
	BString fText;
	float fBaselineOffset = 0.0f;
};
