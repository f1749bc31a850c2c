/*
 * Pairs an owned message with a messenger and sends the one through the other. Invoke() does the
 * sending, with the reply handler and timeout set beforehand; InvokeNotify() wraps it in a begin
 * and end pair that InvokeKind() reads.
 */
#include "Invoker.h"

#include <AppDefs.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>

BInvoker::BInvoker()
	:
	fTimeout(B_INFINITE_TIMEOUT)
{
}

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
	:
	fMessage(message),
	fTimeout(B_INFINITE_TIMEOUT)
{
	SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target)
	:
	fMessage(message),
	fMessenger(target),
	fTimeout(B_INFINITE_TIMEOUT)
{
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
	// Resetting to the pointer already held would delete the message and keep a dangling pointer.
	if (message != fMessage.get())
		fMessage.reset(message);
	return B_OK;
}

uint32 BInvoker::Command() const
{
	return fMessage != nullptr ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
	// Cleared first, so that each early return below leaves no target rather than the old one.
	fMessenger = BMessenger();
	if (handler == nullptr && looper == nullptr)
		return B_OK;
	if (handler != nullptr && handler->Looper() == nullptr)
		return B_BAD_VALUE;
	status_t result = B_OK;
	BMessenger messenger(handler, looper, &result);
	if (result != B_OK)
		return result;
	fMessenger = messenger;
	return B_OK;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
	fMessenger = messenger;
	return B_OK;
}

bool BInvoker::IsTargetLocal() const
{
	return fMessenger.IsTargetLocal();
}

BHandler* BInvoker::Target(BLooper** looper) const
{
	return fMessenger.Target(looper);
}

status_t BInvoker::SetHandlerForReply(BHandler* handler)
{
	fReplyTo = handler;
	return B_OK;
}

status_t BInvoker::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = fMessage.get();
	if (message == nullptr)
		return B_BAD_VALUE;
	return fMessenger.SendMessage(message, fReplyTo, fTimeout);
}

status_t BInvoker::InvokeNotify(BMessage* message, uint32 kind)
{
	// The kind is a single field, not a stack: a nested call would overwrite it, and its end would
	// clear the outer one's.
	if (fNotifying)
		return B_WOULD_BLOCK;
	BeginInvokeNotify(kind);
	// Invoke is virtual, so an override running here can ask InvokeKind() for the kind.
	status_t result = Invoke(message);
	EndInvokeNotify();
	return result;
}

status_t BInvoker::SetTimeout(bigtime_t timeout)
{
	fTimeout = timeout;
	return B_OK;
}

uint32 BInvoker::InvokeKind(bool* notify)
{
	if (notify != nullptr)
		*notify = fNotifying;
	return fNotifying ? fNotifyKind : static_cast<uint32>(B_CONTROL_INVOKED);
}

void BInvoker::BeginInvokeNotify(uint32 kind)
{
	fNotifying = true;
	fNotifyKind = kind;
}

void BInvoker::EndInvokeNotify()
{
	fNotifying = false;
	fNotifyKind = 0;
}
