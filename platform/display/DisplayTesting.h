#pragma once

// The display server's test interface, used by the `gui` tests. Input is
// injected through the same handlers real input takes (the Qt window's event
// handlers on the GUI thread), so what a test sees is what a user gets.
// A press injected while a grabbing popup is open goes to the popup, and one
// aimed at a window blocked by a modal window is dropped, as on a real screen.

#include <DisplayDefs.h>

#include <cstdint>
#include <string>
#include <vector>

// Special keys for InjectKey (the Be control bytes).
enum : uint8_t {
	kDisplayKeyBackspace = 0x08,
	kDisplayKeyTab = 0x09,
	kDisplayKeyEnter = 0x0a,
	kDisplayKeyEscape = 0x1b,
	kDisplayKeyLeftArrow = 0x1c,
	kDisplayKeyRightArrow = 0x1d,
	kDisplayKeyUpArrow = 0x1e,
	kDisplayKeyDownArrow = 0x1f,
	kDisplayKeyHome = 0x01,
	kDisplayKeyEnd = 0x04,
	kDisplayKeyInsert = 0x05,
	kDisplayKeyPageUp = 0x0b,
	kDisplayKeyPageDown = 0x0c,
	kDisplayKeyDelete = 0x7f,
};

// A window's frame as the GUI thread holds it: logical size, device pixels.
struct display_frame {
	int32_t width;          // device pixels
	int32_t height;
	float scale;
	std::vector<uint32_t> pixels;   // 0xffRRGGBB, rows top to bottom

	uint32_t PixelAt(int32_t x, int32_t y) const
	{
		return pixels[static_cast<size_t>(y) * width + x];
	}
};

// What the GUI thread knows about a window.
struct display_window_info {
	bool exists;
	bool visible;
	bool active;
	float x;
	float y;
	float width;
	float height;
	float minWidth;
	float minHeight;
	float maxWidth;
	float maxHeight;
	int32_t framesShown;    // frames taken over so far
	std::string title;
	bool attention;         // asked for the user (RequestAttention), not active since
};

class DisplayTesting {
public:
	// Waits until the GUI thread has handled everything posted to it before
	// this call (window commands, frames, injected input).
	static display_status Sync(int64_t timeout);

	// x, y in window coordinates. Buttons are the buttons down after the
	// event (for a press, including the pressed one; for a release, without
	// it): kDisplayPrimaryButton ...
	static display_status InjectMouseDown(display_window_id window, float x, float y,
		uint32_t button, uint32_t modifiers);
	static display_status InjectMouseUp(display_window_id window, float x, float y,
		uint32_t button, uint32_t modifiers);
	static display_status InjectMouseMove(display_window_id window, float x, float y,
		uint32_t buttons, uint32_t modifiers);
	static display_status InjectWheel(display_window_id window, float x, float y,
		float deltaX, float deltaY);
	// A key press and its release. `text` is the UTF-8 character, or one of
	// the kDisplayKey* bytes as a one-byte string.
	static display_status InjectKey(display_window_id window, const char* text,
		uint32_t modifiers);
	static display_status InjectKeyDown(display_window_id window, const char* text,
		uint32_t modifiers, bool repeat);
	static display_status InjectKeyUp(display_window_id window, const char* text,
		uint32_t modifiers);
	// Text committed by an input method.
	static display_status InjectInputMethodText(display_window_id window,
		const char* text);
	// The close box.
	static display_status InjectCloseRequest(display_window_id window);
	// A resize or move made by the user (through the window system path).
	static display_status InjectUserResize(display_window_id window, float width,
		float height);
	static display_status InjectUserMove(display_window_id window, float x, float y);

	// What the window answers an input method asking where the text caret
	// is (window coordinates); left > right when it takes no text.
	static display_status QueryInputCaret(display_window_id window, display_rect* caret,
		int64_t timeout);

	// The latest frame handed over for the window.
	static display_status CaptureFrame(display_window_id window, display_frame* frame);
	static display_status SaveFramePNG(display_window_id window, const char* path);
	static display_status GetWindowInfo(display_window_id window,
		display_window_info* info);
	// The window that has the keyboard focus, or 0.
	static display_window_id ActiveWindow();

	// Accessibility on the offscreen platform, which has no AT-SPI bridge:
	// turns Qt's accessibility on as a screen reader would, and reads a
	// window's tree through Qt's own interfaces (see DescribeAccessibleTree
	// in DisplayAccessiblePrivate.h for the form); lists show at most
	// `items` items. DoAccessibleAction asks the first node named `name`
	// for `action` ("Press", "Toggle", "ShowMenu", "SetFocus", or
	// "insert:TEXT" at the caret) as a screen reader would.
	static display_status SetAccessibilityActive(bool active, int64_t timeout);
	static display_status DescribeAccessibleTree(display_window_id window, std::string* text,
		int32_t items, int64_t timeout);
	static display_status DoAccessibleAction(display_window_id window, const char* name,
		const char* action, int64_t timeout);
	// What the server announces to a screen reader is recorded instead while
	// `record` is on (one line an event: "focus 'Name:'", "state 'Remember
	// me' [checked]", "text 'Name:' removed='' inserted='Ala'", "name ..."),
	// and handed over by TakeAccessibleEvents, which first waits for the
	// server to have done what was posted to it.
	static display_status RecordAccessibleEvents(bool record, int64_t timeout);
	static display_status TakeAccessibleEvents(std::vector<std::string>* events,
		int64_t timeout);

	// The system clipboard itself, read or set on the GUI thread as another
	// program would (not the server's copy).
	static display_status GetSystemClipboardText(std::string* text, int64_t timeout);
	static display_status SetSystemClipboardText(const char* text, int64_t timeout);
};
