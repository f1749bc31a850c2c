// BBitmap: memory layout, archiving with exactly the resource fields,
// refusal of archives whose sizes do not agree, and copies that share their
// pixels until one of them is written.

#include <Bitmap.h>
#include <Message.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Checks how BBitmap lays out, archives, imports and shares its pixels. Small helpers build the
// inputs: Pattern and Filled make bitmaps with known bytes, and ResourceArchive makes a message
// whose size fields may contradict each other. Refused input must leave a bitmap with a failing
// InitCheck and, where it is checked, null Bits. The sharing tests compare buffer addresses
// through Shown, because Bits gives a writable pointer and itself separates a shared bitmap from
// its copies.
TEST(BitmapTest, Construction_SizesTheRowsForTheColourSpace)
{
	BBitmap rgba(BRect(0, 0, 17, 15), B_RGBA32);
	ASSERT_EQ(rgba.InitCheck(), B_OK);
	EXPECT_EQ(rgba.Bounds(), BRect(0, 0, 17, 15));
	// Bounds are inclusive, so 0 to 17 is 18 pixels of 4 bytes, 72 a row, and 0 to 15 is 16 rows.
	EXPECT_EQ(rgba.BytesPerRow(), 72);
	EXPECT_EQ(rgba.BitsLength(), 72 * 16);
	EXPECT_EQ(rgba.ColorSpace(), B_RGBA32);
	ASSERT_NE(rgba.Bits(), nullptr);
	EXPECT_EQ(static_cast<uint8*>(rgba.Bits())[0], 0);

	BBitmap white(BRect(0, 0, 1, 1), B_BITMAP_CLEAR_TO_WHITE, B_RGB32);
	ASSERT_EQ(white.InitCheck(), B_OK);
	EXPECT_EQ(static_cast<uint8*>(white.Bits())[5], 0xff);

	// Bounds need not start at zero; the bitmap is as wide as they say.
	BBitmap offset(BRect(10, 10, 13, 11), B_RGB32);
	EXPECT_EQ(offset.Bounds(), BRect(0, 0, 3, 1));

	// A colour space that is not supported, an empty rectangle and an excessive width must each
	// fail without leaving a pixel buffer.
	const struct {
		BRect bounds;
		color_space space;
	} refused[] = {
		{BRect(0, 0, 9, 9), B_CMAP8},
		{BRect(0, 0, -1, -1), B_RGB32},
		{BRect(0, 0, 100000, 10), B_RGB32},
	};
	for (const auto& test : refused) {
		BBitmap bitmap(test.bounds, test.space);
		EXPECT_NE(bitmap.InitCheck(), B_OK);
		EXPECT_EQ(bitmap.Bits(), nullptr);
	}
}

// Three pixels by two rows make 24 bytes with the values 1, 8, 15 and so on up to 162. None
// repeats, so a byte that was moved or lost shows up in a comparison.
std::unique_ptr<BBitmap> Pattern()
{
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, 2, 1), B_RGBA32);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 i = 0; i < bitmap->BitsLength(); i++)
		bits[i] = static_cast<uint8>(i * 7 + 1);
	return bitmap;
}

TEST(BitmapTest, Archive_HoldsExactlyTheResourceFields)
{
	std::unique_ptr<BBitmap> bitmap = Pattern();
	BMessage archive;
	ASSERT_EQ(bitmap->Archive(&archive), B_OK);

	const char* className = nullptr;
	ASSERT_EQ(archive.FindString("class", &className), B_OK);
	EXPECT_STREQ(className, "BBitmap");
	BRect frame;
	ASSERT_EQ(archive.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, BRect(0, 0, 2, 1));
	int32 value = 0;
	ASSERT_EQ(archive.FindInt32("_cspace", &value), B_OK);
	EXPECT_EQ(value, static_cast<int32>(B_RGBA32));
	ASSERT_EQ(archive.FindInt32("_bmflags", &value), B_OK);
	ASSERT_EQ(archive.FindInt32("_rowbytes", &value), B_OK);
	EXPECT_EQ(value, 12);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(archive.FindData("_data", B_RAW_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, 24);
	EXPECT_EQ(std::memcmp(data, bitmap->Bits(), 24), 0);
	// Exactly six names: the class, the four layout fields and the data. An extra field would fail
	// here even if the bitmap could still be restored.
	EXPECT_EQ(archive.CountNames(B_ANY_TYPE), 6);

	// Instantiate hands over a new object as its base class. The unique_ptr owns it, and the cast
	// only looks at it.
	std::unique_ptr<BArchivable> restored(BBitmap::Instantiate(&archive));
	BBitmap* copy = dynamic_cast<BBitmap*>(restored.get());
	ASSERT_NE(copy, nullptr);
	ASSERT_EQ(copy->InitCheck(), B_OK);
	EXPECT_EQ(copy->Bounds(), bitmap->Bounds());
	EXPECT_EQ(copy->ColorSpace(), B_RGBA32);
	EXPECT_EQ(std::memcmp(copy->Bits(), bitmap->Bits(), 24), 0);
}

// Nothing here checks the arguments against each other, so a case can describe rows or data that
// do not fit its frame.
BMessage ResourceArchive(BRect frame, int32 space, int32 rowBytes, int32 dataSize)
{
	BMessage archive;
	archive.AddString("class", "BBitmap");
	archive.AddRect("_frame", frame);
	archive.AddInt32("_cspace", space);
	archive.AddInt32("_bmflags", 1);
	archive.AddInt32("_rowbytes", rowBytes);
	std::vector<uint8> data(static_cast<size_t>(dataSize), 0x80);
	archive.AddData("_data", B_RAW_TYPE, data.data(), dataSize);
	return archive;
}

TEST(BitmapTest, Unarchive_RefusesSizesThatDoNotAgree)
{
	// A row may be longer than its pixels need but not shorter: two pixels need 8 bytes and 16 is
	// accepted, while 68 bytes are too few for 18 pixels. The data must be exactly row bytes times
	// rows. The huge frame needs about 4e9 bytes a row, more than a 32-bit integer holds, so a
	// wrapped product must not let it through.
	const struct {
		const char* what;
		BRect frame;
		int32 space;
		int32 rowBytes;
		int32 dataSize;
		bool accepted;
	} cases[] = {
		{"an 18 x 16 icon", BRect(0, 0, 17, 15), B_RGBA32, 72, 72 * 16, true},
		{"the 94 x 81 logo", BRect(0, 0, 93, 80), B_RGB32, 376, 376 * 81, true},
		{"padded rows", BRect(0, 0, 1, 1), B_RGB32, 16, 32, true},
		{"rows too short", BRect(0, 0, 17, 15), B_RGBA32, 68, 68 * 16, false},
		{"data one row short", BRect(0, 0, 17, 15), B_RGBA32, 72, 72 * 15, false},
		{"data a byte long", BRect(0, 0, 17, 15), B_RGBA32, 72, 72 * 16 + 1, false},
		{"no data", BRect(0, 0, 17, 15), B_RGBA32, 72, 0, false},
		{"an unknown colour space", BRect(0, 0, 17, 15), 0x7777, 72, 72 * 16, false},
		{"an inverted frame", BRect(0, 0, -5, 15), B_RGBA32, 72, 72 * 16, false},
		{"a huge frame", BRect(0, 0, 1e9, 1e9), B_RGBA32, 2147483640, 16, false},
		{"negative row bytes", BRect(0, 0, 1, 1), B_RGBA32, -8, 16, false},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		BMessage archive = ResourceArchive(test.frame, test.space, test.rowBytes, test.dataSize);
		BBitmap bitmap(&archive);
		EXPECT_EQ(bitmap.InitCheck() == B_OK, test.accepted);
		if (test.accepted) {
			// The row length comes from the archive, padding included, and is not recomputed from
			// the width.
			EXPECT_EQ(bitmap.BytesPerRow(), test.rowBytes);
			EXPECT_EQ(static_cast<uint8*>(bitmap.Bits())[0], 0x80);
		}
	}

	// A consistent 2 x 2 archive, 8 bytes a row and 16 in all, so the missing field is the only
	// reason to refuse it.
	BMessage missing = ResourceArchive(BRect(0, 0, 1, 1), B_RGB32, 8, 16);
	missing.RemoveName("_rowbytes");
	EXPECT_NE(BBitmap(&missing).InitCheck(), B_OK);

	BMessage other = ResourceArchive(BRect(0, 0, 1, 1), B_RGB32, 8, 16);
	other.ReplaceString("class", "BView");
	EXPECT_EQ(BBitmap::Instantiate(&other), nullptr);
}

TEST(BitmapTest, ImportBits_CopiesRowsOfAnotherLayout)
{
	BBitmap bitmap(BRect(0, 0, 1, 1), B_RGB32);
	// Each source row has 8 bytes of pixels and 2 of padding marked 99. The bitmap's own rows are
	// 8 bytes long, so its byte 8 must be the 9 found at source byte 10.
	const uint8 rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 9, 10, 11, 12, 13, 14, 15, 16, 99, 99};
	ASSERT_EQ(bitmap.ImportBits(rows, sizeof(rows), 10, 0, B_RGB32), B_OK);
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	EXPECT_EQ(bits[7], 8);
	EXPECT_EQ(bits[8], 9);
	EXPECT_EQ(bits[15], 16);
	// The same bytes in a colour space other than the bitmap's are refused, not converted.
	EXPECT_EQ(bitmap.ImportBits(rows, sizeof(rows), 10, 0, B_RGBA32), B_BAD_VALUE);
}


// The pixels drawing reads, without taking a copy.
const uint8* Shown(const BBitmap& bitmap)
{
	return static_cast<const uint8*>(bitmap.DisplayPixels().bits);
}

std::unique_ptr<BBitmap> Filled(uint8 value)
{
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, 17, 15), B_RGBA32);
	std::memset(bitmap->Bits(), value, size_t(bitmap->BitsLength()));
	return bitmap;
}

TEST(BitmapTest, Copies_SharePixelsUntilOneIsWritten)
{
	// Each way of writing gives the written bitmap pixels of its own and
	// leaves every other copy as it was.
	struct Case {
		const char* name;
		// A plain function pointer, so the lambdas below can capture nothing and reach their
		// source bytes through a static.
		void (*write)(BBitmap* bitmap);
	};
	const uint8 nine[4] = {9, 9, 9, 9};
	static const uint8* sNine = nine;
	const Case cases[] = {
		{"Bits", [](BBitmap* bitmap) { static_cast<uint8*>(bitmap->Bits())[0] = 9; }},
		{"SetBits", [](BBitmap* bitmap) { bitmap->SetBits(sNine, 4, 0, B_RGBA32); }},
		{"ImportBits", [](BBitmap* bitmap) {
			ASSERT_EQ(bitmap->ImportBits(sNine, 4, 72, 0, B_RGBA32), B_OK);
		}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		std::unique_ptr<BBitmap> original = Filled(7);
		BBitmap copy(*original);
		// Copying from a pointer must share pixels just as copying from a reference does.
		BBitmap copyOfPointer(original.get());
		BBitmap copyOfCopy(copy);
		EXPECT_EQ(Shown(copy), Shown(*original));
		EXPECT_EQ(Shown(copyOfPointer), Shown(*original));
		EXPECT_EQ(Shown(copyOfCopy), Shown(*original));
		EXPECT_EQ(copy.Bounds(), original->Bounds());
		EXPECT_EQ(copy.BytesPerRow(), 72);

		test.write(&copy);
		EXPECT_NE(Shown(copy), Shown(*original));
		EXPECT_EQ(Shown(copy)[0], 9);
		// Only the first pixel was written. A 7 in the next one shows that the old contents were
		// copied into the new buffer before the write.
		EXPECT_EQ(Shown(copy)[4], 7);
		for (const BBitmap* other : {original.get(), &copyOfPointer, &copyOfCopy})
			EXPECT_EQ(Shown(*other)[0], 7);
		// The others still share one buffer.
		EXPECT_EQ(Shown(copyOfCopy), Shown(*original));

		// A copy outlives the bitmap it came from.
		original.reset();
		EXPECT_EQ(Shown(copyOfCopy)[0], 7);
		// The last byte of the first row, read after the original is gone: the buffer lives as
		// long as a copy still uses it.
		EXPECT_EQ(Shown(copyOfPointer)[71], 7);
	}
}

TEST(BitmapTest, Copies_AnUnsharedBitmapIsWrittenInPlace)
{
	std::unique_ptr<BBitmap> bitmap = Filled(1);
	// The address is taken through Shown while the bitmap is the only owner, to be compared after
	// a copy has come and gone.
	const uint8* before = Shown(*bitmap);
	{
		BBitmap copy(*bitmap);
		// This write moves the copy to a buffer of its own, and the bitmap keeps the first one.
		static_cast<uint8*>(copy.Bits())[0] = 2;
	}
	// Its copy has gone: writing needs no new buffer.
	EXPECT_EQ(bitmap->Bits(), before);
	BBitmap invalid(BRect(0, 0, -1, -1), B_RGBA32);
	// Copying a bitmap that failed to initialise gives another failed one with no pixels.
	BBitmap copyOfInvalid(invalid);
	EXPECT_NE(copyOfInvalid.InitCheck(), B_OK);
	EXPECT_EQ(copyOfInvalid.Bits(), nullptr);
}

}  // namespace
