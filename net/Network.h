#pragma once

// Network: the session controller of one open profile. It owns the libgadu
// session, the own status and description, the login parameters and the
// connection threads (NetworkHandler), and it refers to the open
// conversation windows. It logs in and out, sends and delivers chat
// messages, and reports to its owner (the main window, through
// NetworkOwner) by posted messages.
//
// Conversation windows are known by messenger, never by pointer: a window
// that went without the controller's word is noticed when a post to it
// fails, and the next message opens a new one. A window asks to close with
// CLOSE_MESSAGE, saying how many incoming lines it had shown by then; when
// the controller has handed it more than that (a message came in as the
// user closed it), the window stays open with that message on screen.
//
// A looper of its own ("Network Loop"): the constructor starts it, and
// Quit() ends and deletes it. The owner's thread calls ChooseStatus, Login,
// Logout, GotWindow and Quit directly; the connection thread reads and sets
// the session.
//
// The user's status has one home, here: every status choice (the status
// field, the tray, the description dialog, the start status) goes through
// ChooseStatus, which moves the session between the states of
// SessionState, and every change of the status is reported to the owner
// (UPDATE_STATUS), which only shows it.
//
// The session lock (SessionLock()) serialises every libgadu call on the
// session and every change of the session, the status and the
// description. Holds are short; nobody waits for a thread, a window or the
// user while holding it.

#include <Locker.h>
#include <Looper.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

#include "net/ReconnectBackoff.h"

#include <libgadu.h>

#include <ctime>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BMessageQueue;
class BMessageRunner;
class ConversationWindow;
class HistoryRecorder;
class HistoryStore;
class NetworkHandler;
class NetworkOwner;
class Outbox;
class Person;
class Profile;
class ReconnectWait;

class Network : public BLooper {
public:
	explicit Network(Profile* profile);
	~Network() override;

	// The owner that reports go to; null detaches it (nothing is reported
	// then). Its report target and profile are asked for here, once, on the
	// caller's thread, so that other threads never call into an owner that
	// may still be under construction.
	void GotWindow(NetworkOwner* window);
	NetworkOwner* GetWindow() const;
	// What GotWindow took from the owner: where reports go (reaches nothing
	// without an owner) and the owner's profile (null without one).
	BMessenger ReportTarget() const;
	Profile* OwnerProfile() const;

	// Where the session is in its life. ChooseStatus moves it on:
	//
	//   kOffline     no session. A not-available status (1 or 21) is only
	//                taken on; any other starts a login: kConnecting.
	//   kConnecting  a login under way. Another status is taken on now and
	//                sent once the login is in; a not-available one gives
	//                the login up: kOffline.
	//   kOnline      a session. Another status is sent on it; a
	//                not-available one is sent too (with its description,
	//                so that the contacts see it): kLoggingOff.
	//   kLoggingOff  the not-available status is out and the session waits
	//                for the server's acknowledgement (or the logoff
	//                time-out),
	//                then ends: kOffline. Another status ends it at once
	//                and logs in with that one: kConnecting.
	//   kReconnecting the connection was lost (or a login after a loss
	//                failed for a reason that may pass): no session, and a
	//                login with the status and description the user had
	//                starts by itself after the backoff's wait. Another
	//                status logs in with it at once: kConnecting; a
	//                not-available one stops trying: kOffline.
	//
	// The connection thread moves kConnecting on to kOnline (TakeSession)
	// or, when the login fails, to kOffline (LoginFailed), from where a
	// retry that may help goes on to kReconnecting. A lost connection
	// (DO_LOGOUT with "lost") moves kOnline to kReconnecting, unless the
	// server said another login took the number over. Logout ends whatever
	// state there is in kOffline. Each transition is made under
	// the session lock; a state that waits for the network keeps a thread
	// of its own busy, never the caller.
	enum SessionState {
		kOffline,
		kConnecting,
		kOnline,
		kLoggingOff,
		kReconnecting
	};
	SessionState State() const;

	// The user's choice of status, with its description (UTF-8;
	// taken over, null means ""). Statuses with a description carry it;
	// the others clear it.
	void ChooseStatus(int status, BString* description);
	// "Not available", keeping the description of the current status when
	// it has one (not available with description then).
	void ChooseNotAvailable();

	int Status() const;
	// The status to show the user: while reconnecting, the one the login
	// coming will have; Status() otherwise.
	int ShownStatus() const;
	// Only records the status (tests, and the status shown): choices go
	// through ChooseStatus.
	void SetStatus(int status);
	gg_session* Session() const;
	// Takes ownership of `description` (UTF-8); null means "".
	void SetDescription(BString* description);
	// A copy of the current description (UTF-8).
	BString Description() const;

	// The profile's start status: nothing for not available (1 or 21),
	// otherwise ChooseStatus with it (and, for the statuses with one, the
	// profile's description).
	void Login();
	void Login(int status);
	void Login(int status, BString* description);
	// Ends the session, or gives up the login under way, or stops trying
	// to reconnect, at once: kOffline. `reason` (plain words) follows
	// "Disconnected" in the connection line.
	void Logout(const char* reason = nullptr);

	// For the connection thread, with the session lock held. TakeSession
	// makes a login that came in the session (kOnline) and sends a status
	// chosen while it connected; false when the login was given up
	// meanwhile: the session is then the caller's to free. LoginFailed
	// ends a login that did not come in (kOffline, the status not
	// available again); it answers whether a retry follows (the login was
	// one after a lost connection and `mayPass`, the reason is one that
	// may go away by itself).
	bool TakeSession(gg_session* session);
	bool LoginFailed(bool mayPass);
	// While kLoggingOff, the time (system_time()) by which the session ends
	// whatever the server says; -1 otherwise.
	bigtime_t LogoffDeadline() const { return fLogoffDeadline; }

	// On the controller's thread (SEND_MESSAGE). A line for `uin`, into
	// the outbox: it goes once the session is there
	// and the lines before it have gone. `line` is the window's own number
	// for it (LINE_STATE names it with the line's history ids).
	void SendMsg(uint32 uin, const char* text, int32 line = 0);
	// The HistoryRecord::State of libgadu's acknowledgement status
	// (GG_ACK_...), -1 for one that says nothing.
	static int32 AckState(int32 status);
	void GotMsg(uint32 uin, const char* text);
	// With what GG_EVENT_MSG tells: libgadu's msgclass (GG_CLASS_QUEUED for
	// a message the server kept while the user was away), the time it was
	// sent (0: now) and the server's sequence number.
	void GotMsg(uint32 uin, const char* text, int32 messageClass, time_t timeSent,
		uint32 sequence);
	// The profile's message history (null when the profile has no folder),
	// opened at the first call; every message in and out is stored there.
	// Any thread.
	std::shared_ptr<HistoryStore> History() const;
	// The conversation window for `uin`, made and shown when there is none
	// (or the one there was has gone); reaches nothing without an owner.
	BMessenger GetMesgWinForUser(uint32 uin);
	Person* GetPersonForUser(uint32 uin);

	void AddHandler(int fd);
	void RemoveHandler(int fd);

	void MessageReceived(BMessage* message) override;
	void Quit() override;

	// The clock of the keep-alive, in whole seconds; the wall clock unless a
	// test installs its own (set it before Login). WakeConnection makes the
	// connection thread take a fresh look at once (a clock that jumped, a
	// send that left output waiting).
	using Clock = std::function<time_t()>;
	void SetClock(Clock clock);
	time_t Now() const;
	void WakeConnection();
	// The clock that stops while the machine sleeps, in microseconds
	// (system_time() unless a test installs its own). The connection thread
	// compares the two: Now() running ahead of it, or back, is a clock that
	// jumped (suspend and resume), and the link is checked at once.
	using SteadyClock = std::function<bigtime_t()>;
	void SetSteadyClock(SteadyClock clock);
	bigtime_t SteadyNow() const;

	// How long a login may take before it ends as "Login failed", in
	// milliseconds (kDefaultLoginTimeout unless changed before Login).
	static constexpr bigtime_t kDefaultLoginTimeout = 15000;
	void SetLoginTimeout(bigtime_t milliseconds);
	bigtime_t LoginTimeout() const;

	// The waits between attempts to log in again after a lost connection
	// (set before the connection is lost; tests give their own random
	// source). A connection that held kHeldConnection seconds (on Now())
	// starts the waits from the first again.
	void SetBackoff(const ReconnectBackoff& backoff);
	static constexpr time_t kHeldConnection = 60;
	// While kReconnecting, the wait that was set, in milliseconds; -1
	// otherwise.
	bigtime_t ReconnectDelay() const;

	// How long a logoff waits for the server to acknowledge the
	// not-available status, in milliseconds (kDefaultLogoffTimeout unless
	// changed).
	static constexpr bigtime_t kDefaultLogoffTimeout = 3000;
	void SetLogoffTimeout(bigtime_t milliseconds);

	// The longest text one gg_send_message carries, in bytes of UTF-8 (what
	// goes on the wire at GG 10, and the larger of the two parts at GG 8);
	// SendMsg splits longer texts between characters.
	static constexpr size_t kMessagePartLimit = 1989;
	// The longest status description, in bytes of UTF-8: what the GG 8 and
	// GG 10 packets carry and libgadu's GG_STATUS_DESCR_MAXSIZE, beyond
	// which libgadu would cut without regard to characters.
	static constexpr int32 kDescriptionLimit = 255;
	// `description` cut to kDescriptionLimit bytes between characters.
	static std::string CutDescription(const char* description);

	// Contact changes seen by the connection thread are announced with at
	// most one UPDATE_LIST waiting in the owner's queue. The whole contract
	// is here: ClaimListUpdate() answers whether the caller (who has just
	// changed records) is the one to post it, and the owner calls
	// TakeListUpdates() with its own queue as it handles an UPDATE_LIST,
	// before it reads the records. That drops every UPDATE_LIST still
	// queued (the rebuild serves them all) and only then lets the next
	// change be announced, so that whatever changes from then on has an
	// UPDATE_LIST of its own behind this rebuild.
	bool ClaimListUpdate() { return !fListUpdateQueued.exchange(true); }
	void TakeListUpdates(BMessageQueue* ownerQueue);

	BLocker* SessionLock() { return &fSessionLock; }
	Profile* GetProfile() const { return fProfile; }
	gg_login_params* LoginParams() { return &fLoginParams; }
	// With the session lock held, on the connection thread: the profile
	// whose password the login must first look up in the keyring (empty
	// when the login has it), and the password it found there (kept for
	// the logins after this one, so that the keyring asks the user once).
	const char* LoginKeyringName() const { return fLoginKeyringName.c_str(); }
	void TakeKeyringPassword(const char* password);
	gg_event* CurrentEvent() const { return fCurrentEvent; }
	void SetCurrentEvent(gg_event* event) { fCurrentEvent = event; }

private:
	// With the session lock held: the status on the live session.
	bool _SendStatus(int status, const char* description);
	void _FillLoginParams(int status);
	void _ReapEndedHandlers();
	void _LogoutAfter(BMessage* message);
	// A session that went without the user's word: ended, and (`retry`,
	// while the user still wanted it) taken up again after the backoff's
	// wait.
	void _EndLostSession(const char* reason, bool retry);
	// With the transition lock held: kOffline to kReconnecting, with the
	// backoff's next wait.
	void _ScheduleReconnect();
	// The reconnect timer's message: the login with the status the user
	// had, when this is still the wait it was set for.
	void _Reconnect(int32 generation);
	// The pending reconnect timer, taken out under the session lock (to be
	// deleted with none held).
	std::unique_ptr<ReconnectWait> _TakeReconnectTimer();
	// RECONNECT_TICK: the connection line counts the wait down.
	void _ReconnectTick(int32 generation);
	// Typing notices (NetworkTyping.cpp): TYPING_NOTICE from a
	// conversation window goes to the peer; PEER_TYPING from the connection
	// thread goes to the peer's window.
	void _TellTyping(const BMessage* message);
	void _PassPeerTyping(const BMessage* message);
	void _Report(uint32 what);
	void _Report(BMessage* message);
	// The outbox (NetworkOutbox.cpp): the parts of a typed line into it;
	// HISTORY_STORED_SEND (they are on disk); what can go, marked sent
	// (OUTBOX_FLUSH, and after every change); OUTBOX_SEND (marked on disk:
	// to the server); MESSAGE_ACKED; OUTBOX_TAKE_BACK; LINE_STATE or
	// MESSAGE_NOT_SENT to the contact's window when it is open.
	void _LoadOutbox();
	// A session came in (OUTBOX_FLUSH): the acknowledgements awaited from
	// the one before never come, and what waits goes.
	void _OutboxSessionStarted();
	// Quit, under the looper's lock, after the session ended: the lines
	// marked sent whose send never came wait again.
	void _OutboxQuitting();
	void _Enqueue(uint32 uin, const std::vector<std::string>& parts, int32 line);
	void _OutboxStored(BMessage* message);
	void _FlushOutbox();
	void _SendFromOutbox(BMessage* message);
	void _Acknowledged(BMessage* message);
	void _TakeBack(BMessage* message);
	void _TellLineState(uint32 uin, BMessage* message);
	// SHOW_MESSAGE to the conversation of `uin`, made when there is none.
	void _Deliver(uint32 uin, BMessage* message);
	void _CloseConversation(BMessage* message);
	// ADD_BUDDY / DEL_BUDDY: the numbers in "uin" joined or left the list
	// (NetworkContacts.cpp).
	void _ContactsChanged(BMessage* message, bool joined);

	// One open conversation window, as the controller knows it.
	struct Conversation {
		uint32 uin;
		BMessenger window;
		// The SHOW_MESSAGEs posted to it.
		int32 delivered = 0;
	};
	// The conversation for `uin`, or null; one whose window is gone is
	// forgotten on the way.
	Conversation* _FindConversation(uint32 uin);
	// `activate` false: the new window opens without taking the keyboard
	// (it opens by itself, for an incoming message).
	Conversation* _OpenConversation(uint32 uin, bool activate = true);
	// The one there is, or a new one.
	Conversation* _ConversationFor(uint32 uin, bool activate = true);
	NetworkHandler* _TakeHandler(int fd);

	Profile* fProfile;
	// Made with the controller, used on its thread.
	std::unique_ptr<HistoryRecorder> fHistory;
	std::unique_ptr<Outbox> fOutbox;
	// The sent lines awaiting the server's acknowledgement, by contact and
	// sequence number; the history id of each.
	std::map<uint64, int64> fSentLines;
	// The last id given to a line without a history (no profile folder).
	int64 fUnstoredLineId = 0;
	NetworkOwner* fWindow = nullptr;
	BMessenger fReportTarget;
	Profile* fOwnerProfile = nullptr;
	std::unique_ptr<BString> fDescription;
	gg_login_params fLoginParams{};
	gg_event* fCurrentEvent = nullptr;
	gg_session* fSession = nullptr;
	int fStatus = GG_STATUS_NOT_AVAIL;
	SessionState fState = kOffline;
	// The status was chosen while connecting: it goes out once logged in.
	bool fSendOnLogin = false;
	bigtime_t fLogoffDeadline = -1;
	// Reconnecting: set by a lost connection, cleared by a session that
	// came in or by the user's not available; the status and description
	// to log in with again, and the waits.
	bool fRetrying = false;
	int fReconnectStatus = GG_STATUS_AVAIL;
	BString fReconnectDescription;
	ReconnectBackoff fBackoff;
	bigtime_t fReconnectDelay = -1;
	int32 fReconnectGeneration = 0;
	std::unique_ptr<ReconnectWait> fReconnectTimer;
	time_t fOnlineSince = 0;
	std::vector<NetworkHandler*> fHandlers;
	// Used on the controller's thread only (and by Quit, under its lock).
	std::vector<Conversation> fConversations;
	mutable BLocker fSessionLock;
	// Serialises Logout and Quit, which wait for connection threads; the
	// connection thread never takes it.
	BLocker fLogoutLock;
	// What the login parameters point at, kept while a login runs.
	std::string fLoginPassword;
	std::string fLoginDescription;
	std::string fLoginHost;
	std::string fLoginKeyringName;
	// The profile's password as the keyring gave it (for a profile that
	// holds none itself).
	std::string fKeyringPassword;
	int32 fNextHandlerKey = 1;
	std::atomic<bool> fListUpdateQueued{false};
	bool fQuitting = false;
	Clock fClock;
	SteadyClock fSteadyClock;
	bigtime_t fLoginTimeout = kDefaultLoginTimeout;
	bigtime_t fLogoffTimeout = kDefaultLogoffTimeout;
};
