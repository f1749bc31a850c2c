#include "net/TraceFilter.h"

#include "net/TraceMasker.h"

#include <libgadu.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex sSecretLock;
std::map<std::string, int>* sSecrets = nullptr;
// The secrets of sSecrets, as the masker takes them.
std::vector<std::string>* sSecretList = nullptr;
std::once_flag sInstallOnce;
std::atomic<bool> sDebug{false};

constexpr size_t kBatchLimit = 1 << 20;

// The line being built by this thread's debug calls.
thread_local std::string tLine;
// Finished lines held back by a LibgaduTraceBatch on this thread.
thread_local std::string tBatched;
thread_local int tBatchDepth = 0;
// What this thread's lines need masked (a packet's dump spans lines).
thread_local TraceMasker tMasker;

void WriteOut(std::string& text)
{
	if (!text.empty())
		fwrite(text.data(), 1, text.size(), stderr);
}


void WriteFiltered(std::string& text)
{
	if (text.empty())
		return;
	// Filtering comes before batching, so held text stays blotted even if a secret is removed
	// before the batch is written.
	FilterTraceSecrets(text);
	if (tBatchDepth > 0) {
		tBatched += text;
		if (tBatched.size() > kBatchLimit) {
			WriteOut(tBatched);
			tBatched.clear();
		}
		return;
	}
	WriteOut(text);
}


void AppendFormatted(const char* format, va_list arguments)
{
	char buffer[1024];
	va_list copy;
	// The first vsnprintf uses up its argument list, so it gets a copy and the original is left
	// for a second pass. A length of 1023 still fits the buffer with its terminator; 1024 takes
	// the second pass.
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
}


void WriteFinishedLines()
{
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


void Collect(const char* format, va_list arguments)
{
	// libgadu's hex dumps come as "%s" with a ready line: no formatting.
	if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
		va_list copy;
		va_copy(copy, arguments);
		const char* text = va_arg(copy, const char*);
		va_end(copy);
		tLine += text != nullptr ? text : "(null)";
	} else {
		AppendFormatted(format, arguments);
	}
	WriteFinishedLines();
}


// With a handler installed libgadu leaves the level to it. The switch is
// asked first: whatever the level, nothing is written while it is off.
void DebugHandler(int level, const char* format, va_list arguments)
{
	if (sDebug.load(std::memory_order_relaxed) && (gg_debug_level & level) != 0)
		Collect(format, arguments);
}


void SessionDebugHandler(gg_session* session, int level, const char* format,
	va_list arguments)
{
	if (sDebug.load(std::memory_order_relaxed) && (gg_debug_level & level) != 0)
		Collect(format, arguments);
}

// Called with sSecretLock held.
void RebuildSecretList()
{
	if (sSecretList == nullptr)
		sSecretList = new std::vector<std::string>;
	sSecretList->clear();
	for (const auto& entry : *sSecrets)
		sSecretList->push_back(entry.first);
}

}  // namespace


LibgaduTraceBatch::LibgaduTraceBatch()
{
	tBatchDepth++;
}


LibgaduTraceBatch::~LibgaduTraceBatch()
{
	// Only the outermost batch writes: with two nested, the inner one takes the depth from 2 to 1
	// and leaves the text held.
	if (--tBatchDepth == 0) {
		WriteOut(tBatched);
		tBatched.clear();
	}
}


void InstallLibgaduTraceFilter()
{
	std::call_once(sInstallOnce, [] {
		gg_debug_handler = DebugHandler;
		gg_debug_handler_session = SessionDebugHandler;
	});
}


void SetLibgaduDebug(bool on)
{
	sDebug.store(on);
}


bool LibgaduDebug()
{
	return sDebug.load();
}


int LibgaduDebugLevel()
{
	return sDebug.load() ? 255 : 0;
}


void AddTraceSecret(const char* secret)
{
	if (secret == nullptr || secret[0] == '\0')
		return;
	std::lock_guard<std::mutex> lock(sSecretLock);
	if (sSecrets == nullptr)
		sSecrets = new std::map<std::string, int>;
	if ((*sSecrets)[secret]++ == 0)
		RebuildSecretList();
}


void RemoveTraceSecret(const char* secret)
{
	if (secret == nullptr || secret[0] == '\0')
		return;
	std::lock_guard<std::mutex> lock(sSecretLock);
	if (sSecrets == nullptr)
		return;
	auto found = sSecrets->find(secret);
	if (found != sSecrets->end() && --found->second <= 0) {
		sSecrets->erase(found);
		RebuildSecretList();
	}
}


void FilterTraceSecrets(std::string& text)
{
	static const std::vector<std::string> kNone;
	std::lock_guard<std::mutex> lock(sSecretLock);
	const std::vector<std::string>& secrets = sSecretList != nullptr ? *sSecretList : kNone;
	std::string masked;
	masked.reserve(text.size());
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		end = end == std::string::npos ? text.size() : end + 1;
		std::string line = text.substr(start, end - start);
		tMasker.Mask(line, secrets);
		masked += line;
		start = end;
	}
	text = std::move(masked);
}
