/*
 * Drives the display server from another thread by posting synthetic input to the GUI thread, and
 * reads back what the windows show. Injections return as soon as they are posted, so kDisplayOK
 * says nothing about delivery; Sync is the call to make between an injection and a look at its
 * result. Requests that need an answer from the GUI thread block until it comes or a timeout in
 * microseconds passes. Frames and window details are instead copied on the calling thread under
 * the window's own lock, and the mask of injected buttons is touched on the GUI thread alone.
 */
#include <DisplayTesting.h>

#include "DisplayAccessiblePrivate.h"
#include "DisplayServerPrivate.h"

#include <DisplayServer.h>

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <cstring>

using namespace display_private;

namespace {

// Runs `command` on the GUI thread and waits at most `timeout` for it.
display_status RunOnGuiThread(std::function<void()> command, int64_t timeout)
{
	Server& server = Server::Get();
	// The GUI thread is turned away because it would sleep below waiting for a command that only
	// it can run.
	if (!server.IsRunning() || server.OnGuiThread())
		return kDisplayNoDisplay;
	struct Done {
		std::mutex lock;
		std::condition_variable changed;
		bool done = false;
	};
	// Shared between caller and command, because after a timeout this function returns while the
	// command may still be queued. For the same reason a command must own what it captures and
	// never refer to the caller's locals.
	auto done = std::make_shared<Done>();
	server.Post([done, command = std::move(command)] {
		command();
		{
			// Setting the flag under the lock keeps the wake-up from falling between the waiter's
			// test of the flag and its going to sleep.
			std::lock_guard<std::mutex> locker(done->lock);
			done->done = true;
		}
		done->changed.notify_all();
	});
	std::unique_lock<std::mutex> locker(done->lock);
	// The predicate covers a command that finished before the wait began as well as spurious
	// wake-ups. A timeout of 0 just tests the flag.
	bool finished = done->changed.wait_for(locker, std::chrono::microseconds(timeout),
		[&done] { return done->done; });
	return finished ? kDisplayOK : kDisplayTimedOut;
}

// Buttons held by injected input (GUI thread).
uint32_t sInjectedButtons = 0;

// The window an injected event goes to: the grabbing pop-up if there is
// one, nobody if a modal window blocks it. `point` is turned into the
// target's coordinates.
ServerWindow* Target(display_window_id id, QPointF* point, QPointF* global)
{
	Server& server = Server::Get();
	ServerWindow* window = server.Window(id);
	if (window == nullptr)
		return nullptr;
	*global = *point + QPointF(window->geometry().topLeft());
	// The pop-up is looked at before the modal check, so it gets input even when the addressed
	// window is blocked. Example: point (10, 20) in a window at (100, 100) is global (110, 120),
	// which in a pop-up at (90, 110) becomes (20, 10).
	ServerWindow* popup = server.grabbingPopup;
	if (popup != nullptr && popup != window) {
		*point = *global - QPointF(popup->geometry().topLeft());
		return popup;
	}
	// Null makes the caller's posted command drop the event; the injecting thread has its
	// kDisplayOK regardless.
	if (server.BlockingModal(window) != nullptr)
		return nullptr;
	return window;
}

// For a press or release `button` is the one that changes and `buttons` is ignored; for a move
// `button` is 0 and `buttons` is taken as the held mask.
display_status InjectMouse(display_window_id id, QEvent::Type type, float x, float y,
	uint32_t button, uint32_t buttons, uint32_t modifiers)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	Server::Get().Post([=] {
		QPointF point(x, y);
		QPointF global;
		ServerWindow* window = Target(id, &point, &global);
		if (window == nullptr)
			return;
		// Qt expects the held buttons as they are after the event: a press includes its own
		// button, a release no longer does. With mask values 1 and 2, pressing both gives 1 then
		// 3, and releasing 1 leaves 2. The mask is shared by all windows, so a drag may end over
		// another one.
		uint32_t held = buttons;
		if (type == QEvent::MouseButtonPress)
			held = sInjectedButtons |= button;
		else if (type == QEvent::MouseButtonRelease)
			held = sInjectedButtons &= ~button;
		// The event lives on the stack and is valid only during the DeliverEvent call.
		QMouseEvent event(type, point, global, button != 0 ? QtButton(button) : Qt::NoButton,
			QtButtons(held), QtModifiers(modifiers));
		window->DeliverEvent(&event);
	});
	return kDisplayOK;
}

struct KeyDescription {
	int key;
	QString text;
};

// Turns the text of a key into the Qt key code and the text a QKeyEvent carries. Qt::Key_unknown
// is the answer for null, empty or unmapped input, and InjectKeyEvent rejects it.
KeyDescription Describe(const char* text, uint32_t modifiers)
{
	KeyDescription result = {Qt::Key_unknown, QString()};
	if (text == nullptr || text[0] == '\0')
		return result;
	unsigned char first = static_cast<unsigned char>(text[0]);
	// Only a lone control byte names a special key. Space (0x20) and longer strings go on to the
	// character path below.
	if (text[1] == '\0' && (first < 0x20 || first == 0x7f)) {
		switch (first) {
			case kDisplayKeyBackspace: return {Qt::Key_Backspace, QStringLiteral("\b")};
			case kDisplayKeyTab:
				// Qt reports Shift+Tab as a key of its own, so code looking for backward
				// navigation would not recognise Key_Tab with Shift.
				return {modifiers & kDisplayShiftKey ? Qt::Key_Backtab : Qt::Key_Tab,
					QStringLiteral("\t")};
			case kDisplayKeyEnter: return {Qt::Key_Return, QStringLiteral("\r")};
			case kDisplayKeyEscape: return {Qt::Key_Escape, QStringLiteral("\x1b")};
			// Arrows and the other navigation keys carry no text, so that a text field does not
			// insert anything for them.
			case kDisplayKeyLeftArrow: return {Qt::Key_Left, QString()};
			case kDisplayKeyRightArrow: return {Qt::Key_Right, QString()};
			case kDisplayKeyUpArrow: return {Qt::Key_Up, QString()};
			case kDisplayKeyDownArrow: return {Qt::Key_Down, QString()};
			case kDisplayKeyHome: return {Qt::Key_Home, QString()};
			case kDisplayKeyEnd: return {Qt::Key_End, QString()};
			case kDisplayKeyInsert: return {Qt::Key_Insert, QString()};
			case kDisplayKeyPageUp: return {Qt::Key_PageUp, QString()};
			case kDisplayKeyPageDown: return {Qt::Key_PageDown, QString()};
			case kDisplayKeyDelete: return {Qt::Key_Delete, QStringLiteral("\x7f")};
			default: return result;
		}
	}
	QString string = QString::fromUtf8(text);
	if (string.isEmpty())
		return result;
	// The first code point alone decides the key, while the event's text keeps the whole string.
	// Going through UCS-4 keeps a character outside the basic plane in one piece instead of taking
	// half a surrogate pair.
	char32_t character = string.toUcs4().value(0);
	result.text = string;
	if (character == ' ')
		result.key = Qt::Key_Space;
	else if (character < 0x80)
		result.key = static_cast<int>(QChar::toUpper(character));
	else
		result.key = static_cast<int>(QChar::toUpper(character));
	// With Control, X gives the control character, as Qt passes it on.
	if ((modifiers & (kDisplayControlKey | kDisplayCommandKey)) && character >= 'a'
		&& character <= 'z') {
		// 'c' (0x63) becomes 0x63 - 0x61 + 1 = 3. The key code was set before and stays Key_C, so
		// shortcuts still match; an upper-case letter keeps its plain text.
		result.text = QString(QChar(static_cast<char16_t>(character - 'a' + 1)));
	}
	return result;
}

display_status InjectKeyEvent(display_window_id id, QEvent::Type type, const char* text,
	uint32_t modifiers, bool repeat)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	// Done on the calling thread, so that `text` need not outlive the call and a key that can't be
	// mapped is reported at once instead of being lost in the posted command.
	KeyDescription description = Describe(text, modifiers);
	if (description.key == Qt::Key_unknown)
		return kDisplayBadValue;
	Server::Get().Post([=] {
		QPointF point;
		QPointF global;
		ServerWindow* window = Target(id, &point, &global);
		if (window == nullptr)
			return;
		QKeyEvent event(type, description.key, QtModifiers(modifiers), description.text, repeat);
		window->DeliverEvent(&event);
	});
	return kDisplayOK;
}

}  // namespace

display_status DisplayTesting::Sync(int64_t timeout)
{
	Server& server = Server::Get();
	if (!server.IsRunning())
		return kDisplayNoDisplay;
	// Waiting here on the GUI thread would block the thread that has to run the command below.
	if (server.OnGuiThread())
		return kDisplayError;
	struct Done {
		std::mutex lock;
		std::condition_variable changed;
		bool done = false;
	};
	// Held by both sides, since the posted command may run after a timeout has ended this call.
	auto done = std::make_shared<Done>();
	server.Post([done] {
		// Window system events that earlier commands caused (activation,
		// geometry, exposure) are queued apart from posted events: handle
		// them too before saying done.
		QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
		{
			std::lock_guard<std::mutex> locker(done->lock);
			done->done = true;
		}
		done->changed.notify_all();
	});
	std::unique_lock<std::mutex> locker(done->lock);
	bool finished = done->changed.wait_for(locker, std::chrono::microseconds(timeout),
		[&done] { return done->done; });
	return finished ? kDisplayOK : kDisplayTimedOut;
}

display_status DisplayTesting::InjectMouseDown(display_window_id window, float x, float y,
	uint32_t button, uint32_t modifiers)
{
	// The held mask is passed as 0 because InjectMouse works it out from earlier injected presses
	// and releases.
	return InjectMouse(window, QEvent::MouseButtonPress, x, y, button, 0, modifiers);
}

display_status DisplayTesting::InjectMouseUp(display_window_id window, float x, float y,
	uint32_t button, uint32_t modifiers)
{
	return InjectMouse(window, QEvent::MouseButtonRelease, x, y, button, 0, modifiers);
}

display_status DisplayTesting::InjectMouseMove(display_window_id window, float x, float y,
	uint32_t buttons, uint32_t modifiers)
{
	// The held buttons come from the caller as given; a drag must name them here, since the mask
	// kept from InjectMouseDown is not consulted for moves.
	return InjectMouse(window, QEvent::MouseMove, x, y, 0, buttons, modifiers);
}

display_status DisplayTesting::InjectWheel(display_window_id id, float x, float y,
	float deltaX, float deltaY)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	Server::Get().Post([=] {
		QPointF point(x, y);
		QPointF global;
		ServerWindow* window = Target(id, &point, &global);
		if (window == nullptr)
			return;
		// Qt counts 120 units to a wheel notch and has the opposite sign, so deltaY 1 becomes -120
		// and 0.5 becomes -60. The cast cuts towards zero: deltas below 1/120 of a notch vanish.
		QPoint angle(static_cast<int>(-deltaX * 120), static_cast<int>(-deltaY * 120));
		QWheelEvent event(point, global, QPoint(), angle, QtButtons(sInjectedButtons),
			Qt::NoModifier, Qt::NoScrollPhase, false);
		window->DeliverEvent(&event);
	});
	return kDisplayOK;
}

display_status DisplayTesting::InjectKey(display_window_id window, const char* text,
	uint32_t modifiers)
{
	// Press and release are posted as two separate commands, each looking up its target afresh. A
	// window opened or closed by the press can therefore change who gets the release.
	display_status status = InjectKeyDown(window, text, modifiers, false);
	if (status != kDisplayOK)
		return status;
	return InjectKeyUp(window, text, modifiers);
}

display_status DisplayTesting::InjectKeyDown(display_window_id window, const char* text,
	uint32_t modifiers, bool repeat)
{
	return InjectKeyEvent(window, QEvent::KeyPress, text, modifiers, repeat);
}

display_status DisplayTesting::InjectKeyUp(display_window_id window, const char* text,
	uint32_t modifiers)
{
	return InjectKeyEvent(window, QEvent::KeyRelease, text, modifiers, false);
}

display_status DisplayTesting::InjectInputMethodText(display_window_id id, const char* text)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	// Converted before posting, so the caller's buffer is free again on return. Null is treated as
	// an empty commit string.
	QString string = QString::fromUtf8(text != nullptr ? text : "");
	Server::Get().Post([=] {
		QPointF point;
		QPointF global;
		ServerWindow* window = Target(id, &point, &global);
		if (window == nullptr)
			return;
		QInputMethodEvent event;
		event.setCommitString(string);
		window->DeliverEvent(&event);
	});
	return kDisplayOK;
}

display_status DisplayTesting::InjectCloseRequest(display_window_id id)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	Server::Get().Post([=] {
		// Looked up directly and not through Target, so the request reaches this window even while
		// a pop-up grabs input or a modal window blocks it. An unknown id is ignored.
		if (ServerWindow* window = Server::Get().Window(id)) {
			QCloseEvent event;
			window->DeliverEvent(&event);
		}
	});
	return kDisplayOK;
}

display_status DisplayTesting::InjectUserResize(display_window_id id, float width, float height)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	// Rounds to the nearest whole pixel, halves away from zero: 100.5 becomes 101.
	QSize size(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
	Server::Get().Post([=] {
		if (ServerWindow* window = Server::Get().Window(id))
			window->UserResize(size);
	});
	return kDisplayOK;
}

display_status DisplayTesting::InjectUserMove(display_window_id id, float x, float y)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	QPoint where(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
	Server::Get().Post([=] {
		// Like a resize, a move is addressed to the window itself, with no regard to pop-ups or
		// modal windows.
		if (ServerWindow* window = Server::Get().Window(id))
			window->UserMove(where);
	});
	return kDisplayOK;
}

display_status DisplayTesting::QueryInputCaret(display_window_id id, display_rect* caret,
	int64_t timeout)
{
	Server& server = Server::Get();
	if (caret == nullptr)
		return kDisplayBadValue;
	if (!server.IsRunning() || server.OnGuiThread())
		return kDisplayNoDisplay;
	struct Answer {
		std::mutex lock;
		std::condition_variable changed;
		bool done = false;
		bool enabled = false;
		QRectF rect;
	};
	// Shared with the posted query, which may still write its answer after a timeout has ended
	// this call. The caller's `caret` is written on this thread only, and stays untouched on a
	// timeout.
	auto answer = std::make_shared<Answer>();
	server.Post([id, answer] {
		bool enabled = false;
		QRectF rect;
		if (ServerWindow* window = Server::Get().Window(id)) {
			// Asks the window the way an input method would, so the answer is what the platform
			// would be told about the caret.
			QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle);
			window->DeliverEvent(&query);
			enabled = query.value(Qt::ImEnabled).toBool();
			rect = query.value(Qt::ImCursorRectangle).toRectF();
		}
		{
			// The window is queried before taking the lock, so the waiting thread is held up only
			// for the copying. All three fields are set together for it to see.
			std::lock_guard<std::mutex> locker(answer->lock);
			answer->done = true;
			answer->enabled = enabled;
			answer->rect = rect;
		}
		answer->changed.notify_all();
	});
	std::unique_lock<std::mutex> locker(answer->lock);
	if (!answer->changed.wait_for(locker, std::chrono::microseconds(timeout),
			[&answer] { return answer->done; })) {
		return kDisplayTimedOut;
	}
	// An inverted rect (left 1, right 0) stands for no caret and still returns kDisplayOK. It is
	// given when input methods are disabled, the rect has no area, or the window does not exist.
	if (!answer->enabled || !answer->rect.isValid()) {
		*caret = {1, 0, 0, 0};
	} else {
		// QRectF edges lie one past the last pixel while display_rect includes it. A caret at left
		// 10 with width 2 has right() 12 and is returned as 10 to 11.
		QRectF rect = answer->rect;
		*caret = {static_cast<float>(rect.left()), static_cast<float>(rect.top()),
			static_cast<float>(rect.right() - 1), static_cast<float>(rect.bottom() - 1)};
	}
	return kDisplayOK;
}

display_status DisplayTesting::CaptureFrame(display_window_id id, display_frame* frame)
{
	if (frame == nullptr)
		return kDisplayBadValue;
	std::shared_ptr<WindowShared> shared = Server::Get().Shared(id);
	if (!shared)
		return kDisplayBadWindow;
	QImage image;
	{
		// QImage shares its pixels until one side writes, so the copy is cheap and the lock is
		// released before the slow pixel loop.
		std::lock_guard<std::mutex> locker(shared->lock);
		image = shared->frame;
	}
	if (image.isNull())
		return kDisplayError;
	frame->width = image.width();
	frame->height = image.height();
	frame->scale = static_cast<float>(image.devicePixelRatio());
	// Sizes are in device pixels, so a window 100 wide at scale 2 gives 200 per row. Widening
	// before the multiplication keeps the product from overflowing int.
	frame->pixels.resize(static_cast<size_t>(image.width()) * image.height());
	for (int y = 0; y < image.height(); y++) {
		// Rows are fetched one by one because a QImage row may be padded, while the result is
		// packed. Reading them as uint32_t relies on the frame having a 32-bit format.
		const uint32_t* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
		uint32_t* to = frame->pixels.data() + static_cast<size_t>(y) * image.width();
		for (int x = 0; x < image.width(); x++)
			to[x] = line[x] | 0xff000000;
	}
	return kDisplayOK;
}

display_status DisplayTesting::SaveFramePNG(display_window_id id, const char* path)
{
	std::shared_ptr<WindowShared> shared = Server::Get().Shared(id);
	if (!shared)
		return kDisplayBadWindow;
	QImage image;
	{
		std::lock_guard<std::mutex> locker(shared->lock);
		image = shared->frame;
	}
	// A null image means there is no frame to save; it is told apart from an unknown window, which
	// gives kDisplayBadWindow.
	if (image.isNull())
		return kDisplayError;
	return image.save(QString::fromUtf8(path), "PNG") ? kDisplayOK : kDisplayError;
}

display_status DisplayTesting::GetWindowInfo(display_window_id id, display_window_info* info)
{
	if (info == nullptr)
		return kDisplayBadValue;
	std::shared_ptr<WindowShared> shared = Server::Get().Shared(id);
	if (!shared) {
		*info = display_window_info();
		// The caller's struct is reset even on failure, so values from an earlier call can't be
		// mistaken for this window's.
		info->exists = false;
		return kDisplayBadWindow;
	}
	// Held until return, so the fields form one consistent snapshot and not a mix of two states.
	std::lock_guard<std::mutex> locker(shared->lock);
	info->exists = shared->exists;
	info->visible = shared->visible;
	info->active = shared->active;
	info->x = static_cast<float>(shared->geometry.x());
	info->y = static_cast<float>(shared->geometry.y());
	info->width = static_cast<float>(shared->geometry.width());
	info->height = static_cast<float>(shared->geometry.height());
	info->minWidth = shared->minWidth;
	info->minHeight = shared->minHeight;
	info->maxWidth = shared->maxWidth;
	info->maxHeight = shared->maxHeight;
	info->framesShown = shared->framesShown;
	info->title = shared->title.toStdString();
	info->attention = shared->attention;
	return kDisplayOK;
}

display_window_id DisplayTesting::ActiveWindow()
{
	// Read without a lock or a trip to the GUI thread, so the active window may have changed by
	// the time the caller looks at the id.
	return Server::Get().activeWindowId.load();
}

display_status DisplayTesting::GetSystemClipboardText(std::string* text, int64_t timeout)
{
	if (text == nullptr)
		return kDisplayBadValue;
	// The command writes to this shared string and not to `text`, which may be gone if the command
	// runs after a timeout. With no clipboard the result is empty text and kDisplayOK.
	auto answer = std::make_shared<std::string>();
	display_status status = RunOnGuiThread([answer] {
		if (QClipboard* clipboard = QGuiApplication::clipboard())
			*answer = clipboard->text().toStdString();
	}, timeout);
	if (status == kDisplayOK)
		*text = *answer;
	return status;
}

display_status DisplayTesting::SetSystemClipboardText(const char* text, int64_t timeout)
{
	if (text == nullptr)
		return kDisplayBadValue;
	// The command owns a copy because it may run after the caller's buffer is freed. After
	// kDisplayTimedOut the clipboard may therefore still change later.
	std::string copy(text);
	return RunOnGuiThread([copy] {
		if (QClipboard* clipboard = QGuiApplication::clipboard())
			clipboard->setText(QString::fromStdString(copy));
	}, timeout);
}

display_status DisplayTesting::SetAccessibilityActive(bool active, int64_t timeout)
{
	// Starts the server first, which the other calls here do not do; RunOnGuiThread would refuse a
	// server that isn't running. Whatever the start failure, the caller sees kDisplayNoDisplay.
	if (DisplayServer::TryStart(nullptr) != kDisplayOK)
		return kDisplayNoDisplay;
	return RunOnGuiThread([active] { SetAccessibilityActiveForTesting(active); }, timeout);
}

display_status DisplayTesting::DescribeAccessibleTree(display_window_id window, std::string* text,
	int32_t items, int64_t timeout)
{
	auto answer = std::make_shared<std::string>();
	display_status status = RunOnGuiThread([answer, window, items] {
		*answer = display_private::DescribeAccessibleTree(window, items);
	}, timeout);
	// `text` is replaced only on success and keeps its old content otherwise.
	if (status == kDisplayOK)
		*text = *answer;
	return status;
}

display_status DisplayTesting::DoAccessibleAction(display_window_id window, const char* name,
	const char* action, int64_t timeout)
{
	auto done = std::make_shared<bool>(false);
	// Both strings are copied before posting, and neither pointer may be null.
	std::string wanted = name;
	std::string what = action;
	display_status status = RunOnGuiThread([done, window, wanted, what] {
		*done = display_private::DoAccessibleAction(window, wanted, what);
	}, timeout);
	if (status != kDisplayOK)
		return status;
	// Here the command did run, so kDisplayBadValue means that the action itself reported false,
	// as opposed to a timeout or a missing display.
	return *done ? kDisplayOK : kDisplayBadValue;
}

display_status DisplayTesting::RecordAccessibleEvents(bool record, int64_t timeout)
{
	return RunOnGuiThread([record] { display_private::RecordAccessibleEvents(record); }, timeout);
}

display_status DisplayTesting::TakeAccessibleEvents(std::vector<std::string>* events,
	int64_t timeout)
{
	auto taken = std::make_shared<std::vector<std::string>>();
	display_status status = RunOnGuiThread([taken] {
		*taken = display_private::TakeAccessibleEvents();
	}, timeout);
	// The result replaces what the caller's vector held; it is not appended.
	if (status == kDisplayOK)
		*events = *taken;
	return status;
}
