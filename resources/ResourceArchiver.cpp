// owltalk_resource_archiver: builds the archive of the program's resources.
//
//   owltalk_resource_archiver OUTPUT
//
// Draws each named picture, archives it as a BBitmap message (the fields
// the bitmap class reads back: "class", "_frame", "_cspace", "_bmflags",
// "_rowbytes", "_data"), flattens the message and stores it as a 'BBMP'
// resource under the picture's id and name. The build links the archive
// into the executable as its resource section.

#include "Pictures.h"

#include <DataIO.h>
#include <File.h>
#include <Message.h>
#include <Rect.h>
#include <Resources.h>
#include <TypeConstants.h>

#include <cstdio>


namespace {

constexpr type_code kBitmapResourceType = 'BBMP';

// The bitmap colour spaces, as the interface kit numbers them.
constexpr int32 kColorSpaceRGB32 = 0x0008;
constexpr int32 kColorSpaceRGBA32 = 0x2008;

// The flag word every archived picture carries.
constexpr int32 kBitmapFlags = 1;


status_t
archive_picture(const PictureInfo& info, BMallocIO* flattened)
{
	Canvas canvas = draw_picture(info.id);
	bool opaque = info.space == PictureSpace::kRGB32;
	std::vector<uint8_t> pixels = canvas.ToBGRA(opaque);

	BMessage archive;
	status_t status = archive.AddString("class", "BBitmap");
	if (status == B_OK)
		status = archive.AddRect("_frame", BRect(0, 0, info.width - 1, info.height - 1));
	if (status == B_OK)
		status = archive.AddInt32("_cspace", opaque ? kColorSpaceRGB32 : kColorSpaceRGBA32);
	if (status == B_OK)
		status = archive.AddInt32("_bmflags", kBitmapFlags);
	if (status == B_OK)
		status = archive.AddInt32("_rowbytes", 4 * info.width);
	if (status == B_OK) {
		status = archive.AddData("_data", B_RAW_TYPE, pixels.data(),
			ssize_t(pixels.size()));
	}
	// The same picture drawn at twice the density, for such screens.
	if (status == B_OK) {
		std::vector<uint8_t> doubled = draw_picture(info.id, 2).ToBGRA(opaque);
		status = archive.AddData("_data2x", B_RAW_TYPE, doubled.data(),
			ssize_t(doubled.size()));
	}
	if (status == B_OK)
		status = archive.Flatten(flattened);
	return status;
}

}	// namespace


int
main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: owltalk_resource_archiver OUTPUT\n");
		return 2;
	}

	BResources resources;
	for (const PictureInfo& info : picture_list()) {
		BMallocIO flattened;
		status_t status = archive_picture(info, &flattened);
		if (status == B_OK) {
			status = resources.AddResource(kBitmapResourceType, info.id, flattened.Buffer(),
				flattened.BufferLength(), info.name);
		}
		if (status != B_OK) {
			std::fprintf(stderr, "owltalk_resource_archiver: cannot archive \"%s\" (%d)\n",
				info.name, int(status));
			return 1;
		}
	}

	BFile file(argv[1], B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	status_t status = file.InitCheck();
	if (status == B_OK)
		status = resources.WriteArchive(&file);
	if (status != B_OK) {
		std::fprintf(stderr, "owltalk_resource_archiver: cannot write %s (%d)\n", argv[1],
			int(status));
		return 1;
	}
	return 0;
}
