#pragma once

// Test helpers for windows on the display server (the `gui` tests): input
// injected through the display server's own input path, waiting until a
// window has handled and drawn everything queued, and frame capture.
// Call from the test's thread, never from a window's thread. Points are in
// window coordinates; every wait has a deadline.

#include <GraphicsDefs.h>
#include <Rect.h>

#include <DisplayTesting.h>

class BBitmap;
class BWindow;

class WindowTesting {
public:
	static constexpr bigtime_t kDefaultTimeout = 10000000;

	// Returns once the window has handled every message queued for it
	// (including the input injected before), drawn what was invalid, and the
	// display server has taken the frame. B_TIMED_OUT after `timeout`.
	static status_t WaitForIdle(BWindow* window, bigtime_t timeout = kDefaultTimeout);
	// Waits for the display server alone (commands and injected input posted
	// before the call have been handled).
	static status_t SyncDisplay(bigtime_t timeout = kDefaultTimeout);

	static status_t MouseDown(BWindow* window, BPoint where,
		uint32 button = 0x01, uint32 modifiers = 0);
	static status_t MouseUp(BWindow* window, BPoint where,
		uint32 button = 0x01, uint32 modifiers = 0);
	// `buttons`: the buttons held during the move.
	static status_t MouseMove(BWindow* window, BPoint where, uint32 buttons = 0,
		uint32 modifiers = 0);
	// Press and release at `where` (a move there first).
	static status_t Click(BWindow* window, BPoint where, uint32 button = 0x01,
		uint32 modifiers = 0);
	static status_t Wheel(BWindow* window, BPoint where, float deltaX, float deltaY);
	// One key: a character ("a", "ż") or a control byte (B_ENTER as "\n",
	// B_TAB as "\t", B_LEFT_ARROW as "\x1c" ...).
	static status_t TypeKey(BWindow* window, const char* key, uint32 modifiers = 0);
	// Each character of the UTF-8 text as a key.
	static status_t TypeText(BWindow* window, const char* text);
	static status_t InputMethodText(BWindow* window, const char* text);
	static status_t PressCloseBox(BWindow* window);
	// As if the user dragged the window's edge or title (widths as BRect's).
	static status_t UserResize(BWindow* window, float width, float height);
	static status_t UserMove(BWindow* window, BPoint where);

	// The frame the display server shows for the window, as a B_RGB32
	// bitmap at device resolution (the caller owns it), or null.
	static BBitmap* Capture(BWindow* window);
	static status_t SavePNG(BWindow* window, const char* path);
	static status_t GetInfo(BWindow* window, display_window_info* info);
	// A captured pixel (alpha 255).
	static rgb_color PixelAt(const BBitmap* capture, int32 x, int32 y);
};
