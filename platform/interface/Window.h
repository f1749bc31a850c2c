#pragma once

// BWindow: a looper with a real window on the screen and a tree of views.
// The window's thread (started by the first Show(), or by Run()) handles
// its messages, routes input to its views, and draws them into the window's
// surface, which it hands to the display server as finished frames.
//
// Threads: the creating thread builds the window and its views before the
// first Show(); afterwards everything happens on the window's thread or
// under the window's lock. The window never waits for the display server.
//
// Life: a window deletes itself when it quits (Quit(), or QuitRequested()
// answering true to B_QUIT_REQUESTED, which the close box posts), and
// deletes its views with it. A window that never ran is deleted by Quit()
// at once.
//
// Frames: Frame() is the content area in screen coordinates, inclusive as
// BRect is: BRect(50, 50, 300, 350) is 251 x 301 pixels at (50, 50), and
// Bounds() is (0, 0, 250, 300). Size limits and ResizeTo use those widths
// (right - left).
//
// Keys go to the focus view (B_TAB moves the focus through B_NAVIGABLE
// views; B_ENTER presses the default button when there is one, wherever the
// focus is; B_ESCAPE closes a window with B_CLOSE_ON_ESCAPE; F10 opens the
// key menu bar's first menu, Alt and a letter the menu whose label starts
// with it). Mouse input
// goes to the view under the pointer (see BView). A pointer that rests on
// a view with a tooltip (BView::GetToolTipAt) for kToolTipDelay shows it in
// a tooltip window of this window's (BPrivate::ToolTipWindow); moving off
// the text's part, a press, a key, leaving or hiding the window hide it.

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Messenger.h>
#include <Rect.h>
#include <String.h>

#include <DisplayDefs.h>

#include <atomic>
#include <memory>
#include <vector>

class BButton;
class BMenuBar;
class BMessageRunner;
class BView;
class DisplaySurface;

// Messages the window kit posts to a window for itself.
enum : uint32 {
	_UPDATE_ = '_UPD',              // draw what is invalid
	B_POPUP_DISMISSED = '_PDS',     // a B_DISMISS_ON_OUTSIDE_CLICK pop-up was dismissed
	_WINDOW_SCALE_CHANGED_ = '_WSL',   // "scale" float
	_MOUSE_EXITED_WINDOW_ = '_MXW',
	_WINDOW_SYNC_ = '_WSY',         // tests: "semaphore" int32, released once drawn
	_ACCESSIBLE_ACTION_ = '_AAC',   // a screen reader's request (see WindowAccessible.cpp)
	_TOOL_TIP_DUE_ = '_TTD',        // the pointer has rested long enough: show the tooltip
};

class BWindow : public BLooper {
public:
	// How long the pointer rests on a view before its tooltip shows.
	static constexpr bigtime_t kToolTipDelay = 600000;

	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel,
		uint32 flags, uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	// --- Looper ----------------------------------------------------------
	thread_id Run() override;
	void Quit() override;
	bool QuitRequested() override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// --- Hooks -----------------------------------------------------------
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void MenusBeginning();
	virtual void MenusEnded();
	virtual void Zoom(BPoint origin, float width, float height);
	virtual void Minimize(bool minimize);

	// --- Showing ------------------------------------------------------------
	// Show and Hide nest: a window hidden twice needs two Shows. The first
	// Show starts the window's thread.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	bool IsMinimized() const { return false; }
	// Shows the window (through Show(), so a subclass's placement runs)
	// without taking the keyboard from the window that has it: for a
	// window that opens by itself rather than at the user's request.
	void ShowWithoutActivating();
	void Activate(bool active = true);
	// Marks the window, while it is not the active one, as wanting the
	// user (the window manager's urgency hint) until it is activated.
	void RequestAttention();
	bool IsActive() const { return fActive; }
	bool IsFront() const { return fActive; }

	// --- Geometry --------------------------------------------------------------
	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	// Clamped to the size limits.
	void ResizeTo(float width, float height);
	void ResizeBy(float dWidth, float dHeight);
	void CenterIn(const BRect& rect);
	void CenterOnScreen();
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
		float* maxHeight) const;
	void SetZoomLimits(float maxWidth, float maxHeight);
	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;

	// --- Look ---------------------------------------------------------------------
	void SetTitle(const char* title);
	const char* Title() const { return fTitle.String(); }
	status_t SetType(window_type type);
	window_type Type() const;
	status_t SetLook(window_look look);
	window_look Look() const { return fLook; }
	status_t SetFeel(window_feel feel);
	window_feel Feel() const { return fFeel; }
	status_t SetFlags(uint32 flags);
	uint32 Flags() const { return fFlags; }
	uint32 Workspaces() const { return fWorkspaces; }
	void SetWorkspaces(uint32 workspaces) { fWorkspaces = workspaces; }

	// --- Views ------------------------------------------------------------------------
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	// The deepest visible view containing the point (window coordinates).
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const { return fFocus; }
	BView* LastMouseMovedView() const { return fLastMouseMovedView; }

	// The button that B_ENTER presses. Defined with BButton, which it needs.
	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const { return fDefaultButton; }
	void SetKeyMenuBar(BMenuBar* bar) { fKeyMenuBar = bar; }
	BMenuBar* KeyMenuBar() const { return fKeyMenuBar; }

	// A shortcut posts `message` (the window keeps it) to the window when
	// `key` is typed with B_COMMAND_KEY and `modifiers`.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers);

	// --- Pulses and updates -----------------------------------------------------------------
	// B_PULSE_NEEDED views get Pulse() at this rate (0 stops it). The
	// default is 500 ms. No timer runs while no such view is attached.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const { return fPulseRate; }
	// Draws what is invalid now (on the window's thread).
	void UpdateIfNeeded();
	bool NeedsUpdate() const;
	void DisableUpdates();
	void EnableUpdates();
	void BeginViewTransaction() { DisableUpdates(); }
	void EndViewTransaction() { EnableUpdates(); }
	// Shows what was drawn outside an update now.
	void Flush() const;
	void Sync() const;

	// The display server's id of the window (tests and the kit).
	display_window_id DisplayWindow() const { return fDisplayWindow; }

private:
	friend class BView;
	friend class BButton;
	friend class WindowEventSink;
	friend class WindowTesting;

	struct Shortcut;

	void _Init(BRect frame, const char* title, window_look look, window_feel feel,
		uint32 flags, uint32 workspace);
	display_window_description _Description() const;
	void _ApplyKind();
	BRect _ClampSize(float width, float height) const;
	void _SetSizeLimitsOnDisplay();
	void _Resized(float width, float height, bool tellDisplay);
	void _Moved(BPoint where, bool tellDisplay);

	// Drawing.
	void _Invalidate(BRect windowRect);
	void _UpdateNow();
	bool _EnsureSurface();
	void _DrawTree(BView* view, BRect updateRect);
	bool _PrepareDrawing(BView* view);
	void _AddDirty(BRect windowRect);
	void _PresentIfDirty();
	void _ViewRemoved(BView* view);
	void _ViewGeometryChanged(BView* view);

	// Input.
	void _HandleMouse(BMessage* message);
	void _HandleKey(BMessage* message);
	void _HandleWheel(BMessage* message);
	void _SendMouse(BView* view, BMessage* message, BPoint windowWhere, uint32 transit);
	void _SetFocus(BView* view);
	bool _Navigate(BView* from, bool backwards, bool jump);
	bool _OpenMenuByKey(BMessage* message, const char* bytes, uint32 modifierKeys);
	void _SetDefaultButton(BButton* button, BView* view);
	void _PulseViews(BView* view);
	void _UpdatePulse();
	bool _HasPulseViews(BView* view) const;
	void _ActivateViews(BView* view, bool active);

	// Tooltips: the pointer moved over `view` (or off every view).
	void _ToolTipHover(BView* view, BPoint windowWhere, uint32 buttons);
	void _ShowToolTipNow();
	void _HideToolTip();

	// Accessibility (WindowAccessible.cpp): the tree of the views for a
	// screen reader, handed to the display server after a message that
	// changed what the window shows, and the screen reader's requests.
	void _PublishAccessibleTreeIfNeeded();
	void _PublishAccessibleTree();
	void _AccessibleAction(BMessage* message);

	BString fTitle;
	BRect fFrame;
	window_look fLook;
	window_feel fFeel;
	uint32 fFlags;
	uint32 fWorkspaces;
	float fMinWidth = 0.0f;
	float fMaxWidth = 32768.0f;
	float fMinHeight = 0.0f;
	float fMaxHeight = 32768.0f;
	int32 fShowLevel = 1;     // > 0: hidden
	bool fActive = false;
	// Cleared by ShowWithoutActivating for the Show it makes.
	bool fActivateOnShow = true;
	std::atomic<bool> fRunning{false};

	display_window_id fDisplayWindow = 0;
	std::shared_ptr<class WindowEventSink> fSink;
	std::unique_ptr<DisplaySurface> fSurface;
	float fScale = 1.0f;

	BView* fTopView = nullptr;
	BView* fFocus = nullptr;
	BView* fLastMouseMovedView = nullptr;
	BView* fMouseGrabView = nullptr;
	uint32 fMouseGrabButtons = 0;
	BButton* fDefaultButton = nullptr;
	BView* fDefaultButtonView = nullptr;
	BMenuBar* fKeyMenuBar = nullptr;
	BList fShortcuts;

	// State of the mouse message being handled, for GetMouse.
	bool fInMouseMessage = false;
	BPoint fMouseMessageWhere;     // window coordinates
	uint32 fMouseMessageButtons = 0;

	bigtime_t fPulseRate = 500000;
	BMessageRunner* fPulseRunner = nullptr;

	// The tooltip the pointer rests on (shown, or due when fToolTipRunner
	// fires), where on the screen, and the window it is shown in (made on
	// first use, quit with this window).
	BString fToolTipText;
	BPoint fToolTipScreenWhere;
	BMessageRunner* fToolTipRunner = nullptr;
	BMessenger fToolTipWindow;
	bool fToolTipShown = false;

	BRect fUpdateRect;            // invalid area, window coordinates
	bool fUpdatePosted = false;
	int32 fUpdatesDisabled = 0;
	BRect fDirtyRect;             // drawn but not yet handed over
	BView* fDrawingView = nullptr;   // the view the surface is set up for
	BRect fDrawingClipFrame;
	std::vector<BView*> fMouseTargets;
	bool fInUpdate = false;
	bool fAccessibleDirty = true;
	BRect fUpdatePassRect;
};
