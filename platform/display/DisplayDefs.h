#pragma once

// Plain types shared by the display server and its clients. Nothing here
// includes Qt or any other platform folder: the interface kit talks to the
// display server only through these structs and the classes beside them.
//
// Conventions:
// - Coordinates are logical pixels (floats). A window's coordinates start at
//   the top-left pixel of its content, (0, 0); screen coordinates start at
//   the top-left of the main screen.
// - A display_rect is inclusive like a Be rectangle: (0, 0, 9, 9) covers the
//   ten by ten pixels 0..9. A point names the pixel it lies in.
// - Mode, colour space, button, modifier and key values are the Be values, so
//   the interface kit passes them through unchanged.
// - Times are microseconds on the monotonic clock (the kernel's system_time).

#include <cstdint>

typedef int32_t display_window_id;   // > 0 for a window; 0 for none

struct display_color {
	uint8_t red;
	uint8_t green;
	uint8_t blue;
	uint8_t alpha;
};

struct display_point {
	float x;
	float y;
};

struct display_rect {
	float left;
	float top;
	float right;
	float bottom;
};

// Results of display calls.
enum display_status : int32_t {
	kDisplayOK = 0,
	kDisplayError = -1,
	kDisplayNoDisplay = -2,      // no screen to open windows on
	kDisplayBadWindow = -3,      // unknown or destroyed window id
	kDisplayTimedOut = -4,
	kDisplayBadValue = -5,
};

// Drawing modes (same values as drawing_mode).
enum : uint32_t {
	kDisplayOpCopy = 0,
	kDisplayOpOver = 1,
	kDisplayOpErase = 2,
	kDisplayOpInvert = 3,
	kDisplayOpAdd = 4,
	kDisplayOpSubtract = 5,
	kDisplayOpBlend = 6,
	kDisplayOpMin = 7,
	kDisplayOpMax = 8,
	kDisplayOpSelect = 9,
	kDisplayOpAlpha = 10,
};

// Alpha source and function for kDisplayOpAlpha (source_alpha, alpha_function).
enum : uint32_t {
	kDisplayPixelAlpha = 0,
	kDisplayConstantAlpha = 1,
	kDisplayAlphaOverlay = 0,
	kDisplayAlphaComposite = 1,
};

// How one primitive is painted. `pattern` is an 8 x 8 bit pattern, one byte
// a row, most significant bit leftmost: a set bit paints `high`, a clear bit
// `low`. All 0xff is solid high colour (the common case).
struct display_paint {
	display_color high;
	display_color low;
	uint32_t mode;
	uint32_t alphaSource;
	uint32_t alphaFunction;
	float penSize;
	uint8_t pattern[8];
};

// Colour spaces of pixel buffers (same values as color_space). Both are four
// bytes a pixel in blue, green, red, alpha order; RGB32 ignores alpha.
enum : uint32_t {
	kDisplayRGB32 = 0x0008,
	kDisplayRGBA32 = 0x2008,
};

// A pixel buffer owned by the caller (a BBitmap's bits).
struct display_pixels {
	const void* bits;
	int32_t width;
	int32_t height;
	int32_t bytesPerRow;
	uint32_t colorSpace;
};

// Font faces and flags (same values as the BFont constants).
enum : uint16_t {
	kDisplayItalicFace = 0x0001,
	kDisplayUnderscoreFace = 0x0002,
	kDisplayNegativeFace = 0x0004,
	kDisplayOutlinedFace = 0x0008,
	kDisplayStrikeoutFace = 0x0010,
	kDisplayBoldFace = 0x0020,
	kDisplayRegularFace = 0x0040,
	kDisplayCondensedFace = 0x0080,
	kDisplayLightFace = 0x0100,
	kDisplayHeavyFace = 0x0200,
};

enum : uint32_t {
	kDisplayDisableAntialiasing = 0x00000001,
	kDisplayForceAntialiasing = 0x00000002,
};

// A font as the interface kit describes it. Sizes are in points, one point
// being one logical pixel. An empty style means "take it from the face".
struct display_font {
	char family[64];
	char style[64];
	float size;
	float shear;        // 90 is upright
	float rotation;     // degrees, counter-clockwise
	uint16_t face;
	uint32_t flags;
};

struct display_font_height {
	float ascent;
	float descent;
	float leading;
};

// Window kinds and flags for DisplayServer::CreateWindow.
enum display_window_kind : int32_t {
	kDisplayNormalWindow = 0,     // titled, decorated
	kDisplayFloatingWindow = 1,   // a tool window that stays above the others
	kDisplayModalWindow = 2,      // blocks input to the other windows while shown
	kDisplayPopupWindow = 3,      // borderless menu: grabs input while shown
	kDisplayBorderlessWindow = 4, // no decoration, takes focus normally
	kDisplayToolTipWindow = 5,    // a tooltip: borderless, above all, never focused,
	                              // the pointer passes through it
};

enum : uint32_t {
	kDisplayNotResizable = 0x0001,
	kDisplayNotClosable = 0x0002,
	kDisplayNotZoomable = 0x0004,
	kDisplayNotMinimizable = 0x0008,
	kDisplayNotMovable = 0x0010,
	kDisplayStaysOnTop = 0x0020,
	kDisplayAvoidFocus = 0x0040,
	// Popups: a press outside the window hides it and reports
	// kDisplayPopupDismissed instead of a mouse-down.
	kDisplayDismissOnOutsideClick = 0x0100,
	// Never mapped on the screen: the window keeps its frames (for
	// DisplayStatusItem) and counts as shown for the window thread.
	kDisplayOffscreen = 0x0200,
};

// A window to create. x, y: the content's top-left on the screen; width and
// height: content size in pixels. Limits of 0 mean none.
struct display_window_description {
	display_window_kind kind;
	uint32_t flags;
	float x;
	float y;
	float width;
	float height;
	float minWidth;
	float minHeight;
	float maxWidth;
	float maxHeight;
	display_window_id parent;   // modal and floating windows: stay above it
	const char* title;          // UTF-8, copied
};

// Mouse buttons (B_PRIMARY_MOUSE_BUTTON ...).
enum : uint32_t {
	kDisplayPrimaryButton = 0x01,
	kDisplaySecondaryButton = 0x02,
	kDisplayTertiaryButton = 0x04,
	kDisplayBackButton = 0x08,
	kDisplayForwardButton = 0x10,
};

// Modifier bits (B_SHIFT_KEY ...). Control is reported as both control and
// command, so that Ctrl+C is a command-C shortcut.
enum : uint32_t {
	kDisplayShiftKey = 0x00000001,
	kDisplayCommandKey = 0x00000002,
	kDisplayControlKey = 0x00000004,
	kDisplayCapsLock = 0x00000008,
	kDisplayScrollLock = 0x00000010,
	kDisplayNumLock = 0x00000020,
	kDisplayOptionKey = 0x00000040,
	kDisplayMenuKey = 0x00000080,
	kDisplayLeftShiftKey = 0x00000100,
	kDisplayRightShiftKey = 0x00000200,
	kDisplayLeftCommandKey = 0x00000400,
	kDisplayRightCommandKey = 0x00000800,
	kDisplayLeftControlKey = 0x00001000,
	kDisplayRightControlKey = 0x00002000,
	kDisplayLeftOptionKey = 0x00004000,
	kDisplayRightOptionKey = 0x00008000,
};

// Events delivered to a window's DisplayEventSink.
enum display_event_type : uint32_t {
	kDisplayMouseDown = 1,
	kDisplayMouseUp,
	kDisplayMouseMoved,
	kDisplayMouseWheel,
	kDisplayMouseEntered,
	kDisplayMouseExited,
	kDisplayKeyDown,
	kDisplayKeyUp,
	kDisplayModifiersChanged,
	kDisplayWindowMoved,        // x, y: new content top-left on the screen
	kDisplayWindowResized,      // width, height: new content size
	kDisplayWindowActivated,    // active
	kDisplayCloseRequested,     // the close box or the window manager
	kDisplayScaleChanged,       // scale: new device pixel ratio
	kDisplayPopupDismissed,     // a press outside a dismissable popup
};

// One input or window event. Fields not used by a type are zero.
// For keys, `bytes` holds the UTF-8 of the character (or the Be control
// byte of a special key: B_ENTER 0x0a, B_LEFT_ARROW 0x1c ...), `key` the Be
// key code, `rawChar` the character without modifiers.
struct display_event {
	uint32_t type;
	int64_t when;
	float x;
	float y;
	float screenX;
	float screenY;
	uint32_t buttons;
	uint32_t modifiers;
	int32_t clicks;
	float deltaX;
	float deltaY;
	int32_t key;
	int32_t rawChar;
	char bytes[8];
	int32_t byteCount;
	bool repeat;
	bool active;
	float width;
	float height;
	float scale;
};

// Where the pointer is, as the display server last saw it.
struct display_pointer {
	float x;            // relative to the window asked about
	float y;
	float screenX;
	float screenY;
	uint32_t buttons;
	uint32_t modifiers;
	display_window_id window;   // the window under the pointer, or 0
};

struct display_screen {
	float x;
	float y;
	float width;
	float height;
	float availableX;   // without panels and docks
	float availableY;
	float availableWidth;
	float availableHeight;
	float scale;        // device pixels per logical pixel
	int32_t depth;      // bits a pixel
	float refreshRate;
};
