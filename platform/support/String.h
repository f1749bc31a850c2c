/*
 * Declares a string class that wraps a single std::string and speaks in signed 32-bit lengths and
 * offsets, so a negative B_ERROR can stand for "not found". Editing methods return a reference to
 * a BString, which allows calls to be chained. Plain C strings are accepted directly beside
 * BString arguments, and null ones are generally treated as empty or ignored. Pointers handed out
 * by the accessors refer to the internal buffer, so they must not be used after the string is
 * changed or destroyed.
 */
#pragma once

// BString: a growable, always NUL-terminated byte string (text is UTF-8).
// String() never returns null. Lengths and offsets are in bytes; CountChars
// counts UTF-8 characters. Not thread-safe: one owner at a time.

#include <SupportDefs.h>

#include <string>

class BString {
public:
	BString();
	// Not explicit, so a C string converts to a BString wherever one is expected; null gives an
	// empty string.
	BString(const char* text);
	// maxLength is an upper limit in bytes; a NUL found earlier ends the text sooner.
	BString(const char* text, int32 maxLength);
	BString(const BString& other);
	BString(BString&& other) noexcept;
	~BString();

	BString& operator=(const BString& other);
	BString& operator=(BString&& other) noexcept;
	BString& operator=(const char* text);
	BString& operator=(char c);

	// The pointer stays usable until the string is next modified or destroyed.
	const char* String() const { return fData.c_str(); }
	int32 Length() const { return static_cast<int32>(fData.size()); }
	int32 CountChars() const;
	bool IsEmpty() const { return fData.empty(); }

	BString& SetTo(const char* text);
	BString& SetTo(const char* text, int32 maxLength);
	BString& SetTo(const BString& other);
	BString& SetTo(char c, int32 count);
	// The format attribute lets the compiler check arguments against the format. The positions are
	// 2 and 3 because the implicit this counts as 1.
	BString& SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
	// Takes over the contents of another string and leaves that one empty, which avoids copying a
	// long buffer.
	BString& Adopt(BString& from);
	BString& MakeEmpty();

	// Appending
	BString& Append(const char* text);
	BString& Append(const char* text, int32 length);
	BString& Append(const BString& other);
	BString& Append(char c, int32 count);
	BString& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
	BString& operator+=(const char* text);
	BString& operator+=(const BString& other);
	BString& operator+=(char c);
	BString& Prepend(const char* text);
	BString& Prepend(const BString& other);
	BString& Insert(const char* text, int32 position);
	// The length comes before the position here; swapping the two integers still compiles.
	BString& Insert(const char* text, int32 length, int32 position);
	BString& Insert(char c, int32 count, int32 position);

	// Formatting with <<
	BString& operator<<(const char* text);
	BString& operator<<(const BString& other);
	BString& operator<<(char c);
	// Having int, long and long long overloads, signed and unsigned, keeps calls unambiguous
	// whichever of them a fixed-width typedef maps to.
	BString& operator<<(int value);
	BString& operator<<(unsigned int value);
	BString& operator<<(long value);
	BString& operator<<(unsigned long value);
	BString& operator<<(long long value);
	BString& operator<<(unsigned long long value);
	BString& operator<<(float value);
	BString& operator<<(double value);
	BString& operator<<(bool value);

	// Removing
	BString& Truncate(int32 newLength);
	BString& Remove(int32 from, int32 length);
	BString& RemoveFirst(const char* text);
	BString& RemoveLast(const char* text);
	BString& RemoveAll(const char* text);
	BString& RemoveSet(const char* characters);
	BString& Trim();

	// Searching; each returns the byte offset or B_ERROR when absent.
	int32 FindFirst(const char* text, int32 fromOffset = 0) const;
	int32 FindFirst(char c, int32 fromOffset = 0) const;
	int32 FindLast(const char* text) const;
	// beforeOffset bounds the end of the match, not its start.
	int32 FindLast(const char* text, int32 beforeOffset) const;
	int32 FindLast(char c) const;
	int32 IFindFirst(const char* text, int32 fromOffset = 0) const;
	int32 IFindLast(const char* text) const;
	bool StartsWith(const char* text) const;
	bool EndsWith(const char* text) const;

	// Replacing
	BString& ReplaceFirst(const char* old, const char* replacement);
	BString& ReplaceLast(const char* old, const char* replacement);
	BString& ReplaceAll(const char* old, const char* replacement, int32 fromOffset = 0);
	BString& ReplaceAll(char old, char replacement, int32 fromOffset = 0);
	BString& IReplaceAll(const char* old, const char* replacement, int32 fromOffset = 0);
	BString& ReplaceSet(const char* characters, char replacement);

	// Copying parts out
	BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;
	// The destination needs room for length bytes and receives no NUL.
	void CopyInto(char* into, int32 fromOffset, int32 length) const;
	BString& MoveInto(BString& into, int32 fromOffset, int32 length);

	// Case
	BString& ToLower();
	BString& ToUpper();
	BString& Capitalize();

	// Comparing (byte-wise; ICompare ignores ASCII case)
	int Compare(const char* text) const;
	int Compare(const BString& other) const;
	int Compare(const char* text, int32 length) const;
	int ICompare(const char* text) const;
	int ICompare(const BString& other) const;
	int ICompare(const char* text, int32 length) const;

	// Compares full contents, including embedded NULs, whereas the C string overloads below see
	// their argument only up to its first NUL.
	bool operator==(const BString& other) const { return fData == other.fData; }
	bool operator!=(const BString& other) const { return fData != other.fData; }
	// Ordering follows unsigned byte values, so bytes of multi-byte UTF-8 characters sort after
	// ASCII.
	bool operator<(const BString& other) const { return Compare(other) < 0; }
	bool operator<=(const BString& other) const { return Compare(other) <= 0; }
	bool operator>(const BString& other) const { return Compare(other) > 0; }
	bool operator>=(const BString& other) const { return Compare(other) >= 0; }
	// Compare treats null as "", so an empty string equals a null pointer here.
	bool operator==(const char* text) const { return Compare(text) == 0; }
	bool operator!=(const char* text) const { return Compare(text) != 0; }
	bool operator<(const char* text) const { return Compare(text) < 0; }
	bool operator>(const char* text) const { return Compare(text) > 0; }

	// Does no range check: the index must lie between 0 and Length(), where Length() itself reads
	// the NUL. ByteAt accepts any index.
	char operator[](int32 index) const { return fData[static_cast<size_t>(index)]; }
	char ByteAt(int32 index) const;

	// Direct access to the bytes. LockBuffer(n) makes room for n bytes (plus
	// the NUL); UnlockBuffer(length) sets the length (-1: up to the first NUL).
	char* LockBuffer(int32 maxLength);
	// Must follow LockBuffer once writing is done, since the string keeps its enlarged size until
	// then.
	BString& UnlockBuffer(int32 length = -1);

	// Gives a reference, not a copy, so it is valid only while this object lives.
	const std::string& StdString() const { return fData; }

private:
	// Holds the whole state of the object. It may contain NUL bytes, in which case Length()
	// exceeds what strlen(String()) reports.
	std::string fData;
};

int Compare(const BString& a, const BString& b);
int ICompare(const BString& a, const BString& b);
// The pointer forms dereference both arguments, so neither may be null.
int Compare(const BString* a, const BString* b);
int ICompare(const BString* a, const BString* b);
bool operator==(const char* text, const BString& string);
bool operator!=(const char* text, const BString& string);
