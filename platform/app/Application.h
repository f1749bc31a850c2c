#pragma once

// BApplication: the program's own looper, run on the thread that calls
// Run() (normally main), with a signature naming the program. There is one
// per process: be_app points at it and be_app_messenger reaches it.
//
// Run() calls ReadyToRun() once, then handles messages until the
// application quits, and returns; the caller deletes the object afterwards.
// Quit() on the application's thread ends the loop after the current
// message; from another thread it queues the end behind what is already
// queued and returns at once (nobody can wait for the main thread).
//
// SIGINT and SIGTERM are turned into B_QUIT_REQUESTED posted to the
// application, so that a signal quits the program exactly as a normal quit
// does. The constructor blocks both signals in the calling thread (threads
// made later inherit that) and a watcher thread reads them from a signalfd.
//
// Windows register themselves (RegisterWindow below) so that the default
// QuitRequested() can ask each of them to quit.
//
// Quitting never waits for a person. When the application gets
// B_QUIT_REQUESTED (and when Run() ends), every looper registered with
// CloseWhenQuitting (an alert waiting in Go()) is sent B_QUIT_REQUESTED, so
// it closes as if dismissed, and alerts opened during the quit answer at
// once. When Run()'s loop ends, every looper still running (windows first,
// also ones that refused QuitRequested(), then plain loopers) is quit, its
// queued messages handled, before Run() returns: nothing runs on once the
// caller deletes the application.

#include <Looper.h>
#include <Messenger.h>

class BWindow;

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	~BApplication() override;

	// B_OK, or why construction failed (B_BAD_VALUE for a signature that is
	// not "application/...", B_NOT_ALLOWED when another BApplication exists).
	status_t InitCheck() const { return fInitStatus; }
	const char* Signature() const { return fSignature.String(); }

	// Runs the loop on the calling thread until the application quits;
	// returns that thread's id.
	thread_id Run() override;
	void Quit() override;
	// Closes the alerts waiting for an answer (above), then asks every
	// registered window, in turn, with its lock held; a window that agrees
	// is quit. False as soon as one refuses.
	bool QuitRequested() override;

	virtual void ReadyToRun();
	virtual void AppActivated(bool active);
	virtual void AboutRequested();
	virtual void Pulse();

	void DispatchMessage(BMessage* message, BHandler* handler) override;

	// The registered windows, in the order they registered.
	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;
	bool IsLaunching() const { return !fReadyToRunCalled; }

private:
	void _Init(const char* signature, status_t* error);
	void _QuitRemainingLoopers();
	void _StartSignalWatcher();
	void _StopSignalWatcher();
	static int32 _SignalWatcher(void* application);

	BString fSignature;
	status_t fInitStatus = B_NO_INIT;
	bool fReadyToRunCalled = false;
	bool fOwnsGlobal = false;
	int fSignalFd = -1;
	int fWakeFd = -1;
	thread_id fSignalThread = -1;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

namespace BPrivate {

// Called by each window (BWindow) from its constructor and destructor.
// `looper` is the window itself seen as a looper; the application asks it
// through that.
void RegisterWindow(BWindow* window, BLooper* looper);
void UnregisterWindow(BWindow* window);

// A looper that a quit of the application closes without asking (an alert
// while its caller waits for the answer): it is sent B_QUIT_REQUESTED when
// the quit begins. False, with nothing registered, when a quit is already
// under way: the caller closes at once instead. The looper forgets itself
// with ForgetWhenQuitting before it goes.
bool CloseWhenQuitting(BLooper* looper);
void ForgetWhenQuitting(BLooper* looper);

}  // namespace BPrivate
