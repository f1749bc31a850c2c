/*
 * Presents a 32-byte big-endian header followed by the bitmap's own pixel memory as one stream.
 * WriteAt() gathers the header in order, _AcceptHeader() checks it and allocates the bitmap, and
 * later bytes go straight into its pixels. With a bitmap passed in, _MakeHeader() supplies the
 * header instead, and ReadAt() joins the two parts. fBitmap being set marks the header as
 * accepted; fDetached ends reading and writing.
 */
#include "BitmapStream.h"

#include <Bitmap.h>

#include <cstring>


namespace {

// A picture wider or taller than this is refused even when its area fits.
constexpr int64 kMaxSide = 16384;


uint32
get_be32(const unsigned char* in)
{
	// Each byte is widened before the shift, since a plain byte promotes to signed int and a shift
	// by 24 could reach the sign bit.
	return uint32(in[0]) << 24 | uint32(in[1]) << 16 | uint32(in[2]) << 8 | uint32(in[3]);
}


float
get_float(const unsigned char* in)
{
	uint32 bits = get_be32(in);
	float value;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}


void
put_be32(unsigned char* out, uint32 value)
{
	out[0] = uint8(value >> 24);
	out[1] = uint8(value >> 16);
	out[2] = uint8(value >> 8);
	out[3] = uint8(value);
}


void
put_float(unsigned char* out, float value)
{
	uint32 bits;
	std::memcpy(&bits, &value, sizeof(bits));
	put_be32(out, bits);
}

}	// namespace


// Ownership is taken even of a bitmap that fails InitCheck(): it is deleted here and the stream
// starts out empty.
BBitmapStream::BBitmapStream(BBitmap* bitmap)
	:
	fBitmap(nullptr),
	fDetached(false),
	fHeaderBytes(0),
	fPosition(0)
{
	std::memset(fHeader, 0, sizeof(fHeader));
	if (bitmap != nullptr && bitmap->InitCheck() == B_OK) {
		fBitmap = bitmap;
		_MakeHeader();
	} else {
		delete bitmap;
	}
}


BBitmapStream::~BBitmapStream()
{
	if (!fDetached)
		delete fBitmap;
}


void
BBitmapStream::_MakeHeader()
{
	BRect bounds = fBitmap->Bounds();
	put_be32(fHeader, B_TRANSLATOR_BITMAP);
	put_float(fHeader + 4, bounds.left);
	put_float(fHeader + 8, bounds.top);
	put_float(fHeader + 12, bounds.right);
	put_float(fHeader + 16, bounds.bottom);
	put_be32(fHeader + 20, uint32(fBitmap->BytesPerRow()));
	put_be32(fHeader + 24, uint32(fBitmap->ColorSpace()));
	put_be32(fHeader + 28, uint32(fBitmap->BitsLength()));
	fHeaderBytes = sizeof(fHeader);
}


status_t
BBitmapStream::_AcceptHeader()
{
	if (get_be32(fHeader) != B_TRANSLATOR_BITMAP)
		return B_BAD_TYPE;
	float left = get_float(fHeader + 4);
	float top = get_float(fHeader + 8);
	float right = get_float(fHeader + 12);
	float bottom = get_float(fHeader + 16);
	uint32 rowBytes = get_be32(fHeader + 20);
	color_space colors = color_space(get_be32(fHeader + 24));
	uint32 dataSize = get_be32(fHeader + 28);

	// NaN fails every comparison and is refused with the rest.
	if (!(left == 0 && top == 0 && right >= 0 && bottom >= 0 && right < kMaxSide
			&& bottom < kMaxSide))
		return B_BAD_VALUE;
	int64 width = int64(right) + 1;
	int64 height = int64(bottom) + 1;
	// The round trip through int64 refuses fractional bounds: right = 99.5 gives width 100, and 99
	// differs from 99.5. The area limit still matters below kMaxSide: 16384 by 1024 is exactly
	// kMaxPixels, one more row is refused.
	if (float(width - 1) != right || float(height - 1) != bottom
		|| width * height > kMaxPixels)
		return B_BAD_VALUE;
	int32 minimumRowBytes = bitmap_bytes_per_row(colors, int32(width));
	// Padding of up to 64 bytes a row is tolerated, so a minimum of 40 admits 40 to 104 in steps
	// of four. The 64-bit product cannot wrap into a false match with dataSize.
	if (minimumRowBytes <= 0 || rowBytes < uint32(minimumRowBytes)
		|| rowBytes > uint32(minimumRowBytes) + 64 || rowBytes % 4 != 0
		|| uint64(rowBytes) * uint64(height) != dataSize)
		return B_BAD_VALUE;

	BBitmap* bitmap = new BBitmap(BRect(0, 0, right, bottom), 0, colors, int32(rowBytes));
	// WriteAt() and ReadAt() take their limits from BitsLength(), so it has to agree with the size
	// the header declared.
	if (bitmap->InitCheck() != B_OK || bitmap->BitsLength() != int32(dataSize)) {
		delete bitmap;
		return B_NO_MEMORY;
	}
	fBitmap = bitmap;
	return B_OK;
}


ssize_t
BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fDetached)
		return B_NOT_ALLOWED;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	const unsigned char* in = static_cast<const unsigned char*>(buffer);
	size_t written = 0;

	// The header is taken in order; the bitmap is made once it is whole.
	while (written < size && fBitmap == nullptr) {
		// Header bytes must continue exactly where the last write stopped. A 40-byte write at 0
		// fills the header with 32 bytes and leaves 8 for the pixels.
		if (uint64(position) + written != fHeaderBytes)
			return written > 0 ? ssize_t(written) : ssize_t(B_BAD_VALUE);
		size_t part = std::min(size - written, sizeof(fHeader) - fHeaderBytes);
		std::memcpy(fHeader + fHeaderBytes, in + written, part);
		fHeaderBytes += part;
		written += part;
		if (fHeaderBytes == sizeof(fHeader)) {
			status_t status = _AcceptHeader();
			if (status != B_OK) {
				// Forgetting the refused header lets a new one be written from position 0.
				fHeaderBytes = 0;
				return status;
			}
		}
	}
	// A write that ended inside the header stops here, because fBitmap may still be null and is
	// used below.
	if (written == size)
		return ssize_t(written);

	uint64 start = uint64(position) + written;
	uint64 end = sizeof(fHeader) + uint64(fBitmap->BitsLength());
	// Once the bitmap exists its header cannot be rewritten. Pixels that would run past the end
	// are refused as a whole, not cut short; only header bytes taken by this same call are then
	// reported.
	if (start < sizeof(fHeader) || start + (size - written) > end)
		return written > 0 ? ssize_t(written) : ssize_t(B_BAD_VALUE);
	std::memcpy(static_cast<unsigned char*>(fBitmap->Bits()) + (start - sizeof(fHeader)),
		in + written, size - written);
	return ssize_t(size);
}


ssize_t
BBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fDetached)
		return B_NOT_ALLOWED;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	off_t total = 0;
	GetSize(&total);
	if (position >= total)
		return 0;
	size = size_t(std::min<uint64>(size, uint64(total - position)));
	unsigned char* out = static_cast<unsigned char*>(buffer);
	size_t done = 0;
	// A read may span both parts: 16 bytes at position 24 are 8 of header and 8 of pixels.
	if (uint64(position) < sizeof(fHeader)) {
		size_t part = std::min(size, sizeof(fHeader) - size_t(position));
		std::memcpy(out, fHeader + position, part);
		done = part;
	}
	// Without a bitmap the total is at most fHeaderBytes, so the header part has already satisfied
	// the read and fBitmap is not touched.
	if (done < size) {
		uint64 offset = uint64(position) + done - sizeof(fHeader);
		std::memcpy(out + done, static_cast<const unsigned char*>(fBitmap->Bits()) + offset,
			size - done);
		done = size;
	}
	return ssize_t(done);
}


off_t
BBitmapStream::Seek(off_t position, uint32 seekMode)
{
	off_t base = 0;
	if (seekMode == SEEK_CUR) {
		base = fPosition;
	} else if (seekMode == SEEK_END) {
		GetSize(&base);
	} else if (seekMode != SEEK_SET) {
		return B_BAD_VALUE;
	}
	if (base + position < 0)
		return B_BAD_VALUE;
	// Seeking past the end is allowed; ReadAt() then returns 0.
	fPosition = base + position;
	return fPosition;
}


off_t
BBitmapStream::Position() const
{
	return fPosition;
}


// The header fixes the size, so only the current size is accepted.
status_t
BBitmapStream::SetSize(off_t size)
{
	off_t current = 0;
	GetSize(&current);
	return size == current ? B_OK : B_NOT_ALLOWED;
}


status_t
BBitmapStream::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// A detached bitmap belongs to the caller and may be gone, so it is not asked for its length.
	if (fBitmap != nullptr && !fDetached)
		*size = off_t(sizeof(fHeader)) + fBitmap->BitsLength();
	else
		*size = off_t(fHeaderBytes);
	return B_OK;
}


status_t
BBitmapStream::DetachBitmap(BBitmap** outBitmap)
{
	if (outBitmap == nullptr)
		return B_BAD_VALUE;
	if (fBitmap == nullptr || fDetached)
		return B_ERROR;
	*outBitmap = fBitmap;
	// The pointer stays set; this flag alone keeps the destructor from deleting the caller's
	// bitmap.
	fDetached = true;
	return B_OK;
}
