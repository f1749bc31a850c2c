#pragma once

// BFont: a font description (family, style, size, face ...) and its
// metrics. A plain value; copy it freely. Text is UTF-8 whatever encoding is
// set (the encoding is kept and reported, nothing more). Sizes are in points,
// one point a logical pixel.
//
// be_plain_font is "DejaVu Sans" at 12 points, be_bold_font its bold face,
// be_fixed_font "DejaVu Sans Mono". A default-constructed BFont is the plain
// font. Metrics are measured by the display server (started on first use);
// any thread may ask.

#include <SupportDefs.h>

#include <DisplayDefs.h>

class BString;

constexpr int32 B_FONT_FAMILY_LENGTH = 63;
constexpr int32 B_FONT_STYLE_LENGTH = 63;
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Which attributes BView::SetFont takes from the font it is given.
enum : uint32 {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_FALSE_BOLD_WIDTH = 0x00000100,
	B_FONT_ALL = 0x000001ff,
};

enum : uint16 {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
	B_CONDENSED_FACE = 0x0080,
	B_LIGHT_FACE = 0x0100,
	B_HEAVY_FACE = 0x0200,
};

enum : uint8 {
	B_CHAR_SPACING = 0,
	B_STRING_SPACING = 1,
	B_BITMAP_SPACING = 2,
	B_FIXED_SPACING = 3,
};

enum : uint8 {
	B_UNICODE_UTF8 = 0,
	B_ISO_8859_1 = 1,
	B_ISO_8859_2 = 2,
	B_ISO_8859_3 = 3,
	B_ISO_8859_4 = 4,
	B_ISO_8859_5 = 5,
	B_ISO_8859_6 = 6,
	B_ISO_8859_7 = 7,
	B_ISO_8859_8 = 8,
	B_ISO_8859_9 = 9,
	B_ISO_8859_10 = 10,
	B_MACINTOSH_ROMAN = 11,
};

enum : uint32 {
	B_DISABLE_ANTIALIASING = 0x00000001,
	B_FORCE_ANTIALIASING = 0x00000002,
};

enum : uint32 {
	B_TRUNCATE_END = 0,
	B_TRUNCATE_BEGINNING = 1,
	B_TRUNCATE_MIDDLE = 2,
	B_TRUNCATE_SMART = 3,
};

struct font_height {
	float ascent;
	float descent;
	float leading;
};

class BFont {
public:
	// The plain font.
	constexpr BFont();
	constexpr BFont(const BFont& font) = default;
	BFont(const BFont* font);
	constexpr BFont& operator=(const BFont& font) = default;

	// B_BAD_VALUE when no installed font has that family (and style); the
	// font is unchanged then.
	status_t SetFamilyAndStyle(const font_family family, const font_style style);
	// Keeps the family and picks the style that has the face.
	status_t SetFamilyAndFace(const font_family family, uint16 face);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;

	void SetSize(float size);
	float Size() const { return fFont.size; }
	void SetShear(float shear);     // 45 to 135 degrees, 90 upright
	float Shear() const { return fFont.shear; }
	void SetRotation(float rotation);
	float Rotation() const { return fFont.rotation; }
	void SetFalseBoldWidth(float width) { fFalseBoldWidth = width; }
	float FalseBoldWidth() const { return fFalseBoldWidth; }
	void SetSpacing(uint8 spacing) { fSpacing = spacing; }
	uint8 Spacing() const { return fSpacing; }
	// Accepted and kept; text is always UTF-8.
	void SetEncoding(uint8 encoding) { fEncoding = encoding; }
	uint8 Encoding() const { return fEncoding; }
	void SetFace(uint16 face);
	uint16 Face() const { return fFont.face; }
	void SetFlags(uint32 flags) { fFont.flags = flags; }
	uint32 Flags() const { return fFont.flags; }

	bool IsFixed() const;

	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
		float widths[]) const;
	void GetHeight(font_height* height) const;
	// Shortens the string in place to fit `width`, with "…" where `mode`
	// (B_TRUNCATE_*) says.
	void TruncateString(BString* string, uint32 mode, float width) const;

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	void PrintToStream() const;

	// The description the display server works with.
	const display_font& DisplayFont() const { return fFont; }

private:
	friend class BView;
	constexpr explicit BFont(const display_font& font) : fFont(font) {}
	static constexpr display_font kPlain
		= {"DejaVu Sans", "Book", 12.0f, 90.0f, 0.0f, B_REGULAR_FACE, 0};

	display_font fFont = kPlain;
	float fFalseBoldWidth = 0.0f;
	uint8 fSpacing = B_CHAR_SPACING;
	uint8 fEncoding = B_UNICODE_UTF8;

	friend struct FontDefaults;
};

constexpr BFont::BFont() = default;

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

// Installed fonts.
int32 count_font_families();
status_t get_font_family(int32 index, font_family* family, uint32* flags = nullptr);
int32 count_font_styles(const font_family family);
status_t get_font_style(const font_family family, int32 index, font_style* style,
	uint32* flags = nullptr);
