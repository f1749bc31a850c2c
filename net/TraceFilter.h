#pragma once

// What libgadu writes at its debug level goes through here on its way to
// standard error: whole lines, each with the password blotted out where it
// is (TraceMasker: the login hash, and a registered secret where it stands
// as a value). Lines are collected per thread, so a secret cut into several
// debug calls is found all the same, and a packet's dump is followed from
// line to line. Installed once (idempotent); any thread.

#include <string>

void InstallLibgaduTraceFilter();

// Registers a secret for as long as its owner needs it hidden; the same
// text may be registered more than once and needs as many removals. Empty
// texts are ignored.
void AddTraceSecret(const char* secret);
void RemoveTraceSecret(const char* secret);

// While one lives on a thread, libgadu's lines from that thread are
// collected and written in one go when the outermost one ends (a packet's
// hex dump is a line per 16 bytes: written one by one, a large packet
// costs thousands of writes). Scopes around libgadu calls only, so that
// the lines still come out in order with the program's own traces.
class LibgaduTraceBatch {
public:
	LibgaduTraceBatch();
	~LibgaduTraceBatch();

	LibgaduTraceBatch(const LibgaduTraceBatch&) = delete;
	LibgaduTraceBatch& operator=(const LibgaduTraceBatch&) = delete;
};

// The filter itself, for the calling thread's lines: `text` (whole lines)
// masked as TraceMasker does with the registered secrets.
void FilterTraceSecrets(std::string& text);
