/*
 * Drives a window from a test by turning the BWindow into its display id, passing the request to
 * DisplayTesting and translating the display_status that comes back into a status_t. WaitForIdle
 * differs: it also posts a message through the window's own queue and blocks on a semaphore until
 * that message is answered. A test that inspects the result of injected input calls WaitForIdle
 * after the input and before Capture, then reads the bitmap with PixelAt.
 */
#include <WindowTesting.h>

#include <Bitmap.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

#include <DisplayServer.h>

#include <cstring>
#include <string>

namespace {

// Folds display results into the platform's codes. A bad window and a bad value both become
// B_BAD_VALUE, so callers can't tell them apart, and a status without a case here becomes B_ERROR.
status_t Status(display_status status)
{
	switch (status) {
		case kDisplayOK: return B_OK;
		case kDisplayNoDisplay: return B_NO_DISPLAY;
		case kDisplayBadWindow: return B_BAD_VALUE;
		case kDisplayTimedOut: return B_TIMED_OUT;
		case kDisplayBadValue: return B_BAD_VALUE;
		default: return B_ERROR;
	}
}

// A null window becomes id 0 instead of being dereferenced, so the helpers built on this leave the
// answer for null to the display server.
display_window_id Id(BWindow* window)
{
	return window != nullptr ? window->DisplayWindow() : 0;
}

}  // namespace

status_t WindowTesting::SyncDisplay(bigtime_t timeout)
{
	return Status(DisplayTesting::Sync(timeout));
}

namespace {

// The window handles everything queued before, draws what is invalid and
// hands the frame over.
status_t SyncWindow(BWindow* window, bigtime_t deadline)
{
	// Starts at zero, so the acquire below blocks until the window releases it on reaching the
	// sync message.
	sem_id done = create_sem(0, "window idle");
	if (done < 0)
		return done;
	BMessage sync(_WINDOW_SYNC_);
	sync.AddInt32("semaphore", done);
	status_t status = window->PostMessageNoWait(&sync);
	if (status == B_OK) {
		// The semaphore wait takes a relative timeout, so the absolute deadline is turned into
		// what remains. A deadline already past gives 0, which only checks the semaphore without
		// blocking.
		bigtime_t left = deadline - system_time();
		status = acquire_sem_etc(done, 1, B_RELATIVE_TIMEOUT, left > 0 ? left : 0);
	}
	// After a time-out the window may still release the semaphore; a
	// deleted semaphore makes that harmless.
	delete_sem(done);
	return status;
}

}  // namespace

status_t WindowTesting::WaitForIdle(BWindow* window, bigtime_t timeout)
{
	// Checked here because SyncWindow calls a method on the window directly.
	if (window == nullptr)
		return B_BAD_VALUE;
	// One deadline covers all the waits: with a timeout of 10 s, a first display sync that takes 4
	// s leaves 6 s for everything after it.
	bigtime_t deadline = system_time() + timeout;
	// Twice: what the display server does with a frame (showing the window,
	// activating it) comes back to the window as messages of its own.
	for (int round = 0; round < 2; round++) {
		bigtime_t left = deadline - system_time();
		status_t status = SyncDisplay(left > 0 ? left : 0);
		if (status == B_OK)
			status = SyncWindow(window, deadline);
		if (status != B_OK)
			return status;
	}
	// The second round ended with the window handing over a frame, after that round's display
	// sync, so one more sync is needed for the display server to have taken it.
	bigtime_t left = deadline - system_time();
	return SyncDisplay(left > 0 ? left : 0);
}

status_t WindowTesting::MouseDown(BWindow* window, BPoint where, uint32 button,
	uint32 modifiers)
{
	return Status(DisplayTesting::InjectMouseDown(Id(window), where.x, where.y, button,
		modifiers));
}

status_t WindowTesting::MouseUp(BWindow* window, BPoint where, uint32 button, uint32 modifiers)
{
	return Status(DisplayTesting::InjectMouseUp(Id(window), where.x, where.y, button,
		modifiers));
}

status_t WindowTesting::MouseMove(BWindow* window, BPoint where, uint32 buttons,
	uint32 modifiers)
{
	return Status(DisplayTesting::InjectMouseMove(Id(window), where.x, where.y, buttons,
		modifiers));
}

status_t WindowTesting::Click(BWindow* window, BPoint where, uint32 button, uint32 modifiers)
{
	// The window's display id is taken once: a press may make the window
	// quit (a double click that opens something), and the release then goes
	// to a display window that is gone, never to the freed BWindow.
	display_window_id id = Id(window);
	// Moves with no buttons held. Each later step runs only if the one before succeeded, so a
	// failed move injects no press.
	status_t status = Status(DisplayTesting::InjectMouseMove(id, where.x, where.y, 0, modifiers));
	if (status == B_OK) {
		status = Status(DisplayTesting::InjectMouseDown(id, where.x, where.y, button,
			modifiers));
	}
	if (status == B_OK) {
		display_status released = DisplayTesting::InjectMouseUp(id, where.x, where.y, button,
			modifiers);
		// A window that went with the press has taken the click.
		status = released == kDisplayBadWindow ? B_OK : Status(released);
	}
	return status;
}

status_t WindowTesting::Wheel(BWindow* window, BPoint where, float deltaX, float deltaY)
{
	return Status(DisplayTesting::InjectWheel(Id(window), where.x, where.y, deltaX, deltaY));
}

status_t WindowTesting::TypeKey(BWindow* window, const char* key, uint32 modifiers)
{
	return Status(DisplayTesting::InjectKey(Id(window), key, modifiers));
}

status_t WindowTesting::TypeText(BWindow* window, const char* text)
{
	if (text == nullptr)
		return B_BAD_VALUE;
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
	size_t length = std::strlen(text);
	for (size_t i = 0; i < length;) {
		size_t count = 1;
		if (bytes[i] >= 0xf0)
			count = 4;
		else if (bytes[i] >= 0xe0)
			count = 3;
		else if (bytes[i] >= 0xc0)
			count = 2;
		// The lead byte gives the character's length: "ż" is 0xC5 0xBC, and 0xC5 selects 2. The
		// clamp keeps a sequence cut off at the end of the text from reading past it.
		std::string character(text + i, std::min(count, length - i));
		status_t status = TypeKey(window, character.c_str(), 0);
		if (status != B_OK)
			return status;
		i += count;
	}
	return B_OK;
}

status_t WindowTesting::InputMethodText(BWindow* window, const char* text)
{
	return Status(DisplayTesting::InjectInputMethodText(Id(window), text));
}

status_t WindowTesting::PressCloseBox(BWindow* window)
{
	return Status(DisplayTesting::InjectCloseRequest(Id(window)));
}

status_t WindowTesting::UserResize(BWindow* window, float width, float height)
{
	// BRect widths are one less than the pixels covered, so a width of 99 asks the display for
	// 100.
	return Status(DisplayTesting::InjectUserResize(Id(window), width + 1, height + 1));
}

status_t WindowTesting::UserMove(BWindow* window, BPoint where)
{
	return Status(DisplayTesting::InjectUserMove(Id(window), where.x, where.y));
}

BBitmap* WindowTesting::Capture(BWindow* window)
{
	display_frame frame;
	if (DisplayTesting::CaptureFrame(Id(window), &frame) != kDisplayOK)
		return nullptr;
	BBitmap* bitmap = new BBitmap(BRect(0, 0, frame.width - 1, frame.height - 1), B_RGB32);
	if (bitmap->InitCheck() != B_OK) {
		delete bitmap;
		return nullptr;
	}
	// Copied row by row because the bitmap's BytesPerRow may exceed width * 4, while the frame's
	// rows follow each other without gaps.
	for (int32 y = 0; y < frame.height; y++) {
		std::memcpy(static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow(),
			frame.pixels.data() + static_cast<size_t>(y) * frame.width,
			static_cast<size_t>(frame.width) * 4);
	}
	return bitmap;
}

status_t WindowTesting::SavePNG(BWindow* window, const char* path)
{
	return Status(DisplayTesting::SaveFramePNG(Id(window), path));
}

status_t WindowTesting::GetInfo(BWindow* window, display_window_info* info)
{
	return Status(DisplayTesting::GetWindowInfo(Id(window), info));
}

rgb_color WindowTesting::PixelAt(const BBitmap* capture, int32 x, int32 y)
{
	// The bounds are inclusive: a capture 100 pixels wide has IntegerWidth 99, so x = 99 is
	// accepted and 100 is not. Rejected positions return alpha 0, which distinguishes them from a
	// captured black pixel.
	if (capture == nullptr || x < 0 || y < 0 || x > capture->Bounds().IntegerWidth()
		|| y > capture->Bounds().IntegerHeight()) {
		return make_color(0, 0, 0, 0);
	}
	const uint8* pixel = static_cast<const uint8*>(capture->Bits()) + y * capture->BytesPerRow()
		+ x * 4;
	// B_RGB32 stores blue first in memory, hence the reversed indices.
	return make_color(pixel[2], pixel[1], pixel[0], 255);
}
