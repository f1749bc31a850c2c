#include "net/TraceFilter.h"

#include <libgadu.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex sSecretLock;
std::map<std::string, int>* sSecrets = nullptr;
std::once_flag sInstallOnce;

// The line being built by this thread's debug calls.
thread_local std::string tLine;

void WriteFiltered(std::string& text)
{
	if (text.empty())
		return;
	FilterTraceSecrets(text);
	fwrite(text.data(), 1, text.size(), stderr);
}


void Collect(const char* format, va_list arguments)
{
	char buffer[1024];
	va_list copy;
	va_copy(copy, arguments);
	int length = vsnprintf(buffer, sizeof(buffer), format, copy);
	va_end(copy);
	if (length < 0)
		return;
	if (static_cast<size_t>(length) < sizeof(buffer)) {
		tLine.append(buffer, static_cast<size_t>(length));
	} else {
		std::string large(static_cast<size_t>(length) + 1, '\0');
		vsnprintf(large.data(), large.size(), format, arguments);
		large.resize(static_cast<size_t>(length));
		tLine += large;
	}
	// Write out every finished line; keep the unfinished rest. A line that
	// never ends is written once it grows large, so nothing piles up.
	size_t end = tLine.rfind('\n');
	if (end != std::string::npos) {
		std::string done = tLine.substr(0, end + 1);
		tLine.erase(0, end + 1);
		WriteFiltered(done);
	} else if (tLine.size() > 64 * 1024) {
		WriteFiltered(tLine);
		tLine.clear();
	}
}


void DebugHandler(int level, const char* format, va_list arguments)
{
	Collect(format, arguments);
}


void SessionDebugHandler(gg_session* session, int level, const char* format,
	va_list arguments)
{
	Collect(format, arguments);
}

}  // namespace


void InstallLibgaduTraceFilter()
{
	std::call_once(sInstallOnce, [] {
		gg_debug_handler = DebugHandler;
		gg_debug_handler_session = SessionDebugHandler;
	});
}


void AddTraceSecret(const char* secret)
{
	if (secret == nullptr || secret[0] == '\0')
		return;
	std::lock_guard<std::mutex> lock(sSecretLock);
	if (sSecrets == nullptr)
		sSecrets = new std::map<std::string, int>;
	(*sSecrets)[secret]++;
}


void RemoveTraceSecret(const char* secret)
{
	if (secret == nullptr || secret[0] == '\0')
		return;
	std::lock_guard<std::mutex> lock(sSecretLock);
	if (sSecrets == nullptr)
		return;
	auto found = sSecrets->find(secret);
	if (found != sSecrets->end() && --found->second <= 0)
		sSecrets->erase(found);
}


void FilterTraceSecrets(std::string& text)
{
	static const std::string kBlot = "********";
	std::lock_guard<std::mutex> lock(sSecretLock);
	if (sSecrets == nullptr || text.empty())
		return;
	for (const auto& [secret, count] : *sSecrets) {
		size_t at = 0;
		while ((at = text.find(secret, at)) != std::string::npos) {
			text.replace(at, secret.size(), kBlot);
			at += kBlot.size();
		}
	}
}
