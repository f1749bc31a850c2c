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

#include <atomic>

class Network;

class NetworkHandler {
public:
	NetworkHandler(Network* network, int fd);
	~NetworkHandler();

	void Run();
	void Stop();

	int Fd() const { return fFd; }
	Network* GetNetwork() const { return fNetwork; }

	static int32 HandlerThread(void* handler);

	void HandleEvent(gg_event* event);
	void HandleEventConnected(gg_event* event);
	void HandleEventConnFailed(gg_event* event);
	void HandleEventDisconnected(gg_event* event);
	void HandleEventMsg(gg_event* event);
	void HandleEventUserlist(gg_event* event);
	void HandleEventNotify(gg_event* event);
	void HandleEventNotify60(gg_event* event);
	void HandleEventStatus(gg_event* event);
	void HandleEventStatus60(gg_event* event);
	void HandlePingTimeoutCallback(long& deadline);

private:
	thread_id fThread = -1;
	std::atomic<bool> fStop{false};
	int fFd;
	Network* fNetwork;
};
