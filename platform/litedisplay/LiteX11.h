#pragma once

// The light display on X11, through xcb alone: one connection, polled by the
// GUI thread. Windows are plain X windows of the root's TrueColor visual
// (24 or 32 bits) that the server's image of each window is put on with
// xcb_put_image (in strips; an Expose puts the exposed part again).
//
// Kinds: normal (decorated, _NET_WM_NAME, WM_DELETE_WINDOW), floating and
// modal (transient for their parent, _NET_WM_STATE_ABOVE / _MODAL),
// borderless (_MOTIF_WM_HINTS without decorations), pop-up (override-
// redirect; the pointer and keyboard grabbed while shown, owner events on so
// that our other windows still get theirs and forward them), tooltip
// (override-redirect, WM_HINTS input false, an empty input shape so the
// pointer passes through). Positions are the content's: WM_NORMAL_HINTS ask
// for static gravity, and a reparented window's place is read back from the
// root. Focus comes from FocusIn/FocusOut; activation asks the window
// manager (_NET_ACTIVE_WINDOW) or, with none, sets the input focus itself.

#include "LiteWindowSystem.h"
#include "LiteX11Keys.h"

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace litedisplay {

class X11WindowSystem : public WindowSystem {
public:
	// Connects to $DISPLAY; null with `reason` set when it cannot.
	static std::unique_ptr<X11WindowSystem> Open(float scale, std::string* reason);
	~X11WindowSystem() override;

	int FileDescriptor() const override;
	void Dispatch() override;
	void Flush() override;
	void RoundTrip() override;
	std::vector<display_screen> Screens() override;

	void Created(Window* window) override;
	void Destroyed(Window* window) override;
	void KindChanged(Window* window) override;
	void TitleChanged(Window* window) override;
	void GeometryChanged(Window* window) override;
	void Show(Window* window, bool activate) override;
	void Hide(Window* window) override;
	void Raise(Window* window) override;
	void Activate(Window* window) override;
	void SetAttention(Window* window, bool attention) override;
	void Draw(Window* window, const PixelArea& area) override;
	bool Grab(Window* window) override;
	void Ungrab() override;
	void Beep() override;
	bool QueryPointer(display_point* screen, uint32_t* buttons, uint32_t* modifiers) override;

	enum Atom {
		kWmProtocols, kWmDeleteWindow, kWmName, kUtf8String, kNetWmName, kNetWmState,
		kNetWmStateAbove, kNetWmStateModal, kNetWmStateDemandsAttention, kMotifWmHints,
		kNetWmWindowType, kNetWmWindowTypeNormal, kNetWmWindowTypeDialog,
		kNetWmWindowTypeUtility, kNetWmWindowTypePopupMenu, kNetWmWindowTypeTooltip,
		kNetActiveWindow, kNetWorkarea, kNetCurrentDesktop, kNetSupportingWmCheck,
		kNetWmUserTime, kNetWmPid, kAtomCount
	};

private:
	struct Native {
		Window* window = nullptr;
		bool reparented = false;
	};

	X11WindowSystem() = default;
	void _Handle(xcb_generic_event_t* event);
	xcb_generic_event_t* _Next();
	Window* _WindowFor(xcb_window_t handle);
	bool _Blocked(Window* window);
	void _ApplyProperties(Window* window);
	void _ApplySizeHints(Window* window);
	void _ApplyHints(Window* window, bool urgent);
	void _SetState(Window* window, bool add, xcb_atom_t state);
	void _LoadKeyboard();
	void _ReadScreens();
	void _Pointer(uint32_t type, xcb_window_t handle, int16_t x, int16_t y, int16_t rootX,
		int16_t rootY, uint8_t detail, uint16_t state);
	void _Key(uint32_t type, xcb_window_t handle, uint8_t keycode, uint16_t state,
		bool repeat);
	int32_t _Device(int32_t logical) const;
	float _Logical(int32_t device) const;

	xcb_connection_t* fConnection = nullptr;
	xcb_screen_t* fScreen = nullptr;
	xcb_gcontext_t fContext = 0;
	xcb_atom_t fAtoms[kAtomCount] = {};
	bool fHasShape = false;
	float fScale = 1;
	uint32_t fMaxRequestBytes = 0;
	std::map<xcb_window_t, Native> fNatives;
	KeyboardMap fKeyboard;
	uint32_t fButtons = 0;
	xcb_timestamp_t fLastUserTime = 0;
	xcb_window_t fGrabbed = 0;
	// An event read ahead (to join key repeats and focus moves), handled next.
	xcb_generic_event_t* fReadAhead = nullptr;
	std::vector<display_screen> fScreens;
};

}	// namespace litedisplay
