/*
 * Turns archived bitmap resources into bitmaps. OpenApplicationResources() binds a set to the
 * executable, and GetResourceBitmap() decodes a fresh bitmap from a set at each call.
 * GetSharedResourceBitmap() first searches a mutex-guarded list by serial and name, decodes
 * through GetResourceBitmap() on a miss, and returns copies so the list keeps its originals.
 */
#include "ResourceBitmap.h"

#include <Bitmap.h>
#include <DataIO.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <Resources.h>
#include <Roster.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A decoded picture and the state of the resource set it came from.
struct SharedPicture {
	uint64 serial;
	std::string name;
	std::unique_ptr<BBitmap> bitmap;
};

// Enough for every picture of a few resource sets; the oldest goes first.
constexpr size_t kSharedPictureLimit = 32;

std::mutex sSharedPicturesLock;
std::vector<SharedPicture> sSharedPictures;

}	// namespace


BBitmap*
GetResourceBitmap(BResources* resources, const char* name)
{
	if (resources == nullptr)
		return nullptr;
	size_t size = 0;
	const void* data = resources->LoadResource(kBitmapResourceType, name, &size);
	if (data == nullptr)
		return nullptr;

	BMemoryIO stream(data, size);
	BMessage archive;
	if (archive.Unflatten(&stream) != B_OK)
		return nullptr;

	BBitmap* bitmap = new BBitmap(&archive);
	if (bitmap->InitCheck() != B_OK) {
		delete bitmap;
		return nullptr;
	}
	return bitmap;
}


BBitmap*
GetSharedResourceBitmap(BResources* resources, const char* name)
{
	if (resources == nullptr || name == nullptr)
		return nullptr;
	// The serial names what the set holds now, whichever set it is.
	uint64 serial = resources->ContentSerial();
	std::lock_guard<std::mutex> guard(sSharedPicturesLock);
	for (const SharedPicture& picture : sSharedPictures) {
		if (picture.serial == serial && picture.name == name)
			return new BBitmap(*picture.bitmap);
	}
	// Decoding under the lock keeps two threads that miss together from decoding one picture
	// twice. A failure is not stored, so the next call tries again.
	std::unique_ptr<BBitmap> decoded(GetResourceBitmap(resources, name));
	if (decoded == nullptr)
		return nullptr;
	// Hits do not reorder the list, so the first entry is the oldest decoded, however recently
	// used; at 32 entries it goes and the new one makes 32 again.
	if (sSharedPictures.size() >= kSharedPictureLimit)
		sSharedPictures.erase(sSharedPictures.begin());
	sSharedPictures.push_back({serial, name, std::move(decoded)});
	return new BBitmap(*sSharedPictures.back().bitmap);
}


status_t
OpenApplicationResources(BResources* resources)
{
	if (resources == nullptr)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = be_roster->FindApp(kOwlTalkSignature, &ref);
	if (status != B_OK) {
		// Drops whatever an earlier binding held, so old pictures do not stay loadable after a
		// failure.
		resources->Unset();
		return status;
	}
	BFile file(&ref, B_READ_ONLY);
	status = file.InitCheck();
	if (status != B_OK) {
		resources->Unset();
		return status;
	}
	return resources->SetTo(&file, false);
}
