// DisplayServer for the light display: every call posts to the GUI thread
// or reads what it last recorded; none waits for it (Start waits once for
// the thread to come up).

#include <DisplayServer.h>

#include "LiteServer.h"
#include "LiteWindow.h"
#include "LiteWindowSystem.h"

#include <DisplaySurface.h>

#include <cmath>
#include <cstring>

using namespace litedisplay;

namespace {

// Runs `command` with the window, if it still exists, on the GUI thread.
template <typename Command>
void WithWindow(display_window_id id, Command command)
{
	// The window is looked up when the command runs, not when it is posted. A window destroyed in
	// between, or an id that was never valid, makes the command do nothing. The lambda owns copies
	// of both values because the caller has usually returned by then.
	Server::Get().Post([id, command] {
		if (Window* window = Server::Get().FindWindow(id))
			command(window);
	});
}

// Rounds to the nearest whole number, halves away from zero: 10.5 gives 11 and -10.5 gives -11.
int32_t Pixels(float value)
{
	return static_cast<int32_t>(std::lround(value));
}

}	// namespace


display_status
DisplayServer::Start()
{
	return Server::Get().Start(true, nullptr);
}


display_status
DisplayServer::TryStart(std::string* reason)
{
	return Server::Get().Start(false, reason);
}


bool
DisplayServer::IsRunning()
{
	return Server::Get().IsRunning();
}


void
DisplayServer::Stop()
{
	Server::Get().Stop();
}


float
DisplayServer::DefaultScale()
{
	return ScaleFromEnvironment();
}


bool
DisplayServer::PlacesWindows()
{
	// X and memory both: a window stands where the program puts it.
	return true;
}


display_window_id
DisplayServer::CreateWindow(const display_window_description& windowDescription,
	std::shared_ptr<DisplayEventSink> sink)
{
	Server& server = Server::Get();
	// Window ids count up from 1, so 0 is free to mean that no window was made.
	if (Start() != kDisplayOK)
		return 0;
	display_window_id id = server.NewWindowId();
	auto shared = std::make_shared<WindowShared>();
	shared->sink = std::move(sink);
	// No lock is needed yet, because no other thread can reach the record before AddShared. A
	// width of 0.4 rounds to 0 and is raised to 1, so the recorded size is never empty.
	shared->geometry = {Pixels(windowDescription.x), Pixels(windowDescription.y),
		std::max(1, Pixels(windowDescription.width)),
		std::max(1, Pixels(windowDescription.height))};
	std::string title = windowDescription.title != nullptr ? windowDescription.title : "";
	shared->title = title;
	// Registered before the creation is posted, so that the caller can use the id at once:
	// PresentFrame and GetPointer find the record even while the Window itself does not exist yet.
	server.AddShared(id, shared);

	// The title pointer belongs to the caller and may be dangling when the command runs. The text
	// therefore travels as a std::string, and the pointer in the copy is cleared.
	display_window_description copy = windowDescription;
	copy.title = nullptr;
	server.Post([id, shared, copy, title] {
		{
			// The lock ends with this block, so the Window constructor, which is handed the same
			// record, runs without it held.
			std::lock_guard<std::mutex> locker(shared->lock);
			if (!shared->exists)
				return;
		}
		Server::Get().windows[id] = std::make_unique<Window>(id, shared, copy, title);
	});
	return id;
}


void
DisplayServer::DestroyWindow(display_window_id window)
{
	Server& server = Server::Get();
	// The sink is dropped on the calling thread. From here on, whoever reads it under the lock
	// finds null, although the Window lives on until the command below has run.
	if (std::shared_ptr<WindowShared> shared = server.Shared(window)) {
		std::lock_guard<std::mutex> locker(shared->lock);
		shared->sink.reset();
	}
	server.RemoveShared(window);
	// Commands run in the order they were posted, so a creation posted earlier has already run and
	// its window is found here.
	server.Post([window] {
		Server& server = Server::Get();
		auto found = server.windows.find(window);
		if (found == server.windows.end())
			return;
		// Out of the map first: nothing the destructor does finds it there.
		std::unique_ptr<Window> going = std::move(found->second);
		server.windows.erase(found);
		going.reset();
	});
}


void
DisplayServer::SetTitle(display_window_id window, const char* title)
{
	// Copied now, since the caller's pointer need not outlive this call; null counts as an empty
	// title.
	std::string text = title != nullptr ? title : "";
	WithWindow(window, [text](Window* serverWindow) { serverWindow->SetTitleText(text); });
}


void
DisplayServer::MoveWindow(display_window_id window, float x, float y)
{
	int32_t left = Pixels(x);
	int32_t top = Pixels(y);
	WithWindow(window, [left, top](Window* serverWindow) { serverWindow->CommandMove(left, top); });
}


void
DisplayServer::ResizeWindow(display_window_id window, float width, float height)
{
	int32_t wide = Pixels(width);
	int32_t high = Pixels(height);
	WithWindow(window, [wide, high](Window* serverWindow) {
		serverWindow->CommandResize(wide, high);
	});
}


void
DisplayServer::SetSizeLimits(display_window_id window, float minWidth, float maxWidth,
	float minHeight, float maxHeight)
{
	WithWindow(window, [=](Window* serverWindow) {
		serverWindow->SetLimits(minWidth, maxWidth, minHeight, maxHeight);
	});
}


void
DisplayServer::SetKind(display_window_id window, display_window_kind kind, uint32_t flags)
{
	WithWindow(window, [=](Window* serverWindow) {
		// X takes a window's override-redirect and type only while it is unmapped.
		bool visible = serverWindow->IsVisible();
		// Hiding, changing and showing again happen inside one command, so no other posted command
		// can see the window half changed. A window that was hidden stays hidden.
		if (visible)
			serverWindow->CommandHide();
		serverWindow->ApplyKind(kind, flags);
		if (visible)
			serverWindow->CommandShow(true);
	});
}


void
DisplayServer::ShowWindow(display_window_id window, bool activate)
{
	WithWindow(window, [activate](Window* serverWindow) {
		serverWindow->CommandShow(activate);
	});
}


void
DisplayServer::HideWindow(display_window_id window)
{
	WithWindow(window, [](Window* serverWindow) { serverWindow->CommandHide(); });
}


void
DisplayServer::ActivateWindow(display_window_id window)
{
	WithWindow(window, [](Window* serverWindow) { serverWindow->CommandActivate(); });
}


void
DisplayServer::RequestAttention(display_window_id window)
{
	WithWindow(window, [](Window* serverWindow) { serverWindow->CommandAlert(); });
}


// The pixels are copied on the calling thread, and the GUI thread is told once per batch: while
// updatePosted stays set, further frames widen the dirty area and post nothing.
void
DisplayServer::PresentFrame(display_window_id window, DisplaySurface& surface,
	const display_rect* dirty)
{
	Server& server = Server::Get();
	std::shared_ptr<WindowShared> shared = server.Shared(window);
	if (!shared)
		return;
	display_pixels pixels = surface.Pixels();
	if (pixels.bits == nullptr || pixels.width <= 0 || pixels.height <= 0)
		return;
	float scale = surface.Scale();
	PixelArea all = {0, 0, pixels.width, pixels.height};
	PixelArea area = all;
	if (dirty != nullptr) {
		// The rectangle is in logical units and includes its right and bottom edges, hence the +
		// 1. Rounding goes outwards so that partly covered pixels are copied too: at scale 1.5,
		// left 1 and right 2 become floor(1.5) = 1 and ceil(4.5) = 5, which is 4 pixels from
		// column 1.
		int32_t left = static_cast<int32_t>(std::floor(dirty->left * scale));
		int32_t top = static_cast<int32_t>(std::floor(dirty->top * scale));
		int32_t right = static_cast<int32_t>(std::ceil((dirty->right + 1) * scale));
		int32_t bottom = static_cast<int32_t>(std::ceil((dirty->bottom + 1) * scale));
		// Clipping to the surface keeps the copy loop below inside both buffers when the caller's
		// rectangle reaches past the edge.
		area = PixelArea{left, top, right - left, bottom - top}.Intersected(all);
	}
	bool post;
	{
		// Only the changed part is copied, into the server's own image; no
		// reference to the surface is kept.
		std::lock_guard<std::mutex> locker(shared->lock);
		Frame& frame = shared->frame;
		// A first frame, or one of another size or scale, starts from a cleared image. The old
		// pixels no longer apply, so the whole surface is copied whatever `dirty` said.
		if (frame.width != pixels.width || frame.height != pixels.height
			|| frame.scale != scale) {
			frame.width = pixels.width;
			frame.height = pixels.height;
			frame.scale = scale;
			frame.pixels.assign(static_cast<size_t>(pixels.width) * pixels.height, 0);
			area = all;
		}
		const uint8_t* bits = static_cast<const uint8_t*>(pixels.bits);
		for (int32_t y = area.y; y < area.y + area.height; y++) {
			// Rows of the surface may be padded, so they are stepped by bytesPerRow in bytes; rows
			// of the frame are packed and stepped by its width in pixels.
			const uint32_t* from = reinterpret_cast<const uint32_t*>(
				bits + static_cast<size_t>(y) * pixels.bytesPerRow) + area.x;
			uint32_t* to = frame.pixels.data() + static_cast<size_t>(y) * frame.width + area.x;
			// The top byte is forced to opaque: 0x00123456 is stored as 0xff123456.
			for (int32_t x = 0; x < area.width; x++)
				to[x] = from[x] | 0xff000000u;
		}
		shared->dirty = shared->dirty.United(area);
		// Testing and setting the flag under one lock lets exactly one of several presenting
		// threads post the command.
		post = !shared->updatePosted;
		shared->updatePosted = true;
	}
	if (post)
		WithWindow(window, [](Window* serverWindow) { serverWindow->TakeFrame(); });
}


void
DisplayServer::SetCaretRect(display_window_id, const display_rect&)
{
	// No input methods here: the tray host has no text to type into.
}


void
DisplayServer::SetAccessibleTree(display_window_id,
	std::shared_ptr<const display_accessible_tree>)
{
	// The desktop's tray describes the status item itself.
}


bool
DisplayServer::AccessibilityActive()
{
	return false;
}


display_status
DisplayServer::GetPointer(display_window_id window, display_pointer* pointer)
{
	if (pointer == nullptr)
		return kDisplayBadValue;
	Server& server = Server::Get();
	server.GetPointer(pointer);
	// For window 0 the screen position is the answer. An unknown window also leaves these values
	// in place, but returns kDisplayBadWindow.
	pointer->x = pointer->screenX;
	pointer->y = pointer->screenY;
	if (window == 0)
		return kDisplayOK;
	std::shared_ptr<WindowShared> shared = server.Shared(window);
	if (!shared)
		return kDisplayBadWindow;
	std::lock_guard<std::mutex> locker(shared->lock);
	// Uses the position the GUI thread last recorded, so a move still in the queue does not count
	// yet. With the pointer at screen x 110 and the window at 100, x becomes 10.
	pointer->x = pointer->screenX - static_cast<float>(shared->geometry.x);
	pointer->y = pointer->screenY - static_cast<float>(shared->geometry.y);
	return kDisplayOK;
}


uint32_t
DisplayServer::Modifiers()
{
	display_pointer pointer;
	Server::Get().GetPointer(&pointer);
	return pointer.modifiers;
}


int32_t
DisplayServer::CountScreens()
{
	// Starts the server if needed, so screens can be asked for before any window exists.
	if (Start() != kDisplayOK)
		return 0;
	return static_cast<int32_t>(Server::Get().Screens().size());
}


display_status
DisplayServer::GetScreen(int32_t index, display_screen* screen)
{
	if (screen == nullptr)
		return kDisplayBadValue;
	if (Start() != kDisplayOK)
		return kDisplayNoDisplay;
	std::vector<display_screen> screens = Server::Get().Screens();
	// Checked against this call's own copy of the list, because the number of screens may have
	// changed since CountScreens.
	if (index < 0 || index >= static_cast<int32_t>(screens.size()))
		return kDisplayBadValue;
	*screen = screens[static_cast<size_t>(index)];
	return kDisplayOK;
}


// Null text or a length of 0 or less empties the clipboard. The text is taken by its length, so it
// needs no terminating zero.
void
DisplayServer::SetClipboardText(const char* text, int32_t length)
{
	// A copy inside the process: the tray host has no text fields, and
	// owning the X selection would take a window and a thread's attention.
	Server::Get().SetClipboard(
		text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length))
			: std::string());
}


display_status
DisplayServer::GetClipboardText(std::string* text)
{
	if (text == nullptr)
		return kDisplayBadValue;
	*text = Server::Get().Clipboard();
	return kDisplayOK;
}


void
DisplayServer::Beep()
{
	Server& server = Server::Get();
	// System() belongs to the GUI thread, so even this goes through the queue; it is dropped when
	// the server is not running.
	server.Post([] { Server::Get().System()->Beep(); });
}


int64_t
DisplayServer::Now()
{
	// The qualification matters: a plain Now() here would name this method and call itself
	// forever.
	return litedisplay::Now();
}
