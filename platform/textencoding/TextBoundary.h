#pragma once

// Where UTF-8 text may be cut without splitting a character as a reader
// sees it: the boundaries of Unicode's extended grapheme clusters (a letter
// with its combining marks, an emoji with its skin tone, a ZWJ sequence, a
// pair of regional indicators, CR LF), as ICU finds them.
//
// grapheme_boundary_before() gives the greatest boundary at or before
// `offset` (a byte offset into `text`, `length` bytes long);
// grapheme_boundary_after() the smallest boundary after it (`length` at the
// end). 0 and `length` are always boundaries, an offset past the end counts
// as `length`. Bytes that are no UTF-8 stand for one character each. Safe
// on any thread.

#include <SupportDefs.h>

int32 grapheme_boundary_before(const char* text, int32 length, int32 offset);
int32 grapheme_boundary_after(const char* text, int32 length, int32 offset);
