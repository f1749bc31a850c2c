#pragma once

// BBitmapStream: a B_TRANSLATOR_BITMAP stream (a TranslatorBitmap header and
// the pixels) that builds a BBitmap as it is written, or presents a bitmap
// for reading. Translating into one and calling DetachBitmap() is how a
// picture file becomes a bitmap.
//
// The stream owns its bitmap until DetachBitmap() hands it over; the
// destructor deletes a bitmap that was not detached. A header that declares
// an unsupported colour space, sizes that do not agree or a picture larger
// than the kit accepts is refused when written, before anything is
// allocated. Not thread-safe.

#include <DataIO.h>
#include <TranslationDefs.h>

class BBitmap;


class BBitmapStream : public BPositionIO {
public:
	// With a bitmap, the stream reads as that bitmap and owns it.
	explicit BBitmapStream(BBitmap* bitmap = nullptr);
	~BBitmapStream() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// Hands the bitmap to the caller: B_OK, B_BAD_VALUE for a null
	// argument, B_ERROR when the stream holds no bitmap (yet).
	status_t DetachBitmap(BBitmap** outBitmap);

	// The largest picture a stream accepts, in pixels.
	static constexpr int64 kMaxPixels = 16 * 1024 * 1024;

private:
	status_t _AcceptHeader();
	void _MakeHeader();

	BBitmap* fBitmap;
	bool fDetached;
	unsigned char fHeader[kTranslatorBitmapHeaderSize];
	size_t fHeaderBytes;	// how much of the header has been written, in order
	off_t fPosition;
};
