// The translation of libgadu's events into contact changes and reports: the
// event handlers of NetworkHandler. They run on the connection thread with
// the session lock held; contact records change under the contact-list
// lock, and reports are queued and posted once both are released.

#include "net/NetworkHandler.h"

#include "catalogue/Messages.h"
#include "model/ContactListDiff.h"
#include "model/List.h"
#include "model/Person.h"
#include "model/TextConversion.h"
#include "model/Profile.h"
#include "model/UserAlert.h"
#include "model/Userlist.h"
#include "net/Network.h"
#include "net/NetworkOwner.h"
#include "net/TraceFilter.h"

#include <Autolock.h>
#include <OS.h>
#include <StatusText.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Holds copies of both strings, because the alert's thread may still read them after the caller
// has returned and its own strings are gone.
struct AlertText {
	std::string title;
	std::string text;
};


// Owns the AlertText it is given and deletes it once ShowUserAlert returns.
int32 AlertThread(void* data)
{
	AlertText* alert = static_cast<AlertText*>(data);
	ShowUserAlert(alert->title.c_str(), alert->text.c_str(), "OK");
	delete alert;
	return 0;
}


// Shows an alert on a thread of its own, so that nobody waits for the
// user: keep-alives and events go on while it is open.
void ShowAlertLater(const std::string& title, const std::string& text)
{
	AlertText* alert = new AlertText{title, text};
	// A spawned thread stays suspended until resume_thread. From then on the alert belongs to it
	// and must not be touched here; if no thread was made, it is still ours to delete and nothing
	// is shown.
	thread_id thread = spawn_thread(AlertThread, "session alert", B_NORMAL_PRIORITY, alert);
	if (thread < 0) {
		delete alert;
		return;
	}
	resume_thread(thread);
}


// Turns a null description into an empty string, so that SetDescription is never handed null.
const char* DescriptionOf(const char* description)
{
	return description != nullptr ? description : "";
}

}  // namespace


void NetworkHandler::HandleEvent(gg_event* event)
{
	switch (event->type) {
		case GG_EVENT_MSG:
			HandleEventMsg(event);
			break;
		case GG_EVENT_ACK:
			HandleEventAck(event);
			break;
		case GG_EVENT_NOTIFY:
		case GG_EVENT_NOTIFY_DESCR:
			HandleEventNotify(event);
			break;
		case GG_EVENT_STATUS:
			HandleEventStatus(event);
			break;
		case GG_EVENT_CONN_FAILED:
			HandleEventConnFailed(event);
			break;
		case GG_EVENT_CONN_SUCCESS:
			HandleEventConnected(event);
			break;
		case GG_EVENT_DISCONNECT:
			HandleEventDisconnected(event);
			break;
		case GG_EVENT_STATUS60:
			HandleEventStatus60(event);
			break;
		case GG_EVENT_NOTIFY60:
			HandleEventNotify60(event);
			break;
		case GG_EVENT_USERLIST:
			HandleEventUserlist(event);
			break;
		case GG_EVENT_TYPING_NOTIFICATION:
			HandleEventTyping(event);
			break;
		case GG_EVENT_USERLIST100_VERSION:
			HandleEventUserlist100Version(event);
			break;
		case GG_EVENT_USERLIST100_REPLY:
			HandleEventUserlist100Reply(event);
			break;
		case GG_EVENT_PONG:
		case GG_EVENT_PONG110:
			// The server is there: the keep-alive is answered.
			fPongAwaited = false;
			break;
		default:
			break;
	}
	gg_event_free(event);
}


// _Serve calls this with a null event once the session is set, because _LogIn has already freed
// the success event. So the event must not be read here.
void NetworkHandler::HandleEventConnected(gg_event* event)
{
	fprintf(stderr, "GG_EVENT_CONN_SUCCESS\n");
	fprintf(stderr, "NetworkHandler=> Checking userlist... ");
	Profile* profile = fNetwork->OwnerProfile();
	Userlist* userlist = _Userlist();
	gg_session* session = fNetwork->Session();
	if (userlist != nullptr && session != nullptr) {
		// The list is either asked for or sent, not both: the server's answer to an import arrives
		// as GG_EVENT_USERLIST, and HandleEventUserlist sends the new list then. The profile is
		// not null here, since _Userlist gives null without one.
		if (!userlist->IsValid() || profile->GetNeedImport()) {
			fprintf(stderr, "need import.\n");
			int error = userlist->RequestImport(session, userlist->GetList());
			if (error != 0)
				ShowAlertLater("Lista", Userlist::ImportFailureText(error));
			profile->SetNeedImport(false);
		} else {
			fprintf(stderr, "OK.\n");
			LibgaduTraceBatch batch;
			userlist->Send(session);
		}
	} else {
		fprintf(stderr, "no contact list.\n");
	}

	_QueueToOwner(UPDATE_STATUS);
	BMessage* status = new BMessage(OTDESKBAR_CHSTATE);
	status->AddInt16("iStatus", static_cast<int16>(fNetwork->Status()));
	_QueueToOwner(status);
}


void NetworkHandler::HandleEventConnFailed(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventConnFailed()\n");
	// The logout is asked of the Network by message. Calling Stop() here would make this thread
	// wait for its own end.
	_PostLogout();
	_QueueToOwner(SET_NOT_AVAIL);
}


void NetworkHandler::HandleEventDisconnected(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventDisconnected(): the server says another "
		"login has taken the number over\n");
	// The connection closes next; no retry fights the other session.
	fTakenOver = true;
	_QueueToOwner(SET_NOT_AVAIL);
}


void NetworkHandler::HandleEventMsg(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventMsg()\n");
	BMessage* message = new BMessage(GOT_MESSAGE);
	message->AddInt32("who", static_cast<int32>(event->event.msg.sender));
	const char* text = reinterpret_cast<const char*>(event->event.msg.message);
	message->AddString("msg", text != nullptr ? text : "");
	message->AddInt32("class", event->event.msg.msgclass);
	message->AddInt64("time", static_cast<int64>(event->event.msg.time));
	message->AddInt32("seq", static_cast<int32>(event->event.msg.seq));
	_QueueToNetwork(message);
}


void NetworkHandler::HandleEventAck(gg_event* event)
{
	// The server's word on a sent message (an acknowledgement 0x87 gives
	// GG_EVENT_ACK110 first and this one after it).
	BMessage* message = new BMessage(MESSAGE_ACKED);
	message->AddInt32("who", static_cast<int32>(event->event.ack.recipient));
	message->AddInt32("seq", static_cast<int32>(event->event.ack.seq));
	message->AddInt32("status", event->event.ack.status);
	_QueueToNetwork(message);
}


void NetworkHandler::HandleEventTyping(gg_event* event)
{
	// The controller passes it on to the peer's window, if one is open.
	BMessage* typing = new BMessage(PEER_TYPING);
	typing->AddInt32("who", static_cast<int32>(event->event.typing_notification.uin));
	typing->AddInt32("length", event->event.typing_notification.length);
	_QueueToNetwork(typing);
}


void NetworkHandler::HandleEventUserlist(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventUserlist()\n");
	Userlist* userlist = _Userlist();
	if (userlist == nullptr)
		return;
	if (event->event.userlist.type == GG_USERLIST_PUT_REPLY) {
		_ExportAnswered(userlist->TakeExportReply());
		return;
	}
	if (event->event.userlist.type != GG_USERLIST_GET_REPLY)
		return;
	// Only the answer to our own request replaces the list: the connection
	// is usually not encrypted, and a reply nobody asked for is ignored.
	// A final reply without text is the server's empty list (libgadu hands
	// it over as null): a real answer.
	Userlist::ImportKind kind;
	if (!userlist->EndImport(&kind)) {
		fprintf(stderr, "NetworkHandler: a contact list reply nobody asked for, ignored\n");
		return;
	}
	const char* reply = event->event.userlist.reply;
	if (kind == Userlist::kImportReview) {
		// "Get from server": the user sees what would change and decides;
		// the list stays as it is meanwhile.
		std::unique_ptr<BString> text(fromServerText(reply != nullptr ? reply : ""));
		BMessage* review = new BMessage(IMPORT_REVIEW);
		review->AddString("list", text->String());
		_QueueToOwner(review);
		return;
	}
	_ApplyImport(userlist, reply);
}


void NetworkHandler::_ApplyImport(Userlist* userlist, const char* reply)
{
	gg_session* session = fNetwork->Session();
	std::vector<ContactListDiff::Contact> before;
	std::vector<uin_t> old;
	{
		BAutolock lock(userlist->ContactListLock());
		List* list = userlist->GetList();
		before = ContactListDiff::FromList(list);
		old.reserve(static_cast<size_t>(list->CountItems()));
		for (int32 i = 0; i < list->CountItems(); i++)
			old.push_back(static_cast<Person*>(list->ItemAt(i))->GetUIN());
	}
	ContactListDiff diff(before, ContactListDiff::FromServerText(reply));
	if (diff.IsEmpty()) {
		// The same list: the records (and the file) stay as they are; the
		// login's import announces the list only now.
		fprintf(stderr, "NetworkHandler: the server's contact list is the one there is\n");
		if (session != nullptr) {
			LibgaduTraceBatch batch;
			userlist->Send(session);
		}
		_QueueListUpdate();
		ShowAlertLater("List", "Contact list has been imported from server");
		return;
	}

	// The list that is replaced is kept beside the file first; without
	// that, nothing is replaced.
	BString keptAs;
	if (!before.empty()) {
		Profile* profile = fNetwork->OwnerProfile();
		BString name(profile != nullptr ? profile->GetProfileName() : "");
		status_t status = userlist->WriteBackup(&name, &keptAs);
		if (status != B_OK) {
			if (session != nullptr) {
				LibgaduTraceBatch batch;
				userlist->Send(session);
			}
			std::string text = "The server's contact list was not taken: the list you have "
				"could not be kept as a backup (";
			text += status_text(status);
			text += "). Your list stays as it is.";
			ShowAlertLater("List", text);
			return;
		}
	}
	userlist->Set(reply);
	{
		LibgaduTraceBatch batch;
		for (uin_t uin : old) {
			if (session == nullptr)
				break;
			gg_remove_notify(session, uin);
		}
	}
	if (session != nullptr) {
		LibgaduTraceBatch batch;
		userlist->Send(session);
	}
	fprintf(stderr, "sent userlist to receive event updates\n");
	_QueueListUpdate();
	// The owner writes the new list at once.
	_QueueToOwner(PROFILE_CHANGED);
	std::string text = "Contact list has been imported from server (";
	text += diff.Summary().String();
	text += ").";
	if (!keptAs.IsEmpty()) {
		text += " The list you had is kept as ";
		text += keptAs.String();
		text += ".";
	}
	ShowAlertLater("List", text);
}


void NetworkHandler::HandleEventUserlist100Version(gg_event* event)
{
	if (Userlist* userlist = _Userlist())
		userlist->SetServerListVersion(event->event.userlist100_version.version);
}


void NetworkHandler::HandleEventUserlist100Reply(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventUserlist100Reply( %d )\n",
		static_cast<int>(event->event.userlist100_reply.type));
	Userlist* userlist = _Userlist();
	if (userlist == nullptr)
		return;
	const gg_event_userlist100_reply& reply = event->event.userlist100_reply;
	switch (reply.type) {
		case GG_USERLIST100_REPLY_ACK:
		case GG_USERLIST100_REPLY_REJECT:
			_ExportAnswered(userlist->TakeExport100Reply(fNetwork->Session(),
				reply.type == GG_USERLIST100_REPLY_ACK, reply.version));
			break;
		default:
			userlist->SetServerListVersion(reply.version);
			break;
	}
}


void NetworkHandler::_ExportAnswered(int answer)
{
	switch (answer) {
		case Userlist::kExportDone:
			fprintf(stderr, "NetworkHandler: the server took the contact list\n");
			ShowAlertLater("Export", "Contact list has been sent to server");
			break;
		case Userlist::kExportRefused:
			ShowAlertLater("Export", "The server did not take the contact list: it keeps "
				"a newer copy of its own.");
			break;
		default:
			break;
	}
}


void NetworkHandler::HandleEventNotify(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventNotify()\n");
	Userlist* userlist = _Userlist();
	if (userlist == nullptr)
		return;
	// The event's data is a union, so the type decides which member may be read. Both lead to an
	// array that ends with an entry whose number is 0.
	gg_notify_reply* entries = event->type == GG_EVENT_NOTIFY
		? event->event.notify : event->event.notify_descr.notify;
	if (entries != nullptr) {
		BAutolock lock(userlist->ContactListLock());
		// Every known number is applied; one that is not in the list is
		// skipped, never the end of the walk.
		for (gg_notify_reply* entry = entries; entry->uin != 0; entry++) {
			if (Person* person = userlist->Find(entry->uin))
				person->SetStatus(static_cast<int>(entry->status));
		}
	}
	_QueueListUpdate();
}


void NetworkHandler::HandleEventNotify60(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventNotify60()\n");
	Userlist* userlist = _Userlist();
	if (userlist == nullptr)
		return;
	gg_event_notify60* entries = event->event.notify60;
	if (entries != nullptr) {
		BAutolock lock(userlist->ContactListLock());
		for (gg_event_notify60* entry = entries; entry->uin != 0; entry++) {
			if (Person* person = userlist->Find(entry->uin)) {
				person->SetStatus(entry->status);
				person->SetDescription(DescriptionOf(entry->descr));
			}
		}
	}
	_QueueListUpdate();
}


void NetworkHandler::HandleEventStatus(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventStatus()\n");
	Userlist* userlist = _Userlist();
	if (userlist == nullptr)
		return;
	{
		// The lock is held from Find to the last change, so that the record is used only under it
		// and nobody holding it sees the new status beside the old description.
		BAutolock lock(userlist->ContactListLock());
		Person* person = userlist->Find(event->event.status.uin);
		if (person == nullptr) {
			fprintf(stderr, "no such person %i\n", static_cast<int>(event->event.status.uin));
			// Nothing changed for an unknown number, so the list update is skipped too; the lock
			// is released on the way out.
			return;
		}
		person->SetStatus(static_cast<int>(event->event.status.status));
		person->SetDescription(DescriptionOf(event->event.status.descr));
	}
	_QueueListUpdate();
}


void NetworkHandler::HandleEventStatus60(gg_event* event)
{
	fprintf(stderr, "NetworkHandler::HandleEventStatus60()\n");
	Userlist* userlist = _Userlist();
	if (userlist == nullptr)
		return;
	{
		BAutolock lock(userlist->ContactListLock());
		Person* person = userlist->Find(event->event.status60.uin);
		if (person == nullptr) {
			fprintf(stderr, "no such person %i\n", static_cast<int>(event->event.status60.uin));
			return;
		}
		person->SetStatus(event->event.status60.status);
		person->SetDescription(DescriptionOf(event->event.status60.descr));
	}
	_QueueListUpdate();
}
