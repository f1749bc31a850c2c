#include "Roster.h"

#include <Application.h>
#include <Entry.h>

#include <climits>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>


namespace {

// The path of this process's executable, or empty when the kernel no
// longer has one (the file was deleted or replaced since it started).
std::string
own_executable_path()
{
	char buffer[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
	if (length <= 0 || size_t(length) >= sizeof(buffer))
		return {};
	std::string path(buffer, size_t(length));
	static const char kDeleted[] = " (deleted)";
	size_t suffixLength = sizeof(kDeleted) - 1;
	if (path.size() > suffixLength
		&& path.compare(path.size() - suffixLength, suffixLength, kDeleted) == 0
		&& access(path.c_str(), F_OK) != 0)
		return {};
	return path;
}


const BRoster kRoster;

}	// namespace


const BRoster* be_roster = &kRoster;


BRoster::BRoster() = default;


BRoster::~BRoster() = default;


status_t
BRoster::FindApp(const char* signature, entry_ref* appRef) const
{
	if (signature == nullptr || appRef == nullptr)
		return B_BAD_VALUE;
	if (be_app == nullptr || strcasecmp(be_app->Signature(), signature) != 0)
		return B_ENTRY_NOT_FOUND;
	std::string path = own_executable_path();
	if (path.empty())
		return B_ENTRY_NOT_FOUND;
	return get_ref_for_path(path.c_str(), appRef);
}
