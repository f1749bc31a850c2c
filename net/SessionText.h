#pragma once

// The libgadu session speaks Windows-1250, while OwlTalk keeps text for the
// server in ISO-8859-2 (what toISO2 writes, what the profile's description
// holds). The two agree except for fifteen letters of the 0xA0-0xBF row,
// among them "ą", "ś", "ź", "Ą", "Ś", "Ź": ToSessionEncoding moves those to
// their Windows-1250 codes, so that what libgadu sends on is the text the
// user wrote. Incoming text needs no step here: fromISO2 reads the
// Windows-1250 codes of the Polish letters.

#include <string>

std::string ToSessionEncoding(const char* text);
