#pragma once

// Every message code OwlTalk defines, with the name the trace lines use
// ("OwlTalk::MessageReceived( CONFIG_OK )"). The program's codes are four
// ASCII digits read as a big-endian character constant ('0004' is
// 0x30303034); the profile wizard's buttons use letters and a digit. The
// platform's B_QUIT_REQUESTED ('_QRQ') is used as the platform defines it.
//
// Header only, so that every folder of the program can include it.

#include <AppDefs.h>
#include <SupportDefs.h>

enum : uint32 {
	// Session and connection (the session controller)
	GOT_MESSAGE = '0000',
	ADD_HANDLER = '0002',
	DEL_HANDLER = '0003',
	DO_LOGIN = '0007',
	DO_LOGOUT = '0008',
	// the controller's own timer: the wait before logging in again after a
	// lost connection is over ("generation" (int32) the wait it ends)
	RECONNECT = '0001',
	// main window -> controller: "uin" (int32, one or more) joined or left
	// the contact list; the session is told (gg_add_notify /
	// gg_remove_notify) and the contacts' conversation windows hear it.
	ADD_BUDDY = '0009',
	DEL_BUDDY = '0010',
	OPEN_MESSAGE = '0011',
	SEND_MESSAGE = '0012',
	// conversation window -> controller, when the user asks to close it:
	// "win" (messenger) the window, "shown" (int32) the incoming lines it
	// has shown; the controller quits it, or keeps it open when it has
	// handed it more lines than that.
	CLOSE_MESSAGE = '0013',
	// debug window -> controller: "on" (bool) whether libgadu's debug
	// output (its packet dumps, message texts included) is written.
	SET_PROTOCOL_DEBUG = '0230',

	// Notifications to the main window
	UPDATE_STATUS = '0004',
	UPDATE_LIST = '0005',
	SET_CONN_DESCRIPTION = '0200',
	OTDESKBAR_CHSTATE = '0036',
	// dialog -> main window: the dialog has written into the open profile
	// (preferences, contact editor); the window saves it.
	PROFILE_CHANGED = '0210',

	// Conversation windows
	SHOW_MESSAGE = '0006',
	SAY_MESSAGE = '0018',
	// controller -> conversation window: a line the user sent did not get
	// through; "reason" (string) says why (the server refused it: "mailbox
	// full", "blocked", "not delivered"), with the line's "history id"
	// (int64) and "state" (int32) when it is one of the window's lines.
	MESSAGE_NOT_SENT = '0201',

	// Status, lists and main window commands
	OWLT_PREFERENCES = '0014',
	OWLT_ABOUT = '0015',
	OWLT_PERSON_SELECTED = '0016',
	OWLT_PERSON_ACTION = '0017',
	SET_AVAIL = '0019',
	SET_BRB = '0020',
	SET_INVIS = '0021',
	SET_NOT_AVAIL = '0022',
	SET_DESCRIPTION = '0023',
	OWLT_IMPORT_LIST = '0024',
	OWLT_EXPORT_LIST = '0025',
	OWLT_QUIT = '0026',
	PREFERENCES_SWITCH = '0030',
	SHOW_MAIN_WINDOW = '0035',
	CHANGE_DESCRIPTION = '0039',
	PROFILE_SWITCH = '0095',
	CLOSE_MAIN_WINDOW = '0096',
	BUDDY_EDIT = '0100',

	// Profiles and application control (the application)
	PROFILE_CREATED = '0032',
	OPEN_PROFILE_WIZARD = '0033',
	CONFIG_OK = '0034',
	ADD_MESSENGER = '0037',
	PROFILE_SELECTED = '0090',
	PROFILE_NOT_SELECTED = '0091',
	PROFILE_SELECT = '0092',

	// Dialog buttons
	PREFERENCES_OK = '0028',
	PREFERENCES_CANCEL = '0029',
	DESCRIPTION_CHANGE = '0040',
	DESCRIPTION_CANCEL = '0041',
	BUDDY_EDIT_OK = '0101',
	BUDDY_EDIT_CANCEL = '0102',
	WIZARD_BACK1 = 'gba1',
	WIZARD_BACK2 = 'gba2',
	WIZARD_BACK3 = 'gba3',
	WIZARD_BACK4 = 'gba4',
	WIZARD_NEXT1 = 'gne1',
	WIZARD_NEXT2 = 'gne2',
	WIZARD_NEXT3 = 'gne3',
	WIZARD_NEXT4 = 'gne4',
	WIZARD_CANCEL = 'goca',

	// Notifications and unread messages
	// message notifier -> main window: the unread messages changed (the
	// window tells the tray, with OTDESKBAR_CHSTATE's "iUnread")
	UNREAD_CHANGED = '0901',
	// tray -> application -> main window: a click on a tray icon that shows
	// unread messages; the oldest unread conversation opens
	OPEN_UNREAD = '0902',
	// Typing notifications and the reconnect countdown
	// conversation window -> controller: the user is typing; "who" (int32)
	// the contact, "length" (int32) the input line's length, 0 when the
	// typing stopped (line sent, emptied or left alone).
	TYPING_NOTICE = '0400',
	// connection thread -> controller -> conversation window: the peer is
	// typing; "who" (int32) the peer, "length" (int32) what it said, 0 when
	// it stopped.
	PEER_TYPING = '0401',
	// a conversation window's own timer for its typing notices: "which"
	// (int32) the user's side (0) or the peer's (1).
	TYPING_TIMER = '0402',
	// conversation window, from its input line: the text changed.
	SAY_CHANGED = '0403',
	// the controller's own timer: a second of the wait before logging in
	// again has passed; "generation" (int32) the wait it belongs to.
	RECONNECT_TICK = '0404',
	// Managing the contact list and its copy on the server
	// menu / conversation window -> main window: open the contact editor
	// for a new contact ("uin" (int32) a number to start with, optional)
	ADD_CONTACT = '0500',
	// contact editor -> main window: the new contact: "uin" (int32),
	// "name", "surname", "nick", "display", "mobile", "email" (strings)
	CONTACT_ADDED = '0501',
	// row menu -> main window: "uin" (int32) the contact to delete, after
	// the user confirms
	DELETE_CONTACT = '0502',
	// menu -> main window: ask for a number and open its conversation
	WRITE_TO_NUMBER = '0503',
	// connection thread -> main window: the server's list arrived for
	// "Get from server": "list" (string, UTF-8), shown for review
	IMPORT_REVIEW = '0504',
	// review window -> main window: the user takes "list" (string, UTF-8)
	IMPORT_ACCEPT = '0505',
	// controller -> conversation window: its contact joined or left the
	// contact list (the title and the "Add to list" button follow)
	CONTACT_LIST_CHANGED = '0506',
	// The contact list's view (the main window's menu)
	OWLT_SHOW_OFFLINE = '0600',   // shows or hides the contacts who are not there
	// Message history (the history window, the conversation's older lines)
	OPEN_HISTORY = '0701',
	HISTORY_SEARCH = '0702',
	HISTORY_SELECT = '0703',
	HISTORY_DELETE = '0704',
	HISTORY_DELETE_CONFIRMED = '0705',
	HISTORY_WRITTEN = '0706',
	HISTORY_STORED_MESSAGE = '0707',
	HISTORY_STORED_SEND = '0708',
	// The outbox and the delivery states of sent lines
	// connection thread -> controller: a session came in; what waits goes
	OUTBOX_FLUSH = '1100',
	// store -> controller: "history id" (int64, each) are marked sent on
	// disk and go to the server now
	OUTBOX_SEND = '1101',
	// controller -> conversation window: "history id" (int64, each) of the
	// line "line" (int32, the window's own number for it, when it has one)
	// are in "state" (int32, HistoryRecord::State)
	LINE_STATE = '1102',
	// conversation window -> controller: the lines waiting for "who" are
	// taken back (and the window's menu item that asks it)
	OUTBOX_TAKE_BACK = '1103',
	// connection thread -> controller: the server's acknowledgement of the
	// message "seq" (int32) to "who" (int32): "status" (int32, GG_ACK_...)
	MESSAGE_ACKED = '1104',
};

// The name of a code for trace lines, or null for a code that is not ours.
constexpr const char* MessageName(uint32 code)
{
	switch (code) {
		case GOT_MESSAGE: return "GOT_MESSAGE";
		case ADD_HANDLER: return "ADD_HANDLER";
		case DEL_HANDLER: return "DEL_HANDLER";
		case DO_LOGIN: return "DO_LOGIN";
		case DO_LOGOUT: return "DO_LOGOUT";
		case RECONNECT: return "RECONNECT";
		case ADD_BUDDY: return "ADD_BUDDY";
		case DEL_BUDDY: return "DEL_BUDDY";
		case OPEN_MESSAGE: return "OPEN_MESSAGE";
		case SEND_MESSAGE: return "SEND_MESSAGE";
		case CLOSE_MESSAGE: return "CLOSE_MESSAGE";
		case SET_PROTOCOL_DEBUG: return "SET_PROTOCOL_DEBUG";
		case UPDATE_STATUS: return "UPDATE_STATUS";
		case UPDATE_LIST: return "UPDATE_LIST";
		case SET_CONN_DESCRIPTION: return "SET_CONN_DESCRIPTION";
		case OTDESKBAR_CHSTATE: return "OTDESKBAR_CHSTATE";
		case PROFILE_CHANGED: return "PROFILE_CHANGED";
		case SHOW_MESSAGE: return "SHOW_MESSAGE";
		case SAY_MESSAGE: return "SAY_MESSAGE";
		case MESSAGE_NOT_SENT: return "MESSAGE_NOT_SENT";
		case OWLT_PREFERENCES: return "OWLT_PREFERENCES";
		case OWLT_ABOUT: return "OWLT_ABOUT";
		case OWLT_PERSON_SELECTED: return "OWLT_PERSON_SELECTED";
		case OWLT_PERSON_ACTION: return "OWLT_PERSON_ACTION";
		case SET_AVAIL: return "SET_AVAIL";
		case SET_BRB: return "SET_BRB";
		case SET_INVIS: return "SET_INVIS";
		case SET_NOT_AVAIL: return "SET_NOT_AVAIL";
		case SET_DESCRIPTION: return "SET_DESCRIPTION";
		case OWLT_IMPORT_LIST: return "OWLT_IMPORT_LIST";
		case OWLT_EXPORT_LIST: return "OWLT_EXPORT_LIST";
		case OWLT_QUIT: return "OWLT_QUIT";
		case PREFERENCES_SWITCH: return "PREFERENCES_SWITCH";
		case SHOW_MAIN_WINDOW: return "SHOW_MAIN_WINDOW";
		case CHANGE_DESCRIPTION: return "CHANGE_DESCRIPTION";
		case PROFILE_SWITCH: return "PROFILE_SWITCH";
		case CLOSE_MAIN_WINDOW: return "CLOSE_MAIN_WINDOW";
		case BUDDY_EDIT: return "BUDDY_EDIT";
		case PROFILE_CREATED: return "PROFILE_CREATED";
		case OPEN_PROFILE_WIZARD: return "OPEN_PROFILE_WIZARD";
		case CONFIG_OK: return "CONFIG_OK";
		case ADD_MESSENGER: return "ADD_MESSENGER";
		case PROFILE_SELECTED: return "PROFILE_SELECTED";
		case PROFILE_NOT_SELECTED: return "PROFILE_NOT_SELECTED";
		case PROFILE_SELECT: return "PROFILE_SELECT";
		case PREFERENCES_OK: return "PREFERENCES_OK";
		case PREFERENCES_CANCEL: return "PREFERENCES_CANCEL";
		case DESCRIPTION_CHANGE: return "DESCRIPTION_CHANGE";
		case DESCRIPTION_CANCEL: return "DESCRIPTION_CANCEL";
		case BUDDY_EDIT_OK: return "BUDDY_EDIT_OK";
		case BUDDY_EDIT_CANCEL: return "BUDDY_EDIT_CANCEL";
		case WIZARD_BACK1: return "WIZARD_BACK1";
		case WIZARD_BACK2: return "WIZARD_BACK2";
		case WIZARD_BACK3: return "WIZARD_BACK3";
		case WIZARD_BACK4: return "WIZARD_BACK4";
		case WIZARD_NEXT1: return "WIZARD_NEXT1";
		case WIZARD_NEXT2: return "WIZARD_NEXT2";
		case WIZARD_NEXT3: return "WIZARD_NEXT3";
		case WIZARD_NEXT4: return "WIZARD_NEXT4";
		case WIZARD_CANCEL: return "WIZARD_CANCEL";
		case UNREAD_CHANGED: return "UNREAD_CHANGED";
		case OPEN_UNREAD: return "OPEN_UNREAD";
		case TYPING_NOTICE: return "TYPING_NOTICE";
		case PEER_TYPING: return "PEER_TYPING";
		case TYPING_TIMER: return "TYPING_TIMER";
		case SAY_CHANGED: return "SAY_CHANGED";
		case RECONNECT_TICK: return "RECONNECT_TICK";
		case ADD_CONTACT: return "ADD_CONTACT";
		case CONTACT_ADDED: return "CONTACT_ADDED";
		case DELETE_CONTACT: return "DELETE_CONTACT";
		case WRITE_TO_NUMBER: return "WRITE_TO_NUMBER";
		case IMPORT_REVIEW: return "IMPORT_REVIEW";
		case IMPORT_ACCEPT: return "IMPORT_ACCEPT";
		case CONTACT_LIST_CHANGED: return "CONTACT_LIST_CHANGED";
		case OWLT_SHOW_OFFLINE: return "OWLT_SHOW_OFFLINE";
		case B_QUIT_REQUESTED: return "B_QUIT_REQUESTED";
		case OPEN_HISTORY: return "OPEN_HISTORY";
		case HISTORY_SEARCH: return "HISTORY_SEARCH";
		case HISTORY_SELECT: return "HISTORY_SELECT";
		case HISTORY_DELETE: return "HISTORY_DELETE";
		case HISTORY_DELETE_CONFIRMED: return "HISTORY_DELETE_CONFIRMED";
		case HISTORY_WRITTEN: return "HISTORY_WRITTEN";
		case HISTORY_STORED_MESSAGE: return "HISTORY_STORED_MESSAGE";
		case HISTORY_STORED_SEND: return "HISTORY_STORED_SEND";
		case OUTBOX_FLUSH: return "OUTBOX_FLUSH";
		case OUTBOX_SEND: return "OUTBOX_SEND";
		case LINE_STATE: return "LINE_STATE";
		case OUTBOX_TAKE_BACK: return "OUTBOX_TAKE_BACK";
		case MESSAGE_ACKED: return "MESSAGE_ACKED";
		default: return nullptr;
	}
}
