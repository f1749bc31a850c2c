// ServerWindow: one real window on the GUI thread. It shows the latest
// frame its window thread handed over and turns Qt's input and window events
// into display_events for the window's sink.

#include "DisplayAccessiblePrivate.h"
#include "DisplayServerPrivate.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace display_private {

namespace {

// How long a shown window waits for its first frame before it appears
// anyway (a window thread that is slow to draw should not keep it hidden).
constexpr int kFirstFrameWaitMs = 250;
// Used by _ApplyLimits for a maximum of 0 or less, which means no limit.
constexpr int kNoLimit = 16777215;   // QWINDOWSIZE_MAX

// Be key codes of a PC keyboard, by Qt key (layout-independent enough for
// what programs look at: function keys, arrows, letters and digits).
int32_t BeKeyCode(int key)
{
	// A letter's place in its string is its place in the keyboard row: 'E' is at 2 in kTopRow, so
	// its code is 0x27 + 2 = 0x29. Qt's codes for A to Z equal the ASCII letters, which is what
	// lets strchr find them.
	static const char kTopRow[] = "QWERTYUIOP";
	static const char kMiddleRow[] = "ASDFGHJKL";
	static const char kBottomRow[] = "ZXCVBNM";
	if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
		return 0x02 + (key - Qt::Key_F1);
	if (key >= Qt::Key_1 && key <= Qt::Key_9)
		return 0x12 + (key - Qt::Key_1);
	// The range test also keeps 0 away from strchr, which would match the string's terminator.
	if (key >= Qt::Key_A && key <= Qt::Key_Z) {
		if (const char* at = std::strchr(kTopRow, key))
			return 0x27 + static_cast<int32_t>(at - kTopRow);
		if (const char* at = std::strchr(kMiddleRow, key))
			return 0x3c + static_cast<int32_t>(at - kMiddleRow);
		if (const char* at = std::strchr(kBottomRow, key))
			return 0x4c + static_cast<int32_t>(at - kBottomRow);
	}
	switch (key) {
		case Qt::Key_Escape: return 0x01;
		case Qt::Key_Print: return 0x0e;
		case Qt::Key_ScrollLock: return 0x0f;
		case Qt::Key_Pause: return 0x10;
		case Qt::Key_QuoteLeft: return 0x11;
		// Zero follows 9 on the keyboard: 9 gives 0x12 + 8 = 0x1a, and this is the next code. In
		// Qt's numbering 0 comes before 1, so the range above cannot cover it.
		case Qt::Key_0: return 0x1b;
		case Qt::Key_Minus: return 0x1c;
		case Qt::Key_Equal: return 0x1d;
		case Qt::Key_Backspace: return 0x1e;
		case Qt::Key_Insert: return 0x1f;
		case Qt::Key_Home: return 0x20;
		case Qt::Key_PageUp: return 0x21;
		case Qt::Key_NumLock: return 0x22;
		case Qt::Key_Tab:
		// Qt reports Shift+Tab as Backtab; it is the same key, and the modifiers tell the two
		// apart.
		case Qt::Key_Backtab: return 0x26;
		case Qt::Key_BracketLeft: return 0x31;
		case Qt::Key_BracketRight: return 0x32;
		case Qt::Key_Backslash: return 0x33;
		case Qt::Key_Delete: return 0x34;
		case Qt::Key_End: return 0x35;
		case Qt::Key_PageDown: return 0x36;
		case Qt::Key_CapsLock: return 0x3b;
		case Qt::Key_Semicolon: return 0x45;
		case Qt::Key_Apostrophe: return 0x46;
		case Qt::Key_Return: return 0x47;
		case Qt::Key_Shift: return 0x4b;
		case Qt::Key_Comma: return 0x53;
		case Qt::Key_Period: return 0x54;
		case Qt::Key_Slash: return 0x55;
		case Qt::Key_Up: return 0x57;
		case Qt::Key_Enter: return 0x5b;
		case Qt::Key_Control: return 0x5c;
		case Qt::Key_Alt: return 0x5d;
		case Qt::Key_Space: return 0x5e;
		case Qt::Key_AltGr: return 0x5f;
		case Qt::Key_Left: return 0x61;
		case Qt::Key_Down: return 0x62;
		case Qt::Key_Right: return 0x63;
		case Qt::Key_Meta: return 0x66;
		case Qt::Key_Menu: return 0x68;
		default: return 0;
	}
}

// The Be byte of a key that is not a character, or 0.
uint8_t SpecialByte(int key)
{
	switch (key) {
		case Qt::Key_Return:
		case Qt::Key_Enter: return 0x0a;
		case Qt::Key_Tab:
		case Qt::Key_Backtab: return 0x09;
		case Qt::Key_Escape: return 0x1b;
		case Qt::Key_Backspace: return 0x08;
		case Qt::Key_Delete: return 0x7f;
		case Qt::Key_Left: return 0x1c;
		case Qt::Key_Right: return 0x1d;
		case Qt::Key_Up: return 0x1e;
		case Qt::Key_Down: return 0x1f;
		case Qt::Key_Home: return 0x01;
		case Qt::Key_End: return 0x04;
		case Qt::Key_PageUp: return 0x0b;
		case Qt::Key_PageDown: return 0x0c;
		case Qt::Key_Insert: return 0x05;
		case Qt::Key_Menu: return 0x10;   // the context menu key, as a function key
		default:
			if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
				return 0x10;
			return 0;
	}
}

// Gives the bits a modifier key stands for, or 0 for other keys, which _KeyEvent uses to tell the
// two kinds apart. Control counts as both control and command. Qt's key code does not say which
// side was pressed, so the left bit is set for either.
uint32_t ModifierBit(int key)
{
	switch (key) {
		case Qt::Key_Shift: return kDisplayShiftKey | kDisplayLeftShiftKey;
		case Qt::Key_Control:
			return kDisplayControlKey | kDisplayLeftControlKey | kDisplayCommandKey
				| kDisplayLeftCommandKey;
		case Qt::Key_Alt:
		case Qt::Key_AltGr: return kDisplayOptionKey | kDisplayLeftOptionKey;
		case Qt::Key_Meta:
		case Qt::Key_Super_L:
		case Qt::Key_Super_R: return kDisplayMenuKey;
		case Qt::Key_CapsLock: return kDisplayCapsLock;
		case Qt::Key_NumLock: return kDisplayNumLock;
		case Qt::Key_ScrollLock: return kDisplayScrollLock;
		default: return 0;
	}
}

// Cuts the text to fit the array with its terminator; byteCount leaves the terminator out.
void SetBytes(display_event& event, const QByteArray& bytes)
{
	int32_t count = static_cast<int32_t>(bytes.size());
	if (count > static_cast<int32_t>(sizeof(event.bytes)) - 1)
		count = static_cast<int32_t>(sizeof(event.bytes)) - 1;
	std::memcpy(event.bytes, bytes.constData(), static_cast<size_t>(count));
	event.bytes[count] = '\0';
	event.byteCount = count;
}

}  // namespace

ServerWindow::ServerWindow(display_window_id id, std::shared_ptr<WindowShared> shared,
	const display_window_description& windowDescription, const QString& title)
	:
	fId(id),
	fShared(std::move(shared)),
	fKind(windowDescription.kind),
	fFlags(windowDescription.flags),
	fParent(windowDescription.parent),
	fMinWidth(windowDescription.minWidth),
	fMaxWidth(windowDescription.maxWidth),
	fMinHeight(windowDescription.minHeight),
	fMaxHeight(windowDescription.maxHeight)
{
	setTitle(title);
	ApplyKind(windowDescription.kind, windowDescription.flags);
	QRect geometry(static_cast<int>(std::lround(windowDescription.x)),
		static_cast<int>(std::lround(windowDescription.y)),
		std::max(1, static_cast<int>(std::lround(windowDescription.width))),
		std::max(1, static_cast<int>(std::lround(windowDescription.height))));
	// Recorded before setGeometry, so that _ReportGeometry finds no difference and does not report
	// the program's own placement back to it.
	fKnownGeometry = geometry;
	setGeometry(geometry);
	// ApplyKind has already applied limits, but before the geometry was known. A window that is
	// not resizable is pinned to the size in fKnownGeometry, so this has to run again.
	_ApplyLimits();
	fScale = static_cast<float>(devicePixelRatio());
	_UpdateShared();
}

ServerWindow::~ServerWindow()
{
	// Keeps the server from holding a pointer to a destroyed window in grabbingPopup, and lets a
	// pop-up below take over.
	_ReleaseGrab();
}

ServerWindow* ServerWindow::ParentWindow() const
{
	// Looked up by id at each call instead of keeping a pointer; 0 means there is no parent.
	return fParent != 0 ? Server::Get().Window(fParent) : nullptr;
}

void ServerWindow::ApplyKind(display_window_kind kind, uint32_t flags)
{
	fKind = kind;
	fFlags = flags;
	Qt::WindowFlags qtFlags;
	switch (kind) {
		case kDisplayFloatingWindow: qtFlags = Qt::Tool; break;
		case kDisplayModalWindow: qtFlags = Qt::Dialog; break;
		case kDisplayPopupWindow:
			qtFlags = Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
			break;
		case kDisplayBorderlessWindow: qtFlags = Qt::Window | Qt::FramelessWindowHint; break;
		case kDisplayToolTipWindow:
			// Override-redirect on X: no window manager moves or focuses it.
			qtFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
				| Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;
			break;
		default: qtFlags = Qt::Window; break;
	}
	if (kind != kDisplayPopupWindow && kind != kDisplayBorderlessWindow
		&& kind != kDisplayToolTipWindow) {
		qtFlags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
		if (!(flags & kDisplayNotClosable))
			qtFlags |= Qt::WindowCloseButtonHint;
		if (!(flags & kDisplayNotZoomable) && !(flags & kDisplayNotResizable))
			qtFlags |= Qt::WindowMaximizeButtonHint;
		if (!(flags & kDisplayNotMinimizable) && kind == kDisplayNormalWindow)
			qtFlags |= Qt::WindowMinimizeButtonHint;
	}
	if (flags & kDisplayStaysOnTop)
		qtFlags |= Qt::WindowStaysOnTopHint;
	if (flags & kDisplayAvoidFocus)
		qtFlags |= Qt::WindowDoesNotAcceptFocus;
	bool wasVisible = isVisible();
	setFlags(qtFlags);
	setModality(kind == kDisplayModalWindow ? Qt::ApplicationModal : Qt::NonModal);
	ServerWindow* parent = ParentWindow();
	if (parent != nullptr && (kind == kDisplayModalWindow || kind == kDisplayFloatingWindow))
		setTransientParent(parent);
	_ApplyLimits();
	// A shown window that goes off the screen, or comes back on it.
	if ((flags & kDisplayOffscreen) && wasVisible) {
		setVisible(false);
		_UpdateShared();
	} else if (!(flags & kDisplayOffscreen) && fWantVisible && fHasFrame && !wasVisible) {
		_ReallyShow();
	}
}

void ServerWindow::SetTitleText(const QString& title)
{
	setTitle(title);
	_UpdateShared();
}

void ServerWindow::CommandMove(QPoint where)
{
	// The record changes first, as in the constructor, so the move event Qt sends for this is not
	// reported as a user's move.
	fKnownGeometry.moveTopLeft(where);
	setPosition(where);
	_UpdateShared();
}

void ServerWindow::CommandResize(QSize size)
{
	// A size of 0 by 40 becomes 1 by 40.
	size = size.expandedTo(QSize(1, 1));
	fKnownGeometry.setSize(size);
	// Minimum and maximum are both pinned to the old size at this point, so they have to move to
	// the new one before the resize.
	if (fFlags & kDisplayNotResizable) {
		// The program may resize a window the user cannot.
		setMinimumSize(size);
		setMaximumSize(size);
	}
	resize(size);
	_UpdateShared();
}

void ServerWindow::SetLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = minWidth;
	fMaxWidth = maxWidth;
	fMinHeight = minHeight;
	fMaxHeight = maxHeight;
	_ApplyLimits();
	_UpdateShared();
}

void ServerWindow::_ApplyLimits()
{
	// Equal minimum and maximum sizes keep the user from resizing. The limits the program asked
	// for stay in the members and apply again once the flag is gone.
	if (fFlags & kDisplayNotResizable) {
		QSize size = fKnownGeometry.size();
		setMinimumSize(size);
		setMaximumSize(size);
		return;
	}
	// Rounded inwards so whole sizes stay within the limits asked for: a minimum of 100.2 becomes
	// 101, and a maximum of 300.9 becomes 300.
	setMinimumSize(QSize(std::max(0, static_cast<int>(std::ceil(fMinWidth))),
		std::max(0, static_cast<int>(std::ceil(fMinHeight)))));
	setMaximumSize(QSize(fMaxWidth > 0 ? static_cast<int>(std::floor(fMaxWidth)) : kNoLimit,
		fMaxHeight > 0 ? static_cast<int>(std::floor(fMaxHeight)) : kNoLimit));
}

void ServerWindow::CommandShow(bool activate)
{
	// A show that is still waiting for its first frame takes the keyboard
	// when either request wanted it.
	fActivateOnShow = fShowPending ? (fActivateOnShow || activate) : activate;
	fWantVisible = true;
	if (!fHasFrame) {
		if (!fShowPending) {
			fShowPending = true;
			QTimer::singleShot(kFirstFrameWaitMs, this, [this] {
				if (fShowPending && fWantVisible)
					_ReallyShow();
			});
		}
		return;
	}
	_ReallyShow();
}

void ServerWindow::_ReallyShow()
{
	fShowPending = false;
	if (fFlags & kDisplayOffscreen) {
		// Drawn and kept, never mapped.
		_UpdateShared();
		return;
	}
	setGeometry(fKnownGeometry);
	if (IsPopup())
		setTransientParent(_PopupParent());
	if (!fActivateOnShow && !IsPopup()) {
		_ShowWithoutActivating();
		return;
	}
	setVisible(true);
	if (IsPopup()) {
		raise();
		_TakeGrab();
		PopupShownForAccessibility(fId);
	} else {
		raise();
		if (!(fFlags & kDisplayAvoidFocus))
			requestActivate();
	}
	_UpdateShared();
}

void ServerWindow::_ShowWithoutActivating()
{
	fActivateOnShow = true;
	if (isVisible()) {
		_UpdateShared();
		return;
	}
	// X: mapped with a user time of 0, which tells the window manager that
	// no user action asked for it, so it keeps the keyboard where it is.
	setProperty("_q_showWithoutActivating", true);
	// The offscreen platform gives the keyboard to every window it shows;
	// the focus change it queues is refused (Server::FocusWindowChanged),
	// as such a window manager would.
	fRefuseShownFocus = QGuiApplication::platformName() == QLatin1String("offscreen");
	setVisible(true);
	setProperty("_q_showWithoutActivating", QVariant());
	_UpdateShared();
}

bool ServerWindow::TakeFocusRefusal()
{
	bool refuse = fRefuseShownFocus;
	fRefuseShownFocus = false;
	return refuse;
}

void ServerWindow::CommandHide()
{
	fWantVisible = false;
	fShowPending = false;
	_ReleaseGrab();
	bool popupGoes = IsPopup() && isVisible();
	setVisible(false);
	if (popupGoes)
		PopupHiddenForAccessibility(fId);
	Server& server = Server::Get();
	if (server.activeWindow == this) {
		server.activeWindow = nullptr;
		SetActive(false);
	}
	_UpdateShared();
}

// What a pop-up opens over. Wayland places a pop-up only relative to a
// parent surface (and a pop-up that takes the keyboard must be the child
// of the one open before it), X ignores it: the pop-up holding the grab (a
// submenu's menu), else the window named as the parent, else the active
// window, else the newest one shown.
QWindow* ServerWindow::_PopupParent() const
{
	Server& server = Server::Get();
	ServerWindow* popup = server.grabbingPopup;
	if (popup != nullptr && popup != this && popup->isVisible())
		return popup;
	ServerWindow* parent = ParentWindow();
	if (parent != nullptr && parent->isVisible())
		return parent;
	if (server.activeWindow != nullptr && server.activeWindow != this
		&& server.activeWindow->isVisible()) {
		return server.activeWindow;
	}
	ServerWindow* newest = nullptr;
	for (auto& entry : server.windows) {
		ServerWindow* other = entry.second;
		if (other != this && !other->IsPopup() && other->isVisible())
			newest = other;
	}
	return newest;
}

void ServerWindow::CommandActivate()
{
	if (!isVisible())
		return;
	fRefuseShownFocus = false;
	raise();
	Server& server = Server::Get();
	if (QGuiApplication::focusWindow() == this && server.activeWindow != this) {
		// Qt already counts it focused (a refused offscreen focus with no
		// other window to hand it back to): Qt sends no change again.
		server.FocusWindowChanged(this);
		return;
	}
	requestActivate();
}

void ServerWindow::CommandAlert()
{
	if (Server::Get().activeWindow == this)
		return;
	{
		std::lock_guard<std::mutex> locker(fShared->lock);
		fShared->attention = true;
	}
	// Until the window is activated (Qt clears the state then).
	alert(0);
}

// X grabs the keyboard and the pointer for a whole client, not for one of
// its windows: grabbing again from another window moves the grab there, and
// any ungrab ends it for every window. So the grab passes from pop-up to
// pop-up by grabbing from the new one, never by ungrabbing first (which
// would leave a moment without a grab, or none at all when the new window
// is not mapped yet and its grab fails); only the last pop-up to go
// ungrabs. Until a failed grab succeeds on exposure, X still sends the
// input to the previous pop-up, which forwards it to `grabbingPopup`.
void ServerWindow::_TakeGrab()
{
	Server& server = Server::Get();
	ServerWindow* previous = server.grabbingPopup;
	// The previous pop-up loses its flag, so when it hides later its _ReleaseGrab returns at once
	// and leaves the new grab in place.
	if (previous != nullptr && previous != this)
		previous->fGrabbing = false;
	fGrabbing = true;
	server.grabbingPopup = this;
	_GrabInput();
}

void ServerWindow::_ReleaseGrab()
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
	ServerWindow* below = nullptr;
	// With a menu and its submenu open, hiding the submenu finds the menu here, and the grab moves
	// to it without an ungrab in between. Testing fWantVisible as well leaves out a pop-up that is
	// itself being hidden.
	for (auto& entry : server.windows) {
		ServerWindow* other = entry.second;
		if (other != this && other->IsPopup() && other->isVisible() && other->fWantVisible)
			below = other;
	}
	if (below != nullptr) {
		below->fGrabbing = true;
		server.grabbingPopup = below;
		below->_GrabInput();
		return;
	}
	// Reached only when no other pop-up is open, since an ungrab ends the grab for all windows.
	setMouseGrabEnabled(false);
	setKeyboardGrabEnabled(false);
}

// The results are not checked: a grab can fail before the window is mapped, and exposeEvent calls
// this again.
void ServerWindow::_GrabInput()
{
	setKeyboardGrabEnabled(true);
	setMouseGrabEnabled(true);
}

void ServerWindow::TakeFrame()
{
	QRectF dirty;
	{
		// Copied, not shared: a reference kept here would make the next
		// frame's copy into the server's image copy all of it first.
		std::lock_guard<std::mutex> locker(fShared->lock);
		// Cleared under the lock and before the frame is read, so a frame handed over after this
		// can post a new update.
		fShared->updatePosted = false;
		if (fShared->frame.isNull())
			return;
		dirty = fShared->dirty;
		// Taken and reset under the same lock as the copy, so areas that change later count
		// towards the next frame.
		fShared->dirty = QRectF();
		fShared->framesShown++;
		// A true result empties the dirty area, which leads to a full repaint below.
		if (UpdateFrameCopy(&fFrame, fShared->frame, dirty))
			dirty = QRectF();
	}
	bool first = !fHasFrame;
	fHasFrame = true;
	// Called after the lock is released, with this window's own copy of the frame.
	Server::Get().FrameTaken(fId, fFrame);
	// Otherwise only the changed area is repainted, rounded outwards and grown by one pixel a
	// side: x 10.5, y 10, size 20 by 5 becomes x 9, y 9, size 23 by 7.
	if (first || dirty.isEmpty())
		update();
	else
		update(dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
	// This is the frame a pending show was waiting for. It is already in fFrame, so the first
	// paint has something to draw.
	if (fShowPending && fWantVisible)
		_ReallyShow();
}

void ServerWindow::SetActive(bool active)
{
	{
		std::lock_guard<std::mutex> locker(fShared->lock);
		if (fShared->active == active)
			return;
		fShared->active = active;
		if (active)
			fShared->attention = false;
	}
	display_event event = {};
	event.type = kDisplayWindowActivated;
	event.active = active;
	_Send(event);
}

void ServerWindow::DeliverEvent(QEvent* event)
{
	// sendEvent handles the event before it returns and does not take ownership, so callers may
	// pass an event from their stack.
	QCoreApplication::sendEvent(this, event);
}

// fKnownGeometry is left unchanged on purpose: the resize event then differs from it, and
// _ReportGeometry tells the program, as for a real user.
void ServerWindow::UserResize(QSize size)
{
	if (fFlags & kDisplayNotResizable)
		return;
	// As a window manager would: within the limits.
	QSize limited = size.expandedTo(minimumSize()).boundedTo(maximumSize());
	// With limits of 100 by 50 and 300 by 200, a request for 500 by 20 becomes 300 by 50.
	resize(limited.expandedTo(QSize(1, 1)));
}

void ServerWindow::UserMove(QPoint where)
{
	// As in UserResize, the record stays as it was so that the move is reported.
	setPosition(where);
}

void ServerWindow::paintEvent(QPaintEvent* event)
{
	QPainter painter(this);
	// Replaces the pixels, alpha included, instead of blending the frame over what was there.
	painter.setCompositionMode(QPainter::CompositionMode_Source);
	painter.setClipRegion(event->region());
	if (fHasFrame) {
		painter.drawImage(QPointF(0, 0), fFrame);
		// A window that has just grown can be larger than its latest frame: at 300 wide with a
		// frame of 200, the strip of 100 on the right is filled with grey until a new frame comes.
		QRegion uncovered = event->region()
			- QRect(QPoint(0, 0), fFrame.deviceIndependentSize().toSize());
		for (const QRect& rect : uncovered)
			painter.fillRect(rect, QColor(216, 216, 216));
	} else {
		painter.fillRect(event->rect(), QColor(216, 216, 216));
	}
}

void ServerWindow::exposeEvent(QExposeEvent* event)
{
	if (isExposed() && IsPopup() && fGrabbing) {
		// A grab asked for before the window was mapped may have failed.
		_GrabInput();
	}
	// The pixel ratio can change when a window reaches another screen, so it is compared on
	// expose, resize and move.
	_CheckScale();
	QRasterWindow::exposeEvent(event);
}

void ServerWindow::resizeEvent(QResizeEvent* event)
{
	_ReportGeometry();
	_CheckScale();
	QRasterWindow::resizeEvent(event);
}

void ServerWindow::moveEvent(QMoveEvent* event)
{
	_ReportGeometry();
	_CheckScale();
	QRasterWindow::moveEvent(event);
}

void ServerWindow::_ReportGeometry()
{
	QRect geometry = this->geometry();
	// Only differences from fKnownGeometry are sent. After CommandResize to 300 by 200 the resize
	// event matches the record and nothing goes out; when the user then drags to 320 by 200, the
	// record is updated and one event is sent.
	if (geometry.size() != fKnownGeometry.size()) {
		fKnownGeometry.setSize(geometry.size());
		display_event event = {};
		event.type = kDisplayWindowResized;
		event.width = static_cast<float>(geometry.width());
		event.height = static_cast<float>(geometry.height());
		_Send(event);
	}
	// A hidden window's position is neither reported nor recorded, which keeps the program's
	// choice for _ReallyShow.
	if (geometry.topLeft() != fKnownGeometry.topLeft() && isVisible()) {
		fKnownGeometry.moveTopLeft(geometry.topLeft());
		display_event event = {};
		event.type = kDisplayWindowMoved;
		event.x = static_cast<float>(geometry.x());
		event.y = static_cast<float>(geometry.y());
		_Send(event);
	}
	_UpdateShared();
}

void ServerWindow::_CheckScale()
{
	float scale = static_cast<float>(devicePixelRatio());
	// An exact comparison is enough, since both values come from the same conversion of
	// devicePixelRatio.
	if (scale == fScale)
		return;
	fScale = scale;
	display_event event = {};
	event.type = kDisplayScaleChanged;
	event.scale = scale;
	_Send(event);
}

// Publishes the GUI thread's state under the lock for readers on other threads. Methods that
// change the geometry, limits, title or visibility call it last, so what is read there is up to
// date.
void ServerWindow::_UpdateShared()
{
	std::lock_guard<std::mutex> locker(fShared->lock);
	fShared->geometry = fKnownGeometry;
	fShared->visible = isVisible();
	fShared->minWidth = static_cast<float>(minimumWidth());
	fShared->minHeight = static_cast<float>(minimumHeight());
	fShared->maxWidth = static_cast<float>(maximumWidth());
	fShared->maxHeight = static_cast<float>(maximumHeight());
	fShared->title = title();
}

void ServerWindow::_Send(display_event& event)
{
	// An event that already has a time keeps it; mouse events carry the one used for counting
	// clicks.
	if (event.when == 0)
		event.when = Now();
	// The sink is copied under the lock and called outside it, so it may use code that takes the
	// lock, and it stays alive through the call even if it is replaced meanwhile. With no sink the
	// event is dropped.
	std::shared_ptr<DisplayEventSink> sink;
	{
		std::lock_guard<std::mutex> locker(fShared->lock);
		sink = fShared->sink;
	}
	if (sink)
		sink->EventArrived(fId, event);
}

bool ServerWindow::_ForwardToPopup(QEvent* event)
{
	// While a pop-up holds the grab, input that reaches another of our
	// windows belongs to the pop-up (the window system would send it there).
	ServerWindow* popup = Server::Get().grabbingPopup;
	// The popup == this test also ends the forwarding: the pop-up's own handler runs this again
	// and must handle the event itself.
	if (popup == nullptr || popup == this)
		return false;
	if (auto* mouse = dynamic_cast<QMouseEvent*>(event)) {
		QPointF global = mouse->globalPosition();
		// The position is made relative to the pop-up. With the pop-up at 100, 100, a press at 90,
		// 120 on the screen becomes -10, 20, which its mousePressEvent recognises as outside.
		QPointF local = global - QPointF(popup->geometry().topLeft());
		QMouseEvent forwarded(mouse->type(), local, global, mouse->button(), mouse->buttons(),
			mouse->modifiers());
		popup->DeliverEvent(&forwarded);
		return true;
	}
	if (auto* key = dynamic_cast<QKeyEvent*>(event)) {
		QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text(),
			key->isAutoRepeat());
		popup->DeliverEvent(&forwarded);
		return true;
	}
	return false;
}

void ServerWindow::mousePressEvent(QMouseEvent* event)
{
	if (_ForwardToPopup(event))
		return;
	// Without the dismiss flag a pop-up gets outside presses as normal mouse-down events, with
	// coordinates outside its bounds.
	if (IsPopup() && (fFlags & kDisplayDismissOnOutsideClick)
		&& !QRectF(QPointF(0, 0), QSizeF(size())).contains(event->position())) {
		// Hidden before the program hears of it, so the grab has been passed on or ended by then.
		// The press itself is used up and not sent as a mouse down.
		CommandHide();
		display_event dismissed = {};
		dismissed.type = kDisplayPopupDismissed;
		dismissed.x = static_cast<float>(event->position().x());
		dismissed.y = static_cast<float>(event->position().y());
		dismissed.screenX = static_cast<float>(event->globalPosition().x());
		dismissed.screenY = static_cast<float>(event->globalPosition().y());
		dismissed.buttons = ButtonsFromQt(event->buttons());
		dismissed.modifiers = ModifiersFromQt(event->modifiers());
		_Send(dismissed);
		return;
	}
	_MouseEvent(kDisplayMouseDown, event);
}

void ServerWindow::mouseReleaseEvent(QMouseEvent* event)
{
	if (_ForwardToPopup(event))
		return;
	_MouseEvent(kDisplayMouseUp, event);
}

void ServerWindow::mouseMoveEvent(QMouseEvent* event)
{
	if (_ForwardToPopup(event))
		return;
	_MouseEvent(kDisplayMouseMoved, event);
}

void ServerWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
	// Qt sends the second press both as a press and as this; clicks are
	// counted on the presses.
	event->accept();
}

void ServerWindow::_MouseEvent(uint32_t type, QMouseEvent* qtEvent)
{
	display_event event = {};
	event.type = type;
	event.x = static_cast<float>(qtEvent->position().x());
	event.y = static_cast<float>(qtEvent->position().y());
	event.screenX = static_cast<float>(qtEvent->globalPosition().x());
	event.screenY = static_cast<float>(qtEvent->globalPosition().y());
	event.buttons = ButtonsFromQt(qtEvent->buttons());
	event.modifiers = ModifiersFromQt(qtEvent->modifiers());
	event.when = Now();
	if (type == kDisplayMouseDown) {
		// button() is the one just pressed, while event.buttons holds all that are down. Clicks
		// are counted for the same button only.
		uint32_t button = ButtonsFromQt(qtEvent->button());
		QStyleHints* hints = QGuiApplication::styleHints();
		// Qt gives milliseconds and event times are a thousand times finer: 400 becomes 400000.
		int64_t interval = static_cast<int64_t>(hints->mouseDoubleClickInterval()) * 1000;
		qreal distance = hints->mouseDoubleClickDistance();
		QPointF moved = qtEvent->position() - fLastClickPosition;
		// Each press is compared with the one before it, not with the first of the series, so
		// quick presses in one place count 1, 2, 3 and onwards without an upper end.
		if (button == fLastClickButton && event.when - fLastClickTime <= interval
			&& std::fabs(moved.x()) <= distance && std::fabs(moved.y()) <= distance) {
			fClickCount++;
		} else {
			fClickCount = 1;
		}
		fLastClickTime = event.when;
		fLastClickPosition = qtEvent->position();
		fLastClickButton = button;
		event.clicks = fClickCount;
	}
	// Kept for the enter and leave events, as Qt's leave event carries no buttons.
	fButtons = event.buttons;
	// The server's pointer state is updated first, so it already matches when the sink gets the
	// event.
	Server::Get().SetPointer(qtEvent->globalPosition(), event.buttons, event.modifiers, fId);
	_Send(event);
}

void ServerWindow::wheelEvent(QWheelEvent* qtEvent)
{
	display_event event = {};
	event.type = kDisplayMouseWheel;
	event.x = static_cast<float>(qtEvent->position().x());
	event.y = static_cast<float>(qtEvent->position().y());
	event.screenX = static_cast<float>(qtEvent->globalPosition().x());
	event.screenY = static_cast<float>(qtEvent->globalPosition().y());
	event.buttons = ButtonsFromQt(qtEvent->buttons());
	event.modifiers = ModifiersFromQt(qtEvent->modifiers());
	// Qt counts 120 for one notch and has the opposite sign: an angle of 120 upwards gives -1, and
	// 240 downwards gives 2.
	QPoint angle = qtEvent->angleDelta();
	if (!angle.isNull()) {
		// Be counts notches, positive downwards and to the right.
		event.deltaX = -static_cast<float>(angle.x()) / 120.0f;
		event.deltaY = -static_cast<float>(angle.y()) / 120.0f;
	} else {
		// Devices that report no angle give pixels, counted as 40 to a notch: 20 pixels downwards
		// give 0.5.
		QPoint pixels = qtEvent->pixelDelta();
		event.deltaX = -static_cast<float>(pixels.x()) / 40.0f;
		event.deltaY = -static_cast<float>(pixels.y()) / 40.0f;
	}
	_Send(event);
}

void ServerWindow::keyPressEvent(QKeyEvent* event)
{
	if (_ForwardToPopup(event))
		return;
	_KeyEvent(kDisplayKeyDown, event);
}

void ServerWindow::keyReleaseEvent(QKeyEvent* event)
{
	if (_ForwardToPopup(event))
		return;
	_KeyEvent(kDisplayKeyUp, event);
}

void ServerWindow::_KeyEvent(uint32_t type, QKeyEvent* qtEvent)
{
	int key = qtEvent->key();
	uint32_t modifiers = ModifiersFromQt(qtEvent->modifiers());
	// A modifier key sends a modifiers event in place of a key event. Pressing Shift, which X
	// reports without the Shift bit, gets it added here; on release it is removed.
	if (uint32_t bit = ModifierBit(key)) {
		// X reports the state before the key; make it the state after.
		if (type == kDisplayKeyDown)
			modifiers |= bit;
		else
			modifiers &= ~bit;
		Server::Get().SetModifiers(modifiers);
		display_event event = {};
		event.type = kDisplayModifiersChanged;
		event.modifiers = modifiers;
		event.key = BeKeyCode(key);
		_Send(event);
		return;
	}

	display_event event = {};
	event.type = type;
	event.modifiers = modifiers;
	event.key = BeKeyCode(key);
	event.repeat = qtEvent->isAutoRepeat();
	// Done before the text is looked at, so the server's modifiers are updated even for a key that
	// sends no message.
	Server::Get().SetModifiers(modifiers);

	// Comes before the text, because Qt gives some of these keys a text of its own, such as a
	// carriage return for Return where programs expect 0x0a.
	if (uint8_t special = SpecialByte(key)) {
		event.bytes[0] = static_cast<char>(special);
		event.byteCount = 1;
		event.rawChar = special;
		_Send(event);
		return;
	}

	QString text = qtEvent->text();
	if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f) {
		// One character a message, as typed.
		SetBytes(event, text.left(text.at(0).isHighSurrogate() ? 2 : 1).toUtf8());
	} else if (key >= 0x20 && key <= 0x7e) {
		// Ctrl+letter: Qt gives a control character; Be gives the letter.
		char character = static_cast<char>(key);
		// Ctrl+C arrives with the text 0x03 and the key 'C'; it is sent as "c", or as "C" with
		// Shift held.
		if (key >= 'A' && key <= 'Z' && !(modifiers & kDisplayShiftKey))
			character = static_cast<char>(key - 'A' + 'a');
		event.bytes[0] = character;
		event.byteCount = 1;
	} else {
		return;   // a key without a character (a media key, say)
	}
	// The raw character leaves the case out: Shift+A sends the bytes "A" with the raw character
	// 'a'. A key outside ASCII gets the first byte of its UTF-8 text.
	if (key >= 'A' && key <= 'Z')
		event.rawChar = key - 'A' + 'a';
	else if (key >= 0x20 && key <= 0x7e)
		event.rawChar = key;
	else
		event.rawChar = static_cast<uint8_t>(event.bytes[0]);
	_Send(event);
}

bool ServerWindow::event(QEvent* event)
{
	switch (event->type()) {
		case QEvent::Close: {
			// Only the program closes its windows: tell it and keep the window.
			event->ignore();
			display_event close = {};
			close.type = kDisplayCloseRequested;
			if (IsPopup()) {
				// The window system ended the pop-up (Wayland's compositor
				// does so on a click outside the program's pop-ups): it is
				// dismissed, as by a click outside.
				CommandHide();
				close.type = kDisplayPopupDismissed;
			}
			_Send(close);
			return true;
		}
		case QEvent::Enter: {
			auto* enter = static_cast<QEnterEvent*>(event);
			display_event entered = {};
			entered.type = kDisplayMouseEntered;
			entered.x = static_cast<float>(enter->position().x());
			entered.y = static_cast<float>(enter->position().y());
			entered.screenX = static_cast<float>(enter->globalPosition().x());
			entered.screenY = static_cast<float>(enter->globalPosition().y());
			entered.buttons = fButtons;
			_Send(entered);
			return true;
		}
		case QEvent::Leave: {
			display_event exited = {};
			exited.type = kDisplayMouseExited;
			exited.buttons = fButtons;
			_Send(exited);
			return true;
		}
		case QEvent::InputMethod: {
			auto* input = static_cast<QInputMethodEvent*>(event);
			const QList<uint> characters = input->commitString().toUcs4();
			for (uint character : characters) {
				display_event key = {};
				key.type = kDisplayKeyDown;
				char32_t one = static_cast<char32_t>(character);
				SetBytes(key, QString::fromUcs4(&one, 1).toUtf8());
				key.rawChar = static_cast<int32_t>(character);
				key.modifiers = ModifiersFromQt(QGuiApplication::keyboardModifiers());
				_Send(key);
			}
			event->accept();
			return true;
		}
		case QEvent::InputMethodQuery: {
			auto* query = static_cast<QInputMethodQueryEvent*>(event);
			QRectF caret;
			{
				std::lock_guard<std::mutex> locker(fShared->lock);
				caret = fShared->caret;
			}
			Qt::InputMethodQueries queries = query->queries();
			if (queries & Qt::ImEnabled)
				query->setValue(Qt::ImEnabled, caret.isValid());
			if (queries & Qt::ImCursorRectangle)
				query->setValue(Qt::ImCursorRectangle, caret.isValid() ? caret : QRectF());
			if (queries & Qt::ImHints)
				query->setValue(Qt::ImHints, static_cast<int>(Qt::ImhNone));
			if (queries & Qt::ImCursorPosition)
				query->setValue(Qt::ImCursorPosition, 0);
			if (queries & Qt::ImSurroundingText)
				query->setValue(Qt::ImSurroundingText, QString());
			if (queries & Qt::ImAnchorPosition)
				query->setValue(Qt::ImAnchorPosition, 0);
			query->accept();
			return true;
		}
		default:
			return QRasterWindow::event(event);
	}
}

}  // namespace display_private
