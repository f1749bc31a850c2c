#pragma once

// The frames of the light display's windows, for the parts that show a
// window's picture somewhere else (the status item). The server calls
// NotifyFrame on its GUI thread whenever a window's image changes; listeners
// are called there, under the registry's lock: a listener copies what it
// needs, posts it on and returns, and never calls back into this registry.
//
// Add and Remove may be called from any thread. Once RemoveFrameListener has
// returned the listener is not called again, and a window that goes
// (ForgetWindow) drops its listeners.

#include <DisplayDefs.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace litedisplay {

// A window's whole image at device resolution, row after row, 0xffRRGGBB
// (the surface's RGB32 pixels, opaque).
struct Frame {
	int32_t width = 0;
	int32_t height = 0;
	float scale = 1;
	std::vector<uint32_t> pixels;
};

using FrameListener = std::function<void(const Frame&)>;

// The listener hears every frame from now on, and at once the window's
// latest frame if it has one. Returns a handle (> 0).
int32_t AddFrameListener(display_window_id window, FrameListener listener);
void RemoveFrameListener(int32_t handle);

// For the server: `frame` is the window's new image (kept as its latest).
void NotifyFrame(display_window_id window, const Frame& frame);
// For the server: the window is gone; its listeners and frame are dropped.
void ForgetWindow(display_window_id window);

}	// namespace litedisplay
