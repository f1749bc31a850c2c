/*
 * Runs the display server's windows on an X server through xcb. Open connects, checks that the
 * screen can take the frames' pixels, interns the atoms and reads keyboard and screens; after that
 * the methods turn what a Window asks for into X requests, while Dispatch reads X events and
 * _Handle passes them to the Window or to the Server. fNatives links an X window id to its Window
 * from Created to Destroyed, and events for an id not in it are dropped. Geometry is logical on
 * the Window side and in device pixels on the X side, with _Device and _Logical between them.
 * fReadAhead holds the one event that was taken from the queue to look at and still has to be
 * handled.
 */
#include "LiteX11.h"

#include "LiteWindow.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace litedisplay {

namespace {

// The position in this list is the index into fAtoms, so the order must be that of the constants
// (kWmProtocols, kNetWorkarea and so on). A name out of place would silently make later requests
// use the wrong atom.
const char* const kAtomNames[X11WindowSystem::kAtomCount] = {
	"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_NAME", "UTF8_STRING", "_NET_WM_NAME",
	"_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MODAL",
	"_NET_WM_STATE_DEMANDS_ATTENTION", "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE",
	"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
	"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
	"_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA",
	"_NET_CURRENT_DESKTOP", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_USER_TIME", "_NET_WM_PID",
};

// The events a window of ours asks X for. _Handle has a case for the kinds selected here;
// structure notify brings both ConfigureNotify and ReparentNotify.
constexpr uint32_t kWindowEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
	| XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS
	| XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION
	| XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
	| XCB_EVENT_MASK_FOCUS_CHANGE;
// What a window shows before its first frame, and where no frame covers it.
constexpr uint32_t kBackground = 0xd8d8d8;
// No request bigger than this is built (a pop-up is put in a few strips).
constexpr uint32_t kStripBytes = 256 * 1024;

// X numbers the middle button 2 and the right one 3, hence tertiary before secondary. Buttons 4 to
// 7 are the wheel, which _Pointer deals with before it comes here; 0 means a button that is not
// reported.
uint32_t ButtonBit(uint8_t detail)
{
	switch (detail) {
		case 1: return kDisplayPrimaryButton;
		case 2: return kDisplayTertiaryButton;
		case 3: return kDisplaySecondaryButton;
		case 8: return kDisplayBackButton;
		case 9: return kDisplayForwardButton;
		default: return 0;
	}
}

// The top bit of response_type marks an event that a client sent with SendEvent. It is masked off
// so that such events reach the same case; the ConfigureNotify case looks at the bit itself,
// because coordinates mean something else there.
uint8_t EventType(const xcb_generic_event_t* event)
{
	return event->response_type & 0x7f;
}

}	// namespace


// Returns null with *reason set when there is no connection or the screen's pixels do not fit the
// frames. On success the caller owns the system, and the system owns the connection.
std::unique_ptr<X11WindowSystem>
X11WindowSystem::Open(float scale, std::string* reason)
{
	const char* name = std::getenv("DISPLAY");
	int screenNumber = 0;
	xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
	// xcb_connect returns a connection object even when it fails, so the error has to be asked
	// for, and the object still has to be released with xcb_disconnect.
	if (xcb_connection_has_error(connection)) {
		xcb_disconnect(connection);
		*reason = std::string("cannot connect to the X display \"")
			+ (name != nullptr ? name : "") + "\".";
		return nullptr;
	}
	std::unique_ptr<X11WindowSystem> system(new X11WindowSystem);
	// From here on the destructor closes the connection, so the later early return needs no
	// xcb_disconnect of its own.
	system->fConnection = connection;
	system->fScale = scale;
	const xcb_setup_t* setup = xcb_get_setup(connection);
	xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
	// The roots are a list that can only be walked: for a display ending in \".1\" screenNumber is
	// 1 and one step is taken. The rem test keeps the walk inside the list.
	for (int i = 0; i < screenNumber && screens.rem > 0; i++)
		xcb_screen_next(&screens);
	system->fScreen = screens.data;

	// Frames are 0xffRRGGBB words: the screen must take them as they are.
	bool fits = false;
	xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(system->fScreen);
	for (; depths.rem > 0; xcb_depth_next(&depths)) {
		xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data);
		for (; visuals.rem > 0; xcb_visualtype_next(&visuals)) {
			const xcb_visualtype_t* visual = visuals.data;
			// Windows are created with the root's visual and depth, so that visual alone decides.
			// Its masks must be red 0xff0000, green 0xff00 and blue 0xff, the layout of a frame's
			// word, since Draw sends the words without converting them.
			if (visual->visual_id == system->fScreen->root_visual
				&& visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR
				&& visual->red_mask == 0xff0000 && visual->green_mask == 0xff00
				&& visual->blue_mask == 0xff) {
				fits = true;
			}
		}
	}
	xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup);
	bool thirtyTwoBits = false;
	for (; formats.rem > 0; xcb_format_next(&formats)) {
		// The depth says how many bits carry colour, the format how many a pixel takes in an
		// image. Depth 24 may be stored in 24 or 32 bits, and Draw counts on 4 bytes a pixel.
		if (formats.data->depth == system->fScreen->root_depth)
			thirtyTwoBits = formats.data->bits_per_pixel == 32;
	}
	if (!fits || !thirtyTwoBits || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
		*reason = "the X screen is not 24-bit TrueColor with 32-bit pixels.";
		return nullptr;
	}

	// All the requests go out before the first reply is awaited, so the whole list costs about one
	// round trip instead of one for each atom.
	xcb_intern_atom_cookie_t cookies[kAtomCount];
	for (int i = 0; i < kAtomCount; i++) {
		cookies[i] = xcb_intern_atom(connection, 0,
			static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
	}
	for (int i = 0; i < kAtomCount; i++) {
		if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i],
				nullptr)) {
			system->fAtoms[i] = reply->atom;
			std::free(reply);
		}
	}
	// This reply belongs to xcb's extension cache and must not be freed, unlike the replies around
	// it.
	const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
	system->fHasShape = shape != nullptr && shape->present;
	// xcb gives the maximum request length in units of 4 bytes, hence the factor. The smaller of
	// the server's limit and kStripBytes is what Draw cuts its strips by.
	system->fMaxRequestBytes = std::min<uint32_t>(kStripBytes,
		xcb_get_maximum_request_length(connection) * 4);

	xcb_window_t root = system->fScreen->root;
	// Property changes tell of a new work area or desktop, structure changes of a new root size.
	// They are selected before _ReadScreens runs, so a change that comes after the reading is
	// still reported.
	uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
	// One graphics context serves all windows: X lets a context be used with drawables of the same
	// root and depth, and Created gives its windows the root's depth.
	system->fContext = xcb_generate_id(connection);
	xcb_create_gc(connection, system->fContext, root, 0, nullptr);
	system->_LoadKeyboard();
	system->_ReadScreens();
	xcb_flush(connection);
	return system;
}


X11WindowSystem::~X11WindowSystem()
{
	// An event read ahead but never handled is still ours to free.
	std::free(fReadAhead);
	if (fConnection != nullptr)
		xcb_disconnect(fConnection);
}


int
X11WindowSystem::FileDescriptor() const
{
	return xcb_get_file_descriptor(fConnection);
}


int32_t
X11WindowSystem::_Device(int32_t logical) const
{
	return static_cast<int32_t>(std::lround(static_cast<float>(logical) * fScale));
}


// Not rounded, so pointer positions keep their fractions: device 101 at a scale of 2 is 50.5.
// Where whole logical units are needed, the caller rounds.
float
X11WindowSystem::_Logical(int32_t device) const
{
	return static_cast<float>(device) / fScale;
}


// Fetches the keysym table for the server's whole keycode range and hands a copy to fKeyboard,
// which _Key looks keys up in. Run by Open and again when the mapping changes; without a reply the
// table in use stays.
void
X11WindowSystem::_LoadKeyboard()
{
	const xcb_setup_t* setup = xcb_get_setup(fConnection);
	uint8_t first = setup->min_keycode;
	// Both ends of the range count, hence the + 1: keycodes 8 to 255 are 248, which still fits the
	// byte the request has for it.
	uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
	xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(fConnection,
		xcb_get_keyboard_mapping(fConnection, first, count), nullptr);
	if (reply == nullptr)
		return;
	const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
	int length = xcb_get_keyboard_mapping_keysyms_length(reply);
	fKeyboard.Set(first, reply->keysyms_per_keycode,
		std::vector<uint32_t>(keysyms, keysyms + length));
	std::free(reply);
}


// Rebuilds fScreens, which holds a single screen covering the whole root window. It only records;
// the event cases that call it pass the result on to the server with SetScreens.
void
X11WindowSystem::_ReadScreens()
{
	xcb_window_t root = fScreen->root;
	xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(fConnection, root);
	xcb_get_property_cookie_t desktopCookie = xcb_get_property(fConnection, 0, root,
		fAtoms[kNetCurrentDesktop], XCB_ATOM_CARDINAL, 0, 1);
	// The length is in 4-byte units, so 1024 values are asked for: the areas of up to 256 desktops
	// at four values each.
	xcb_get_property_cookie_t areaCookie = xcb_get_property(fConnection, 0, root,
		fAtoms[kNetWorkarea], XCB_ATOM_CARDINAL, 0, 1024);
	// The size in the setup data dates from the connection, so it serves only when the root's
	// geometry cannot be had; the reply gives the size after a change of resolution.
	int32_t width = fScreen->width_in_pixels;
	int32_t height = fScreen->height_in_pixels;
	if (xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(fConnection, geometryCookie,
			nullptr)) {
		width = reply->width;
		height = reply->height;
		std::free(reply);
	}
	uint32_t desktop = 0;
	if (xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection, desktopCookie,
			nullptr)) {
		if (xcb_get_property_value_length(reply) >= 4)
			desktop = *static_cast<uint32_t*>(xcb_get_property_value(reply));
		std::free(reply);
	}
	// The work area (without panels and docks) as the window manager says,
	// within the screen; all of it without one.
	int32_t left = 0, top = 0, right = width, bottom = height;
	if (xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection, areaCookie,
			nullptr)) {
		// A missing property, or one of another type, comes back with no value, so count is 0 and
		// the whole screen stays the work area.
		int count = xcb_get_property_value_length(reply) / 4;
		const uint32_t* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
		if (count >= 4) {
			// Each desktop has four values: x, y, width, height. With two desktops count is 8, and
			// desktop 1 starts at 4 because 1 * 4 + 3 = 7 is below 8. Desktop 2 would need index
			// 11, so the first desktop's area is taken instead.
			size_t at = (static_cast<size_t>(desktop) * 4 + 3 < static_cast<size_t>(count))
				? desktop * 4 : 0;
			left = std::max<int32_t>(0, static_cast<int32_t>(values[at]));
			top = std::max<int32_t>(0, static_cast<int32_t>(values[at + 1]));
			right = std::min<int32_t>(width, left + static_cast<int32_t>(values[at + 2]));
			bottom = std::min<int32_t>(height, top + static_cast<int32_t>(values[at + 3]));
			// An area with nothing left after clipping to the screen is no use for placing
			// windows, so it is replaced by the whole screen.
			if (right <= left || bottom <= top) {
				left = 0;
				top = 0;
				right = width;
				bottom = height;
			}
		}
		std::free(reply);
	}
	display_screen screen = {};
	screen.width = _Logical(width);
	screen.height = _Logical(height);
	screen.availableX = _Logical(left);
	screen.availableY = _Logical(top);
	screen.availableWidth = _Logical(right - left);
	screen.availableHeight = _Logical(bottom - top);
	screen.scale = fScale;
	screen.depth = fScreen->root_depth;
	screen.refreshRate = 60;
	fScreens = {screen};
}


std::vector<display_screen>
X11WindowSystem::Screens()
{
	return fScreens;
}


// Makes the X window, unmapped, and enters it in fNatives. Pop-ups and tool tips are
// override-redirect: the window manager neither places nor frames them.
void
X11WindowSystem::Created(Window* window)
{
	xcb_window_t handle = xcb_generate_id(fConnection);
	const WindowGeometry& geometry = window->Geometry();
	bool overrideRedirect = window->IsPopup() || window->IsToolTip();
	// X reads the values in the order of the mask's bits, lowest first: background,
	// override-redirect, events. A new attribute has to go in at its bit's place, not simply at
	// the end.
	uint32_t values[] = {kBackground, overrideRedirect ? 1u : 0u, kWindowEvents};
	// X refuses a window of width or height 0, so both are kept at 1 or more.
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, handle, fScreen->root,
		static_cast<int16_t>(_Device(geometry.x)), static_cast<int16_t>(_Device(geometry.y)),
		static_cast<uint16_t>(std::max(1, _Device(geometry.width))),
		static_cast<uint16_t>(std::max(1, _Device(geometry.height))), 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, fScreen->root_visual,
		XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
	// The handle must be set before TitleChanged and _ApplyProperties below, which take it from
	// the window.
	window->SetNativeHandle(handle);
	fNatives[handle].window = window;

	xcb_atom_t protocols[] = {fAtoms[kWmDeleteWindow]};
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kWmProtocols],
		XCB_ATOM_ATOM, 32, 1, protocols);
	static const char kClass[] = "owltalk\0OwlTalk";
	// WM_CLASS is two strings, instance and class, each with its own terminating zero. sizeof
	// counts the zero in the middle and the one at the end: 7 + 1 + 7 + 1 = 16 bytes.
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, XCB_ATOM_WM_CLASS,
		XCB_ATOM_STRING, 8, sizeof(kClass), kClass);
	uint32_t pid = static_cast<uint32_t>(getpid());
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kNetWmPid],
		XCB_ATOM_CARDINAL, 32, 1, &pid);
	TitleChanged(window);
	_ApplyProperties(window);
}


// Does nothing for a window without a handle, so a second call is harmless. Events still queued
// for the id find no entry in fNatives afterwards and are dropped.
void
X11WindowSystem::Destroyed(Window* window)
{
	xcb_window_t handle = window->NativeHandle();
	if (handle == 0)
		return;
	// The grab is given up while fGrabbed still names a living window; Ungrab also resets it, so
	// no stale id is left there.
	if (fGrabbed == handle)
		Ungrab();
	xcb_destroy_window(fConnection, handle);
	fNatives.erase(handle);
	window->SetNativeHandle(0);
}


// The window must be unmapped: X looks at override-redirect when a window is mapped, so a change
// on a mapped one would not take effect until the next mapping.
void
X11WindowSystem::KindChanged(Window* window)
{
	if (window->NativeHandle() == 0)
		return;
	uint32_t overrideRedirect = window->IsPopup() || window->IsToolTip() ? 1 : 0;
	xcb_change_window_attributes(fConnection, window->NativeHandle(),
		XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
	_ApplyProperties(window);
}


void
X11WindowSystem::TitleChanged(Window* window)
{
	const std::string& title = window->Title();
	xcb_window_t handle = window->NativeHandle();
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kNetWmName],
		fAtoms[kUtf8String], 8, static_cast<uint32_t>(title.size()), title.data());
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, XCB_ATOM_WM_NAME,
		fAtoms[kUtf8String], 8, static_cast<uint32_t>(title.size()), title.data());
}


// Writes the properties that follow from kind, flags and parent. It runs again after a change of
// kind, so each branch that does not set a property deletes it; otherwise a former dialog, say,
// would keep its parent.
void
X11WindowSystem::_ApplyProperties(Window* window)
{
	xcb_window_t handle = window->NativeHandle();
	xcb_atom_t type = fAtoms[kNetWmWindowTypeNormal];
	switch (window->Kind()) {
		case kDisplayFloatingWindow: type = fAtoms[kNetWmWindowTypeUtility]; break;
		case kDisplayModalWindow: type = fAtoms[kNetWmWindowTypeDialog]; break;
		case kDisplayPopupWindow: type = fAtoms[kNetWmWindowTypePopupMenu]; break;
		case kDisplayToolTipWindow: type = fAtoms[kNetWmWindowTypeTooltip]; break;
		default: break;
	}
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kNetWmWindowType],
		XCB_ATOM_ATOM, 32, 1, &type);

	bool undecorated = window->Kind() == kDisplayBorderlessWindow || window->IsPopup()
		|| window->IsToolTip();
	if (undecorated) {
		// flags: decorations given; decorations: none.
		uint32_t motif[5] = {2, 0, 0, 0, 0};
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kMotifWmHints],
			fAtoms[kMotifWmHints], 32, 5, motif);
	} else {
		xcb_delete_property(fConnection, handle, fAtoms[kMotifWmHints]);
	}

	Window* parent = window->ParentWindow();
	// The parent needs its X window before the child's properties are written, as the property
	// holds the parent's id. Without one the window counts as having no parent.
	bool transient = parent != nullptr && parent->NativeHandle() != 0
		&& (window->IsModal() || window->Kind() == kDisplayFloatingWindow);
	if (transient) {
		xcb_window_t parentHandle = parent->NativeHandle();
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle,
			XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &parentHandle);
	} else {
		xcb_delete_property(fConnection, handle, XCB_ATOM_WM_TRANSIENT_FOR);
	}

	// Set while unmapped; a mapped window's state is changed through the
	// window manager (_SetState).
	std::vector<xcb_atom_t> states;
	if (window->Flags() & kDisplayStaysOnTop)
		states.push_back(fAtoms[kNetWmStateAbove]);
	if (window->IsModal())
		states.push_back(fAtoms[kNetWmStateModal]);
	// Written even when the list is empty, which clears states of an earlier kind. It also drops
	// an attention state that SetAttention appended.
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kNetWmState],
		XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()), states.data());

	_ApplyHints(window, false);
	if (fHasShape) {
		if (window->IsToolTip()) {
			// No input region: the pointer passes through to what is below.
			xcb_shape_rectangles(fConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
				XCB_CLIP_ORDERING_UNSORTED, handle, 0, 0, 0, nullptr);
		} else {
			// A mask of none takes the input region away again, so a window that was a tool tip
			// gets the pointer over its whole area.
			xcb_shape_mask(fConnection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, handle, 0, 0,
				XCB_NONE);
		}
	}
	_ApplySizeHints(window);
}


// Rewrites the whole property, so the urgency lasts until the next call with urgent false;
// _ApplyProperties makes such a call.
void
X11WindowSystem::_ApplyHints(Window* window, bool urgent)
{
	// flags: input, state (and urgency); input: whether it takes the keyboard;
	// initial state: normal.
	uint32_t hints[9] = {};
	hints[0] = 1 | 2 | (urgent ? 256u : 0u);
	hints[1] = window->TakesFocus() ? 1 : 0;
	hints[2] = 1;
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->NativeHandle(),
		XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
}


void
X11WindowSystem::_ApplySizeHints(Window* window)
{
	const WindowGeometry& geometry = window->Geometry();
	// WM_NORMAL_HINTS: position and size given by the program, limits, and
	// static gravity, so that the position is the content's, not the frame's.
	uint32_t hints[18] = {};
	// The bits say which of the 18 fields count: position and size as given by user and by program
	// (1, 2, 4, 8), minimum (16), maximum (32) and gravity (512). The fields for steps, aspect and
	// base size stay 0 and are not marked.
	hints[0] = 1 | 2 | 4 | 8 | 16 | 32 | 512;
	hints[1] = static_cast<uint32_t>(_Device(geometry.x));
	hints[2] = static_cast<uint32_t>(_Device(geometry.y));
	hints[3] = static_cast<uint32_t>(_Device(geometry.width));
	hints[4] = static_cast<uint32_t>(_Device(geometry.height));
	hints[5] = static_cast<uint32_t>(std::max(1, _Device(window->MinWidth())));
	hints[6] = static_cast<uint32_t>(std::max(1, _Device(window->MinHeight())));
	// 32767 is the largest signed 16-bit value and stands for no limit. kNoLimit itself is not
	// scaled, as it lies far beyond any size X can express.
	hints[7] = static_cast<uint32_t>(window->MaxWidth() >= Window::kNoLimit
		? 32767 : _Device(window->MaxWidth()));
	hints[8] = static_cast<uint32_t>(window->MaxHeight() >= Window::kNoLimit
		? 32767 : _Device(window->MaxHeight()));
	hints[17] = 10;	// StaticGravity
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window->NativeHandle(),
		XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}


void
X11WindowSystem::GeometryChanged(Window* window)
{
	if (window->NativeHandle() == 0)
		return;
	// The limits go first, so that a window manager judging the resize below already finds the new
	// ones. In the other order a window that cannot be resized, whose limits equal its size, could
	// be held at the old size.
	_ApplySizeHints(window);
	const WindowGeometry& geometry = window->Geometry();
	uint32_t values[] = {static_cast<uint32_t>(_Device(geometry.x)),
		static_cast<uint32_t>(_Device(geometry.y)),
		static_cast<uint32_t>(std::max(1, _Device(geometry.width))),
		static_cast<uint32_t>(std::max(1, _Device(geometry.height)))};
	xcb_configure_window(fConnection, window->NativeHandle(),
		XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
			| XCB_CONFIG_WINDOW_HEIGHT, values);
}


// The user time must be written before the window is mapped, because the window manager reads it
// when it handles the mapping.
void
X11WindowSystem::Show(Window* window, bool activate)
{
	xcb_window_t handle = window->NativeHandle();
	if (!activate) {
		// A user time of 0: no user asked for it, so the window manager
		// leaves the keyboard where it is.
		uint32_t never = 0;
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kNetWmUserTime],
			XCB_ATOM_CARDINAL, 32, 1, &never);
	} else if (fLastUserTime != 0) {
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, handle, fAtoms[kNetWmUserTime],
			XCB_ATOM_CARDINAL, 32, 1, &fLastUserTime);
	} else {
		// No input has been seen yet, so there is no time to give. A 0 left by an earlier Show
		// without activation would still keep the keyboard away, so the property is removed.
		xcb_delete_property(fConnection, handle, fAtoms[kNetWmUserTime]);
	}
	xcb_map_window(fConnection, handle);
}


void
X11WindowSystem::Hide(Window* window)
{
	xcb_window_t handle = window->NativeHandle();
	xcb_unmap_window(fConnection, handle);
	if (!window->IsPopup() && !window->IsToolTip()) {
		// Withdrawn, as the window manager is to learn (ICCCM 4.1.4).
		xcb_unmap_notify_event_t event = {};
		// The real unmap produces no event when the window was already unmapped, as a minimised
		// one may be. This one, sent to the root, tells the window manager in that case too.
		// Override-redirect windows are not managed and need none.
		event.response_type = XCB_UNMAP_NOTIFY;
		event.event = fScreen->root;
		event.window = handle;
		xcb_send_event(fConnection, 0, fScreen->root,
			XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
			reinterpret_cast<const char*>(&event));
	}
}


void
X11WindowSystem::Raise(Window* window)
{
	uint32_t above = XCB_STACK_MODE_ABOVE;
	xcb_configure_window(fConnection, window->NativeHandle(), XCB_CONFIG_WINDOW_STACK_MODE,
		&above);
}


// Asks the window manager to activate the window, or sets the focus directly when none is running.
// The check waits for a reply each time, so a window manager started or ended meanwhile is
// noticed.
void
X11WindowSystem::Activate(Window* window)
{
	xcb_window_t root = fScreen->root;
	bool manager = false;
	if (xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection,
			xcb_get_property(fConnection, 0, root, fAtoms[kNetSupportingWmCheck],
				XCB_ATOM_WINDOW, 0, 1), nullptr)) {
		manager = xcb_get_property_value_length(reply) >= 4;
		std::free(reply);
	}
	if (!manager) {
		// Nobody manages the focus: take it (the window was just mapped,
		// and without a window manager it is viewable at once).
		xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, window->NativeHandle(),
			XCB_CURRENT_TIME);
		return;
	}
	xcb_client_message_event_t event = {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = window->NativeHandle();
	event.type = fAtoms[kNetActiveWindow];
	event.data.data32[0] = 1;	// from an application
	// The time of the last key or button press lets the window manager judge whether the request
	// follows from what the user did.
	event.data.data32[1] = fLastUserTime;
	xcb_send_event(fConnection, 0, root,
		XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
		reinterpret_cast<const char*>(&event));
}


// Asks the window manager to add or remove one state of a mapped window. Written straight into the
// property, the change would not be noticed, since the window manager owns the property while the
// window is mapped.
void
X11WindowSystem::_SetState(Window* window, bool add, xcb_atom_t state)
{
	xcb_client_message_event_t event = {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = window->NativeHandle();
	event.type = fAtoms[kNetWmState];
	event.data.data32[0] = add ? 1 : 0;
	event.data.data32[1] = state;
	// The source of the request: 1 is an ordinary application. Field 2, for a second state, stays
	// 0.
	event.data.data32[3] = 1;
	xcb_send_event(fConnection, 0, fScreen->root,
		XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
		reinterpret_cast<const char*>(&event));
}


// Marks the window in two ways: the urgency bit of the older hints, and the attention state. The
// state goes through the window manager when the window is mapped, and into the property when it
// is not.
void
X11WindowSystem::SetAttention(Window* window, bool attention)
{
	if (window->NativeHandle() == 0)
		return;
	_ApplyHints(window, attention);
	if (window->IsVisible()) {
		_SetState(window, attention, fAtoms[kNetWmStateDemandsAttention]);
	} else if (attention) {
		// Appended, so that the states _ApplyProperties wrote (above, modal) stay in the list.
		xcb_change_property(fConnection, XCB_PROP_MODE_APPEND, window->NativeHandle(),
			fAtoms[kNetWmState], XCB_ATOM_ATOM, 32, 1, &fAtoms[kNetWmStateDemandsAttention]);
	}
}


// Sends the part of the latest frame that lies within `area`, cut into strips of whole rows that
// fit one request. Pixels outside the frame are not sent.
void
X11WindowSystem::Draw(Window* window, const PixelArea& area)
{
	const Frame& image = window->Image();
	PixelArea drawn = area.Intersected({0, 0, image.width, image.height});
	if (drawn.IsEmpty() || window->NativeHandle() == 0)
		return;
	// The header of a PutImage request is 24 bytes.
	uint32_t rowBytes = static_cast<uint32_t>(drawn.width) * 4;
	// For 1000 pixels a row is 4000 bytes, and with 262144 bytes to a request (262144 - 24) / 4000
	// gives 65 rows: an area of 200 rows goes out as 65, 65, 65 and 5. At least one row is sent
	// each time, or the loop would not advance.
	int32_t rowsPerStrip = static_cast<int32_t>(std::max<uint32_t>(1,
		(fMaxRequestBytes - 24) / rowBytes));
	std::vector<uint32_t> strip;
	for (int32_t top = drawn.y; top < drawn.y + drawn.height; top += rowsPerStrip) {
		int32_t rows = std::min(rowsPerStrip, drawn.y + drawn.height - top);
		const uint32_t* data;
		// Full rows lie one after the other in the image and can be sent from where they are. A
		// narrower area has gaps between its rows, so these are first copied together.
		if (drawn.x == 0 && drawn.width == image.width) {
			data = image.pixels.data() + static_cast<size_t>(top) * image.width;
		} else {
			strip.resize(static_cast<size_t>(rows) * drawn.width);
			for (int32_t row = 0; row < rows; row++) {
				std::memcpy(strip.data() + static_cast<size_t>(row) * drawn.width,
					image.pixels.data() + static_cast<size_t>(top + row) * image.width + drawn.x,
					rowBytes);
			}
			data = strip.data();
		}
		// xcb has copied or written the pixels by the time it returns, so `strip` can be filled
		// again for the next round and the frame may change afterwards.
		xcb_put_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, window->NativeHandle(), fContext,
			static_cast<uint16_t>(drawn.width), static_cast<uint16_t>(rows),
			static_cast<int16_t>(drawn.x), static_cast<int16_t>(top), 0, fScreen->root_depth,
			rowBytes * static_cast<uint32_t>(rows), reinterpret_cast<const uint8_t*>(data));
	}
}


// Takes pointer and keyboard for the pop-up and waits for both answers. X refuses while the window
// is not viewable yet, which is common right after mapping; the Expose case then has the window
// try again.
bool
X11WindowSystem::Grab(Window* window)
{
	xcb_window_t handle = window->NativeHandle();
	// Owner events: our other windows still get the pointer over them (and
	// forward it to the pop-up); everything else comes to the pop-up.
	xcb_grab_pointer_cookie_t pointer = xcb_grab_pointer(fConnection, 1, handle,
		XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
			| XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW
			| XCB_EVENT_MASK_LEAVE_WINDOW,
		XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
	xcb_grab_keyboard_cookie_t keyboard = xcb_grab_keyboard(fConnection, 1, handle,
		XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
	bool grabbed = true;
	if (xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(fConnection, pointer,
			nullptr)) {
		grabbed = reply->status == XCB_GRAB_STATUS_SUCCESS;
		std::free(reply);
	} else {
		grabbed = false;
	}
	if (xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(fConnection, keyboard,
			nullptr)) {
		grabbed = grabbed && reply->status == XCB_GRAB_STATUS_SUCCESS;
		std::free(reply);
	} else {
		grabbed = false;
	}
	// Set only when both grabs succeeded. A Window that believes it is grabbing while this is not
	// its handle is how the Expose case knows to retry.
	fGrabbed = grabbed ? handle : 0;
	return grabbed;
}


void
X11WindowSystem::Ungrab()
{
	xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
	xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
	fGrabbed = 0;
}


void
X11WindowSystem::Beep()
{
	xcb_bell(fConnection, 0);
}


// Runs on any thread, so it keeps to the connection, which xcb locks itself, and to values set
// when the system was opened. It must not touch fButtons or handle events, which belong to the GUI
// thread.
bool
X11WindowSystem::QueryPointer(display_point* screen, uint32_t* buttons, uint32_t* modifiers)
{
	xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(fConnection,
		xcb_query_pointer(fConnection, fScreen->root), nullptr);
	if (reply == nullptr)
		return false;
	*screen = {_Logical(reply->root_x), _Logical(reply->root_y)};
	// X's mask knows buttons 1 to 5, of which 4 and 5 are the wheel, so back and forward are not
	// reported here.
	uint32_t held = 0;
	if (reply->mask & XCB_BUTTON_MASK_1)
		held |= kDisplayPrimaryButton;
	if (reply->mask & XCB_BUTTON_MASK_2)
		held |= kDisplayTertiaryButton;
	if (reply->mask & XCB_BUTTON_MASK_3)
		held |= kDisplaySecondaryButton;
	*buttons = held;
	*modifiers = ModifiersFromX(reply->mask);
	std::free(reply);
	return true;
}


void
X11WindowSystem::Flush()
{
	xcb_flush(fConnection);
}


// X handles a client's requests in order, so the answer to this small one means that the earlier
// ones are done. Events they caused were sent before the answer and are in the queue when Dispatch
// runs.
void
X11WindowSystem::RoundTrip()
{
	std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection),
		nullptr));
	Dispatch();
}


xcb_generic_event_t*
X11WindowSystem::_Next()
{
	// The event read ahead is older than what is still in the queue, so it has to come first.
	if (fReadAhead != nullptr) {
		xcb_generic_event_t* event = fReadAhead;
		fReadAhead = nullptr;
		return event;
	}
	return xcb_poll_for_event(fConnection);
}


// Handles events until none is left, without waiting, and frees each one after _Handle; handlers
// must not keep a pointer to it.
void
X11WindowSystem::Dispatch()
{
	while (xcb_generic_event_t* event = _Next()) {
		_Handle(event);
		std::free(event);
	}
	// _Next returns null both when the queue is empty and when the connection broke, so the two
	// are told apart here. Without a display no window can go on, and the program ends.
	if (xcb_connection_has_error(fConnection)) {
		std::fprintf(stderr, "OwlTalk: the connection to the X display broke\n");
		std::fflush(stderr);
		std::exit(1);
	}
}


// Null for the root, and for a window destroyed while events for it were still queued.
Window*
X11WindowSystem::_WindowFor(xcb_window_t handle)
{
	auto found = fNatives.find(handle);
	return found != fNatives.end() ? found->second.window : nullptr;
}


bool
X11WindowSystem::_Blocked(Window* window)
{
	return Server::Get().BlockingModal(window) != nullptr;
}


// Common path of button and motion events. Wheel notches become WheelEvent, known buttons and
// moves PointerEvent, and input to a window behind a modal one is dropped.
void
X11WindowSystem::_Pointer(uint32_t type, xcb_window_t handle, int16_t x, int16_t y,
	int16_t rootX, int16_t rootY, uint8_t detail, uint16_t state)
{
	Window* window = _WindowFor(handle);
	if (window == nullptr || _Blocked(window))
		return;
	display_point where = {_Logical(x), _Logical(y)};
	display_point screen = {_Logical(rootX), _Logical(rootY)};
	uint32_t modifiers = ModifiersFromX(state);
	if (type != kDisplayMouseMoved && detail >= 4 && detail <= 7) {
		// The wheel: a press a notch (its release says nothing more). Be
		// counts notches positive downwards and to the right.
		if (type == kDisplayMouseDown) {
			float deltaX = detail == 6 ? -1 : detail == 7 ? 1 : 0;
			float deltaY = detail == 4 ? -1 : detail == 5 ? 1 : 0;
			// Each notch is its own event: three notches down are three calls with deltaY 1. The
			// wheel's button numbers never enter fButtons.
			window->WheelEvent(where, screen, deltaX, deltaY, fButtons, modifiers);
		}
		return;
	}
	uint32_t button = type == kDisplayMouseMoved ? 0 : ButtonBit(detail);
	// The state X sends with a button event is the one before it, while PointerEvent wants the
	// buttons held afterwards, so they are counted here. Left pressed, then right, then left
	// released gives primary, primary and secondary, then secondary.
	if (type == kDisplayMouseDown)
		fButtons |= button;
	else if (type == kDisplayMouseUp)
		fButtons &= ~button;
	// A button that ButtonBit does not know, such as 10, is dropped.
	if (type != kDisplayMouseMoved && button == 0)
		return;
	window->PointerEvent(type, where, screen, button, fButtons, modifiers);
}


// Looks the keycode up together with the modifier state, as the same key gives different keysyms
// with Shift. When TranslateKey returns false, nothing is sent.
void
X11WindowSystem::_Key(uint32_t type, xcb_window_t handle, uint8_t keycode, uint16_t state,
	bool repeat)
{
	Window* window = _WindowFor(handle);
	if (window == nullptr || _Blocked(window))
		return;
	uint32_t keysym = fKeyboard.Keysym(keycode, state);
	display_event event;
	if (TranslateKey(keysym, type, ModifiersFromX(state), repeat, &event))
		window->KeyEvent(event);
}


// Handles one event, which stays the caller's to free. fReadAhead is empty on entry, since _Next
// emptied it, so a case may put one event there without losing another.
void
X11WindowSystem::_Handle(xcb_generic_event_t* event)
{
	Server& server = Server::Get();
	switch (EventType(event)) {
		case XCB_EXPOSE: {
			auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
			if (Window* window = _WindowFor(expose->window)) {
				// An Expose means that the window is viewable now, so a grab refused earlier can
				// succeed.
				if (window->IsGrabbing() && fGrabbed != expose->window)
					window->RetryGrab();
				window->Exposed({expose->x, expose->y, expose->width, expose->height});
			}
			break;
		}
		case XCB_CONFIGURE_NOTIFY: {
			auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
			if (configure->window == fScreen->root) {
				_ReadScreens();
				server.SetScreens(fScreens);
				break;
			}
			auto found = fNatives.find(configure->window);
			if (found == fNatives.end() || configure->event != configure->window)
				break;
			int32_t x = configure->x;
			int32_t y = configure->y;
			// A window manager that moves a framed window sends an event of its own with root
			// coordinates. X's real event gives the position within the frame, so only that one is
			// translated below.
			bool synthetic = (event->response_type & 0x80) != 0;
			if (found->second.reparented && !synthetic) {
				// Relative to the window manager's frame: where on the root?
				if (xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
						fConnection, xcb_translate_coordinates(fConnection, configure->window,
							fScreen->root, 0, 0), nullptr)) {
					x = reply->dst_x;
					y = reply->dst_y;
					std::free(reply);
				}
			}
			// Rounding back finds the value we asked for: at a scale of 1.5 a width of 101 was
			// sent as 152, and 152 / 1.5 = 101.33 gives 101. The answer to our own resize is
			// therefore not taken for a change.
			WindowGeometry geometry;
			geometry.x = static_cast<int32_t>(std::lround(_Logical(x)));
			geometry.y = static_cast<int32_t>(std::lround(_Logical(y)));
			geometry.width = std::max(1, static_cast<int32_t>(std::lround(
				_Logical(configure->width))));
			geometry.height = std::max(1, static_cast<int32_t>(std::lround(
				_Logical(configure->height))));
			found->second.window->SystemGeometry(geometry);
			break;
		}
		case XCB_REPARENT_NOTIFY: {
			auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
			auto found = fNatives.find(reparent->window);
			// Remembered for the ConfigureNotify case: a window whose parent is no longer the root
			// sits in a window manager's frame.
			if (found != fNatives.end())
				found->second.reparented = reparent->parent != fScreen->root;
			break;
		}
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE: {
			auto* button = reinterpret_cast<xcb_button_press_event_t*>(event);
			// Kept for Show and Activate, which pass it on as the time of the user's last action.
			fLastUserTime = button->time;
			_Pointer(EventType(event) == XCB_BUTTON_PRESS ? kDisplayMouseDown : kDisplayMouseUp,
				button->event, button->event_x, button->event_y, button->root_x, button->root_y,
				button->detail, button->state);
			break;
		}
		case XCB_MOTION_NOTIFY: {
			auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
			// Only the latest of a run of moves counts.
			xcb_generic_event_t* next = xcb_poll_for_queued_event(fConnection);
			// The older move is dropped and the newer one left for the next turn of Dispatch,
			// which may drop it in turn. Moves of different windows are both delivered, and a
			// button event in between ends the run, so presses keep their place.
			if (next != nullptr && EventType(next) == XCB_MOTION_NOTIFY
				&& reinterpret_cast<xcb_motion_notify_event_t*>(next)->event == motion->event) {
				fReadAhead = next;
				break;
			}
			// Stored before the window is called: should the handler run Dispatch itself, the next
			// event is still taken in its order.
			fReadAhead = next;
			_Pointer(kDisplayMouseMoved, motion->event, motion->event_x, motion->event_y,
				motion->root_x, motion->root_y, 0, motion->state);
			break;
		}
		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY: {
			auto* crossing = reinterpret_cast<xcb_enter_notify_event_t*>(event);
			// Crossings with another mode come from a grab starting or ending, not from the
			// pointer moving. Inferior means that it went to or from a child window and is still
			// inside.
			if (crossing->mode != XCB_NOTIFY_MODE_NORMAL
				|| crossing->detail == XCB_NOTIFY_DETAIL_INFERIOR) {
				break;
			}
			Window* window = _WindowFor(crossing->event);
			if (window == nullptr || _Blocked(window))
				break;
			window->Crossing(EventType(event) == XCB_ENTER_NOTIFY,
				{_Logical(crossing->event_x), _Logical(crossing->event_y)},
				{_Logical(crossing->root_x), _Logical(crossing->root_y)});
			break;
		}
		case XCB_KEY_PRESS: {
			auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
			fLastUserTime = key->time;
			_Key(kDisplayKeyDown, key->event, key->detail, key->state, false);
			break;
		}
		case XCB_KEY_RELEASE: {
			auto* key = reinterpret_cast<xcb_key_release_event_t*>(event);
			// A held key repeats as a release and a press at the same time:
			// that is one repeated press.
			xcb_generic_event_t* next = xcb_poll_for_queued_event(fConnection);
			if (next != nullptr && EventType(next) == XCB_KEY_PRESS) {
				auto* press = reinterpret_cast<xcb_key_press_event_t*>(next);
				// The same key, time and window make it a repeat: only a key down with repeat set
				// is sent, and no key up. The press was taken from the queue here, so it is freed
				// here; otherwise it goes to fReadAhead and is handled as usual.
				if (press->detail == key->detail && press->time == key->time
					&& press->event == key->event) {
					_Key(kDisplayKeyDown, press->event, press->detail, press->state, true);
					std::free(next);
					break;
				}
			}
			fReadAhead = next;
			_Key(kDisplayKeyUp, key->event, key->detail, key->state, false);
			break;
		}
		case XCB_FOCUS_IN:
		case XCB_FOCUS_OUT: {
			auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
			// The grabs of our pop-ups move the focus for a while only.
			if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB
				|| focus->detail == XCB_NOTIFY_DETAIL_POINTER
				|| focus->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
				|| focus->detail == XCB_NOTIFY_DETAIL_NONE) {
				break;
			}
			Window* window = _WindowFor(focus->event);
			if (window == nullptr)
				break;
			if (EventType(event) == XCB_FOCUS_IN) {
				server.FocusChanged(window);
				break;
			}
			// The focus went to a child of this window, so the window still has it.
			if (focus->detail == XCB_NOTIFY_DETAIL_INFERIOR)
				break;
			// Going to another of ours: that one's FocusIn says so.
			xcb_generic_event_t* next = xcb_poll_for_queued_event(fConnection);
			// Kept whether or not it is a FocusIn: it was only looked at and still has to be
			// handled.
			fReadAhead = next;
			if (next != nullptr && EventType(next) == XCB_FOCUS_IN
				&& _WindowFor(reinterpret_cast<xcb_focus_in_event_t*>(next)->event) != nullptr) {
				break;
			}
			// Only the window the server holds as active can lose that; a late FocusOut of another
			// one must not clear the active window.
			if (server.activeWindow == window)
				server.FocusChanged(nullptr);
			break;
		}
		case XCB_CLIENT_MESSAGE: {
			auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
			// The close button of the frame. The window is only asked to close here; nothing is
			// destroyed until Destroyed is called.
			if (message->type == fAtoms[kWmProtocols]
				&& message->data.data32[0] == fAtoms[kWmDeleteWindow]) {
				if (Window* window = _WindowFor(message->window))
					window->CloseRequest();
			}
			break;
		}
		case XCB_MAPPING_NOTIFY: {
			auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
			// The table holds keysyms only, so changes to the modifier or pointer mapping leave it
			// valid.
			if (mapping->request == XCB_MAPPING_KEYBOARD)
				_LoadKeyboard();
			break;
		}
		case XCB_PROPERTY_NOTIFY: {
			auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
			// The work area is stored per desktop, so a switch of desktop may change the usable
			// area even when the list itself stays the same.
			if (property->window == fScreen->root
				&& (property->atom == fAtoms[kNetWorkarea]
					|| property->atom == fAtoms[kNetCurrentDesktop])) {
				_ReadScreens();
				server.SetScreens(fScreens);
			}
			break;
		}
		default:
			// Errors (a window gone before a request about it) and events
			// nobody here asks for.
			break;
	}
}

}	// namespace litedisplay
