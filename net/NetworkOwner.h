#pragma once

// NetworkOwner: what a session controller needs of the window that made it
// (the main window): the open profile, where its reports go, and how to make
// a conversation window. The main window implements it; tests implement it
// with a recording looper, so the session runs for real without any window.
//
// The controller asks for the profile and the report target once, in
// Network::GotWindow, on the caller's thread, and calls
// CreateConversationWindow on its own thread; implementations answer
// without waiting for anything.

#include <Messenger.h>
#include <SupportDefs.h>

class BWindow;
class ConversationWindow;
class Network;
class Profile;

class NetworkOwner {
public:
	virtual ~NetworkOwner() = default;

	// The open profile; it outlives the controller.
	virtual Profile* GetProfile() const = 0;

	// Where reports are posted: UPDATE_STATUS, UPDATE_LIST,
	// SET_CONN_DESCRIPTION, OTDESKBAR_CHSTATE, SET_NOT_AVAIL and the rest.
	virtual BMessenger ReportTarget() const = 0;

	// A new conversation window for `uin`, not shown yet. Called on the
	// controller's thread; the window belongs to itself (it is a looper).
	virtual ConversationWindow* CreateConversationWindow(Network* network, uint32 uin) = 0;

	// The owner's own window, which conversation windows centre on; null
	// when there is none (they then stay where they were made).
	virtual BWindow* OwnerWindow() const = 0;
};
