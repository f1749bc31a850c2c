/*
 * Turns the X server's event stream into three records: windows mapped, windows unmapped or
 * destroyed, and timed hashes of the followed window's picture. The waits and Pump take events
 * from _Next and hand them to _Handle, so a wait for one thing also records the others. A damage
 * event goes from _Handle through _Capture to HashNow, and the FirstFrame searches later read the
 * stored frames without asking the server. Callers check IsValid first, because the waits use the
 * connection unchecked.
 */
#include "tests/e2e/owltalk/XScreenWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <poll.h>

namespace {

// A window that goes while it is read back is no reason to end the program.
int IgnoreError(Display*, XErrorEvent*)
{
	return 0;
}

// An X server resets when its last client goes, and the connections being
// made while it does are dropped ("connection reset by peer"). Between two
// tests of a program the watch of the one that ended may be that last
// client, and the next test's watch would then find no display. This
// connection is kept for the whole program, so the server never resets
// between its tests; it is closed with the process.
void KeepDisplayClient()
{
	static Display* sKept = nullptr;
	if (sKept == nullptr)
		sKept = XOpenDisplay(nullptr);
}

}	// namespace


XScreenWatch::XScreenWatch()
{
	// The handler is process-wide and replaces Xlib's default, which exits the program. Errors
	// then show only as failed returns, such as a null image in HashNow.
	XSetErrorHandler(IgnoreError);
	KeepDisplayClient();
	fDisplay = XOpenDisplay(nullptr);
	if (fDisplay == nullptr)
		return;
	fRoot = DefaultRootWindow(fDisplay);
	int errorBase = 0;
	fHasDamage = XDamageQueryExtension(fDisplay, &fDamageEvent, &errorBase);
	int major, minor, eventBase;
	// IsValid reads the one flag, so a server without XTEST counts as unusable just like one
	// without DAMAGE.
	if (!XTestQueryExtension(fDisplay, &eventBase, &errorBase, &major, &minor))
		fHasDamage = false;
	fNetWmName = XInternAtom(fDisplay, "_NET_WM_NAME", False);
	fUtf8String = XInternAtom(fDisplay, "UTF8_STRING", False);
	XSelectInput(fDisplay, fRoot, SubstructureNotifyMask);
	XFlush(fDisplay);
}


XScreenWatch::~XScreenWatch()
{
	if (fDisplay == nullptr)
		return;
	if (fDamage != 0)
		XDamageDestroy(fDisplay, fDamage);
	XCloseDisplay(fDisplay);
}


bool
XScreenWatch::_Next(void* eventBuffer, Clock::time_point deadline)
{
	XEvent* event = static_cast<XEvent*>(eventBuffer);
	// XPending comes before poll: it flushes waiting requests and finds events Xlib has already
	// read, for which the socket would no longer wake poll.
	while (XPending(fDisplay) == 0) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - Clock::now()).count();
		if (left <= 0)
			return false;
		pollfd fd{ConnectionNumber(fDisplay), POLLIN, 0};
		poll(&fd, 1, int(std::min<long>(left, 1000)));
	}
	XNextEvent(fDisplay, event);
	return true;
}


std::string
XScreenWatch::_Title(Window window)
{
	std::string title;
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char* data = nullptr;
	// The length is in 32-bit units, so at most 4096 bytes of the title are read. Windows without
	// this property fall back to the older WM_NAME below.
	if (XGetWindowProperty(fDisplay, window, fNetWmName, 0, 1024, False, fUtf8String, &type,
			&format, &count, &after, &data) == Success && data != nullptr) {
		title.assign(reinterpret_cast<char*>(data), count);
		XFree(data);
		return title;
	}
	char* name = nullptr;
	if (XFetchName(fDisplay, window, &name) && name != nullptr) {
		title = name;
		XFree(name);
	}
	return title;
}


void
XScreenWatch::_Handle(const void* eventBuffer)
{
	const XEvent& event = *static_cast<const XEvent*>(eventBuffer);
	if (event.type == MapNotify)
		fMapped.push_back(event.xmap.window);
	else if (event.type == UnmapNotify)
		fUnmapped.push_back(event.xunmap.window);
	else if (event.type == DestroyNotify)
		fUnmapped.push_back(event.xdestroywindow.window);
	else if (event.type == fDamageEvent + XDamageNotify) {
		const XDamageNotifyEvent& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
		// Events of a damage object that Follow has since replaced may still be queued; they must
		// not add frames for the new window.
		if (damage.damage == fDamage && fDamage != 0) {
			// The damage is emptied before the picture is read. It reports again only after it has
			// been empty, so drawing that happens during the read-back raises a new event instead
			// of being lost.
			XDamageSubtract(fDisplay, fDamage, None, None);
			fLastDamage = Clock::now();
			_Capture();
		}
	}
}


Window
XScreenWatch::WaitForMap(const std::string& title, Clock::time_point deadline)
{
	if (!title.empty()) {
		// Already on screen?
		Window rootReturn, parent;
		Window* children = nullptr;
		unsigned int count = 0;
		if (XQueryTree(fDisplay, fRoot, &rootReturn, &parent, &children, &count)) {
			Window found = 0;
			for (unsigned int i = 0; i < count && found == 0; i++) {
				XWindowAttributes attributes;
				if (XGetWindowAttributes(fDisplay, children[i], &attributes)
					&& attributes.map_state == IsViewable && _Title(children[i]) == title)
					found = children[i];
			}
			if (children != nullptr)
				XFree(children);
			if (found != 0)
				return found;
		}
	}
	// Drops only maps already handled. A window mapped during the scan above still has its event
	// in the queue, so the loop finds it.
	fMapped.clear();
	XEvent event;
	while (true) {
		for (Window window : fMapped) {
			if (title.empty() || _Title(window) == title)
				return window;
		}
		fMapped.clear();
		if (!_Next(&event, deadline))
			return 0;
		_Handle(&event);
	}
}


void
XScreenWatch::ForgetMapped()
{
	// After the round trip every event sent before it is in Xlib's queue.
	XSync(fDisplay, False);
	XEvent event;
	while (XPending(fDisplay) > 0) {
		XNextEvent(fDisplay, &event);
		// Handled rather than thrown away, so that unmaps and damage among these events are still
		// recorded.
		_Handle(&event);
	}
	fMapped.clear();
}


bool
XScreenWatch::WaitForUnmap(Window window, Clock::time_point deadline)
{
	XEvent event;
	// An unmap recorded during an earlier wait satisfies this at once.
	while (std::find(fUnmapped.begin(), fUnmapped.end(), window) == fUnmapped.end()) {
		if (!_Next(&event, deadline))
			return false;
		_Handle(&event);
	}
	// Removes every entry for the window, as its unmap and its destruction each add one.
	fUnmapped.erase(std::remove(fUnmapped.begin(), fUnmapped.end(), window), fUnmapped.end());
	return true;
}


bool
XScreenWatch::Follow(Window window, int top, int bottom)
{
	if (fDamage != 0)
		XDamageDestroy(fDisplay, fDamage);
	fFollowed = window;
	fTop = top;
	fBottom = bottom;
	fFrames.clear();
	fDamage = XDamageCreate(fDisplay, window, XDamageReportNonEmpty);
	XSync(fDisplay, False);
	fLastDamage = Clock::now();
	// What was drawn before the damage was asked for counts from now.
	_Capture();
	return fDamage != 0;
}


void
XScreenWatch::Pump(Clock::time_point deadline)
{
	XEvent event;
	while (_Next(&event, deadline))
		_Handle(&event);
}


bool
XScreenWatch::WaitForQuiet(std::chrono::milliseconds quiet, Clock::time_point deadline)
{
	XEvent event;
	while (true) {
		// Each new damage moves the end of the wait. With quiet 200 ms and a deadline at 1000 ms,
		// last damage at 300 gives true at 500; last damage at 900 would need 1100, so the wait
		// stops at 1000 with false.
		Clock::time_point until = std::min(deadline, fLastDamage + quiet);
		if (Clock::now() >= until)
			return Clock::now() < deadline || fLastDamage + quiet <= deadline;
		if (_Next(&event, until))
			_Handle(&event);
	}
}


uint64_t
XScreenWatch::HashNow()
{
	int x, y, width, height;
	if (fFollowed == 0 || !Geometry(fFollowed, &x, &y, &width, &height))
		return 0;
	// Rows are clamped to the window's present height, since XGetImage fails outside it. With top
	// 10, bottom -1 and height 300, rows 10 to 299 are read. A result of 0 means there was no
	// picture.
	int top = std::clamp(fTop, 0, height);
	int bottom = fBottom < 0 ? height : std::clamp(fBottom, top, height);
	if (bottom <= top || width <= 0)
		return 0;
	XImage* image = XGetImage(fDisplay, fFollowed, 0, top, unsigned(width),
		unsigned(bottom - top), AllPlanes, ZPixmap);
	if (image == nullptr)
		return 0;
	// FNV-1a over the visible pixels.
	uint64_t hash = 1469598103934665603ull;
	for (int row = 0; row < image->height; row++) {
		for (int column = 0; column < image->width; column++) {
			// Only the low 24 bits count, so padding or alpha above the colour cannot change the
			// hash.
			uint64_t pixel = XGetPixel(image, column, row) & 0xffffff;
			hash = (hash ^ pixel) * 1099511628211ull;
		}
	}
	XDestroyImage(image);
	return hash;
}


void
XScreenWatch::_Capture()
{
	// The hash is taken before the clock is read, so a frame's time is never earlier than its
	// picture was on screen.
	uint64_t hash = HashNow();
	fFrames.push_back(Frame{Clock::now(), hash});
}


XScreenWatch::Clock::time_point
XScreenWatch::FirstFrameWith(uint64_t hash, Clock::time_point after) const
{
	// Frames are stored in time order, so the first match is the earliest. With hashes A at 5 ms,
	// B at 9 and A at 12, asking for A from 6 on gives 12, while FirstFrameWithout gives 9.
	for (const Frame& frame : fFrames) {
		if (frame.time >= after && frame.hash == hash)
			return frame.time;
	}
	return Clock::time_point();
}


XScreenWatch::Clock::time_point
XScreenWatch::FirstFrameWithout(uint64_t hash, Clock::time_point after) const
{
	for (const Frame& frame : fFrames) {
		if (frame.time >= after && frame.hash != hash)
			return frame.time;
	}
	return Clock::time_point();
}


bool
XScreenWatch::IsOverrideRedirect(Window window)
{
	XWindowAttributes attributes;
	return XGetWindowAttributes(fDisplay, window, &attributes) && attributes.override_redirect;
}


bool
XScreenWatch::Geometry(Window window, int* x, int* y, int* width, int* height)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(fDisplay, window, &attributes))
		return false;
	Window child;
	// The attributes' own x and y are relative to the parent window; translating the corner to the
	// root gives the screen position at any nesting.
	XTranslateCoordinates(fDisplay, window, fRoot, 0, 0, x, y, &child);
	*width = attributes.width;
	*height = attributes.height;
	return true;
}


void
XScreenWatch::MoveTo(int x, int y)
{
	XTestFakeMotionEvent(fDisplay, -1, x, y, CurrentTime);
	XFlush(fDisplay);
}


void
XScreenWatch::Click(int button)
{
	// The click lands wherever the pointer is, so MoveTo goes first.
	XTestFakeButtonEvent(fDisplay, unsigned(button), True, CurrentTime);
	XTestFakeButtonEvent(fDisplay, unsigned(button), False, CurrentTime);
	XFlush(fDisplay);
}


void
XScreenWatch::Key(const char* keysymName)
{
	// Only the key itself is pressed, with no modifiers: a name that needs Shift gives the key's
	// unshifted symbol.
	KeyCode code = XKeysymToKeycode(fDisplay, XStringToKeysym(keysymName));
	XTestFakeKeyEvent(fDisplay, code, True, CurrentTime);
	XTestFakeKeyEvent(fDisplay, code, False, CurrentTime);
	XFlush(fDisplay);
}
