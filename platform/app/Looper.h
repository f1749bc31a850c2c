#pragma once

// BLooper: a thread with a message queue. Run() starts the thread; each
// posted message is dispatched there, one at a time, in posting order, with
// the looper locked (DispatchMessage → the target handler's
// MessageReceived; B_QUIT_REQUESTED → QuitRequested()). The thread sleeps
// while the queue is empty.
//
// Locking: Lock() is recursive and waits until the message being handled is
// done. A thread that waits for the lock while the looper quits gets false
// (the lock belongs to a port that outlives the looper), and Lock() looks the
// looper up in the registry before touching it. Safer still, a thread that
// may outlive the looper holds a BMessenger and calls LockTarget(). Waiters
// get the lock in the order they asked for it, so a busy looper cannot
// starve them.
//
// Quitting: Quit() ends the looper. On the looper's own thread (from a
// message handler) the message being handled finishes, then the thread ends
// and deletes the looper; nothing queued after it runs. From another thread
// the messages already queued are handled first; then the looper deletes
// itself while the caller waits for its thread. For the wait the caller
// gives up its locks on the looper and, when the caller is itself a
// looper's thread, the lock of its own looper too (the quit looper's last
// messages may need it, as a window's may need the application's); that
// lock is taken back, as often as it was held, before Quit() returns.
// Several threads may quit one looper: each call returns only once the
// looper's thread has ended. A looper that was never run is deleted at
// once. Either way callers drop their pointer. The caller should hold the
// lock; a looper is never deleted with `delete` once it runs.
//
// The constructor leaves the looper unlocked and Run() does not change the
// lock.
//
// Targets: a message posted without a handler goes to the preferred handler
// (the looper itself unless SetPreferredHandler chose another;
// PreferredHandler() answers null for the looper itself); handlers
// pass what they do not handle to their next handler (AddHandler makes that
// the looper). B_QUIT_REQUESTED goes to QuitRequested() unless it was aimed
// at a particular handler other than the looper.

#include <Handler.h>
#include <List.h>
#include <OS.h>

#include <atomic>
#include <memory>

class BMessage;
class BMessageQueue;
class BMessenger;

namespace BPrivate {
struct LooperPort;

// Waits for a person without stopping the calling looper (BAlert::Go and
// BPopUpMenu::Go on a window's thread): until `semaphore` can be acquired,
// the looper whose thread calls this (from inside one of its messages)
// handles its messages as its loop would, in order. Whoever releases the
// semaphore then also calls wake_serving_wait() with a messenger to that
// looper, so the wait notices. `letOthersLock`: between two messages other
// threads may lock the looper, as they may between two messages of its
// loop, when the loop's own hold is the only one on it.
//
// B_OK once acquired. B_INTERRUPTED when the looper is to quit meanwhile
// (Quit() from another thread, or a message handled meanwhile quit it):
// the caller stops waiting (it closes what it waited for) and returns, and
// the loop ends after the message it came from. On a thread that is not a
// looper's, a plain wait for the semaphore.
status_t wait_serving_looper(sem_id semaphore, bool letOthersLock);
// Wakes a wait_serving_looper of that looper (never waits).
void wake_serving_wait(const BMessenger& looper);
}

// Queue capacity when none is given (0 would be unlimited).
constexpr int32 B_LOOPER_PORT_DEFAULT_CAPACITY = 200;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	~BLooper() override;

	// Posting. Each form copies the message into the queue (the caller keeps
	// and deletes its own) and waits as long as it takes for room in a full
	// queue. `handler` must belong to this looper (B_MISMATCHED_VALUES
	// otherwise); null means the preferred handler. No reply is ever sent:
	// `replyTo` is accepted for the familiar signature and ignored.
	// B_BAD_PORT_ID once the looper is quitting.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);
	// Like PostMessage, but never waits: the message is queued even when the
	// queue is over its capacity. For posters that must never block.
	status_t PostMessageNoWait(BMessage* message, BHandler* handler = nullptr);

	// Hands a message to its handler. The default calls QuitRequested() (and
	// Quit() when it agrees) for B_QUIT_REQUESTED and MessageReceived()
	// otherwise. Subclasses that filter messages (windows) replace it.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	// The message being dispatched (owned by the looper, deleted when its
	// handler returns), or null outside dispatch. After
	// DetachCurrentMessage() the caller owns it.
	BMessage* CurrentMessage() const { return fCurrentMessage; }
	BMessage* DetachCurrentMessage();
	BMessageQueue* MessageQueue() const;
	bool IsMessageWaiting() const;

	// Handlers. The looper is itself its first handler.
	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const { return fPreferredHandler; }
	void SetPreferredHandler(BHandler* handler);

	// Starts the thread (named after the looper) and returns its id, or a
	// negative status (B_BAD_THREAD_STATE when already running or when
	// another thread's Run() got there first).
	virtual thread_id Run();
	virtual void Quit();
	// Asked on the looper's thread when B_QUIT_REQUESTED arrives; true lets
	// the looper quit. The default answers true.
	virtual bool QuitRequested();

	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;     // held by the calling thread
	thread_id LockingThread() const;
	int32 CountLocks() const;
	// The threads that hold the lock or wait for it.
	int32 CountLockRequests() const;

	thread_id Thread() const { return fThread.load(std::memory_order_acquire); }
	int32 Priority() const { return fPriority; }
	// The looper whose thread is `thread`, or null.
	static BLooper* LooperForThread(thread_id thread);

protected:
	// For BApplication, which runs the loop on the thread that calls Run().
	// Runs messages until the looper quits; returns with the lock not held.
	void _RunLoop();
	// Marks the loop to end once the current message is done (own thread) or
	// queues the end behind what is already queued (any other thread).
	// Returns true when the caller is the looper's thread.
	bool _RequestLoopEnd();
	bool _IsRunning() const { return fThread.load(std::memory_order_acquire) >= 0; }
	// Marks the looper as run; false when it already was (one atomic step).
	bool _MarkRun();
	// Records the thread that runs the loop (also marks the looper as run).
	void _SetLoopThread(thread_id thread);

private:
	friend class BHandler;
	friend class BMessenger;
	friend status_t BPrivate::wait_serving_looper(sem_id, bool);
	friend void BPrivate::wake_serving_wait(const BMessenger&);

	status_t _WaitServing(sem_id semaphore, bool letOthersLock);
	static BMessage* _NewServingWake();

	static int32 _ThreadEntry(void* looper);
	status_t _Post(BMessage* message, BHandler* handler, bool wait);
	BHandler* _TargetOf(BMessage* message);

	std::shared_ptr<BPrivate::LooperPort> fPort;
	BList fHandlers;
	BHandler* fPreferredHandler;
	BMessage* fCurrentMessage = nullptr;
	// Read by threads that post to or quit the looper.
	std::atomic<thread_id> fThread{-1};
	int32 fPriority;
	bool fEndLoop = false;
	std::atomic<bool> fRunCalled{false};
};
