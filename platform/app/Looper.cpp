#include <Looper.h>

#include <AppDefs.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <RemoteTransport.h>

#include "TokenSpace.h"

using BPrivate::LooperPort;
using BPrivate::TokenSpace;

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
	: BHandler(name),
	  fPort(std::make_shared<LooperPort>(portCapacity)),
	  fPreferredHandler(nullptr),
	  fPriority(priority)
{
	fPort->looper = this;
	fPort->token = fToken;
	fLooper = this;
	TokenSpace::SetHandlerLooper(fToken, this);
	fHandlers.AddItem(this);
	TokenSpace::AddLooper(fPort);
}

BLooper::~BLooper()
{
	std::shared_ptr<LooperPort> port = fPort;
	port->lock.Lock();
	port->gone.store(true, std::memory_order_release);
	port->queue.Close();
	TokenSpace::RemoveLooper(*port);

	for (int32 i = 0; i < fHandlers.CountItems(); i++) {
		BHandler* handler = static_cast<BHandler*>(fHandlers.ItemAt(i));
		if (handler == this)
			continue;
		handler->fLooper = nullptr;
		if (handler->fNextHandler == this)
			handler->fNextHandler = nullptr;
		TokenSpace::SetHandlerLooper(handler->fToken, nullptr);
	}
	fHandlers.MakeEmpty();
	fLooper = nullptr;
	TokenSpace::SetHandlerLooper(fToken, nullptr);

	delete fCurrentMessage;
	fCurrentMessage = nullptr;
	while (BMessage* message = port->queue.NextMessage())
		delete message;

	// Give up every hold this thread has (a Quit() on the looper's own thread
	// may come with locks its caller never releases); waiters then find the
	// looper gone.
	while (port->lock.IsLocked())
		port->lock.Unlock();
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return _Post(&message, nullptr, true);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return _Post(message, nullptr, true);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler*)
{
	BMessage message(command);
	return _Post(&message, handler, true);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler*)
{
	return _Post(message, handler, true);
}

status_t BLooper::PostMessageNoWait(BMessage* message, BHandler* handler)
{
	return _Post(message, handler, false);
}

status_t BLooper::_Post(BMessage* message, BHandler* handler, bool wait)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler != nullptr && handler->fLooper != this)
		return B_MISMATCHED_VALUES;
	BMessage* copy = new BMessage(*message);
	copy->fTargetToken = handler != nullptr ? handler->fToken : -1;
	copy->fPreferredTarget = handler == nullptr;
	if (!wait) {
		if (fPort->gone.load(std::memory_order_acquire)) {
			delete copy;
			return B_BAD_PORT_ID;
		}
		return fPort->queue.AddMessage(copy);
	}
	return BPrivate::post_to_port(*fPort, copy, B_INFINITE_TIMEOUT);
}

BHandler* BLooper::_TargetOf(BMessage* message)
{
	if (message->fPreferredTarget) {
		if (message->what == B_QUIT_REQUESTED)
			return this;
		return fPreferredHandler != nullptr ? fPreferredHandler : this;
	}
	if (message->fTargetToken == fToken)
		return this;
	// Null when the handler was deleted or moved since the message was posted.
	return TokenSpace::HandlerIn(message->fTargetToken, this);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler == nullptr)
		return;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fCurrentMessage = nullptr;
	return message;
}

BMessageQueue* BLooper::MessageQueue() const
{
	return &fPort->queue;
}

bool BLooper::IsMessageWaiting() const
{
	return !fPort->queue.IsEmpty();
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->fLooper == this)
		return;
	if (handler->fLooper != nullptr)
		handler->fLooper->RemoveHandler(handler);
	handler->fLooper = this;
	TokenSpace::SetHandlerLooper(handler->fToken, this);
	fHandlers.AddItem(handler);
	if (handler->fNextHandler == nullptr)
		handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this || handler->fLooper != this)
		return false;
	fHandlers.RemoveItem(handler);
	handler->fLooper = nullptr;
	TokenSpace::SetHandlerLooper(handler->fToken, nullptr);
	if (handler->fNextHandler == this)
		handler->SetNextHandler(nullptr);
	if (fPreferredHandler == handler)
		fPreferredHandler = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return fHandlers.CountItems();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	return static_cast<BHandler*>(fHandlers.ItemAt(index));
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	return fHandlers.IndexOf(handler);
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	if (handler != nullptr && handler->fLooper != this)
		return;
	fPreferredHandler = handler == this ? nullptr : handler;
}

thread_id BLooper::Run()
{
	// Checked and marked in one step: of two threads calling Run() at once,
	// one starts the loop and the other is refused.
	if (!_MarkRun())
		return B_BAD_THREAD_STATE;
	const char* name = Name();
	thread_id thread = spawn_thread(_ThreadEntry, name != nullptr ? name : "looper", fPriority,
		this);
	if (thread < 0) {
		fRunCalled.store(false);
		return thread;
	}
	_SetLoopThread(thread);
	resume_thread(thread);
	return thread;
}

bool BLooper::_MarkRun()
{
	return !fRunCalled.exchange(true);
}

void BLooper::_SetLoopThread(thread_id thread)
{
	fRunCalled = true;
	fThread.store(thread, std::memory_order_release);
	fPort->thread.store(thread, std::memory_order_relaxed);
	TokenSpace::SetLooperThread(this, thread);
}

int32 BLooper::_ThreadEntry(void* data)
{
	BLooper* looper = static_cast<BLooper*>(data);
	looper->_RunLoop();
	// Messengers see the looper as gone before any destructor of a derived
	// class runs, not only once ~BLooper is reached.
	{
		std::shared_ptr<LooperPort> port = looper->fPort;
		port->lock.Lock();
		port->gone.store(true, std::memory_order_release);
		port->queue.Close();
		port->lock.Unlock();
	}
	delete looper;
	return B_OK;
}

void BLooper::_RunLoop()
{
	std::shared_ptr<LooperPort> port = fPort;
	// Quit() may already have been called outside a message (ReadyToRun).
	while (!fEndLoop) {
		BMessage* message = port->queue.NextMessage(B_INFINITE_TIMEOUT);
		if (message == nullptr)
			break;
		if (message->what == BPrivate::kQuitLoopCode
			&& message->fTargetToken == BPrivate::kQuitLoopToken) {
			delete message;
			break;
		}
		if (message->what == BPrivate::kServingWakeCode
			&& message->fTargetToken == BPrivate::kServingWakeToken) {
			// A wait that was over before its wake came.
			delete message;
			continue;
		}
		port->lock.Lock();
		fCurrentMessage = message;
		DispatchMessage(message, _TargetOf(message));
		delete fCurrentMessage;
		fCurrentMessage = nullptr;
		bool end = fEndLoop;
		port->lock.Unlock();
		if (end)
			break;
	}
}

status_t BLooper::_WaitServing(sem_id semaphore, bool letOthersLock)
{
	std::shared_ptr<LooperPort> port = fPort;
	BMessage* outer = fCurrentMessage;
	status_t result = B_INTERRUPTED;
	while (true) {
		if (acquire_sem_etc(semaphore, 1, B_RELATIVE_TIMEOUT, 0) == B_OK) {
			result = B_OK;
			break;
		}
		if (fEndLoop)
			break;
		// Only the loop's own hold is given up: a caller that locked the
		// looper itself around the wait keeps it locked.
		bool unlocked = letOthersLock && port->lock.LockingThread() == find_thread(nullptr)
			&& port->lock.CountLocks() == 1;
		if (unlocked)
			port->lock.Unlock();
		BMessage* message = port->queue.NextMessage(B_INFINITE_TIMEOUT);
		if (unlocked)
			port->lock.Lock();
		if (message == nullptr)
			break;
		if (message->what == BPrivate::kServingWakeCode
			&& message->fTargetToken == BPrivate::kServingWakeToken) {
			delete message;
			continue;
		}
		if (message->what == BPrivate::kQuitLoopCode
			&& message->fTargetToken == BPrivate::kQuitLoopToken) {
			// Quit() from another thread: everything queued before it has
			// been handled; the loop ends once the outer message is done.
			delete message;
			fEndLoop = true;
			break;
		}
		fCurrentMessage = message;
		DispatchMessage(message, _TargetOf(message));
		delete fCurrentMessage;
		fCurrentMessage = outer;
	}
	fCurrentMessage = outer;
	return result;
}

BMessage* BLooper::_NewServingWake()
{
	BMessage* wake = new BMessage(BPrivate::kServingWakeCode);
	wake->fTargetToken = BPrivate::kServingWakeToken;
	wake->fPreferredTarget = false;
	return wake;
}

namespace BPrivate {

status_t wait_serving_looper(sem_id semaphore, bool letOthersLock)
{
	BLooper* looper = TokenSpace::LooperForThread(find_thread(nullptr));
	std::shared_ptr<LooperPort> port = looper != nullptr ? TokenSpace::PortOf(looper) : nullptr;
	if (port == nullptr || port->gone.load(std::memory_order_acquire)) {
		status_t status;
		while ((status = acquire_sem(semaphore)) == B_INTERRUPTED) {
		}
		return status;
	}
	return looper->_WaitServing(semaphore, letOthersLock);
}

void wake_serving_wait(const BMessenger& looper)
{
	std::shared_ptr<LooperPort> port
		= TokenSpace::PortFor(BPrivate::identity_of(looper).looperToken);
	if (port == nullptr || !looper.IsTargetLocal())
		return;
	port->queue.AddMessage(BLooper::_NewServingWake());
}

}  // namespace BPrivate

bool BLooper::_RequestLoopEnd()
{
	thread_id thread = fThread.load(std::memory_order_acquire);
	if (thread >= 0 && find_thread(nullptr) == thread) {
		fEndLoop = true;
		return true;
	}
	BMessage* marker = new BMessage(BPrivate::kQuitLoopCode);
	marker->fTargetToken = BPrivate::kQuitLoopToken;
	marker->fPreferredTarget = false;
	fPort->queue.AddMessage(marker);
	return false;
}

void BLooper::Quit()
{
	if (!fRunCalled) {
		delete this;
		return;
	}
	thread_id thread = fThread.load(std::memory_order_acquire);
	std::shared_ptr<LooperPort> port = fPort;
	if (find_thread(nullptr) == thread) {
		fEndLoop = true;
		return;
	}
	// While we wait, the looper's last messages may post to the looper we
	// run on (the application, when it quits a window); they must not wait
	// for room we cannot make. Say so before the looper can run again: once
	// our locks are released below, its thread may post at once.
	std::shared_ptr<LooperPort> ourPort;
	if (BLooper* ours = TokenSpace::LooperForThread(find_thread(nullptr)))
		ourPort = TokenSpace::PortOf(ours);
	if (ourPort == port)
		ourPort.reset();
	if (ourPort != nullptr)
		ourPort->waitingFor.store(thread, std::memory_order_release);
	// From another thread: queue the end behind everything already queued,
	// let go of our locks so the looper can run them, and wait for it.
	_RequestLoopEnd();
	while (port->lock.IsLocked())
		port->lock.Unlock();
	// Those last messages may also need our own looper's lock (a window's
	// last message locking the application): we give it up for the wait
	// and take it back, as often as we held it, once the thread has ended.
	int32 ourLocks = 0;
	if (ourPort != nullptr) {
		while (ourPort->lock.IsLocked()) {
			ourPort->lock.Unlock();
			ourLocks++;
		}
	}
	// `this` may be gone from here on.
	wait_for_thread(thread, nullptr);
	if (ourPort != nullptr) {
		for (int32 i = 0; i < ourLocks; i++)
			ourPort->lock.Lock();
		ourPort->waitingFor.store(-1, std::memory_order_release);
	}
}

bool BLooper::QuitRequested()
{
	return true;
}

bool BLooper::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	// Found through the registry, not through `this`: the looper may have
	// been deleted already.
	std::shared_ptr<LooperPort> port = TokenSpace::PortOf(this);
	if (port == nullptr)
		return B_BAD_VALUE;
	status_t status = port->lock.LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	if (port->gone.load(std::memory_order_acquire)) {
		port->lock.Unlock();
		return B_BAD_VALUE;
	}
	return B_OK;
}

void BLooper::Unlock()
{
	fPort->lock.Unlock();
}

bool BLooper::IsLocked() const
{
	return fPort->lock.IsLocked();
}

thread_id BLooper::LockingThread() const
{
	return fPort->lock.LockingThread();
}

int32 BLooper::CountLocks() const
{
	return fPort->lock.CountLocks();
}

int32 BLooper::CountLockRequests() const
{
	return fPort->lock.CountLockRequests();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	return TokenSpace::LooperForThread(thread);
}
