/*
 * Runs a window on its own looper thread: display server events are posted as messages to its
 * queue, and DispatchMessage turns them into view hooks, geometry changes and redraws. The state
 * they share, such as the focus, the mouse grab and the update rectangle, has no lock of its own
 * here, so it relies on the looper's thread and lock. _Invalidate gathers an area and posts an
 * update; that update draws the view tree into fSurface, and _PresentIfDirty then hands the
 * changed pixels to the display server. Frames hold Be sizes (right - left) while the display
 * server takes pixel counts, so sizes crossing between them change by one. The ids of window
 * threads are also recorded, so that the process can wait for them at exit.
 */
#include <Window.h>

#include <AppDefs.h>
#include <Application.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <MessageQueue.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <Region.h>
#include <View.h>

#include "ToolTipWindow.h"

#include <DisplayEventSink.h>
#include <DisplayServer.h>
#include <DisplaySurface.h>
#include <OS.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

// Turns the display server's events into messages for the window's queue.
// Runs on the display server's thread: it only posts, never waits (the
// queue takes the message even when it is over its capacity). Consecutive
// pointer moves are merged in the queue.
class WindowEventSink : public DisplayEventSink {
public:
	explicit WindowEventSink(BMessenger messenger) : fMessenger(messenger) {}

	// Flattens the action into named fields and posts it, so that _AccessibleAction runs on the
	// window's thread rather than on the display server's.
	void AccessibleActionArrived(display_window_id,
		const display_accessible_action& action) override
	{
		BMessage message(_ACCESSIBLE_ACTION_);
		message.AddInt32("request", static_cast<int32>(action.request));
		message.AddInt64("key", static_cast<int64>(action.key));
		message.AddInt32("item", action.item);
		message.AddInt32("start", action.start);
		message.AddInt32("end", action.end);
		message.AddString("text", action.text.c_str());
		message.AddDouble("value", action.value);
		fMessenger.SendMessageNoWait(&message);
	}

	// Builds one message per event, with the field names the handlers in DispatchMessage look up.
	// Event types that the switch does not list post nothing.
	void EventArrived(display_window_id, const display_event& event) override
	{
		BMessage message;
		message.AddInt64("when", event.when);
		BPoint where(event.x, event.y);
		BPoint screenWhere(event.screenX, event.screenY);
		switch (event.type) {
			case kDisplayMouseDown:
			case kDisplayMouseUp:
			case kDisplayMouseMoved:
			// Entering the window is sent as a plain move: _HandleMouse works out by itself, from
			// fLastMouseMovedView, which view was entered.
			case kDisplayMouseEntered:
				message.what = event.type == kDisplayMouseDown ? B_MOUSE_DOWN
					: event.type == kDisplayMouseUp ? B_MOUSE_UP : B_MOUSE_MOVED;
				message.AddPoint("where", where);
				// Keeps the window coordinates for good: _SendMouse later overwrites "where" with
				// the receiving view's coordinates, so the handlers look for this field first.
				message.AddPoint("be:window_where", where);
				message.AddPoint("screen_where", screenWhere);
				message.AddInt32("buttons", static_cast<int32>(event.buttons));
				message.AddInt32("modifiers", static_cast<int32>(event.modifiers));
				if (event.type == kDisplayMouseDown)
					message.AddInt32("clicks", event.clicks);
				break;
			case kDisplayMouseExited:
				// Carries no position; the window asks the display server for the pointer when it
				// handles the message.
				message.what = _MOUSE_EXITED_WINDOW_;
				break;
			case kDisplayMouseWheel:
				message.what = B_MOUSE_WHEEL_CHANGED;
				message.AddFloat("be:wheel_delta_x", event.deltaX);
				message.AddFloat("be:wheel_delta_y", event.deltaY);
				message.AddPoint("be:window_where", where);
				message.AddInt32("modifiers", static_cast<int32>(event.modifiers));
				break;
			case kDisplayKeyDown:
			case kDisplayKeyUp:
				message.what = event.type == kDisplayKeyDown ? B_KEY_DOWN : B_KEY_UP;
				message.AddString("bytes", event.bytes);
				// The same bytes once more, as one "byte" item each. Unlike the string in "bytes",
				// these items also keep a zero byte.
				for (int32 i = 0; i < event.byteCount; i++)
					message.AddInt8("byte", static_cast<int8>(event.bytes[i]));
				message.AddInt32("key", event.key);
				message.AddInt32("raw_char", event.rawChar);
				message.AddInt32("modifiers", static_cast<int32>(event.modifiers));
				// The field is there only for repeats, so its absence means a first press.
				if (event.repeat)
					message.AddInt32("be:key_repeat", 1);
				break;
			case kDisplayModifiersChanged:
				message.what = B_MODIFIERS_CHANGED;
				message.AddInt32("modifiers", static_cast<int32>(event.modifiers));
				break;
			case kDisplayWindowMoved:
				message.what = B_WINDOW_MOVED;
				message.AddPoint("where", where);
				break;
			case kDisplayWindowResized:
				// Be widths: right - left.
				message.what = B_WINDOW_RESIZED;
				// 400 pixels become a width of 399, the form in which DispatchMessage compares it
				// with fFrame.Width().
				message.AddFloat("width", event.width - 1);
				message.AddFloat("height", event.height - 1);
				break;
			case kDisplayWindowActivated:
				message.what = B_WINDOW_ACTIVATED;
				message.AddBool("active", event.active);
				break;
			case kDisplayCloseRequested:
				message.what = B_QUIT_REQUESTED;
				break;
			case kDisplayScaleChanged:
				message.what = _WINDOW_SCALE_CHANGED_;
				message.AddFloat("scale", event.scale);
				break;
			case kDisplayPopupDismissed:
				message.what = B_POPUP_DISMISSED;
				message.AddPoint("where", where);
				message.AddPoint("screen_where", screenWhere);
				break;
			default:
				return;
		}
		// Motion the window has not caught up with (it is busy, or waits in
		// an alert) is worth only the latest position: one move waits in
		// the queue, never a queue full of them.
		if (message.what == B_MOUSE_MOVED)
			BPrivate::send_replacing_last(fMessenger, &message);
		else
			fMessenger.SendMessageNoWait(&message);
	}

private:
	BMessenger fMessenger;
};

// One keyboard shortcut in normal form: a lower-case key, and modifiers cut down to
// kShortcutModifiers with B_COMMAND_KEY set. Lookups must put their arguments into the same form
// or they will not match.
struct BWindow::Shortcut {
	uint32 key;
	uint32 modifiers;
	// Owned by the window: deleted when the shortcut is removed or replaced, or with the window.
	BMessage* message;
};

namespace {

// The modifiers that tell shortcuts apart. Others, such as Control, are masked out on both sides
// of the comparison, so holding one does not stop a match.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY;
// A maximum size of this or more counts as no limit; _Description then passes 0 to the display
// server.
constexpr float kNoLimit = 32768.0f;

// Window threads that quit on their own (menus, alerts) may still be ending
// when the process exits, and a thread that drew keeps Qt data of its own
// until it is gone; destroyed after Qt's globals, that data crashes the exit.
// The threads of running windows, and of windows deleted on their own thread
// whose thread may not be gone yet.
struct WindowThreads {
	// Guards both containers below; window threads and the exit handler use them at the same time.
	std::mutex lock;
	std::condition_variable changed;
	std::set<thread_id> running;
	std::deque<thread_id> ended;
};

// Ended threads remembered for the exit; the kernel forgets older ones too.
constexpr size_t kMaximumEndedThreads = 4096;
// How long the exit waits for windows still running (one the program never
// quit must not hold the exit for long).
constexpr auto kExitGrace = std::chrono::seconds(2);

// The object is made on first use and never freed, so its mutex and condition stay usable in an
// exit handler whatever static objects are destroyed before it.
WindowThreads& TheWindowThreads()
{
	static WindowThreads* threads = new WindowThreads;   // used at exit
	return *threads;
}

// Called by Run once the thread exists. Without the look into `ended`, a window that had already
// quit would be entered as running after its end, and the exit would then wait the whole grace
// time for it.
void WindowThreadStarted(thread_id thread)
{
	WindowThreads& threads = TheWindowThreads();
	std::lock_guard<std::mutex> locker(threads.lock);
	// The window may have quit already, before Run returned.
	if (std::find(threads.ended.begin(), threads.ended.end(), thread) == threads.ended.end())
		threads.running.insert(thread);
}

// Moves the thread from `running` to `ended` in one step under the lock, so the exit handler finds
// it in one or the other, then wakes that handler.
void WindowThreadEnding(thread_id thread)
{
	WindowThreads& threads = TheWindowThreads();
	{
		std::lock_guard<std::mutex> locker(threads.lock);
		threads.running.erase(thread);
		threads.ended.push_back(thread);
		if (threads.ended.size() > kMaximumEndedThreads)
			threads.ended.pop_front();
	}
	threads.changed.notify_all();
}

// Registered once the display server has started, so that it runs before
// Qt's globals are destroyed: lets quitting windows finish, then waits until
// the threads of ended windows are entirely gone.
void WaitForWindowThreadsAtExit()
{
	WindowThreads& threads = TheWindowThreads();
	std::deque<thread_id> ended;
	{
		std::unique_lock<std::mutex> locker(threads.lock);
		// Gives up after kExitGrace even when windows still run. Those are not in `ended`, so the
		// loop below does not wait for them either.
		threads.changed.wait_for(locker, kExitGrace, [&threads] { return threads.running.empty(); });
		// Takes the list out, so that the waiting below is done without the lock, which an ending
		// window thread needs in WindowThreadEnding.
		ended.swap(threads.ended);
	}
	// The exit may itself run on a window's thread, which would wait for itself forever.
	thread_id self = find_thread(nullptr);
	for (thread_id thread : ended) {
		// Threads somebody else waited for are gone already (unknown now).
		if (thread != self)
			wait_for_thread(thread, nullptr);
	}
	// Loopers that are not windows and quit on their own (the menu tracker).
	reap_ended_threads();
}

// Splits a window type into the look and feel that the window really stores. Type() goes the other
// way; since B_UNTYPED_WINDOW has no case here, it takes the default and reads back as
// B_TITLED_WINDOW.
void LookAndFeel(window_type type, window_look* look, window_feel* feel)
{
	switch (type) {
		case B_MODAL_WINDOW:
			*look = B_MODAL_WINDOW_LOOK;
			*feel = B_MODAL_APP_WINDOW_FEEL;
			break;
		case B_DOCUMENT_WINDOW:
			*look = B_DOCUMENT_WINDOW_LOOK;
			*feel = B_NORMAL_WINDOW_FEEL;
			break;
		case B_BORDERED_WINDOW:
			*look = B_BORDERED_WINDOW_LOOK;
			*feel = B_NORMAL_WINDOW_FEEL;
			break;
		case B_FLOATING_WINDOW:
			*look = B_FLOATING_WINDOW_LOOK;
			*feel = B_FLOATING_APP_WINDOW_FEEL;
			break;
		default:
			*look = B_TITLED_WINDOW_LOOK;
			*feel = B_NORMAL_WINDOW_FEEL;
			break;
	}
}

// False also for a looper that has not started, whose Thread() is negative.
bool OnThread(const BLooper* looper)
{
	return looper->Thread() >= 0 && find_thread(nullptr) == looper->Thread();
}

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	uint32 workspace)
	:
	BLooper(title, B_DISPLAY_PRIORITY)
{
	window_look look;
	window_feel feel;
	LookAndFeel(type, &look, &feel);
	_Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspace)
	:
	BLooper(title, B_DISPLAY_PRIORITY)
{
	_Init(frame, title, look, feel, flags, workspace);
}

// Shared by both constructors. The order matters: the frame must be set before Bounds() sizes the
// top view, and frame, look, feel and flags before _Description() is sent to the display server.
void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspace)
{
	// Qt must exist before any window thread draws or measures text.
	DisplayServer::Start();
	static std::once_flag sExitHandler;
	std::call_once(sExitHandler, [] { std::atexit(WaitForWindowThreadsAtExit); });

	fTitle = title != nullptr ? title : "";
	// Edges are kept on whole pixels, as MoveTo and _ClampSize do later; _EnsureSurface takes the
	// surface size from them.
	fFrame = BRect(std::round(frame.left), std::round(frame.top), std::round(frame.right),
		std::round(frame.bottom));
	// An inverted frame shrinks to one pixel at its left top: (10, 10, 5, 5) becomes (10, 10, 10,
	// 10), with a width of 0.
	if (!fFrame.IsValid())
		fFrame = BRect(fFrame.left, fFrame.top, fFrame.left, fFrame.top);
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspace;
	fScale = DisplayServer::DefaultScale();

	fTopView = new BView(Bounds(), nullptr, B_FOLLOW_ALL, 0);
	// Makes BView::Parent() answer null for the window's direct children, so this root stays out
	// of sight of their code.
	fTopView->fIsTopView = true;
	fTopView->SetViewColor(255, 255, 255);
	fTopView->_Attach(this);

	fSink = std::make_shared<WindowEventSink>(BMessenger(this));
	fDisplayWindow = DisplayServer::CreateWindow(_Description(), fSink);

	// The application counts its windows and asks them to quit when it does.
	BPrivate::RegisterWindow(this, this);
}

// Takes the window apart in order: the timers that post to it first, then the views with their
// detach hooks while the display window still exists, then the display window and at last the
// surface.
BWindow::~BWindow()
{
	BPrivate::UnregisterWindow(this);
	delete fPulseRunner;
	fPulseRunner = nullptr;
	delete fToolTipRunner;
	fToolTipRunner = nullptr;
	// Its tooltip window goes with it (posted: nothing waits for it).
	if (fToolTipWindow.IsValid()) {
		BMessage quit(B_QUIT_REQUESTED);
		fToolTipWindow.SendMessageNoWait(&quit);
	}
	if (fTopView != nullptr) {
		// The detach hooks are called before _Detach and the delete, so they still find a whole
		// tree.
		fTopView->_CallDetached(false);
		fTopView->_CallDetached(true);
		fTopView->_Detach();
		delete fTopView;
		// _UpdatePulse checks this pointer for null before it walks the tree.
		fTopView = nullptr;
	}
	DisplayServer::DestroyWindow(fDisplayWindow);
	for (int32 i = 0; i < fShortcuts.CountItems(); i++) {
		Shortcut* shortcut = static_cast<Shortcut*>(fShortcuts.ItemAt(i));
		// The window took ownership of the message in AddShortcut.
		delete shortcut->message;
		delete shortcut;
	}
	fSurface.reset();
	// Concerns a window that ran and is deleted on its own thread. Comes last here because the
	// exit handler may start waiting for this thread as soon as it is listed as ended.
	if (fRunning && OnThread(this))
		WindowThreadEnding(find_thread(nullptr));
}

// Translates the window's state into the display server's terms. The first matching kind wins: the
// pop-up and tooltip flags beat the feel, a modal feel beats the look, and a borderless look beats
// a floating feel.
display_window_description BWindow::_Description() const
{
	display_window_description windowDescription = {};
	if (fFlags & B_POPUP_WINDOW) {
		windowDescription.kind = kDisplayPopupWindow;
	} else if (fFlags & B_TOOL_TIP_WINDOW) {
		windowDescription.kind = kDisplayToolTipWindow;
	} else if (fFeel == B_MODAL_APP_WINDOW_FEEL || fFeel == B_MODAL_SUBSET_WINDOW_FEEL
		|| fFeel == B_MODAL_ALL_WINDOW_FEEL) {
		windowDescription.kind = kDisplayModalWindow;
	} else if (fLook == B_NO_BORDER_WINDOW_LOOK || fLook == B_BORDERED_WINDOW_LOOK) {
		// A floating feel still floats (kDisplayStaysOnTop below), without
		// a title bar.
		windowDescription.kind = kDisplayBorderlessWindow;
	} else if (fFeel == B_FLOATING_APP_WINDOW_FEEL || fFeel == B_FLOATING_SUBSET_WINDOW_FEEL
		|| fFeel == B_FLOATING_ALL_WINDOW_FEEL) {
		windowDescription.kind = kDisplayFloatingWindow;
	} else {
		windowDescription.kind = kDisplayNormalWindow;
	}
	uint32 flags = 0;
	// Both axis flags together count like B_NOT_RESIZABLE; one of them alone does not set the
	// display flag.
	if ((fFlags & B_NOT_RESIZABLE)
		|| ((fFlags & B_NOT_H_RESIZABLE) && (fFlags & B_NOT_V_RESIZABLE))) {
		flags |= kDisplayNotResizable;
	}
	if (fFlags & B_NOT_CLOSABLE)
		flags |= kDisplayNotClosable;
	if (fFlags & B_NOT_ZOOMABLE)
		flags |= kDisplayNotZoomable;
	if (fFlags & B_NOT_MINIMIZABLE)
		flags |= kDisplayNotMinimizable;
	if (fFlags & B_NOT_MOVABLE)
		flags |= kDisplayNotMovable;
	if (fFlags & B_AVOID_FOCUS)
		flags |= kDisplayAvoidFocus;
	if (fFlags & B_DISMISS_ON_OUTSIDE_CLICK)
		flags |= kDisplayDismissOnOutsideClick;
	if (fFlags & B_OFFSCREEN_WINDOW)
		flags |= kDisplayOffscreen;
	if (fFeel == B_FLOATING_ALL_WINDOW_FEEL || fFeel == B_MODAL_ALL_WINDOW_FEEL)
		flags |= kDisplayStaysOnTop;
	windowDescription.flags = flags;
	windowDescription.x = fFrame.left;
	windowDescription.y = fFrame.top;
	// Be width to pixels: a frame from 0 to 299 has a Width() of 299 and covers 300 pixels.
	windowDescription.width = fFrame.Width() + 1;
	windowDescription.height = fFrame.Height() + 1;
	// Limits are converted to pixels as well, with 0 standing for none: a maximum of 799 goes over
	// as 800, one of kNoLimit as 0.
	windowDescription.minWidth = fMinWidth > 0 ? fMinWidth + 1 : 0;
	windowDescription.minHeight = fMinHeight > 0 ? fMinHeight + 1 : 0;
	windowDescription.maxWidth = fMaxWidth < kNoLimit ? fMaxWidth + 1 : 0;
	windowDescription.maxHeight = fMaxHeight < kNoLimit ? fMaxHeight + 1 : 0;
	windowDescription.title = fTitle.String();
	return windowDescription;
}

// Builds the whole description but sends just the kind and the flags; position, size, title and
// limits have calls of their own.
void BWindow::_ApplyKind()
{
	display_window_description windowDescription = _Description();
	DisplayServer::SetKind(fDisplayWindow, windowDescription.kind, windowDescription.flags);
}

// --- Looper -----------------------------------------------------------------

thread_id BWindow::Run()
{
	// Set before the thread starts: it reads the flag from its first message.
	bool wasRunning = fRunning.exchange(true);
	thread_id thread = BLooper::Run();
	// A failed start puts the old flag back, so the window counts as not running and a later
	// Show() tries again.
	if (thread < 0)
		fRunning = wasRunning;
	else
		WindowThreadStarted(thread);
	return thread;
}

void BWindow::Quit()
{
	if ((fFlags & B_QUIT_ON_WINDOW_CLOSE) && be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
	// Must stay last: quitting a looper deletes it, so no member of the window may be touched
	// afterwards.
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

// Handles the window's own messages. Whatever the case, drawing done by the hooks is shown once at
// the end of the message, not call by call.
void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// A message aimed at another handler, such as a view, gets the normal looper treatment, but
	// what it drew must still be shown.
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		_PresentIfDirty();
		_PublishAccessibleTreeIfNeeded();
		return;
	}
	switch (message->what) {
		case B_MOUSE_DOWN:
			_HideToolTip();
			_HandleMouse(message);
			break;
		case B_MOUSE_UP:
			_HandleMouse(message);
			break;
		case B_MOUSE_MOVED: {
			// Comes before the tooltip step, because it updates fLastMouseMovedView to the view
			// now under the pointer.
			_HandleMouse(message);
			BPoint where;
			int32 buttons = 0;
			message->FindInt32("buttons", &buttons);
			// The window position is asked for first: _HandleMouse has by now replaced "where"
			// with the coordinates of the last view it told.
			if (message->FindPoint("be:window_where", &where) == B_OK
				|| message->FindPoint("where", &where) == B_OK) {
				_ToolTipHover(fLastMouseMovedView, where, uint32(buttons));
			}
			break;
		}
		case _TOOL_TIP_DUE_:
			_ShowToolTipNow();
			break;
		case B_MOUSE_WHEEL_CHANGED:
			_HandleWheel(message);
			break;
		case B_KEY_DOWN:
			_HideToolTip();
			_HandleKey(message);
			break;
		case B_KEY_UP:
		case B_MODIFIERS_CHANGED:
		case B_UNMAPPED_KEY_DOWN:
		case B_UNMAPPED_KEY_UP:
			_HandleKey(message);
			break;
		// Reshaped into a B_MOUSE_MOVED with B_EXITED_VIEW for the view the pointer was last over.
		// If the pointer can't be read, (-1, -1) stands in, a point outside the window.
		case _MOUSE_EXITED_WINDOW_: {
			_HideToolTip();
			BView* last = fLastMouseMovedView;
			// Cleared before the hook is called, so the exit is reported once.
			fLastMouseMovedView = nullptr;
			if (last != nullptr) {
				display_pointer pointer;
				BPoint where(-1, -1);
				if (DisplayServer::GetPointer(fDisplayWindow, &pointer) == kDisplayOK)
					where.Set(pointer.x, pointer.y);
				message->AddPoint("be:window_where", where);
				message->AddPoint("where", where);
				message->what = B_MOUSE_MOVED;
				_SendMouse(last, message, where, B_EXITED_VIEW);
			}
			break;
		}
		case B_WINDOW_ACTIVATED: {
			bool active = false;
			// A repeat of the current state is ignored, so the hooks run once per change. fActive
			// is set before them, so they find the new state.
			if (message->FindBool("active", &active) == B_OK && active != fActive) {
				if (!active)
					_HideToolTip();
				fActive = active;
				_ActivateViews(fTopView, active);
				WindowActivated(active);
			}
			break;
		}
		case B_WINDOW_RESIZED: {
			float width;
			float height;
			if (message->FindFloat("width", &width) != B_OK
				|| message->FindFloat("height", &height) != B_OK) {
				break;
			}
			// The display server's echo of a size the window set itself ends here, without a
			// second layout and hook call.
			if (width == fFrame.Width() && height == fFrame.Height())
				break;
			BRect limited = _ClampSize(width, height);
			// When the new size breaks the limits, the display server must be told the corrected
			// one: with a minimum width of 199, an event width of 149 is set back to 199.
			bool refused = limited.Width() != width || limited.Height() != height;
			_Resized(limited.Width(), limited.Height(), refused);
			break;
		}
		case B_WINDOW_MOVED: {
			BPoint where;
			// A position that is already known is an echo of MoveTo. For a new one the display
			// server is not told, since the news came from there.
			if (message->FindPoint("where", &where) == B_OK && where != fFrame.LeftTop())
				_Moved(where, false);
			break;
		}
		case _WINDOW_SCALE_CHANGED_: {
			float scale;
			if (message->FindFloat("scale", &scale) == B_OK && scale > 0 && scale != fScale) {
				// Storing the scale is enough: _EnsureSurface sees the difference at the next
				// update and sizes the surface anew.
				fScale = scale;
				_Invalidate(Bounds());
			}
			break;
		}
		case _UPDATE_:
			_UpdateNow();
			break;
		case _ACCESSIBLE_ACTION_:
			_AccessibleAction(message);
			break;
		case B_PULSE:
			_PulseViews(fTopView);
			break;
		// Answers a thread waiting on the semaphore once the window has caught up. While other
		// messages wait it goes back to the end of the queue, at most 100 times, so that a steady
		// stream of messages cannot hold up the waiting thread forever.
		case _WINDOW_SYNC_: {
			int32 rounds = 0;
			message->FindInt32("rounds", &rounds);
			// Whatever the handling so far posted to the window comes first.
			if (IsMessageWaiting() && rounds < 100) {
				BMessage again(*message);
				// The old count has to go first, as adding would append a second value and
				// FindInt32 would go on reading the first.
				again.RemoveName("rounds");
				again.AddInt32("rounds", rounds + 1);
				PostMessageNoWait(&again);
				break;
			}
			// Draws and shows what is pending before the release, so the waiting thread finds it
			// done.
			UpdateIfNeeded();
			_PresentIfDirty();
			int32 semaphore;
			if (message->FindInt32("semaphore", &semaphore) == B_OK)
				release_sem(semaphore);
			break;
		}
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
	// From here on BView::GetMouse no longer answers with the state of the mouse message just
	// handled.
	fInMouseMessage = false;
	_PresentIfDirty();
	_PublishAccessibleTreeIfNeeded();
}

void BWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		// Brings the count in line with the screen: at 1 IsHidden() is true, and one Show() takes
		// it to 0 and shows the pop-up again.
		case B_POPUP_DISMISSED:
			// The display server has hidden the pop-up already.
			if (fShowLevel <= 0)
				fShowLevel = 1;
			break;
		default:
			BLooper::MessageReceived(message);
			break;
	}
}

// --- Hooks ---------------------------------------------------------------------

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}
void BWindow::Minimize(bool) {}

// The default does not zoom by itself: it moves and resizes, so the size limits apply, and
// FrameMoved and FrameResized follow if something changed.
void BWindow::Zoom(BPoint origin, float width, float height)
{
	MoveTo(origin);
	ResizeTo(width, height);
}

// --- Showing ------------------------------------------------------------------------

void BWindow::Show()
{
	// Show and Hide calls are counted, and the window appears when the count gets to 0: after two
	// Hide() calls it takes two Show() calls.
	fShowLevel--;
	if (fShowLevel == 0) {
		// Updates are held back while hidden, so the whole content is asked for again. The count
		// is 0 by now, so _UpdateNow will not turn the update away.
		_Invalidate(Bounds());
		DisplayServer::ShowWindow(fDisplayWindow, fActivateOnShow);
	}
	// The first Show() also starts the looper. A window that is already running, or has a thread,
	// is left alone.
	if (!fRunning && Thread() < 0)
		Run();
}

void BWindow::ShowWithoutActivating()
{
	fActivateOnShow = false;
	Show();
	// Put back at once, so that a later plain Show() activates the window again.
	fActivateOnShow = true;
}

void BWindow::Hide()
{
	_HideToolTip();
	// Just the first of several nested calls hides the window on the screen.
	fShowLevel++;
	if (fShowLevel == 1)
		DisplayServer::HideWindow(fDisplayWindow);
}

bool BWindow::IsHidden() const
{
	return fShowLevel > 0;
}

// Activate(false) does nothing, and neither does activating a hidden window.
void BWindow::Activate(bool active)
{
	if (active && !IsHidden())
		DisplayServer::ActivateWindow(fDisplayWindow);
}

void BWindow::RequestAttention()
{
	// The display server checks again: the window may be activated on the
	// way.
	if (!IsActive() && !IsHidden())
		DisplayServer::RequestAttention(fDisplayWindow);
}

// --- Geometry ------------------------------------------------------------------------

BRect BWindow::Frame() const
{
	return fFrame;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BWindow::MoveTo(float x, float y)
{
	// Rounded before the comparison, so a move of less than half a pixel from a whole position
	// changes nothing and calls no hook.
	BPoint where(std::round(x), std::round(y));
	if (where == fFrame.LeftTop())
		return;
	_Moved(where, true);
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.left + dx, fFrame.top + dy);
}

// Common end of moves from the program and from the display server; tellDisplay is false for the
// latter. The frame changes first, so the hook and any echo event meet the new position.
void BWindow::_Moved(BPoint where, bool tellDisplay)
{
	fFrame.OffsetTo(where);
	if (tellDisplay)
		DisplayServer::MoveWindow(fDisplayWindow, where.x, where.y);
	FrameMoved(where);
}

// Rounds a size and forces it into the limits; the rect returned is merely a carrier for width and
// height. The upper bound is raised to the minimum where needed, because std::clamp is undefined
// when its bounds are crossed.
BRect BWindow::_ClampSize(float width, float height) const
{
	width = std::clamp(std::round(width), fMinWidth, std::max(fMinWidth, fMaxWidth));
	height = std::clamp(std::round(height), fMinHeight, std::max(fMinHeight, fMaxHeight));
	return BRect(0, 0, width, height);
}

void BWindow::ResizeTo(float width, float height)
{
	BRect limited = _ClampSize(width, height);
	if (limited.Width() == fFrame.Width() && limited.Height() == fFrame.Height())
		return;
	_Resized(limited.Width(), limited.Height(), true);
}

void BWindow::ResizeBy(float dWidth, float dHeight)
{
	ResizeTo(fFrame.Width() + dWidth, fFrame.Height() + dHeight);
}

// Applies a size that is already clamped, from either side. The frame is set first, then the top
// view passes the change on to its children, so FrameResized runs last, with the views in their
// new places.
void BWindow::_Resized(float width, float height, bool tellDisplay)
{
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	if (tellDisplay)
		DisplayServer::ResizeWindow(fDisplayWindow, width + 1, height + 1);
	// The clip prepared for the current drawing view belongs to the old layout.
	fDrawingView = nullptr;
	fTopView->ResizeTo(width, height);
	_Invalidate(Bounds());
	FrameResized(width, height);
}

void BWindow::CenterIn(const BRect& rect)
{
	// Centring a width of 399 in a rect from 0 to 1023 gives (1023 - 399) / 2 = 312, which leaves
	// 312 pixels free on both sides.
	MoveTo(std::round(rect.left + (rect.Width() - fFrame.Width()) / 2),
		std::round(rect.top + (rect.Height() - fFrame.Height()) / 2));
}

void BWindow::CenterOnScreen()
{
	// Uses screen 0 and the part of it that is available to windows. If the screen can't be read,
	// the window stays where it is.
	display_screen screen;
	if (DisplayServer::GetScreen(0, &screen) != kDisplayOK)
		return;
	// Pixel counts become inclusive edges, hence the - 1.
	CenterIn(BRect(screen.availableX, screen.availableY,
		screen.availableX + screen.availableWidth - 1, screen.availableY + screen.availableHeight - 1));
}

// Limits are in Be sizes. A negative minimum becomes 0 and a maximum below the minimum is raised
// to it: 200 and 100 end up as 200 and 200.
void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = std::max(0.0f, minWidth);
	fMaxWidth = std::max(fMinWidth, maxWidth);
	fMinHeight = std::max(0.0f, minHeight);
	fMaxHeight = std::max(fMinHeight, maxHeight);
	_SetSizeLimitsOnDisplay();
	// The window itself keeps to the new limits at once.
	ResizeTo(fFrame.Width(), fFrame.Height());
}

void BWindow::_SetSizeLimitsOnDisplay()
{
	// Goes through _Description so that the conversion to pixels and the 0 for no limit stay in
	// one place.
	display_window_description windowDescription = _Description();
	DisplayServer::SetSizeLimits(fDisplayWindow, windowDescription.minWidth,
		windowDescription.maxWidth, windowDescription.minHeight, windowDescription.maxHeight);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
	float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}

void BWindow::SetZoomLimits(float, float) {}

void BWindow::ConvertToScreen(BPoint* point) const
{
	*point += fFrame.LeftTop();
}

// The frame is in screen coordinates, so converting is one offset: with the window at (100, 50),
// the point (10, 10) becomes (110, 60). The other conversions work alike.
BPoint BWindow::ConvertToScreen(BPoint point) const
{
	return point + fFrame.LeftTop();
}

void BWindow::ConvertToScreen(BRect* rect) const
{
	rect->OffsetBy(fFrame.LeftTop());
}

BRect BWindow::ConvertToScreen(BRect rect) const
{
	return rect.OffsetByCopy(fFrame.LeftTop());
}

void BWindow::ConvertFromScreen(BPoint* point) const
{
	*point -= fFrame.LeftTop();
}

BPoint BWindow::ConvertFromScreen(BPoint point) const
{
	return point - fFrame.LeftTop();
}

void BWindow::ConvertFromScreen(BRect* rect) const
{
	rect->OffsetBy(-fFrame.LeftTop());
}

BRect BWindow::ConvertFromScreen(BRect rect) const
{
	return rect.OffsetByCopy(-fFrame.LeftTop());
}

// --- Look --------------------------------------------------------------------------------

void BWindow::SetTitle(const char* title)
{
	fTitle = title != nullptr ? title : "";
	fAccessibleDirty = true;
	DisplayServer::SetTitle(fDisplayWindow, fTitle.String());
}

status_t BWindow::SetType(window_type type)
{
	LookAndFeel(type, &fLook, &fFeel);
	_ApplyKind();
	return B_OK;
}

// Recognises exactly the pairs that LookAndFeel hands out. A mixture made with SetLook or SetFeel,
// such as a modal feel with a titled look, is B_UNTYPED_WINDOW.
window_type BWindow::Type() const
{
	if (fFeel == B_MODAL_APP_WINDOW_FEEL && fLook == B_MODAL_WINDOW_LOOK)
		return B_MODAL_WINDOW;
	if (fFeel == B_FLOATING_APP_WINDOW_FEEL && fLook == B_FLOATING_WINDOW_LOOK)
		return B_FLOATING_WINDOW;
	if (fFeel != B_NORMAL_WINDOW_FEEL)
		return B_UNTYPED_WINDOW;
	switch (fLook) {
		case B_TITLED_WINDOW_LOOK: return B_TITLED_WINDOW;
		case B_DOCUMENT_WINDOW_LOOK: return B_DOCUMENT_WINDOW;
		case B_BORDERED_WINDOW_LOOK: return B_BORDERED_WINDOW;
		default: return B_UNTYPED_WINDOW;
	}
}

status_t BWindow::SetLook(window_look look)
{
	fLook = look;
	_ApplyKind();
	return B_OK;
}

status_t BWindow::SetFeel(window_feel feel)
{
	fFeel = feel;
	_ApplyKind();
	return B_OK;
}

status_t BWindow::SetFlags(uint32 flags)
{
	fFlags = flags;
	_ApplyKind();
	return B_OK;
}

// --- Views ------------------------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before)
{
	// The window has no child list of its own; its views are the children of fTopView.
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

// Starts at the children, so the window's own root view is never the answer.
BView* BWindow::FindView(const char* name) const
{
	for (int32 i = 0; i < fTopView->CountChildren(); i++) {
		if (BView* found = fTopView->ChildAt(i)->FindView(name))
			return found;
	}
	return nullptr;
}

namespace {

// The deepest shown view under the point (window coordinates); later
// children lie above earlier ones.
BView* ViewAt(BView* view, BPoint point)
{
	for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
		BView* child = view->ChildAt(i);
		if (child->IsHidden(view))
			continue;
		// The point is converted at each level: inside an unscrolled child whose frame starts at
		// (20, 30), the point (25, 40) becomes (5, 10).
		if (child->Frame().Contains(point))
			return ViewAt(child, child->ConvertFromParent(point));
	}
	return view;
}

}  // namespace

// Null both for a point outside the window and for a bare spot where just the root view lies.
BView* BWindow::FindView(BPoint point) const
{
	if (!Bounds().Contains(point))
		return nullptr;
	BView* view = ViewAt(fTopView, point);
	return view != fTopView ? view : nullptr;
}

// Takes ownership of the message, which must come from new because it is deleted later. A shortcut
// with the same key and modifiers is replaced; a null message changes nothing.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	if (message == nullptr)
		return;
	RemoveShortcut(key, modifiers);
	// Stored in normal form: 'S' with B_SHIFT_KEY becomes 's' with Shift and Command.
	Shortcut* shortcut = new Shortcut{static_cast<uint32>(std::tolower(static_cast<int>(key))),
		(modifiers | B_COMMAND_KEY) & kShortcutModifiers, message};
	fShortcuts.AddItem(shortcut);
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
	modifiers = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
	// Runs backwards, so removing an item does not shift one that is still to be checked.
	for (int32 i = fShortcuts.CountItems() - 1; i >= 0; i--) {
		Shortcut* shortcut = static_cast<Shortcut*>(fShortcuts.ItemAt(i));
		if (shortcut->key == key && shortcut->modifiers == modifiers) {
			fShortcuts.RemoveItem(i);
			delete shortcut->message;
			delete shortcut;
		}
	}
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
	key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
	modifiers = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
	for (int32 i = 0; i < fShortcuts.CountItems(); i++) {
		Shortcut* shortcut = static_cast<Shortcut*>(fShortcuts.ItemAt(i));
		if (shortcut->key == key && shortcut->modifiers == modifiers)
			return true;
	}
	return false;
}

// Keeps plain pointers without owning them; _ViewRemoved clears both when the view goes.
void BWindow::_SetDefaultButton(BButton* button, BView* view)
{
	fDefaultButton = button;
	fDefaultButtonView = view;
}

// --- Pulses and updates --------------------------------------------------------------------

void BWindow::SetPulseRate(bigtime_t rate)
{
	if (rate < 0)
		rate = 0;
	if (rate == fPulseRate)
		return;
	fPulseRate = rate;
	// A runner keeps the rate it was made with, so _UpdatePulse has to make a new one.
	delete fPulseRunner;
	fPulseRunner = nullptr;
	_UpdatePulse();
}

// Goes by the flags alone, so a hidden view keeps the timer running too; skipping it is left to
// _PulseViews.
bool BWindow::_HasPulseViews(BView* view) const
{
	if (view->Flags() & B_PULSE_NEEDED)
		return true;
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (_HasPulseViews(view->ChildAt(i)))
			return true;
	}
	return false;
}

void BWindow::_UpdatePulse()
{
	// No timer runs without a view that wants pulses: an idle window sleeps.
	bool wanted = fPulseRate > 0 && fTopView != nullptr && _HasPulseViews(fTopView);
	if (wanted && fPulseRunner == nullptr) {
		BMessage pulse(B_PULSE);
		fPulseRunner = new BMessageRunner(BMessenger(this), &pulse, fPulseRate);
	} else if (!wanted && fPulseRunner != nullptr) {
		delete fPulseRunner;
		fPulseRunner = nullptr;
	}
}

void BWindow::_PulseViews(BView* view)
{
	// A hidden view is skipped along with everything inside it.
	if (view->IsHidden())
		return;
	if (view->Flags() & B_PULSE_NEEDED)
		view->Pulse();
	for (int32 i = 0; i < view->CountChildren(); i++)
		_PulseViews(view->ChildAt(i));
}

void BWindow::_ActivateViews(BView* view, bool active)
{
	// The root view is the window's own and is not told; all views below it are, parents first.
	if (view != fTopView)
		view->WindowActivated(active);
	for (int32 i = 0; i < view->CountChildren(); i++)
		_ActivateViews(view->ChildAt(i), active);
}

void BWindow::UpdateIfNeeded()
{
	// Once the window runs, drawing belongs to its thread, so a call from any other thread does
	// nothing.
	if (fRunning && !OnThread(this))
		return;
	if (fUpdateRect.IsValid())
		_UpdateNow();
	// Also shows what was drawn outside an update, when nothing was invalid.
	_PresentIfDirty();
}

bool BWindow::NeedsUpdate() const
{
	return fUpdateRect.IsValid();
}

void BWindow::DisableUpdates()
{
	// Calls nest. Until the last EnableUpdates, _Invalidate keeps collecting the area but posts
	// nothing.
	fUpdatesDisabled++;
}

void BWindow::EnableUpdates()
{
	// One EnableUpdates too many is ignored, so that the count can't go negative.
	if (fUpdatesDisabled <= 0)
		return;
	fUpdatesDisabled--;
	// Nothing was posted for areas invalidated in the meantime, so it is made up for here, unless
	// an update is still waiting in the queue.
	if (fUpdatesDisabled == 0 && fUpdateRect.IsValid() && !fUpdatePosted) {
		fUpdatePosted = true;
		BMessage update(_UPDATE_);
		PostMessageNoWait(&update);
	}
}

void BWindow::Flush() const
{
	// Within an update this does nothing; _UpdateNow shows the result when it is finished.
	const_cast<BWindow*>(this)->_PresentIfDirty();
}

void BWindow::Sync() const
{
	const_cast<BWindow*>(this)->_PresentIfDirty();
}

// Adds an area to the next update and, through fAccessibleDirty, has the screen reader told as
// well. At most one _UPDATE_ waits at a time, so many calls in one message cost one redraw.
void BWindow::_Invalidate(BRect windowRect)
{
	windowRect = windowRect & Bounds();
	if (!windowRect.IsValid())
		return;
	fAccessibleDirty = true;
	// One rect around everything is kept: (0, 0, 9, 9) and (90, 90, 99, 99) together redraw (0, 0,
	// 99, 99).
	fUpdateRect = fUpdateRect | windowRect;
	if (!fUpdatePosted && fUpdatesDisabled == 0) {
		fUpdatePosted = true;
		BMessage update(_UPDATE_);
		PostMessageNoWait(&update);
	}
}

// Makes the surface match the window's pixel size and scale. Callers must not draw when it returns
// false.
bool BWindow::_EnsureSurface()
{
	int32 width = fFrame.IntegerWidth() + 1;
	int32 height = fFrame.IntegerHeight() + 1;
	if (!fSurface)
		fSurface = std::make_unique<DisplaySurface>();
	if (fSurface->Width() != width || fSurface->Height() != height
		|| fSurface->Scale() != fScale) {
		rgb_color fill = fTopView->ViewColor();
		if (!fSurface->SetSize(width, height, fScale, {fill.red, fill.green, fill.blue, 255}))
			return false;
		// Clip and origin have to be set on the changed surface again, so the next _PrepareDrawing
		// must not take its shortcut.
		fDrawingView = nullptr;
	}
	return true;
}

void BWindow::_UpdateNow()
{
	// Cleared first, so that an Invalidate() from within a Draw() hook can post the next update.
	fUpdatePosted = false;
	// Leaves fUpdateRect as it is, for EnableUpdates or Show to pick up.
	if (fUpdatesDisabled > 0 || IsHidden())
		return;
	BRect rect = fUpdateRect & Bounds();
	// Emptied before the hooks run: what they invalidate belongs to the next pass and must not be
	// wiped afterwards.
	fUpdateRect = BRect();
	if (!rect.IsValid() || !_EnsureSurface())
		return;
	// Widened to whole pixels: from 10.4 to 20.2 becomes from 10 to 21.
	rect = BRect(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
		std::ceil(rect.bottom));
	fInUpdate = true;
	fUpdatePassRect = rect;
	fDrawingView = nullptr;
	_DrawTree(fTopView, rect);
	fInUpdate = false;
	// The clip set in the pass is cut to the update and covers children too, so drawing after it
	// must not go on using it.
	fDrawingView = nullptr;
	_AddDirty(rect);
	_PresentIfDirty();
}

// Draws a view and then its children over it. A hidden view, or one outside the update, is skipped
// together with its descendants.
void BWindow::_DrawTree(BView* view, BRect updateRect)
{
	if (view->fHideLevel > 0)
		return;
	BRect visible = view->_VisibleInWindow() & updateRect;
	if (!visible.IsValid())
		return;
	fDrawingView = nullptr;
	BPoint origin = view->_WindowOrigin();
	// Moves the area into the view's own coordinates, which Draw() expects.
	BRect inView = visible.OffsetByCopy(-origin);
	if (_PrepareDrawing(view)) {
		rgb_color color = view->ViewColor();
		// The background is filled even for a view without B_WILL_DRAW, whose Draw() is then not
		// called.
		if (color != B_TRANSPARENT_COLOR) {
			display_paint paint = {};
			paint.high = {color.red, color.green, color.blue, 255};
			paint.low = paint.high;
			paint.mode = kDisplayOpCopy;
			paint.penSize = 1;
			std::memset(paint.pattern, 0xff, sizeof(paint.pattern));
			fSurface->FillRect({inView.left, inView.top, inView.right, inView.bottom}, paint);
		}
		if (view->Flags() & B_WILL_DRAW)
			view->Draw(inView);
	}
	for (int32 i = 0; i < view->CountChildren(); i++)
		_DrawTree(view->ChildAt(i), updateRect);
	if ((view->Flags() & B_DRAW_ON_CHILDREN) && (view->Flags() & B_WILL_DRAW)) {
		// The children have put their own clip and origin on the surface, so this view's must be
		// set again.
		fDrawingView = nullptr;
		if (_PrepareDrawing(view))
			view->DrawAfterChildren(inView);
	}
}

// Points the surface at one view: its visible part as clip, its origin as offset. Remembers the
// view, so a run of drawing calls sets this up once. Returns false when nothing can be drawn.
bool BWindow::_PrepareDrawing(BView* view)
{
	if (view == nullptr || view->fWindow != this || !_EnsureSurface())
		return false;
	if (fDrawingView == view) {
		// The area may have been shown since the last call, so it has to be marked again even
		// though the clip is unchanged.
		if (!fInUpdate)
			_AddDirty(fDrawingClipFrame);
		return fDrawingClipFrame.IsValid();
	}
	// A hidden view gets an invalid rect, which leads to an empty clip and to false at the end.
	BRect visible = view->IsHidden() ? BRect() : view->_VisibleInWindow();
	if (fInUpdate)
		visible = visible & fUpdatePassRect;
	BRegion clip(visible);
	if (!fInUpdate) {
		// Drawing outside an update stays off the children drawn on top.
		for (int32 i = 0; i < view->CountChildren(); i++) {
			BView* child = view->ChildAt(i);
			// A transparent child has no background of its own, so its parent may draw beneath it.
			if (child->fHideLevel == 0 && child->ViewColor() != B_TRANSPARENT_COLOR)
				clip.Exclude(child->_VisibleInWindow());
		}
	}
	BPoint origin = view->_WindowOrigin();
	if (view->fUserClip != nullptr) {
		// Works on a copy: the view's own clip must stay in view coordinates when the view moves
		// or scrolls.
		BRegion user(*view->fUserClip);
		user.OffsetBy(origin.x, origin.y);
		clip.IntersectWith(&user);
	}
	std::vector<display_rect> rects;
	rects.reserve(static_cast<size_t>(clip.CountRects()));
	for (int32 i = 0; i < clip.CountRects(); i++) {
		BRect rect = clip.RectAt(i);
		rects.push_back({rect.left, rect.top, rect.right, rect.bottom});
	}
	// data() of an empty vector may be null, so an empty clip is passed as a real address with a
	// count of 0.
	static const display_rect kNothing = {0, 0, -1, -1};
	fSurface->SetClipRects(rects.empty() ? &kNothing : rects.data(),
		static_cast<int32_t>(rects.size()));
	fSurface->SetOrigin(origin.x, origin.y);
	fDrawingView = view;
	fDrawingClipFrame = clip.Frame();
	// What will be drawn is not known yet, so the frame of the whole clip is marked.
	if (!fInUpdate)
		_AddDirty(fDrawingClipFrame);
	return fDrawingClipFrame.IsValid();
}

void BWindow::_AddDirty(BRect windowRect)
{
	if (windowRect.IsValid())
		fDirtyRect = fDirtyRect | windowRect;
}

// Hands the changed part of the surface to the display server and forgets it. Held back during an
// update, so that no half-drawn frame is shown.
void BWindow::_PresentIfDirty()
{
	if (fInUpdate || !fDirtyRect.IsValid() || !fSurface)
		return;
	// The window may have shrunk since the area was marked.
	BRect dirty = fDirtyRect & Bounds();
	fDirtyRect = BRect();
	if (!dirty.IsValid())
		return;
	display_rect rect = {dirty.left, dirty.top, dirty.right, dirty.bottom};
	DisplayServer::PresentFrame(fDisplayWindow, *fSurface, &rect);
}

// Drops every plain pointer the window still holds to the view in these fields; one left behind
// would be used after the view is deleted.
void BWindow::_ViewRemoved(BView* view)
{
	if (fFocus == view)
		fFocus = nullptr;
	if (fLastMouseMovedView == view)
		fLastMouseMovedView = nullptr;
	if (fMouseGrabView == view)
		fMouseGrabView = nullptr;
	if (fDefaultButtonView == view) {
		fDefaultButtonView = nullptr;
		fDefaultButton = nullptr;
	}
	if (fDrawingView == view)
		fDrawingView = nullptr;
	// Replaced by null rather than erased, because _HandleMouse pairs these entries with its
	// transits by index.
	std::replace(fMouseTargets.begin(), fMouseTargets.end(), view, static_cast<BView*>(nullptr));
}

void BWindow::_ViewGeometryChanged(BView*)
{
	// Which view changed does not matter: moving one can alter the visible part of others, so the
	// prepared clip is dropped in any case.
	fDrawingView = nullptr;
}

// --- Input -------------------------------------------------------------------------------------

namespace {

void CollectPointerViews(BView* view, std::vector<BView*>* views)
{
	if (view->EventMask() & B_POINTER_EVENTS)
		views->push_back(view);
	for (int32 i = 0; i < view->CountChildren(); i++)
		CollectPointerViews(view->ChildAt(i), views);
}

}  // namespace

// Delivers one message to one view and is called for several views in turn, so the point fields
// are replaced, and added just the first time. With the view's origin at (100, 50), the window
// point (120, 80) arrives as (20, 30).
void BWindow::_SendMouse(BView* view, BMessage* message, BPoint windowWhere, uint32 transit)
{
	BPoint where = windowWhere - view->_WindowOrigin();
	if (message->ReplacePoint("where", where) != B_OK)
		message->AddPoint("where", where);
	if (message->ReplacePoint("be:view_where", where) != B_OK)
		message->AddPoint("be:view_where", where);
	switch (message->what) {
		case B_MOUSE_DOWN:
			view->MouseDown(where);
			break;
		case B_MOUSE_UP:
			view->MouseUp(where);
			break;
		case B_MOUSE_MOVED:
			if (message->ReplaceInt32("be:transit", static_cast<int32>(transit)) != B_OK)
				message->AddInt32("be:transit", static_cast<int32>(transit));
			view->MouseMoved(where, transit, nullptr);
			break;
	}
}

// First gathers all views to tell and the transit for each, then calls the hooks, since a hook may
// change the tree.
void BWindow::_HandleMouse(BMessage* message)
{
	BPoint where;
	if (message->FindPoint("be:window_where", &where) != B_OK
		&& message->FindPoint("where", &where) != B_OK) {
		return;
	}
	int32 buttons = 0;
	message->FindInt32("buttons", &buttons);
	fInMouseMessage = true;
	fMouseMessageWhere = where;
	fMouseMessageButtons = static_cast<uint32>(buttons);

	BView* under = Bounds().Contains(where) ? ViewAt(fTopView, where) : nullptr;
	// The list of views to tell, kept current if a hook removes one of them.
	fMouseTargets.clear();
	std::vector<uint32> transits;
	switch (message->what) {
		case B_MOUSE_DOWN: {
			// A press over no other view goes to the root view, so the grab is set in any case.
			BView* target = under != nullptr ? under : fTopView;
			fMouseGrabView = target;
			fMouseTargets.push_back(target);
			transits.push_back(0);
			break;
		}
		case B_MOUSE_UP: {
			// The release goes to the view that got the press, wherever the pointer is now.
			BView* target = fMouseGrabView != nullptr ? fMouseGrabView : under;
			// While another button is still held, the grab stays.
			if (buttons == 0)
				fMouseGrabView = nullptr;
			if (target != nullptr) {
				fMouseTargets.push_back(target);
				transits.push_back(0);
			}
			break;
		}
		case B_MOUSE_MOVED: {
			// The view left is told before the view entered. A grabbing view that is neither of
			// them gets the move as B_OUTSIDE_VIEW, so that a drag keeps following the pointer.
			BView* old = fLastMouseMovedView;
			fLastMouseMovedView = under;
			if (old != nullptr && old != under) {
				fMouseTargets.push_back(old);
				transits.push_back(B_EXITED_VIEW);
			}
			if (under != nullptr) {
				fMouseTargets.push_back(under);
				transits.push_back(old == under ? B_INSIDE_VIEW : B_ENTERED_VIEW);
			}
			BView* grab = buttons != 0 ? fMouseGrabView : nullptr;
			if (grab != nullptr && grab != under && grab != old) {
				fMouseTargets.push_back(grab);
				transits.push_back(B_OUTSIDE_VIEW);
			}
			break;
		}
	}
	if (message->what != B_MOUSE_DOWN) {
		// Views that asked for every pointer event get those that pass them by.
		std::vector<BView*> pointerViews;
		CollectPointerViews(fTopView, &pointerViews);
		for (BView* view : pointerViews) {
			// A view already on the list would otherwise get the same event twice.
			if (std::find(fMouseTargets.begin(), fMouseTargets.end(), view)
				!= fMouseTargets.end()) {
				continue;
			}
			fMouseTargets.push_back(view);
			transits.push_back(B_OUTSIDE_VIEW);
		}
	}
	for (size_t i = 0; i < transits.size() && i < fMouseTargets.size(); i++) {
		// A hook may have removed a later target (see _ViewRemoved).
		BView* view = fMouseTargets[i];
		if (view != nullptr && view->fWindow == this)
			_SendMouse(view, message, where, transits[i]);
	}
	fMouseTargets.clear();
}

// Called for each pointer move. Starts the delay when the pointer comes to a part with another
// text, and takes the tip away over parts without one or while a button is held.
void BWindow::_ToolTipHover(BView* view, BPoint windowWhere, uint32 buttons)
{
	// Menus, tooltips themselves and windows never on the screen have none.
	if (buttons != 0 || (fFlags & (B_POPUP_WINDOW | B_TOOL_TIP_WINDOW | B_OFFSCREEN_WINDOW))) {
		_HideToolTip();
		return;
	}
	BPoint screenWhere = ConvertToScreen(windowWhere);
	BString text;
	if (view == nullptr || !view->GetToolTipAt(view->ConvertFromScreen(screenWhere), &text)
		|| text.Length() == 0) {
		_HideToolTip();
		return;
	}
	// Parts are told apart by their text alone, so the running delay is not started afresh by
	// small moves.
	if (text == fToolTipText) {
		// Resting on the same part: the tip shows where the pointer stops.
		if (!fToolTipShown)
			fToolTipScreenWhere = screenWhere;
		return;
	}
	// Must come before the new text is stored, because it clears fToolTipText.
	_HideToolTip();
	fToolTipText = text;
	fToolTipScreenWhere = screenWhere;
	BMessage due(_TOOL_TIP_DUE_);
	// A count of 1: the runner sends _TOOL_TIP_DUE_ a single time.
	fToolTipRunner = new BMessageRunner(BMessenger(this), &due, kToolTipDelay, 1);
}

void BWindow::_ShowToolTipNow()
{
	delete fToolTipRunner;
	fToolTipRunner = nullptr;
	// The due message may already have been in the queue when the tip was called off; the text is
	// then empty.
	if (fToolTipText.Length() == 0 || fToolTipShown)
		return;
	// Made when the first tip is needed and then reused; the destructor asks it to quit.
	if (!fToolTipWindow.IsValid())
		fToolTipWindow = BMessenger(new BPrivate::ToolTipWindow);
	BMessage show(BPrivate::kShowToolTip);
	show.AddString("text", fToolTipText.String());
	show.AddPoint("where", fToolTipScreenWhere);
	// Counts as shown only if the message could be sent, so _HideToolTip has nothing to take back
	// otherwise.
	fToolTipShown = fToolTipWindow.SendMessageNoWait(&show) == B_OK;
}

// Calls off a tip that is waiting as well as one that is shown. Calling it with neither does no
// harm.
void BWindow::_HideToolTip()
{
	delete fToolTipRunner;
	fToolTipRunner = nullptr;
	fToolTipText = "";
	if (!fToolTipShown)
		return;
	fToolTipShown = false;
	BMessage hide(BPrivate::kHideToolTip);
	fToolTipWindow.SendMessageNoWait(&hide);
}

void BWindow::_HandleWheel(BMessage* message)
{
	BPoint where;
	if (message->FindPoint("be:window_where", &where) != B_OK)
		return;
	BView* target = Bounds().Contains(where) ? ViewAt(fTopView, where) : nullptr;
	// Over a bare part of the window the wheel works on the focus view instead.
	if (target == nullptr || target == fTopView)
		target = fFocus;
	if (target != nullptr)
		target->MessageReceived(message);
}

// Offers a key press in a fixed order, and the first taker ends it: shortcuts, the menu bar, the
// default button, Escape, then the focus view. The other key messages go straight to the focus
// view.
void BWindow::_HandleKey(BMessage* message)
{
	const char* bytes = "";
	message->FindString("bytes", &bytes);
	int32 length = static_cast<int32>(std::strlen(bytes));
	int32 keys = 0;
	message->FindInt32("modifiers", &keys);
	uint32 modifierKeys = static_cast<uint32>(keys);

	switch (message->what) {
		case B_KEY_DOWN: {
			if ((modifierKeys & B_COMMAND_KEY) && length > 0) {
				int32 rawChar = 0;
				message->FindInt32("raw_char", &rawChar);
				// Prefers the raw character if it is ASCII and otherwise takes the first byte
				// typed, since modifiers can change the bytes. Lower case matches the form stored
				// by AddShortcut.
				uint32 key = static_cast<uint32>(std::tolower(
					rawChar > 0 && rawChar < 128 ? rawChar : static_cast<unsigned char>(bytes[0])));
				uint32 wanted = (modifierKeys | B_COMMAND_KEY) & kShortcutModifiers;
				for (int32 i = 0; i < fShortcuts.CountItems(); i++) {
					Shortcut* shortcut = static_cast<Shortcut*>(fShortcuts.ItemAt(i));
					if (shortcut->key == key && shortcut->modifiers == wanted) {
						// Posted rather than handled on the spot; the shortcut keeps its message
						// for the next time.
						PostMessageNoWait(shortcut->message);
						return;
					}
				}
			}
			if (length == 1 && _OpenMenuByKey(message, bytes, modifierKeys))
				return;
			// Enter still reaches the default button with Shift or Control held, but not with
			// Command or Option.
			bool plain = !(modifierKeys & (B_COMMAND_KEY | B_OPTION_KEY));
			// Checked before the focus, so the default button gets Enter even when another view
			// has the focus.
			if (length == 1 && bytes[0] == B_ENTER && plain && fDefaultButtonView != nullptr) {
				fDefaultButtonView->KeyDown(bytes, length);
				return;
			}
			if (length == 1 && bytes[0] == B_ESCAPE && (fFlags & B_CLOSE_ON_ESCAPE)) {
				// Posted as a request, so QuitRequested() can still refuse.
				BMessage quit(B_QUIT_REQUESTED);
				PostMessageNoWait(&quit);
				return;
			}
			if (fFocus != nullptr) {
				fFocus->KeyDown(bytes, length);
			} else if (length == 1 && bytes[0] == B_TAB
				&& !(modifierKeys & (B_OPTION_KEY | B_MENU_KEY))) {
				_Navigate(nullptr, (modifierKeys & B_SHIFT_KEY) != 0,
					(modifierKeys & B_CONTROL_KEY) != 0);
			}
			break;
		}
		case B_KEY_UP:
			if (fFocus != nullptr)
				fFocus->KeyUp(bytes, length);
			break;
		// Modifier changes and unmapped keys have no hook of their own, so the focus view gets the
		// message as it is.
		default:
			if (fFocus != nullptr)
				fFocus->MessageReceived(message);
			break;
	}
}

// Opens a menu for F10 or for Option with a letter; returns false to let the key travel on.
bool BWindow::_OpenMenuByKey(BMessage* message, const char* bytes, uint32 modifierKeys)
{
	BMenuBar* bar = fKeyMenuBar;
	// A menu field's own bar is no menu bar to the keyboard.
	if (bar == nullptr || bar->IsHidden() || dynamic_cast<BMenuField*>(bar->Parent()) != nullptr
		|| bar->CountItems() == 0 || bar->IsTracking()) {
		return false;
	}
	int32 key = 0;
	message->FindInt32("key", &key);
	// Other modifiers are left out, so one that is merely locked on does not spoil the exact
	// comparisons below.
	uint32 held = modifierKeys & (B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY);
	int32 index = -1;
	if (bytes[0] == B_FUNCTION_KEY && key == B_F10_KEY && held == 0) {
		index = 0;
	} else if (held == B_OPTION_KEY) {
		int32 rawChar = 0;
		message->FindInt32("raw_char", &rawChar);
		int letter = std::tolower(rawChar > 0 && rawChar < 128
			? rawChar : static_cast<unsigned char>(bytes[0]));
		// Control characters and space never match. Otherwise the first item whose label starts
		// with the letter is taken, regardless of case.
		for (int32 i = 0; letter > ' ' && i < bar->CountItems(); i++) {
			const char* label = bar->ItemAt(i)->Label();
			if (label != nullptr && std::tolower(static_cast<unsigned char>(label[0])) == letter) {
				index = i;
				break;
			}
		}
	}
	if (index < 0 || !bar->ItemAt(index)->IsEnabled())
		return false;
	BRect frame = bar->ItemAt(index)->Frame();
	bar->StartTracking(index, bar->ConvertToScreen(BPoint(frame.left, frame.bottom)), true);
	return true;
}

// Moves the focus; null leaves the window without one. fFocus already names the new view when the
// old one is told, so a hook asking for the focus gets the new answer.
void BWindow::_SetFocus(BView* view)
{
	BView* old = fFocus;
	if (old == view)
		return;
	fFocus = view;
	fAccessibleDirty = true;
	// The old view's MakeFocus learns it lost the focus (and redraws).
	if (old != nullptr)
		old->MakeFocus(false);
}

namespace {

// Lists views in tree order, parents before children, which is the order of keyboard navigation. A
// hidden view takes its whole subtree out.
void CollectNavigable(BView* view, bool jump, std::vector<BView*>* views)
{
	if (view->IsHidden())
		return;
	uint32 flag = jump ? B_NAVIGABLE_JUMP : B_NAVIGABLE;
	if (view->Flags() & flag)
		views->push_back(view);
	for (int32 i = 0; i < view->CountChildren(); i++)
		CollectNavigable(view->ChildAt(i), jump, views);
}

// The first navigable view at or inside `group`.
BView* FirstNavigable(BView* group)
{
	std::vector<BView*> views;
	CollectNavigable(group, false, &views);
	return views.empty() ? nullptr : views.front();
}

}  // namespace

// Moves the focus to the neighbour of `from`, or to the first or last view when `from` is null or
// lies in none of the candidates. Returns false if there is nowhere else to go.
bool BWindow::_Navigate(BView* from, bool backwards, bool jump)
{
	std::vector<BView*> views;
	CollectNavigable(fTopView, jump, &views);
	if (views.empty())
		return false;
	int32 count = static_cast<int32>(views.size());
	int32 index = -1;
	for (int32 i = 0; i < count; i++) {
		BView* candidate = views[static_cast<size_t>(i)];
		// Climbs from `from` to the root, so that a view inside a group finds that group among the
		// candidates.
		for (BView* view = from; view != nullptr; view = view->fParent) {
			if (view == candidate) {
				index = i;
				break;
			}
		}
		// In a jump the search goes on: an inner group comes after the one around it, so the last
		// match is the innermost.
		if (index >= 0 && !jump)
			break;
	}
	// Wraps around at both ends. With 4 views, backwards from 0 gives (0 + 3) % 4 = 3 and forwards
	// from 3 gives (3 + 1) % 4 = 0; adding count - 1 avoids a negative remainder.
	int32 next;
	if (index < 0)
		next = backwards ? count - 1 : 0;
	else
		next = (index + (backwards ? count - 1 : 1)) % count;
	BView* target = views[static_cast<size_t>(next)];
	if (jump) {
		// A group passes the focus to its first navigable view and takes it itself only if it has
		// none.
		BView* inside = FirstNavigable(target);
		if (inside != nullptr)
			target = inside;
	}
	if (target == from)
		return false;
	target->MakeFocus(true);
	return true;
}
