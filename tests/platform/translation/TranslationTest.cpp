/*
 * Runs pictures from ImageFixtures through BTranslatorRoster and checks the bitmaps that come out.
 * The usual path is bytes to BMemoryIO, Translate into a BBitmapStream, DetachBitmap, then a
 * comparison with pixel_color, which also drew the fixture. translate covers the first steps and
 * expect_pattern the last. The refusal tests use the same path and want both an error and no
 * bitmap; the rest cover loading by path, argument checks and Identify.
 */
#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <File.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>

#include "ImageFixtures.h"
#include "tests/platform/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/resource.h>


namespace {

// Decodes the bytes as LoadBMP does: Translate into a BBitmapStream, then
// DetachBitmap. Returns the status of Translate.
status_t
translate(const FileBytes& bytes, std::unique_ptr<BBitmap>* bitmap)
{
	BMemoryIO source(bytes.data(), bytes.size());
	BBitmapStream stream;
	status_t status = BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr,
		&stream, B_TRANSLATOR_BITMAP);
	BBitmap* detached = nullptr;
	// Both outcomes are checked: after a failed Translate the stream must hold no bitmap at all,
	// not a partly filled one.
	if (status == B_OK)
		EXPECT_EQ(stream.DetachBitmap(&detached), B_OK);
	else
		EXPECT_EQ(stream.DetachBitmap(&detached), B_ERROR);
	// After a failure detached is still null, so the caller sees null even if it passed in a
	// filled pointer.
	bitmap->reset(detached);
	return status;
}


// Ints, because a uint8 would be printed as a character in the failure message.
struct Pixel {
	int blue;
	int green;
	int red;
	int alpha;
};


// Expects 4 bytes a pixel in the order blue, green, red, alpha, which holds for B_RGB32 and
// B_RGBA32. Rows are found through BytesPerRow, as they may be longer than their pixels. x and y
// are not checked.
Pixel
pixel_at(const BBitmap* bitmap, int x, int y)
{
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits())
		+ y * bitmap->BytesPerRow() + x * 4;
	return {bits[0], bits[1], bits[2], bits[3]};
}


// Every pixel against the fixture's pattern, within tolerance (lossy
// formats), away from the quadrant edges where JPEG blurs.
void
expect_pattern(const BBitmap* bitmap, int width, int height, bool withAlpha, int tolerance)
{
	// A failed ASSERT leaves only this function; the calling test goes on.
	ASSERT_NE(bitmap, nullptr);
	// Bounds are inclusive, so a picture 23 pixels wide has right = 22.
	ASSERT_EQ(bitmap->Bounds(), BRect(0, 0, width - 1, height - 1));
	int wrong = 0;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			// For the 32 x 24 JPEG this leaves out columns 14 to 18 and rows 10 to 14. With
			// tolerance 0 no pixel is skipped, the edges included.
			if (tolerance > 0 && (std::abs(x - width / 2) < 3 || std::abs(y - height / 2) < 3))
				continue;
			FixtureColor expected = pixel_color(x, y, width, height, withAlpha);
			Pixel actual = pixel_at(bitmap, x, y);
			// The tolerance applies to the colours only. Alpha must match exactly, so formats
			// without alpha have to come out with 255.
			if (std::abs(actual.red - expected.red) > tolerance
				|| std::abs(actual.green - expected.green) > tolerance
				|| std::abs(actual.blue - expected.blue) > tolerance
				|| actual.alpha != expected.alpha) {
				// Counts each wrong pixel but describes only the first three, which keeps a badly
				// decoded picture from flooding the log.
				if (wrong++ < 3) {
					ADD_FAILURE() << "pixel " << x << "," << y << ": " << actual.red << " "
						<< actual.green << " " << actual.blue << " " << actual.alpha;
				}
			}
		}
	}
	EXPECT_EQ(wrong, 0);
}


// tolerance is the largest accepted difference for one colour channel; 0 asks for an exact match.
struct FormatCase {
	const char* name;
	FileBytes bytes;
	bool withAlpha;
	color_space expectedSpace;
	int tolerance;
};


std::vector<FormatCase>
format_cases()
{
	// Both PNG cases expect B_RGBA32, so the colour space follows the file's format here and not
	// whether a pixel is transparent. The 21-pixel rows of the 24-bit BMP need a padding byte,
	// which a decoder has to skip.
	return {
		{"PNG with alpha", make_png(23, 17, true), true, B_RGBA32, 0},
		{"PNG opaque", make_png(16, 16, false), false, B_RGBA32, 0},
		{"BMP 24 bits", make_bmp(21, 13, 24), false, B_RGB32, 0},
		{"BMP 32 bits", make_bmp(8, 9, 32), false, B_RGB32, 0},
		{"GIF", make_gif(19, 11), false, B_RGB32, 0},
		{"JPEG", make_jpeg(32, 24), false, B_RGB32, 12},
	};
}

}	// namespace


TEST(TranslationTest, Translate_DecodesEveryCommonFormat)
{
	for (const FormatCase& format : format_cases()) {
		SCOPED_TRACE(format.name);
		std::unique_ptr<BBitmap> bitmap;
		ASSERT_EQ(translate(format.bytes, &bitmap), B_OK);
		// Width() is right minus left, one less than the number of columns. The size comes from
		// the bitmap because FormatCase does not carry one.
		int width = int(bitmap->Bounds().Width()) + 1;
		int height = int(bitmap->Bounds().Height()) + 1;
		expect_pattern(bitmap.get(), width, height, format.withAlpha, format.tolerance);
		EXPECT_EQ(bitmap->ColorSpace(), format.expectedSpace);
	}
}


TEST(TranslationTest, GetBitmap_LoadsFromAFileAndNothingFromElsewhere)
{
	TemporaryFolder folder;
	ASSERT_TRUE(folder.IsValid());
	std::string path = folder / "picture.png";
	write_bytes(path, make_png(12, 10, true));

	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(path.c_str()));
	expect_pattern(bitmap.get(), 12, 10, true, 0);
	bitmap.reset(BTranslationUtils::GetBitmap(path.c_str(), BTranslatorRoster::Default()));
	expect_pattern(bitmap.get(), 12, 10, true, 0);

	EXPECT_EQ(BTranslationUtils::GetBitmap((folder / "missing.png").c_str()), nullptr);
	EXPECT_EQ(BTranslationUtils::GetBitmap(folder.Path().c_str()), nullptr);
	// The cast selects the overload that takes a path; a bare nullptr would also fit the one that
	// takes a stream.
	EXPECT_EQ(BTranslationUtils::GetBitmap(static_cast<const char*>(nullptr)), nullptr);
}


TEST(TranslationTest, Translate_ReadsFromTheSourcesPosition)
{
	FileBytes bytes = {'j', 'u', 'n', 'k'};
	FileBytes png = make_png(5, 4, false);
	bytes.insert(bytes.end(), png.begin(), png.end());
	BMemoryIO source(bytes.data(), bytes.size());
	// Moves past the four junk bytes. Decoding has to begin here, as the bytes from position 0 are
	// no picture.
	source.Seek(4, SEEK_SET);
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&source));
	expect_pattern(bitmap.get(), 5, 4, false, 0);
}


TEST(TranslationTest, Translate_RefusesWhatIsNoPicture)
{
	// The last three have the start of a real signature with nothing usable behind it. Any error
	// will do for these; only the plain text after the loop must give B_NO_TRANSLATOR.
	const FileBytes kCases[] = {
		{},
		{'h', 'e', 'l', 'l', 'o', '\n'},
		FileBytes(3000, '\0'),
		{'\x89', 'P', 'N', 'G'},
		{'B', 'M'},
		{'G', 'I', 'F', '8', '9', 'a'},
	};
	for (const FileBytes& bytes : kCases) {
		std::unique_ptr<BBitmap> bitmap;
		EXPECT_NE(translate(bytes, &bitmap), B_OK);
		EXPECT_EQ(bitmap, nullptr);
	}
	std::unique_ptr<BBitmap> bitmap;
	EXPECT_EQ(translate({'h', 'i'}, &bitmap), B_NO_TRANSLATOR);
}


TEST(TranslationTest, Translate_RefusesATruncatedPicture)
{
	for (const FormatCase& format : format_cases()) {
		const FileBytes& whole = format.bytes;
		// Cuts near the start, in the middle and near the end. The 24-bit BMP has 54 + 13 x 64 =
		// 886 bytes, so its last cut, to 885, loses only a padding byte and must still be refused.
		for (size_t cut : {size_t(1), size_t(12), whole.size() / 3, whole.size() / 2,
				whole.size() - 8, whole.size() - 1}) {
			SCOPED_TRACE(testing::Message() << format.name << " cut to " << cut);
			FileBytes truncated(whole.begin(), whole.begin() + cut);
			std::unique_ptr<BBitmap> bitmap;
			EXPECT_NE(translate(truncated, &bitmap), B_OK);
			EXPECT_EQ(bitmap, nullptr);
		}
	}
}


// A file that declares a giant picture is refused before its pixels are
// allocated: the process does not grow by the picture's size.
TEST(TranslationTest, Translate_RefusesAHugeDeclaredSizeWithoutAllocatingIt)
{
	// ru_maxrss is a peak that does not fall again, so memory that was allocated and freed within
	// Translate shows up too.
	struct rusage before;
	getrusage(RUSAGE_SELF, &before);
	// 100000 x 100000 pixels would need 40 GB. For 2^31 x 2^31 the size at 4 bytes a pixel is
	// 2^64, which wraps to 0 in 64 bits. 20000 x 1 needs just 80000 bytes, so there the status is
	// what counts and not the memory.
	const struct {
		const char* name;
		FileBytes bytes;
	} kCases[] = {
		{"PNG 100000 x 100000", make_png_declaring(100000, 100000)},
		{"PNG 20000 x 1", make_png_declaring(20000, 1)},
		{"PNG 0 x 10", make_png_declaring(0, 10)},
		{"PNG 2^31 x 2^31", make_png_declaring(0x80000000u, 0x80000000u)},
		{"GIF 65535 x 65535", make_gif_declaring(65535, 65535)},
	};
	for (const auto& testCase : kCases) {
		SCOPED_TRACE(testCase.name);
		std::unique_ptr<BBitmap> bitmap;
		// Not B_NO_TRANSLATOR: the format is recognised and the content refused.
		EXPECT_EQ(translate(testCase.bytes, &bitmap), B_ILLEGAL_DATA);
		EXPECT_EQ(bitmap, nullptr);
	}
	struct rusage after;
	getrusage(RUSAGE_SELF, &after);
	// Linux reports kilobytes, so the limit is 100 MB, far below what the largest cases declare.
	EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes";
}


TEST(TranslationTest, Translate_ChecksItsArguments)
{
	FileBytes png = make_png(4, 4, false);
	BMemoryIO source(png.data(), png.size());
	BMallocIO destination;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	EXPECT_EQ(roster->Translate(&source, nullptr, nullptr, &destination, 'TEXT'),
		B_NO_TRANSLATOR);
	EXPECT_EQ(roster->Translate(nullptr, nullptr, nullptr, &destination, B_TRANSLATOR_BITMAP),
		B_BAD_VALUE);
	EXPECT_EQ(roster->Translate(&source, nullptr, nullptr, nullptr, B_TRANSLATOR_BITMAP),
		B_BAD_VALUE);
	// The refused calls must not write to the destination. They must also leave the source where
	// it was, because the successful call below uses it without seeking back.
	EXPECT_EQ(destination.BufferLength(), 0u);

	// Any positioned stream receives the bitmap stream: header and pixels.
	ASSERT_EQ(roster->Translate(&source, nullptr, nullptr, &destination, B_TRANSLATOR_BITMAP),
		B_OK);
	// 4 x 4 pixels of 4 bytes are 64 bytes after the header.
	EXPECT_EQ(destination.BufferLength(), kTranslatorBitmapHeaderSize + 4 * 4 * 4);
	const unsigned char* header = static_cast<const unsigned char*>(destination.Buffer());
	// The magic number is stored with its high byte first, so its characters appear in reading
	// order.
	EXPECT_EQ(header[0], 'b');
	EXPECT_EQ(header[3], 's');
}


TEST(TranslationTest, Identify_NamesTheFormat)
{
	const struct {
		FileBytes bytes;
		uint32 type;
		const char* mime;
	} kCases[] = {
		{make_png(2, 2, false), 'PNG ', "image/png"},
		{make_jpeg(8, 8), 'JPEG', "image/jpeg"},
		{make_gif(2, 2), 'GIF ', "image/gif"},
		{make_bmp(2, 2, 24), 'BMP ', "image/bmp"},
	};
	for (const auto& testCase : kCases) {
		BMemoryIO source(testCase.bytes.data(), testCase.bytes.size());
		translator_info info;
		ASSERT_EQ(BTranslatorRoster::Default()->Identify(&source, nullptr, &info), B_OK);
		// The type codes have four characters, so the shorter names are filled up with a space.
		EXPECT_EQ(info.type, testCase.type);
		EXPECT_EQ(info.group, B_TRANSLATOR_BITMAP);
		EXPECT_STREQ(info.MIME, testCase.mime);
		// Identify has to read from the source but must put the position back, so that Translate
		// can follow on the same stream.
		EXPECT_EQ(source.Position(), 0);
	}
	BMemoryIO text("text", 4);
	translator_info info;
	EXPECT_EQ(BTranslatorRoster::Default()->Identify(&text, nullptr, &info), B_NO_TRANSLATOR);
}
