#pragma once

// What libgadu writes at its debug level goes through here on its way to
// standard error: whole lines, each searched for the secrets registered
// (account passwords) and every occurrence replaced by "********". Lines
// are collected per thread, so a secret cut into several debug calls is
// found all the same. Installed once (idempotent); any thread.

#include <string>

void InstallLibgaduTraceFilter();

// Registers a secret for as long as its owner needs it hidden; the same
// text may be registered more than once and needs as many removals. Empty
// texts are ignored.
void AddTraceSecret(const char* secret);
void RemoveTraceSecret(const char* secret);

// The filter itself: every registered secret in `text` replaced.
void FilterTraceSecrets(std::string& text);
