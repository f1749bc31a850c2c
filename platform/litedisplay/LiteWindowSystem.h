#pragma once

// What the light display server asks of the window system under it: X11
// (LiteX11.h) or none at all (LiteServerMemory.h: windows that live in the
// server only). Everything here is called on the GUI thread, except
// QueryPointer, which any thread may call.
//
// Geometry given to and reported by a window system is logical (the
// window's content, as DisplayDefs.h describes); the X side converts to
// device pixels with the server's scale.

#include "LiteServer.h"

#include <DisplayDefs.h>

#include <vector>

namespace litedisplay {

class Window;

class WindowSystem {
public:
	virtual ~WindowSystem() = default;

	// The descriptor the GUI thread polls (-1: none) and the handling of
	// what arrived there, never waiting.
	virtual int FileDescriptor() const = 0;
	virtual void Dispatch() = 0;
	virtual void Flush() = 0;
	// Waits until the window system has done what was asked so far, then
	// handles what it answered.
	virtual void RoundTrip() = 0;
	virtual std::vector<display_screen> Screens() = 0;

	virtual void Created(Window* window) = 0;
	virtual void Destroyed(Window* window) = 0;
	// Kind or flags changed; the window is not shown.
	virtual void KindChanged(Window* window) = 0;
	virtual void TitleChanged(Window* window) = 0;
	// The program moved or resized the window or changed its limits.
	virtual void GeometryChanged(Window* window) = 0;
	virtual void Show(Window* window, bool activate) = 0;
	virtual void Hide(Window* window) = 0;
	virtual void Raise(Window* window) = 0;
	virtual void Activate(Window* window) = 0;
	virtual void SetAttention(Window* window, bool attention) = 0;
	// Puts `area` (device pixels) of the window's image on the screen.
	virtual void Draw(Window* window, const PixelArea& area) = 0;
	// The pointer and keyboard grab for a pop-up; false when refused.
	virtual bool Grab(Window* window) = 0;
	virtual void Ungrab() = 0;
	virtual void Beep() = 0;
	// Any thread. False: the server's own record is the answer.
	virtual bool QueryPointer(display_point* screen, uint32_t* buttons, uint32_t* modifiers)
		= 0;
};

}	// namespace litedisplay
