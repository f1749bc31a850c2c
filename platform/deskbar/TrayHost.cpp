#include "TrayHost.h"

#include <AppDefs.h>
#include <DeskbarProtocol.h>
#include <MenuTracker.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <RemoteTransport.h>
#include <StatusText.h>
#include <View.h>

#include <cstdio>

#include "ReplicantLoader.h"
#include "TrayWindow.h"

using namespace BPrivate;

namespace {

enum : uint32 { kIdleCheck = '_TId' };

// How long a removal may wait for room in an item window's queue.
constexpr bigtime_t kWindowPostWait = 500000;

}  // namespace


TrayHost::TrayHost()
	:
	BApplication(kDeskbarSignature),
	fOwners(std::make_unique<OwnerWatcher>(BMessenger(this)))
{
	// Armed from the start, so that a host whose first add fails, or never comes, quits too.
	_ScheduleIdleQuit();
}


TrayHost::~TrayHost()
{
	// Goes ahead of the other members and of BApplication, because the watcher holds a messenger
	// to this object.
	fOwners.reset();
}


bool
TrayHost::QuitRequested()
{
	// _Remove erases the entry, so begin() is a different item on each turn.
	while (!fItems.empty())
		_Remove(fItems.begin()->first);
	return true;
}


void
TrayHost::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kDeskbarAddItem:
		case kDeskbarRemoveItem:
		case kDeskbarHasItem:
			if (!_FromItsAsker(message))
				return;
			break;
		default:
			break;
	}
	switch (message->what) {
		case kDeskbarAddItem:
			_AddItem(message);
			break;
		case kDeskbarRemoveItem:
			_RemoveItem(message);
			break;
		case kDeskbarHasItem:
			_HasItem(message);
			break;
		case OwnerWatcher::kOwnerEnded: {
			int32 team;
			if (message->FindInt32("team", &team) == B_OK)
				_OwnerEnded(team);
			break;
		}
		case kIdleCheck:
			fIdleQuit.reset();
			if (fItems.empty()) {
				std::fprintf(stderr, "owltalk-tray: no items left, quitting\n");
				PostMessage(B_QUIT_REQUESTED);
			}
			break;
		default:
			BApplication::MessageReceived(message);
			break;
	}
}


bool
TrayHost::_FromItsAsker(BMessage* request)
{
	// Who asks is the process at the other end of the connection the
	// request came on, as the kernel names it; the request's own reply_to
	// must name that same process, or the answer (and, for an add, the
	// item) would be another's.
	team_id sender = sender_of(*request);
	BMessenger replyTo;
	request->FindMessenger("reply_to", &replyTo);
	if (sender > 0 && replyTo.Team() == sender)
		return true;
	std::fprintf(stderr, "owltalk-tray: refused a request from process %d: its answer "
		"would go to process %d\n", static_cast<int>(sender),
		static_cast<int>(replyTo.Team()));
	return false;
}


void
TrayHost::_Answer(BMessage* request, status_t status, BMessage* answer)
{
	// A request without a messenger to reply to gets no answer, even on failure.
	BMessenger replyTo;
	if (request->FindMessenger("reply_to", &replyTo) != B_OK)
		return;
	BMessage plain(kDeskbarReply);
	BMessage* reply = answer != nullptr ? answer : &plain;
	reply->what = kDeskbarReply;
	reply->AddInt32("status", status);
	// Waits at most a second for delivery, so that an asker that has stopped reading does not hold
	// up the other items' requests.
	replyTo.SendMessage(reply, nullptr, 1000000);
}


void
TrayHost::_AddItem(BMessage* request)
{
	const char* path = nullptr;
	BMessenger replyTo;
	if (request->FindString("path", &path) != B_OK
		|| request->FindMessenger("reply_to", &replyTo) != B_OK) {
		_Answer(request, B_BAD_VALUE);
		return;
	}
	// The asker may only add the replicant of the program it runs itself,
	// found beside what it really runs.
	team_id owner = sender_of(*request);
	BString executable;
	status_t status = ReplicantLoader::ResolveExecutableOf(owner, path, &executable);
	if (status != B_OK) {
		std::fprintf(stderr, "owltalk-tray: refused %s from process %d: it does not run it\n",
			path, static_cast<int>(owner));
		_Answer(request, B_NOT_ALLOWED);
		return;
	}

	// Watched from before its item exists, so that its end, however soon,
	// takes the item away.
	status = fOwners->Watch(owner);
	if (status != B_OK) {
		std::fprintf(stderr, "owltalk-tray: cannot watch process %d: %s\n",
			static_cast<int>(owner), status_text(status));
		_Answer(request, status);
		return;
	}

	BView* view = nullptr;
	status = ReplicantLoader::MakeView(executable.String(), &view);
	if (status != B_OK) {
		_ForgetIfUnused(owner);
		_Answer(request, status);
		return;
	}
	BString name(view->Name());
	if (fItems.find(name) != fItems.end()) {
		delete view;
		_ForgetIfUnused(owner);
		_Answer(request, B_FILE_EXISTS);
		return;
	}

	TrayWindow* window = new TrayWindow(view, name.String());
	window->Show();
	Item item = {fNextId++, owner, window};
	fItems[name] = item;
	fIdleQuit.reset();

	BMessage answer(kDeskbarReply);
	answer.AddInt32("id", item.id);
	_Answer(request, B_OK, &answer);
}


void
TrayHost::_RemoveItem(BMessage* request)
{
	const char* name = nullptr;
	if (request->FindString("name", &name) != B_OK) {
		_Answer(request, B_BAD_VALUE);
		return;
	}
	if (fItems.find(name) == fItems.end()) {
		_Answer(request, B_NAME_NOT_FOUND);
		return;
	}
	_Remove(name);
	_Answer(request, B_OK);
}


void
TrayHost::_HasItem(BMessage* request)
{
	const char* name = nullptr;
	BMessage answer(kDeskbarReply);
	// A request without a name is answered with "has" false, not with an error.
	answer.AddBool("has", request->FindString("name", &name) == B_OK
		&& fItems.find(name) != fItems.end());
	_Answer(request, B_OK, &answer);
}


void
TrayHost::_Remove(const BString& name)
{
	auto found = fItems.find(name);
	if (found == fItems.end())
		return;
	Item item = found->second;
	// `name` may be the key that goes now.
	BString itemName(name);
	fItems.erase(found);
	_ForgetIfUnused(item.owner);
	// The window deletes itself and the view once it gets to the message.
	// Its thread may be waiting in the view's pop-up menu (the desktop's
	// tray asked for it, or a right click), for a person: that menu is
	// closed first, and a menu the view is about to open will not open.
	// Nothing here waits for the window.
	BMessenger window(item.window);
	MenuTracker::CloseMenusOf(item.window);
	BMessage remove(TrayWindow::kTrayRemove);
	status_t status = window.SendMessage(&remove, nullptr, kWindowPostWait);
	if (status != B_OK) {
		std::fprintf(stderr, "owltalk-tray: the window of %s did not take its removal: %s\n",
			itemName.String(), status_text(status));
	}
	if (fItems.empty())
		_ScheduleIdleQuit();
}


void
TrayHost::_ForgetIfUnused(team_id owner)
{
	for (auto& entry : fItems) {
		if (entry.second.owner == owner)
			return;
	}
	fOwners->Forget(owner);
}


void
TrayHost::_OwnerEnded(team_id team)
{
	for (auto it = fItems.begin(); it != fItems.end();) {
		if (it->second.owner == team) {
			// _Remove erases this entry: the name is copied and the iterator moved on first.
			// Erasing from a std::map leaves iterators to other entries valid.
			BString name = it->first;
			++it;
			std::fprintf(stderr, "owltalk-tray: process %d ended, removing %s\n",
				static_cast<int>(team), name.String());
			_Remove(name);
		} else
			++it;
	}
}


void
TrayHost::_ScheduleIdleQuit()
{
	BMessage check(kIdleCheck);
	// The count of 1 makes this a single message after five seconds. Assigning a new runner
	// deletes the previous one, so the wait starts over.
	fIdleQuit = std::make_unique<BMessageRunner>(BMessenger(this), &check, kIdleQuitDelay, 1);
}
