#pragma once

// Font metrics and the installed families. Usable from any thread; the first
// call starts the display server (Qt needs its application object before
// any font work). "DejaVu Sans" is the plain and bold font, "DejaVu Sans
// Mono" the fixed one.

#include <DisplayDefs.h>

#include <string>

enum display_font_kind : int32_t {
	kDisplayPlainFont = 0,
	kDisplayBoldFont = 1,
	kDisplayFixedFont = 2,
};

// Truncation modes (same values as B_TRUNCATE_*).
enum : uint32_t {
	kDisplayTruncateEnd = 0,
	kDisplayTruncateBeginning = 1,
	kDisplayTruncateMiddle = 2,
	kDisplayTruncateSmart = 3,
};

class DisplayFonts {
public:
	static void GetDefault(display_font_kind kind, display_font* font);

	static float StringWidth(const display_font& font, const char* text, int32_t length);
	static void GetHeight(const display_font& font, display_font_height* height);
	// Shortens `text` to fit `width`, putting "…" where `mode` says.
	static void TruncateString(const display_font& font, const char* text,
		int32_t length, uint32_t mode, float width, std::string* result);

	static int32_t CountFamilies();
	static bool GetFamily(int32_t index, std::string* family);
	static int32_t CountStyles(const char* family);
	static bool GetStyle(const char* family, int32_t index, std::string* style);
	static bool HasStyle(const char* family, const char* style);
	static bool IsFixed(const display_font& font);
};
