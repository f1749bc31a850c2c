/*
 * Fills a floating window with one read-only text view, which the constructor creates and AddLog()
 * then writes to; B_NOT_CLOSABLE leaves the user no way to close it, so ending the window is up to
 * code.
 */
#include "ui/dialogs/DebugWindow.h"

#include <Font.h>
#include <TextView.h>

DebugWindow::DebugWindow()
	: BWindow(BRect(150, 50, 500, 350), "Debug output", B_FLOATING_WINDOW,
		B_NOT_CLOSABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE)
{
	BRect bounds = Bounds();
	fTextView = new BTextView(bounds, "debug", bounds, B_FOLLOW_ALL,
		B_WILL_DRAW | B_NAVIGABLE | B_FULL_UPDATE_ON_RESIZE);
	BFont font(be_plain_font);
	font.SetSize(18);
	const rgb_color green = {0, 255, 0, 0};
	fTextView->SetFontAndColor(&font, B_FONT_ALL, &green);
	// This only stops typing; Insert() called from code still adds text afterwards.
	fTextView->MakeEditable(false);
	fTextView->SetViewColor(0, 0, 0, 255);
	fTextView->Insert("Debug window created, starting logging :)");
	AddChild(fTextView);
}

DebugWindow::~DebugWindow() = default;

void DebugWindow::MessageReceived(BMessage* message)
{
	BWindow::MessageReceived(message);
}

void DebugWindow::AddLog(const char* text)
{
	if (text != nullptr)
		fTextView->Insert(text);
}
