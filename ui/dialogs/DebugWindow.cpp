/*
 * Builds a strip with one check box over a read-only text view, passes each click on the box to
 * the controller as SET_PROTOCOL_DEBUG, and adds log text to the view through AddLog.
 */
#include "ui/dialogs/DebugWindow.h"

#include "catalogue/Messages.h"
#include "net/TraceFilter.h"

#include <CheckBox.h>
#include <Font.h>
#include <Message.h>
#include <TextView.h>

namespace {

// The box's own message; the window turns it into the controller's.
constexpr uint32 kDumpsToggled = 'dbgd';
constexpr float kBoxHeight = 24;

}  // namespace

DebugWindow::DebugWindow(BMessenger controller)
	: BWindow(BRect(150, 50, 500, 350), "Debug output", B_FLOATING_WINDOW,
		B_NOT_CLOSABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
	  fController(controller)
{
	BRect bounds = Bounds();
	// BRect edges are inclusive: a height of 24 fills rows 0 to 23, so the text below starts at
	// row 24 without overlap.
	BRect boxFrame(bounds.left, bounds.top, bounds.right, bounds.top + kBoxHeight - 1);
	fDumpsBox = new BCheckBox(boxFrame, "dumps", "Protocol dumps (message texts included)",
		new BMessage(kDumpsToggled), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	// SetValue sends no message, so showing the current state here switches nothing.
	fDumpsBox->SetValue(LibgaduDebug() ? B_CONTROL_ON : B_CONTROL_OFF);
	AddChild(fDumpsBox);

	BRect textFrame(bounds.left, bounds.top + kBoxHeight, bounds.right, bounds.bottom);
	// A text rectangle is in the view's own coordinates, hence the move to the origin.
	BRect textRect = textFrame.OffsetToCopy(0, 0);
	fTextView = new BTextView(textFrame, "debug", textRect, B_FOLLOW_ALL,
		B_WILL_DRAW | B_NAVIGABLE | B_FULL_UPDATE_ON_RESIZE);
	BFont font(be_plain_font);
	font.SetSize(18);
	const rgb_color green = {0, 255, 0, 0};
	fTextView->SetFontAndColor(&font, B_FONT_ALL, &green);
	fTextView->MakeEditable(false);
	fTextView->SetViewColor(0, 0, 0, 255);
	fTextView->Insert("Debug window created, starting logging :)");
	AddChild(fTextView);
}

DebugWindow::~DebugWindow() = default;

void DebugWindow::MessageReceived(BMessage* message)
{
	if (message->what == kDumpsToggled) {
		BMessage toggle(SET_PROTOCOL_DEBUG);
		// The box already holds its new value when its message arrives.
		toggle.AddBool("on", fDumpsBox->Value() == B_CONTROL_ON);
		// A window never waits for the controller's queue.
		fController.SendMessageNoWait(&toggle);
		return;
	}
	BWindow::MessageReceived(message);
}

// Takes no lock itself; a null text adds nothing.
void DebugWindow::AddLog(const char* text)
{
	if (text != nullptr)
		fTextView->Insert(text);
}
