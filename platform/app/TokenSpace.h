#pragma once

// The process-wide registry behind handler tokens and messengers (private to
// platform/app).
//
// Every BHandler gets a token that is never reused. Every BLooper also owns a
// LooperPort, shared with whoever is posting to or locking it at the moment:
// the port (its queue and its lock) outlives the looper, so a messenger or a
// stale pointer that reaches it after the looper is gone finds `gone` set
// instead of freed memory.

#include <Locker.h>
#include <MessageQueue.h>

#include <OS.h>

#include <atomic>
#include <memory>
#include <vector>

class BHandler;
class BLooper;
class BMessage;

namespace BPrivate {

struct LooperPort {
	explicit LooperPort(int32 capacity) : queue(capacity), lock("looper lock") {}

	BMessageQueue queue;
	BLocker lock;
	std::atomic<bool> gone{false};
	BLooper* looper = nullptr;
	int32 token = -1;
	std::atomic<thread_id> thread{-1};
	// The thread this looper's thread is waiting for in Quit(), if any.
	std::atomic<thread_id> waitingFor{-1};
};

// Queues a message (ownership passes) on a looper's port, waiting up to
// `timeout` for room. Never waits when the caller is the looper's own thread,
// holds its lock, or is the thread the looper is waiting for (quitting it):
// the looper could not make room while it waits.
status_t post_to_port(LooperPort& port, BMessage* message, bigtime_t timeout);

// Sets where a queued message goes: a handler token, B_PREFERRED_TOKEN for
// the looper's preferred handler.
struct MessageRouting {
	static void Aim(BMessage* message, int32 handlerToken);
	static void SetSender(BMessage* message, team_id team);
	static team_id Sender(const BMessage& message);
};

// Code of the private message that ends a loop; it carries kQuitLoopToken as
// its target so that no posted message can look like it.
constexpr uint32 kQuitLoopCode = '_QLP';
constexpr int32 kQuitLoopToken = -3;
// The private message that wakes a wait_serving_looper (handled by nobody).
constexpr uint32 kServingWakeCode = '_SWK';
constexpr int32 kServingWakeToken = -4;

class TokenSpace {
public:
	static int32 AddHandler(BHandler* handler);
	static void RemoveHandler(int32 token);
	// Records which looper a handler now belongs to (null: none).
	static void SetHandlerLooper(int32 token, BLooper* looper);
	// The handler with this token if it belongs to `looper`, else null.
	static BHandler* HandlerIn(int32 token, const BLooper* looper);
	// The handler and its looper for a token, or false.
	static bool GetHandler(int32 token, BHandler** handler, BLooper** looper);

	static void AddLooper(const std::shared_ptr<LooperPort>& port);
	static void RemoveLooper(const LooperPort& port);
	static std::shared_ptr<LooperPort> PortFor(int32 looperToken);
	static std::shared_ptr<LooperPort> PortOf(const BLooper* looper);
	static BLooper* LooperForThread(thread_id thread);
	// The loopers whose thread has started and that are not gone yet.
	static std::vector<std::shared_ptr<LooperPort>> RunningLoopers();
	static void SetLooperThread(const BLooper* looper, thread_id thread);
};

}  // namespace BPrivate
