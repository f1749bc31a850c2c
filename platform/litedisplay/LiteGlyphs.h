#pragma once

// The light display's text: the three DejaVu faces through FreeType,
// their metrics and advances as Qt rounds them (26.6 fixed point of the
// unhinted outlines at a whole pixel size), and antialiased glyph bitmaps
// in a small cache. One lock guards FreeType and the cache; every call is
// short and none calls out while holding it.

#include <DisplayDefs.h>

#include "LiteSurfacePrivate.h"

#include <cstdint>
#include <string>

namespace litedisplay {

enum LiteFace : int32_t {
	kSansFace = 0,
	kSansBoldFace,
	kSansObliqueFace,
	kSansBoldObliqueFace,
	kMonoFace,
	kMonoBoldFace,
	kMonoObliqueFace,
	kMonoBoldObliqueFace,
	kFaceCount
};

// A display_font as drawn here.
struct ResolvedFont {
	LiteFace face;
	int32_t pixelSize;      // logical pixels
	bool underline;
	bool strikeout;
	bool antialias;
};

ResolvedFont Resolve(const display_font& font);

// The next code point of UTF-8 text at *offset (moved past it); invalid
// bytes count one each, as U+FFFD.
uint32_t NextCodePoint(const char* text, int32_t length, int32_t* offset);

// Where tabs stop in strings measured or drawn as one line.
constexpr float kTabStop = 60.0f;

class LiteGlyphs {
public:
	static LiteGlyphs& Default();

	bool Height(const ResolvedFont& font, display_font_height* height);
	// The advance of `codepoint` after `previous` (0 for none), kerning
	// included, in logical pixels.
	double Advance(const ResolvedFont& font, uint32_t previous, uint32_t codepoint);
	// The width of one line of UTF-8 text (tabs stop at kTabStop).
	double Width(const ResolvedFont& font, const char* text, int32_t length);
	// Draws one line of text with its baseline at (x, y), drawing
	// coordinates; returns the advance.
	double Draw(litedisplay::SurfaceState& surface, const char* text, int32_t length, double x,
		double y, const ResolvedFont& font, uint32_t source, Composite composite);
	// The file a face is read from (empty if there is none).
	std::string FacePath(LiteFace face);
	// True when the face's file has no glyph for `codepoint`.
	bool Lacks(const ResolvedFont& font, uint32_t codepoint);

private:
	LiteGlyphs();
	struct Data;
	Data* fData;
};

// DisplaySurface::DrawString and the text layout's drawing.
float DrawText(litedisplay::SurfaceState& surface, const char* text, int32_t length, double x,
	double y, const display_font& font, uint32_t source, Composite composite);

}	// namespace litedisplay
