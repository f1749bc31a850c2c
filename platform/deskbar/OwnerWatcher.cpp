/*
 * Tells a messenger when a watched process ends. Each process is held as a descriptor in fWatched,
 * guarded by fLock, and one thread polls them all. Watch, Forget and the destructor change the
 * shared state and then write to an event descriptor, which makes the thread start a new round
 * with a fresh list.
 */
#include "OwnerWatcher.h"

#include <Autolock.h>
#include <Message.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A pidfd turns readable when its process ends and keeps meaning that process even if the id is
// reused. On failure the result is -1 with errno set.
int OpenProcess(team_id team)
{
	return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(team), 0));
}

}  // namespace


OwnerWatcher::OwnerWatcher(BMessenger target)
	:
	fTarget(target),
	fLock("owner watcher")
{
	// Made before the thread starts, which polls it from its first round. Being non-blocking, it
	// cannot stall a waker or the loop.
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	fThread = spawn_thread(_Run, "owner watcher", B_LOW_PRIORITY, this);
	if (fThread >= 0)
		resume_thread(fThread);
}


OwnerWatcher::~OwnerWatcher()
{
	{
		BAutolock lock(fLock);
		fQuitting = true;
	}
	// The flag is set first, so the woken thread sees it and returns. Descriptors are closed only
	// after the thread has been joined.
	_Wake();
	if (fThread >= 0) {
		status_t ignored;
		wait_for_thread(fThread, &ignored);
	}
	for (auto& entry : fWatched)
		close(entry.second);
	if (fWakeFd >= 0)
		close(fWakeFd);
}


status_t
OwnerWatcher::Watch(team_id team)
{
	int fd = OpenProcess(team);
	if (fd < 0)
		return status_from_errno(errno);
	{
		BAutolock lock(fLock);
		auto found = fWatched.find(team);
		// Already watched: the first descriptor stays and the new one is dropped, so one end gives
		// one message.
		if (found != fWatched.end()) {
			close(fd);
			return B_OK;
		}
		fWatched[team] = fd;
	}
	_Wake();
	return B_OK;
}


void
OwnerWatcher::Forget(team_id team)
{
	BAutolock lock(fLock);
	auto found = fWatched.find(team);
	if (found == fWatched.end())
		return;
	// Closed by the watching thread's next round would race with its poll;
	// the descriptor is closed here and the thread is woken to rebuild.
	close(found->second);
	fWatched.erase(found);
	_Wake();
}


void
OwnerWatcher::_Wake()
{
	uint64_t one = 1;
	if (fWakeFd >= 0 && write(fWakeFd, &one, sizeof(one)) < 0) {
		// Already pending: the thread wakes anyway.
	}
}


int32
OwnerWatcher::_Run(void* self)
{
	static_cast<OwnerWatcher*>(self)->_Loop();
	return 0;
}


void
OwnerWatcher::_Loop()
{
	while (true) {
		std::vector<pollfd> fds;
		std::vector<team_id> teams;
		{
			BAutolock lock(fLock);
			if (fQuitting)
				return;
			// Slot 0 is the wake descriptor, and its -1 keeps both lists in step: with teams 40
			// and 57 watched, teams is {-1, 40, 57} and fds[2] belongs to 57.
			fds.push_back({fWakeFd, POLLIN, 0});
			teams.push_back(-1);
			for (auto& entry : fWatched) {
				fds.push_back({entry.second, POLLIN, 0});
				teams.push_back(entry.first);
			}
		}
		int ready = poll(fds.data(), fds.size(), -1);
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			std::fprintf(stderr, "owltalk-tray: cannot watch applications: %s\n",
				strerror(errno));
			return;
		}
		if (fds[0].revents & POLLIN) {
			// Reading resets the counter, however many wakes were added; left unread, it would
			// make every later poll return at once.
			uint64_t count;
			if (read(fWakeFd, &count, sizeof(count)) < 0) {
			}
		}
		for (size_t i = 1; i < fds.size(); i++) {
			if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			bool ended = false;
			{
				BAutolock lock(fLock);
				auto found = fWatched.find(teams[i]);
				// A descriptor forgotten meanwhile (and perhaps reused) is
				// no news.
				if (found != fWatched.end() && found->second == fds[i].fd) {
					close(found->second);
					fWatched.erase(found);
					ended = true;
				}
			}
			// Sent outside fLock and without waiting, so a busy target cannot block Watch or
			// Forget.
			if (ended) {
				BMessage message(kOwnerEnded);
				message.AddInt32("team", teams[i]);
				fTarget.SendMessageNoWait(&message);
			}
		}
	}
}
