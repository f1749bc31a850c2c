#pragma once

// How the dialogs read a number typed into a text field: as atoi does
// (leading blanks, an optional sign, then the digits up to the first other
// character; 0 when there are none), kept within the signed 32-bit range
// instead of overflowing. Any thread.

#include <SupportDefs.h>

int32 NumberFromText(const char* text);

// A Gadu-Gadu number typed into a field: digits only (no sign, no blanks),
// 1 .. 4294967295; anything else is 0, no number.
uint32 ContactNumberFromText(const char* text);
