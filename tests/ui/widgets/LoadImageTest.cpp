// LoadBMP and LoadGFX: a picture file through the translation kit.

#include "ui/widgets/LoadImage.h"

#include "PngWriter.h"
#include "tests/platform/storage/TemporaryFolder.h"

#include <Bitmap.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>


namespace {

// Writes small files into a temporary folder and loads them with LoadBMP and LoadGFX, which have
// to agree on good and bad input alike. The pixels come from sample_rgba alone: a test encodes
// them to PNG, and expect_sample compares the decoded bitmap with the same bytes. The failure test
// cuts such an encoding short and adds other unusable paths.
void
write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}


// A 3 x 2 picture: red, green, blue over three shades of grey, the last
// half transparent.
std::vector<uint8_t>
sample_rgba()
{
	return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
		10, 10, 10, 255, 128, 128, 128, 255, 250, 250, 250, 128};
}


void
expect_sample(const BBitmap* bitmap)
{
	// A failed ASSERT leaves only this helper, so the calling test still goes on to its next load.
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
	EXPECT_EQ(bitmap->ColorSpace(), B_RGBA32);
	std::vector<uint8_t> rgba = sample_rgba();
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	for (int32 y = 0; y < 2; y++) {
		for (int32 x = 0; x < 3; x++) {
			// The bitmap stores blue, green, red, alpha and the sample red, green, blue, alpha, so
			// indexes 0 and 2 swap. Pixel (1, 1) is compared with the sample from byte (1 * 3 + 1)
			// * 4 = 16, the middle grey.
			const uint8* pixel = bits + y * bitmap->BytesPerRow() + x * 4;
			const uint8* expected = &rgba[size_t(y * 3 + x) * 4];
			EXPECT_EQ(pixel[0], expected[2]);
			EXPECT_EQ(pixel[1], expected[1]);
			EXPECT_EQ(pixel[2], expected[0]);
			EXPECT_EQ(pixel[3], expected[3]);
		}
	}
}

}	// namespace


TEST(LoadImageTest, LoadBMPAndLoadGFX_ReadAPictureFile)
{
	TemporaryFolder folder;
	ASSERT_TRUE(folder.IsValid());
	std::string path = folder / "picture.png";
	ASSERT_TRUE(write_png(path, 3, 2, sample_rgba()));

	std::unique_ptr<BBitmap> viaBMP(LoadBMP(path.data()));
	expect_sample(viaBMP.get());
	std::unique_ptr<BBitmap> viaGFX(LoadGFX(path.c_str()));
	expect_sample(viaGFX.get());
	EXPECT_NE(viaBMP.get(), viaGFX.get());
}


TEST(LoadImageTest, LoadBMPAndLoadGFX_GiveNullForWhatIsNoPicture)
{
	TemporaryFolder folder;
	ASSERT_TRUE(folder.IsValid());
	std::string text = folder / "notes.txt";
	write_file(text, {'h', 'e', 'l', 'l', 'o', '\n'});
	std::string truncated = folder / "cut.png";
	std::vector<uint8_t> png = encode_png(3, 2, sample_rgba());
	// The first half still begins with the PNG signature, so the type is recognisable while the
	// contents end early.
	png.resize(png.size() / 2);
	write_file(truncated, png);

	for (std::string path : {text, truncated, folder / "missing.png", folder.Path()}) {
		SCOPED_TRACE(path);
		EXPECT_EQ(LoadBMP(path.data()), nullptr);
		EXPECT_EQ(LoadGFX(path.c_str()), nullptr);
	}
}
