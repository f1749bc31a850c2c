/*
 * Measures and draws single lines of UTF-8 text with FreeType. A requested font is first resolved
 * to one of eight fixed faces at a whole pixel size; the face's file is opened on first use, with
 * fallbacks when it is missing. Widths come from unscaled font units at the logical size, while
 * glyph bitmaps are rendered at the device size and kept in a small cache, so layout does not
 * depend on the surface's scale. The public calls take one lock and hold it to the end, because
 * the opened faces, the FreeType library and the cache are shared by all of them.
 */
#include "LiteGlyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace litedisplay {

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu";

// A row of the face table: the file looked for first, what to ask fontconfig for otherwise, and
// the face to shear when an oblique has no file.
struct FaceFile {
	const char* file;
	const char* family;     // for fontconfig, when the file is missing
	bool bold;
	bool oblique;
	LiteFace upright;       // drawn sheared from this one without a file
};

// Indexed by LiteFace, so the rows must stay in the enum's order. The order is also arithmetic:
// bold adds 1, oblique adds 2 and mono adds 4. Resolve builds a face from these steps and Face
// goes back from bold to plain by subtracting 1.
constexpr FaceFile kFaceFiles[kFaceCount] = {
	{"DejaVuSans.ttf", "DejaVu Sans", false, false, kSansFace},
	{"DejaVuSans-Bold.ttf", "DejaVu Sans", true, false, kSansBoldFace},
	{"DejaVuSans-Oblique.ttf", "DejaVu Sans", false, true, kSansFace},
	{"DejaVuSans-BoldOblique.ttf", "DejaVu Sans", true, true, kSansBoldFace},
	{"DejaVuSansMono.ttf", "DejaVu Sans Mono", false, false, kMonoFace},
	{"DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono", true, false, kMonoBoldFace},
	{"DejaVuSansMono-Oblique.ttf", "DejaVu Sans Mono", false, true, kMonoFace},
	{"DejaVuSansMono-BoldOblique.ttf", "DejaVu Sans Mono", true, true, kMonoBoldFace},
};

// The glyph cache's bounds: a few sizes of a few hundred glyphs.
constexpr size_t kCachedSizes = 6;
constexpr size_t kGlyphsPerSize = 384;

// The text is a fixed-size field that may fill its array without a terminating zero, so the length
// is bounded by the array's size. The search is case-sensitive.
bool Contains(const char* text, size_t size, const char* word)
{
	std::string copy(text, strnlen(text, size));
	return copy.find(word) != std::string::npos;
}

bool FileExists(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The fonts' folder: OWLTALK_LITE_FONT_DIR when set (for tests of the
// fontconfig fallback), else Debian's fonts-dejavu-core folder.
std::string FontFolder()
{
	const char* folder = std::getenv("OWLTALK_LITE_FONT_DIR");
	return folder != nullptr && folder[0] != '\0' ? folder : kFontFolder;
}

// One match from fontconfig, without listing the installed fonts.
std::string MatchWithFontconfig(const FaceFile& file)
{
	std::string result;
	FcPattern* pattern = FcPatternCreate();
	if (pattern == nullptr)
		return result;
	// Fontconfig answers with the nearest font it has, so the file found may belong to another
	// family. The two substitution calls are needed before FcFontMatch: they apply the
	// configuration's rules and fill in what the pattern leaves open.
	FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(file.family));
	FcPatternAddInteger(pattern, FC_WEIGHT, file.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
	FcPatternAddInteger(pattern, FC_SLANT, file.oblique ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
	FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult outcome = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
	if (match != nullptr) {
		FcChar8* path = nullptr;
		// The path belongs to the match, so it is copied before the match is destroyed.
		if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
			result = reinterpret_cast<const char*>(path);
		FcPatternDestroy(match);
	}
	FcPatternDestroy(pattern);
	return result;
}

// A rendered glyph: one coverage byte per pixel, 0 to 255, in rows of exactly `width` bytes.
// `left` is the distance from the pen to the first column, `top` the distance from the baseline up
// to the first row. A glyph without ink has no rows or no width.
struct GlyphBitmap {
	int32_t left = 0;
	int32_t top = 0;
	int32_t width = 0;
	int32_t rows = 0;
	std::vector<uint8_t> coverage;
};

// What makes two sets of bitmaps differ. The size is in device pixels, and `oblique` means sheared
// here, which keeps those bitmaps apart from the upright ones of the same face.
struct SizeKey {
	int32_t face;
	int32_t pixelSize;
	bool oblique;
	bool antialias;

	bool operator==(const SizeKey&) const = default;
};

struct SizeCache {
	SizeKey key;
	std::unordered_map<uint32_t, GlyphBitmap> glyphs;
};

// x * scale for 26.6 and 16.16 values (FreeType's FT_MulFix, which Qt's
// metrics go through).
FT_Long MulFix(FT_Long value, FT_Long scale)
{
	return FT_MulFix(value, scale);
}

}	// namespace

// Needs *offset < length, and moves it on by at least one byte, so a caller's loop ends. Each
// continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and then 0x20AC, and the
// offset moves by 3.
uint32_t NextCodePoint(const char* text, int32_t length, int32_t* offset)
{
	const auto* bytes = reinterpret_cast<const unsigned char*>(text);
	int32_t at = *offset;
	unsigned char lead = bytes[at];
	int32_t count = 1;
	uint32_t value = lead;
	if (lead >= 0xf0 && lead < 0xf5) {
		count = 4;
		value = lead & 0x07;
	} else if (lead >= 0xe0 && lead < 0xf0) {
		count = 3;
		value = lead & 0x0f;
	} else if (lead >= 0xc2 && lead < 0xe0) {
		// Lead bytes 0xc0 and 0xc1 could only start overlong forms, so the range begins at 0xc2
		// and they fall through to the invalid case below.
		count = 2;
		value = lead & 0x1f;
	} else if (lead >= 0x80) {
		*offset = at + 1;
		return 0xfffd;
	}
	// A sequence cut off by the end of the text uses up only its lead byte. E2 82 at the end
	// therefore gives U+FFFD twice, once for each byte.
	if (at + count > length) {
		*offset = at + 1;
		return count == 1 ? value : 0xfffd;
	}
	for (int32_t i = 1; i < count; i++) {
		if ((bytes[at + i] & 0xc0) != 0x80) {
			*offset = at + 1;
			return 0xfffd;
		}
		value = (value << 6) | (bytes[at + i] & 0x3f);
	}
	// Overlong forms and surrogates are as invalid as stray bytes.
	if ((count == 3 && (value < 0x800 || (value >= 0xd800 && value < 0xe000)))
		|| (count == 4 && (value < 0x10000 || value > 0x10ffff))) {
		*offset = at + 1;
		return 0xfffd;
	}
	*offset = at + count;
	return value;
}

// Every family without "Mono" in its name is drawn in the sans face. The face is the sum of its
// parts: mono 4, bold 1 and italic 2 make 7, kMonoBoldObliqueFace.
ResolvedFont Resolve(const display_font& font)
{
	const size_t familySize = sizeof(font.family);
	const size_t styleSize = sizeof(font.style);
	bool mono = Contains(font.family, familySize, "Mono");
	bool bold = (font.face & (kDisplayBoldFace | kDisplayHeavyFace)) != 0
		|| Contains(font.style, styleSize, "Bold") || Contains(font.family, familySize, "Bold");
	// A shear from 80 to 100 counts as upright, and zero or less as not set; other values select
	// the oblique face, whatever their angle.
	bool italic = (font.face & kDisplayItalicFace) != 0
		|| Contains(font.style, styleSize, "Oblique") || Contains(font.style, styleSize, "Italic")
		|| (font.shear > 0 && (font.shear < 80 || font.shear > 100));
	int32_t face = (mono ? kMonoFace : kSansFace) + (bold ? 1 : 0) + (italic ? 2 : 0);
	ResolvedFont resolved;
	resolved.face = static_cast<LiteFace>(face);
	// Whole pixels, as the Qt font engine takes the size.
	float size = font.size > 0 ? font.size : 12.0f;
	// Halves round up, so 12.5 becomes 13, and a size such as 0.3 that rounds to 0 is raised to 1.
	resolved.pixelSize = std::clamp(static_cast<int32_t>(std::floor(size + 0.5f)), 1, 1000);
	resolved.underline = (font.face & kDisplayUnderscoreFace) != 0;
	resolved.strikeout = (font.face & kDisplayStrikeoutFace) != 0;
	resolved.antialias = (font.flags & kDisplayDisableAntialiasing) == 0;
	return resolved;
}

// The state behind LiteGlyphs. Its methods do not lock: the caller holds `lock` for as long as it
// uses a face or a bitmap they return.
struct LiteGlyphs::Data {
	std::mutex lock;
	FT_Library library = nullptr;
	bool libraryFailed = false;
	FT_Face faces[kFaceCount] = {};
	// Set before a face is opened, so a failed attempt is remembered too and the disk and
	// fontconfig are not asked again for each string.
	bool tried[kFaceCount] = {};
	bool synthetic[kFaceCount] = {};    // sheared from the upright face
	std::string paths[kFaceCount];
	int32_t currentSize[kFaceCount] = {};
	// Most recently used first; Glyph drops the last one when there are too many.
	std::list<SizeCache> sizes;

	// The FreeType face of a face (the upright one for a synthetic
	// oblique), opened on first use; null if there is none.
	FT_Face Face(LiteFace face, bool* oblique);
	FT_Face _Open(LiteFace face);
	const GlyphBitmap* Glyph(LiteFace face, FT_Face ftFace, bool oblique, int32_t pixelSize,
		bool antialias, uint32_t glyph);
	double AdvanceLocked(FT_Face face, int32_t pixelSize, uint32_t previous, uint32_t codepoint);
};

// Opens the face's own file, or what fontconfig offers for a missing upright one, and returns null
// if neither works. The result is final either way. Shearing and falling back to another weight
// are left to Face.
FT_Face LiteGlyphs::Data::_Open(LiteFace face)
{
	if (tried[face])
		return faces[face];
	tried[face] = true;
	if (library == nullptr && !libraryFailed) {
		if (FT_Init_FreeType(&library) != 0) {
			library = nullptr;
			libraryFailed = true;
		}
	}
	if (library == nullptr)
		return nullptr;
	const FaceFile& file = kFaceFiles[face];
	std::string path = FontFolder() + "/" + file.file;
	if (!FileExists(path)) {
		// An oblique file is a nicety: the upright face sheared does.
		if (file.oblique)
			return nullptr;
		path = MatchWithFontconfig(file);
	}
	if (path.empty() || FT_New_Face(library, path.c_str(), 0, &faces[face]) != 0) {
		faces[face] = nullptr;
		return nullptr;
	}
	paths[face] = path;
	// Characters are looked up by their Unicode code point, so the Unicode charmap has to be the
	// selected one.
	FT_Select_Charmap(faces[face], FT_ENCODING_UNICODE);
	return faces[face];
}

// Tries the face's own file, then the upright face sheared, then the same steps for the plain
// weight. For kSansBoldObliqueFace that means its own file, kSansBoldFace sheared,
// kSansObliqueFace, and last kSansFace sheared. `*oblique` tells the caller whether it has to
// shear the outlines itself.
FT_Face LiteGlyphs::Data::Face(LiteFace face, bool* oblique)
{
	*oblique = false;
	FT_Face found = _Open(face);
	if (found != nullptr)
		return found;
	const FaceFile& file = kFaceFiles[face];
	if (file.oblique) {
		found = _Open(file.upright);
		if (found != nullptr) {
			*oblique = true;
			return found;
		}
	}
	// A bold face that could not be found at all: the plain one.
	if (file.bold)
		return Face(static_cast<LiteFace>(face - 1), oblique);
	return nullptr;
}

// Works in font units scaled to 26.6 pixels. At 12 pixels and 2048 units per em the scale is
// 0.375; an advance of 1229 units gives 460.875 64ths, cut to 460, which is 7.1875 pixels. Hinting
// plays no part, so a width is the same whether or not the text is antialiased. A glyph without an
// advance counts as 0.
double LiteGlyphs::Data::AdvanceLocked(FT_Face face, int32_t pixelSize, uint32_t previous,
	uint32_t codepoint)
{
	FT_Long scale = FT_DivFix(pixelSize * 64, face->units_per_EM);
	FT_UInt glyph = FT_Get_Char_Index(face, codepoint);
	FT_Fixed advance = 0;
	if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0)
		return 0;
	// As Qt takes it: the linear advance (16.16), cut to 26.6.
	FT_Long value = FT_MulDiv(advance, scale, 64) >> 10;
	if (previous != 0 && FT_HAS_KERNING(face)) {
		FT_Vector kerning = {};
		FT_UInt left = FT_Get_Char_Index(face, previous);
		if (FT_Get_Kerning(face, left, glyph, FT_KERNING_UNSCALED, &kerning) == 0) {
			// Qt kerns from the GPOS table through HarfBuzz, the legacy
			// table read here has the same pairs; the two round apart by a
			// 64th of a pixel here and there.
			value += MulFix(kerning.x, scale);
		}
	}
	return value / 64.0;
}

// Returns a cached bitmap, rendering it first if needed, or null when the size cannot be set. The
// pointer is good only until the next call, which may empty or evict the set it points into.
const GlyphBitmap* LiteGlyphs::Data::Glyph(LiteFace face, FT_Face ftFace, bool oblique,
	int32_t pixelSize, bool antialias, uint32_t glyph)
{
	SizeKey key = {face, pixelSize, oblique, antialias};
	auto found = std::find_if(sizes.begin(), sizes.end(),
		[&](const SizeCache& cache) { return cache.key == key; });
	if (found == sizes.end()) {
		sizes.push_front(SizeCache{key, {}});
		if (sizes.size() > kCachedSizes)
			sizes.pop_back();
		found = sizes.begin();
	} else if (found != sizes.begin()) {
		// Moves the list node itself to the front, so no bitmap is copied.
		sizes.splice(sizes.begin(), sizes, found);
		found = sizes.begin();
	}
	auto cached = found->glyphs.find(glyph);
	if (cached != found->glyphs.end())
		return &cached->second;
	// A full set starts over from empty instead of tracking the age of single glyphs.
	if (found->glyphs.size() >= kGlyphsPerSize)
		found->glyphs.clear();

	GlyphBitmap bitmap;
	if (currentSize[face] != pixelSize) {
		if (FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(pixelSize)) != 0)
			return nullptr;
		currentSize[face] = pixelSize;
		// Synthetic obliques share the upright face and its size.
		for (int32_t other = 0; other < kFaceCount; other++) {
			if (faces[other] == ftFace)
				currentSize[other] = pixelSize;
		}
	}
	// Embedded bitmaps are refused because only outlines can be sheared and rendered below.
	FT_Int32 flags = FT_LOAD_NO_BITMAP | (antialias ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
	if (FT_Load_Glyph(ftFace, glyph, flags) == 0
		&& ftFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
		if (oblique) {
			// FreeType's own slant for synthetic obliques (about 12 degrees).
			FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
			// Has to come before rendering, while the glyph is still an outline. 0x0366A is about
			// 0.21 in 16.16, so a point 10 pixels above the baseline moves about 2.1 pixels to the
			// right and the baseline stays put.
			FT_Outline_Transform(&ftFace->glyph->outline, &shear);
		}
		if (FT_Render_Glyph(ftFace->glyph, antialias ? FT_RENDER_MODE_NORMAL
				: FT_RENDER_MODE_MONO) == 0) {
			const FT_Bitmap& source = ftFace->glyph->bitmap;
			bitmap.left = ftFace->glyph->bitmap_left;
			bitmap.top = ftFace->glyph->bitmap_top;
			bitmap.width = static_cast<int32_t>(source.width);
			bitmap.rows = static_cast<int32_t>(source.rows);
			bitmap.coverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
			for (int32_t y = 0; y < bitmap.rows; y++) {
				// FreeType's rows are `pitch` bytes apart, which can be more than the width; the
				// copy packs them tightly. Monochrome rows hold eight pixels a byte, leftmost in
				// the top bit: pixel 10 is byte 1, mask 0x20.
				const unsigned char* row = source.buffer + static_cast<ptrdiff_t>(y) * source.pitch;
				for (int32_t x = 0; x < bitmap.width; x++) {
					uint8_t value = source.pixel_mode == FT_PIXEL_MODE_MONO
						? ((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0) : row[x];
					bitmap.coverage[static_cast<size_t>(y) * bitmap.width + x] = value;
				}
			}
		}
	}
	// A glyph that failed to load or render is stored as an empty bitmap, so it is not tried again
	// at every draw.
	return &found->glyphs.emplace(glyph, std::move(bitmap)).first->second;
}

LiteGlyphs::LiteGlyphs()
	:
	fData(new Data)
{
}

LiteGlyphs& LiteGlyphs::Default()
{
	// Never destroyed: text may be measured while static objects go.
	static LiteGlyphs* glyphs = new LiteGlyphs;
	return *glyphs;
}

// Without a face the height is all zeros and the result false. The font's descender is negative
// below the baseline, hence the sign change. With an ascender of 1901, a descender of -483 and a
// scale of 0.375, the ascent is 713/64 and the descent 181/64 pixels.
bool LiteGlyphs::Height(const ResolvedFont& font, display_font_height* height)
{
	std::lock_guard<std::mutex> locker(fData->lock);
	bool oblique;
	FT_Face face = fData->Face(font.face, &oblique);
	*height = {};
	if (face == nullptr)
		return false;
	FT_Long scale = FT_DivFix(font.pixelSize * 64, face->units_per_EM);
	FT_Long ascent = MulFix(face->ascender, scale);
	FT_Long descent = MulFix(-face->descender, scale);
	// The font's line spacing less its ascent and descent, and not below zero for fonts that set
	// their lines tighter.
	FT_Long gap = std::max<FT_Long>(0, face->height - face->ascender + face->descender);
	height->ascent = static_cast<float>(ascent / 64.0);
	height->descent = static_cast<float>(descent / 64.0);
	height->leading = static_cast<float>(MulFix(gap, scale) / 64.0);
	return true;
}

double LiteGlyphs::Advance(const ResolvedFont& font, uint32_t previous, uint32_t codepoint)
{
	std::lock_guard<std::mutex> locker(fData->lock);
	bool oblique;
	FT_Face face = fData->Face(font.face, &oblique);
	if (face == nullptr)
		return 0;
	return fData->AdvanceLocked(face, font.pixelSize, previous, codepoint);
}

double LiteGlyphs::Width(const ResolvedFont& font, const char* text, int32_t length)
{
	std::lock_guard<std::mutex> locker(fData->lock);
	bool oblique;
	FT_Face face = fData->Face(font.face, &oblique);
	if (face == nullptr || text == nullptr)
		return 0;
	double width = 0;
	uint32_t previous = 0;
	int32_t offset = 0;
	while (offset < length) {
		uint32_t codepoint = NextCodePoint(text, length, &offset);
		if (codepoint == '\t') {
			// Goes to the next stop strictly after the current width: 75 goes to 120, and so does
			// 60. The small addend counts a width a hair short of a stop as having reached it.
			// Forgetting the previous character keeps kerning from reaching across the tab.
			width = (std::floor(width / kTabStop + 1e-6) + 1) * kTabStop;
			previous = 0;
			continue;
		}
		width += fData->AdvanceLocked(face, font.pixelSize, previous, codepoint);
		previous = codepoint;
	}
	return width;
}

// Adds up the same advances as Width, so the result matches the measured width. Pen positions stay
// in logical pixels and are turned into device pixels for each glyph.
double LiteGlyphs::Draw(litedisplay::SurfaceState& surface, const char* text, int32_t length,
	double x, double y, const ResolvedFont& font, uint32_t source, Composite composite)
{
	std::lock_guard<std::mutex> locker(fData->lock);
	bool oblique;
	LiteFace faceId = font.face;
	FT_Face face = fData->Face(faceId, &oblique);
	if (face == nullptr || text == nullptr)
		return 0;
	// Sheared bitmaps are cached under the upright face's id; the key's `oblique` flag tells them
	// from the upright ones.
	if (oblique)
		faceId = kFaceFiles[faceId].upright;
	litedisplay::SurfaceState::DeviceRect bounds;
	// With nothing to draw on, the loop below still runs, since the caller needs the advance.
	bool drawable = surface.DrawableBounds(&bounds);
	double scale = surface.scale;
	// Bitmaps are rendered at the final size instead of being stretched: 12 logical pixels at a
	// scale of 1.5 use 18-pixel glyphs.
	int32_t devicePixels = std::max(1, static_cast<int32_t>(std::lround(font.pixelSize * scale)));
	double pen = 0;
	uint32_t previous = 0;
	// Rounded once for the whole line, so that all glyphs stand on the same pixel row.
	int32_t baseline = static_cast<int32_t>(std::lround(surface.DeviceY(y)));
	int32_t offset = 0;
	while (offset < length) {
		uint32_t codepoint = NextCodePoint(text, length, &offset);
		if (codepoint == '\t') {
			pen = (std::floor(pen / kTabStop + 1e-6) + 1) * kTabStop;
			previous = 0;
			continue;
		}
		double advance = fData->AdvanceLocked(face, font.pixelSize, previous, codepoint);
		// Kerning moves this glyph; its own advance follows it.
		double kerning = previous != 0 ? advance
			- fData->AdvanceLocked(face, font.pixelSize, 0, codepoint) : 0;
		// With the pen at 20, a kerned advance of 6.5 and a plain one of 7, the glyph is drawn at
		// 19.5 and the pen ends at 26.5.
		pen += kerning;
		previous = codepoint;
		if (drawable && codepoint >= 0x20) {
			const GlyphBitmap* glyph = fData->Glyph(faceId, face, oblique, devicePixels,
				font.antialias, FT_Get_Char_Index(face, codepoint));
			if (glyph != nullptr && glyph->width > 0) {
				// Cached bitmaps carry no subpixel shift, so the pen is rounded to a whole device
				// pixel here. The pen itself keeps its fraction and the rounding does not add up
				// along the line.
				int32_t left = static_cast<int32_t>(std::lround(surface.DeviceX(x + pen)))
					+ glyph->left;
				int32_t top = baseline - glyph->top;
				for (int32_t row = 0; row < glyph->rows; row++) {
					surface.BlendRow(top + row, left,
						glyph->coverage.data() + static_cast<size_t>(row) * glyph->width,
						glyph->width, source, composite);
				}
			}
		}
		pen += advance - kerning;
	}
	if (drawable && (font.underline || font.strikeout)) {
		FT_Long sizeScale = FT_DivFix(font.pixelSize * 64, face->units_per_EM);
		double thickness = std::max(1.0, MulFix(face->underline_thickness, sizeScale) / 64.0);
		std::vector<double> tops;
		if (font.underline)
			tops.push_back(-MulFix(face->underline_position, sizeScale) / 64.0 - thickness / 2);
		if (font.strikeout)
			tops.push_back(-MulFix(face->ascender, sizeScale) / 64.0 / 3 - thickness / 2);
		for (double top : tops) {
			litedisplay::LiteSurfaceCoverage& coverage = surface.coverage;
			coverage.Begin(bounds.left, bounds.top, bounds.right, bounds.bottom);
			double left = surface.DeviceX(x);
			double right = surface.DeviceX(x + pen);
			// Top and bottom are put on whole device rows, at least one apart, so the line is not
			// smeared over two half-covered rows.
			double lineTop = std::round(surface.DeviceY(y + top));
			double lineBottom = lineTop + std::max(1.0, std::round(thickness * scale));
			coverage.AddPolygon({{left, lineTop}, {right, lineTop}, {right, lineBottom},
				{left, lineBottom}});
			coverage.Sweep([&](int32_t row, int32_t from, const uint8_t* values, int32_t count) {
				surface.BlendRow(row, from, values, count, source, composite);
			});
		}
	}
	return pen;
}

std::string LiteGlyphs::FacePath(LiteFace face)
{
	std::lock_guard<std::mutex> locker(fData->lock);
	bool oblique;
	FT_Face found = fData->Face(face, &oblique);
	if (found == nullptr)
		return std::string();
	return fData->paths[oblique ? kFaceFiles[face].upright : face];
}

// Glyph index 0 is FreeType's answer for a character the font does not map. Without a face every
// character is lacking.
bool LiteGlyphs::Lacks(const ResolvedFont& font, uint32_t codepoint)
{
	std::lock_guard<std::mutex> locker(fData->lock);
	bool oblique;
	FT_Face face = fData->Face(font.face, &oblique);
	return face == nullptr || FT_Get_Char_Index(face, codepoint) == 0;
}

float DrawText(litedisplay::SurfaceState& surface, const char* text, int32_t length, double x,
	double y, const display_font& font, uint32_t source, Composite composite)
{
	return static_cast<float>(LiteGlyphs::Default().Draw(surface, text, length, x, y,
		Resolve(font), source, composite));
}

}	// namespace litedisplay
