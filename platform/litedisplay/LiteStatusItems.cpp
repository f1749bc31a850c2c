// DisplayStatusItem for the light display: each call posts its work to the
// bus thread (LiteBus) and returns at once; the items live there
// (LiteStatusItem), and their sinks are called there.

#include <DisplayStatusItem.h>

#include "LiteBus.h"
#include "LiteStatusItem.h"

#include <atomic>

using litedisplay::LiteBus;
using litedisplay::LiteStatusItem;

namespace {

// Ids count up from 1. The atomic add gives each call of Create its own id, whichever thread it
// comes from.
std::atomic<display_status_item_id> sNextItemId{1};

}	// namespace


display_status_item_id
DisplayStatusItem::Create(display_window_id window, const char* id, int64_t transparentColor,
	std::shared_ptr<DisplayStatusItemSink> sink)
{
	// The id is drawn on the caller's thread, so that Create can return it before the item exists.
	display_status_item_id itemId = sNextItemId.fetch_add(1);
	// Copied into a string because the caller's pointer need not outlive this call, while the
	// posted work runs later. A null becomes an empty text, as std::string can't be built from
	// null.
	std::string name = id != nullptr ? id : "";
	LiteBus::Get().Post([itemId, window, name, transparentColor, sink] {
		// No owner is kept here: the item is reached again through Find, and Destroy deletes it.
		LiteStatusItem* item = new LiteStatusItem(itemId, window, name, transparentColor,
			sink);
		item->Start();
	});
	return itemId;
}


void
DisplayStatusItem::SetTitle(display_status_item_id item, const char* title,
	const char* toolTip)
{
	std::string titleText = title != nullptr ? title : "";
	std::string toolTipText = toolTip != nullptr ? toolTip : "";
	LiteBus::Get().Post([item, titleText, toolTipText] {
		// Looked up when the work runs, not when it is posted: an id without an item is passed
		// over.
		if (LiteStatusItem* found = LiteStatusItem::Find(item))
			found->SetTitle(titleText, toolTipText);
	});
}


void
DisplayStatusItem::SetMenu(display_status_item_id item,
	std::vector<display_status_menu_item> entries, uint32_t revision)
{
	// Mutable, so that the captured entries can be moved on to the item instead of copied.
	LiteBus::Get().Post([item, entries = std::move(entries), revision]() mutable {
		if (LiteStatusItem* found = LiteStatusItem::Find(item))
			found->SetMenu(std::move(entries), revision);
	});
}


void
DisplayStatusItem::SetNeedsAttention(display_status_item_id item, bool needsAttention)
{
	LiteBus::Get().Post([item, needsAttention] {
		if (LiteStatusItem* found = LiteStatusItem::Find(item))
			found->SetNeedsAttention(needsAttention);
	});
}


void
DisplayStatusItem::Destroy(display_status_item_id item)
{
	LiteBus::Get().Post([item] {
		// Deleting null does nothing, so an unknown id is passed over here too.
		delete LiteStatusItem::Find(item);
	});
}
