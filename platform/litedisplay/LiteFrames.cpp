/*
 * Hands each frame reported for a window to the listeners of that window and keeps the latest one
 * for listeners that come later. One registry under one mutex holds both. Listeners run with that
 * mutex held, so they must not call these functions themselves, and a slow one holds up frames of
 * other windows too.
 */
#include "LiteFrames.h"

#include <map>
#include <memory>
#include <mutex>

namespace litedisplay {

namespace {

struct Registry {
	std::mutex lock;
	int32_t nextHandle = 1;
	// handle -> (window, listener)
	std::map<int32_t, std::pair<display_window_id, FrameListener>> listeners;
	std::map<display_window_id, Frame> latest;
};

Registry&
TheRegistry()
{
	// Never destroyed: window threads may still present frames while the
	// program's static objects go.
	static Registry* registry = new Registry();
	return *registry;
}

}	// namespace


int32_t
AddFrameListener(display_window_id window, FrameListener listener)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.lock);
	int32_t handle = registry.nextHandle++;
	auto latest = registry.latest.find(window);
	// Replayed under the same lock as the registration, so no newer frame can slip in between.
	if (latest != registry.latest.end())
		listener(latest->second);
	registry.listeners.emplace(handle, std::make_pair(window, std::move(listener)));
	return handle;
}


void
RemoveFrameListener(int32_t handle)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.lock);
	registry.listeners.erase(handle);
}


void
NotifyFrame(display_window_id window, const Frame& frame)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.lock);
	for (auto& entry : registry.listeners) {
		if (entry.second.first == window)
			entry.second.second(frame);
	}
	registry.latest[window] = frame;
}


void
ForgetWindow(display_window_id window)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.lock);
	// Listeners go along with the frame; removing one of their handles afterwards simply finds
	// nothing.
	registry.latest.erase(window);
	for (auto entry = registry.listeners.begin(); entry != registry.listeners.end();) {
		if (entry->second.first == window)
			entry = registry.listeners.erase(entry);
		else
			++entry;
	}
}

}	// namespace litedisplay
