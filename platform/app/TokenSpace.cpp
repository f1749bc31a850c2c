/*
 * Keeps one process-wide set of tables that turn handler tokens, looper tokens, looper addresses
 * and thread ids into live objects, and queues messages on looper ports. Handlers take a token on
 * registration and are tied to a looper in a separate step; loopers are entered with their shared
 * port and taken out of three tables at once. Lookups share one lock and changes take it
 * exclusively, so a reader never sees a half-made change. Aiming a message and caching the process
 * id stand apart from these tables and take no lock.
 */
#include "TokenSpace.h"

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include <RemoteTransport.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace BPrivate {

namespace {

// `looper` stays null from AddHandler until SetHandlerLooper names one.
struct HandlerEntry {
	BHandler* handler;
	BLooper* looper;
};

struct Registry {
	std::shared_mutex lock;
	int32 nextToken = 1;
	std::unordered_map<int32, HandlerEntry> handlers;
	std::unordered_map<int32, std::shared_ptr<LooperPort>> loopersByToken;
	std::unordered_map<const BLooper*, std::shared_ptr<LooperPort>> loopersByAddress;
	std::unordered_map<thread_id, BLooper*> loopersByThread;
};

// Never destroyed: loopers and handlers may outlive static destruction order.
Registry& TheRegistry()
{
	static Registry* registry = new Registry;
	return *registry;
}

}  // namespace

// Sets both fields on each call, so aiming a message again leaves nothing of the old target. Token
// 7 gives false and 7; B_PREFERRED_TOKEN gives true and -1.
void MessageRouting::Aim(BMessage* message, int32 handlerToken)
{
	message->fPreferredTarget = handlerToken == B_PREFERRED_TOKEN;
	message->fTargetToken = message->fPreferredTarget ? -1 : handlerToken;
}

void MessageRouting::SetSender(BMessage* message, team_id team)
{
	message->fSender = team;
}

team_id MessageRouting::Sender(const BMessage& message)
{
	return message.fSender;
}

namespace {

std::atomic<team_id> sCurrentTeam{-1};

// Runs in the child after fork(), which would otherwise inherit the parent's cached id: with
// parent 500 and child 501, the next current_team() there asks getpid() again and gets 501.
void ForgetTeamAfterFork()
{
	sCurrentTeam.store(-1, std::memory_order_relaxed);
}

}  // namespace

team_id current_team()
{
	team_id team = sCurrentTeam.load(std::memory_order_relaxed);
	if (team < 0) {
		// The static initializer registers the fork handler once, and before the id is stored, so
		// no cached id can pass through a fork uncleared. Threads racing here store the same
		// value.
		static bool registered = (pthread_atfork(nullptr, nullptr, ForgetTeamAfterFork), true);
		(void)registered;
		team = static_cast<team_id>(getpid());
		sCurrentTeam.store(team, std::memory_order_relaxed);
	}
	return team;
}

status_t post_to_port(LooperPort& port, BMessage* message, bigtime_t timeout)
{
	// Ownership has passed already, so a refused message is deleted here and the caller must not
	// touch it after the call.
	if (port.gone.load(std::memory_order_acquire)) {
		delete message;
		return B_BAD_PORT_ID;
	}
	// Only a positive timeout can make the caller wait for room, so the checks for threads that
	// must not wait are skipped for others.
	if (timeout > 0) {
		thread_id self = find_thread(nullptr);
		if (port.thread.load(std::memory_order_relaxed) == self
			|| port.waitingFor.load(std::memory_order_acquire) == self || port.lock.IsLocked())
			return port.queue.AddMessage(message);
	}
	return port.queue.AddMessage(message, timeout);
}

int32 TokenSpace::AddHandler(BHandler* handler)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::shared_mutex> guard(registry.lock);
	int32 token = registry.nextToken++;
	registry.handlers[token] = HandlerEntry{handler, nullptr};
	return token;
}

void TokenSpace::RemoveHandler(int32 token)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::shared_mutex> guard(registry.lock);
	registry.handlers.erase(token);
}

void TokenSpace::SetHandlerLooper(int32 token, BLooper* looper)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::shared_mutex> guard(registry.lock);
	// Uses find, not operator[], so an unknown or removed token is ignored instead of gaining an
	// entry with a null handler.
	auto found = registry.handlers.find(token);
	if (found != registry.handlers.end())
		found->second.looper = looper;
}

// The looper must match exactly: a handler moved to another looper gives null, and a null `looper`
// finds a handler that belongs to none.
BHandler* TokenSpace::HandlerIn(int32 token, const BLooper* looper)
{
	Registry& registry = TheRegistry();
	std::shared_lock<std::shared_mutex> guard(registry.lock);
	auto found = registry.handlers.find(token);
	if (found == registry.handlers.end() || found->second.looper != looper)
		return nullptr;
	return found->second.handler;
}

// On false both outputs are left untouched; on true `*looper` may still be null.
bool TokenSpace::GetHandler(int32 token, BHandler** handler, BLooper** looper)
{
	Registry& registry = TheRegistry();
	std::shared_lock<std::shared_mutex> guard(registry.lock);
	auto found = registry.handlers.find(token);
	if (found == registry.handlers.end())
		return false;
	*handler = found->second.handler;
	*looper = found->second.looper;
	return true;
}

// The port's token and looper are the keys here and again in RemoveLooper, so both must be set
// before this call and stay unchanged until removal.
void TokenSpace::AddLooper(const std::shared_ptr<LooperPort>& port)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::shared_mutex> guard(registry.lock);
	registry.loopersByToken[port->token] = port;
	registry.loopersByAddress[port->looper] = port;
}

void TokenSpace::RemoveLooper(const LooperPort& port)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::shared_mutex> guard(registry.lock);
	registry.loopersByToken.erase(port.token);
	auto found = registry.loopersByAddress.find(port.looper);
	// A newer looper may have been registered at the same address; its entry holds a different
	// port and is kept.
	if (found != registry.loopersByAddress.end() && found->second.get() == &port)
		registry.loopersByAddress.erase(found);
	// This table is keyed by thread, so a looper's entries are found by scanning the values; erase
	// returns the next valid iterator.
	for (auto entry = registry.loopersByThread.begin(); entry != registry.loopersByThread.end();) {
		if (entry->second == port.looper)
			entry = registry.loopersByThread.erase(entry);
		else
			++entry;
	}
}

// The returned reference keeps the port alive after the lock is released, even if the looper is
// removed meanwhile.
std::shared_ptr<LooperPort> TokenSpace::PortFor(int32 looperToken)
{
	Registry& registry = TheRegistry();
	std::shared_lock<std::shared_mutex> guard(registry.lock);
	auto found = registry.loopersByToken.find(looperToken);
	return found == registry.loopersByToken.end() ? nullptr : found->second;
}

std::shared_ptr<LooperPort> TokenSpace::PortOf(const BLooper* looper)
{
	Registry& registry = TheRegistry();
	std::shared_lock<std::shared_mutex> guard(registry.lock);
	auto found = registry.loopersByAddress.find(looper);
	return found == registry.loopersByAddress.end() ? nullptr : found->second;
}

BLooper* TokenSpace::LooperForThread(thread_id thread)
{
	Registry& registry = TheRegistry();
	std::shared_lock<std::shared_mutex> guard(registry.lock);
	auto found = registry.loopersByThread.find(thread);
	return found == registry.loopersByThread.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<LooperPort>> TokenSpace::RunningLoopers()
{
	Registry& registry = TheRegistry();
	std::vector<std::shared_ptr<LooperPort>> running;
	std::shared_lock<std::shared_mutex> guard(registry.lock);
	for (const auto& [token, port] : registry.loopersByToken) {
		if (port->thread.load(std::memory_order_relaxed) >= 0
			&& !port->gone.load(std::memory_order_acquire))
			running.push_back(port);
	}
	// The copied references keep the ports alive, so sorting needs no lock and does not hold up
	// writers. A looper may still end after this point.
	guard.unlock();
	// In the order they were made.
	std::sort(running.begin(), running.end(),
		[](const auto& a, const auto& b) { return a->token < b->token; });
	return running;
}

void TokenSpace::SetLooperThread(const BLooper* looper, thread_id thread)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::shared_mutex> guard(registry.lock);
	// Replaces an older entry for the same thread id.
	registry.loopersByThread[thread] = const_cast<BLooper*>(looper);
}

}  // namespace BPrivate
