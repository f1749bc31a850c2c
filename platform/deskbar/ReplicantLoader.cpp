#include "ReplicantLoader.h"

#include <StatusText.h>
#include <View.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef OWLTALK_REPLICANT_DIR_FROM_BIN
#define OWLTALK_REPLICANT_DIR_FROM_BIN "../lib/owltalk"
#endif

namespace {

typedef BView* (*instantiate_function)();

// Whether what `info` describes may be trusted with code: owned by root or
// this user, writable by nobody else. A folder writable by all passes with
// the sticky bit when root owns it (as /tmp): nobody else can rename or
// remove what others keep in it, and what is in it is checked in turn.
// `what` names it in the reason: empty for the object itself.
bool Trusted(const struct stat& info, const char* what, BString* why)
{
	if (info.st_uid != getuid() && info.st_uid != 0) {
		*why << what << "owned by another user";
		return false;
	}
	bool stickyRootFolder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)
		&& info.st_uid == 0;
	if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !stickyRootFolder) {
		*why << what << "writable by others";
		return false;
	}
	return true;
}


// Splits an absolute, normal path into its names.
std::vector<std::string> Names(const std::string& path)
{
	std::vector<std::string> names;
	size_t start = 1;
	while (start < path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		if (end > start)
			names.push_back(path.substr(start, end - start));
		start = end + 1;
	}
	return names;
}


class Descriptor {
public:
	explicit Descriptor(int fd = -1) : fFd(fd) {}
	~Descriptor() { Reset(); }
	Descriptor(const Descriptor&) = delete;
	Descriptor& operator=(const Descriptor&) = delete;

	int Get() const { return fFd; }
	int Release() { int fd = fFd; fFd = -1; return fd; }
	void Reset(int fd = -1)
	{
		if (fFd >= 0)
			close(fFd);
		fFd = fd;
	}

private:
	int fFd;
};


// Opens `folder` (absolute, normal) one name at a time from the root,
// following no link, and checks every folder on the way. B_ENTRY_NOT_FOUND
// when a name is missing; B_NOT_ALLOWED with `why` when one fails.
status_t OpenFolder(const std::string& folder, Descriptor* opened, BString* why)
{
	Descriptor current(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
	if (current.Get() < 0) {
		*why << "/: " << strerror(errno);
		return B_NOT_ALLOWED;
	}
	std::string path;
	struct stat info;
	if (fstat(current.Get(), &info) != 0 || !Trusted(info, "the folder / is ", why))
		return B_NOT_ALLOWED;
	for (const std::string& name : Names(folder)) {
		path += "/" + name;
		Descriptor next(openat(current.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
		if (next.Get() < 0) {
			if (errno == ENOENT)
				return B_ENTRY_NOT_FOUND;
			*why << path.c_str() << ": " << strerror(errno);
			return B_NOT_ALLOWED;
		}
		if (fstat(next.Get(), &info) != 0) {
			*why << path.c_str() << ": " << strerror(errno);
			return B_NOT_ALLOWED;
		}
		if (S_ISLNK(info.st_mode)) {
			*why << "the folder " << path.c_str() << " on its path is a link";
			return B_NOT_ALLOWED;
		}
		if (!S_ISDIR(info.st_mode))
			return B_ENTRY_NOT_FOUND;
		BString what;
		what << "the folder " << path.c_str() << " on its path is ";
		if (!Trusted(info, what.String(), why))
			return B_NOT_ALLOWED;
		current.Reset(next.Release());
	}
	opened->Reset(current.Release());
	return B_OK;
}

}  // namespace


status_t
ReplicantLoader::ResolveExecutableOf(team_id team, const char* executable, BString* resolved)
{
	if (team <= 0 || executable == nullptr)
		return B_BAD_VALUE;
	// What the process runs, as the kernel resolved it when it started.
	BString link;
	link << "/proc/" << static_cast<int32>(team) << "/exe";
	char running[PATH_MAX];
	ssize_t length = readlink(link.String(), running, sizeof(running) - 1);
	if (length <= 0 || running[0] != '/')
		return B_NOT_ALLOWED;
	running[length] = '\0';
	char given[PATH_MAX];
	if (realpath(executable, given) == nullptr)
		return B_ENTRY_NOT_FOUND;
	if (strcmp(running, given) != 0)
		return B_NOT_ALLOWED;
	*resolved = running;
	return B_OK;
}


status_t
ReplicantLoader::OpenObject(const char* executable, int* descriptor, BString* object,
	BString* why)
{
	*descriptor = -1;
	if (executable == nullptr || executable[0] != '/')
		return B_BAD_VALUE;
	std::filesystem::path folder = std::filesystem::path(executable).parent_path();
	const std::filesystem::path candidates[] = {
		folder,
		(folder / OWLTALK_REPLICANT_DIR_FROM_BIN).lexically_normal(),
	};
	for (const std::filesystem::path& candidate : candidates) {
		std::string place = candidate.string();
		while (place.size() > 1 && place.back() == '/')
			place.pop_back();
		*object = (place == "/" ? "" : place).c_str();
		*object << "/" << kObjectName;
		Descriptor opened;
		why->Truncate(0);
		status_t status = OpenFolder(place, &opened, why);
		if (status == B_ENTRY_NOT_FOUND)
			continue;
		if (status != B_OK)
			return status;
		Descriptor file(openat(opened.Get(), kObjectName,
			O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
		if (file.Get() < 0) {
			if (errno == ENOENT)
				continue;
			*why << (errno == ELOOP ? "it is a link" : strerror(errno));
			return B_NOT_ALLOWED;
		}
		struct stat info;
		if (fstat(file.Get(), &info) != 0) {
			*why << strerror(errno);
			return B_NOT_ALLOWED;
		}
		if (!S_ISREG(info.st_mode)) {
			*why << "not a regular file";
			return B_NOT_ALLOWED;
		}
		if (!Trusted(info, "", why))
			return B_NOT_ALLOWED;
		*descriptor = file.Release();
		return B_OK;
	}
	return B_ENTRY_NOT_FOUND;
}


std::map<void*, int>&
ReplicantLoader::_Loaded()
{
	static std::map<void*, int>* loaded = new std::map<void*, int>;
	return *loaded;
}


status_t
ReplicantLoader::MakeView(const char* executable, BView** view)
{
	*view = nullptr;
	int descriptor = -1;
	BString object;
	BString why;
	status_t status = OpenObject(executable, &descriptor, &object, &why);
	if (status == B_ENTRY_NOT_FOUND || status == B_BAD_VALUE) {
		std::fprintf(stderr, "owltalk-tray: no replicant installed with %s\n", executable);
		return status;
	}
	if (status != B_OK) {
		std::fprintf(stderr, "owltalk-tray: will not load %s: %s\n", object.String(),
			why.String());
		return B_NOT_ALLOWED;
	}
	// Exactly the file checked, whatever happens to its name meanwhile.
	BString name;
	name << "/proc/self/fd/" << static_cast<int32>(descriptor);
	void* handle = dlopen(name.String(), RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr) {
		std::fprintf(stderr, "owltalk-tray: cannot load %s: %s\n", object.String(), dlerror());
		close(descriptor);
		return B_ERROR;
	}
	// A new object keeps its descriptor (and so its name) for as long as it
	// stays loaded; one loaded before has its own already.
	if (!_Loaded().emplace(handle, descriptor).second)
		close(descriptor);
	auto instantiate = reinterpret_cast<instantiate_function>(
		dlsym(handle, "instantiate_deskbar_item"));
	if (instantiate == nullptr) {
		std::fprintf(stderr, "owltalk-tray: %s has no instantiate_deskbar_item\n",
			object.String());
		return B_ERROR;
	}
	*view = instantiate();
	if (*view == nullptr) {
		std::fprintf(stderr, "owltalk-tray: %s made no view\n", object.String());
		return B_ERROR;
	}
	return B_OK;
}
