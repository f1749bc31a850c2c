#pragma once

// File permissions stop nothing for root, and the build machines run the
// tests as root. RunWherePermissionsHold runs a piece of a test in a child
// process that they hold for: the child gives up the capabilities that let
// a process pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER), so that even root is held to the mode bits of what it owns.
// For anyone else there is nothing to give up.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace permissions_child {

inline bool DropPermissionOverrides()
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2] = {};
	if (syscall(SYS_capget, &header, data) != 0)
		return false;
	for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
		data[capability / 32].effective &= ~(1u << (capability % 32));
		data[capability / 32].permitted &= ~(1u << (capability % 32));
		data[capability / 32].inheritable &= ~(1u << (capability % 32));
	}
	return syscall(SYS_capset, &header, data) == 0;
}

// `body`'s answer (0 for success, by the tests' convention), or -1 when the
// child could not give up its capabilities or did not end normally.
inline int RunWherePermissionsHold(const std::function<int()>& body)
{
	fflush(nullptr);
	pid_t child = fork();
	if (child < 0)
		return -1;
	if (child == 0) {
		if (!DropPermissionOverrides())
			_exit(125);
		int result = body();
		fflush(nullptr);
		_exit(result);
	}
	int status = 0;
	if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status) == 125 ? -1 : WEXITSTATUS(status);
}

}  // namespace permissions_child
