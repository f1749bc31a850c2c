#pragma once

// Inside the display server (Qt). The server is one process-wide object:
// the GUI thread runs Qt's event loop and owns every ServerWindow; other
// threads reach it only through Post() and the WindowShared records, whose
// fields are guarded by their own mutex and never held while waiting.

#include <DisplayDefs.h>
#include <DisplayEventSink.h>

#include <QImage>
#include <QRasterWindow>
#include <QRectF>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace display_private {

class ServerWindow;

// What a window thread and the GUI thread share about one window.
// Brings `to` up to date with `from` inside `dirty` (logical coordinates):
// copies just those pixels when both images have the same size and ratio;
// otherwise `to` becomes a copy of all of `from` and the answer is true.
// `to` never shares pixels with `from` afterwards, so neither side's next
// drawing has to copy the whole image first.
bool UpdateFrameCopy(QImage* to, const QImage& from, const QRectF& dirty);

struct WindowShared {
	std::mutex lock;
	std::shared_ptr<DisplayEventSink> sink;
	// Latest frame handed over (the server's own copy: the window thread
	// copies each frame's changed part into it, the GUI thread copies from
	// it, each under the lock and neither keeping a reference), the part of
	// it not yet taken, and whether a take-over is already on its way to
	// the GUI thread.
	QImage frame;
	QRectF dirty;
	bool updatePosted = false;
	// The text caret for input methods (window coordinates); invalid: none.
	QRectF caret;
	// As the GUI thread last saw it.
	QRect geometry;
	bool visible = false;
	bool active = false;
	bool exists = true;
	float minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
	int32_t framesShown = 0;
	QString title;
	// Asked for the user's attention and not activated since.
	bool attention = false;
};

class Server {
public:
	static Server& Get();

	display_status Start(bool exitOnFailure, std::string* reason);
	void Stop();
	// At exit: ends Qt's event loop and leaves the GUI thread waiting, with
	// nothing torn down, while the process finishes.
	void ParkForExit();
	void Park();
	bool IsRunning() const { return fRunning.load(); }
	bool OnGuiThread() const;

	// Runs `command` on the GUI thread, after everything posted before.
	// Dropped when the server is not running.
	void Post(std::function<void()> command);
	// GUI thread: runs what is queued, in order.
	void RunCommands();

	display_window_id NewWindowId() { return fNextWindowId.fetch_add(1); }
	void AddShared(display_window_id id, std::shared_ptr<WindowShared> shared);
	std::shared_ptr<WindowShared> Shared(display_window_id id);
	void RemoveShared(display_window_id id);

	// Pointer state, updated by the GUI thread for every mouse event.
	void SetPointer(QPointF screen, uint32_t buttons, uint32_t modifiers,
		display_window_id under);
	void SetModifiers(uint32_t modifiers);
	void GetPointer(display_pointer* pointer);

	void SetClipboardCopy(const std::string& text);
	std::string ClipboardCopy();

	std::atomic<float> defaultScale{1.0f};
	std::atomic<bool> placesWindows{true};
	std::atomic<display_window_id> activeWindowId{0};

	// Screens as the GUI thread last saw them; index 0 is the primary one.
	void RefreshScreens();
	std::vector<display_screen> Screens();

	// --- GUI thread only -------------------------------------------------
	std::map<display_window_id, ServerWindow*> windows;
	ServerWindow* Window(display_window_id id);
	// The shown pop-up that holds the pointer and keyboard grab, if any.
	ServerWindow* grabbingPopup = nullptr;
	// The window Qt gives the keyboard focus (ignoring pop-ups).
	ServerWindow* activeWindow = nullptr;
	void FocusWindowChanged(QWindow* focus);
	// A shown modal window that blocks `window`, or null.
	ServerWindow* BlockingModal(ServerWindow* window);
	// Who wants to know of each new frame of a window (status items).
	std::multimap<display_window_id, std::function<void(const QImage&)>*> frameListeners;
	void FrameTaken(display_window_id id, const QImage& frame);

private:
	Server() = default;
	void _Run();

	std::thread fThread;
	std::thread::id fGuiThreadId;
	std::mutex fStartLock;
	std::condition_variable fStartChanged;
	enum { kStopped, kStarting, kRunning, kFailed, kParked } fState = kStopped;
	std::string fFailure;
	std::atomic<bool> fRunning{false};
	std::atomic<QObject*> fCore{nullptr};
	std::atomic<int32_t> fNextWindowId{1};

	std::mutex fCommandsLock;
	std::deque<std::function<void()>> fCommands;
	bool fWakePosted = false;

	std::mutex fSharedLock;
	std::map<display_window_id, std::shared_ptr<WindowShared>> fShared;

	std::mutex fPointerLock;
	display_pointer fPointer = {};

	std::mutex fClipboardLock;
	std::string fClipboard;

	std::mutex fScreensLock;
	std::vector<display_screen> fScreens;
};

// One real window (GUI thread).
class ServerWindow : public QRasterWindow {
public:
	ServerWindow(display_window_id id, std::shared_ptr<WindowShared> shared,
		const display_window_description& windowDescription, const QString& title);
	~ServerWindow() override;

	display_window_id Id() const { return fId; }
	display_window_kind Kind() const { return fKind; }
	uint32_t KindFlags() const { return fFlags; }
	bool IsPopup() const { return fKind == kDisplayPopupWindow; }
	bool IsModal() const { return fKind == kDisplayModalWindow; }
	ServerWindow* ParentWindow() const;

	void ApplyKind(display_window_kind kind, uint32_t flags);
	void SetTitleText(const QString& title);
	void CommandMove(QPoint where);
	void CommandResize(QSize size);
	void SetLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	// `activate` false: mapped without asking for the keyboard.
	void CommandShow(bool activate = true);
	void CommandHide();
	void CommandActivate();
	void CommandAlert();
	// Server::FocusWindowChanged: the platform gave this window the
	// keyboard only because it was shown (see _ReallyShow); once.
	bool TakeFocusRefusal();
	void TakeFrame();
	void SetActive(bool active);

	// Injection: runs the same handlers real events take.
	void DeliverEvent(QEvent* event);
	void UserResize(QSize size);
	void UserMove(QPoint where);

	// What a screen reader finds of the window (DisplayAccessible.cpp).
	QAccessibleInterface* accessibleRoot() const override;

protected:
	void paintEvent(QPaintEvent* event) override;
	void exposeEvent(QExposeEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void moveEvent(QMoveEvent* event) override;
	void mousePressEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	void wheelEvent(QWheelEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;
	void keyReleaseEvent(QKeyEvent* event) override;
	bool event(QEvent* event) override;

private:
	void _Send(display_event& event);
	void _MouseEvent(uint32_t type, QMouseEvent* event);
	void _KeyEvent(uint32_t type, QKeyEvent* event);
	bool _ForwardToPopup(QEvent* event);
	void _ReallyShow();
	void _ShowWithoutActivating();
	void _TakeGrab();
	void _ReleaseGrab();
	void _GrabInput();
	QWindow* _PopupParent() const;
	void _ReportGeometry();
	void _UpdateShared();
	void _CheckScale();
	void _ApplyLimits();

	display_window_id fId;
	std::shared_ptr<WindowShared> fShared;
	display_window_kind fKind;
	uint32_t fFlags;
	display_window_id fParent;
	QImage fFrame;
	bool fHasFrame = false;
	bool fShowPending = false;
	bool fWantVisible = false;
	bool fGrabbing = false;
	// Whether the pending show takes the keyboard.
	bool fActivateOnShow = true;
	bool fRefuseShownFocus = false;
	QRect fKnownGeometry;
	float fMinWidth = 0, fMaxWidth = 0, fMinHeight = 0, fMaxHeight = 0;
	float fScale = 1.0f;
	// Click counting.
	int64_t fLastClickTime = 0;
	QPointF fLastClickPosition;
	uint32_t fLastClickButton = 0;
	int32_t fClickCount = 0;
	uint32_t fButtons = 0;
};

// Conversions shared by the sources.
uint32_t ModifiersFromQt(Qt::KeyboardModifiers modifiers);
uint32_t ButtonsFromQt(Qt::MouseButtons buttons);
Qt::MouseButton QtButton(uint32_t button);
Qt::MouseButtons QtButtons(uint32_t buttons);
Qt::KeyboardModifiers QtModifiers(uint32_t modifiers);
int64_t Now();

}  // namespace display_private
