/*
 * Carries out string editing, searching and comparing on one std::string, fData, while tolerating
 * null pointers and bad offsets, which mostly leave the string unchanged or give B_ERROR. Helpers
 * in the unnamed namespace do the shared work: bounded length, printf-style appending, and
 * case-insensitive search and comparison. Numbers sent through << end up in AppendFormat, while
 * RemoveFirst, RemoveLast and RemoveAll build on the find and replace methods. Text passed as a
 * pointer is often copied into a temporary before fData changes, so a caller may pass part of the
 * same string.
 */
#include <String.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Looks for the NUL within the first maxLength bytes, so an unterminated buffer is not read beyond
// that limit. "abc" gives 2 for a limit of 2 and 3 for a limit of 10; null or a limit of zero or
// less gives 0.
size_t SafeLength(const char* text, int32 maxLength)
{
	if (text == nullptr || maxLength <= 0)
		return 0;
	const void* end = std::memchr(text, '\0', static_cast<size_t>(maxLength));
	return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text)
		: static_cast<size_t>(maxLength);
}

// Formats in two passes: the first only measures, the second writes onto the end of the string. A
// null format, a formatting error or empty output leaves the string as it was.
void AppendVFormat(std::string& into, const char* format, va_list arguments)
{
	if (format == nullptr)
		return;
	// vsnprintf consumes the va_list it is given, so the measuring pass works on a copy and the
	// original stays fresh for the writing pass.
	va_list copy;
	va_copy(copy, arguments);
	int needed = vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	if (needed <= 0)
		return;
	size_t start = into.size();
	// The extra byte is room for the NUL that vsnprintf writes, and the last resize drops it
	// again. Appending 42 with "%d" to "ab" grows the size from 2 to 5, then cuts it to 4.
	into.resize(start + static_cast<size_t>(needed) + 1);
	vsnprintf(&into[start], static_cast<size_t>(needed) + 1, format, arguments);
	into.resize(start + static_cast<size_t>(needed));
}

// std::string::compare promises only the sign of its result, so this reduces it to -1, 0 or 1, the
// same values LowerCompare returns.
int ClampCompare(int result)
{
	return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Compares lowercased bytes over the shared length, then lets the shorter string sort first: "abc"
// against "ABCD" gives -1. Explicit lengths mean that embedded NULs do not end the comparison.
int LowerCompare(const char* a, size_t aLength, const char* b, size_t bLength)
{
	size_t common = std::min(aLength, bLength);
	for (size_t i = 0; i < common; i++) {
		int ca = std::tolower(static_cast<unsigned char>(a[i]));
		int cb = std::tolower(static_cast<unsigned char>(b[i]));
		if (ca != cb)
			return ca < cb ? -1 : 1;
	}
	if (aLength == bLength)
		return 0;
	return aLength < bLength ? -1 : 1;
}

size_t LowerFind(const std::string& haystack, const char* needle, size_t from)
{
	size_t needleLength = std::strlen(needle);
	// An empty needle matches at the starting offset up to and including the end. Past the end it
	// gives npos, which is what stops the loop in IFindLast.
	if (needleLength == 0)
		return from <= haystack.size() ? from : std::string::npos;
	if (haystack.size() < needleLength)
		return std::string::npos;
	for (size_t i = from; i + needleLength <= haystack.size(); i++) {
		if (strncasecmp(haystack.c_str() + i, needle, needleLength) == 0)
			return i;
	}
	return std::string::npos;
}

}  // namespace

BString::BString() = default;

BString::BString(const char* text)
{
	if (text != nullptr)
		fData = text;
}

// A null text is swapped for "" because std::string must not be built from a null pointer;
// SafeLength gives 0 for it.
BString::BString(const char* text, int32 maxLength)
	: fData(text != nullptr ? text : "", SafeLength(text, maxLength))
{
}

BString::BString(const BString& other) = default;
BString::BString(BString&& other) noexcept = default;
BString::~BString() = default;
BString& BString::operator=(const BString& other) = default;
BString& BString::operator=(BString&& other) noexcept = default;

BString& BString::operator=(const char* text)
{
	return SetTo(text);
}

BString& BString::operator=(char c)
{
	fData.assign(1, c);
	return *this;
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx). An "é" stored as C3 A9
// counts once, for its C3. The encoding is not validated, so malformed text still yields a number.
int32 BString::CountChars() const
{
	int32 count = 0;
	for (unsigned char c : fData) {
		if ((c & 0xC0) != 0x80)
			count++;
	}
	return count;
}

BString& BString::SetTo(const char* text)
{
	if (text == nullptr)
		fData.clear();
	else if (text >= fData.data() && text <= fData.data() + fData.size())
		fData = std::string(text);
	else
		fData.assign(text);
	return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength)
{
	fData = std::string(text != nullptr ? text : "", SafeLength(text, maxLength));
	return *this;
}

BString& BString::SetTo(const BString& other)
{
	fData = other.fData;
	return *this;
}

BString& BString::SetTo(char c, int32 count)
{
	// A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
	// size.
	fData.assign(static_cast<size_t>(std::max<int32>(count, 0)), c);
	return *this;
}

BString& BString::SetToFormat(const char* format, ...)
{
	// The result is built apart from fData, so the arguments may include this string's own
	// String().
	std::string result;
	va_list arguments;
	va_start(arguments, format);
	AppendVFormat(result, format, arguments);
	va_end(arguments);
	fData = std::move(result);
	return *this;
}

BString& BString::Adopt(BString& from)
{
	fData = std::move(from.fData);
	// A moved-from std::string holds an unspecified value, so the source is cleared to make it
	// reliably empty.
	from.fData.clear();
	return *this;
}

BString& BString::MakeEmpty()
{
	fData.clear();
	return *this;
}

// The temporary keeps the text intact when it points into this string, whose buffer may move as it
// grows. Null appends nothing.
BString& BString::Append(const char* text)
{
	if (text != nullptr)
		fData.append(std::string(text));
	return *this;
}

BString& BString::Append(const char* text, int32 length)
{
	if (text != nullptr)
		fData.append(std::string(text, SafeLength(text, length)));
	return *this;
}

BString& BString::Append(const BString& other)
{
	fData.append(std::string(other.fData));
	return *this;
}

BString& BString::Append(char c, int32 count)
{
	// A zero or negative count appends nothing; the check also keeps a negative value out of the
	// cast to size_t.
	if (count > 0)
		fData.append(static_cast<size_t>(count), c);
	return *this;
}

BString& BString::AppendFormat(const char* format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	AppendVFormat(fData, format, arguments);
	va_end(arguments);
	return *this;
}

BString& BString::operator+=(const char* text) { return Append(text); }
BString& BString::operator+=(const BString& other) { return Append(other); }

BString& BString::operator+=(char c)
{
	fData.push_back(c);
	return *this;
}

BString& BString::Prepend(const char* text)
{
	if (text != nullptr)
		fData.insert(0, std::string(text));
	return *this;
}

BString& BString::Prepend(const BString& other)
{
	fData.insert(0, std::string(other.fData));
	return *this;
}

// A position equal to Length() is valid and appends. Null text or a position outside 0 to Length()
// leaves the string unchanged, with no error reported.
BString& BString::Insert(const char* text, int32 position)
{
	if (text == nullptr || position < 0 || position > Length())
		return *this;
	fData.insert(static_cast<size_t>(position), std::string(text));
	return *this;
}

BString& BString::Insert(const char* text, int32 length, int32 position)
{
	if (text == nullptr || position < 0 || position > Length())
		return *this;
	fData.insert(static_cast<size_t>(position), std::string(text, SafeLength(text, length)));
	return *this;
}

BString& BString::Insert(char c, int32 count, int32 position)
{
	if (count <= 0 || position < 0 || position > Length())
		return *this;
	fData.insert(static_cast<size_t>(position), static_cast<size_t>(count), c);
	return *this;
}

BString& BString::operator<<(const char* text) { return Append(text); }
BString& BString::operator<<(const BString& other) { return Append(other); }
BString& BString::operator<<(char c) { return *this += c; }
BString& BString::operator<<(int value) { return AppendFormat("%d", value); }
BString& BString::operator<<(unsigned int value) { return AppendFormat("%u", value); }
BString& BString::operator<<(long value) { return AppendFormat("%ld", value); }
BString& BString::operator<<(unsigned long value) { return AppendFormat("%lu", value); }
BString& BString::operator<<(long long value) { return AppendFormat("%lld", value); }
BString& BString::operator<<(unsigned long long value) { return AppendFormat("%llu", value); }
// Both floating-point overloads keep two decimals, so 3.14159 is appended as "3.14".
BString& BString::operator<<(float value) { return AppendFormat("%.2f", value); }
BString& BString::operator<<(double value) { return AppendFormat("%.2f", value); }
BString& BString::operator<<(bool value) { return Append(value ? "true" : "false"); }

// Only shortens: a length at or above the current one changes nothing, and a negative one empties
// the string. The cut is made at a byte, so it can split a multi-byte UTF-8 character.
BString& BString::Truncate(int32 newLength)
{
	if (newLength < 0)
		newLength = 0;
	if (newLength < Length())
		fData.resize(static_cast<size_t>(newLength));
	return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
	if (from < 0 || length <= 0 || from >= Length())
		return *this;
	// erase stops at the end of the string, so an oversized length is fine: Remove(4, 10) on
	// "abcdef" leaves "abcd".
	fData.erase(static_cast<size_t>(from), static_cast<size_t>(length));
	return *this;
}

BString& BString::RemoveFirst(const char* text)
{
	int32 at = FindFirst(text);
	// FindFirst gives a negative value for null, so strlen is reached only with a real string.
	// Empty text is found at 0 but removes nothing, as Remove ignores a zero length.
	if (at >= 0)
		Remove(at, static_cast<int32>(std::strlen(text)));
	return *this;
}

BString& BString::RemoveLast(const char* text)
{
	int32 at = FindLast(text);
	if (at >= 0)
		Remove(at, static_cast<int32>(std::strlen(text)));
	return *this;
}

// Removes in one pass from left to right and does not search the joined result again: taking "ab"
// out of "aabb" leaves "ab".
BString& BString::RemoveAll(const char* text)
{
	return ReplaceAll(text, "");
}

BString& BString::RemoveSet(const char* characters)
{
	if (characters == nullptr)
		return *this;
	// strchr also matches the terminator of the set, so NUL bytes are excluded explicitly and stay
	// in the string. Matching is per byte, so a multi-byte character in the set acts as its
	// separate bytes.
	fData.erase(std::remove_if(fData.begin(), fData.end(),
		[characters](char c) { return c != '\0' && std::strchr(characters, c) != nullptr; }),
		fData.end());
	return *this;
}

// Narrows [start, end) from both sides, then keeps that part: "  a b " gives start 2 and end 5,
// hence "a b". The end > start test stops the second loop when the whole string is space.
BString& BString::Trim()
{
	auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
	size_t start = 0;
	while (start < fData.size() && isSpace(fData[start]))
		start++;
	size_t end = fData.size();
	while (end > start && isSpace(fData[end - 1]))
		end--;
	fData = fData.substr(start, end - start);
	return *this;
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
	// An offset equal to Length() is allowed, though only empty text can be found there.
	if (text == nullptr || fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = fData.find(text, static_cast<size_t>(fromOffset));
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
	if (fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = fData.find(c, static_cast<size_t>(fromOffset));
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(const char* text) const
{
	if (text == nullptr)
		return B_ERROR;
	size_t at = fData.rfind(text);
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(const char* text, int32 beforeOffset) const
{
	if (text == nullptr || beforeOffset < 0)
		return B_ERROR;
	size_t length = std::strlen(text);
	if (static_cast<size_t>(beforeOffset) < length)
		return B_ERROR;
	// The match must end at or before beforeOffset, while rfind limits where it starts, hence the
	// subtraction. In "abcabc", searching "abc" before 5 starts no later than 2 and finds 0;
	// before 6 it finds 3. The check above keeps the subtraction from wrapping.
	size_t at = fData.rfind(text, static_cast<size_t>(beforeOffset) - length);
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(char c) const
{
	size_t at = fData.rfind(c);
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::IFindFirst(const char* text, int32 fromOffset) const
{
	if (text == nullptr || fromOffset < 0 || fromOffset > Length())
		return B_ERROR;
	size_t at = LowerFind(fData, text, static_cast<size_t>(fromOffset));
	return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

// Searches forward and remembers the latest hit. Stepping by one byte includes overlapping
// matches, so "aa" in "aAa" is found at 1. Empty text ends up at Length().
int32 BString::IFindLast(const char* text) const
{
	if (text == nullptr)
		return B_ERROR;
	int32 last = B_ERROR;
	size_t at = LowerFind(fData, text, 0);
	while (at != std::string::npos) {
		last = static_cast<int32>(at);
		at = LowerFind(fData, text, at + 1);
	}
	return last;
}

bool BString::StartsWith(const char* text) const
{
	// compare clips its range to the string's size, so a string shorter than the text simply
	// compares unequal.
	return text != nullptr && fData.compare(0, std::strlen(text), text) == 0;
}

bool BString::EndsWith(const char* text) const
{
	if (text == nullptr)
		return false;
	size_t length = std::strlen(text);
	// The length test comes first because the unsigned subtraction would wrap for text longer than
	// the string.
	return length <= fData.size() && fData.compare(fData.size() - length, length, text) == 0;
}

BString& BString::ReplaceFirst(const char* old, const char* replacement)
{
	if (old == nullptr || *old == '\0' || replacement == nullptr)
		return *this;
	size_t at = fData.find(old);
	if (at != std::string::npos)
		fData.replace(at, std::strlen(old), std::string(replacement));
	return *this;
}

BString& BString::ReplaceLast(const char* old, const char* replacement)
{
	if (old == nullptr || *old == '\0' || replacement == nullptr)
		return *this;
	size_t at = fData.rfind(old);
	if (at != std::string::npos)
		fData.replace(at, std::strlen(old), std::string(replacement));
	return *this;
}

// Searches the untouched fData and collects the output in result, so inserted text is not matched
// again: replacing "a" with "aa" in "aaa" ends with six letters. An empty search text is refused
// because it would match without advancing. Bytes before fromOffset are copied as they are.
BString& BString::ReplaceAll(const char* old, const char* replacement, int32 fromOffset)
{
	if (old == nullptr || *old == '\0' || replacement == nullptr || fromOffset < 0
		|| fromOffset > Length())
		return *this;
	const std::string oldText(old);
	const std::string newText(replacement);
	std::string result = fData.substr(0, static_cast<size_t>(fromOffset));
	size_t position = static_cast<size_t>(fromOffset);
	while (true) {
		size_t at = fData.find(oldText, position);
		if (at == std::string::npos)
			break;
		result.append(fData, position, at - position);
		result.append(newText);
		position = at + oldText.size();
	}
	result.append(fData, position, std::string::npos);
	fData = std::move(result);
	return *this;
}

BString& BString::ReplaceAll(char old, char replacement, int32 fromOffset)
{
	if (fromOffset < 0)
		return *this;
	for (size_t i = static_cast<size_t>(fromOffset); i < fData.size(); i++) {
		if (fData[i] == old)
			fData[i] = replacement;
	}
	return *this;
}

BString& BString::IReplaceAll(const char* old, const char* replacement, int32 fromOffset)
{
	if (old == nullptr || *old == '\0' || replacement == nullptr || fromOffset < 0
		|| fromOffset > Length())
		return *this;
	size_t oldLength = std::strlen(old);
	const std::string newText(replacement);
	std::string result = fData.substr(0, static_cast<size_t>(fromOffset));
	size_t position = static_cast<size_t>(fromOffset);
	while (true) {
		size_t at = LowerFind(fData, old, position);
		if (at == std::string::npos)
			break;
		result.append(fData, position, at - position);
		result.append(newText);
		// LowerFind matches byte for byte, so a hit is exactly oldLength bytes long whatever its
		// case.
		position = at + oldLength;
	}
	result.append(fData, position, std::string::npos);
	fData = std::move(result);
	return *this;
}

// Swaps single bytes in place, so the length stays the same. NUL bytes are left alone for the same
// reason as in RemoveSet.
BString& BString::ReplaceSet(const char* characters, char replacement)
{
	if (characters == nullptr)
		return *this;
	for (char& c : fData) {
		if (c != '\0' && std::strchr(characters, c) != nullptr)
			c = replacement;
	}
	return *this;
}

BString& BString::CopyInto(BString& into, int32 fromOffset, int32 length) const
{
	// Copying into itself goes through a separate copy, so source and destination are different
	// objects below.
	if (&into == this) {
		BString copy(*this);
		return copy.CopyInto(into, fromOffset, length);
	}
	// A bad range empties the destination, unlike the raw buffer overload, which leaves its
	// destination untouched.
	if (fromOffset < 0 || length < 0 || fromOffset > Length()) {
		into.MakeEmpty();
		return into;
	}
	into.fData = fData.substr(static_cast<size_t>(fromOffset), static_cast<size_t>(length));
	return into;
}

// Copies at most length bytes, fewer near the end of the string, and writes no terminating NUL;
// the caller must add one if it needs it.
void BString::CopyInto(char* into, int32 fromOffset, int32 length) const
{
	if (into == nullptr || fromOffset < 0 || length <= 0 || fromOffset > Length())
		return;
	size_t count = std::min(static_cast<size_t>(length), fData.size() - static_cast<size_t>(fromOffset));
	std::memcpy(into, fData.data() + fromOffset, count);
}

BString& BString::MoveInto(BString& into, int32 fromOffset, int32 length)
{
	// The copy must come first, as Remove destroys the bytes. With a negative offset, the
	// destination is emptied and this string stays whole.
	CopyInto(into, fromOffset, length);
	Remove(fromOffset, length);
	return into;
}

// Works byte by byte under the current C locale. The cast to unsigned char is needed because
// tolower is undefined for negative values other than EOF.
BString& BString::ToLower()
{
	for (char& c : fData)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return *this;
}

BString& BString::ToUpper()
{
	for (char& c : fData)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	return *this;
}

// Lowercases the whole string before raising the first byte, so "hELLO wORLD" becomes "Hello
// world".
BString& BString::Capitalize()
{
	ToLower();
	if (!fData.empty())
		fData[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(fData[0])));
	return *this;
}

int BString::Compare(const char* text) const
{
	return ClampCompare(fData.compare(text != nullptr ? text : ""));
}

int BString::Compare(const BString& other) const
{
	return ClampCompare(fData.compare(other.fData));
}

// Compares only the first length bytes of both sides: "abcdef" and "abcxyz" are equal for 3. A
// length of zero or less compares nothing and reports equality.
int BString::Compare(const char* text, int32 length) const
{
	if (length <= 0)
		return 0;
	std::string mine = fData.substr(0, static_cast<size_t>(length));
	std::string theirs(text != nullptr ? text : "", SafeLength(text, length));
	return ClampCompare(mine.compare(theirs));
}

int BString::ICompare(const char* text) const
{
	if (text == nullptr)
		text = "";
	return LowerCompare(fData.data(), fData.size(), text, std::strlen(text));
}

int BString::ICompare(const BString& other) const
{
	return LowerCompare(fData.data(), fData.size(), other.fData.data(), other.fData.size());
}

int BString::ICompare(const char* text, int32 length) const
{
	if (length <= 0)
		return 0;
	size_t mine = std::min(fData.size(), static_cast<size_t>(length));
	return LowerCompare(fData.data(), mine, text != nullptr ? text : "", SafeLength(text, length));
}

// Returns NUL for an index out of range, which cannot be told apart from a stored NUL byte.
char BString::ByteAt(int32 index) const
{
	if (index < 0 || index >= Length())
		return '\0';
	return fData[static_cast<size_t>(index)];
}

// Grows the string but does not shrink it. The added bytes are zero, so UnlockBuffer(-1) can find
// the end of what was written. Until then Length() reports the enlarged size.
char* BString::LockBuffer(int32 maxLength)
{
	if (maxLength > Length())
		fData.resize(static_cast<size_t>(maxLength));
	return fData.data();
}

BString& BString::UnlockBuffer(int32 length)
{
	if (length < 0)
		length = static_cast<int32>(std::strlen(fData.c_str()));
	// The length is capped at the current size, so unlocking cannot expose bytes beyond the
	// buffer. After LockBuffer(64) on an empty string and writing "abc", the default argument
	// leaves a length of 3.
	fData.resize(static_cast<size_t>(std::min<int32>(length, Length())));
	return *this;
}

int Compare(const BString& a, const BString& b) { return a.Compare(b); }
int ICompare(const BString& a, const BString& b) { return a.ICompare(b); }
int Compare(const BString* a, const BString* b) { return a->Compare(*b); }
int ICompare(const BString* a, const BString* b) { return a->ICompare(*b); }
bool operator==(const char* text, const BString& string) { return string == text; }
bool operator!=(const char* text, const BString& string) { return string != text; }
