#pragma once

// The 8-bit text of the Gadu-Gadu world is Windows-1250: the server's GG 7
// contact list, older peers and the old packets. Inside OwlTalk all text is
// UTF-8. The session itself speaks UTF-8, so messages and descriptions need
// no conversion; these functions serve the places where 8-bit text remains.
//
// fromISO2 reads Windows-1250 (the whole table; the five bytes it leaves
// undefined read as U+FFFD). toISO2 writes Windows-1250; a character
// without a code, and a byte that is no UTF-8, becomes 0x1A. (The names are
// older than the table: they once meant ISO-8859-2.) Both return a new
// string that the caller owns and deletes, never fail, and keep no state
// (any thread). A null text converts like the empty one.

class BString;

BString* fromISO2(const char* text);
BString* toISO2(const char* text);

// Whether toISO2 would keep every character of the UTF-8 `text`.
bool FitsWindows1250(const char* text);

// Text from the server whose encoding is not certain (its GG 7 contact
// list, a peer's message): a text that is valid UTF-8 is taken as it is
// (newer clients write UTF-8); anything else is Windows-1250, what the
// 8-bit Gadu-Gadu world wrote.
BString* fromServerText(const char* text);

// Whether `text` is valid UTF-8 (no stray byte, no sequence cut short, no
// overlong form or surrogate).
bool IsValidUtf8(const char* text, int length = -1);
