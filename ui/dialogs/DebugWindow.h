#pragma once

// DebugWindow: a floating window with a read-only text view that trace text
// can be appended to (green on black). The application keeps a place for
// one; nothing opens it. Runs on its own window thread.

#include <Window.h>

class BTextView;

class DebugWindow : public BWindow {
public:
	DebugWindow();
	~DebugWindow() override;

	void MessageReceived(BMessage* message) override;

	// Appends `text` as it is: no line break added, no style runs. Call
	// with the window locked (or from its thread).
	void AddLog(const char* text);

	BTextView* TextView() const { return fTextView; }

private:
	BTextView* fTextView;
};
