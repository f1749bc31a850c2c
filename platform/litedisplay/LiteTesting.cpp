// DisplayTesting for the light display. Injected input takes the same path
// as the window system's (Window's handlers on the GUI thread, the keys
// through the keysym translation of LiteX11Keys), in memory and on X alike.
// There is no input method, clipboard owner or screen reader bridge here:
// those hooks answer what is true of this server (see README.md).

#include <DisplayTesting.h>

#include "LiteServer.h"
#include "LiteWindow.h"
#include "LiteWindowSystem.h"
#include "LiteX11Keys.h"

#include <DisplayServer.h>

#include <png.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>

using namespace litedisplay;

namespace {

// Runs `command` on the GUI thread and waits at most `timeout` for it.
display_status RunOnGuiThread(std::function<void()> command, int64_t timeout)
{
	Server& server = Server::Get();
	if (!server.IsRunning())
		return kDisplayNoDisplay;
	// Waiting here on the GUI thread would block the very thread that has to run the command.
	if (server.OnGuiThread())
		return kDisplayError;
	struct Done {
		std::mutex lock;
		std::condition_variable changed;
		bool done = false;
	};
	// Shared with the posted command, because after a timeout this function returns while the
	// command may still run. For the same reason a command must not refer to the caller's local
	// variables.
	auto done = std::make_shared<Done>();
	server.Post([done, command = std::move(command)] {
		command();
		{
			std::lock_guard<std::mutex> locker(done->lock);
			done->done = true;
		}
		done->changed.notify_all();
	});
	std::unique_lock<std::mutex> locker(done->lock);
	// The timeout is in microseconds. The predicate covers a command that finished before the wait
	// began, as well as spurious wakeups.
	bool finished = done->changed.wait_for(locker, std::chrono::microseconds(timeout),
		[&done] { return done->done; });
	return finished ? kDisplayOK : kDisplayTimedOut;
}

// The modifiers as real input reports them (Control is also Command ...).
uint32_t AsReported(uint32_t modifiers)
{
	// Goes through an X state word so that injected modifiers come out of the same conversion as
	// real ones. Control and Command set the same bit, so asking for either gives the same result.
	uint16_t state = 0;
	if (modifiers & kDisplayShiftKey)
		state |= 0x0001;
	if (modifiers & (kDisplayControlKey | kDisplayCommandKey))
		state |= 0x0004;
	if (modifiers & kDisplayOptionKey)
		state |= 0x0008;
	if (modifiers & kDisplayMenuKey)
		state |= 0x0040;
	return ModifiersFromX(state);
}

// Buttons held by injected input (GUI thread).
uint32_t sInjectedButtons = 0;

// The window injected input goes to: the grabbing pop-up if there is one,
// nobody if a modal window blocks it. `point` becomes the target's.
Window* Target(display_window_id id, display_point* point, display_point* screen)
{
	// With the window at (100, 50), the point (10, 20) becomes screen (110, 70); a grabbing pop-up
	// at (105, 60) then receives it as (5, 10). When the window isn't found, neither point nor
	// screen is written.
	Server& server = Server::Get();
	Window* window = server.FindWindow(id);
	if (window == nullptr)
		return nullptr;
	*screen = {point->x + static_cast<float>(window->Geometry().x),
		point->y + static_cast<float>(window->Geometry().y)};
	Window* popup = server.grabbingPopup;
	// Tested before the modal check, so a grabbing pop-up gets the input even if a modal window
	// blocks the window that was named.
	if (popup != nullptr && popup != window) {
		*point = {screen->x - static_cast<float>(popup->Geometry().x),
			screen->y - static_cast<float>(popup->Geometry().y)};
		return popup;
	}
	if (server.BlockingModal(window) != nullptr)
		return nullptr;
	return window;
}

// Posts one pointer event and returns at once. kDisplayOK means it was queued: a window that is
// gone or blocked by the time the command runs drops it silently.
display_status InjectPointer(display_window_id id, uint32_t type, float x, float y,
	uint32_t button, uint32_t buttons, uint32_t modifiers)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	Server::Get().Post([=] {
		display_point point = {x, y};
		display_point screen;
		Window* window = Target(id, &point, &screen);
		if (window == nullptr)
			return;
		// For a press or release the caller's buttons are replaced by the running state, taken
		// after the change: pressing 1 and then 2 reports 3, and releasing 1 then reports 2. A
		// move reports what the caller passed and leaves the state alone.
		uint32_t held = buttons;
		if (type == kDisplayMouseDown)
			held = sInjectedButtons |= button;
		else if (type == kDisplayMouseUp)
			held = sInjectedButtons &= ~button;
		window->PointerEvent(type, point, screen, button, held, AsReported(modifiers));
	});
	return kDisplayOK;
}

display_status InjectKeyEvent(display_window_id id, uint32_t type, const char* text,
	uint32_t modifiers, bool repeat)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	// Looked up before posting, both to report unusable text to the caller directly and because
	// the text pointer may no longer be valid when the command runs.
	uint32_t keysym = KeysymForText(text, modifiers);
	if (keysym == 0)
		return kDisplayBadValue;
	Server::Get().Post([=] {
		display_point point = {0, 0};
		display_point screen;
		Window* window = Target(id, &point, &screen);
		if (window == nullptr)
			return;
		display_event event;
		// The event is sent only if the translation succeeds; otherwise the key is dropped
		// although the caller has already been given kDisplayOK.
		if (TranslateKey(keysym, type, AsReported(modifiers), repeat, &event))
			window->KeyEvent(event);
	});
	return kDisplayOK;
}

// Posts `action` with the window, if it still exists.
display_status WithWindow(display_window_id id, std::function<void(Window*)> action)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	// Looks the window up by id on the GUI thread, since it may close before the command runs.
	// Target is not used, so neither a grabbing pop-up nor a modal window redirects or stops the
	// action.
	Server::Get().Post([id, action] {
		if (Window* window = Server::Get().FindWindow(id))
			action(window);
	});
	return kDisplayOK;
}

// Copies the latest frame without going through the GUI thread. The lock is held only for the
// copy, so callers can encode or move the pixels at leisure. `status` is written only on failure:
// kDisplayBadWindow without a shared record, kDisplayError when there are no pixels yet.
bool CopyFrame(display_window_id id, Frame* frame, display_status* status)
{
	std::shared_ptr<WindowShared> shared = Server::Get().Shared(id);
	if (!shared) {
		*status = kDisplayBadWindow;
		return false;
	}
	{
		std::lock_guard<std::mutex> locker(shared->lock);
		*frame = shared->frame;
	}
	if (frame->pixels.empty()) {
		*status = kDisplayError;
		return false;
	}
	return true;
}

}	// namespace


// The inject calls return as soon as their work is posted; this one blocks until RunPending has
// returned on the GUI thread or the timeout has passed. Calling it from the GUI thread gives
// kDisplayError.
display_status
DisplayTesting::Sync(int64_t timeout)
{
	return RunOnGuiThread([] { Server::Get().RunPending(); }, timeout);
}


display_status
DisplayTesting::InjectMouseDown(display_window_id window, float x, float y, uint32_t button,
	uint32_t modifiers)
{
	// The 0 for the held buttons is a placeholder: InjectPointer works them out from its running
	// state for a press or release.
	return InjectPointer(window, kDisplayMouseDown, x, y, button, 0, modifiers);
}


display_status
DisplayTesting::InjectMouseUp(display_window_id window, float x, float y, uint32_t button,
	uint32_t modifiers)
{
	return InjectPointer(window, kDisplayMouseUp, x, y, button, 0, modifiers);
}


display_status
DisplayTesting::InjectMouseMove(display_window_id window, float x, float y, uint32_t buttons,
	uint32_t modifiers)
{
	// No button changes in a move, so `button` is 0 and the caller says which ones are held.
	return InjectPointer(window, kDisplayMouseMoved, x, y, 0, buttons, modifiers);
}


display_status
DisplayTesting::InjectWheel(display_window_id id, float x, float y, float deltaX, float deltaY)
{
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	Server::Get().Post([=] {
		display_point point = {x, y};
		display_point screen;
		// Reports the buttons held by earlier injected presses, and no modifiers.
		if (Window* window = Target(id, &point, &screen))
			window->WheelEvent(point, screen, deltaX, deltaY, sInjectedButtons, 0);
	});
	return kDisplayOK;
}


display_status
DisplayTesting::InjectKey(display_window_id window, const char* text, uint32_t modifiers)
{
	// Unusable text fails here, before anything is posted, so no release is queued without its
	// press.
	display_status status = InjectKeyDown(window, text, modifiers, false);
	if (status != kDisplayOK)
		return status;
	return InjectKeyUp(window, text, modifiers);
}


display_status
DisplayTesting::InjectKeyDown(display_window_id window, const char* text, uint32_t modifiers,
	bool repeat)
{
	return InjectKeyEvent(window, kDisplayKeyDown, text, modifiers, repeat);
}


display_status
DisplayTesting::InjectKeyUp(display_window_id window, const char* text, uint32_t modifiers)
{
	return InjectKeyEvent(window, kDisplayKeyUp, text, modifiers, false);
}


display_status
DisplayTesting::InjectInputMethodText(display_window_id id, const char* text)
{
	// There is no input method here; committed text arrives as the keys
	// of its characters would, one key down each.
	if (!Server::Get().IsRunning())
		return kDisplayNoDisplay;
	// Copied because the command outlives the call. Null becomes an empty string, which sends no
	// keys and still returns kDisplayOK.
	std::string string = text != nullptr ? text : "";
	Server::Get().Post([id, string] {
		display_point point = {0, 0};
		display_point screen;
		Window* window = Target(id, &point, &screen);
		if (window == nullptr)
			return;
		display_pointer pointer;
		Server::Get().GetPointer(&pointer);
		for (size_t at = 0; at < string.size();) {
			size_t length = 1;
			// The first byte of a UTF-8 sequence gives its length: 0xc3 0xa9 starts at or above
			// 0xc0 and is taken as one two-byte character. ASCII and a stray continuation byte go
			// out as single bytes.
			unsigned char first = static_cast<unsigned char>(string[at]);
			if (first >= 0xf0)
				length = 4;
			else if (first >= 0xe0)
				length = 3;
			else if (first >= 0xc0)
				length = 2;
			// A sequence cut off at the end of the text is shortened to what is left, so the copy
			// below doesn't read past the string.
			length = std::min(length, string.size() - at);
			display_event event = {};
			event.type = kDisplayKeyDown;
			std::memcpy(event.bytes, string.data() + at, length);
			event.byteCount = static_cast<int32_t>(length);
			event.rawChar = static_cast<int32_t>(KeysymToUnicode(
				KeysymForText(std::string(string, at, length).c_str(), 0)));
			// These are the server's current pointer modifiers, as the caller has none to give.
			// They are read once, so the whole text carries the same ones.
			event.modifiers = pointer.modifiers;
			window->KeyEvent(event);
			at += length;
		}
	});
	return kDisplayOK;
}


display_status
DisplayTesting::InjectCloseRequest(display_window_id id)
{
	return WithWindow(id, [](Window* window) { window->CloseRequest(); });
}


display_status
DisplayTesting::InjectUserResize(display_window_id id, float width, float height)
{
	// Rounded to whole pixels before posting, halves away from zero: 99.5 becomes 100.
	int32_t wide = static_cast<int32_t>(std::lround(width));
	int32_t high = static_cast<int32_t>(std::lround(height));
	return WithWindow(id, [wide, high](Window* window) { window->UserResize(wide, high); });
}


display_status
DisplayTesting::InjectUserMove(display_window_id id, float x, float y)
{
	int32_t left = static_cast<int32_t>(std::lround(x));
	int32_t top = static_cast<int32_t>(std::lround(y));
	return WithWindow(id, [left, top](Window* window) { window->UserMove(left, top); });
}


display_status
DisplayTesting::QueryInputCaret(display_window_id id, display_rect* caret, int64_t timeout)
{
	if (caret == nullptr)
		return kDisplayBadValue;
	// On the heap rather than the stack, since the command may write it after a timeout has ended
	// this call.
	auto exists = std::make_shared<bool>(false);
	display_status status = RunOnGuiThread([id, exists] {
		*exists = Server::Get().FindWindow(id) != nullptr;
	}, timeout);
	if (status != kDisplayOK)
		return status;
	// No input method asks here: no window takes text.
	*caret = {1, 0, 0, 0};
	// By now the caret has been filled in even for an unknown window; after a timeout or without a
	// display it is left untouched.
	return *exists ? kDisplayOK : kDisplayBadWindow;
}


display_status
DisplayTesting::CaptureFrame(display_window_id id, display_frame* frame)
{
	if (frame == nullptr)
		return kDisplayBadValue;
	// Works on a private copy, so its pixels can be moved out instead of copied a second time.
	Frame copy;
	display_status status = kDisplayOK;
	if (!CopyFrame(id, &copy, &status))
		return status;
	frame->width = copy.width;
	frame->height = copy.height;
	frame->scale = copy.scale;
	frame->pixels = std::move(copy.pixels);
	return kDisplayOK;
}


display_status
DisplayTesting::SaveFramePNG(display_window_id id, const char* path)
{
	if (path == nullptr)
		return kDisplayBadValue;
	Frame frame;
	display_status status = kDisplayOK;
	// Fetched before the file is opened, so an unknown window or a missing frame leaves an
	// existing file at `path` as it was.
	if (!CopyFrame(id, &frame, &status))
		return status;
	FILE* file = std::fopen(path, "wb");
	if (file == nullptr)
		return kDisplayError;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
	// libpng reports errors by jumping back to this setjmp, so a failure in the calls below also
	// ends up in this cleanup, which removes the partial file. The null test comes first because
	// png_jmpbuf needs a valid png.
	if (info == nullptr || setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		std::fclose(file);
		std::remove(path);
		return kDisplayError;
	}
	png_init_io(png, file);
	png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
		static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
		PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	// Three bytes a pixel, as the header declares 8-bit RGB without alpha.
	std::vector<png_byte> row(static_cast<size_t>(frame.width) * 3);
	for (int32_t y = 0; y < frame.height; y++) {
		const uint32_t* pixels = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
		for (int32_t x = 0; x < frame.width; x++) {
			// The cast keeps the low eight bits: 0xff336699 is written as 0x33, 0x66, 0x99, and
			// the top byte is dropped.
			row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(pixels[x] >> 16);
			row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(pixels[x] >> 8);
			row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(pixels[x]);
		}
		png_write_row(png, row.data());
	}
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	// Closing flushes what stdio still buffers, so a full disk may show up only here; the
	// incomplete file is then removed.
	bool written = std::fclose(file) == 0;
	if (!written)
		std::remove(path);
	return written ? kDisplayOK : kDisplayError;
}


display_status
DisplayTesting::GetWindowInfo(display_window_id id, display_window_info* info)
{
	if (info == nullptr)
		return kDisplayBadValue;
	std::shared_ptr<WindowShared> shared = Server::Get().Shared(id);
	// The whole struct is reset, so a caller that reuses it sees no values from an earlier window.
	if (!shared) {
		*info = display_window_info();
		info->exists = false;
		return kDisplayBadWindow;
	}
	// Held over all the fields so that they describe the same moment. kDisplayOK means a record
	// was found; `exists` has to be read from it separately.
	std::lock_guard<std::mutex> locker(shared->lock);
	info->exists = shared->exists;
	info->visible = shared->visible;
	info->active = shared->active;
	info->x = static_cast<float>(shared->geometry.x);
	info->y = static_cast<float>(shared->geometry.y);
	info->width = static_cast<float>(shared->geometry.width);
	info->height = static_cast<float>(shared->geometry.height);
	info->minWidth = shared->minWidth;
	info->minHeight = shared->minHeight;
	info->maxWidth = shared->maxWidth;
	info->maxHeight = shared->maxHeight;
	info->framesShown = shared->framesShown;
	info->title = shared->title;
	info->attention = shared->attention;
	return kDisplayOK;
}


display_window_id
DisplayTesting::ActiveWindow()
{
	// An atomic read, so it doesn't wait for the GUI thread and may be out of date as soon as it
	// returns.
	return Server::Get().activeWindowId.load();
}


display_status
DisplayTesting::SetAccessibilityActive(bool active, int64_t)
{
	// Tries to start the server instead of only testing whether it runs. After that, switching off
	// succeeds because it is already off.
	if (DisplayServer::TryStart(nullptr) != kDisplayOK)
		return kDisplayNoDisplay;
	// No screen reader bridge here: it cannot be turned on.
	return active ? kDisplayError : kDisplayOK;
}


display_status
DisplayTesting::DescribeAccessibleTree(display_window_id, std::string* text, int32_t, int64_t)
{
	// Cleared even though the call fails, so that no old text is taken for a description.
	if (text != nullptr)
		text->clear();
	return kDisplayError;
}


display_status
DisplayTesting::DoAccessibleAction(display_window_id, const char*, const char*, int64_t)
{
	return kDisplayError;
}


display_status
DisplayTesting::RecordAccessibleEvents(bool, int64_t timeout)
{
	// Nothing is recorded; the empty command only shows whether the GUI thread answers within the
	// timeout.
	return RunOnGuiThread([] {}, timeout);
}


display_status
DisplayTesting::TakeAccessibleEvents(std::vector<std::string>* events, int64_t timeout)
{
	if (events == nullptr)
		return kDisplayBadValue;
	// The same round trip as in RecordAccessibleEvents. The list is emptied only if it succeeds,
	// so after a timeout the caller's old entries are still there.
	display_status status = RunOnGuiThread([] {}, timeout);
	if (status == kDisplayOK)
		events->clear();	// nothing is ever announced
	return status;
}


display_status
DisplayTesting::GetSystemClipboardText(std::string* text, int64_t)
{
	// The process's own copy is the only clipboard here.
	if (text == nullptr)
		return kDisplayBadValue;
	*text = Server::Get().Clipboard();
	return kDisplayOK;
}


display_status
DisplayTesting::SetSystemClipboardText(const char* text, int64_t)
{
	if (text == nullptr)
		return kDisplayBadValue;
	// Handed straight to the server without a post or a wait, which is why the timeout goes
	// unused. Null is refused, but an empty string is passed on.
	Server::Get().SetClipboard(text);
	return kDisplayOK;
}
