#pragma once

// Text across the Gadu-Gadu connection (message bodies, status
// descriptions) is 8-bit; inside OwlTalk it is UTF-8.
//
// fromISO2 reads ISO-8859-2, except that six bytes take their Windows-1250
// meaning, as many clients send them: 0xB9 "ą", 0xA5 "Ą", 0x9C "ś",
// 0x8C "Ś", 0x9F "ź", 0x8F "Ź". toISO2 writes plain ISO-8859-2; characters
// without an ISO-8859-2 code become 0x1A. Both return a new string that the
// caller owns and deletes, never fail, and keep no state (any thread). A
// null text converts like the empty one.

class BString;

BString* fromISO2(const char* text);
BString* toISO2(const char* text);
