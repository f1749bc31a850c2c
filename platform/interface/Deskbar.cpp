#include "Deskbar.h"

#include <Entry.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Path.h>
#include <Roster.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "DeskbarProtocol.h"
#include "SocketTransport.h"

using namespace BPrivate;

namespace {

// Loading a replicant takes the host a moment (it waits for the view to
// settle in); a host that has not answered by then is taken for gone.
constexpr bigtime_t kReplyWait = 10000000;
// How long a host just launched gets to open its socket.
constexpr bigtime_t kStartWait = 5000000;
constexpr bigtime_t kStartPoll = 10000;
// How often a wait looks whether the host is still there.
constexpr bigtime_t kHostCheck = 250000;

// Catches the one answer to a request, on a looper of its own, since the
// answer comes from another process through this process's socket.
class ReplyCatcher : public BLooper {
public:
	ReplyCatcher() : BLooper("deskbar reply") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kDeskbarReply) {
			BLooper::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> guard(fLock);
		if (!fAnswered) {
			fAnswer = *message;
			fAnswered = true;
			fChanged.notify_all();
		}
	}

	// B_OK with the answer; B_TIMED_OUT; B_APP_NOT_RUNNING as soon as the
	// host process is seen gone (it will not answer then).
	status_t Wait(BMessage* answer, bigtime_t timeout, team_id host)
	{
		bigtime_t deadline = system_time() + timeout;
		std::unique_lock<std::mutex> guard(fLock);
		while (!fAnswered) {
			bigtime_t left = deadline - system_time();
			if (left <= 0)
				return B_TIMED_OUT;
			fChanged.wait_for(guard, std::chrono::microseconds(std::min(left, kHostCheck)),
				[this] { return fAnswered; });
			if (!fAnswered && host > 0 && kill(host, 0) != 0 && errno == ESRCH)
				return B_APP_NOT_RUNNING;
		}
		*answer = fAnswer;
		return B_OK;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	BMessage fAnswer;
	bool fAnswered = false;
};


// Sends `request` to the running host and waits for its answer.
status_t Ask(BMessage* request, BMessage* answer)
{
	// The answer comes through this process's socket; without one (no
	// BApplication yet) it would never arrive.
	if (!SocketTransport::Default()->IsServing())
		return B_NO_INIT;
	status_t status;
	BMessenger host(kDeskbarSignature, -1, &status);
	if (status != B_OK)
		return B_APP_NOT_RUNNING;

	ReplyCatcher* catcher = new ReplyCatcher();
	if (catcher->Run() < 0) {
		delete catcher;
		return B_ERROR;
	}
	request->RemoveName("reply_to");
	request->AddMessenger("reply_to", BMessenger(catcher));
	status = host.SendMessage(request, nullptr, kReplyWait);
	if (status == B_OK)
		status = catcher->Wait(answer, kReplyWait, host.Team());
	if (catcher->Lock())
		catcher->Quit();
	if (status != B_OK)
		return status;

	int32 result = B_ERROR;
	answer->FindInt32("status", &result);
	return result;
}


status_t StartHost()
{
	if (be_roster->IsRunning(kDeskbarSignature))
		return B_OK;
	team_id team = -1;
	status_t status = be_roster->Launch(kDeskbarSignature, &team);
	if (status != B_OK)
		return status;
	// Until its socket appears; a host that ended (no display, say) has
	// said why on standard error.
	bigtime_t deadline = system_time() + kStartWait;
	while (!be_roster->IsRunning(kDeskbarSignature)) {
		if (system_time() > deadline || (kill(team, 0) != 0 && errno == ESRCH))
			return B_LAUNCH_FAILED;
		snooze(kStartPoll);
	}
	return B_OK;
}

}  // namespace


BDeskbar::BDeskbar() = default;
BDeskbar::~BDeskbar() = default;


bool
BDeskbar::IsRunning() const
{
	return be_roster->IsRunning(kDeskbarSignature);
}


bool
BDeskbar::HasItem(const char* name) const
{
	if (name == nullptr || !IsRunning())
		return false;
	BMessage request(kDeskbarHasItem);
	request.AddString("name", name);
	BMessage answer;
	if (Ask(&request, &answer) != B_OK)
		return false;
	bool has = false;
	answer.FindBool("has", &has);
	return has;
}


status_t
BDeskbar::AddItem(entry_ref* addOn, int32* id)
{
	if (addOn == nullptr)
		return B_BAD_VALUE;
	if (!SocketTransport::Default()->IsServing())
		return B_NO_INIT;
	BPath path(addOn);
	if (path.InitCheck() != B_OK)
		return path.InitCheck();

	BMessage request(kDeskbarAddItem);
	request.AddString("path", path.Path());
	BMessage answer;
	status_t status = B_ERROR;
	// A host that quits (its last item went) or dies just as we ask is
	// started afresh once.
	for (int attempt = 0; attempt < 2; attempt++) {
		status = StartHost();
		if (status != B_OK)
			return status;
		status = Ask(&request, &answer);
		if (status != B_APP_NOT_RUNNING && status != B_BAD_PORT_ID)
			break;
	}
	if (status == B_OK && id != nullptr)
		answer.FindInt32("id", id);
	return status;
}


status_t
BDeskbar::RemoveItem(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	if (!IsRunning())
		return B_NAME_NOT_FOUND;
	BMessage request(kDeskbarRemoveItem);
	request.AddString("name", name);
	BMessage answer;
	return Ask(&request, &answer);
}
