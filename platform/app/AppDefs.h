#pragma once

// Message codes the platform itself defines. The program's own codes are
// four digits ('0034'); the platform's start with an underscore or are
// spelled out in capitals, so the two never meet.

#include <SupportDefs.h>

enum : uint32 {
	// Application and looper life cycle
	B_QUIT_REQUESTED = '_QRQ',
	B_READY_TO_RUN = '_RTR',
	B_ABOUT_REQUESTED = '_ABR',
	B_APP_ACTIVATED = '_ACT',      // "active" bool
	B_ARGV_RECEIVED = '_ARG',
	B_REFS_RECEIVED = '_RRC',
	B_PULSE = '_PUL',
	B_MESSAGE_NOT_UNDERSTOOD = '_MNU',

	// Input, posted by the display server to a window
	B_MOUSE_DOWN = '_MDN',         // "where" point, "buttons" int32, "modifiers" int32, "clicks" int32, "when" int64
	B_MOUSE_UP = '_MUP',
	B_MOUSE_MOVED = '_MMV',
	B_MOUSE_WHEEL_CHANGED = '_MWC', // "be:wheel_delta_x", "be:wheel_delta_y" float
	B_KEY_DOWN = '_KYD',           // "bytes" string, "key" int32, "modifiers" int32, "raw_char" int32
	B_KEY_UP = '_KYU',
	B_UNMAPPED_KEY_DOWN = '_UKD',
	B_UNMAPPED_KEY_UP = '_UKU',
	B_MODIFIERS_CHANGED = '_MCH',
	B_INPUT_METHOD_EVENT = '_IME',

	// Window and view changes
	B_WINDOW_ACTIVATED = '_WAC',   // "active" bool
	B_WINDOW_MOVED = '_WMV',       // "where" point
	B_WINDOW_RESIZED = '_WRS',     // "width", "height" float
	B_WINDOW_ZOOMED = '_WZM',
	B_MINIMIZE = '_WMN',
	B_ZOOM = '_ZOM',
	B_SCREEN_CHANGED = '_SCH',
	B_WORKSPACE_ACTIVATED = '_WSA',
	B_WORKSPACES_CHANGED = '_WSC',
	B_VIEW_MOVED = '_VMV',
	B_VIEW_RESIZED = '_VRS',

	// Editing commands and data exchange
	B_SIMPLE_DATA = 'DATA',
	B_MIME_DATA = 'MIME',
	B_CUT = 'CCUT',
	B_COPY = 'COPY',
	B_PASTE = 'PSTE',
	B_SELECT_ALL = 'SALL',
	B_UNDO = 'UNDO',
	B_REDO = 'REDO',
	B_CLIPBOARD_CHANGED = 'CLCH',

	// Controls
	B_CONTROL_INVOKED = 'CIVK',
	B_CONTROL_MODIFIED = 'CMOD',
	B_SET_PROPERTY = 'PSET',
	B_GET_PROPERTY = 'PGET',
};
