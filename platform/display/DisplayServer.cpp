/*
 * Forms the any-thread front of the display server: most window commands become closures posted to
 * the GUI thread, and they name their window by id, never by pointer. What both sides need of a
 * window lies in its WindowShared, guarded by that object's lock: sink, geometry, caret and latest
 * frame. Queries are answered from copies the server keeps, so they do not wait for the GUI
 * thread. A window's shared part is registered before its creation is posted and removed before
 * its deletion is, so an id is usable as soon as CreateWindow returns.
 */
#include <DisplayServer.h>

#include "DisplayServerPrivate.h"
#include "DisplaySurfacePrivate.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

using namespace display_private;

namespace {

// Runs `command` with the window, if it still exists, on the GUI thread.
template <typename Command>
void WithWindow(display_window_id id, Command command)
{
	// The lookup happens when the closure runs, not when it is posted, so a command for a window
	// destroyed in between does nothing.
	Server::Get().Post([id, command] {
		if (ServerWindow* window = Server::Get().Window(id))
			command(window);
	});
}

int Pixels(float value)
{
	// Rounds to nearest, halves away from zero: 10.5 gives 11 and -10.5 gives -11, where a plain
	// cast would cut both to 10 and -10.
	return static_cast<int>(std::lround(value));
}

}  // namespace

display_status DisplayServer::Start()
{
	return Server::Get().Start(true, nullptr);
}

display_status DisplayServer::TryStart(std::string* reason)
{
	return Server::Get().Start(false, reason);
}

bool DisplayServer::IsRunning()
{
	return Server::Get().IsRunning();
}

void DisplayServer::Stop()
{
	Server::Get().Stop();
}

float DisplayServer::DefaultScale()
{
	return Server::Get().defaultScale.load();
}

bool DisplayServer::PlacesWindows()
{
	return Server::Get().placesWindows.load();
}

display_window_id DisplayServer::CreateWindow(const display_window_description& windowDescription,
	std::shared_ptr<DisplayEventSink> sink)
{
	Server& server = Server::Get();
	if (Start() != kDisplayOK)
		return 0;
	display_window_id id = server.NewWindowId();
	auto shared = std::make_shared<WindowShared>();
	shared->sink = std::move(sink);
	shared->geometry = QRect(Pixels(windowDescription.x), Pixels(windowDescription.y),
		Pixels(windowDescription.width), Pixels(windowDescription.height));
	QString title = QString::fromUtf8(
		windowDescription.title != nullptr ? windowDescription.title : "");
	shared->title = title;
	// Registered before the post so that PresentFrame, SetCaretRect and GetPointer find the window
	// while the GUI thread has yet to build it.
	server.AddShared(id, shared);

	display_window_description copy = windowDescription;
	// The title's characters belong to the caller and may be gone when the closure runs; the text
	// travels as the QString instead.
	copy.title = nullptr;
	server.Post([id, shared, copy, title] {
		Server& server = Server::Get();
		{
			// A window whose `exists` was cleared before its turn is never built. The lock ends
			// with this block because the constructor receives the same shared object, and a
			// std::mutex cannot be taken twice by one thread.
			std::lock_guard<std::mutex> locker(shared->lock);
			if (!shared->exists)
				return;
		}
		server.windows[id] = new ServerWindow(id, shared, copy, title);
	});
	return id;
}

void DisplayServer::DestroyWindow(display_window_id window)
{
	Server& server = Server::Get();
	if (std::shared_ptr<WindowShared> shared = server.Shared(window)) {
		std::lock_guard<std::mutex> locker(shared->lock);
		// Cut on the caller's thread, without waiting for the posted deletion, so the shared part
		// lets go of the sink at once.
		shared->sink.reset();
	}
	server.RemoveShared(window);
	server.Post([window] {
		Server& server = Server::Get();
		ServerWindow* serverWindow = server.Window(window);
		if (serverWindow == nullptr)
			return;
		// Taken out of the map, and out of the active window below, before the delete, so that
		// nothing reached through the server points to a dying window.
		server.windows.erase(window);
		if (server.activeWindow == serverWindow) {
			server.activeWindow = nullptr;
			server.activeWindowId = 0;
		}
		delete serverWindow;
	});
}

void DisplayServer::SetTitle(display_window_id window, const char* title)
{
	// Converted before posting, since `title` need not outlive this call.
	QString text = QString::fromUtf8(title != nullptr ? title : "");
	WithWindow(window, [text](ServerWindow* serverWindow) { serverWindow->SetTitleText(text); });
}

void DisplayServer::MoveWindow(display_window_id window, float x, float y)
{
	QPoint where(Pixels(x), Pixels(y));
	WithWindow(window, [where](ServerWindow* serverWindow) { serverWindow->CommandMove(where); });
}

void DisplayServer::ResizeWindow(display_window_id window, float width, float height)
{
	QSize size(Pixels(width), Pixels(height));
	WithWindow(window, [size](ServerWindow* serverWindow) { serverWindow->CommandResize(size); });
}

void DisplayServer::SetSizeLimits(display_window_id window, float minWidth, float maxWidth,
	float minHeight, float maxHeight)
{
	WithWindow(window, [=](ServerWindow* serverWindow) {
		serverWindow->SetLimits(minWidth, maxWidth, minHeight, maxHeight);
	});
}

void DisplayServer::SetKind(display_window_id window, display_window_kind kind, uint32_t flags)
{
	WithWindow(window, [=](ServerWindow* serverWindow) {
		// A visible window is hidden around the change and shown again after it; a hidden one
		// takes the new kind and stays hidden.
		bool visible = serverWindow->isVisible();
		if (visible)
			serverWindow->CommandHide();
		serverWindow->ApplyKind(kind, flags);
		if (visible)
			serverWindow->CommandShow();
	});
}

void DisplayServer::ShowWindow(display_window_id window, bool activate)
{
	WithWindow(window, [activate](ServerWindow* serverWindow) {
		serverWindow->CommandShow(activate);
	});
}

void DisplayServer::HideWindow(display_window_id window)
{
	WithWindow(window, [](ServerWindow* serverWindow) { serverWindow->CommandHide(); });
}

void DisplayServer::ActivateWindow(display_window_id window)
{
	WithWindow(window, [](ServerWindow* serverWindow) { serverWindow->CommandActivate(); });
}

void DisplayServer::RequestAttention(display_window_id window)
{
	WithWindow(window, [](ServerWindow* serverWindow) { serverWindow->CommandAlert(); });
}

void DisplayServer::PresentFrame(display_window_id window, DisplaySurface& surface,
	const display_rect* dirty)
{
	Server& server = Server::Get();
	std::shared_ptr<WindowShared> shared = server.Shared(window);
	if (!shared)
		return;
	// Must come before the image is read: it ends the drawing on the surface.
	surface.fData->End();
	const QImage& frame = surface.fData->image;
	if (frame.isNull())
		return;
	QRectF all(0, 0, surface.Width(), surface.Height());
	// The edges of a display_rect are inclusive, hence the + 1: left 10 and right 19 make a width
	// of 10.
	QRectF rect = dirty != nullptr
		? QRectF(dirty->left, dirty->top, dirty->right - dirty->left + 1,
			dirty->bottom - dirty->top + 1)
		: all;
	bool post;
	{
		// Only the changed part is copied, into the server's own image: the
		// surface is never shared, so the window's next drawing does not
		// copy all of it first (as it would with a reference kept here).
		std::lock_guard<std::mutex> locker(shared->lock);
		// True means the whole image was taken over, so the whole window counts as changed,
		// whatever `dirty` said.
		if (UpdateFrameCopy(&shared->frame, frame, rect))
			rect = all;
		// The union is a bounding box: 10 by 10 areas at x 0 and x 20 become one area 30 wide, gap
		// included.
		shared->dirty = shared->dirty.isEmpty() ? rect : shared->dirty.united(rect);
		// Only the frame that finds the flag clear posts a TakeFrame. Frames that come while it is
		// set just update the image and widen `dirty`, so a fast window does not flood the GUI
		// thread.
		post = !shared->updatePosted;
		shared->updatePosted = true;
	}
	if (post)
		WithWindow(window, [](ServerWindow* serverWindow) { serverWindow->TakeFrame(); });
}

void DisplayServer::SetCaretRect(display_window_id window, const display_rect& caret)
{
	std::shared_ptr<WindowShared> shared = Server::Get().Shared(window);
	if (!shared)
		return;
	std::lock_guard<std::mutex> locker(shared->lock);
	// An empty rect stands for no text input; otherwise inclusive edges again, so left 40 and
	// right 40 give a caret one pixel wide.
	if (caret.left > caret.right)
		shared->caret = QRectF();
	else
		shared->caret = QRectF(caret.left, caret.top, caret.right - caret.left + 1,
			caret.bottom - caret.top + 1);
}

display_status DisplayServer::GetPointer(display_window_id window, display_pointer* pointer)
{
	if (pointer == nullptr)
		return kDisplayBadValue;
	Server& server = Server::Get();
	server.GetPointer(pointer);
	// Set first, so that window 0 and an unknown window both leave screen coordinates in x and y.
	pointer->x = pointer->screenX;
	pointer->y = pointer->screenY;
	if (window == 0)
		return kDisplayOK;
	std::shared_ptr<WindowShared> shared = server.Shared(window);
	if (!shared)
		return kDisplayBadWindow;
	std::lock_guard<std::mutex> locker(shared->lock);
	// With the window at 300, a pointer at screen 350 gives 50; left of or above the window the
	// result is negative.
	pointer->x = pointer->screenX - static_cast<float>(shared->geometry.x());
	pointer->y = pointer->screenY - static_cast<float>(shared->geometry.y());
	return kDisplayOK;
}

uint32_t DisplayServer::Modifiers()
{
	display_pointer pointer;
	Server::Get().GetPointer(&pointer);
	return pointer.modifiers;
}

int32_t DisplayServer::CountScreens()
{
	if (Start() != kDisplayOK)
		return 0;
	return static_cast<int32_t>(Server::Get().Screens().size());
}

display_status DisplayServer::GetScreen(int32_t index, display_screen* screen)
{
	if (screen == nullptr)
		return kDisplayBadValue;
	if (Start() != kDisplayOK)
		return kDisplayNoDisplay;
	// One snapshot serves both the range check and the access, so a screen unplugged since
	// CountScreens gives kDisplayBadValue, not a bad read.
	std::vector<display_screen> screens = Server::Get().Screens();
	if (index < 0 || index >= static_cast<int32_t>(screens.size()))
		return kDisplayBadValue;
	*screen = screens[static_cast<size_t>(index)];
	return kDisplayOK;
}

void DisplayServer::SetClipboardText(const char* text, int32_t length)
{
	// Takes `length` bytes, with no terminator needed; a null text or a length of 0 or less sets
	// empty text.
	std::string copy = text != nullptr && length > 0 ? std::string(text, length) : std::string();
	Server& server = Server::Get();
	// Updated before the post, so GetClipboardText does not have to wait for the GUI thread to see
	// the new text.
	server.SetClipboardCopy(copy);
	server.Post([copy] {
		if (QClipboard* clipboard = QGuiApplication::clipboard())
			clipboard->setText(QString::fromStdString(copy));
	});
}

display_status DisplayServer::GetClipboardText(std::string* text)
{
	if (text == nullptr)
		return kDisplayBadValue;
	*text = Server::Get().ClipboardCopy();
	return kDisplayOK;
}

void DisplayServer::Beep()
{
	// Qt Gui has no system beep; the terminal bell is what there is.
	std::fputs("\a", stderr);
}

int64_t DisplayServer::Now()
{
	// The qualification is needed: a plain Now() here would find this method and call itself
	// without end.
	return display_private::Now();
}
