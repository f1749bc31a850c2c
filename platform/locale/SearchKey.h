#pragma once

// GetSearchKey: a text folded for finding a part of it by base letters:
// every letter in lower case without its marks, letters with a stroke as
// their base letter ("Łukasz" gives "lukasz", "ŻÓŁW" "zolw", "Straße"
// "strasse"). A plain search (strstr) of one key in another then finds
// what a primary-strength BCollator::Contains finds for the Latin, Greek
// and Cyrillic scripts, at the cost of a byte search: made once for each
// of many texts that are searched again and again (the contact list's
// filter, which searches every name at every key).
//
// Bytes that are no UTF-8 fold as U+FFFD. Any thread: the only state is a
// table of the first 8192 code points' folded forms, made on first use.

#include <String.h>

void GetSearchKey(const char* text, BString* key);
