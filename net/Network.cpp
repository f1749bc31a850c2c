#include "net/Network.h"

#include "catalogue/Messages.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/TextConversion.h"
#include "model/Userlist.h"
#include "net/ConversationWindow.h"
#include "net/HistoryRecorder.h"
#include "net/Outbox.h"
#include "net/NetworkHandler.h"
#include "net/NetworkOwner.h"
#include "net/ReconnectWait.h"
#include "net/TraceFilter.h"

#include <Autolock.h>
#include <Message.h>
#include <MessageQueue.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <TextBoundary.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32 kNetworkPriority = 10;
constexpr int32 kNetworkQueueCapacity = 100;
constexpr int kProtocolVersionGG8 = 0x2e;
const char* const kClientVersionGG8 = "Gadu-Gadu Client build 8.0.0.10102";
// How long the controller waits for a conversation window's lock to bring
// it to front; a window that is busy that long stays where it is.
constexpr bigtime_t kActivateLockTimeout = 500000;

bool IsNotAvailable(int status)
{
	return status == GG_STATUS_NOT_AVAIL || status == GG_STATUS_NOT_AVAIL_DESCR;
}


bool HasDescription(int status)
{
	return status == GG_STATUS_AVAIL_DESCR || status == GG_STATUS_BUSY_DESCR
		|| status == GG_STATUS_INVISIBLE_DESCR || status == GG_STATUS_NOT_AVAIL_DESCR;
}


const char* StateName(Network::SessionState state)
{
	switch (state) {
		case Network::kOffline: return "offline";
		case Network::kConnecting: return "connecting";
		case Network::kOnline: return "online";
		case Network::kLoggingOff: return "logging off";
		case Network::kReconnecting: return "reconnecting";
	}
	return "?";
}


void Activate(const BMessenger& messenger)
{
	if (messenger.LockTargetWithTimeout(kActivateLockTimeout) != B_OK)
		return;
	BLooper* looper = nullptr;
	messenger.Target(&looper);
	if (BWindow* window = dynamic_cast<BWindow*>(looper))
		window->Activate();
	looper->Unlock();
}


// Locks and quits the window; nothing when it is gone already.
void QuitWindow(const BMessenger& messenger)
{
	if (!messenger.LockTarget())
		return;
	BLooper* looper = nullptr;
	messenger.Target(&looper);
	looper->Quit();
}


// The end of the longest piece of the UTF-8 `text` from `start` that fits
// in `limit` bytes, never inside a character as the reader sees it; at a
// space near the end when there is one, so that words stay whole.
size_t PartEnd(const std::string& text, size_t start, size_t limit)
{
	if (text.size() - start <= limit)
		return text.size();
	size_t end = static_cast<size_t>(grapheme_boundary_before(text.data(),
		static_cast<int32>(text.size()), static_cast<int32>(start + limit)));
	// A single cluster longer than the limit (a pathological run of marks)
	// is cut between its characters rather than not at all.
	if (end <= start) {
		end = start + limit;
		while (end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
			end--;
	}
	// A space within the last quarter of the piece makes a nicer cut; the
	// space stays with the first part, so the parts join to the text.
	size_t earliest = end - std::min(end - start, limit / 4);
	for (size_t at = end; at > earliest; at--) {
		if (text[at - 1] == ' ')
			return at;
	}
	return end;
}

}  // namespace


std::string Network::CutDescription(const char* description)
{
	std::string text = description != nullptr ? description : "";
	if (text.size() > static_cast<size_t>(kDescriptionLimit)) {
		text.resize(static_cast<size_t>(grapheme_boundary_before(text.data(),
			static_cast<int32>(text.size()), kDescriptionLimit)));
	}
	return text;
}


Network::Network(Profile* profile)
	:
	BLooper("Network Loop", kNetworkPriority, kNetworkQueueCapacity),
	fProfile(profile),
	fHistory(new HistoryRecorder(profile)),
	fOutbox(new Outbox),
	fDescription(new BString),
	fSessionLock("session")
{
	fprintf(stderr, "Network::Network()\n");
	InstallLibgaduTraceFilter();
	Run();
}


Network::~Network()
{
	// Quit() has stopped the threads; a controller that never got there
	// (never run) still must not leave one behind.
	fReconnectTimer.reset();
	for (NetworkHandler* handler : fHandlers) {
		handler->Stop();
		delete handler;
	}
	fHandlers.clear();
	if (fSession != nullptr) {
		gg_logoff(fSession);
		gg_free_session(fSession);
		fSession = nullptr;
	}
	RemoveTraceSecret(fLoginPassword.c_str());
}


void Network::GotWindow(NetworkOwner* window)
{
	fprintf(stderr, "Network::GotWindow( %p )\n", static_cast<void*>(window));
	BMessenger target = window != nullptr ? window->ReportTarget() : BMessenger();
	Profile* profile = window != nullptr ? window->GetProfile() : nullptr;
	BAutolock lock(fSessionLock);
	fWindow = window;
	fReportTarget = target;
	fOwnerProfile = profile;
	// A new owner has no announcement of ours waiting.
	fListUpdateQueued.store(false);
}


void Network::TakeListUpdates(BMessageQueue* ownerQueue)
{
	// First the waiting ones go, then the next change may be announced:
	// the other way round, a change claimed in between would lose its
	// UPDATE_LIST here and leave the claim standing for good.
	if (ownerQueue != nullptr)
		ownerQueue->RemoveMessages(UPDATE_LIST);
	fListUpdateQueued.store(false);
}


BMessenger Network::ReportTarget() const
{
	BAutolock lock(fSessionLock);
	return fReportTarget;
}


Profile* Network::OwnerProfile() const
{
	BAutolock lock(fSessionLock);
	return fOwnerProfile;
}


NetworkOwner* Network::GetWindow() const
{
	BAutolock lock(fSessionLock);
	return fWindow;
}


int Network::Status() const
{
	BAutolock lock(fSessionLock);
	return fStatus;
}


int Network::ShownStatus() const
{
	BAutolock lock(fSessionLock);
	return fState == kReconnecting ? fReconnectStatus : fStatus;
}


void Network::SetStatus(int status)
{
	BAutolock lock(fSessionLock);
	fStatus = status;
}


gg_session* Network::Session() const
{
	BAutolock lock(fSessionLock);
	return fSession;
}


Network::SessionState Network::State() const
{
	BAutolock lock(fSessionLock);
	return fState;
}


void Network::SetDescription(BString* description)
{
	BAutolock lock(fSessionLock);
	fDescription.reset(description != nullptr ? description : new BString);
}


BString Network::Description() const
{
	BAutolock lock(fSessionLock);
	return *fDescription;
}


void Network::SetClock(Clock clock)
{
	BAutolock lock(fSessionLock);
	fClock = std::move(clock);
}


time_t Network::Now() const
{
	BAutolock lock(fSessionLock);
	return fClock ? fClock() : time(nullptr);
}


void Network::SetSteadyClock(SteadyClock clock)
{
	BAutolock lock(fSessionLock);
	fSteadyClock = std::move(clock);
}


bigtime_t Network::SteadyNow() const
{
	BAutolock lock(fSessionLock);
	return fSteadyClock ? fSteadyClock() : system_time();
}


void Network::WakeConnection()
{
	BAutolock lock(fSessionLock);
	for (NetworkHandler* handler : fHandlers)
		handler->Wake();
}


void Network::SetLoginTimeout(bigtime_t milliseconds)
{
	BAutolock lock(fSessionLock);
	fLoginTimeout = milliseconds;
}


bigtime_t Network::LoginTimeout() const
{
	BAutolock lock(fSessionLock);
	return fLoginTimeout;
}


void Network::SetBackoff(const ReconnectBackoff& backoff)
{
	BAutolock lock(fSessionLock);
	fBackoff = backoff;
}


bigtime_t Network::ReconnectDelay() const
{
	BAutolock lock(fSessionLock);
	return fState == kReconnecting ? fReconnectDelay : -1;
}


void Network::SetLogoffTimeout(bigtime_t milliseconds)
{
	BAutolock lock(fSessionLock);
	fLogoffTimeout = milliseconds;
}


void Network::Login()
{
	fprintf(stderr, "Network::Login()\n");
	int status = fProfile->GetAutoStatus();
	switch (status) {
		case GG_STATUS_NOT_AVAIL:
		case GG_STATUS_NOT_AVAIL_DESCR:
			return;
		case GG_STATUS_AVAIL_DESCR:
		case GG_STATUS_BUSY_DESCR:
		case GG_STATUS_INVISIBLE_DESCR:
			Login(status, new BString(fProfile->GetDescription()));
			return;
		default:
			Login(status);
			return;
	}
}


void Network::Login(int status)
{
	fprintf(stderr, "Network::Login(status=%i)\n", status);
	Login(status, new BString);
}


void Network::Login(int status, BString* description)
{
	fprintf(stderr, "Network::Login(status=%i, description=[%s])\n", status,
		description != nullptr ? description->String() : "");
	ChooseStatus(status, description);
}


void Network::ChooseNotAvailable()
{
	int status;
	BString description;
	{
		BAutolock lock(fSessionLock);
		if (HasDescription(fStatus) && fDescription->Length() > 0) {
			status = GG_STATUS_NOT_AVAIL_DESCR;
			description = *fDescription;
		} else
			status = GG_STATUS_NOT_AVAIL;
	}
	ChooseStatus(status, new BString(description));
}


void Network::ChooseStatus(int status, BString* given)
{
	std::unique_ptr<BString> description(given != nullptr ? given : new BString);
	bool leaving = IsNotAvailable(status);
	// A status without description has none.
	if (!HasDescription(status))
		description->SetTo("");

	// Transitions that wait for a connection thread are made one at a time,
	// with Logout and Quit; the connection thread never takes this lock.
	BAutolock transitionLock(fLogoutLock);
	// A login that failed has left its ended thread behind until DO_LOGOUT
	// comes round; it must not stand in the way of a new one.
	_ReapEndedHandlers();

	SessionState state = State();
	fprintf(stderr, "Network::ChooseStatus(status=%i, description=[%s]) while %s\n", status,
		description->String(), StateName(state));
	if (state == kLoggingOff && !leaving) {
		// The old session is on its way out: it goes now, and a new login
		// takes the status.
		Logout();
	}

	enum { kTakeOn, kLogIn, kGiveUp, kLost, kStopTrying } step = kTakeOn;
	bool sent = false;
	std::unique_ptr<ReconnectWait> timer;
	{
		BAutolock lock(fSessionLock);
		if (fQuitting)
			return;
		switch (fState) {
			case kReconnecting:
				// Waiting to try again: the user's choice goes now.
				timer = _TakeReconnectTimer();
				step = leaving ? kStopTrying : kLogIn;
				break;
			case kOffline:
				step = leaving ? kTakeOn : kLogIn;
				break;
			case kConnecting:
				step = leaving ? kGiveUp : kTakeOn;
				fSendOnLogin = !leaving;
				break;
			case kOnline:
				sent = _SendStatus(status, description->String());
				step = sent ? kTakeOn : kLost;
				if (sent && leaving) {
					// libgadu has begun its logoff; the server's
					// acknowledgement ends the session (the connection
					// thread watches for it and for the deadline).
					fState = kLoggingOff;
					fLogoffDeadline = system_time() + fLogoffTimeout * 1000;
				}
				break;
			case kLoggingOff:
				// Not available already: nothing more can be sent.
				step = kTakeOn;
				break;
		}
		fStatus = status;
		fDescription = std::move(description);
		if (step == kLogIn && fRetrying) {
			// Picked while reconnecting: a retry after this one uses it.
			fReconnectStatus = status;
			fReconnectDescription = *fDescription;
		} else if (step == kLogIn) {
			// A login of the user's own, not after a loss.
			fBackoff.Reset();
		}
		if (step == kStopTrying) {
			fState = kOffline;
			fRetrying = false;
			fBackoff.Reset();
		}
		if (step == kLogIn) {
			fState = kConnecting;
			fSendOnLogin = false;
			_FillLoginParams(status);
		} else if (step == kGiveUp) {
			// From here on the login cannot come in (TakeSession refuses
			// it), and no thread starts for it (AddHandler), nor a retry.
			fState = kOffline;
			fSendOnLogin = false;
			fRetrying = false;
		}
	}

	switch (step) {
		case kLogIn:
		{
			// libgadu works at the level the user asked for: by default
			// none, since its packet dumps hold every message's text.
			BAutolock lock(fSessionLock);
			gg_debug_level = LibgaduDebugLevel();
		}
			PostMessage(ADD_HANDLER);
			_Report(UPDATE_STATUS);
			break;
		case kGiveUp:
		{
			// The login's thread goes (it frees a session that came in
			// meanwhile without ever giving it out), with no lock held.
			std::vector<int> keys;
			{
				BAutolock lock(fSessionLock);
				for (NetworkHandler* handler : fHandlers)
					keys.push_back(handler->Fd());
			}
			for (auto key = keys.rbegin(); key != keys.rend(); ++key)
				RemoveHandler(*key);
			BMessage disconnected(SET_CONN_DESCRIPTION);
			disconnected.AddString("desc", "Disconnected");
			_Report(&disconnected);
			_Report(UPDATE_STATUS);
			break;
		}
		case kLost:
			perror("Connection lost.");
			// Taken up again with the status just chosen, unless that was
			// not available.
			_EndLostSession("connection lost", !leaving);
			break;
		case kStopTrying:
		{
			BMessage disconnected(SET_CONN_DESCRIPTION);
			disconnected.AddString("desc", "Disconnected");
			_Report(&disconnected);
			_Report(UPDATE_STATUS);
			break;
		}
		case kTakeOn:
			if (sent)
				WakeConnection();
			_Report(UPDATE_STATUS);
			break;
	}
}


bool Network::_SendStatus(int status, const char* description)
{
	if (fSession == nullptr)
		return false;
	int result;
	if (HasDescription(status)) {
		std::string text = CutDescription(description);
		result = gg_change_status_descr(fSession, status, text.c_str());
	} else
		result = gg_change_status(fSession, status);
	return result != -1;
}


bool Network::TakeSession(gg_session* session)
{
	if (fState != kConnecting || fQuitting)
		return false;
	fSession = session;
	fState = kOnline;
	fRetrying = false;
	fOnlineSince = fClock ? fClock() : time(nullptr);
	if (fSendOnLogin) {
		fSendOnLogin = false;
		// Chosen while connecting: a not-available status never gets here
		// (it gave the login up).
		_SendStatus(fStatus, fDescription->String());
	}
	return true;
}


bool Network::LoginFailed(bool mayPass)
{
	if (fState != kConnecting)
		return false;
	fState = kOffline;
	fSendOnLogin = false;
	if (fStatus != GG_STATUS_NOT_AVAIL_DESCR)
		fStatus = GG_STATUS_NOT_AVAIL;
	// A refused password (or another reason that stays) is for the user to
	// mend: retrying would only repeat it.
	if (!mayPass || fQuitting)
		fRetrying = false;
	return fRetrying;
}


std::unique_ptr<ReconnectWait> Network::_TakeReconnectTimer()
{
	fReconnectDelay = -1;
	// A timer message already on its way finds another generation.
	fReconnectGeneration++;
	return std::move(fReconnectTimer);
}


void Network::_ScheduleReconnect()
{
	bigtime_t delay;
	int32 generation;
	{
		BAutolock lock(fSessionLock);
		if (fQuitting || fState != kOffline || !fRetrying)
			return;
		fState = kReconnecting;
		delay = fBackoff.NextDelay();
		fReconnectDelay = delay;
		generation = ++fReconnectGeneration;
	}
	fprintf(stderr, "Network: logging in again in %lld ms (attempt %d)\n",
		static_cast<long long>(delay), static_cast<int>(generation));
	auto timer = std::make_unique<ReconnectWait>(BMessenger(this), generation, delay);
	BString text = timer->FirstText();
	std::unique_ptr<ReconnectWait> old;
	{
		BAutolock lock(fSessionLock);
		if (fState == kReconnecting && fReconnectGeneration == generation) {
			old = std::move(fReconnectTimer);
			fReconnectTimer = std::move(timer);
		}
	}
	BMessage reconnecting(SET_CONN_DESCRIPTION);
	reconnecting.AddString("desc", text.String());
	_Report(&reconnecting);
	_Report(UPDATE_STATUS);
}


void Network::_ReconnectTick(int32 generation)
{
	BString text;
	{
		BAutolock lock(fSessionLock);
		if (fState != kReconnecting || generation != fReconnectGeneration
			|| fReconnectTimer == nullptr || !fReconnectTimer->Tick(&text))
			return;
	}
	BMessage reconnecting(SET_CONN_DESCRIPTION);
	reconnecting.AddString("desc", text.String());
	_Report(&reconnecting);
}


void Network::_Reconnect(int32 generation)
{
	BAutolock transitionLock(fLogoutLock);
	int status;
	BString description;
	{
		BAutolock lock(fSessionLock);
		if (fState != kReconnecting || generation != fReconnectGeneration)
			return;
		status = fReconnectStatus;
		description = fReconnectDescription;
	}
	ChooseStatus(status, new BString(description));
}


void Network::_FillLoginParams(int status)
{
	RemoveTraceSecret(fLoginPassword.c_str());
	// A password kept in the keyring alone is looked up by the connection
	// thread before it logs in (the keyring may ask the user first).
	fLoginKeyringName.clear();
	if (fProfile->HoldsPassword())
		fLoginPassword = fProfile->GetPassword();
	else if (!fKeyringPassword.empty())
		fLoginPassword = fKeyringPassword;
	else {
		fLoginPassword.clear();
		fLoginKeyringName = fProfile->GetProfileName();
	}
	AddTraceSecret(fLoginPassword.c_str());
	fLoginDescription = CutDescription(fDescription->String());
	fLoginHost = fProfile->GetServerHost();

	memset(&fLoginParams, 0, sizeof(fLoginParams));
	fLoginParams.struct_size = sizeof(fLoginParams);
	fLoginParams.uin = fProfile->GetUIN();
	fLoginParams.password = fLoginPassword.data();
	// Asynchronous: the connection thread waits on the socket itself, so
	// that nothing the server does (or does not do) can keep it from
	// seeing its stop flag.
	fLoginParams.async = 1;
	fLoginParams.status = status;
	fLoginParams.status_descr = fLoginDescription.data();
	fLoginParams.tls = fProfile->GetTLSMode();
	// Every character both ways: libgadu converts only for peers and
	// packets that cannot carry UTF-8.
	fLoginParams.encoding = GG_ENCODING_UTF8;

	int32 port = fProfile->GetServerPort();
	if (port > 0 && port <= 65535)
		fLoginParams.server_port = static_cast<uint16_t>(port);
	if (!fLoginHost.empty()) {
		in_addr address{};
		if (inet_pton(AF_INET, fLoginHost.c_str(), &address) == 1) {
			fLoginParams.server_addr = address.s_addr;
		} else {
			// A name: libgadu resolves it without blocking the thread.
			if (fLoginParams.server_port != 0)
				fLoginHost += ":" + std::to_string(fLoginParams.server_port);
			fLoginParams.connect_host = fLoginHost.data();
		}
	}
	if (fProfile->GetProtocol() == Profile::kProtocolGG8) {
		fLoginParams.protocol_version = kProtocolVersionGG8;
		fLoginParams.client_version = const_cast<char*>(kClientVersionGG8);
	}
}


void Network::TakeKeyringPassword(const char* password)
{
	RemoveTraceSecret(fLoginPassword.c_str());
	fKeyringPassword = password;
	fLoginPassword = fKeyringPassword;
	fLoginParams.password = fLoginPassword.data();
	fLoginKeyringName.clear();
	AddTraceSecret(fLoginPassword.c_str());
}


void Network::Logout(const char* reason)
{
	fprintf(stderr, "Network::Logout(%s)\n", reason != nullptr ? reason : "");
	BAutolock logoutLock(fLogoutLock);

	bool hadSession;
	bool wasConnecting = false;
	bool wasReconnecting;
	std::vector<int> keys;
	std::unique_ptr<ReconnectWait> timer;
	{
		BAutolock lock(fSessionLock);
		// Trying again ends here too (a lost connection's DO_LOGOUT sets
		// it up again after this).
		wasReconnecting = fState == kReconnecting;
		timer = _TakeReconnectTimer();
		fRetrying = false;
		if (wasReconnecting)
			fState = kOffline;
		hadSession = fSession != nullptr;
		// A login asked for whose thread has not started yet is given up
		// too.
		wasConnecting = fState == kConnecting;
		if (!hadSession && fHandlers.empty() && !wasConnecting && !wasReconnecting)
			return;
		for (NetworkHandler* handler : fHandlers) {
			keys.push_back(handler->Fd());
			if (!handler->HasEnded())
				wasConnecting = true;
		}
		if (fStatus != GG_STATUS_NOT_AVAIL_DESCR)
			fStatus = GG_STATUS_NOT_AVAIL;
		fState = kOffline;
		fSendOnLogin = false;
		fLogoffDeadline = -1;
	}

	// No lock held while the threads end.
	for (auto key = keys.rbegin(); key != keys.rend(); ++key)
		RemoveHandler(*key);

	{
		BAutolock lock(fSessionLock);
		if (fSession != nullptr) {
			gg_logoff(fSession);
			gg_free_session(fSession);
			fSession = nullptr;
		}
	}

	BString disconnectedText("Disconnected");
	if (reason != nullptr && reason[0] != '\0')
		disconnectedText << ": " << reason;
	if (hadSession) {
		_Report(UPDATE_LIST);
		BMessage disconnected(SET_CONN_DESCRIPTION);
		disconnected.AddString("desc", disconnectedText.String());
		_Report(&disconnected);
		_Report(UPDATE_STATUS);
	} else {
		// A login that was still under way was given up; one that failed
		// has said "Login failed" already and only the status is news.
		if (wasConnecting || wasReconnecting) {
			BMessage disconnected(SET_CONN_DESCRIPTION);
			disconnected.AddString("desc", disconnectedText.String());
			_Report(&disconnected);
		}
		_Report(UPDATE_STATUS);
	}
}


// On the controller's thread (SEND_MESSAGE), like the window list it uses.
void Network::SendMsg(uint32 uin, const char* text, int32 line)
{
	fprintf(stderr, "Network::SendMsg()\n");
	std::string whole = text != nullptr ? text : "";
	// Long texts go in several messages, in order; the server takes no
	// more than kMessagePartLimit bytes in one.
	std::vector<std::string> parts;
	for (size_t start = 0; start < whole.size() || start == 0;) {
		size_t end = PartEnd(whole, start, kMessagePartLimit);
		parts.push_back(whole.substr(start, end - start));
		start = end;
		if (start == 0)
			break;
	}
	_Enqueue(uin, parts, line);
}


void Network::GotMsg(uint32 uin, const char* text)
{
	GotMsg(uin, text, GG_CLASS_CHAT, 0, 0);
}


void Network::GotMsg(uint32 uin, const char* text, int32 messageClass, time_t timeSent,
	uint32 sequence)
{
	fprintf(stderr, "Network::GotMsg()\n");
	// The session speaks UTF-8; a peer's stray 8-bit text is Windows-1250.
	std::unique_ptr<BString> converted(fromServerText(text));
	std::string utf8 = converted->String();
	if (fHistory->IsKeptAgain(uin, utf8, messageClass, timeSent))
		return;
	bool kept = (messageClass & GG_CLASS_QUEUED) != 0;
	BMessage message(SHOW_MESSAGE);
	message.AddString("msg", converted->String());
	// What the server kept is shown with the time it was sent.
	message.AddInt64("time", static_cast<int64>(timeSent > 0 ? timeSent : time(nullptr)));
	message.AddBool("queued", kept);
	// The window first: the stored lines it opens with end before this
	// message. The message is shown once it is on disk: the store's writer
	// hands it back (HISTORY_STORED_MESSAGE) after the commit.
	_ConversationFor(uin, false);
	int64 id = fHistory->Incoming(uin, utf8, messageClass, timeSent, sequence);
	message.AddInt64("history id", id);
	if (id > 0) {
		message.what = HISTORY_STORED_MESSAGE;
		message.AddInt32("who", static_cast<int32>(uin));
		if (fHistory->AfterDisk(BMessenger(this), message))
			return;
		message.what = SHOW_MESSAGE;
	}
	_Deliver(uin, &message);
}


void Network::_Deliver(uint32 uin, BMessage* message)
{
	// The controller never waits for a window: windows post to it. A post
	// that fails finds the window gone: a new one takes the message.
	// Neither a new window nor one there was takes the keyboard from where
	// the user is typing: the window marks itself as unread instead. Only
	// the user's own action brings a conversation forward.
	for (int attempt = 0; attempt < 2; attempt++) {
		Conversation* conversation = _ConversationFor(uin, false);
		if (conversation == nullptr)
			return;
		BMessenger window = conversation->window;
		if (window.SendMessageNoWait(message) == B_OK) {
			conversation->delivered++;
			return;
		}
		fprintf(stderr, "Network::GotMsg(): the window for %u is gone\n",
			static_cast<unsigned>(uin));
		fConversations.erase(fConversations.begin()
			+ (conversation - fConversations.data()));
	}
}


std::shared_ptr<HistoryStore> Network::History() const
{
	// The recorder's own lock guards the opening.
	return fHistory->Store();
}


Network::Conversation* Network::_FindConversation(uint32 uin)
{
	for (auto entry = fConversations.begin(); entry != fConversations.end();) {
		if (entry->uin != uin) {
			++entry;
			continue;
		}
		if (entry->window.IsValid())
			return &*entry;
		// Gone without a word (nobody but this controller should quit it).
		entry = fConversations.erase(entry);
	}
	return nullptr;
}


Network::Conversation* Network::_OpenConversation(uint32 uin, bool activate)
{
	NetworkOwner* owner;
	{
		BAutolock lock(fSessionLock);
		owner = fQuitting ? nullptr : fWindow;
	}
	if (owner == nullptr)
		return nullptr;
	ConversationWindow* window = owner->CreateConversationWindow(this, uin);
	if (window == nullptr)
		return nullptr;
	// Made here and not shown yet: nobody else can have quit it.
	fConversations.push_back({uin, BMessenger(window)});
	if (activate)
		window->Show();
	else
		window->ShowWithoutActivating();
	return &fConversations.back();
}


Network::Conversation* Network::_ConversationFor(uint32 uin, bool activate)
{
	fprintf(stderr, "Network::GotMesgWinForUser( %d )\n", static_cast<int>(uin));
	Conversation* conversation = _FindConversation(uin);
	return conversation != nullptr ? conversation : _OpenConversation(uin, activate);
}


BMessenger Network::GetMesgWinForUser(uint32 uin)
{
	Conversation* conversation = _ConversationFor(uin);
	return conversation != nullptr ? conversation->window : BMessenger();
}


void Network::_CloseConversation(BMessage* message)
{
	BMessenger window;
	if (message->FindMessenger("win", &window) != B_OK)
		return;
	auto found = std::find_if(fConversations.begin(), fConversations.end(),
		[&window](const Conversation& conversation) { return conversation.window == window; });
	// Only windows this controller made are touched.
	if (found == fConversations.end())
		return;
	// What the window had shown when the user asked to close it; a window
	// that does not say has seen everything.
	int32 shown = 0;
	if (message->FindInt32("shown", &shown) == B_OK && shown < found->delivered) {
		// A message came in as the user closed the window: it stays open,
		// with that message on screen, until it is closed again.
		fprintf(stderr, "Network: the window for %u keeps a message shown as it closed\n",
			static_cast<unsigned>(found->uin));
		Activate(window);
		return;
	}
	fConversations.erase(found);
	QuitWindow(window);
}


Person* Network::GetPersonForUser(uint32 uin)
{
	fprintf(stderr, "Network::GotPersonForUser( %d )\n", static_cast<int>(uin));
	Profile* profile = OwnerProfile();
	if (profile == nullptr)
		return nullptr;
	return profile->GetUserlist()->Find(uin);
}


void Network::AddHandler(int fd)
{
	fprintf(stderr, "Network::AddHandler(%i)\n", fd);
	// A failed login's thread that has not been reaped yet.
	_ReapEndedHandlers();
	NetworkHandler* handler;
	{
		BAutolock lock(fSessionLock);
		// At most one connection thread at a time, and only for a login
		// that has not been given up.
		if (fQuitting || fState != kConnecting || !fHandlers.empty() || fSession != nullptr)
			return;
		handler = new NetworkHandler(this, fd);
		fHandlers.push_back(handler);
		handler->Run();
	}
}


NetworkHandler* Network::_TakeHandler(int fd)
{
	BAutolock lock(fSessionLock);
	auto found = std::find_if(fHandlers.begin(), fHandlers.end(),
		[fd](NetworkHandler* handler) { return handler->Fd() == fd; });
	if (found == fHandlers.end())
		return nullptr;
	NetworkHandler* handler = *found;
	fHandlers.erase(found);
	return handler;
}


void Network::RemoveHandler(int fd)
{
	fprintf(stderr, "Network::RemoveHandler(%i)\n", fd);
	// Out of the list first, so that only one caller stops it; then waited
	// for with no lock held.
	NetworkHandler* handler = _TakeHandler(fd);
	if (handler == nullptr)
		return;
	handler->Stop();
	delete handler;
}


void Network::_ReapEndedHandlers()
{
	std::vector<int> ended;
	{
		BAutolock lock(fSessionLock);
		if (fSession != nullptr)
			return;
		for (NetworkHandler* handler : fHandlers) {
			if (handler->HasEnded())
				ended.push_back(handler->Fd());
		}
	}
	for (int key : ended)
		RemoveHandler(key);
}


void Network::_LogoutAfter(BMessage* message)
{
	int32 key = 0;
	message->FindInt32("fd", &key);
	bool lost = message->GetBool("lost", false);
	bool retry = message->GetBool("retry", false);
	const char* reason = nullptr;
	message->FindString("reason", &reason);
	// A DO_LOGOUT from a thread that is gone already (its login was given
	// up, or reaped by a status chosen since, and a new one runs) must not
	// end the new one. Asked under the transition lock, so that no choice
	// comes between the question and the logout.
	BAutolock transitionLock(fLogoutLock);
	{
		BAutolock lock(fSessionLock);
		bool known = std::any_of(fHandlers.begin(), fHandlers.end(),
			[key](NetworkHandler* handler) { return handler->Fd() == key; });
		if (!known)
			return;
	}
	if (lost)
		_EndLostSession(reason, retry);
	else {
		Logout(reason);
		if (retry) {
			// A login after a loss failed for a reason that may pass.
			{
				BAutolock lock(fSessionLock);
				fRetrying = true;
			}
			_ScheduleReconnect();
		}
	}
}


void Network::_EndLostSession(const char* reason, bool retry)
{
	BAutolock transitionLock(fLogoutLock);
	{
		BAutolock lock(fSessionLock);
		// Only a session the user still wanted is taken up again: not one
		// on its way out after their own not available.
		retry = retry && fState == kOnline && !fQuitting;
		if (retry) {
			fReconnectStatus = fStatus;
			fReconnectDescription = *fDescription;
			time_t now = fClock ? fClock() : time(nullptr);
			if (now - fOnlineSince >= kHeldConnection)
				fBackoff.Reset();
		}
	}
	Logout(reason);
	if (retry) {
		{
			BAutolock lock(fSessionLock);
			fRetrying = true;
		}
		_ScheduleReconnect();
	}
}


void Network::_Report(uint32 what)
{
	BMessage message(what);
	_Report(&message);
}


void Network::_Report(BMessage* message)
{
	BMessenger target = ReportTarget();
	if (!target.IsValid())
		return;
	// Login and Logout run on the owner's own thread as often as not: a
	// wait for room in its queue would be a wait for itself.
	target.SendMessageNoWait(message);
}


void Network::MessageReceived(BMessage* message)
{
	const char* name = MessageName(message->what);
	switch (message->what) {
		case GOT_MESSAGE:
		case ADD_HANDLER:
		case DEL_HANDLER:
		case DO_LOGIN:
		case DO_LOGOUT:
		case RECONNECT:
		case RECONNECT_TICK:
		case TYPING_NOTICE:
		case PEER_TYPING:
		case ADD_BUDDY:
		case DEL_BUDDY:
		case OPEN_MESSAGE:
		case SEND_MESSAGE:
		case CLOSE_MESSAGE:
		case SET_PROTOCOL_DEBUG:
		case HISTORY_STORED_MESSAGE:
		case HISTORY_STORED_SEND:
		case OUTBOX_FLUSH:
		case OUTBOX_SEND:
		case MESSAGE_ACKED:
		case OUTBOX_TAKE_BACK:
			fprintf(stderr, "Network::MessageReceived( %s )\n", name);
			break;
		default:
			BLooper::MessageReceived(message);
			return;
	}

	switch (message->what) {
		case GOT_MESSAGE:
		{
			int32 who = 0;
			const char* text = "";
			message->FindInt32("who", &who);
			message->FindString("msg", &text);
			GotMsg(static_cast<uint32>(who), text, message->GetInt32("class", GG_CLASS_CHAT),
				static_cast<time_t>(message->GetInt64("time", 0)),
				static_cast<uint32>(message->GetInt32("seq", 0)));
			break;
		}
		case ADD_HANDLER:
		{
			int32 key;
			{
				BAutolock lock(fSessionLock);
				key = fNextHandlerKey++;
			}
			message->FindInt32("fd", &key);
			AddHandler(key);
			break;
		}
		case DEL_HANDLER:
		{
			int32 key = 0;
			if (message->FindInt32("fd", &key) == B_OK)
				RemoveHandler(key);
			break;
		}
		case DO_LOGIN:
			Login();
			break;
		case DO_LOGOUT:
		{
			if (message->HasInt32("fd"))
				_LogoutAfter(message);
			else
				Logout();
			break;
		}
		case RECONNECT:
			_Reconnect(message->GetInt32("generation", 0));
			break;
		case RECONNECT_TICK:
			_ReconnectTick(message->GetInt32("generation", 0));
			break;
		case TYPING_NOTICE:
			_TellTyping(message);
			break;
		case PEER_TYPING:
			_PassPeerTyping(message);
			break;
		case ADD_BUDDY:
		case DEL_BUDDY:
			_ContactsChanged(message, message->what == ADD_BUDDY);
			break;
		case OPEN_MESSAGE:
		{
			int32 who = 0;
			message->FindInt32("who", &who);
			BMessenger window = GetMesgWinForUser(static_cast<uint32>(who));
			if (window.IsValid())
				Activate(window);
			break;
		}
		case SEND_MESSAGE:
		{
			int32 who = 0;
			const char* text = "";
			message->FindInt32("who", &who);
			message->FindString("msg", &text);
			SendMsg(static_cast<uint32>(who), text, message->GetInt32("line", 0));
			break;
		}
		case CLOSE_MESSAGE:
			_CloseConversation(message);
			break;
		case HISTORY_STORED_MESSAGE:
		{
			BMessage show(*message);
			show.what = SHOW_MESSAGE;
			_Deliver(static_cast<uint32>(message->GetInt32("who", 0)), &show);
			break;
		}
		case HISTORY_STORED_SEND:
			_OutboxStored(message);
			break;
		case OUTBOX_FLUSH:
			_OutboxSessionStarted();
			break;
		case OUTBOX_SEND:
			_SendFromOutbox(message);
			break;
		case MESSAGE_ACKED:
			_Acknowledged(message);
			break;
		case OUTBOX_TAKE_BACK:
			_TakeBack(message);
			break;
		case SET_PROTOCOL_DEBUG:
		{
			// Under the session lock: the connection thread's libgadu
			// calls read the level.
			bool on = false;
			message->FindBool("on", &on);
			BAutolock lock(fSessionLock);
			SetLibgaduDebug(on);
			gg_debug_level = LibgaduDebugLevel();
			break;
		}
	}
}


void Network::Quit()
{
	fprintf(stderr, "Network::Quit()\n");
	std::unique_ptr<ReconnectWait> timer;
	{
		BAutolock lock(fSessionLock);
		fQuitting = true;
		timer = _TakeReconnectTimer();
		if (fState == kReconnecting)
			fState = kOffline;
	}
	timer.reset();
	if (!IsNotAvailable(Status()) || Session() != nullptr)
		Logout();

	// Every thread still registered (one may still be logging in).
	std::vector<int> keys;
	{
		BAutolock lock(fSessionLock);
		for (NetworkHandler* handler : fHandlers)
			keys.push_back(handler->Fd());
	}
	for (int key : keys)
		RemoveHandler(key);
	{
		BAutolock lock(fSessionLock);
		if (fSession != nullptr) {
			gg_logoff(fSession);
			gg_free_session(fSession);
			fSession = nullptr;
		}
	}

	if (!Lock())
		return;
	_OutboxQuitting();
	std::vector<Conversation> conversations;
	conversations.swap(fConversations);
	for (const Conversation& conversation : conversations)
		QuitWindow(conversation.window);
	BLooper::Quit();
}
