#pragma once

// BTranslatorRoster: turns picture files into B_TRANSLATOR_BITMAP streams.
// It reads PNG, JPEG, GIF (the first frame) and BMP, decoded by the display
// server's image readers. Before decoding it checks that the file is
// complete (a truncated file is refused rather than shown half grey) and
// that its declared size is within BBitmapStream::kMaxPixels, so a hostile
// file cannot make it allocate a giant picture.
//
// Default() is shared by the whole process; Translate() keeps no state and
// may be called from any thread.

#include <TranslationDefs.h>

class BMessage;
class BPositionIO;


class BTranslatorRoster {
public:
	BTranslatorRoster();
	~BTranslatorRoster();

	static BTranslatorRoster* Default();

	// Identifies the picture from the source's current position (which it
	// leaves unchanged): B_OK and outInfo filled, or B_NO_TRANSLATOR.
	status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
		uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);

	// Reads the picture from the source's current position and writes it
	// to the destination as a B_TRANSLATOR_BITMAP stream. wantOutType must
	// be B_TRANSLATOR_BITMAP (or 0). B_NO_TRANSLATOR for anything that is no
	// picture the roster reads, B_ILLEGAL_DATA for a truncated or damaged
	// one or one larger than the kit accepts, or the destination's error.
	status_t Translate(BPositionIO* source, const translator_info* info,
		BMessage* ioExtension, BPositionIO* destination, uint32 wantOutType,
		uint32 hintType = 0, const char* hintMIME = nullptr);

	// The largest picture file read, in bytes.
	static constexpr int64 kMaxFileSize = 64 * 1024 * 1024;
};
