/*
 * Holds a picture's pixels in a reference-counted buffer that copies share until one of them
 * writes. A constructor either goes through _Allocate, which checks the sizes, clears the buffer
 * and sets the fields, or through _Share, which only takes over another bitmap's buffer and
 * fields. Bits(), SetBits() and ImportBits() pass through _Unshare before writing, so the write
 * never shows in another bitmap, while Archive() and DisplayPixels() read fBits directly and leave
 * the sharing as it is. A failed construction leaves its error in fInitStatus, which these methods
 * test before they touch the pixels.
 */
#include <Bitmap.h>

#include <Message.h>
#include <TypeConstants.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Bigger than any picture OwlTalk has reason to hold; guards the size
// arithmetic against absurd archives.
constexpr int64 kMaxDimension = 16384;
// At this limit a buffer's length still fits the int32 that BitsLength() returns. Large pictures
// meet it before kMaxDimension: 8192 x 8192 pixels of 4 bytes are exactly 256 MiB and pass, 16384
// x 16384 do not.
constexpr int64 kMaxBytes = 256 * 1024 * 1024;

int32 BytesPerPixel(color_space colorSpace)
{
	switch (colorSpace) {
		case B_RGB32:
		case B_RGBA32:
			return 4;
		default:
			return 0;
	}
}

// Whole pixels covered by an inclusive bounds rectangle, or -1.
int64 Extent(float from, float to)
{
	if (!std::isfinite(from) || !std::isfinite(to) || to < from)
		return -1;
	// Bounds are inclusive, so 0 to 99 is 100 pixels. The small addend makes up for float
	// rounding: 0 to 98.99995 gives 100.00005 and still counts as 100, not 99.
	double extent = std::floor(static_cast<double>(to) - from + 1.0 + 0.0001);
	if (extent < 1 || extent > kMaxDimension)
		return -1;
	return static_cast<int64>(extent);
}

}  // namespace

int32 bitmap_bytes_per_row(color_space colorSpace, int32 width)
{
	return BytesPerPixel(colorSpace) * width;
}

BBitmap::BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews, bool needsContiguous)
{
	uint32 flags = 0;
	if (acceptsViews)
		flags |= B_BITMAP_ACCEPTS_VIEWS;
	if (needsContiguous)
		flags |= B_BITMAP_IS_CONTIGUOUS;
	_Allocate(bounds, flags, colorSpace, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space colorSpace, int32 bytesPerRow,
	screen_id)
{
	_Allocate(bounds, flags, colorSpace, bytesPerRow);
}

BBitmap::BBitmap(const BBitmap& source)
	:
	BArchivable()
{
	if (source.InitCheck() != B_OK) {
		fInitStatus = source.InitCheck();
		return;
	}
	_Share(source);
}

BBitmap::BBitmap(const BBitmap* source)
{
	if (source == nullptr || source->InitCheck() != B_OK) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	_Share(*source);
}

BBitmap::BBitmap(BMessage* archive)
	:
	BArchivable(archive)
{
	if (archive == nullptr) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	BRect frame;
	int32 space = 0;
	int32 flags = 0;
	int32 rowBytes = 0;
	const void* data = nullptr;
	ssize_t size = 0;
	if (archive->FindRect("_frame", &frame) != B_OK
		|| archive->FindInt32("_cspace", &space) != B_OK
		|| archive->FindInt32("_rowbytes", &rowBytes) != B_OK
		|| archive->FindData("_data", B_RAW_TYPE, &data, &size) != B_OK) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	// The flags are optional: the result goes unchecked, so an archive without them still loads.
	archive->FindInt32("_bmflags", &flags);
	color_space colorSpace = static_cast<color_space>(space);
	int64 width = Extent(frame.left, frame.right);
	int64 height = Extent(frame.top, frame.bottom);
	int32 bytesPerPixel = BytesPerPixel(colorSpace);
	// Every size must agree: a row holds the width, and the data is exactly
	// the rows.
	if (width < 0 || height < 0 || bytesPerPixel == 0 || rowBytes < width * bytesPerPixel
		|| static_cast<int64>(rowBytes) * height > kMaxBytes
		|| static_cast<int64>(size) != static_cast<int64>(rowBytes) * height) {
		fInitStatus = B_BAD_DATA;
		return;
	}
	// The width is at least 1 here, so the row test above has also refused zero and negative row
	// bytes, B_ANY_BYTES_PER_ROW among them. The new buffer is therefore exactly `size` bytes
	// long, which the memcpy relies on.
	_Allocate(frame, static_cast<uint32>(flags), colorSpace, rowBytes);
	if (fInitStatus != B_OK)
		return;
	std::memcpy(fBits.get(), data, static_cast<size_t>(size));

	// The picture at twice the density, when it has exactly the size.
	const void* doubledData = nullptr;
	ssize_t doubledSize = 0;
	int64 doubledRow = 2 * width * bytesPerPixel;
	// A 16 x 16 picture needs rows of 2 * 16 * 4 = 128 bytes and 128 * 32 = 4096 bytes in all.
	// Data of another length, or a doubled side past kMaxDimension, is left out without failing
	// the bitmap itself.
	if (archive->FindData("_data2x", B_RAW_TYPE, &doubledData, &doubledSize) == B_OK
		&& static_cast<int64>(doubledSize) == doubledRow * 2 * height && width > 0 && height > 0) {
		auto doubled = std::make_shared<BBitmap>(
			BRect(0, 0, static_cast<float>(2 * width - 1), static_cast<float>(2 * height - 1)),
			colorSpace);
		if (doubled->InitCheck() == B_OK
			&& doubled->ImportBits(doubledData, static_cast<int32>(doubledSize),
				static_cast<int32>(doubledRow), 0, colorSpace) == B_OK) {
			fDoubled = std::move(doubled);
		}
	}
}

BBitmap::~BBitmap() = default;

BArchivable* BBitmap::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BBitmap"))
		return nullptr;
	return new (std::nothrow) BBitmap(archive);
}

status_t BBitmap::Archive(BMessage* into, bool deep) const
{
	if (into == nullptr)
		return B_BAD_VALUE;
	if (fInitStatus != B_OK)
		return fInitStatus;
	status_t status = BArchivable::Archive(into, deep);
	if (status == B_OK)
		status = into->AddRect("_frame", fBounds);
	if (status == B_OK)
		status = into->AddInt32("_cspace", static_cast<int32>(fColorSpace));
	if (status == B_OK)
		status = into->AddInt32("_bmflags", static_cast<int32>(fFlags));
	if (status == B_OK)
		status = into->AddInt32("_rowbytes", fBytesPerRow);
	// Bits() would not do here: it drops fDoubled, which is still to be written below.
	if (status == B_OK)
		status = into->AddData("_data", B_RAW_TYPE, fBits.get(), BitsLength());
	if (status == B_OK && fDoubled) {
		status = into->AddData("_data2x", B_RAW_TYPE, fDoubled->fBits.get(),
			fDoubled->BitsLength());
	}
	return status;
}

void BBitmap::_Share(const BBitmap& source)
{
	fBits = source.fBits;
	fBounds = source.fBounds;
	fColorSpace = source.fColorSpace;
	fFlags = source.fFlags;
	fBytesPerRow = source.fBytesPerRow;
	fRows = source.fRows;
	fDoubled = source.fDoubled;
	fInitStatus = B_OK;
}

// Must run before each write, and fBits must be read again afterwards, since the buffer may have
// been replaced. On false the caller must not write. Only this bitmap lets go of its doubled
// picture; copies keep theirs.
bool BBitmap::_Unshare() const
{
	if (fBits == nullptr)
		return false;
	// About to be written: the picture at twice the density would differ.
	fDoubled.reset();
	if (fBits.use_count() == 1)
		return true;
	size_t length = static_cast<size_t>(fBytesPerRow) * static_cast<size_t>(fRows);
	std::shared_ptr<uint8[]> own(new (std::nothrow) uint8[length]);
	if (own == nullptr)
		return false;
	std::memcpy(own.get(), fBits.get(), length);
	fBits = std::move(own);
	return true;
}

void* BBitmap::Bits() const
{
	if (fInitStatus != B_OK || !_Unshare())
		return nullptr;
	return fBits.get();
}

void BBitmap::_Allocate(BRect bounds, uint32 flags, color_space colorSpace, int32 bytesPerRow)
{
	fBits.reset();
	int64 width = Extent(bounds.left, bounds.right);
	int64 height = Extent(bounds.top, bounds.bottom);
	int32 bytesPerPixel = BytesPerPixel(colorSpace);
	if (width < 0 || height < 0 || bytesPerPixel == 0) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	if (bytesPerRow == B_ANY_BYTES_PER_ROW)
		bytesPerRow = static_cast<int32>(width * bytesPerPixel);
	if (bytesPerRow < width * bytesPerPixel || static_cast<int64>(bytesPerRow) * height > kMaxBytes) {
		fInitStatus = B_BAD_VALUE;
		return;
	}
	size_t length = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(height);
	fBits.reset(new (std::nothrow) uint8[length], std::default_delete<uint8[]>());
	if (!fBits) {
		fInitStatus = B_NO_MEMORY;
		return;
	}
	std::memset(fBits.get(), (flags & B_BITMAP_CLEAR_TO_WHITE) ? 0xff : 0x00, length);
	// Only the size of the bounds is kept: (10, 10, 19, 19) becomes (0, 0, 9, 9).
	fBounds = BRect(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1));
	fColorSpace = colorSpace;
	fFlags = flags;
	fBytesPerRow = bytesPerRow;
	fRows = static_cast<int32>(height);
	fInitStatus = B_OK;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space colorSpace)
{
	// _Unshare comes last, so a call refused by the other tests neither copies the buffer nor
	// drops the doubled picture.
	if (fInitStatus != B_OK || data == nullptr || length <= 0 || offset < 0
		|| colorSpace != fColorSpace || offset >= BitsLength() || !_Unshare()) {
		return;
	}
	// Data past the end is cut off: with 400 bytes of bits, 20 bytes at offset 390 copy only 10.
	int32 count = std::min(length, BitsLength() - offset);
	std::memcpy(fBits.get() + offset, data, static_cast<size_t>(count));
}

status_t BBitmap::ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
	color_space colorSpace)
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	if (data == nullptr || length < 0 || offset < 0 || colorSpace != fColorSpace)
		return B_BAD_VALUE;
	if (!_Unshare())
		return B_NO_MEMORY;
	if (bytesPerRow <= 0)
		bytesPerRow = fBytesPerRow;
	int32 rowLength = std::min(bytesPerRow, fBytesPerRow);
	const uint8* from = static_cast<const uint8*>(data);
	int64 copied = 0;
	// Each turn fills one row from its start, so the two layouts may differ: importing 416-byte
	// rows into 400-byte ones copies 400 bytes and steps 416 in the data. The offset only chooses
	// the first row; its remainder within a row is dropped.
	for (int32 row = offset / fBytesPerRow; row < fRows && copied < length; row++) {
		int32 count = static_cast<int32>(std::min<int64>(rowLength, length - copied));
		std::memcpy(fBits.get() + static_cast<size_t>(row) * fBytesPerRow, from + copied,
			static_cast<size_t>(count));
		copied += bytesPerRow;
	}
	return B_OK;
}

status_t BBitmap::ImportBits(const BBitmap* source)
{
	if (source == nullptr || source->InitCheck() != B_OK)
		return B_BAD_VALUE;
	// Read without making the source take a copy of its pixels.
	return ImportBits(source->fBits.get(), source->BitsLength(), source->BytesPerRow(), 0,
		source->ColorSpace());
}

display_pixels BBitmap::DisplayPixels() const
{
	display_pixels pixels = {};
	if (fInitStatus != B_OK)
		return pixels;
	// Borrowed, not copied: the pointer holds only while this bitmap keeps its buffer, which a
	// later write may replace.
	pixels.bits = fBits.get();
	pixels.width = fBounds.IntegerWidth() + 1;
	pixels.height = fRows;
	pixels.bytesPerRow = fBytesPerRow;
	pixels.colorSpace = fColorSpace;
	return pixels;
}
