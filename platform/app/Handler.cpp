/*
 * Gives each handler its registered token and its place in a chain that unhandled messages travel
 * along. Locking goes through the handler's looper, which may change while the caller waits.
 */
#include <Handler.h>

#include <Looper.h>
#include <Message.h>

#include "TokenSpace.h"

using BPrivate::TokenSpace;

BHandler::BHandler(const char* name)
	: fToken(TokenSpace::AddHandler(this)), fName(name)
{
}

BHandler::BHandler(BMessage* archive)
	: BArchivable(archive), fToken(TokenSpace::AddHandler(this))
{
	const char* name = nullptr;
	if (archive != nullptr && archive->FindString("_name", &name) == B_OK)
		fName = name;
}

// A looper is a handler too; the test against this keeps one from removing itself from itself.
BHandler::~BHandler()
{
	// A handler deleted while still added to a looper leaves it first.
	if (fLooper != nullptr && fLooper != this)
		fLooper->RemoveHandler(this);
	TokenSpace::RemoveHandler(fToken);
}

status_t BHandler::Archive(BMessage* into, bool deep) const
{
	status_t status = BArchivable::Archive(into, deep);
	if (status == B_OK && !fName.IsEmpty())
		status = into->AddString("_name", fName);
	return status;
}

BArchivable* BHandler::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BHandler"))
		return nullptr;
	return new BHandler(archive);
}

// Each default implementation passes the message one link on, so it stops at a handler that
// overrides this or at the chain's end. A handler linked to itself would recurse forever.
void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != nullptr && fNextHandler != this)
		fNextHandler->MessageReceived(message);
}

void BHandler::SetName(const char* name)
{
	fName.SetTo(name);
}

const char* BHandler::Name() const
{
	return fName.IsEmpty() ? nullptr : fName.String();
}

void BHandler::SetNextHandler(BHandler* handler)
{
	fNextHandler = handler;
}

bool BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	BLooper* looper = fLooper;
	if (looper == nullptr)
		return B_BAD_VALUE;
	status_t status = looper->LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	// The pointer was read before the lock was held. The looper that was actually locked is
	// released, not the new one.
	if (fLooper != looper) {
		// Moved to another looper while we waited.
		looper->Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void BHandler::UnlockLooper()
{
	if (fLooper != nullptr)
		fLooper->Unlock();
}
