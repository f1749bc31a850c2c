#pragma once

// ConversationWindow: a window that holds the conversation with one contact,
// as the session controller knows it. The controller finds windows by Who(),
// shows and activates them, posts SHOW_MESSAGE to them, and locks and quits
// them. The program's ChatWindow is one.

#include <Window.h>

// What is known of a line the user sent (MESSAGE_STATE "state"); a line
// the server refused comes as MESSAGE_NOT_SENT with its "seq" and the
// reason instead.
enum delivery_state : int32 {
	kDeliverySent = 1,        // on its way: the session took it
	kDeliveryKept = 2,        // the server keeps it for a recipient who is away
	kDeliveryDelivered = 3,   // the recipient has it
};

class ConversationWindow : public BWindow {
public:
	using BWindow::BWindow;

	// The contact's number, fixed for the window's life.
	virtual uint32 Who() const = 0;
};
