#pragma once

// XScreenWatch: watches what reaches the X screen, from outside the program
// that draws it, for the e2e tests and the benchmarks. It sees top-level
// windows appear (map notifications on the root window), follows one
// window's drawing with the DAMAGE extension and takes an image of the
// window (or of a band of rows) after each damage, so that a benchmark can
// tell when a given picture was first on screen. It also sends real input
// with XTEST.
//
// One object per thread; every wait has a deadline and sleeps in poll() on
// the X connection. The header keeps Xlib's macros away from its users:
// windows are plain X ids.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

class XScreenWatch {
public:
	using Window = unsigned long;
	using Clock = std::chrono::steady_clock;

	struct Frame {
		Clock::time_point time;    // after the image was read back
		uint64_t hash;             // of the watched band's pixels
	};

	XScreenWatch();
	~XScreenWatch();

	XScreenWatch(const XScreenWatch&) = delete;
	XScreenWatch& operator=(const XScreenWatch&) = delete;

	bool IsValid() const { return fDisplay != nullptr && fHasDamage; }

	// The next top-level window mapped whose title is `title` (or any new
	// window when `title` is empty); 0 after the deadline. Windows mapped
	// before the call are found too when `title` is given.
	Window WaitForMap(const std::string& title, Clock::time_point deadline);
	// Takes in everything the X server has sent so far and forgets the
	// windows mapped until now: the next WaitForMap("") finds only windows
	// mapped after this call (its events may still be unread otherwise).
	void ForgetMapped();
	// Waits until `window` is unmapped or destroyed.
	bool WaitForUnmap(Window window, Clock::time_point deadline);

	// Follows `window`'s drawing from now on: after each damage, the rows
	// [top, bottom) of the window (bottom -1: to its end) are read back and
	// hashed into Frames().
	bool Follow(Window window, int top = 0, int bottom = -1);
	// Handles what arrives until the deadline.
	void Pump(Clock::time_point deadline);
	// Handles what arrives until nothing was drawn for `quiet`, or the
	// deadline; true when it went quiet.
	bool WaitForQuiet(std::chrono::milliseconds quiet, Clock::time_point deadline);
	// The band's hash now.
	uint64_t HashNow();
	// The frames seen since Follow (or ClearFrames).
	const std::vector<Frame>& Frames() const { return fFrames; }
	void ClearFrames() { fFrames.clear(); }
	// The first frame at or after `after` whose hash is `hash`; Clock's
	// epoch when none.
	Clock::time_point FirstFrameWith(uint64_t hash,
		Clock::time_point after = Clock::time_point()) const;
	// The first frame at or after `after` whose hash differs from `hash`.
	Clock::time_point FirstFrameWithout(uint64_t hash, Clock::time_point after) const;

	// Whether the window is one the window manager leaves alone (menus and
	// other pop-ups are).
	bool IsOverrideRedirect(Window window);
	// The window's size and its position on the screen.
	bool Geometry(Window window, int* x, int* y, int* width, int* height);

	// Real input through XTEST, flushed at once.
	void MoveTo(int x, int y);
	void Click(int button = 1);
	void Key(const char* keysymName);


private:
	bool _Next(void* event, Clock::time_point deadline);
	void _Handle(const void* event);
	std::string _Title(Window window);
	void _Capture();

	_XDisplay* fDisplay = nullptr;
	Window fRoot = 0;
	bool fHasDamage = false;
	int fDamageEvent = 0;
	unsigned long fNetWmName = 0;
	unsigned long fUtf8String = 0;

	Window fFollowed = 0;
	unsigned long fDamage = 0;
	int fTop = 0;
	int fBottom = -1;
	std::vector<Frame> fFrames;
	Clock::time_point fLastDamage;

	std::vector<Window> fMapped;
	std::vector<Window> fUnmapped;
};
