#include "LiteWindow.h"

#include "LiteWindowSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace litedisplay {

namespace {

// How long a shown window waits for its first frame before it appears
// anyway (a window thread that is slow to draw should not keep it hidden).
constexpr int64_t kFirstFrameWait = 250000;
// Two presses of one button this close in time and place are a double click.
constexpr int64_t kDoubleClickInterval = 400000;
constexpr float kDoubleClickDistance = 5;

}	// namespace


Window::Window(display_window_id id, std::shared_ptr<WindowShared> shared,
	const display_window_description& windowDescription, std::string title)
	:
	fId(id),
	fShared(std::move(shared)),
	fKind(windowDescription.kind),
	fFlags(windowDescription.flags),
	fParent(windowDescription.parent),
	fTitle(std::move(title)),
	fMinWidth(windowDescription.minWidth),
	fMaxWidth(windowDescription.maxWidth),
	fMinHeight(windowDescription.minHeight),
	fMaxHeight(windowDescription.maxHeight),
	fAlive(std::make_shared<bool>(true))
{
	fGeometry.x = static_cast<int32_t>(std::lround(windowDescription.x));
	fGeometry.y = static_cast<int32_t>(std::lround(windowDescription.y));
	fGeometry.width = std::max(1, static_cast<int32_t>(std::lround(windowDescription.width)));
	fGeometry.height = std::max(1,
		static_cast<int32_t>(std::lround(windowDescription.height)));
	if (WindowSystem* system = Server::Get().System())
		system->Created(this);
	_UpdateShared();
}


Window::~Window()
{
	*fAlive = false;
	_ReleaseGrab();
	Server& server = Server::Get();
	if (server.activeWindow == this) {
		server.activeWindow = nullptr;
		server.activeWindowId = 0;
	}
	if (WindowSystem* system = server.System())
		system->Destroyed(this);
	ForgetWindow(fId);
}


bool
Window::TakesFocus() const
{
	return !(fFlags & (kDisplayAvoidFocus | kDisplayOffscreen)) && !IsPopup() && !IsToolTip();
}


Window*
Window::ParentWindow() const
{
	return fParent != 0 ? Server::Get().FindWindow(fParent) : nullptr;
}


int32_t
Window::MinWidth() const
{
	if (fFlags & kDisplayNotResizable)
		return fGeometry.width;
	return std::max(0, static_cast<int32_t>(std::ceil(fMinWidth)));
}


int32_t
Window::MinHeight() const
{
	if (fFlags & kDisplayNotResizable)
		return fGeometry.height;
	return std::max(0, static_cast<int32_t>(std::ceil(fMinHeight)));
}


int32_t
Window::MaxWidth() const
{
	if (fFlags & kDisplayNotResizable)
		return fGeometry.width;
	return fMaxWidth > 0 ? static_cast<int32_t>(std::floor(fMaxWidth)) : kNoLimit;
}


int32_t
Window::MaxHeight() const
{
	if (fFlags & kDisplayNotResizable)
		return fGeometry.height;
	return fMaxHeight > 0 ? static_cast<int32_t>(std::floor(fMaxHeight)) : kNoLimit;
}


void
Window::ApplyKind(display_window_kind kind, uint32_t flags)
{
	fKind = kind;
	fFlags = flags;
	WindowSystem* system = Server::Get().System();
	// A shown window that goes off the screen, or comes back on it.
	if ((flags & kDisplayOffscreen) && fVisible) {
		_ReleaseGrab();
		system->Hide(this);
		fVisible = false;
	}
	system->KindChanged(this);
	if (!(flags & kDisplayOffscreen) && fWantVisible && fHasFrame && !fVisible)
		_ReallyShow();
	_UpdateShared();
}


void
Window::SetTitleText(const std::string& title)
{
	fTitle = title;
	Server::Get().System()->TitleChanged(this);
	_UpdateShared();
}


void
Window::CommandMove(int32_t x, int32_t y)
{
	fGeometry.x = x;
	fGeometry.y = y;
	Server::Get().System()->GeometryChanged(this);
	_UpdateShared();
}


void
Window::CommandResize(int32_t width, int32_t height)
{
	// The program may resize a window the user cannot; the limits follow.
	fGeometry.width = std::max(1, width);
	fGeometry.height = std::max(1, height);
	Server::Get().System()->GeometryChanged(this);
	_UpdateShared();
}


void
Window::SetLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = minWidth;
	fMaxWidth = maxWidth;
	fMinHeight = minHeight;
	fMaxHeight = maxHeight;
	Server::Get().System()->GeometryChanged(this);
	_UpdateShared();
}


void
Window::CommandShow(bool activate)
{
	// A show still waiting for its first frame takes the keyboard when
	// either request wanted it.
	fActivateOnShow = fShowPending ? (fActivateOnShow || activate) : activate;
	fWantVisible = true;
	if (!fHasFrame) {
		if (!fShowPending) {
			fShowPending = true;
			std::weak_ptr<bool> alive = fAlive;
			Server::Get().AddTimer(kFirstFrameWait, [this, alive] {
				if (alive.lock() && fShowPending && fWantVisible)
					_ReallyShow();
			});
		}
		return;
	}
	_ReallyShow();
}


void
Window::_ReallyShow()
{
	fShowPending = false;
	if (fFlags & kDisplayOffscreen) {
		// Drawn and kept, never mapped.
		_UpdateShared();
		return;
	}
	WindowSystem* system = Server::Get().System();
	system->GeometryChanged(this);
	if (!fActivateOnShow && !IsPopup()) {
		// Mapped without asking for the keyboard (X: a user time of 0).
		fActivateOnShow = true;
		if (!fVisible) {
			fVisible = true;
			system->Show(this, false);
		}
		_UpdateShared();
		return;
	}
	fVisible = true;
	system->Show(this, true);
	system->Raise(this);
	if (IsPopup())
		_TakeGrab();
	else if (TakesFocus())
		system->Activate(this);
	_UpdateShared();
}


void
Window::CommandHide()
{
	fWantVisible = false;
	fShowPending = false;
	_ReleaseGrab();
	if (fVisible) {
		fVisible = false;
		Server::Get().System()->Hide(this);
	}
	Server& server = Server::Get();
	if (server.activeWindow == this) {
		server.activeWindow = nullptr;
		server.activeWindowId = 0;
		SetActive(false);
	}
	_UpdateShared();
}


void
Window::CommandActivate()
{
	if (!fVisible)
		return;
	WindowSystem* system = Server::Get().System();
	system->Raise(this);
	if (TakesFocus())
		system->Activate(this);
}


void
Window::CommandAlert()
{
	if (Server::Get().activeWindow == this)
		return;
	{
		std::lock_guard<std::mutex> locker(fShared->lock);
		fShared->attention = true;
	}
	Server::Get().System()->SetAttention(this, true);
}


// X grabs the keyboard and the pointer for a whole client, not for one of
// its windows: grabbing again from another window moves the grab there, and
// any ungrab ends it for all. So the grab passes from pop-up to pop-up by
// grabbing from the new one, never by ungrabbing first; only the last pop-up
// to go ungrabs. Input that reaches another of our windows meanwhile is
// forwarded to `grabbingPopup`.
void
Window::_TakeGrab()
{
	Server& server = Server::Get();
	Window* previous = server.grabbingPopup;
	if (previous != nullptr && previous != this)
		previous->fGrabbing = false;
	fGrabbing = true;
	server.grabbingPopup = this;
	server.System()->Grab(this);
}


void
Window::_ReleaseGrab()
{
	if (!fGrabbing)
		return;
	fGrabbing = false;
	Server& server = Server::Get();
	if (server.grabbingPopup != this)
		return;
	server.grabbingPopup = nullptr;
	// A pop-up still open below (the menu a submenu came from, the newest
	// one if there are several) takes the grab over.
	Window* below = nullptr;
	for (auto& entry : server.windows) {
		Window* other = entry.second.get();
		if (other != this && other->IsPopup() && other->fVisible && other->fWantVisible)
			below = other;
	}
	if (below != nullptr) {
		below->fGrabbing = true;
		server.grabbingPopup = below;
		server.System()->Grab(below);
		return;
	}
	if (WindowSystem* system = server.System())
		system->Ungrab();
}


void
Window::RetryGrab()
{
	if (IsPopup() && fGrabbing && fVisible)
		Server::Get().System()->Grab(this);
}


void
Window::TakeFrame()
{
	PixelArea dirty;
	bool resized = false;
	{
		// Copied, not shared: the window thread's next frame goes into the
		// shared image while this one is on the screen.
		std::lock_guard<std::mutex> locker(fShared->lock);
		fShared->updatePosted = false;
		const Frame& frame = fShared->frame;
		if (frame.pixels.empty())
			return;
		dirty = fShared->dirty;
		fShared->dirty = PixelArea();
		fShared->framesShown++;
		if (fImage.width != frame.width || fImage.height != frame.height
			|| fImage.scale != frame.scale) {
			fImage = frame;
			resized = true;
		} else {
			PixelArea area = dirty.Intersected({0, 0, frame.width, frame.height});
			for (int32_t y = area.y; y < area.y + area.height; y++) {
				size_t offset = static_cast<size_t>(y) * frame.width + area.x;
				std::memcpy(fImage.pixels.data() + offset, frame.pixels.data() + offset,
					static_cast<size_t>(area.width) * 4);
			}
		}
	}
	bool first = !fHasFrame;
	fHasFrame = true;
	NotifyFrame(fId, fImage);
	if (fVisible) {
		PixelArea all = {0, 0, fImage.width, fImage.height};
		Server::Get().System()->Draw(this, first || resized ? all : dirty.Intersected(all));
	}
	if (fShowPending && fWantVisible)
		_ReallyShow();
}


void
Window::SetActive(bool active)
{
	bool hadAttention;
	{
		std::lock_guard<std::mutex> locker(fShared->lock);
		if (fShared->active == active)
			return;
		fShared->active = active;
		hadAttention = fShared->attention;
		if (active)
			fShared->attention = false;
	}
	if (active && hadAttention)
		Server::Get().System()->SetAttention(this, false);
	display_event event = {};
	event.type = kDisplayWindowActivated;
	event.active = active;
	_Send(event);
}


bool
Window::_ForwardPointer(uint32_t type, display_point screen, uint32_t button,
	uint32_t buttons, uint32_t modifiers)
{
	// While a pop-up holds the grab, pointer input that reaches another of
	// our windows belongs to the pop-up (as the window system would send it).
	Window* popup = Server::Get().grabbingPopup;
	if (popup == nullptr || popup == this)
		return false;
	display_point local = {screen.x - static_cast<float>(popup->fGeometry.x),
		screen.y - static_cast<float>(popup->fGeometry.y)};
	popup->PointerEvent(type, local, screen, button, buttons, modifiers);
	return true;
}


void
Window::PointerEvent(uint32_t type, display_point where, display_point screen,
	uint32_t button, uint32_t buttons, uint32_t modifiers)
{
	if (_ForwardPointer(type, screen, button, buttons, modifiers))
		return;
	bool inside = where.x >= 0 && where.y >= 0
		&& where.x <= static_cast<float>(fGeometry.width)
		&& where.y <= static_cast<float>(fGeometry.height);
	if (type == kDisplayMouseDown && IsPopup() && (fFlags & kDisplayDismissOnOutsideClick)
		&& !inside) {
		CommandHide();
		display_event dismissed = {};
		dismissed.type = kDisplayPopupDismissed;
		dismissed.x = where.x;
		dismissed.y = where.y;
		dismissed.screenX = screen.x;
		dismissed.screenY = screen.y;
		dismissed.buttons = buttons;
		dismissed.modifiers = modifiers;
		_Send(dismissed);
		return;
	}
	display_event event = {};
	event.type = type;
	event.x = where.x;
	event.y = where.y;
	event.screenX = screen.x;
	event.screenY = screen.y;
	event.buttons = buttons;
	event.modifiers = modifiers;
	event.when = Now();
	if (type == kDisplayMouseDown) {
		if (button == fLastClickButton && event.when - fLastClickTime <= kDoubleClickInterval
			&& std::fabs(where.x - fLastClickPosition.x) <= kDoubleClickDistance
			&& std::fabs(where.y - fLastClickPosition.y) <= kDoubleClickDistance) {
			fClickCount++;
		} else {
			fClickCount = 1;
		}
		fLastClickTime = event.when;
		fLastClickPosition = where;
		fLastClickButton = button;
		event.clicks = fClickCount;
	}
	fButtons = buttons;
	Server::Get().SetPointer(screen, buttons, modifiers, fId);
	_Send(event);
}


void
Window::WheelEvent(display_point where, display_point screen, float deltaX, float deltaY,
	uint32_t buttons, uint32_t modifiers)
{
	display_event event = {};
	event.type = kDisplayMouseWheel;
	event.x = where.x;
	event.y = where.y;
	event.screenX = screen.x;
	event.screenY = screen.y;
	event.buttons = buttons;
	event.modifiers = modifiers;
	event.deltaX = deltaX;
	event.deltaY = deltaY;
	_Send(event);
}


void
Window::KeyEvent(display_event event)
{
	Server& server = Server::Get();
	Window* popup = server.grabbingPopup;
	if (popup != nullptr && popup != this) {
		popup->KeyEvent(event);
		return;
	}
	server.SetModifiers(event.modifiers);
	_Send(event);
}


void
Window::Crossing(bool entered, display_point where, display_point screen)
{
	display_event event = {};
	event.type = entered ? kDisplayMouseEntered : kDisplayMouseExited;
	if (entered) {
		event.x = where.x;
		event.y = where.y;
		event.screenX = screen.x;
		event.screenY = screen.y;
	}
	event.buttons = fButtons;
	_Send(event);
}


void
Window::CloseRequest()
{
	// Only the program closes its windows: tell it and keep the window.
	display_event close = {};
	close.type = kDisplayCloseRequested;
	if (IsPopup()) {
		// The window system ended the pop-up: dismissed, as by a press outside.
		CommandHide();
		close.type = kDisplayPopupDismissed;
	}
	_Send(close);
}


void
Window::SystemGeometry(const WindowGeometry& geometry)
{
	if (geometry.width != fGeometry.width || geometry.height != fGeometry.height) {
		fGeometry.width = geometry.width;
		fGeometry.height = geometry.height;
		display_event event = {};
		event.type = kDisplayWindowResized;
		event.width = static_cast<float>(geometry.width);
		event.height = static_cast<float>(geometry.height);
		_Send(event);
	}
	if ((geometry.x != fGeometry.x || geometry.y != fGeometry.y) && fVisible) {
		fGeometry.x = geometry.x;
		fGeometry.y = geometry.y;
		display_event event = {};
		event.type = kDisplayWindowMoved;
		event.x = static_cast<float>(geometry.x);
		event.y = static_cast<float>(geometry.y);
		_Send(event);
	}
	_UpdateShared();
}


void
Window::UserResize(int32_t width, int32_t height)
{
	if (fFlags & kDisplayNotResizable)
		return;
	// As a window manager would: within the limits.
	WindowGeometry geometry = fGeometry;
	geometry.width = std::max(1, std::min(std::max(width, MinWidth()), MaxWidth()));
	geometry.height = std::max(1, std::min(std::max(height, MinHeight()), MaxHeight()));
	SystemGeometry(geometry);
	Server::Get().System()->GeometryChanged(this);
}


void
Window::UserMove(int32_t x, int32_t y)
{
	WindowGeometry geometry = fGeometry;
	geometry.x = x;
	geometry.y = y;
	SystemGeometry(geometry);
	Server::Get().System()->GeometryChanged(this);
}


void
Window::Exposed(const PixelArea& area)
{
	if (!fHasFrame || !fVisible)
		return;
	PixelArea drawn = area.Intersected({0, 0, fImage.width, fImage.height});
	if (!drawn.IsEmpty())
		Server::Get().System()->Draw(this, drawn);
}


void
Window::_UpdateShared()
{
	std::lock_guard<std::mutex> locker(fShared->lock);
	fShared->geometry = fGeometry;
	fShared->visible = fVisible;
	fShared->minWidth = static_cast<float>(MinWidth());
	fShared->minHeight = static_cast<float>(MinHeight());
	fShared->maxWidth = static_cast<float>(MaxWidth());
	fShared->maxHeight = static_cast<float>(MaxHeight());
	fShared->title = fTitle;
}


void
Window::_Send(display_event& event)
{
	if (event.when == 0)
		event.when = Now();
	std::shared_ptr<DisplayEventSink> sink;
	{
		std::lock_guard<std::mutex> locker(fShared->lock);
		sink = fShared->sink;
	}
	if (sink)
		sink->EventArrived(fId, event);
}

}	// namespace litedisplay
