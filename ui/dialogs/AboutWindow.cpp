/*
 * Fills a fixed-size window with one AboutView and centres it before showing: on a 1920 x 1080
 * screen its corner goes to 760, 390.
 */
#include "ui/dialogs/AboutWindow.h"

#include "ui/dialogs/AboutView.h"

#include <Screen.h>

AboutWindow::AboutWindow()
	: BWindow(BRect(100, 100, 500, 400), "About", B_TITLED_WINDOW,
		B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_CLOSE_ON_ESCAPE,
		B_CURRENT_WORKSPACE)
{
	AddChild(new AboutView(Bounds()));
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::Show()
{
	display_mode mode;
	if (BScreen(this).GetMode(&mode) == B_OK)
		MoveTo(mode.virtual_width / 2 - 400 / 2, mode.virtual_height / 2 - 300 / 2);
	BWindow::Show();
}

bool AboutWindow::QuitRequested()
{
	return true;
}
