#include "ResourceBitmap.h"

#include <Bitmap.h>
#include <DataIO.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <Resources.h>
#include <Roster.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A decoded picture and the resource bytes it came from.
struct SharedPicture {
	const BResources* resources;
	std::string name;
	std::vector<char> data;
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
	size_t size = 0;
	const void* data = resources->LoadResource(kBitmapResourceType, name, &size);
	if (data == nullptr)
		return nullptr;

	std::lock_guard<std::mutex> guard(sSharedPicturesLock);
	for (const SharedPicture& picture : sSharedPictures) {
		// The bytes decide: the same address may be another resource set
		// by now.
		if (picture.resources == resources && picture.data.size() == size
			&& picture.name == name && std::memcmp(picture.data.data(), data, size) == 0) {
			return new BBitmap(*picture.bitmap);
		}
	}
	std::unique_ptr<BBitmap> decoded(GetResourceBitmap(resources, name));
	if (decoded == nullptr)
		return nullptr;
	if (sSharedPictures.size() >= kSharedPictureLimit)
		sSharedPictures.erase(sSharedPictures.begin());
	const char* bytes = static_cast<const char*>(data);
	sSharedPictures.push_back(
		{resources, name, std::vector<char>(bytes, bytes + size), std::move(decoded)});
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
