/*
 * Runs the light display's GUI thread and holds the state shared with other threads. Start picks a
 * window system, opens it on a new thread and waits for the outcome; that thread then loops over
 * posted commands, window events, timers and watched descriptors, sleeping in poll() between
 * turns. Other threads hand work over with Post, which wakes the loop through an eventfd, and read
 * the pointer, clipboard, screens and per-window data under separate locks. Windows, timers and
 * watches have no lock and belong to the GUI thread. Stop tears everything down, while an exiting
 * process only ends the loop.
 */
#include "LiteServer.h"

#include "LiteServerMemory.h"
#include "LiteWindow.h"
#include "LiteWindowSystem.h"
#include "LiteX11.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace litedisplay {

namespace {

// Which window system QT_QPA_PLATFORM (the variable every script of ours
// sets) asks for: "offscreen" or "x11", else empty with `reason` set.
std::string ChoosePlatform(std::string* reason)
{
	const char* platform = std::getenv("QT_QPA_PLATFORM");
	std::string name = platform != nullptr ? platform : "";
	// What follows a colon is options for the platform, so "offscreen:size" is taken as
	// "offscreen".
	name = name.substr(0, name.find(':'));
	if (name == "offscreen")
		return "offscreen";
	if (name.empty() || name == "xcb") {
		const char* display = std::getenv("DISPLAY");
		if (display != nullptr && display[0] != '\0')
			return "x11";
		*reason = "no display is available (DISPLAY is not set). Run OwlTalk in a "
			"graphical session, or set QT_QPA_PLATFORM=offscreen to run it without a screen.";
		return "";
	}
	*reason = "the light display shows windows on X11 only (QT_QPA_PLATFORM is \"" + name
		+ "\"; it takes \"xcb\" or \"offscreen\").";
	return "";
}

void ExitHandler()
{
	Server::Get().StopAtExit();
}

}	// namespace


// The smallest area holding both, including pixels that are in neither: {0, 0, 10, 10} and {20, 5,
// 10, 10} give {0, 0, 30, 15}. An empty area is left out, or its position would stretch the
// result.
PixelArea
PixelArea::United(const PixelArea& other) const
{
	if (IsEmpty())
		return other;
	if (other.IsEmpty())
		return *this;
	int32_t left = std::min(x, other.x);
	int32_t top = std::min(y, other.y);
	int32_t right = std::max(x + width, other.x + other.width);
	int32_t bottom = std::max(y + height, other.y + other.height);
	return {left, top, right - left, bottom - top};
}


// {0, 0, 10, 10} and {5, 5, 10, 10} share {5, 5, 5, 5}. Areas that merely touch at an edge share
// nothing and give a default PixelArea.
PixelArea
PixelArea::Intersected(const PixelArea& other) const
{
	int32_t left = std::max(x, other.x);
	int32_t top = std::max(y, other.y);
	int32_t right = std::min(x + width, other.x + other.width);
	int32_t bottom = std::min(y + height, other.y + other.height);
	if (right <= left || bottom <= top)
		return PixelArea();
	return {left, top, right - left, bottom - top};
}


// The whole value has to be a positive, finite number: "1.5" is taken, while "1.5x", "0" and "inf"
// fall back to 1.
float
ScaleFromEnvironment()
{
	const char* factor = std::getenv("QT_SCALE_FACTOR");
	if (factor == nullptr || factor[0] == '\0')
		return 1;
	char* end = nullptr;
	float scale = std::strtof(factor, &end);
	if (end == factor || *end != '\0' || !std::isfinite(scale) || scale <= 0)
		return 1;
	return scale;
}


// Microseconds on the monotonic clock, so setting the system's time neither fires nor delays a
// timer.
int64_t
Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}


Server&
Server::Get()
{
	// Never destroyed: window threads may still call in while static
	// objects go at exit.
	static Server* sServer = new Server;
	return *sServer;
}


Server::Server()
{
	// Non-blocking, so that draining it cannot stall the loop, and closed on exec so that child
	// programs do not inherit it. Start reports a failure here.
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}


// fRunning is tested first because the thread id is written before fRunning becomes true; after
// that it can be read without the lock.
bool
Server::OnGuiThread() const
{
	return fRunning.load() && std::this_thread::get_id() == fGuiThreadId;
}


// Callers that arrive during a start wait for that same start instead of beginning another. A
// failed or stopped server can be started again.
display_status
Server::Start(bool exitOnFailure, std::string* reason)
{
	std::unique_lock<std::mutex> locker(fStartLock);
	if (fState == kRunning)
		return kDisplayOK;
	if (fState == kStopped || fState == kFailed) {
		std::string why;
		std::string platform = ChoosePlatform(&why);
		if (platform.empty()) {
			fState = kFailed;
			fFailure = why;
		} else if (fWakeFd < 0) {
			fState = kFailed;
			fFailure = "no eventfd for the display's thread";
		} else {
			fState = kStarting;
			fQuit = false;
			fThread = std::thread([this, platform] { _Run(platform); });
		}
	}
	// Waiting gives up fStartLock, which _Run needs to publish its outcome.
	fStartChanged.wait(locker, [this] { return fState != kStarting; });
	if (fState == kRunning)
		return kDisplayOK;
	// A thread that failed to open the window system has left _Run. It must be joined before a
	// later Start assigns fThread, since assigning over a joinable thread ends the process.
	if (fThread.joinable())
		fThread.join();
	if (reason != nullptr)
		*reason = fFailure;
	if (exitOnFailure) {
		std::fprintf(stderr, "OwlTalk: cannot open windows: %s\n", fFailure.c_str());
		std::fflush(stderr);
		std::exit(1);
	}
	return kDisplayNoDisplay;
}


// The GUI thread's whole life. The window system is opened without the lock, as that can take a
// while; everything Start's callers rely on is then set under it before the state becomes
// kRunning.
void
Server::_Run(std::string platform)
{
	float scale = ScaleFromEnvironment();
	std::string failure;
	std::unique_ptr<WindowSystem> system;
	if (platform == "offscreen") {
		system = std::make_unique<MemoryWindowSystem>(scale);
	} else {
		system = X11WindowSystem::Open(scale, &failure);
	}
	{
		std::lock_guard<std::mutex> locker(fStartLock);
		if (!system) {
			fState = kFailed;
			fFailure = failure;
			fStartChanged.notify_all();
			return;
		}
		fSystem = std::move(system);
		fInMemory = platform == "offscreen";
		fGuiThreadId = std::this_thread::get_id();
		SetScreens(fSystem->Screens());
		{
			std::lock_guard<std::mutex> commandsLocker(fCommandsLock);
			fAccepting = true;
		}
		fRunning = true;
		fLoopDone = false;
		fState = kRunning;
		// Registered once per process, however often the server is stopped and started again.
		if (!fExitHandlerRegistered) {
			fExitHandlerRegistered = true;
			std::atexit(ExitHandler);
		}
	}
	fStartChanged.notify_all();

	_Loop();

	if (!fExiting.load())
		_TearDown();
	// StopAtExit waits for fLoopDone, so it is set last, after any teardown.
	std::lock_guard<std::mutex> locker(fStartLock);
	fLoopDone = true;
	fStartChanged.notify_all();
}


void
Server::_Loop()
{
	while (!fQuit.load() && !fExiting.load()) {
		if (!_RunCommands())
			break;
		fSystem->Dispatch();
		_RunTimers();
		// Requests made by the commands, events and timers of this turn have to be sent before
		// poll() sleeps, or they would wait for the next wake-up.
		fSystem->Flush();
		if (fQuit.load() || fExiting.load())
			break;
		// Built anew each turn because callbacks may change the watches. The wake descriptor is
		// first, then the window system's if it has one, and the watches start at `firstWatch`.
		std::vector<pollfd> fds = {{fWakeFd, POLLIN, 0}};
		if (fSystem->FileDescriptor() >= 0)
			fds.push_back({fSystem->FileDescriptor(), POLLIN, 0});
		size_t firstWatch = fds.size();
		std::vector<int32_t> watched;
		for (const auto& entry : fWatches) {
			if (entry.second.events != 0) {
				fds.push_back({entry.second.fd, entry.second.events, 0});
				watched.push_back(entry.first);
			}
		}
		int ready = poll(fds.data(), fds.size(), _PollTimeout());
		// An interrupted poll() is no error; nothing is marked ready then and the next turn
		// begins.
		if (ready < 0 && errno != EINTR)
			break;
		if (fds[0].revents & POLLIN) {
			uint64_t value;
			// Resets the eventfd's counter, without which poll() would return at once every time.
			// The commands themselves run at the top of the next turn.
			ssize_t got = read(fWakeFd, &value, sizeof(value));
			(void)got;
		}
		for (size_t i = 0; ready > 0 && i < watched.size(); i++) {
			short revents = fds[firstWatch + i].revents;
			if (revents == 0)
				continue;
			// Looked up again: an earlier callback may have removed it.
			auto found = fWatches.find(watched[i]);
			if (found == fWatches.end())
				continue;
			// Called through a copy, since the callback may remove its own watch and with it the
			// stored function.
			std::function<void(short)> callback = found->second.callback;
			callback(revents);
		}
	}
}


// Runs commands until the queue is empty, including those that the commands post themselves. False
// means the loop is to end, and whatever is still queued is not run.
bool
Server::_RunCommands()
{
	while (!fExiting.load() && !fQuit.load()) {
		std::function<void()> command;
		{
			std::lock_guard<std::mutex> locker(fCommandsLock);
			if (fCommands.empty()) {
				// Cleared under the same lock that found the queue empty. A later Post then writes
				// a new wake-up, so its command cannot be left behind while the loop sleeps.
				fWakePosted = false;
				return true;
			}
			command = std::move(fCommands.front());
			fCommands.pop_front();
		}
		// Run without the lock, so a command may call Post.
		command();
	}
	return false;
}


// The delay is in microseconds and the timer fires once. Nothing wakes the loop here: on the GUI
// thread, the timeout is worked out again before the next sleep.
int32_t
Server::AddTimer(int64_t delay, std::function<void()> action)
{
	int32_t timer = fNextTimer++;
	fTimers[timer] = Timer{Now() + delay, std::move(action)};
	return timer;
}


void
Server::CancelTimer(int32_t timer)
{
	fTimers.erase(timer);
}


void
Server::_RunTimers()
{
	int64_t now = Now();
	// In the order they were set; an action may add or cancel timers.
	std::vector<int32_t> due;
	// The due timers are collected first, so one added by an action waits for the next turn even
	// with no delay, and an action that keeps re-arming itself cannot hold up the loop.
	for (const auto& entry : fTimers) {
		if (entry.second.when <= now)
			due.push_back(entry.first);
	}
	for (int32_t timer : due) {
		auto found = fTimers.find(timer);
		if (found == fTimers.end())
			continue;
		// Taken out of the map before it runs, so the action may cancel its own handle or add
		// timers freely.
		std::function<void()> action = std::move(found->second.action);
		fTimers.erase(found);
		action();
	}
}


int
Server::_PollTimeout()
{
	if (fTimers.empty())
		return -1;
	int64_t earliest = fTimers.begin()->second.when;
	for (const auto& entry : fTimers)
		earliest = std::min(earliest, entry.second.when);
	int64_t wait = earliest - Now();
	if (wait <= 0)
		return 0;
	// Rounded up to whole milliseconds: 1500 microseconds wait 2. Rounding down would wake the
	// loop early and have it spin until the timer is due.
	return static_cast<int>((wait + 999) / 1000);
}


int32_t
Server::WatchDescriptor(int fd, short events, std::function<void(short)> callback)
{
	int32_t watch = fNextWatch++;
	fWatches[watch] = Watch{fd, events, std::move(callback)};
	return watch;
}


// With no events the watch stays registered but is left out of poll() until events are set again.
void
Server::SetWatchEvents(int32_t watch, short events)
{
	auto found = fWatches.find(watch);
	if (found != fWatches.end())
		found->second.events = events;
}


// Forgets the watch; the descriptor itself is not closed here.
void
Server::UnwatchDescriptor(int32_t watch)
{
	fWatches.erase(watch);
}


void
Server::RunPending()
{
	// Everything posted before this command has run (the queue is in
	// order); what the window system answered to it is handled here.
	fSystem->Flush();
	fSystem->RoundTrip();
	fSystem->Flush();
}


// Runs on the GUI thread after its loop. New commands are refused first, then the windows go, and
// the window system last.
void
Server::_TearDown()
{
	{
		std::lock_guard<std::mutex> locker(fCommandsLock);
		fAccepting = false;
		fCommands.clear();
		fWakePosted = false;
	}
	fRunning = false;
	// Windows the program did not destroy go with the server.
	std::map<display_window_id, std::unique_ptr<Window>> left;
	// The map is emptied and the window pointers cleared before the windows are destroyed, so code
	// running during their destruction finds no half-destroyed window through the server.
	left.swap(windows);
	grabbingPopup = nullptr;
	activeWindow = nullptr;
	activeWindowId = 0;
	left.clear();
	fTimers.clear();
	fWatches.clear();
	// GetPointer uses fSystem from other threads under this lock, so it must not be reset without
	// it.
	std::lock_guard<std::mutex> locker(fStartLock);
	fSystem.reset();
}


// Does nothing on the GUI thread, which cannot join itself.
void
Server::Stop()
{
	std::thread thread;
	{
		std::lock_guard<std::mutex> locker(fStartLock);
		if (fState != kRunning || std::this_thread::get_id() == fGuiThreadId)
			return;
		fQuit = true;
		// Taken out under the lock but joined without it, because the end of _Run needs
		// fStartLock; joining while holding it would wait forever.
		thread.swap(fThread);
	}
	uint64_t one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;
	if (thread.joinable())
		thread.join();
	std::lock_guard<std::mutex> locker(fStartLock);
	fState = kStopped;
}


void
Server::StopAtExit()
{
	// The process is exiting and its static objects are going: the GUI
	// thread stops taking work and ends its loop without tearing anything
	// down. Bounded, so a GUI thread stuck in a window system call does not
	// hang the exit.
	std::unique_lock<std::mutex> locker(fStartLock);
	if (fState != kRunning || std::this_thread::get_id() == fGuiThreadId)
		return;
	fExiting = true;
	fRunning = false;
	{
		std::lock_guard<std::mutex> commandsLocker(fCommandsLock);
		fAccepting = false;
	}
	uint64_t one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;
	// The wait releases fStartLock, which the GUI thread needs to report that its loop is done.
	bool done = fStartChanged.wait_for(locker, std::chrono::seconds(2),
		[this] { return fLoopDone; });
	if (fThread.joinable()) {
		if (done)
			fThread.join();
		else
			fThread.detach();
	}
}


// Commands run in the order posted; those posted while the server is not accepting are dropped.
void
Server::Post(std::function<void()> command)
{
	bool wake = false;
	{
		std::lock_guard<std::mutex> locker(fCommandsLock);
		if (!fAccepting)
			return;
		fCommands.push_back(std::move(command));
		// One wake-up serves the whole queue: three posts before the loop drains it write to the
		// eventfd once.
		if (!fWakePosted) {
			fWakePosted = true;
			wake = true;
		}
	}
	if (wake) {
		uint64_t one = 1;
		ssize_t written = write(fWakeFd, &one, sizeof(one));
		(void)written;
	}
}


void
Server::AddShared(display_window_id id, std::shared_ptr<WindowShared> shared)
{
	std::lock_guard<std::mutex> locker(fSharedLock);
	fShared[id] = std::move(shared);
}


// The caller shares ownership, so the data outlives RemoveShared; its `exists` flag tells whether
// the window is still there.
std::shared_ptr<WindowShared>
Server::Shared(display_window_id id)
{
	std::lock_guard<std::mutex> locker(fSharedLock);
	auto found = fShared.find(id);
	return found != fShared.end() ? found->second : nullptr;
}


void
Server::RemoveShared(display_window_id id)
{
	std::shared_ptr<WindowShared> shared;
	{
		std::lock_guard<std::mutex> locker(fSharedLock);
		auto found = fShared.find(id);
		if (found == fShared.end())
			return;
		shared = std::move(found->second);
		fShared.erase(found);
	}
	// Marked only after fSharedLock is released, so the two locks are not held together here.
	std::lock_guard<std::mutex> locker(shared->lock);
	shared->exists = false;
}


void
Server::SetPointer(display_point screen, uint32_t buttons, uint32_t modifiers,
	display_window_id under)
{
	std::lock_guard<std::mutex> locker(fPointerLock);
	fPointer.screenX = screen.x;
	fPointer.screenY = screen.y;
	fPointer.buttons = buttons;
	fPointer.modifiers = modifiers;
	fPointer.window = under;
}


void
Server::SetModifiers(uint32_t modifiers)
{
	std::lock_guard<std::mutex> locker(fPointerLock);
	fPointer.modifiers = modifiers;
}


// Starts from the last position the GUI thread recorded, which stands if the server is not running
// or the query fails. fStartLock is held during the query so that the window system cannot be torn
// down meanwhile.
void
Server::GetPointer(display_pointer* pointer)
{
	{
		std::lock_guard<std::mutex> locker(fPointerLock);
		*pointer = fPointer;
	}
	// X answers where the pointer really is; the window under it is the
	// one the GUI thread last saw it in.
	std::lock_guard<std::mutex> locker(fStartLock);
	if (fState != kRunning || !fSystem)
		return;
	display_point screen;
	uint32_t buttons;
	uint32_t modifiers;
	bool answered = fSystem->QueryPointer(&screen, &buttons, &modifiers);
	if (answered) {
		pointer->screenX = screen.x;
		pointer->screenY = screen.y;
		pointer->buttons = buttons;
		pointer->modifiers = modifiers;
	}
	if (answered && std::this_thread::get_id() != fGuiThreadId) {
		// Waiting for its answer, this thread may have read events from the
		// connection into xcb's queue, where the GUI thread's poll() does not
		// see them: wake it to take them.
		uint64_t one = 1;
		ssize_t written = write(fWakeFd, &one, sizeof(one));
		(void)written;
	}
}


void
Server::SetClipboard(const std::string& text)
{
	std::lock_guard<std::mutex> locker(fClipboardLock);
	fClipboard = text;
}


std::string
Server::Clipboard()
{
	std::lock_guard<std::mutex> locker(fClipboardLock);
	return fClipboard;
}


void
Server::SetScreens(std::vector<display_screen> screens)
{
	std::lock_guard<std::mutex> locker(fScreensLock);
	fScreens.swap(screens);
}


std::vector<display_screen>
Server::Screens()
{
	std::lock_guard<std::mutex> locker(fScreensLock);
	return fScreens;
}


// Null for an id that is gone. The map keeps ownership, so the pointer lasts only as long as the
// window.
Window*
Server::FindWindow(display_window_id id)
{
	auto found = windows.find(id);
	return found != windows.end() ? found->second.get() : nullptr;
}


void
Server::FocusChanged(Window* focus)
{
	// A menu taking the keyboard does not deactivate the window it belongs to.
	if (focus != nullptr && focus->IsPopup())
		return;
	if (focus == nullptr && grabbingPopup != nullptr)
		return;
	if (focus == activeWindow)
		return;
	// The old window hears of its loss before the new one becomes active, so two windows are not
	// told they are active at once.
	if (activeWindow != nullptr)
		activeWindow->SetActive(false);
	activeWindow = focus;
	activeWindowId = focus != nullptr ? focus->Id() : 0;
	if (activeWindow != nullptr)
		activeWindow->SetActive(true);
}


// Finds a visible modal window that keeps `window` from being used, or null. One without a parent
// blocks the other windows, one with a parent blocks just that parent. Of two parentless modal
// windows with ids 3 and 5, window 3 is blocked by 5, while 5 skips 3 and stays usable.
Window*
Server::BlockingModal(Window* window)
{
	for (auto& entry : windows) {
		Window* modal = entry.second.get();
		if (modal == window || !modal->IsModal() || !modal->IsVisible())
			continue;
		// A window is not blocked by a modal window that stays above another.
		Window* parent = modal->ParentWindow();
		if (parent != nullptr && parent != window)
			continue;
		// Pop-ups opened from the modal window stay usable.
		if (window->IsPopup())
			continue;
		// A modal window shown after another one stays usable: the newer
		// one is on top (two alerts at once must not lock each other out).
		if (window->IsModal() && entry.first < window->Id())
			continue;
		return modal;
	}
	return nullptr;
}

}	// namespace litedisplay
