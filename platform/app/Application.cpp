#include <Application.h>

#include <AppDefs.h>
#include <Message.h>
#include <RemoteTransport.h>
#include <SocketTransport.h>

#include "TokenSpace.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

struct WindowEntry {
	BWindow* window;
	int32 looperToken;
};

std::mutex sWindowLock;
std::vector<WindowEntry>& Windows()
{
	static std::vector<WindowEntry>* windows = new std::vector<WindowEntry>;
	return *windows;
}

std::mutex sApplicationLock;

// Loopers that a quit closes without asking (alerts waiting for an answer),
// and whether a quit is under way. Guarded by sCloseLock.
struct CloseEntry {
	BLooper* looper;
	BMessenger messenger;
};
std::mutex sCloseLock;
bool sQuitting = false;
std::vector<CloseEntry>& CloseWhenQuittingList()
{
	static std::vector<CloseEntry>* entries = new std::vector<CloseEntry>;
	return *entries;
}

// Marks the quit as under way (or over) and, when it begins, asks every
// looper registered with CloseWhenQuitting to quit.
void SetQuitting(bool quitting)
{
	std::vector<CloseEntry> toClose;
	{
		std::lock_guard<std::mutex> guard(sCloseLock);
		sQuitting = quitting;
		if (quitting)
			toClose = CloseWhenQuittingList();
	}
	for (CloseEntry& entry : toClose) {
		BMessage quit(B_QUIT_REQUESTED);
		entry.messenger.SendMessageNoWait(&quit);
	}
}

bool IsValidSignature(const char* signature)
{
	static const char kPrefix[] = "application/";
	constexpr size_t kMaximumSignatureLength = 255;
	return signature != nullptr && strncasecmp(signature, kPrefix, sizeof(kPrefix) - 1) == 0
		&& std::strlen(signature) > sizeof(kPrefix) - 1
		&& std::strlen(signature) <= kMaximumSignatureLength;
}

void QuitSignals(sigset_t* set)
{
	sigemptyset(set);
	sigaddset(set, SIGINT);
	sigaddset(set, SIGTERM);
}

// Whether this thread had the quit signals unblocked before the application
// blocked them (then the destructor unblocks them again).
bool sUnblockSignals = false;

}  // namespace

namespace BPrivate {

void RegisterWindow(BWindow* window, BLooper* looper)
{
	if (window == nullptr || looper == nullptr)
		return;
	int32 token = identity_of(BMessenger(looper)).looperToken;
	std::lock_guard<std::mutex> guard(sWindowLock);
	Windows().push_back(WindowEntry{window, token});
}

bool CloseWhenQuitting(BLooper* looper)
{
	if (looper == nullptr)
		return false;
	BMessenger messenger(looper);
	std::lock_guard<std::mutex> guard(sCloseLock);
	if (sQuitting)
		return false;
	CloseWhenQuittingList().push_back(CloseEntry{looper, messenger});
	return true;
}

void ForgetWhenQuitting(BLooper* looper)
{
	std::lock_guard<std::mutex> guard(sCloseLock);
	std::vector<CloseEntry>& entries = CloseWhenQuittingList();
	for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
		if (entry->looper == looper) {
			entries.erase(entry);
			return;
		}
	}
}

void UnregisterWindow(BWindow* window)
{
	std::lock_guard<std::mutex> guard(sWindowLock);
	std::vector<WindowEntry>& windows = Windows();
	for (auto entry = windows.begin(); entry != windows.end(); ++entry) {
		if (entry->window == window) {
			windows.erase(entry);
			return;
		}
	}
}

}  // namespace BPrivate

BApplication::BApplication(const char* signature)
	: BLooper("application")
{
	_Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper("application")
{
	_Init(signature, error);
}

void BApplication::_Init(const char* signature, status_t* error)
{
	fSignature.SetTo(signature);
	if (!IsValidSignature(signature)) {
		fInitStatus = B_BAD_VALUE;
	} else {
		std::lock_guard<std::mutex> guard(sApplicationLock);
		if (be_app != nullptr) {
			fInitStatus = B_NOT_ALLOWED;
		} else {
			be_app = this;
			be_app_messenger = BMessenger(this);
			fOwnsGlobal = true;
			fInitStatus = B_OK;
			SetQuitting(false);
		}
	}
	if (fInitStatus == B_OK) {
		_StartSignalWatcher();
		// ipc: other processes reach the application through its sockets
		// (a failure there is logged and the application runs on its own).
		(void)BPrivate::SocketTransport::Default()->StartServing(signature, this);
	}
	if (error != nullptr)
		*error = fInitStatus;
}

BApplication::~BApplication()
{
	_StopSignalWatcher();
	if (fOwnsGlobal) {
		// ipc: stop serving other processes and remove this one's sockets.
		BPrivate::SocketTransport::Default()->StopServing();
		std::lock_guard<std::mutex> guard(sApplicationLock);
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
	if (fOwnsGlobal)
		SetQuitting(false);
}

void BApplication::_StartSignalWatcher()
{
	sigset_t quitSignals, previous;
	QuitSignals(&quitSignals);
	if (pthread_sigmask(SIG_BLOCK, &quitSignals, &previous) != 0)
		return;
	sUnblockSignals = sigismember(&previous, SIGINT) == 0 || sigismember(&previous, SIGTERM) == 0;
	fSignalFd = signalfd(-1, &quitSignals, SFD_CLOEXEC | SFD_NONBLOCK);
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fSignalFd < 0 || fWakeFd < 0) {
		_StopSignalWatcher();
		return;
	}
	fSignalThread = spawn_thread(_SignalWatcher, "signal watcher", B_NORMAL_PRIORITY, this);
	if (fSignalThread < 0) {
		_StopSignalWatcher();
		return;
	}
	resume_thread(fSignalThread);
}

void BApplication::_StopSignalWatcher()
{
	if (fSignalThread >= 0) {
		uint64 one = 1;
		ssize_t written = write(fWakeFd, &one, sizeof(one));
		(void)written;
		wait_for_thread(fSignalThread, nullptr);
		fSignalThread = -1;
	}
	if (fSignalFd >= 0) {
		// A signal that arrived during the quit was meant for this program;
		// it has quit, so the signal is spent.
		signalfd_siginfo info;
		while (read(fSignalFd, &info, sizeof(info)) == sizeof(info)) {
		}
		close(fSignalFd);
		fSignalFd = -1;
	}
	if (fWakeFd >= 0) {
		close(fWakeFd);
		fWakeFd = -1;
	}
	if (sUnblockSignals) {
		sigset_t quitSignals;
		QuitSignals(&quitSignals);
		pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
		sUnblockSignals = false;
	}
}

int32 BApplication::_SignalWatcher(void* data)
{
	BApplication* application = static_cast<BApplication*>(data);
	BMessenger target(application);
	pollfd fds[2] = {{application->fSignalFd, POLLIN, 0}, {application->fWakeFd, POLLIN, 0}};
	while (true) {
		int ready = poll(fds, 2, -1);
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if ((fds[1].revents & POLLIN) != 0)
			break;
		if ((fds[0].revents & POLLIN) == 0)
			continue;
		signalfd_siginfo info;
		while (read(fds[0].fd, &info, sizeof(info)) == sizeof(info)) {
			BMessage quit(B_QUIT_REQUESTED);
			target.SendMessageNoWait(&quit);
		}
	}
	return B_OK;
}

thread_id BApplication::Run()
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	if (!_MarkRun())
		return B_BAD_THREAD_STATE;
	thread_id self = find_thread(nullptr);
	_SetLoopThread(self);
	if (Lock()) {
		if (!fReadyToRunCalled) {
			fReadyToRunCalled = true;
			ReadyToRun();
		}
		Unlock();
	}
	_RunLoop();
	_QuitRemainingLoopers();
	return self;
}

void BApplication::_QuitRemainingLoopers()
{
	// For good now: alerts still open close as if dismissed, and new ones
	// answer at once.
	SetQuitting(true);
	// Windows first, in the order they came (their last messages may end
	// loopers of their own), then every other looper still running. A
	// looper's last messages may start others, so go round until none is
	// left; each round ends the loopers it found.
	std::shared_ptr<BPrivate::LooperPort> ourPort = BPrivate::TokenSpace::PortOf(this);
	constexpr int32 kMaximumRounds = 100;
	for (int32 round = 0; round < kMaximumRounds; round++) {
		std::vector<BMessenger> running;
		{
			std::lock_guard<std::mutex> guard(sWindowLock);
			for (const WindowEntry& entry : Windows()) {
				running.push_back(BPrivate::messenger_for(BPrivate::MessengerIdentity{
					BPrivate::current_team(), entry.looperToken, BPrivate::B_PREFERRED_TOKEN}));
			}
		}
		for (const std::shared_ptr<BPrivate::LooperPort>& port :
				BPrivate::TokenSpace::RunningLoopers()) {
			if (port == ourPort)
				continue;
			running.push_back(BPrivate::messenger_for(BPrivate::MessengerIdentity{
				BPrivate::current_team(), port->token, BPrivate::B_PREFERRED_TOKEN}));
		}
		bool quitOne = false;
		for (BMessenger& messenger : running) {
			if (!messenger.LockTarget())
				continue;   // gone meanwhile
			BLooper* looper = nullptr;
			messenger.Target(&looper);
			if (looper == nullptr || looper == this) {
				if (looper != nullptr)
					looper->Unlock();
				continue;
			}
			if (looper->Thread() < 0) {
				// Never run: nobody's thread, nothing to end.
				looper->Unlock();
				continue;
			}
			// Its queued messages are handled before Quit() returns.
			looper->Quit();
			quitOne = true;
		}
		if (!quitOne)
			break;
	}
}

void BApplication::Quit()
{
	// The application object is deleted by whoever made it, after Run().
	_RequestLoopEnd();
}

bool BApplication::QuitRequested()
{
	// Nobody waits for a person to answer an alert: each closes as if
	// dismissed, and its caller's window can be locked.
	SetQuitting(true);
	std::vector<WindowEntry> windows;
	{
		std::lock_guard<std::mutex> guard(sWindowLock);
		windows = Windows();
	}
	for (const WindowEntry& entry : windows) {
		BMessenger window = BPrivate::messenger_for(BPrivate::MessengerIdentity{
			BPrivate::current_team(), entry.looperToken, BPrivate::B_PREFERRED_TOKEN});
		if (!window.LockTarget())
			continue;   // already gone
		BLooper* looper = nullptr;
		window.Target(&looper);
		if (looper == nullptr)
			continue;
		if (!looper->QuitRequested()) {
			looper->Unlock();
			SetQuitting(false);
			return false;
		}
		looper->Quit();
	}
	return true;
}

void BApplication::ReadyToRun()
{
}

void BApplication::AppActivated(bool)
{
}

void BApplication::AboutRequested()
{
}

void BApplication::Pulse()
{
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_READY_TO_RUN:
			if (!fReadyToRunCalled) {
				fReadyToRunCalled = true;
				ReadyToRun();
			}
			break;
		case B_ABOUT_REQUESTED:
			AboutRequested();
			break;
		case B_APP_ACTIVATED:
			AppActivated(message->GetBool("active", true));
			break;
		case B_PULSE:
			Pulse();
			break;
		case B_QUIT_REQUESTED:
			// A quit never waits for a person: alerts still open close as
			// if dismissed before QuitRequested() locks any window. When
			// the quit is refused, later alerts are shown again.
			SetQuitting(true);
			if (QuitRequested())
				Quit();
			else
				SetQuitting(false);
			break;
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
}

int32 BApplication::CountWindows() const
{
	std::lock_guard<std::mutex> guard(sWindowLock);
	return static_cast<int32>(Windows().size());
}

BWindow* BApplication::WindowAt(int32 index) const
{
	std::lock_guard<std::mutex> guard(sWindowLock);
	const std::vector<WindowEntry>& windows = Windows();
	if (index < 0 || static_cast<size_t>(index) >= windows.size())
		return nullptr;
	return windows[static_cast<size_t>(index)].window;
}
