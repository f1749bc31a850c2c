#pragma once

// RuntimeFolder: where the sockets of running applications live. It is
// "$XDG_RUNTIME_DIR/owltalk" when XDG_RUNTIME_DIR names an absolute folder,
// else "/tmp/owltalk-<uid>". The folder is made with mode 0700 and, before
// any socket is put in it or looked for, checked to be a real folder (not a
// symbolic link) owned by this user and closed to everyone else; a folder that
// fails the check is never used.
//
// Stateless; every call reads the environment afresh, so tests can point it
// at a temporary folder. Safe to call from any thread.

#include <SupportDefs.h>

class BString;

namespace BPrivate {

class RuntimeFolder {
public:
	// The folder, made and checked. B_NOT_ALLOWED when it exists but belongs
	// to another user, is a link, or is open to others and cannot be closed.
	[[nodiscard]] static status_t GetPath(BString* path);

	// The full path of the socket for `socketName` (see SocketNameFor) inside
	// the checked folder. B_NAME_TOO_LONG when it does not fit a socket
	// address.
	[[nodiscard]] static status_t GetSocketPath(const char* socketName, BString* path);

	// The file name used for an application signature: every byte outside
	// [A-Za-z0-9.-] is written as %XX, so "application/x-vnd.OwlTalk" becomes
	// "application%2Fx-vnd.OwlTalk" and no signature can name a path outside
	// the folder. Empty for a null or empty signature.
	static BString SocketNameFor(const char* signature);
};

} // namespace BPrivate
