/*
 * Settles where this user's sockets live and what they are called. GetPath picks the folder and
 * has MakePrivateFolder create and check it on each call; GetSocketPath adds a name and checks the
 * length. SocketNameFor turns a signature into a name that GetSocketPath accepts, except that a
 * null or empty signature gives an empty name.
 */
#include "RuntimeFolder.h"

#include <String.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace BPrivate {

namespace {

// Said once: the folder is looked at for every message sent.
std::atomic<bool> sComplained{false};

void Complain(const char* path, const char* problem)
{
	// exchange() returns the old value, so just one of several threads complaining at once prints.
	if (!sComplained.exchange(true))
		fprintf(stderr, "RuntimeFolder: %s %s; not used\n", path, problem);
}


// Makes `path` as a folder of mode 0700 unless it exists, then checks that it
// is one of ours and closed to others.
status_t MakePrivateFolder(const char* path)
{
	if (mkdir(path, 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);

	struct stat info;
	// lstat() does not follow links, so a symbolic link is refused even when it leads to a folder
	// of this user.
	if (lstat(path, &info) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
		Complain(path, "is not a folder of this user");
		return B_NOT_ALLOWED;
	}
	// 077 covers the group and other bits: 0755 leaves 055 and is closed with chmod, 0700 leaves
	// 0.
	if ((info.st_mode & 077) != 0 && chmod(path, 0700) != 0) {
		Complain(path, "is open to other users and cannot be closed");
		return B_NOT_ALLOWED;
	}
	return B_OK;
}

} // namespace


status_t
RuntimeFolder::GetPath(BString* path)
{
	if (path == nullptr)
		return B_BAD_VALUE;

	const char* runtime = getenv("XDG_RUNTIME_DIR");
	BString folder;
	if (runtime != nullptr && runtime[0] == '/') {
		folder = runtime;
		// "/run/x//" becomes "/run/x", then "/run/x/owltalk".
		while (folder.Length() > 1 && folder.String()[folder.Length() - 1] == '/')
			folder.Truncate(folder.Length() - 1);
		folder << "/owltalk";
	} else
		folder.SetToFormat("/tmp/owltalk-%u", static_cast<unsigned>(geteuid()));

	status_t status = MakePrivateFolder(folder.String());
	if (status != B_OK)
		return status;
	*path = folder;
	return B_OK;
}


status_t
RuntimeFolder::GetSocketPath(const char* socketName, BString* path)
{
	if (socketName == nullptr || socketName[0] == '\0' || strchr(socketName, '/') != nullptr
		|| strcmp(socketName, ".") == 0 || strcmp(socketName, "..") == 0 || path == nullptr)
		return B_BAD_VALUE;

	BString folder;
	status_t status = GetPath(&folder);
	if (status != B_OK)
		return status;
	folder << "/" << socketName;
	// Equal is too long as well, since the terminating null must fit in sun_path.
	if (static_cast<size_t>(folder.Length()) >= sizeof(sockaddr_un::sun_path))
		return B_NAME_TOO_LONG;
	*path = folder;
	return B_OK;
}


BString
RuntimeFolder::SocketNameFor(const char* signature)
{
	BString name;
	if (signature == nullptr)
		return name;
	// Read as unsigned bytes, so that 0xC3 is written "%C3" and not sign-extended. "a/b" becomes
	// "a%2Fb"; "%" is escaped too, so different signatures keep different names.
	for (const unsigned char* c = reinterpret_cast<const unsigned char*>(signature); *c != 0; c++) {
		if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')
			|| *c == '.' || *c == '-')
			name << static_cast<char>(*c);
		else
			name.AppendFormat("%%%02X", *c);
	}
	// A name of dots only would mean the folder itself or its parent.
	if (name == ".")
		name = "%2E";
	else if (name == "..")
		name = "%2E.";
	return name;
}

} // namespace BPrivate
