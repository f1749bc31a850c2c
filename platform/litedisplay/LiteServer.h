#pragma once

// Inside the light display server: one process-wide object whose GUI thread
// runs a poll() loop over the window system's connection (X11, or nothing
// when windows live in memory) and an eventfd that wakes it for posted
// commands. The GUI thread owns every Window; other threads reach it only
// through Post() and the WindowShared records, whose fields are guarded by
// their own mutex, never held while waiting for anything.

#include "LiteFrames.h"

#include <DisplayDefs.h>
#include <DisplayEventSink.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace litedisplay {

class Window;
class WindowSystem;

// A part of an image in device pixels; empty when width or height is 0.
struct PixelArea {
	int32_t x = 0;
	int32_t y = 0;
	int32_t width = 0;
	int32_t height = 0;

	bool IsEmpty() const { return width <= 0 || height <= 0; }
	PixelArea United(const PixelArea& other) const;
	PixelArea Intersected(const PixelArea& other) const;
};

// A window's place in logical pixels (the content's top-left on the screen).
struct WindowGeometry {
	int32_t x = 0;
	int32_t y = 0;
	int32_t width = 1;
	int32_t height = 1;
};

// What a window thread and the GUI thread share about one window.
struct WindowShared {
	std::mutex lock;
	std::shared_ptr<DisplayEventSink> sink;
	// The server's own image of the window: each PresentFrame copies the
	// changed part of its surface in, the GUI thread copies it out; `dirty`
	// is what the GUI thread has not taken yet.
	Frame frame;
	PixelArea dirty;
	bool updatePosted = false;
	// As the GUI thread last saw it.
	WindowGeometry geometry;
	bool visible = false;
	bool active = false;
	bool exists = true;
	float minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
	int32_t framesShown = 0;
	std::string title;
	bool attention = false;
};

class Server {
public:
	static Server& Get();

	display_status Start(bool exitOnFailure, std::string* reason);
	void Stop();
	bool IsRunning() const { return fRunning.load(); }
	bool OnGuiThread() const;
	// Windows live in memory only (QT_QPA_PLATFORM=offscreen).
	bool InMemory() const { return fInMemory.load(); }

	// Runs `command` on the GUI thread after everything posted before;
	// dropped when the server is not running. Never waits.
	void Post(std::function<void()> command);

	display_window_id NewWindowId() { return fNextWindowId.fetch_add(1); }
	void AddShared(display_window_id id, std::shared_ptr<WindowShared> shared);
	std::shared_ptr<WindowShared> Shared(display_window_id id);
	void RemoveShared(display_window_id id);

	// The pointer as the GUI thread last saw it (any thread).
	void SetPointer(display_point screen, uint32_t buttons, uint32_t modifiers,
		display_window_id under);
	void SetModifiers(uint32_t modifiers);
	void GetPointer(display_pointer* pointer);

	void SetClipboard(const std::string& text);
	std::string Clipboard();

	void SetScreens(std::vector<display_screen> screens);
	std::vector<display_screen> Screens();

	std::atomic<display_window_id> activeWindowId{0};

	// --- GUI thread only -------------------------------------------------
	WindowSystem* System() { return fSystem.get(); }
	std::map<display_window_id, std::unique_ptr<Window>> windows;
	Window* FindWindow(display_window_id id);
	// The shown pop-up that holds the pointer and keyboard grab, if any.
	Window* grabbingPopup = nullptr;
	// The window that has the keyboard (never a pop-up).
	Window* activeWindow = nullptr;
	// The window system (or, in memory, the server itself) gave `focus`
	// the keyboard; null: none of ours has it.
	void FocusChanged(Window* focus);
	// A shown modal window that blocks input to `window`, or null.
	Window* BlockingModal(Window* window);
	// Runs `action` on the GUI thread once `delay` microseconds have
	// passed, unless cancelled first. Returns the timer's handle (> 0).
	int32_t AddTimer(int64_t delay, std::function<void()> action);
	void CancelTimer(int32_t timer);
	// For the other parts of the light display (the session bus's
	// connection): the GUI thread's poll watches `fd` for `events` (poll()'s
	// POLLIN, POLLOUT; 0: not now) and runs `callback` there with what poll
	// reported. Returns the watch's handle (> 0); a callback may change or
	// remove any watch, its own too.
	int32_t WatchDescriptor(int fd, short events, std::function<void(short)> callback);
	void SetWatchEvents(int32_t watch, short events);
	void UnwatchDescriptor(int32_t watch);
	// Handles what the window system answered to the commands run so far
	// (DisplayTesting::Sync).
	void RunPending();

	// At exit: the GUI thread ends its loop without touching anything else.
	void StopAtExit();

private:
	Server();
	void _Run(std::string platform);
	void _Loop();
	bool _RunCommands();
	void _RunTimers();
	int _PollTimeout();
	void _TearDown();

	std::thread fThread;
	std::thread::id fGuiThreadId;
	std::mutex fStartLock;
	std::condition_variable fStartChanged;
	enum { kStopped, kStarting, kRunning, kFailed } fState = kStopped;
	std::string fFailure;
	std::atomic<bool> fRunning{false};
	std::atomic<bool> fInMemory{false};
	std::atomic<bool> fQuit{false};
	std::atomic<bool> fExiting{false};
	std::atomic<display_window_id> fNextWindowId{1};
	bool fExitHandlerRegistered = false;
	bool fLoopDone = false;

	std::unique_ptr<WindowSystem> fSystem;
	int fWakeFd = -1;

	std::mutex fCommandsLock;
	std::deque<std::function<void()>> fCommands;
	bool fWakePosted = false;
	bool fAccepting = false;

	struct Timer {
		int64_t when;
		std::function<void()> action;
	};
	std::map<int32_t, Timer> fTimers;
	int32_t fNextTimer = 1;
	struct Watch {
		int fd;
		short events;
		std::function<void(short)> callback;
	};
	std::map<int32_t, Watch> fWatches;
	int32_t fNextWatch = 1;

	std::mutex fSharedLock;
	std::map<display_window_id, std::shared_ptr<WindowShared>> fShared;

	std::mutex fPointerLock;
	display_pointer fPointer = {};

	std::mutex fClipboardLock;
	std::string fClipboard;

	std::mutex fScreensLock;
	std::vector<display_screen> fScreens;
};

// The scale windows draw at: QT_SCALE_FACTOR when it is a positive number, else 1.
float ScaleFromEnvironment();
// Microseconds on the monotonic clock.
int64_t Now();

}	// namespace litedisplay
