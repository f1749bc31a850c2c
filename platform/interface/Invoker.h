#pragma once

// BInvoker: a message and the target it is sent to. Invoke() posts a copy
// of the message (the invoker keeps its own); controls and menu items are
// invokers. The invoker owns its message and deletes it with itself or when
// a new one is set.
//
// Threads: an invoker is used by the thread that owns the object it is part
// of (a control's window thread); Invoke() may be called from any thread,
// since sending goes through a BMessenger.

#include <AppDefs.h>
#include <Messenger.h>
#include <SupportDefs.h>

#include <memory>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
	BInvoker();
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	BInvoker(BMessage* message, BMessenger target);
	virtual ~BInvoker();

	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

	// The invoker takes the message (null: none) and deletes the old one.
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage.get(); }
	// The message's code, or 0 without a message.
	uint32 Command() const;

	// Aims at `handler` (which must belong to a looper, `looper` when both
	// are given) or at the preferred handler of `looper` when handler is
	// null. Both null: no target. B_BAD_VALUE (and no target) when the
	// handler belongs to no looper yet.
	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	virtual status_t SetTarget(BMessenger messenger);
	bool IsTargetLocal() const;
	// The local target and its looper (null when remote or gone).
	BHandler* Target(BLooper** looper = nullptr) const;
	BMessenger Messenger() const { return fMessenger; }

	// Kept for the familiar interface: nothing in OwlTalk answers messages.
	virtual status_t SetHandlerForReply(BHandler* handler);
	BHandler* HandlerForReply() const { return fReplyTo; }

	// Sends `message`, or the invoker's own message when it is null. B_BAD_VALUE
	// without a message, B_BAD_PORT_ID when the target is gone.
	virtual status_t Invoke(BMessage* message = nullptr);
	// Like Invoke, with InvokeKind() answering `kind` meanwhile.
	status_t InvokeNotify(BMessage* message, uint32 kind = B_CONTROL_INVOKED);

	// How long Invoke waits for room in a full target queue.
	status_t SetTimeout(bigtime_t timeout);
	bigtime_t Timeout() const { return fTimeout; }

protected:
	// B_CONTROL_INVOKED, or the kind given to InvokeNotify while it runs.
	uint32 InvokeKind(bool* notify = nullptr);
	void BeginInvokeNotify(uint32 kind = B_CONTROL_INVOKED);
	void EndInvokeNotify();

private:
	std::unique_ptr<BMessage> fMessage;
	BMessenger fMessenger;
	BHandler* fReplyTo = nullptr;
	bigtime_t fTimeout;
	uint32 fNotifyKind = 0;
	bool fNotifying = false;
};
