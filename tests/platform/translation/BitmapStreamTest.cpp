/*
 * Tests BBitmapStream, which presents a bitmap as a stream of bytes: a 32-byte big-endian header,
 * then the pixels. Header and sample_pixels produce such bytes. The tests write them into an empty
 * stream and detach the resulting bitmap, or hand a bitmap to a stream and read the bytes back.
 * CountedBitmap shows through a shared counter whether the stream or the caller ends up deleting a
 * bitmap.
 */
#include <Bitmap.h>
#include <BitmapStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>


namespace {

using Bytes = std::vector<unsigned char>;

// Shared by the whole process and not reset, so a test compares it with a value taken beforehand.
int sBitmapsDestroyed = 0;

class CountedBitmap : public BBitmap {
public:
	CountedBitmap(BRect bounds, color_space space) : BBitmap(bounds, space) {}
	~CountedBitmap() override { sBitmapsDestroyed++; }
};


// Shifting makes the order independent of the host: 0x01020304 gives 01 02 03 04.
void
put_be32(Bytes& out, uint32 value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back((unsigned char)(value >> shift));
}


void
put_float(Bytes& out, float value)
{
	uint32 bits;
	// Copies the bit pattern, where a cast would convert the value: 2.0f is 0x40000000 and goes
	// out as 40 00 00 00.
	std::memcpy(&bits, &value, sizeof(bits));
	put_be32(out, bits);
}


// The defaults describe a valid bitmap of 3 x 2 pixels. right and bottom are inclusive, so right =
// 2 means three columns; at 4 bytes each that is 12 bytes a row and 24 for two rows. A change to
// one field often needs others changed to stay consistent.
struct Header {
	uint32 magic = B_TRANSLATOR_BITMAP;
	float left = 0;
	float top = 0;
	float right = 2;
	float bottom = 1;
	uint32 rowBytes = 12;
	uint32 colors = B_RGBA32;
	uint32 dataSize = 24;

	// The order of the calls is the layout of the header. Eight fields of 4 bytes make the 32
	// bytes after which the tests place the pixels.
	Bytes Encode() const
	{
		Bytes out;
		put_be32(out, magic);
		put_float(out, left);
		put_float(out, top);
		put_float(out, right);
		put_float(out, bottom);
		put_be32(out, rowBytes);
		put_be32(out, colors);
		put_be32(out, dataSize);
		return out;
	}
};


// Starts 3, 10, 17 and repeats only after 256 bytes, as 7 is odd, so pixels that land a few bytes
// off do not compare equal.
Bytes
sample_pixels(size_t size)
{
	Bytes pixels(size);
	for (size_t i = 0; i < size; i++)
		pixels[i] = (unsigned char)(i * 7 + 3);
	return pixels;
}

}	// namespace


TEST(BitmapStreamTest, Write_BuildsTheBitmapFromPieces)
{
	Bytes bytes = Header().Encode();
	Bytes pixels = sample_pixels(24);
	bytes.insert(bytes.end(), pixels.begin(), pixels.end());

	BBitmapStream stream;
	// The header in two writes, the pixels in three.
	const size_t kPieces[] = {5, 27, 10, 1, 13};
	size_t offset = 0;
	// 5 + 27 = 32 ends the header and 10 + 1 + 13 = 24 ends the pixels. The cuts at 5, 42 and 43
	// fall inside a 4-byte field or pixel, so the stream has to keep partial ones between writes.
	for (size_t piece : kPieces) {
		ASSERT_EQ(stream.Write(bytes.data() + offset, piece), ssize_t(piece)) << offset;
		offset += piece;
	}
	ASSERT_EQ(offset, bytes.size());
	off_t size = 0;
	EXPECT_EQ(stream.GetSize(&size), B_OK);
	EXPECT_EQ(size, off_t(bytes.size()));

	BBitmap* bitmap = nullptr;
	ASSERT_EQ(stream.DetachBitmap(&bitmap), B_OK);
	// Detaching passes ownership to the caller, so the test has to delete the bitmap.
	std::unique_ptr<BBitmap> owned(bitmap);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
	EXPECT_EQ(bitmap->ColorSpace(), B_RGBA32);
	EXPECT_EQ(std::memcmp(bitmap->Bits(), pixels.data(), pixels.size()), 0);

	BBitmap* again = nullptr;
	EXPECT_EQ(stream.DetachBitmap(&again), B_ERROR);
	EXPECT_EQ(again, nullptr);
	EXPECT_EQ(stream.DetachBitmap(nullptr), B_BAD_VALUE);
}


// A header that cannot describe a sane bitmap is refused when written, and
// nothing is allocated for it.
TEST(BitmapStreamTest, Write_RefusesBadHeaders)
{
	// Where a changed field affects others, they are usually adjusted too, so that the named fault
	// is what gets the header refused.
	const struct {
		const char* what;
		void (*change)(Header& header);
	} kCases[] = {
		{"wrong magic", [](Header& h) { h.magic = 'JUNK'; }},
		{"not at the origin", [](Header& h) { h.left = 1; h.right = 3; }},
		{"negative size", [](Header& h) { h.right = -2; }},
		{"fractional size", [](Header& h) { h.right = 2.5f; }},
		{"not a number", [](Header& h) { h.bottom = std::numeric_limits<float>::quiet_NaN(); }},
		{"infinite", [](Header& h) { h.right = std::numeric_limits<float>::infinity(); }},
		{"too wide", [](Header& h) {
			// Consistent apart from the width: 100001 pixels x 4 = 400004 bytes a row, and two
			// rows make 800008.
			h.right = 100000; h.rowBytes = 400004; h.dataSize = 800008; }},
		{"too many pixels", [](Header& h) {
			h.right = 8191; h.bottom = 8191; h.rowBytes = 32768; h.dataSize = 32768u * 8192u; }},
		{"rows too short", [](Header& h) { h.rowBytes = 8; h.dataSize = 16; }},
		{"rows absurdly long", [](Header& h) { h.rowBytes = 1 << 20; h.dataSize = 2 << 20; }},
		{"data size disagrees", [](Header& h) { h.dataSize = 25; }},
		{"data size overflows", [](Header& h) {
			// 16384 rows of 0x40000 bytes are 2^32, which is 0 in 32 bits. The data size of 0
			// would therefore match a product computed in uint32.
			h.bottom = 16383; h.rowBytes = 0x40000; h.dataSize = 0; }},
		{"unknown colour space", [](Header& h) { h.colors = 0x1234; }},
	};
	for (const auto& testCase : kCases) {
		SCOPED_TRACE(testCase.what);
		Header header;
		testCase.change(header);
		Bytes bytes = header.Encode();
		BBitmapStream stream;
		EXPECT_LT(stream.Write(bytes.data(), bytes.size()), 0);
		BBitmap* bitmap = nullptr;
		EXPECT_EQ(stream.DetachBitmap(&bitmap), B_ERROR);
		// Nor does more data make it take the header later.
		Bytes pixels = sample_pixels(24);
		EXPECT_LT(stream.WriteAt(32, pixels.data(), pixels.size()), 0);
	}
}


TEST(BitmapStreamTest, Write_StaysInsideTheBitmap)
{
	Bytes header = Header().Encode();
	BBitmapStream stream;
	Bytes pixels = sample_pixels(24);
	// Pixels before the header are refused.
	EXPECT_LT(stream.WriteAt(32, pixels.data(), pixels.size()), 0);
	ASSERT_EQ(stream.WriteAt(0, header.data(), header.size()), 32);
	// 20 + 8 = 28 passes the end of the 24 pixel bytes. The write is refused as a whole, not cut
	// to the 4 bytes that would fit.
	EXPECT_LT(stream.WriteAt(32 + 20, pixels.data(), 8), 0);
	EXPECT_LT(stream.WriteAt(1000, pixels.data(), 1), 0);
	EXPECT_LT(stream.WriteAt(-1, pixels.data(), 1), 0);
	// 16 + 8 = 24 ends exactly on the last byte, which is allowed, and no earlier pixels need to
	// be written first.
	EXPECT_EQ(stream.WriteAt(32 + 16, pixels.data(), 8), 8);
}


TEST(BitmapStreamTest, Read_GivesHeaderAndPixelsOfABitmap)
{
	// Not deleted in this test: the stream constructed below takes ownership.
	auto* bitmap = new CountedBitmap(BRect(0, 0, 3, 2), B_RGB32);
	Bytes pixels = sample_pixels(size_t(bitmap->BitsLength()));
	std::memcpy(bitmap->Bits(), pixels.data(), pixels.size());

	int destroyedBefore = sBitmapsDestroyed;
	{
		BBitmapStream stream(bitmap);
		Bytes expected;
		Header header;
		header.right = 3;
		header.bottom = 2;
		header.rowBytes = uint32(bitmap->BytesPerRow());
		header.colors = B_RGB32;
		header.dataSize = uint32(bitmap->BitsLength());
		expected = header.Encode();
		expected.insert(expected.end(), pixels.begin(), pixels.end());

		// Ten bytes more than the stream holds: the read must return only what there is, and the
		// next one 0.
		Bytes read(expected.size() + 10, 0xee);
		ASSERT_EQ(stream.Read(read.data(), read.size()), ssize_t(expected.size()));
		read.resize(expected.size());
		EXPECT_EQ(read, expected);
		EXPECT_EQ(stream.Read(read.data(), 1), 0);

		// Copying the bytes into a new stream makes an equal bitmap.
		BBitmapStream copy;
		ASSERT_EQ(copy.Write(expected.data(), expected.size()), ssize_t(expected.size()));
		BBitmap* copied = nullptr;
		ASSERT_EQ(copy.DetachBitmap(&copied), B_OK);
		// This bitmap was made by the stream and is no CountedBitmap, so deleting it leaves the
		// counter alone.
		std::unique_ptr<BBitmap> owned(copied);
		EXPECT_EQ(copied->ColorSpace(), B_RGB32);
		EXPECT_EQ(std::memcmp(copied->Bits(), pixels.data(), pixels.size()), 0);
	}
	// A bitmap that was not detached goes with its stream.
	EXPECT_EQ(sBitmapsDestroyed, destroyedBefore + 1);

	auto* kept = new CountedBitmap(BRect(0, 0, 1, 1), B_RGBA32);
	{
		BBitmapStream stream(kept);
		BBitmap* detached = nullptr;
		ASSERT_EQ(stream.DetachBitmap(&detached), B_OK);
		EXPECT_EQ(detached, kept);
	}
	// Still the earlier count: a stream whose bitmap was detached no longer deletes it, and kept
	// is valid until the delete below.
	EXPECT_EQ(sBitmapsDestroyed, destroyedBefore + 1);
	delete kept;
}
