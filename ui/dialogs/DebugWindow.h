#pragma once

// DebugWindow: a floating window with a read-only text view that trace text
// can be appended to (green on black). The application keeps a place for
// one; nothing opens it. Runs on its own window thread.
//
// Above the text, "Protocol dumps" turns libgadu's debug output (every
// packet in hex, the messages' texts with them) on or off while the
// program runs: the box tells the session controller given to the window
// (SET_PROTOCOL_DEBUG, "on"); the controller switches it under its
// session lock. Without a controller the box does nothing.

#include <Messenger.h>
#include <Window.h>

class BCheckBox;
class BTextView;

class DebugWindow : public BWindow {
public:
	explicit DebugWindow(BMessenger controller = BMessenger());
	~DebugWindow() override;

	void MessageReceived(BMessage* message) override;

	// Appends `text` as it is: no line break added, no style runs. Call
	// with the window locked (or from its thread).
	void AddLog(const char* text);

	BTextView* TextView() const { return fTextView; }
	BCheckBox* DumpsBox() const { return fDumpsBox; }

private:
	BMessenger fController;
	BCheckBox* fDumpsBox;
	BTextView* fTextView;
};
