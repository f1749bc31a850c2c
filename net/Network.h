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
// Quit() ends and deletes it. The owner's thread calls Login, Logout,
// SetStatus, SetDescription, GotWindow and Quit directly; the connection
// thread reads and sets the session.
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

class BMessageQueue;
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

	int Status() const;
	void SetStatus(int status);
	gg_session* Session() const;
	void SetSession(gg_session* session);
	// Takes ownership of `description` (UTF-8); null means "".
	void SetDescription(BString* description);
	// A copy of the current description (UTF-8).
	BString Description() const;

	void Login();
	void Login(int status);
	void Login(int status, BString* description);
	void Logout();

	// Own status on the live session, under the session lock: with a null
	// `description` gg_change_status, otherwise gg_change_status_descr.
	// False (and nothing sent) when there is no session.
	bool ChangeSessionStatus(int status, const char* description);

	// A status asked for with Login while a login was still connecting is
	// taken on here, once that login is in (the connection thread calls it
	// with the new session set). Nothing when none was asked for.
	void ApplyWantedStatus();

	void SendMsg(uint32 uin, const char* text);
	void GotMsg(uint32 uin, const char* text);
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

	// How long a login may take before it ends as "Login failed", in
	// milliseconds (kDefaultLoginTimeout unless changed before Login).
	static constexpr bigtime_t kDefaultLoginTimeout = 15000;
	void SetLoginTimeout(bigtime_t milliseconds);
	bigtime_t LoginTimeout() const;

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
	gg_event* CurrentEvent() const { return fCurrentEvent; }
	void SetCurrentEvent(gg_event* event) { fCurrentEvent = event; }

private:
	void _FillLoginParams(int status);
	void _ReapEndedHandlers();
	void _LogoutAfter(int32 key);
	void _Report(uint32 what);
	void _Report(BMessage* message);
	void _NotSent(uint32 uin, const char* reason);
	void _CloseConversation(BMessage* message);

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
	Conversation* _OpenConversation(uint32 uin);
	// The one there is, or a new one.
	Conversation* _ConversationFor(uint32 uin);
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
	int32 fNextHandlerKey = 1;
	std::atomic<bool> fListUpdateQueued{false};
	// Asked for while connecting (a description, maybe empty, is the mark).
	int fWantedStatus = GG_STATUS_NOT_AVAIL;
	std::unique_ptr<BString> fWantedDescription;
	bool fLoginPending = false;
	bool fQuitting = false;
	Clock fClock;
	bigtime_t fLoginTimeout = kDefaultLoginTimeout;
};
