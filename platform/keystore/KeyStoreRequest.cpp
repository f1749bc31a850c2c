/*
 * Runs one piece of work on a detached thread and lets its starter await, poll or cancel it.
 * StartKeyStoreCall shares a KeyStoreCall between thread and request; Finish sets the status, then
 * the flag, then the eventfd that Wait polls. Whichever side lets go last destroys the call.
 */
#include "KeyStoreRequest.h"

#include "KeyStoreCallPrivate.h"

#include <OS.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <thread>


KeyStoreCall::KeyStoreCall()
	:
	cancellable(g_cancellable_new()),
	eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}


KeyStoreCall::~KeyStoreCall()
{
	g_object_unref(cancellable);
	if (eventFd >= 0)
		close(eventFd);
}


void KeyStoreCall::Finish(status_t result)
{
	// A call cancelled by its caller says so, whatever the library made of
	// the cancellation.
	if (g_cancellable_is_cancelled(cancellable))
		result = B_INTERRUPTED;
	// `status` goes before `done`: a reader that sees `done` then finds the final status and key.
	status.store(result);
	done.store(true);
	uint64_t one = 1;
	ssize_t written = write(eventFd, &one, sizeof(one));
	(void)written;
}


std::shared_ptr<KeyStoreCall> StartKeyStoreCall(KeyStoreWork work)
{
	auto call = std::make_shared<KeyStoreCall>();
	// With no descriptor there is nothing to poll, so the call is handed out finished and `work`
	// never runs.
	if (call->eventFd < 0) {
		call->status.store(B_NO_MEMORY);
		call->done.store(true);
		return call;
	}
	// Detached: the thread may outlive every caller (a prompt nobody
	// answers until it is cancelled); it owns its share of the call.
	std::thread([call, work = std::move(work)] {
		call->Finish(work(*call));
	}).detach();
	return call;
}


BKeyStoreRequest::BKeyStoreRequest(std::shared_ptr<KeyStoreCall> call)
	:
	fCall(std::move(call))
{
}


BKeyStoreRequest::~BKeyStoreRequest() = default;


int BKeyStoreRequest::WaitFd() const
{
	return fCall->eventFd;
}


bool BKeyStoreRequest::IsDone() const
{
	return fCall->done.load();
}


status_t BKeyStoreRequest::Wait(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (!IsDone()) {
		bigtime_t left = deadline - system_time();
		if (left <= 0)
			return B_TIMED_OUT;
		pollfd descriptor = {fCall->eventFd, POLLIN, 0};
		// Rounded up: 1 microsecond left becomes 1 ms, not 0, which would spin until the deadline.
		if (poll(&descriptor, 1, static_cast<int>((left + 999) / 1000)) < 0 && errno != EINTR)
			return B_ERROR;
	}
	return Status();
}


void BKeyStoreRequest::Cancel()
{
	g_cancellable_cancel(fCall->cancellable);
}


status_t BKeyStoreRequest::Status() const
{
	return fCall->done.load() ? fCall->status.load() : B_BUSY;
}


const BPasswordKey& BKeyStoreRequest::Key() const
{
	return fCall->key;
}
