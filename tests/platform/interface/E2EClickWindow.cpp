// A real window for the e2e smoke test: a clickable view that reports each
// press and key on standard output ("clicked X Y BUTTONS CLICKS", "key K").
// Prints "ready" once its window is on the screen; quits on the key "q" or
// after a minute.

#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>
#include <WindowTesting.h>

#include <cstdio>
#include <cstring>

namespace {

sem_id sDone = -1;

class ClickView : public BView {
public:
	ClickView(BRect frame)
		:
		BView(frame, "click view", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE)
	{
		SetViewColor(40, 120, 200);
	}

	void Draw(BRect) override
	{
		SetHighColor(255, 255, 255);
		SetDrawingMode(B_OP_OVER);
		DrawString("Click me", BPoint(10, 20));
	}

	void MouseDown(BPoint where) override
	{
		uint32 buttons = 0;
		int32 clicks = 0;
		BMessage* message = Window()->CurrentMessage();
		message->FindInt32("buttons", reinterpret_cast<int32*>(&buttons));
		message->FindInt32("clicks", &clicks);
		std::printf("clicked %.0f %.0f %u %d\n", where.x, where.y, buttons, clicks);
		std::fflush(stdout);
		SetViewColor(200, 60, 40);
		Invalidate();
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		std::printf("key %.*s\n", static_cast<int>(numBytes), bytes);
		std::fflush(stdout);
		if (numBytes == 1 && bytes[0] == 'q')
			release_sem(sDone);
	}
};

}  // namespace

int main()
{
	sDone = create_sem(0, "done");
	BWindow* window = new BWindow(BRect(100, 100, 299, 199), "OwlTalk e2e", B_TITLED_WINDOW,
		B_NOT_ZOOMABLE);
	ClickView* view = new ClickView(BRect(20, 20, 139, 79));
	window->AddChild(view);
	view->MakeFocus();
	window->Show();
	if (WindowTesting::WaitForIdle(window) != B_OK) {
		std::fprintf(stderr, "the window did not come up\n");
		return 1;
	}
	std::printf("ready\n");
	std::fflush(stdout);
	acquire_sem_etc(sDone, 1, B_RELATIVE_TIMEOUT, 60000000);
	if (window->Lock())
		window->Quit();
	return 0;
}
