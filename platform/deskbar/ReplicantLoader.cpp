/*
 * Turns the path of a program into a live BView by way of a shared object. MakeView is the whole
 * path: FindObject picks the file, SafeToLoad vets it, dlopen maps it, and the view comes from the
 * function it exports. CheckExecutableOf stands apart from that path: MakeView does not call it,
 * so the caller has to, as TrayHost does before it asks for a view. No state is kept here between
 * calls.
 */
#include "ReplicantLoader.h"

#include <StatusText.h>
#include <View.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef OWLTALK_REPLICANT_DIR_FROM_BIN
#define OWLTALK_REPLICANT_DIR_FROM_BIN "../lib/owltalk"
#endif

namespace {

typedef BView* (*instantiate_function)();

// stat follows symbolic links, so type, owner and mode are those of the file a link leads to. Mode
// 0775 is refused for its group write bit; 0755 passes this test.
bool SafeToLoad(const char* path, BString* why)
{
	struct stat info;
	if (stat(path, &info) != 0) {
		*why = strerror(errno);
		return false;
	}
	if (!S_ISREG(info.st_mode)) {
		*why = "not a regular file";
		return false;
	}
	if (info.st_uid != getuid() && info.st_uid != 0) {
		*why = "owned by another user";
		return false;
	}
	if (info.st_mode & (S_IWGRP | S_IWOTH)) {
		*why = "writable by others";
		return false;
	}
	return true;
}

}  // namespace


status_t
ReplicantLoader::FindObject(const char* executable, BString* object)
{
	if (executable == nullptr || executable[0] != '/')
		return B_BAD_VALUE;
	BString folder(executable);
	// The path starts with a slash, so one is found. With the default folder, /opt/x/bin/app gives
	// /opt/x/bin/OTDeskbar.so, then /opt/x/bin/../lib/owltalk/OTDeskbar.so.
	int32 slash = folder.FindLast("/");
	folder.Truncate(slash);
	const BString candidates[] = {
		BString(folder) << "/" << kObjectName,
		BString(folder) << "/" << OWLTALK_REPLICANT_DIR_FROM_BIN << "/" << kObjectName,
	};
	for (const BString& candidate : candidates) {
		struct stat info;
		if (stat(candidate.String(), &info) == 0) {
			*object = candidate;
			return B_OK;
		}
	}
	return B_ENTRY_NOT_FOUND;
}


status_t
ReplicantLoader::CheckExecutableOf(team_id team, const char* executable)
{
	if (team <= 0 || executable == nullptr)
		return B_BAD_VALUE;
	BString link;
	link << "/proc/" << static_cast<int32>(team) << "/exe";
	char running[PATH_MAX];
	// readlink writes no terminator, so one byte is kept free for it. The kernel's link is already
	// resolved, which is why the given path goes through realpath before the two are compared.
	ssize_t length = readlink(link.String(), running, sizeof(running) - 1);
	if (length <= 0)
		return B_NOT_ALLOWED;
	running[length] = '\0';
	char given[PATH_MAX];
	if (realpath(executable, given) == nullptr)
		return B_ENTRY_NOT_FOUND;
	return strcmp(running, given) == 0 ? B_OK : B_NOT_ALLOWED;
}


status_t
ReplicantLoader::MakeView(const char* executable, BView** view)
{
	*view = nullptr;
	BString object;
	status_t status = FindObject(executable, &object);
	if (status != B_OK) {
		std::fprintf(stderr, "owltalk-tray: no replicant installed with %s\n", executable);
		return status;
	}
	BString why;
	if (!SafeToLoad(object.String(), &why)) {
		std::fprintf(stderr, "owltalk-tray: will not load %s: %s\n", object.String(),
			why.String());
		return B_NOT_ALLOWED;
	}
	// RTLD_NOW makes an unresolved symbol fail here, with a text from dlerror, and not later in
	// the middle of a call. RTLD_LOCAL keeps apart objects that export the same function name.
	void* handle = dlopen(object.String(), RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr) {
		std::fprintf(stderr, "owltalk-tray: cannot load %s: %s\n", object.String(), dlerror());
		return B_ERROR;
	}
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
