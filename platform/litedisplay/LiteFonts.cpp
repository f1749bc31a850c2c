// DisplayFonts for the light display: the three DejaVu faces (plain, bold
// and mono) through LiteGlyphs, without a font database.

#include <DisplayFonts.h>

#include "LiteGlyphs.h"

#include <strings.h>

#include <cstring>
#include <vector>

using namespace litedisplay;

namespace {

constexpr const char* kFamilies[] = {"DejaVu Sans", "DejaVu Sans Mono"};
// Kept by hand: it bounds the index into kFamilies, so it must change with that array.
constexpr int32_t kFamilyCount = 2;
// Obliques are drawn sheared when their files are missing, so every family
// has all four.
constexpr const char* kStyles[] = {"Book", "Bold", "Oblique", "Bold Oblique"};
// Must match the number of entries in kStyles, for the same reason.
constexpr int32_t kStyleCount = 4;
constexpr const char* kEllipsis = "\xe2\x80\xa6";

bool KnownFamily(const char* family)
{
	if (family == nullptr)
		return false;
	for (const char* known : kFamilies) {
		if (strcasecmp(known, family) == 0)
			return true;
	}
	return false;
}

struct CodePoint {
	int32_t offset;
	int32_t length;
	double advance;     // in the string, kerning after the one before
};

// Cuts the text into code points with their byte offsets, so that eliding can count characters and
// still copy whole byte ranges. The advances depend on the neighbour before, so they are measured
// in text order.
std::vector<CodePoint> Split(const ResolvedFont& font, const char* text, int32_t length)
{
	std::vector<CodePoint> points;
	uint32_t previous = 0;
	int32_t offset = 0;
	LiteGlyphs& glyphs = LiteGlyphs::Default();
	while (offset < length) {
		int32_t start = offset;
		uint32_t codepoint = NextCodePoint(text, length, &offset);
		points.push_back({start, offset - start, glyphs.Advance(font, previous, codepoint)});
		previous = codepoint;
	}
	return points;
}

}	// namespace

void DisplayFonts::GetDefault(display_font_kind kind, display_font* font)
{
	*font = {};
	const char* family = kind == kDisplayFixedFont ? "DejaVu Sans Mono" : "DejaVu Sans";
	const char* style = kind == kDisplayBoldFont ? "Bold" : "Book";
	// The struct was zeroed and the last byte is left out of the copy, so the name stays
	// terminated even if it is cut.
	std::strncpy(font->family, family, sizeof(font->family) - 1);
	std::strncpy(font->style, style, sizeof(font->style) - 1);
	font->size = 12.0f;
	font->shear = 90.0f;
	font->face = kind == kDisplayBoldFont ? kDisplayBoldFace : kDisplayRegularFace;
}

float DisplayFonts::StringWidth(const display_font& font, const char* text, int32_t length)
{
	if (text == nullptr || length <= 0)
		return 0.0f;
	return static_cast<float>(LiteGlyphs::Default().Width(Resolve(font), text, length));
}

void DisplayFonts::GetHeight(const display_font& font, display_font_height* height)
{
	LiteGlyphs::Default().Height(Resolve(font), height);
}

// As Qt elides: the ellipsis takes its width first; characters are then
// kept from the end(s) while the kept ones stay narrower than the rest.
void DisplayFonts::TruncateString(const display_font& font, const char* text, int32_t length,
	uint32_t mode, float width, std::string* result)
{
	// The result stays empty for null or empty text, and also when the width cannot hold even the
	// ellipsis.
	result->clear();
	if (text == nullptr || length <= 0)
		return;
	ResolvedFont resolved = Resolve(font);
	std::vector<CodePoint> points = Split(resolved, text, length);
	double whole = LiteGlyphs::Default().Width(resolved, text, length);
	// A single character is returned whole even if it is too wide.
	if (whole <= width || points.size() <= 1) {
		result->assign(text, static_cast<size_t>(length));
		return;
	}
	// A negative width counts as 0. The 3 is the ellipsis's length in bytes; with width 50 and an
	// ellipsis 10 wide, 40 remains for the text.
	double available = (width < 0 ? 0 : width)
		- LiteGlyphs::Default().Width(resolved, kEllipsis, 3);
	if (available < 0)
		return;
	int32_t count = static_cast<int32_t>(points.size());
	// Takes a half-open range of code points and returns their bytes. The last one ends at length,
	// since no later offset exists.
	auto bytesOf = [&](int32_t from, int32_t to) {
		if (from >= to)
			return std::string();
		int32_t start = points[static_cast<size_t>(from)].offset;
		int32_t end = to < count ? points[static_cast<size_t>(to)].offset : length;
		return std::string(text + start, static_cast<size_t>(end - start));
	};
	if (mode == kDisplayTruncateMiddle || mode == kDisplayTruncateSmart) {
		double leftWidth = 0;
		double rightWidth = 0;
		int32_t leftPos = 0;
		int32_t rightPos = count;
		int32_t nextLeft = 0;
		int32_t nextRight = count;
		// Takes one character from each end per round; leftPos and rightPos lag a round behind, so
		// the pair that reaches the limit is not kept. With five characters 10 wide and 35
		// available, the sums are 20 and then 40, so one character stays at each end.
		do {
			leftPos = nextLeft;
			rightPos = nextRight;
			nextLeft++;
			nextRight--;
			leftWidth += points[static_cast<size_t>(leftPos)].advance;
			rightWidth += points[static_cast<size_t>(nextRight)].advance;
		} while (nextLeft < count && nextRight > 0 && leftWidth + rightWidth < available);
		*result = bytesOf(0, leftPos) + kEllipsis + bytesOf(rightPos, count);
		return;
	}
	double kept = 0;
	if (mode == kDisplayTruncateBeginning) {
		int32_t pos = count;
		int32_t next = count;
		// Walks back from the end. With four characters 10 wide and 25 available, the sum reaches
		// 30 at the third, so the last two are kept.
		do {
			pos = next;
			next--;
			kept += points[static_cast<size_t>(next)].advance;
		} while (next > 0 && kept < available);
		*result = kEllipsis + bytesOf(pos, count);
		return;
	}
	int32_t pos = 0;
	int32_t next = 0;
	// Any other mode cuts the end. An exact fit also stops the loop: with characters 10 wide and
	// 20 available, the second brings the sum to 20 and is dropped, leaving one.
	do {
		pos = next;
		kept += points[static_cast<size_t>(next)].advance;
		next++;
	} while (next < count && kept < available);
	*result = bytesOf(0, pos) + kEllipsis;
}

int32_t DisplayFonts::CountFamilies()
{
	return kFamilyCount;
}

bool DisplayFonts::GetFamily(int32_t index, std::string* family)
{
	if (index < 0 || index >= kFamilyCount)
		return false;
	*family = kFamilies[index];
	return true;
}

int32_t DisplayFonts::CountStyles(const char* family)
{
	return KnownFamily(family) ? kStyleCount : 0;
}

bool DisplayFonts::GetStyle(const char* family, int32_t index, std::string* style)
{
	if (!KnownFamily(family) || index < 0 || index >= kStyleCount)
		return false;
	*style = kStyles[index];
	return true;
}

bool DisplayFonts::HasStyle(const char* family, const char* style)
{
	if (!KnownFamily(family))
		return false;
	// With no style named, knowing the family is enough.
	if (style == nullptr || style[0] == '\0')
		return true;
	for (const char* known : kStyles) {
		if (strcasecmp(known, style) == 0)
			return true;
	}
	return false;
}

bool DisplayFonts::IsFixed(const display_font& font)
{
	ResolvedFont resolved = Resolve(font);
	// Relies on the order of the face values: the mono faces must come at kMonoFace and after, the
	// others before it.
	return resolved.face >= kMonoFace;
}
