/*
 * Compares, searches and makes sort keys for UTF-8 text by a locale's rules, through an ICU
 * collator that each object owns. The constructors and assignment go through _Open, which creates
 * the collator and has _Apply put the stored settings on it; the setters change a setting and call
 * _Apply again. When no collator could be opened, comparison and search fall back to plain bytes
 * and the status keeps the error.
 */
#include "Collator.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>
#include <unicode/ustring.h>

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Default and unknown values both become tertiary, at which case and accents count.
UCollationStrength IcuStrength(int8 strength)
{
	switch (strength) {
		case B_COLLATE_PRIMARY: return UCOL_PRIMARY;
		case B_COLLATE_SECONDARY: return UCOL_SECONDARY;
		case B_COLLATE_QUATERNARY: return UCOL_QUATERNARY;
		case B_COLLATE_IDENTICAL: return UCOL_IDENTICAL;
		case B_COLLATE_DEFAULT:
		case B_COLLATE_TERTIARY:
		default:
			return UCOL_TERTIARY;
	}
}

// UTF-8 to UTF-16, a byte that is no UTF-8 becoming U+FFFD.
bool ToUTF16(const char* text, std::vector<UChar>* out)
{
	int32_t length = 0;
	UErrorCode error = U_ZERO_ERROR;
	// This first call only measures, so a buffer overflow is the expected outcome and not a
	// failure.
	u_strFromUTF8WithSub(nullptr, 0, &length, text, -1, 0xfffd, nullptr, &error);
	if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
		return false;
	// The extra unit leaves room for the NUL ICU writes, and the second resize drops it again:
	// "abc" goes to 4 units and back to 3.
	out->resize(size_t(length) + 1);
	// ICU functions do nothing when handed a failed code, so the overflow must be cleared before
	// the real conversion.
	error = U_ZERO_ERROR;
	u_strFromUTF8WithSub(out->data(), length + 1, &length, text, -1, 0xfffd, nullptr,
		&error);
	out->resize(size_t(length));
	return U_SUCCESS(error);
}

}  // namespace

BCollator::BCollator()
{
	_Open("");
}

BCollator::BCollator(const char* locale, int8 strength, bool ignorePunctuation)
	:
	fStrength(strength),
	fIgnorePunctuation(ignorePunctuation)
{
	_Open(locale != nullptr ? locale : "");
}

// Opens a collator of its own instead of sharing the pointer, since each destructor closes the one
// it holds.
BCollator::BCollator(const BCollator& other)
	:
	fStrength(other.fStrength),
	fIgnorePunctuation(other.fIgnorePunctuation),
	fNumeric(other.fNumeric)
{
	_Open(other.fLocale.String());
}

BCollator& BCollator::operator=(const BCollator& other)
{
	if (this == &other)
		return *this;
	// _Open overwrites the pointer without closing it, so the old collator has to go first. The
	// settings are copied before _Open because it applies them.
	ucol_close(fCollator);
	fCollator = nullptr;
	fStrength = other.fStrength;
	fIgnorePunctuation = other.fIgnorePunctuation;
	fNumeric = other.fNumeric;
	_Open(other.fLocale.String());
	return *this;
}

BCollator::~BCollator()
{
	ucol_close(fCollator);
}

void BCollator::_Open(const char* locale)
{
	fLocale = locale;
	UErrorCode error = U_ZERO_ERROR;
	fCollator = ucol_open(locale, &error);
	if (U_FAILURE(error)) {
		ucol_close(fCollator);
		fCollator = nullptr;
		fStatus = B_ERROR;
		return;
	}
	fStatus = B_OK;
	_Apply();
}

void BCollator::_Apply()
{
	// Without a collator the setters still store their value, which copies take over, and return
	// the status left by _Open.
	if (fCollator == nullptr)
		return;
	UErrorCode error = U_ZERO_ERROR;
	ucol_setStrength(fCollator, IcuStrength(fStrength));
	ucol_setAttribute(fCollator, UCOL_ALTERNATE_HANDLING,
		fIgnorePunctuation ? UCOL_SHIFTED : UCOL_NON_IGNORABLE, &error);
	ucol_setAttribute(fCollator, UCOL_NUMERIC_COLLATION, fNumeric ? UCOL_ON : UCOL_OFF,
		&error);
	// One check covers both attributes, because ICU skips the second call if the first has failed.
	if (U_FAILURE(error))
		fStatus = B_ERROR;
}

status_t BCollator::SetStrength(int8 strength)
{
	fStrength = strength;
	_Apply();
	return fStatus;
}

status_t BCollator::SetIgnorePunctuation(bool ignore)
{
	fIgnorePunctuation = ignore;
	_Apply();
	return fStatus;
}

status_t BCollator::SetNumericSorting(bool enable)
{
	fNumeric = enable;
	_Apply();
	return fStatus;
}

// Null counts as the empty string. Callers should use only the sign, as the strcmp fallbacks need
// not return exactly -1 or 1.
int BCollator::Compare(const char* first, const char* second) const
{
	if (first == nullptr)
		first = "";
	if (second == nullptr)
		second = "";
	if (fCollator == nullptr)
		return strcmp(first, second);
	UErrorCode error = U_ZERO_ERROR;
	UCollationResult result = ucol_strcollUTF8(fCollator, first, -1, second, -1, &error);
	if (U_FAILURE(error))
		return strcmp(first, second);
	return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

status_t BCollator::GetSortKey(const char* string, BString* key) const
{
	if (key == nullptr)
		return B_BAD_VALUE;
	if (string == nullptr)
		string = "";
	// The key is filled with the text itself, but the error from opening is still returned.
	if (fCollator == nullptr) {
		*key = string;
		return fStatus;
	}
	std::vector<UChar> text;
	if (!ToUTF16(string, &text))
		return B_BAD_DATA;
	// Sort keys are about as long as the text, a few times over.
	std::vector<uint8_t> bytes(text.size() * 4 + 16);
	int32_t length = ucol_getSortKey(fCollator, text.data(), int32_t(text.size()),
		bytes.data(), int32_t(bytes.size()));
	// ICU returns the length it needs even when the buffer is too small, so one retry at that size
	// is enough. A text of 10 units starts with 56 bytes.
	if (length > int32_t(bytes.size())) {
		bytes.resize(size_t(length));
		length = ucol_getSortKey(fCollator, text.data(), int32_t(text.size()),
			bytes.data(), int32_t(bytes.size()));
	}
	if (length <= 0)
		return B_ERROR;
	// The key ends in its NUL.
	key->SetTo(reinterpret_cast<const char*>(bytes.data()), length - 1);
	return B_OK;
}

namespace {

bool IsAscii(const char* text)
{
	for (; *text != '\0'; text++) {
		if (static_cast<unsigned char>(*text) >= 0x80)
			return false;
	}
	return true;
}

// Letters and digits only: there a primary or secondary comparison is the
// ASCII case-blind one.
bool IsAsciiAlphanumeric(const char* text)
{
	for (; *text != '\0'; text++) {
		char c = *text;
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
			return false;
	}
	return true;
}

}  // namespace

// An empty or null pattern is found in any text, even a null one, so that test must come first.
bool BCollator::Contains(const char* text, const char* pattern) const
{
	if (pattern == nullptr || pattern[0] == '\0')
		return true;
	if (text == nullptr || text[0] == '\0')
		return false;
	// Most names and most searches are plain ASCII: no search to set up.
	if (fCollator != nullptr && fStrength <= B_COLLATE_SECONDARY && !fIgnorePunctuation
		&& IsAsciiAlphanumeric(pattern) && IsAscii(text)) {
		// The text may hold any ASCII, but the pattern only letters and digits: "me" is found in
		// "Read Me".
		return strcasestr(text, pattern) != nullptr;
	}
	if (fCollator == nullptr)
		return strstr(text, pattern) != nullptr;
	std::vector<UChar> haystack;
	std::vector<UChar> needle;
	if (!ToUTF16(text, &haystack) || !ToUTF16(pattern, &needle) || needle.empty())
		return false;
	if (haystack.empty())
		return false;
	UErrorCode error = U_ZERO_ERROR;
	// The search refers to both buffers and the collator without copying or owning them, so they
	// must outlive it; closing it leaves the collator open.
	UStringSearch* search = usearch_openFromCollator(needle.data(), int32_t(needle.size()),
		haystack.data(), int32_t(haystack.size()), fCollator, nullptr, &error);
	if (U_FAILURE(error)) {
		usearch_close(search);
		return false;
	}
	int32_t found = usearch_first(search, &error);
	usearch_close(search);
	return U_SUCCESS(error) && found != USEARCH_DONE;
}
