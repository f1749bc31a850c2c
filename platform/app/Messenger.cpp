/*
 * Turns a process id and two tokens into deliveries, looking the target up afresh at each use.
 * Local tokens lead through TokenSpace to a LooperPort, held by shared pointer during the call,
 * whose gone flag tells whether the looper has left; other processes are reached through the
 * registered RemoteTransport. The send methods of BMessenger meet in SendTo, which copies the
 * message for local targets, aims the copy at the handler and queues it. MessengerAccess is the
 * bridge by which the free functions in BPrivate read and build messengers.
 */
#include <Messenger.h>

#include <Application.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <RemoteTransport.h>

#include "TokenSpace.h"

#include <atomic>
#include <strings.h>
#include <tuple>

using BPrivate::B_NULL_TOKEN;
using BPrivate::B_PREFERRED_TOKEN;
using BPrivate::LooperPort;
using BPrivate::TokenSpace;

// BMessenger names this struct as a friend, so code outside the class can reach the three private
// fields without each function being a friend itself.
struct BPrivate::MessengerAccess {
	static void Set(BMessenger& messenger, team_id team, int32 looper, int32 handler)
	{
		messenger.fTeam = team;
		messenger.fLooperToken = looper;
		messenger.fHandlerToken = handler;
	}
	static MessengerIdentity Get(const BMessenger& messenger)
	{
		return MessengerIdentity{messenger.fTeam, messenger.fLooperToken,
			messenger.fHandlerToken};
	}
};

using BPrivate::MessengerAccess;

BMessenger::BMessenger()
	: fTeam(-1), fLooperToken(B_NULL_TOKEN), fHandlerToken(B_NULL_TOKEN)
{
}

// Starts from the empty messenger and sets the fields only once the checks have passed, so a
// failure leaves nothing half aimed. It reads the handler's looper and both tokens without
// locking, so the caller must keep these objects alive meanwhile.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
	: BMessenger()
{
	status_t status = B_OK;
	if (handler != nullptr) {
		BLooper* owner = handler->Looper();
		if (owner == nullptr)
			status = B_BAD_HANDLER;
		else if (looper != nullptr && looper != owner)
			status = B_MISMATCHED_VALUES;
		else
			MessengerAccess::Set(*this, BPrivate::current_team(), owner->fToken, handler->fToken);
	} else if (looper != nullptr) {
		MessengerAccess::Set(*this, BPrivate::current_team(), looper->fToken, B_PREFERRED_TOKEN);
	} else {
		status = B_BAD_VALUE;
	}
	if (result != nullptr)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
	: BMessenger()
{
	status_t status = B_BAD_VALUE;
	if (signature != nullptr) {
		status = B_APP_NOT_RUNNING;
		BApplication* application = be_app;
		// This process is tried first, comparing signatures without regard to case. If the
		// signature matches but `team` names another process, the search goes on to the transport:
		// with 7 as our id and 42 asked for, the transport is asked for the copy in 42.
		if (application != nullptr && strcasecmp(application->Signature(), signature) == 0
			&& (team < 0 || team == BPrivate::current_team())) {
			*this = BMessenger(application);
			status = B_OK;
		} else if (BPrivate::RemoteTransport* transport = BPrivate::remote_transport()) {
			// Copied into the messenger only on success, so whatever a failing transport wrote
			// here is dropped.
			BPrivate::MessengerIdentity identity{};
			status = transport->FindApplication(signature, team, &identity);
			if (status == B_OK)
				*this = BPrivate::messenger_for(identity);
		}
	}
	if (result != nullptr)
		*result = status;
}

bool BMessenger::IsTargetLocal() const
{
	return fTeam >= 0 && fTeam == BPrivate::current_team();
}

bool BMessenger::IsValid() const
{
	if (fLooperToken == B_NULL_TOKEN)
		return false;
	if (IsTargetLocal()) {
		std::shared_ptr<LooperPort> port = TokenSpace::PortFor(fLooperToken);
		// The port can outlive its looper, so finding one is not enough; the gone flag has to be
		// read as well.
		return port != nullptr && !port->gone.load(std::memory_order_acquire);
	}
	BPrivate::RemoteTransport* transport = BPrivate::remote_transport();
	return transport != nullptr && transport->IsValid(MessengerAccess::Get(*this));
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	if (looper != nullptr)
		*looper = nullptr;
	if (!IsTargetLocal())
		return nullptr;
	std::shared_ptr<LooperPort> port = TokenSpace::PortFor(fLooperToken);
	if (port == nullptr || port->gone.load(std::memory_order_acquire))
		return nullptr;
	if (looper != nullptr)
		*looper = port->looper;
	// No single handler is named by this token, so the answer is null although the looper has been
	// filled in. A null result alone therefore does not mean that the target is gone.
	if (fHandlerToken == B_PREFERRED_TOKEN)
		return nullptr;
	return TokenSpace::HandlerIn(fHandlerToken, port->looper);
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (!IsTargetLocal())
		return B_BAD_VALUE;
	// The shared pointer keeps the port, and the lock inside it, in existence while this thread
	// waits, even if the looper is deleted meanwhile.
	std::shared_ptr<LooperPort> port = TokenSpace::PortFor(fLooperToken);
	if (port == nullptr)
		return B_BAD_PORT_ID;
	status_t status = port->lock.LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	// Checked only after the lock is held, because the looper may have gone or the handler may
	// have left it during the wait. On failure the lock is given back here; on B_OK the caller has
	// to unlock the looper.
	if (port->gone.load(std::memory_order_acquire)
		|| (fHandlerToken != B_PREFERRED_TOKEN
			&& TokenSpace::HandlerIn(fHandlerToken, port->looper) == nullptr)) {
		port->lock.Unlock();
		return B_BAD_HANDLER;
	}
	return B_OK;
}

namespace {

// The message stays the caller's. `noWait` differs from a timeout of 0 for local targets: it
// queues past the capacity, while a timeout of 0 goes through post_to_port.
status_t SendTo(const BMessenger& messenger, BMessage* message, bigtime_t timeout, bool noWait)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	BPrivate::MessengerIdentity target = BPrivate::identity_of(messenger);
	if (target.looperToken == B_NULL_TOKEN)
		return B_BAD_PORT_ID;
	if (!messenger.IsTargetLocal()) {
		BPrivate::RemoteTransport* transport = BPrivate::remote_transport();
		if (transport == nullptr)
			return B_BAD_PORT_ID;
		// The transport has no way to pass over a capacity, so a send that must not wait becomes
		// one with a timeout of 0.
		return transport->SendMessage(target, *message, noWait ? 0 : timeout);
	}
	std::shared_ptr<LooperPort> port = TokenSpace::PortFor(target.looperToken);
	if (port == nullptr)
		return B_BAD_PORT_ID;
	BMessage* copy = new BMessage(*message);
	BPrivate::MessageRouting::Aim(copy, target.handlerToken);
	if (noWait) {
		// This path goes to the queue directly, so it looks at the gone flag itself and still owns
		// the copy it must delete. Should the queue close just after this check, AddMessage
		// refuses and deletes the copy.
		if (port->gone.load(std::memory_order_acquire)) {
			delete copy;
			return B_BAD_PORT_ID;
		}
		return port->queue.AddMessage(copy);
	}
	return BPrivate::post_to_port(*port, copy, timeout);
}

}  // namespace

status_t BPrivate::send_replacing_last(const BMessenger& target, BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (target.fLooperToken == B_NULL_TOKEN || !target.IsTargetLocal())
		return B_BAD_PORT_ID;
	std::shared_ptr<LooperPort> port = TokenSpace::PortFor(target.fLooperToken);
	if (port == nullptr || port->gone.load(std::memory_order_acquire))
		return B_BAD_PORT_ID;
	// Aimed before it is queued, because the queue compares targets to decide whether the last
	// message gives way. From then on the queue owns the copy.
	BMessage* copy = new BMessage(*message);
	BPrivate::MessageRouting::Aim(copy, target.fHandlerToken);
	return port->queue.AddMessageReplacingLast(copy);
}

status_t BMessenger::SendMessage(uint32 command, BHandler*) const
{
	// A message on the stack is enough, since SendTo passes on a copy or hands it to the transport
	// by reference for the length of the call.
	BMessage message(command);
	return SendTo(*this, &message, B_INFINITE_TIMEOUT, false);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t timeout) const
{
	return SendTo(*this, message, timeout, false);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger, bigtime_t timeout) const
{
	return SendTo(*this, message, timeout, false);
}

status_t BMessenger::SendMessageNoWait(BMessage* message) const
{
	return SendTo(*this, message, 0, true);
}

bool BMessenger::operator==(const BMessenger& other) const
{
	return fTeam == other.fTeam && fLooperToken == other.fLooperToken
		&& fHandlerToken == other.fHandlerToken;
}

bool BMessenger::operator<(const BMessenger& other) const
{
	// Orders by process, then looper, then handler, in step with operator==, so messengers can be
	// keys in sorted containers: (5, 1, 9) comes before (5, 2, 0).
	return std::tie(fTeam, fLooperToken, fHandlerToken)
		< std::tie(other.fTeam, other.fLooperToken, other.fHandlerToken);
}

namespace BPrivate {

namespace {

std::atomic<RemoteTransport*> sTransport{nullptr};

}  // namespace

RemoteTransport::~RemoteTransport() = default;

void set_remote_transport(RemoteTransport* transport)
{
	// Release here pairs with acquire in remote_transport(), so a thread that sees the pointer
	// also sees the transport fully built.
	sTransport.store(transport, std::memory_order_release);
}

RemoteTransport* remote_transport()
{
	return sTransport.load(std::memory_order_acquire);
}

team_id sender_of(const BMessage& message)
{
	return MessageRouting::Sender(message);
}

void set_sender(BMessage* message, team_id team)
{
	if (message != nullptr)
		MessageRouting::SetSender(message, team);
}

MessengerIdentity identity_of(const BMessenger& messenger)
{
	return MessengerAccess::Get(messenger);
}

// Checks nothing: tokens that name no target still make a messenger, and the failure shows when it
// is used.
BMessenger messenger_for(const MessengerIdentity& identity)
{
	BMessenger messenger;
	MessengerAccess::Set(messenger, identity.team, identity.looperToken, identity.handlerToken);
	return messenger;
}

}  // namespace BPrivate
