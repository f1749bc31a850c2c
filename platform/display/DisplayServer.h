#pragma once

// The display server: real windows on the screen, input, screen geometry and
// the clipboard. Qt's GUI event loop runs on a thread of its own, started by
// the first call that needs it (Start). Every call here may be made from any
// thread and none of them waits for the GUI thread: window commands are
// posted to it and take effect in the order they were made. The server never
// waits for a window thread either.
//
// Windows draw into a DisplaySurface on their own thread and hand finished
// frames over with PresentFrame; the server shows the latest one.
//
// Platform: QT_QPA_PLATFORM decides (offscreen for headless runs, xcb for X).
// With neither a DISPLAY nor an offscreen request, Start writes why to
// standard error and exits the program with status 1.

#include <DisplayDefs.h>

struct display_accessible_tree;

#include <memory>
#include <string>

class DisplayEventSink;
class DisplaySurface;

class DisplayServer {
public:
	// Starts the GUI thread once and waits until Qt is ready. Later calls
	// return at once. Exits the program when there is no display.
	static display_status Start();
	// Like Start, but returns kDisplayNoDisplay instead of exiting; `reason`
	// (may be null) gets the explanation.
	static display_status TryStart(std::string* reason);
	static bool IsRunning();
	// Stops the GUI thread (also done at exit). Windows must be gone.
	static void Stop();

	// The scale new windows start with (device pixels per logical pixel).
	static float DefaultScale();
	// Whether a window's position is its own to choose (X, offscreen);
	// under Wayland the compositor places top-level windows, and moving one
	// changes nothing on the screen (pop-ups are placed by their parent).
	static bool PlacesWindows();

	// Windows. CreateWindow returns the new window's id at once; the window
	// appears when ShowWindow is called and a first frame has arrived.
	static display_window_id CreateWindow(const display_window_description& windowDescription,
		std::shared_ptr<DisplayEventSink> sink);
	static void DestroyWindow(display_window_id window);
	static void SetTitle(display_window_id window, const char* title);
	static void MoveWindow(display_window_id window, float x, float y);
	static void ResizeWindow(display_window_id window, float width, float height);
	// 0 means no limit.
	static void SetSizeLimits(display_window_id window, float minWidth,
		float maxWidth, float minHeight, float maxHeight);
	static void SetKind(display_window_id window, display_window_kind kind,
		uint32_t flags);
	// `activate` false: shown without taking the keyboard from the window
	// that has it (a window that opens by itself, not at the user's
	// request). The window manager decides where it stacks.
	static void ShowWindow(display_window_id window, bool activate = true);
	static void HideWindow(display_window_id window);
	static void ActivateWindow(display_window_id window);
	// Marks a window that is not active as wanting the user (the urgency
	// hint, _NET_WM_STATE_DEMANDS_ATTENTION on X) until it is activated.
	// Nothing for the active window.
	static void RequestAttention(display_window_id window);

	// Hands the surface's current contents over as the window's frame: the
	// part inside `dirty` is copied into the server's own image of the
	// window (all of it on the first frame and after a change of size).
	// `dirty` (may be null: all) is the part that changed, in window
	// coordinates.
	static void PresentFrame(display_window_id window, DisplaySurface& surface,
		const display_rect* dirty);

	// Where input-method windows should appear (the text caret), in window
	// coordinates. A rect with left > right means "no text input here".
	static void SetCaretRect(display_window_id window, const display_rect& caret);

	// What a screen reader is told about the window from now on (see
	// DisplayAccessible.h). Trees handed over faster than the server takes
	// them are merged: only the latest counts.
	static void SetAccessibleTree(display_window_id window,
		std::shared_ptr<const display_accessible_tree> tree);
	// Whether a screen reader (an AT-SPI client) is listening; while it is
	// not, windows need not describe themselves.
	static bool AccessibilityActive();

	// Pointer position relative to `window` (0: screen only) and buttons.
	static display_status GetPointer(display_window_id window, display_pointer* pointer);
	static uint32_t Modifiers();

	// Screens: index 0 is the main screen.
	static int32_t CountScreens();
	static display_status GetScreen(int32_t index, display_screen* screen);

	// Clipboard text (UTF-8). Set posts the change; Get returns the server's
	// copy, kept current from the system clipboard, without waiting.
	static void SetClipboardText(const char* text, int32_t length);
	static display_status GetClipboardText(std::string* text);

	static void Beep();

	// Microseconds on the same clock as the kernel's system_time.
	static int64_t Now();
};
