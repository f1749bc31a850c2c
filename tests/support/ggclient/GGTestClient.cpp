/*
 * Drives one libgadu session from a blocking test. Login() replaces the previous session, and
 * NextEvent() then waits on the socket and lets libgadu read it; the two WaitFor methods are loops
 * over NextEvent() that note the types they pass over. A null from gg_watch_fd() sets fLost, which
 * stops further reading until the next Login(), while the session itself stays allocated until
 * Logout().
 */
#include "GGTestClient.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>


GGTestClient::GGTestClient()
{
}


GGTestClient::~GGTestClient()
{
	Logout();
}


bool
GGTestClient::Login(uint16_t port, const GGTestLogin& login)
{
	// Frees the old session before fSession is overwritten below.
	Logout();
	gg_login_params params = {};
	params.uin = login.uin;
	params.password = const_cast<char*>(login.password.c_str());
	params.async = 0;
	params.status = login.status;
	params.status_descr = login.description.empty()
		? nullptr : const_cast<char*>(login.description.c_str());
	params.server_addr = inet_addr("127.0.0.1");
	params.server_port = port;
	params.encoding = login.encoding;
	params.tls = GG_SSL_DISABLED;
	if (login.protocol != 0) {
		params.protocol_version = login.protocol;
		// Taken as it stands when it does not start with a digit.
		params.client_version = const_cast<char*>("Gadu-Gadu Client build 8.0.0.10102");
	}

	// Cleared so that fLoginErrno cannot hold an error left by an earlier call.
	errno = 0;
	fSession = gg_login(&params);
	fLoginErrno = errno;
	fLost = false;
	fSkipped.clear();
	return fSession != nullptr;
}


void
GGTestClient::Logout()
{
	if (fSession == nullptr)
		return;
	gg_logoff(fSession);
	gg_free_session(fSession);
	// Makes a second Logout(), such as the destructor's, do nothing.
	fSession = nullptr;
}


GGEvent
GGTestClient::NextEvent(Milliseconds timeout)
{
	if (fSession == nullptr || fLost)
		return nullptr;
	// Set once, so interrupted polls and empty events do not extend the wait.
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (true) {
		auto left = std::chrono::duration_cast<Milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		// A negative timeout would make poll() wait forever; zero still picks up what is ready.
		if (left < 0)
			left = 0;
		pollfd descriptor = {};
		descriptor.fd = fSession->fd;
		// Read again each round, as gg_watch_fd() may change what the session waits for.
		if ((fSession->check & GG_CHECK_READ) != 0)
			descriptor.events |= POLLIN;
		if ((fSession->check & GG_CHECK_WRITE) != 0)
			descriptor.events |= POLLOUT;
		int ready = poll(&descriptor, 1, int(left));
		if (ready < 0 && errno == EINTR)
			continue;
		// A time-out or poll error leaves fLost alone, so the caller can try again.
		if (ready <= 0)
			return nullptr;

		gg_event* event = gg_watch_fd(fSession);
		if (event == nullptr) {
			fLost = true;
			return nullptr;
		}
		if (event->type != GG_EVENT_NONE)
			return GGEvent(event);
		gg_event_free(event);
	}
}


GGEvent
GGTestClient::WaitForEvent(int type, Milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (true) {
		auto left = std::chrono::duration_cast<Milliseconds>(
			deadline - std::chrono::steady_clock::now());
		// Passes on only the time left: if a skipped event took 200 of 500 ms, the next wait gets
		// at most 300.
		GGEvent event = NextEvent(left.count() > 0 ? left : Milliseconds(0));
		if (!event || event->type == type)
			return event;
		fSkipped.push_back(event->type);
	}
}


bool
GGTestClient::WaitForConnectionLost(Milliseconds timeout)
{
	if (fSession == nullptr)
		return false;
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (!fLost) {
		auto left = std::chrono::duration_cast<Milliseconds>(
			deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return false;
		// A null here either has set fLost, which ends the loop with true, or means the wait ran
		// out.
		GGEvent event = NextEvent(left);
		if (event)
			fSkipped.push_back(event->type);
		else if (!fLost && std::chrono::steady_clock::now() >= deadline)
			return false;
	}
	return true;
}
