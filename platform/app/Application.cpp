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
	if (_IsRunning())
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
	return self;
}

void BApplication::Quit()
{
	// The application object is deleted by whoever made it, after Run().
	_RequestLoopEnd();
}

bool BApplication::QuitRequested()
{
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
