#pragma once

// BBitmap: a picture in memory, B_RGB32 or B_RGBA32 (four bytes a pixel,
// blue, green, red, alpha). Views draw it with BView::DrawBitmap. It
// archives to a BMessage with the fields "class" ("BBitmap"), "_frame" (the
// bounds), "_cspace" (int32), "_bmflags" (int32), "_rowbytes" (int32) and
// "_data" (the rows top to bottom, B_RAW_TYPE); an archive whose sizes do
// not agree (too few bytes a row, data of another length, an unknown colour
// space, an absurd size) makes a bitmap whose InitCheck() fails.
//
// Copies share their pixels until one of them is written: a copy costs no
// pixel memory, and Bits(), SetBits() and ImportBits() give the bitmap a
// pixel buffer of its own first when another bitmap still shares it. Each
// bitmap is still its owner's alone; drawing reads the pixels without
// taking a copy.
//
// An archive may also hold "_data2x": the same picture drawn at twice the
// density (twice the width and height, rows of twice the bytes). Views
// draw from it on a screen of twice the density (DoubleScale()), so a
// picture stays as sharp there as text; writing the pixels drops it.
//
// Not thread-safe: one thread uses a bitmap at a time. Bitmaps that share
// pixels may be used on different threads, since shared pixels are never
// written.

#include <Archivable.h>
#include <GraphicsDefs.h>
#include <Rect.h>

#include <DisplayDefs.h>

#include <memory>

class BMessage;

// Bitmap flags.
enum : uint32 {
	B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
	B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
	B_BITMAP_IS_AREA = 0x00000004,
	B_BITMAP_IS_LOCKED = 0x00000008 | B_BITMAP_IS_AREA,
	B_BITMAP_IS_CONTIGUOUS = 0x00000010 | B_BITMAP_IS_LOCKED,
	B_BITMAP_IS_OFFSCREEN = 0x00000020,
	B_BITMAP_NO_SERVER_LINK = 0x00000200,
};

constexpr int32 B_ANY_BYTES_PER_ROW = -1;

class BBitmap : public BArchivable {
public:
	BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews = false,
		bool needsContiguous = false);
	BBitmap(BRect bounds, uint32 flags, color_space colorSpace,
		int32 bytesPerRow = B_ANY_BYTES_PER_ROW, screen_id screen = B_MAIN_SCREEN_ID);
	BBitmap(const BBitmap& source);
	explicit BBitmap(const BBitmap* source);
	explicit BBitmap(BMessage* archive);
	~BBitmap() override;
	BBitmap& operator=(const BBitmap&) = delete;

	static BArchivable* Instantiate(BMessage* archive);
	status_t Archive(BMessage* into, bool deep = true) const override;

	status_t InitCheck() const { return fInitStatus; }
	bool IsValid() const { return fInitStatus == B_OK; }

	// Zeroed pixels (white with B_BITMAP_CLEAR_TO_WHITE); null when invalid.
	// Writable: the bitmap stops sharing its pixels first.
	void* Bits() const;
	int32 BitsLength() const { return fBytesPerRow * fRows; }
	int32 BytesPerRow() const { return fBytesPerRow; }
	color_space ColorSpace() const { return fColorSpace; }
	// (0, 0, width - 1, height - 1).
	BRect Bounds() const { return fBounds; }
	uint32 Flags() const { return fFlags; }

	// Copies `length` bytes into the bits at `offset`; the data must already
	// be in the bitmap's colour space.
	void SetBits(const void* data, int32 length, int32 offset, color_space colorSpace);
	// Copies rows of another layout (same colour space) into the bitmap.
	status_t ImportBits(const void* data, int32 length, int32 bytesPerRow,
		int32 offset, color_space colorSpace);
	status_t ImportBits(const BBitmap* source);

	// Bitmaps are never shared with another thread by the kit; these always
	// succeed and exist for the familiar interface.
	bool Lock() { return true; }
	void Unlock() {}

	// The pixels as the display server reads them.
	display_pixels DisplayPixels() const;
	// The picture at twice the density, or null (see above).
	const BBitmap* DoubleScale() const { return fDoubled.get(); }

private:
	void _Allocate(BRect bounds, uint32 flags, color_space colorSpace, int32 bytesPerRow);
	void _Share(const BBitmap& source);
	// Gives the bitmap pixels of its own when others share them.
	bool _Unshare() const;

	status_t fInitStatus = B_NO_INIT;
	BRect fBounds;
	color_space fColorSpace = B_NO_COLOR_SPACE;
	uint32 fFlags = 0;
	int32 fBytesPerRow = 0;
	int32 fRows = 0;
	// Shared with the copies until written; the buffer is never written
	// while shared.
	mutable std::shared_ptr<uint8[]> fBits;
	// Shared with the copies; dropped when the pixels are written.
	mutable std::shared_ptr<const BBitmap> fDoubled;
};

// Bytes a row for a width in a colour space (B_RGB32, B_RGBA32: 4 a pixel),
// or 0 for a colour space bitmaps do not support.
int32 bitmap_bytes_per_row(color_space colorSpace, int32 width);
