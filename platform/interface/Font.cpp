/*
 * Holds a font's description and hands measuring, truncating and the list of installed fonts to
 * DisplayFonts. The setters keep the style name and the face bits together: setting a style
 * derives the face, and setting a face derives the style name. Both are compared by operator==, so
 * changing one alone would make equal fonts differ. The three global fonts are built at compile
 * time and can be used by other static constructors.
 */
#include <Font.h>

#include <String.h>

#include <DisplayFonts.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The style names match what StyleForFace() returns for these faces, so setting the same face
// again leaves the font equal to itself.
constexpr display_font kBold = {"DejaVu Sans", "Bold", 12.0f, 90.0f, 0.0f, B_BOLD_FACE, 0};
constexpr display_font kFixed = {"DejaVu Sans Mono", "Book", 12.0f, 90.0f, 0.0f,
	B_REGULAR_FACE, 0};

// Copies at most size - 1 bytes and always terminates; null gives an empty name. size must be at
// least 1, since size - 1 would wrap at 0. memmove allows from to lie in the destination itself,
// as when a font is given its own style name.
void CopyName(char* to, size_t size, const char* from)
{
	size_t length = from != nullptr ? strnlen(from, size - 1) : 0;
	if (length > 0)
		std::memmove(to, from, length);
	to[length] = '\0';
}

// The style name of a face, for the DejaVu families.
const char* StyleForFace(uint16 face)
{
	// Only weight and slant choose the name: B_CONDENSED_FACE or B_LIGHT_FACE alone gives "Book".
	bool bold = face & (B_BOLD_FACE | B_HEAVY_FACE);
	bool italic = face & B_ITALIC_FACE;
	if (bold && italic)
		return "Bold Oblique";
	if (bold)
		return "Bold";
	if (italic)
		return "Oblique";
	return "Book";
}

// Looks for case-sensitive words anywhere in the name, so "Condensed Bold Oblique" sets three
// bits. A name with none of them, such as "Book", is regular.
uint16 FaceForStyle(const char* style)
{
	uint16 face = 0;
	if (std::strstr(style, "Bold") != nullptr)
		face |= B_BOLD_FACE;
	if (std::strstr(style, "Oblique") != nullptr || std::strstr(style, "Italic") != nullptr)
		face |= B_ITALIC_FACE;
	if (std::strstr(style, "Light") != nullptr)
		face |= B_LIGHT_FACE;
	if (std::strstr(style, "Condensed") != nullptr)
		face |= B_CONDENSED_FACE;
	if (face == 0)
		face = B_REGULAR_FACE;
	return face;
}

}  // namespace

struct FontDefaults {
	// constexpr, because the constinit fonts below may not need any code at startup.
	static constexpr BFont Make(const display_font& font) { return BFont(font); }
};

namespace {

constinit const BFont sPlainFont;
constinit const BFont sBoldFont = FontDefaults::Make(kBold);
constinit const BFont sFixedFont = FontDefaults::Make(kFixed);

}  // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

BFont::BFont(const BFont* font)
{
	// A null font copies nothing, so the members keep their initial values.
	if (font != nullptr)
		*this = *font;
}

status_t BFont::SetFamilyAndStyle(const font_family family, const font_style style)
{
	const char* familyName = family != nullptr ? family : fFont.family;
	// Checked before anything is written, so a failure leaves the font as it was. A null family
	// means the current one.
	if (!DisplayFonts::HasStyle(familyName, style))
		return B_BAD_VALUE;
	char newFamily[sizeof(fFont.family)];
	CopyName(newFamily, sizeof(newFamily), familyName);
	std::memcpy(fFont.family, newFamily, sizeof(fFont.family));
	// With a null or empty style only the family changes; the old style name and face stay.
	if (style != nullptr && style[0] != '\0') {
		CopyName(fFont.style, sizeof(fFont.style), style);
		fFont.face = FaceForStyle(fFont.style);
	}
	return B_OK;
}

status_t BFont::SetFamilyAndFace(const font_family family, uint16 face)
{
	const char* familyName = family != nullptr ? family : fFont.family;
	if (!DisplayFonts::HasStyle(familyName, nullptr))
		return B_BAD_VALUE;
	char newFamily[sizeof(fFont.family)];
	CopyName(newFamily, sizeof(newFamily), familyName);
	std::memcpy(fFont.family, newFamily, sizeof(fFont.family));
	// Also rewrites the style name. Only the family was looked up above, not the style that the
	// face leads to.
	SetFace(face);
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	if (family != nullptr)
		CopyName(*family, sizeof(font_family), fFont.family);
	if (style != nullptr)
		CopyName(*style, sizeof(font_style), fFont.style);
}

void BFont::SetSize(float size)
{
	// Zero, negative and NaN sizes are ignored and the old size stays.
	if (size > 0)
		fFont.size = size;
}

void BFont::SetShear(float shear)
{
	// Clamped to 45 to 135 degrees, where 90 is upright: 30 becomes 45 and 150 becomes 135.
	if (shear < 45.0f)
		shear = 45.0f;
	if (shear > 135.0f)
		shear = 135.0f;
	fFont.shear = shear;
}

void BFont::SetRotation(float rotation)
{
	fFont.rotation = rotation;
}

void BFont::SetFace(uint16 face)
{
	if (face == 0)
		face = B_REGULAR_FACE;
	fFont.face = face;
	// The name follows the face: B_BOLD_FACE with B_ITALIC_FACE gives "Bold Oblique".
	CopyName(fFont.style, sizeof(fFont.style), StyleForFace(face));
}

bool BFont::IsFixed() const
{
	return DisplayFonts::IsFixed(fFont);
}

float BFont::StringWidth(const char* string) const
{
	if (string == nullptr)
		return 0.0f;
	return StringWidth(string, static_cast<int32>(std::strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0)
		return 0.0f;
	// length counts bytes and is only an upper limit: "abc" with length 10 measures 3 bytes, so
	// nothing past the terminator is read.
	return DisplayFonts::StringWidth(fFont, string, static_cast<int32_t>(strnlen(string, length)));
}

void BFont::GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
	float widths[]) const
{
	// Each array needs count elements; a null string or a length of 0 or less gives width 0.
	for (int32 i = 0; i < count; i++)
		widths[i] = StringWidth(strings[i], lengths[i]);
}

void BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	display_font_height metrics;
	DisplayFonts::GetHeight(fFont, &metrics);
	height->ascent = metrics.ascent;
	height->descent = metrics.descent;
	height->leading = metrics.leading;
}

void BFont::TruncateString(BString* string, uint32 mode, float width) const
{
	if (string == nullptr)
		return;
	// Built in a separate string, because the source text belongs to the BString that is then
	// overwritten.
	std::string result;
	DisplayFonts::TruncateString(fFont, string->String(), string->Length(), mode, width, &result);
	string->SetTo(result.c_str());
}

bool BFont::operator==(const BFont& other) const
{
	// strncmp stops at the terminator, so leftover bytes behind a name do not matter. Sizes and
	// angles must match exactly.
	return std::strncmp(fFont.family, other.fFont.family, sizeof(fFont.family)) == 0
		&& std::strncmp(fFont.style, other.fFont.style, sizeof(fFont.style)) == 0
		&& fFont.size == other.fFont.size && fFont.shear == other.fFont.shear
		&& fFont.rotation == other.fFont.rotation && fFont.face == other.fFont.face
		&& fFont.flags == other.fFont.flags && fSpacing == other.fSpacing
		&& fEncoding == other.fEncoding && fFalseBoldWidth == other.fFalseBoldWidth;
}

void BFont::PrintToStream() const
{
	std::printf("BFont(family: %.64s, style: %.64s, size: %.1f, face: 0x%x)\n", fFont.family,
		fFont.style, fFont.size, fFont.face);
}

int32 count_font_families()
{
	return DisplayFonts::CountFamilies();
}

status_t get_font_family(int32 index, font_family* family, uint32* flags)
{
	std::string name;
	// On failure neither output is touched. On success flags, if given, is 0.
	if (family == nullptr || !DisplayFonts::GetFamily(index, &name))
		return B_BAD_VALUE;
	CopyName(*family, sizeof(font_family), name.c_str());
	if (flags != nullptr)
		*flags = 0;
	return B_OK;
}

int32 count_font_styles(const font_family family)
{
	return DisplayFonts::CountStyles(family);
}

status_t get_font_style(const font_family family, int32 index, font_style* style, uint32* flags)
{
	std::string name;
	if (style == nullptr || !DisplayFonts::GetStyle(family, index, &name))
		return B_BAD_VALUE;
	// A name longer than font_style is cut to fit and still terminated.
	CopyName(*style, sizeof(font_style), name.c_str());
	if (flags != nullptr)
		*flags = 0;
	return B_OK;
}
