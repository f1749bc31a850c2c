#include "ResourceBitmap.h"

#include <Bitmap.h>
#include <DataIO.h>
#include <Entry.h>
#include <File.h>
#include <Message.h>
#include <Resources.h>
#include <Roster.h>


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
