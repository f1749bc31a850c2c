#include "app/SettingsLock.h"

#include <Errors.h>
#include <FindDirectory.h>
#include <OS.h>
#include <Path.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kLockFile = "Lock";
constexpr bigtime_t kRetryInterval = 20000;

// The process id written in the lock file, or -1.
pid_t ReadHolder(int descriptor)
{
	char text[32] = {};
	ssize_t count = pread(descriptor, text, sizeof(text) - 1, 0);
	if (count <= 0)
		return -1;
	long value = strtol(text, nullptr, 10);
	return value > 0 ? static_cast<pid_t>(value) : -1;
}

}  // namespace


SettingsLock::~SettingsLock()
{
	Release();
}


status_t SettingsLock::GetFolder(BString* folder)
{
	BPath settings;
	status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true);
	if (status != B_OK)
		return status;
	status = settings.Append("OwlTalk");
	if (status != B_OK)
		return status;
	*folder = settings.Path();
	return B_OK;
}


status_t SettingsLock::Acquire(bigtime_t timeout, pid_t* holder)
{
	if (holder != nullptr)
		*holder = -1;
	if (fDescriptor >= 0)
		return B_OK;
	BString folder;
	status_t status = GetFolder(&folder);
	if (status != B_OK)
		return status;
	// The folder is the application's to make; it is made here first since
	// the lock comes before everything else.
	if (mkdir(folder.String(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	BString path = BString(folder) << "/" << kLockFile;

	int descriptor = open(path.String(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	// A folder that cannot be written still has a lock file to share.
	if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
		descriptor = open(path.String(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
	if (descriptor < 0)
		return status_from_errno(errno);

	bigtime_t deadline = system_time() + timeout;
	while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
		if (errno == EINTR)
			continue;
		if (errno != EWOULDBLOCK) {
			status = status_from_errno(errno);
			close(descriptor);
			return status;
		}
		// A holder that is ending lets go within moments.
		if (system_time() >= deadline) {
			if (holder != nullptr)
				*holder = ReadHolder(descriptor);
			close(descriptor);
			return B_BUSY;
		}
		snooze(kRetryInterval);
	}

	// Who holds it, for whoever finds it taken.
	char text[32];
	int length = snprintf(text, sizeof(text), "%ld\n", static_cast<long>(getpid()));
	if (ftruncate(descriptor, 0) == 0)
		(void)!pwrite(descriptor, text, static_cast<size_t>(length), 0);
	fDescriptor = descriptor;
	return B_OK;
}


void SettingsLock::Release()
{
	if (fDescriptor < 0)
		return;
	flock(fDescriptor, LOCK_UN);
	close(fDescriptor);
	fDescriptor = -1;
}
