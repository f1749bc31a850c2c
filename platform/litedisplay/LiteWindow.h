#pragma once

// One window of the light display server (GUI thread only; the server's
// window map owns it). It keeps the latest frame its window thread handed
// over, decides when the window appears, holds the pop-up grab, and turns
// the window system's input (or DisplayTesting's) into display_events for
// the window's sink, in the order they happened. What a window does is the
// same whichever window system is under it; the WindowSystem only maps,
// draws and reports.

#include "LiteFrames.h"
#include "LiteServer.h"

#include <DisplayDefs.h>

#include <memory>
#include <string>

namespace litedisplay {

class Window {
public:
	Window(display_window_id id, std::shared_ptr<WindowShared> shared,
		const display_window_description& windowDescription, std::string title);
	~Window();
	Window(const Window&) = delete;
	Window& operator=(const Window&) = delete;

	display_window_id Id() const { return fId; }
	display_window_kind Kind() const { return fKind; }
	uint32_t Flags() const { return fFlags; }
	bool IsPopup() const { return fKind == kDisplayPopupWindow; }
	bool IsModal() const { return fKind == kDisplayModalWindow; }
	bool IsToolTip() const { return fKind == kDisplayToolTipWindow; }
	// Whether it may ever have the keyboard (pop-ups take it by their grab).
	bool TakesFocus() const;
	Window* ParentWindow() const;
	const std::string& Title() const { return fTitle; }
	// Logical; the content's top-left on the screen.
	const WindowGeometry& Geometry() const { return fGeometry; }
	// The limits in force (kNoLimit for none); min = max = size when not resizable.
	int32_t MinWidth() const;
	int32_t MinHeight() const;
	int32_t MaxWidth() const;
	int32_t MaxHeight() const;
	// Mapped on the screen (what the window system shows).
	bool IsVisible() const { return fVisible; }
	bool IsGrabbing() const { return fGrabbing; }
	const Frame& Image() const { return fImage; }
	bool HasFrame() const { return fHasFrame; }

	// The window system's handle (X: the xcb window), 0 for none.
	uint32_t NativeHandle() const { return fNativeHandle; }
	void SetNativeHandle(uint32_t handle) { fNativeHandle = handle; }

	// The program's commands.
	void ApplyKind(display_window_kind kind, uint32_t flags);
	void SetTitleText(const std::string& title);
	void CommandMove(int32_t x, int32_t y);
	void CommandResize(int32_t width, int32_t height);
	void SetLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void CommandShow(bool activate);
	void CommandHide();
	void CommandActivate();
	void CommandAlert();
	void TakeFrame();
	void SetActive(bool active);

	// From the window system (or DisplayTesting), window coordinates.
	// `button` is the one pressed or released (0 for a move); `buttons` the
	// ones held after the event.
	void PointerEvent(uint32_t type, display_point where, display_point screen,
		uint32_t button, uint32_t buttons, uint32_t modifiers);
	void WheelEvent(display_point where, display_point screen, float deltaX, float deltaY,
		uint32_t buttons, uint32_t modifiers);
	// A translated key (LiteX11Keys.h): kDisplayKeyDown, kDisplayKeyUp or
	// kDisplayModifiersChanged.
	void KeyEvent(display_event event);
	void Crossing(bool entered, display_point where, display_point screen);
	void CloseRequest();
	// Where the window system has put the window (logical); what differs
	// from what the window knew is reported as moved or resized.
	void SystemGeometry(const WindowGeometry& geometry);
	// A resize or move made by the user: within the limits, reported.
	void UserResize(int32_t width, int32_t height);
	void UserMove(int32_t x, int32_t y);
	void Exposed(const PixelArea& area);
	// X: a grab asked for before the pop-up was viewable is asked again.
	void RetryGrab();

	static constexpr int32_t kNoLimit = 16777215;

private:
	void _Send(display_event& event);
	bool _ForwardPointer(uint32_t type, display_point screen, uint32_t button,
		uint32_t buttons, uint32_t modifiers);
	void _ReallyShow();
	void _TakeGrab();
	void _ReleaseGrab();
	void _UpdateShared();

	display_window_id fId;
	std::shared_ptr<WindowShared> fShared;
	display_window_kind fKind;
	uint32_t fFlags;
	display_window_id fParent;
	std::string fTitle;
	WindowGeometry fGeometry;
	float fMinWidth = 0, fMaxWidth = 0, fMinHeight = 0, fMaxHeight = 0;
	uint32_t fNativeHandle = 0;
	Frame fImage;
	bool fHasFrame = false;
	bool fShowPending = false;
	bool fWantVisible = false;
	bool fVisible = false;
	bool fGrabbing = false;
	bool fActivateOnShow = true;
	// Click counting.
	int64_t fLastClickTime = 0;
	display_point fLastClickPosition = {0, 0};
	uint32_t fLastClickButton = 0;
	int32_t fClickCount = 0;
	uint32_t fButtons = 0;
	// Guards the first-frame timer against a window that went meanwhile.
	std::shared_ptr<bool> fAlive;
};

}	// namespace litedisplay
