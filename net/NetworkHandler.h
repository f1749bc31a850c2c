#pragma once

// NetworkHandler: one connection thread ("handler thread") of a Network. It
// logs in with libgadu, then waits on the session's socket, reads libgadu's
// events and translates them into contact changes and posted reports, and
// pings the server every minute. All waiting on the network happens here.
//
// Made, stopped and deleted by its Network; Stop() returns once the thread
// has ended.

#include <OS.h>
#include <SupportDefs.h>

#include <libgadu.h>

#include <Message.h>
#include <Messenger.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

class Network;
class Userlist;

class NetworkHandler {
public:
	NetworkHandler(Network* network, int fd);
	~NetworkHandler();

	void Run();
	void Stop();

	// Makes the thread's current wait end now (the stop flag, a new clock
	// reading, output waiting to be sent).
	void Wake();
	// The thread has ended, or has nothing more to do than end (its login
	// failed), or never started.
	bool HasEnded() const { return fEnded.load(); }

	int Fd() const { return fFd; }
	Network* GetNetwork() const { return fNetwork; }

	static int32 HandlerThread(void* handler);

	void HandleEvent(gg_event* event);
	void HandleEventConnected(gg_event* event);
	void HandleEventConnFailed(gg_event* event);
	void HandleEventDisconnected(gg_event* event);
	void HandleEventMsg(gg_event* event);
	void HandleEventAck(gg_event* event);
	void HandleEventUserlist(gg_event* event);
	// The GG 10 contact list: the version the server holds, and the
	// answers to sending the list.
	void HandleEventUserlist100Version(gg_event* event);
	void HandleEventUserlist100Reply(gg_event* event);
	void HandleEventNotify(gg_event* event);
	void HandleEventNotify60(gg_event* event);
	void HandleEventStatus(gg_event* event);
	void HandleEventStatus60(gg_event* event);
	void HandleEventTyping(gg_event* event);
	void HandlePingTimeoutCallback(long& deadline);

private:
	enum WaitResult { kReady, kTimedOut, kStopped, kBadSocket };

	int32 _Serve();
	gg_session* _LogIn();
	// A password kept in the keyring alone is looked up first, waiting on
	// the stop flag too; false (with fFailure saying why) when there is
	// none to log in with.
	bool _FetchKeyringPassword();
	void _LoginFailed();
	// What libgadu's failure (GG_FAILURE_...) means to the user, in a few
	// plain words, taking the login's step (session->state) into account;
	// whether it may pass by itself (worth a retry after a lost connection).
	struct Failure {
		const char* reason;
		bool mayPass;
	};
	static Failure DescribeFailure(int failure, int state);
	// The same for a login that libgadu ended without an event, by errno.
	static Failure DescribeError(int error, int state);
	// The same for the keyring's answer (BKeyStore's status).
	static Failure DescribeKeyringFailure(status_t status);
	void _Loop();
	WaitResult _Wait(int fd, int check, bigtime_t timeout);
	void _Queue(const BMessenger& target, BMessage* message);
	void _QueueToOwner(BMessage* message);
	void _QueueToOwner(uint32 what);
	// UPDATE_LIST to the owner, unless one of ours is still waiting there.
	void _QueueListUpdate();
	void _QueueToNetwork(BMessage* message);
	void _Flush();
	// DO_LOGOUT for this thread; a lost connection says why and whether it
	// is worth logging in again.
	void _PostLogout();
	void _PostLost(const char* reason, bool retry);
	void _ShowImportAlert();
	// Whether the clocks disagree about the time since the last pass of
	// the loop (the machine slept, the wall clock was set): then the link
	// is checked at once.
	bool _ClockJumped(time_t wall, bigtime_t steady);
	// The first login's import (and a profile's): the server's list takes
	// the place of this one, kept as a backup first, unless it is the same.
	void _ApplyImport(Userlist* userlist, const char* reply);
	// Tells the user how "Send to server" ended (a Userlist::ExportReply).
	void _ExportAnswered(int answer);
	Userlist* _Userlist();

	thread_id fThread = -1;
	std::atomic<bool> fStop{false};
	std::atomic<bool> fEnded{true};
	int fWakeFd = -1;
	// The session's own socket once logged in (libgadu may put another in
	// its place for a while).
	int fSocket = -1;
	// Reports made while the session lock is held, posted once it is not.
	std::vector<std::pair<BMessenger, std::unique_ptr<BMessage>>> fPending;
	// Why the login failed (plain words) and whether that may pass.
	Failure fFailure{"no answer within the time limit", true};
	// The server said another login took the number over (GG_EVENT_DISCONNECT).
	bool fTakenOver = false;
	// The keep-alive: when the last ping went out and whether the server
	// has answered it since (both on Network::Now()).
	time_t fPingSent = 0;
	bool fPongAwaited = false;
	// Both clocks at the start of the last pass (Network::Now() and
	// Network::SteadyNow()).
	time_t fLastWall = 0;
	bigtime_t fLastSteady = 0;
	int fFd;
	Network* fNetwork;
};
