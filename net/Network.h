#pragma once

// Network: the session controller of one open profile. It owns the libgadu
// session, the own status and description, the login parameters and the
// connection threads (NetworkHandler), and it refers to the open
// conversation windows. It logs in and out, sends and delivers chat
// messages, and reports to its owner (the main window, through
// NetworkOwner) by posted messages.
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

#include <libgadu.h>

#include <ctime>
#include <functional>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class ConversationWindow;
class NetworkHandler;
class NetworkOwner;
class Person;
class Profile;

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
	//
	// The connection thread moves kConnecting on to kOnline (TakeSession)
	// or, when the login fails, to kOffline (LoginFailed). Logout ends
	// whatever state there is in kOffline. Each transition is made under
	// the session lock; a state that waits for the network keeps a thread
	// of its own busy, never the caller.
	enum SessionState {
		kOffline,
		kConnecting,
		kOnline,
		kLoggingOff
	};
	SessionState State() const;

	// The user's choice of status, with its description (server encoding;
	// taken over, null means ""). Statuses with a description carry it;
	// the others clear it.
	void ChooseStatus(int status, BString* description);
	// "Not available", keeping the description of the current status when
	// it has one (not available with description then).
	void ChooseNotAvailable();

	int Status() const;
	// Only records the status (tests, and the status shown): choices go
	// through ChooseStatus.
	void SetStatus(int status);
	gg_session* Session() const;
	// Takes ownership of `description` (server encoding); null means "".
	void SetDescription(BString* description);
	// A copy of the current description (server encoding).
	BString Description() const;

	// The profile's start status: nothing for not available (1 or 21),
	// otherwise ChooseStatus with it (and, for the statuses with one, the
	// profile's description).
	void Login();
	void Login(int status);
	void Login(int status, BString* description);
	// Ends the session, or gives up the login under way, at once: kOffline.
	void Logout();

	// For the connection thread, with the session lock held. TakeSession
	// makes a login that came in the session (kOnline) and sends a status
	// chosen while it connected; false when the login was given up
	// meanwhile: the session is then the caller's to free. LoginFailed
	// ends a login that did not come in (kOffline, the status not
	// available again).
	bool TakeSession(gg_session* session);
	void LoginFailed();
	// While kLoggingOff, the time (system_time()) by which the session ends
	// whatever the server says; -1 otherwise.
	bigtime_t LogoffDeadline() const { return fLogoffDeadline; }

	void SendMsg(uint32 uin, const char* text);
	void GotMsg(uint32 uin, const char* text);
	ConversationWindow* GetMesgWinForUser(uint32 uin);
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

	// How long a login may take before it ends as "Login failed", in
	// milliseconds (kDefaultLoginTimeout unless changed before Login).
	static constexpr bigtime_t kDefaultLoginTimeout = 15000;
	void SetLoginTimeout(bigtime_t milliseconds);
	bigtime_t LoginTimeout() const;

	// How long a logoff waits for the server to acknowledge the
	// not-available status, in milliseconds (kDefaultLogoffTimeout unless
	// changed).
	static constexpr bigtime_t kDefaultLogoffTimeout = 3000;
	void SetLogoffTimeout(bigtime_t milliseconds);

	// The longest text one gg_send_message carries, in server encoding
	// bytes; SendMsg splits longer texts.
	static constexpr size_t kMessagePartLimit = 1989;

	// Contact changes seen by the connection thread are announced with at
	// most one UPDATE_LIST waiting in the owner's queue: ClaimListUpdate()
	// answers whether the caller is the one to post it, and the owner calls
	// ListUpdateTaken() as it starts a rebuild, before it reads the records,
	// so that a change made after that is announced again.
	bool ClaimListUpdate() { return !fListUpdateQueued.exchange(true); }
	void ListUpdateTaken() { fListUpdateQueued.store(false); }

	BLocker* SessionLock() { return &fSessionLock; }
	Profile* GetProfile() const { return fProfile; }
	gg_login_params* LoginParams() { return &fLoginParams; }
	gg_event* CurrentEvent() const { return fCurrentEvent; }
	void SetCurrentEvent(gg_event* event) { fCurrentEvent = event; }

private:
	// With the session lock held: the status on the live session.
	bool _SendStatus(int status, const char* description);
	void _FillLoginParams(int status);
	void _ReapEndedHandlers();
	void _LogoutAfter(int32 key);
	void _Report(uint32 what);
	void _Report(BMessage* message);
	void _NotSent(uint32 uin, const char* reason);
	ConversationWindow* _FindWindow(uint32 uin) const;
	NetworkHandler* _TakeHandler(int fd);

	Profile* fProfile;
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
	std::vector<NetworkHandler*> fHandlers;
	std::vector<ConversationWindow*> fWindows;
	mutable BLocker fSessionLock;
	// Serialises Logout and Quit, which wait for connection threads; the
	// connection thread never takes it.
	BLocker fLogoutLock;
	// What the login parameters point at, kept while a login runs.
	std::string fLoginPassword;
	std::string fLoginDescription;
	std::string fLoginHost;
	int32 fNextHandlerKey = 1;
	std::atomic<bool> fListUpdateQueued{false};
	bool fQuitting = false;
	Clock fClock;
	bigtime_t fLoginTimeout = kDefaultLoginTimeout;
	bigtime_t fLogoffTimeout = kDefaultLogoffTimeout;
};
