#pragma once

// The receiver of one window's input and window events. The display server
// calls EventArrived on its own (GUI) thread, in the order the events
// happened. An implementation must return quickly and never wait for a
// window thread or take a looper's lock: it posts the event on (the interface
// kit turns it into a BMessage for the window's queue).
//
// The server holds the sink by shared_ptr, so a sink may outlive its window
// by the few events that were already on their way.

#include <DisplayAccessible.h>
#include <DisplayDefs.h>

class DisplayEventSink {
public:
	virtual ~DisplayEventSink() = default;
	virtual void EventArrived(display_window_id window, const display_event& event) = 0;
	// A screen reader asks the window for something (DisplayAccessible.h);
	// the same rules hold as for EventArrived.
	virtual void AccessibleActionArrived(display_window_id, const display_accessible_action&) {}
};
