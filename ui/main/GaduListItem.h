#pragma once

// GaduListItem: one row of the main window's contact list: the contact's
// status icon, display name and status description in a 35-pixel row. The
// texts sit in one place with or without an icon; a text wider than the
// row ends in an ellipsis (the row keeps it whole).
//
// A row copies what it shows when it is built (the name, the number, the
// description converted to UTF-8, the icon for the status it was given);
// later changes of the contact show only in a new row. It owns its texts
// and shares its two fonts and its icon (one bitmap for the rows of a
// status) with the other rows. The contact record is borrowed: the
// contact list may retire it, so it is looked up again by number before it
// is handed on (MainWindow does that).
//
// Used on the main window's thread; the window deletes the rows
// (ClearContactList).

#include <Font.h>
#include <ListItem.h>
#include <String.h>

#include <memory>

class BBitmap;
class BResources;
class BView;
class Person;

class GaduListItem : public BListItem {
public:
	// Reads the contact now, so build it with the contact-list lock held.
	// `description` is UTF-8 (a stray 8-bit one reads as Windows-1250) and
	// may be empty.
	GaduListItem(Person* contact, int status, const char* description,
		BResources* resources);
	// The same from a copy of the record's number and display name, taken
	// under the contact-list lock, so that the row can be built without it.
	GaduListItem(Person* contact, uint32 uin, const char* display, int status,
		const char* description, BResources* resources);
	~GaduListItem() override;

	// Replaces the icon by the one for `status` (none for a status that has
	// no picture).
	void SetIcon(int status);

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;
	// Every row is 35 pixels high, whatever the list view's font.
	void Update(BView* owner, const BFont* font) override;
	// A screen reader hears the row as its name, then its status and
	// description ("Ala", "Available, W ogródku").
	void GetAccessibleItem(display_accessible_item* item) const override;

	// The whole name and description (one line each), when either is cut
	// in a row whose frame is `width` wide (as BRect::Width() counts);
	// false when both fit.
	bool GetToolTip(float width, BString* text) const;

	// A named bitmap of the row's resource set; the caller owns it.
	BBitmap* GetBitmap(const char* name);

	uint32 UIN() const { return fUIN; }
	// The record the row was built from (borrowed; see above).
	Person* GetPerson() const { return fPerson; }

	const char* Display() const;
	const char* Description() const;
	int Status() const { return fStatus; }
	const BBitmap* Icon() const { return fIcon.get(); }

	static constexpr float kRowHeight = 35.0f;

	// The picture name for a status, or null when it has none.
	static const char* IconName(int status);
	// The status as the menus name it ("Available", "Be right back" ...).
	static const char* StatusName(int status);

private:
	// Draws `text` at the pen, ended with an ellipsis when it is wider
	// than `room`.
	static void _DrawFitted(BView* owner, const BFont& font, const BString& text,
		float room);

	// Held by value: a list of thousands of rows is built on every
	// presence change, and each allocation counts.
	BString fDisplay;
	uint32 fUIN;
	Person* fPerson;
	BString fDescription;
	int fStatus;
	// Shared with the other rows of its status.
	std::shared_ptr<BBitmap> fIcon;
	BResources* fResources;
};
