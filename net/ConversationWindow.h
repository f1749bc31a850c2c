#pragma once

// ConversationWindow: a window that holds the conversation with one contact,
// as the session controller knows it. The controller finds windows by Who(),
// shows and activates them, posts SHOW_MESSAGE to them, and locks and quits
// them. The program's ChatWindow is one.

#include <Window.h>

class ConversationWindow : public BWindow {
public:
	using BWindow::BWindow;

	// The contact's number, fixed for the window's life.
	virtual uint32 Who() const = 0;
};
