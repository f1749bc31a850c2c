#include "ui/main/GaduListItem.h"

#include "model/Person.h"
#include "model/TextConversion.h"
#include "ui/widgets/ResourceBitmap.h"

#include <Bitmap.h>
#include <DisplayAccessible.h>
#include <Font.h>
#include <Resources.h>
#include <String.h>
#include <View.h>

#include <libgadu.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <string>

namespace {

constexpr float kNameSize = 15.0f;
constexpr float kDescriptionSize = 10.0f;

const rgb_color kSelectedBackground = {100, 100, 100, 255};
const rgb_color kSelectedName = {255, 255, 255, 255};
// Readable on the selection (5 : 1), still apart from the white name.
const rgb_color kSelectedDescription = {235, 235, 235, 255};
const rgb_color kName = {0, 0, 0, 255};
const rgb_color kDescription = {50, 50, 50, 255};
const rgb_color kIconLowColor = {255, 255, 255, 0};
// Free pixels between a text cut with an ellipsis and the row's end.
constexpr float kTextEndRoom = 3.0f;

// Every row draws with the same two fonts (a list may hold a hundred
// thousand rows).
const BFont& NameFont()
{
	static const BFont font = [] {
		BFont made(be_plain_font);
		made.SetSize(kNameSize);
		return made;
	}();
	return font;
}

const BFont& DescriptionFont()
{
	static const BFont font = [] {
		BFont made(be_plain_font);
		made.SetSize(kDescriptionSize);
		return made;
	}();
	return font;
}

}  // namespace

GaduListItem::GaduListItem(Person* contact, int status, const char* description,
	BResources* resources)
	:
	GaduListItem(contact, contact->GetUIN(), contact->GetDisplay(), status, description,
		resources)
{
}

GaduListItem::GaduListItem(Person* contact, uint32 uin, const char* display, int status,
	const char* description, BResources* resources)
	:
	BListItem(0, true),
	fUIN(uin),
	fPerson(contact),
	fStatus(status),
	fResources(resources)
{
	SetIcon(status);
	fDisplay = display;
	// Most rows have no description: that needs no conversion.
	if (description != nullptr && description[0] != '\0') {
		std::unique_ptr<BString> converted(fromServerText(description));
		fDescription = *converted;
	}
	// The name's width is measured when the row is first drawn: a list of
	// a hundred thousand rows shows a few dozen of them.
}

GaduListItem::~GaduListItem() = default;

const char* GaduListItem::IconName(int status)
{
	switch (status) {
		case GG_STATUS_NOT_AVAIL: return "offline";
		case GG_STATUS_AVAIL: return "online";
		case GG_STATUS_BUSY: return "busy";
		case GG_STATUS_AVAIL_DESCR: return "online_d";
		case GG_STATUS_BUSY_DESCR: return "busy_d";
		case GG_STATUS_INVISIBLE: return "invisible";
		case GG_STATUS_NOT_AVAIL_DESCR: return "offline_d";
		case GG_STATUS_INVISIBLE_DESCR: return "invisible_d";
		case GG_STATUS_FFC: return "ffc";
		case GG_STATUS_FFC_DESCR: return "ffc_d";
		case GG_STATUS_DND: return "dnd";
		case GG_STATUS_DND_DESCR: return "dnd_d";
		default: return nullptr;
	}
}

void GaduListItem::SetIcon(int status)
{
	fIcon.reset();
	const char* name = IconName(status);
	if (name == nullptr)
		return;
	// The rows of one status share one bitmap (rows are built on the
	// window's thread, so the cache is the thread's own), made again when
	// the resource set holds other data.
	struct Key {
		BResources* resources;
		uint64 serial;
		std::string name;
		bool operator<(const Key& other) const
		{
			return std::tie(resources, serial, name)
				< std::tie(other.resources, other.serial, other.name);
		}
	};
	thread_local std::map<Key, std::shared_ptr<BBitmap>> shared;
	Key key{fResources, fResources != nullptr ? fResources->ContentSerial() : 0, name};
	auto found = shared.find(key);
	if (found == shared.end()) {
		if (shared.size() > 64)
			shared.clear();
		found = shared.emplace(key, std::shared_ptr<BBitmap>(GetBitmap(name))).first;
	}
	fIcon = found->second;
}

BBitmap* GaduListItem::GetBitmap(const char* name)
{
	// Thousands of rows show the same eight pictures: each row gets its own
	// bitmap, sharing the pixels of one decoded picture.
	return GetSharedResourceBitmap(fResources, name);
}

const char* GaduListItem::Display() const
{
	return fDisplay.String();
}

const char* GaduListItem::Description() const
{
	return fDescription.String();
}

void GaduListItem::Update(BView* owner, const BFont* font)
{
	SetHeight(kRowHeight);
}

void GaduListItem::DrawItem(BView* owner, BRect frame, bool complete)
{
	if (Width() == 0 && fDisplay.Length() > 0)
		SetWidth(NameFont().StringWidth(fDisplay.String()));
	bool selected = IsSelected();
	owner->SetHighColor(selected ? kSelectedBackground : owner->ViewColor());
	owner->FillRect(frame);

	// Texts sit in one place whether or not the row has a picture.
	frame.left += 2;
	frame.top += 8;
	if (fIcon != nullptr) {
		owner->SetDrawingMode(B_OP_ALPHA);
		owner->SetLowColor(kIconLowColor);
		owner->DrawBitmap(fIcon.get(),
			BRect(frame.left, frame.top, frame.left + 18, frame.top + 16));
	}

	// The font to draw with, not a new font for the list: the list view's
	// own SetFont would lay out every row again (and the list view puts
	// its drawing state back after each row).
	float textLeft = frame.left + 21;
	float room = frame.right - textLeft - kTextEndRoom;
	owner->SetDrawingMode(B_OP_OVER);
	owner->BView::SetFont(&NameFont(), B_FONT_ALL);
	owner->MovePenTo(textLeft, frame.top + 9);
	owner->SetHighColor(selected ? kSelectedName : kName);
	_DrawFitted(owner, NameFont(), fDisplay, room);

	owner->BView::SetFont(&DescriptionFont(), B_FONT_ALL);
	owner->MovePenTo(textLeft, frame.top + 21);
	owner->SetHighColor(selected ? kSelectedDescription : kDescription);
	_DrawFitted(owner, DescriptionFont(), fDescription, room);
}

bool GaduListItem::GetToolTip(float width, BString* text) const
{
	// The room DrawItem gives the texts.
	float room = width - 2 - 21 - kTextEndRoom;
	bool cut = NameFont().StringWidth(fDisplay.String()) > room
		|| (fDescription.Length() > 0
			&& DescriptionFont().StringWidth(fDescription.String()) > room);
	if (!cut)
		return false;
	*text = fDisplay;
	if (fDescription.Length() > 0)
		*text << "\n" << fDescription;
	return true;
}

void GaduListItem::_DrawFitted(BView* owner, const BFont& font, const BString& text,
	float room)
{
	if (text.Length() == 0)
		return;
	if (font.StringWidth(text.String()) <= room) {
		owner->DrawString(text.String());
		return;
	}
	BString cut(text);
	font.TruncateString(&cut, B_TRUNCATE_END, std::max(0.0f, room));
	owner->DrawString(cut.String());
}

const char* GaduListItem::StatusName(int status)
{
	switch (status) {
		case GG_STATUS_AVAIL:
		case GG_STATUS_AVAIL_DESCR:
			return "Available";
		case GG_STATUS_BUSY:
		case GG_STATUS_BUSY_DESCR:
			return "Be right back";
		case GG_STATUS_INVISIBLE:
		case GG_STATUS_INVISIBLE_DESCR:
			return "Invisible";
		case GG_STATUS_FFC:
		case GG_STATUS_FFC_DESCR:
			return "Free for chat";
		case GG_STATUS_DND:
		case GG_STATUS_DND_DESCR:
			return "Do not disturb";
		default:
			return "Not available";
	}
}

void GaduListItem::GetAccessibleItem(display_accessible_item* item) const
{
	item->name = fDisplay.String();
	item->description = StatusName(fStatus);
	if (fDescription.Length() > 0) {
		item->description += ", ";
		item->description += fDescription.String();
	}
}
