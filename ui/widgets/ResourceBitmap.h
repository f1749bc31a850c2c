#pragma once

// The one way the program's windows get their pictures: the named bitmaps
// archived as 'BBMP' resources in the application's own executable.
//
// GetResourceBitmap() is the common body of every class's GetBitmap(name):
// it asks the resource set for the archived bitmap by name, unflattens the
// message and builds the bitmap from it. A missing name, data that does not
// unflatten or a bitmap that fails its InitCheck() give null, silently. The
// caller owns the bitmap; the raw data stays with the resource set. Runs on
// the thread that owns the resource set.

#include <SupportDefs.h>

class BBitmap;
class BResources;

// The type code of the archived bitmaps.
constexpr type_code kBitmapResourceType = 'BBMP';

// The application's signature, by which the roster finds its executable.
constexpr const char* kOwlTalkSignature = "application/x-vnd.OwlTalk";

BBitmap* GetResourceBitmap(BResources* resources, const char* name);

// The same picture, for callers that make many bitmaps of a few pictures
// (a contact list row each): the returned bitmap is the caller's own, but
// shares its pixels with the other copies of that picture until one of them
// is written (BBitmap copies do that). Each picture is decoded once for
// each state of a resource set (BResources::ContentSerial): a set that was
// set to other data gets its pictures decoded anew. Any thread.
BBitmap* GetSharedResourceBitmap(BResources* resources, const char* name);

// Binds the resource set to the application's executable: the roster's
// entry_ref for kOwlTalkSignature, opened read-only, without clobbering.
// B_OK, or why not (the set is then empty and every bitmap loads as null).
status_t OpenApplicationResources(BResources* resources);
