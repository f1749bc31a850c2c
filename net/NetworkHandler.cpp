#include "net/NetworkHandler.h"

#include "catalogue/Messages.h"
#include "model/Profile.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "net/NetworkOwner.h"
#include "net/TraceFilter.h"

#include <Autolock.h>
#include <KeyStore.h>
#include <StatusText.h>
#include <String.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32 kHandlerPriority = 10;
// The longest wait on the socket: how late the keep-alive is noticed at
// worst. The stop flag and new output wake the wait at once.
constexpr bigtime_t kSocketWait = 10000;       // milliseconds
constexpr time_t kPingInterval = 60;           // seconds
// A ping unanswered this long after it went out (one and a half keep-alive
// periods after the last sign of life at most) is a dead link.
constexpr time_t kPongTimeout = kPingInterval / 2;
// How far the wall clock may drift from the steady one over one pass of the
// loop before it counts as having jumped.
constexpr time_t kClockJumpTolerance = 5;       // seconds
// Queued events taken in one go at most (libgadu queues one or two).
constexpr int kQueuedEventLimit = 64;
// The longest wait for the keyring's password: long enough for the user to
// answer the keyring's prompt to unlock it. Logout ends it at any time.
constexpr bigtime_t kKeyringWait = 120000000;   // microseconds

}  // namespace


NetworkHandler::NetworkHandler(Network* network, int fd)
	:
	fFd(fd),
	fNetwork(network)
{
	fprintf(stderr, "NetworkHandler::NetworkHandler()\n");
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}


NetworkHandler::~NetworkHandler()
{
	if (fThread >= 0)
		Stop();
	if (fWakeFd >= 0)
		close(fWakeFd);
}


void NetworkHandler::Run()
{
	fprintf(stderr, "NetworkHandler::Run()\n");
	fStop.store(false);
	fEnded.store(false);
	fThread = spawn_thread(HandlerThread, "handler thread", kHandlerPriority, this);
	if (fThread < 0) {
		fEnded.store(true);
		return;
	}
	resume_thread(fThread);
}


void NetworkHandler::Stop()
{
	fprintf(stderr, "NetworkHandler::Stop()\n");
	fStop.store(true);
	Wake();
	if (fThread >= 0) {
		status_t result;
		wait_for_thread(fThread, &result);
		fThread = -1;
	}
}


void NetworkHandler::Wake()
{
	if (fWakeFd < 0)
		return;
	uint64_t one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;
}


int32 NetworkHandler::HandlerThread(void* data)
{
	NetworkHandler* handler = static_cast<NetworkHandler*>(data);
	fprintf(stderr, "HandlerThread()\n");
	int32 result = -1;
	if (!handler->fStop.load())
		result = handler->_Serve();
	handler->fPending.clear();
	handler->fEnded.store(true);
	return result;
}


int32 NetworkHandler::_Serve()
{
	BMessage connecting(SET_CONN_DESCRIPTION);
	connecting.AddString("desc", "Connecting…");
	_QueueToOwner(new BMessage(connecting));
	_Flush();

	gg_session* session = _LogIn();
	if (session == nullptr) {
		if (!fStop.load())
			_LoginFailed();
		return 0;
	}
	{
		BAutolock lock(fNetwork->SessionLock());
		fSocket = session->fd;
		if (!fNetwork->TakeSession(session)) {
			// Given up while it connected (and Stop is on its way): nobody
			// wants this session.
			gg_logoff(session);
			gg_free_session(session);
			return 0;
		}
		// An import asked for on an earlier session is answered never; on
		// this one, only a request made from now on is.
		if (Userlist* userlist = _Userlist()) {
			userlist->CancelImport();
			userlist->CancelExport();
		}
	}

	if (fNetwork->GetWindow() != nullptr) {
		{
			BAutolock lock(fNetwork->SessionLock());
			_QueueToOwner(UPDATE_STATUS);
			BMessage* status = new BMessage(OTDESKBAR_CHSTATE);
			status->AddInt16("iStatus", static_cast<int16>(fNetwork->Status()));
			_QueueToOwner(status);
			HandleEventConnected(nullptr);
			BMessage* connected = new BMessage(SET_CONN_DESCRIPTION);
			connected->AddString("desc", "Connected");
			_QueueToOwner(connected);
		}
		_Flush();
	}
	{
		// What waits in the outbox goes now.
		BAutolock lock(fNetwork->SessionLock());
		_QueueToNetwork(new BMessage(OUTBOX_FLUSH));
	}
	_Flush();

	_Loop();
	return 0;
}


bool NetworkHandler::_FetchKeyringPassword()
{
	BString name;
	{
		BAutolock lock(fNetwork->SessionLock());
		name = fNetwork->LoginKeyringName();
	}
	if (name.IsEmpty())
		return true;
	fprintf(stderr, "HandlerThread: asking the keyring for the password\n");
	std::unique_ptr<BKeyStoreRequest> request
		= BKeyStore(Profile::kKeyringApplication).StartGetKey(name.String());
	bigtime_t deadline = system_time() + kKeyringWait;
	while (!request->IsDone()) {
		bigtime_t left = deadline - system_time();
		if (left <= 0)
			break;
		WaitResult result = _Wait(request->WaitFd(), GG_CHECK_READ,
			std::min<bigtime_t>((left + 999) / 1000, kSocketWait));
		if (result == kStopped) {
			// A prompt still on the screen goes with the login.
			request->Cancel();
			return false;
		}
	}
	status_t status = request->Status();
	if (status == B_BUSY) {
		request->Cancel();
		status = B_TIMED_OUT;
	}
	// An empty password is never sent: the server would only refuse it.
	if (status == B_OK && request->Key().Password()[0] == '\0')
		status = B_NAME_NOT_FOUND;
	if (status == B_OK) {
		BAutolock lock(fNetwork->SessionLock());
		fNetwork->TakeKeyringPassword(request->Key().Password());
		return true;
	}
	fFailure = DescribeKeyringFailure(status);
	fprintf(stderr, "HandlerThread: login failed: %s (%s)\n", fFailure.reason,
		status_text(status));
	return false;
}


NetworkHandler::Failure NetworkHandler::DescribeKeyringFailure(status_t status)
{
	switch (status) {
		case B_PERMISSION_DENIED:
			// The user said no to the keyring's prompt: asking again at
			// every retry would only repeat the question.
			return {"the keyring is locked", false};
		case B_NAME_NOT_FOUND:
			return {"the password is not in the keyring (enter it in Preferences)", false};
		case B_TIMED_OUT:
			return {"the keyring did not answer", false};
		case B_NO_INIT:
			return {"no keyring to read the password from", true};
		default:
			return {"the keyring could not be read", true};
	}
}


gg_session* NetworkHandler::_LogIn()
{
	if (!_FetchKeyringPassword())
		return nullptr;

	gg_session* session;
	{
		BAutolock lock(fNetwork->SessionLock());
		session = gg_login(fNetwork->LoginParams());
	}
	if (session == nullptr) {
		fFailure = {"could not start the connection", true};
		fprintf(stderr, "HandlerThread: login failed: gg_login: %s\n", strerror(errno));
		return nullptr;
	}
	fFailure = {"no answer within the time limit", true};

	// The whole login, whatever the server does, ends by this time.
	bigtime_t deadline = system_time() + fNetwork->LoginTimeout() * 1000;
	// libgadu's own time-out of its current step, in whole seconds.
	bigtime_t stepDeadline = -1;
	int stepTimeout = -1;

	while (!fStop.load()) {
		int fd;
		int check;
		bool soft;
		{
			BAutolock lock(fNetwork->SessionLock());
			fd = session->fd;
			check = session->check;
			soft = session->soft_timeout != 0;
			if (session->timeout != stepTimeout) {
				// Seconds from now; 0 (after a soft time-out we have handed
				// on) and -1 mean none, the login's own deadline still holds.
				stepTimeout = session->timeout;
				stepDeadline = stepTimeout > 0
					? system_time() + static_cast<bigtime_t>(stepTimeout) * 1000000 : -1;
			}
		}
		bigtime_t now = system_time();
		if (now >= deadline)
			break;
		bigtime_t wait = (deadline - now + 999) / 1000;
		if (stepDeadline >= 0)
			wait = std::min(wait, std::max<bigtime_t>(0, (stepDeadline - now + 999) / 1000));
		wait = std::min(wait, kSocketWait);

		WaitResult result = _Wait(fd, check, wait);
		if (result == kStopped)
			break;
		if (result == kBadSocket)
			break;
		if (result == kTimedOut) {
			if (stepDeadline < 0 || system_time() < stepDeadline)
				continue;
			if (!soft)
				break;
			// A soft time-out: libgadu moves on to its next try itself.
			BAutolock lock(fNetwork->SessionLock());
			session->timeout = 0;
		}

		gg_event* event;
		// The step the login was at: a connection closed after the login
		// packet says something else than one closed before.
		int state;
		{
			BAutolock lock(fNetwork->SessionLock());
			LibgaduTraceBatch batch;
			state = session->state;
			event = gg_watch_fd(session);
		}
		if (event == nullptr) {
			// libgadu's asynchronous login says most of its failures so:
			// errno tells them apart.
			int error = errno;
			fFailure = DescribeError(error, state);
			fprintf(stderr, "HandlerThread: login failed: %s (%s while in state %d)\n",
				fFailure.reason, strerror(error), state);
			break;
		}
		int type = event->type;
		int failure = type == GG_EVENT_CONN_FAILED ? static_cast<int>(event->event.failure) : 0;
		gg_event_free(event);
		if (type == GG_EVENT_CONN_SUCCESS)
			return session;
		if (type == GG_EVENT_CONN_FAILED) {
			fFailure = DescribeFailure(failure, state);
			fprintf(stderr, "HandlerThread: login failed: %s (libgadu failure %d while in "
				"state %d)\n", fFailure.reason, failure, state);
			break;
		}
		// Anything else (GG_EVENT_NONE while the login goes on): keep
		// watching; the step's time-out starts again when libgadu sets it.
	}

	BAutolock lock(fNetwork->SessionLock());
	gg_free_session(session);
	return nullptr;
}


void NetworkHandler::_LoginFailed()
{
	fprintf(stderr, "No session created\n");
	// Nothing more comes from this thread: the logout that DO_LOGOUT asks
	// for, and a login chosen before it comes round, must see it as ended,
	// not as a login still under way.
	fEnded.store(true);
	bool retry;
	{
		BAutolock lock(fNetwork->SessionLock());
		retry = fNetwork->LoginFailed(fFailure.mayPass);
	}
	BString text("Login failed: ");
	text << fFailure.reason;
	BMessage* failed = new BMessage(SET_CONN_DESCRIPTION);
	failed->AddString("desc", text.String());
	_QueueToOwner(failed);
	// The status is not available again.
	_QueueToOwner(UPDATE_STATUS);
	BMessage* logout = new BMessage(DO_LOGOUT);
	logout->AddInt32("fd", fFd);
	logout->AddBool("retry", retry);
	_QueueToNetwork(logout);
	_Flush();
}


NetworkHandler::Failure NetworkHandler::DescribeFailure(int failure, int state)
{
	switch (failure) {
		case GG_FAILURE_PASSWORD:
			return {"wrong number or password", false};
		case GG_FAILURE_INTRUDER:
			return {"too many logins with a wrong password", false};
		case GG_FAILURE_NEED_EMAIL:
			return {"the server wants the account's e-mail address changed", false};
		case GG_FAILURE_RESOLVING:
			return {"server name not found", true};
		case GG_FAILURE_CONNECTING:
			return {"connection refused or unreachable", true};
		case GG_FAILURE_TLS:
			return {"TLS required or failed", true};
		case GG_FAILURE_INVALID:
			return {"the server's answer was not understood", true};
		case GG_FAILURE_READING:
		case GG_FAILURE_WRITING:
			if (state == GG_STATE_READING_REPLY) {
				// It took the login packet and hung up: a server that does
				// not speak this protocol version.
				return {"the server closed the connection after the login "
					"(it may need the GG 8 setting)", true};
			}
			return {"the server closed the connection", true};
		case GG_FAILURE_UNAVAILABLE:
			return {"the servers are unavailable", true};
		case GG_FAILURE_PROXY:
			return {"proxy error", true};
		case GG_FAILURE_HUB:
			return {"the hub could not be reached", true};
		default:
			return {"connection error", true};
	}
}


NetworkHandler::Failure NetworkHandler::DescribeError(int error, int state)
{
	switch (error) {
		case ECONNRESET:
		case EPIPE:
		case 0:
			return DescribeFailure(GG_FAILURE_READING, state);
		case ECONNREFUSED:
		case EHOSTUNREACH:
		case ENETUNREACH:
			return DescribeFailure(GG_FAILURE_CONNECTING, state);
		case ETIMEDOUT:
			return {"no answer within the time limit", true};
		case ERANGE:
		case EINVAL:
			return DescribeFailure(GG_FAILURE_INVALID, state);
		default:
			return {"connection error", true};
	}
}


void NetworkHandler::_PostLost(const char* reason, bool retry)
{
	BMessage* logout = new BMessage(DO_LOGOUT);
	logout->AddInt32("fd", fFd);
	logout->AddBool("lost", true);
	logout->AddBool("retry", retry && !fTakenOver);
	logout->AddString("reason", fTakenOver ? "logged in from another place" : reason);
	_QueueToNetwork(logout);
}


void NetworkHandler::_PostLogout()
{
	BMessage* logout = new BMessage(DO_LOGOUT);
	logout->AddInt32("fd", fFd);
	_QueueToNetwork(logout);
}


void NetworkHandler::_Loop()
{
	long deadline = static_cast<long>(fNetwork->Now());
	fLastWall = fNetwork->Now();
	fLastSteady = fNetwork->SteadyNow();

	while (!fStop.load()) {
		long passTime = static_cast<long>(fNetwork->Now());
		if (_ClockJumped(passTime, fNetwork->SteadyNow())) {
			// After a sleep the connection may be dead without a word (the
			// server gave up on us, the network changed): a fresh ping now,
			// and its answer awaited from now. A ping sent before the jump
			// had no fair chance to be answered and is not held against
			// the server.
			fprintf(stderr, "HandlerThread: the clock jumped; checking the connection\n");
			fPongAwaited = false;
			deadline = passTime;
		}
		int fd;
		int check;
		gg_session* session;
		bigtime_t logoff;
		{
			BAutolock lock(fNetwork->SessionLock());
			session = fNetwork->Session();
			if (session == nullptr)
				break;
			fd = session->fd;
			check = session->check;
			logoff = fNetwork->LogoffDeadline();
		}

		bigtime_t wait = kSocketWait;
		if (deadline != 0 && logoff < 0)
			wait = std::min<bigtime_t>(wait, std::max<long>(0, deadline - passTime) * 1000);
		if (logoff >= 0) {
			wait = std::min<bigtime_t>(wait,
				std::max<bigtime_t>(0, (logoff - system_time() + 999) / 1000));
		} else if (fPongAwaited) {
			wait = std::min<bigtime_t>(wait,
				std::max<long>(0, fPingSent + kPongTimeout - passTime) * 1000);
		}

		WaitResult result = _Wait(fd, check, wait);
		if (result == kStopped)
			break;
		if (result == kBadSocket) {
			fprintf(stderr, "HandlerThread: select() failed (%s)\n", strerror(EBADF));
			_PostLost("connection lost", true);
			_Flush();
			break;
		}

		if (result == kReady) {
			bool lost = false;
			bool loggedOff = false;
			{
				BAutolock lock(fNetwork->SessionLock());
				if (fNetwork->Session() != session)
					break;
				// When one packet gives two events, libgadu keeps the second
				// queued behind a socket pair that stands in for the
				// session's socket until it is read; whatever is sent
				// meanwhile goes into that pair and is lost. So the queue is
				// emptied now, before anyone else may send.
				int events = 0;
				do {
					gg_event* event;
					{
						LibgaduTraceBatch batch;
						event = gg_watch_fd(session);
					}
					fNetwork->SetCurrentEvent(event);
					if (event == nullptr) {
						lost = true;
					} else {
						// The server has taken the logoff of a not-available
						// status: libgadu answers every later call with the
						// same event, so the session is over.
						loggedOff = event->type == GG_EVENT_DISCONNECT_ACK;
						HandleEvent(event);
					}
					fNetwork->SetCurrentEvent(nullptr);
				} while (!lost && !loggedOff && session->fd != fSocket
					&& ++events < kQueuedEventLimit);
			}
			_Flush();
			if (lost) {
				perror("Connection lost.");
				_PostLost("connection lost", logoff < 0);
				_Flush();
				break;
			}
			if (loggedOff) {
				_PostLogout();
				_Flush();
				break;
			}
		}

		if (logoff >= 0) {
			// The server has not acknowledged the not-available status in
			// time: the session ends all the same. (No keep-alive goes out
			// meanwhile: libgadu refuses it once the logoff has begun.)
			if (system_time() >= logoff) {
				fprintf(stderr, "HandlerThread: no answer to the logoff\n");
				_PostLogout();
				_Flush();
				break;
			}
			continue;
		}

		if (fPongAwaited && passTime >= fPingSent + kPongTimeout) {
			fprintf(stderr, "HandlerThread: no answer to the keep-alive sent at %ld, "
				"now %ld: the connection is dead\n", static_cast<long>(fPingSent), passTime);
			_PostLost("no answer from the server", true);
			_Flush();
			break;
		}

		if (deadline != 0 && passTime >= deadline) {
			BAutolock lock(fNetwork->SessionLock());
			if (fNetwork->Session() == session)
				HandlePingTimeoutCallback(deadline);
		}
	}
}


bool NetworkHandler::_ClockJumped(time_t wall, bigtime_t steady)
{
	time_t wallElapsed = wall - fLastWall;
	time_t steadyElapsed = static_cast<time_t>((steady - fLastSteady) / 1000000);
	fLastWall = wall;
	fLastSteady = steady;
	// The steady clock stands still while the machine sleeps and is never
	// set: the wall clock running ahead of it is a sleep, behind it a clock
	// set back (which would put the next keep-alive far off).
	time_t drift = wallElapsed - steadyElapsed;
	return drift > kClockJumpTolerance || drift < -kClockJumpTolerance;
}


NetworkHandler::WaitResult NetworkHandler::_Wait(int fd, int check, bigtime_t timeout)
{
	pollfd fds[2] = {};
	fds[0].fd = fd;
	if (check & GG_CHECK_READ)
		fds[0].events |= POLLIN;
	if (check & GG_CHECK_WRITE)
		fds[0].events |= POLLOUT;
	fds[1].fd = fWakeFd;
	fds[1].events = POLLIN;

	int result = poll(fds, 2, static_cast<int>(timeout));
	if (fds[1].revents & POLLIN) {
		uint64_t count;
		ssize_t got = read(fWakeFd, &count, sizeof(count));
		(void)got;
	}
	if (fStop.load())
		return kStopped;
	if (result < 0)
		return kTimedOut;
	if (fds[0].revents & POLLNVAL)
		return kBadSocket;
	if (fds[0].revents != 0)
		return kReady;
	return kTimedOut;
}


void NetworkHandler::HandlePingTimeoutCallback(long& deadline)
{
	fprintf(stderr, "NetworkHandler::HandlePingTimeoutCallback( %ld )\n", deadline);
	// The clock is read before the ping goes out, so that the next one is
	// a minute after this one whatever the clock does meanwhile.
	long now = static_cast<long>(fNetwork->Now());
	gg_ping(fNetwork->Session());
	deadline = now + kPingInterval;
	// The answer is awaited; an older ping still unanswered keeps its time.
	if (!fPongAwaited) {
		fPingSent = now;
		fPongAwaited = true;
	}
}


// --- Reports ------------------------------------------------------------------

void NetworkHandler::_Queue(const BMessenger& target, BMessage* message)
{
	fPending.emplace_back(target, std::unique_ptr<BMessage>(message));
}


void NetworkHandler::_QueueToOwner(BMessage* message)
{
	if (fNetwork->GetWindow() == nullptr) {
		delete message;
		return;
	}
	_Queue(fNetwork->ReportTarget(), message);
}


void NetworkHandler::_QueueToOwner(uint32 what)
{
	_QueueToOwner(new BMessage(what));
}


void NetworkHandler::_QueueListUpdate()
{
	if (fNetwork->GetWindow() == nullptr || !fNetwork->ClaimListUpdate())
		return;
	_QueueToOwner(UPDATE_LIST);
}


void NetworkHandler::_QueueToNetwork(BMessage* message)
{
	_Queue(BMessenger(fNetwork), message);
}


void NetworkHandler::_Flush()
{
	// Posted with no lock held and without waiting for room: the owner may
	// be a window that handles nothing for as long as a person keeps an
	// alert open, and the session is served meanwhile all the same. No
	// report is dropped (a chat message among them); a queue over its
	// capacity is taken in once its looper goes on.
	for (auto& [target, message] : fPending)
		target.SendMessageNoWait(message.get());
	fPending.clear();
}


Userlist* NetworkHandler::_Userlist()
{
	Profile* profile = fNetwork->OwnerProfile();
	return profile != nullptr ? profile->GetUserlist() : nullptr;
}
