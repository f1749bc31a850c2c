#include "Deskbar.h"

#include <Entry.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Path.h>
#include <Roster.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "DeskbarProtocol.h"

using namespace BPrivate;

namespace {

// Loading a replicant takes the host a moment (it waits for the view to
// settle in); a host that has not answered by then is taken for gone.
constexpr bigtime_t kReplyWait = 10000000;
// How long a host just launched gets to open its socket.
constexpr bigtime_t kStartWait = 5000000;
constexpr bigtime_t kStartPoll = 10000;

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

	bool Wait(BMessage* answer, bigtime_t timeout)
	{
		std::unique_lock<std::mutex> guard(fLock);
		if (!fChanged.wait_for(guard, std::chrono::microseconds(timeout),
				[this] { return fAnswered; })) {
			return false;
		}
		*answer = fAnswer;
		return true;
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
	if (status == B_OK && !catcher->Wait(answer, kReplyWait))
		status = B_TIMED_OUT;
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
	status_t status = be_roster->Launch(kDeskbarSignature);
	if (status != B_OK)
		return status;
	bigtime_t deadline = system_time() + kStartWait;
	while (!be_roster->IsRunning(kDeskbarSignature)) {
		if (system_time() > deadline)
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
