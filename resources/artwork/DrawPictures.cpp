// owltalk_pictures: draws the program's named pictures and writes them out
// for review and for other tools.
//
//   owltalk_pictures [--png DIR] [--raw DIR] [--sheet FILE]
//
// --png writes NAME.png for each picture, --raw writes NAME.bgra (the bytes
// of the bitmap exactly as the resources carry them: rows top to bottom,
// blue, green, red, alpha, straight alpha), --sheet writes the contact sheet
// of all ten at 1x and 4x.

#include "ContactSheet.h"
#include "Pictures.h"
#include "PngWriter.h"

#include <cstdio>
#include <cstring>
#include <string>


namespace {

bool
write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
	FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	return std::fclose(file) == 0 && written;
}


int
usage()
{
	std::fprintf(stderr, "usage: owltalk_pictures [--png DIR] [--raw DIR] [--sheet FILE]\n");
	return 2;
}

}	// namespace


int
main(int argc, char** argv)
{
	std::string pngFolder;
	std::string rawFolder;
	std::string sheetPath;
	for (int i = 1; i < argc; i++) {
		if (i + 1 >= argc)
			return usage();
		if (std::strcmp(argv[i], "--png") == 0)
			pngFolder = argv[++i];
		else if (std::strcmp(argv[i], "--raw") == 0)
			rawFolder = argv[++i];
		else if (std::strcmp(argv[i], "--sheet") == 0)
			sheetPath = argv[++i];
		else
			return usage();
	}
	if (pngFolder.empty() && rawFolder.empty() && sheetPath.empty())
		return usage();

	std::vector<SheetPicture> sheetPictures;
	for (const PictureInfo& info : picture_list()) {
		Canvas canvas = draw_picture(info.id);
		bool opaque = info.space == PictureSpace::kRGB32;
		std::vector<uint8_t> rgba = canvas.ToRGBA(opaque);
		if (!pngFolder.empty()) {
			std::string path = pngFolder + "/" + info.name + ".png";
			if (!write_png(path, info.width, info.height, rgba)) {
				std::fprintf(stderr, "owltalk_pictures: cannot write %s\n", path.c_str());
				return 1;
			}
		}
		if (!rawFolder.empty()) {
			std::string path = rawFolder + "/" + info.name + ".bgra";
			if (!write_file(path, canvas.ToBGRA(opaque))) {
				std::fprintf(stderr, "owltalk_pictures: cannot write %s\n", path.c_str());
				return 1;
			}
		}
		sheetPictures.push_back({info.width, info.height, std::move(rgba)});
	}
	if (!sheetPath.empty()) {
		ContactSheet sheet = make_contact_sheet(sheetPictures);
		if (!write_png(sheetPath, sheet.width, sheet.height, sheet.rgba)) {
			std::fprintf(stderr, "owltalk_pictures: cannot write %s\n", sheetPath.c_str());
			return 1;
		}
	}
	return 0;
}
