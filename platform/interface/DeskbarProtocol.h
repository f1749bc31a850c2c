#pragma once

// What BDeskbar and the tray host (platform/deskbar) say to each other.
// Every request carries "reply_to", a messenger to a looper of the asking
// process, and is answered there with one kDeskbarReply ("status" int32;
// kDeskbarHasItem also "has" bool). The host is found by its signature.

#include <SupportDefs.h>

namespace BPrivate {

constexpr const char* kDeskbarSignature = "application/x-vnd.OwlTalk-Tray";

enum : uint32 {
	// "path" string: the asking program's own executable. The host loads the
	// replicant object installed with that program and adds its view.
	kDeskbarAddItem = '_DAd',
	// "name" string: the view's name.
	kDeskbarRemoveItem = '_DRm',
	kDeskbarHasItem = '_DHs',
	kDeskbarReply = '_DRp',
};

}  // namespace BPrivate
