#pragma once

// What libgadu writes at its debug level goes through here on its way to
// standard error: whole lines, each with the password blotted out where it
// is (TraceMasker: the login hash, and a registered secret where it stands
// as a value). Lines are collected per thread, so a secret cut into several
// debug calls is found all the same, and a packet's dump is followed from
// line to line. Installed once (idempotent); any thread.
//
// That output holds every packet in hex, and with them every message's
// text, so it is written only while the user has asked for it (the
// `--debug` option, OWLTALK_DEBUG=1, the debug window): otherwise nothing
// of libgadu's reaches standard error, and the program's own trace lines
// are all there is.

#include <string>

void InstallLibgaduTraceFilter();

// Whether libgadu's debug output is written; off until turned on. Any
// thread: the switch itself is atomic, and the filter drops every line
// while it is off. The level libgadu works at (`gg_debug_level`) follows
// it through LibgaduDebugLevel(), set by the session controller under its
// session lock so that no libgadu call reads it meanwhile.
void SetLibgaduDebug(bool on);
bool LibgaduDebug();
// 255 (everything, packet dumps included) while on, 0 otherwise.
int LibgaduDebugLevel();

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
