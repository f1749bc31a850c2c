#pragma once

// TrayHost: the tray host's application ("application/x-vnd.OwlTalk-Tray").
// It answers BDeskbar's requests (add, remove, has), keeps one TrayWindow
// per item, and removes an item when the process that added it ends. With
// no item left for a few seconds it quits, and BDeskbar starts it again
// when it is next needed.
//
// Requests come only from processes of this user (the socket transport sees
// to that), and the asker is the process the connection came from (its
// peer credentials, BPrivate::sender_of), never what the request says: a
// request whose reply_to names another process is refused unanswered. An
// add loads only the replicant object installed with the executable the
// asker really runs (ReplicantLoader); an object that cannot be loaded
// costs one line on standard error and an error answer, never the host.
//
// Everything runs on the application's thread; each item's window runs its
// own.

#include <Application.h>
#include <String.h>

#include <map>
#include <memory>

#include "OwnerWatcher.h"

class BMessageRunner;
class TrayWindow;

class TrayHost : public BApplication {
public:
	// How long the host stays without items before it quits.
	static constexpr bigtime_t kIdleQuitDelay = 5000000;

	TrayHost();
	~TrayHost() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

private:
	struct Item {
		int32 id;
		team_id owner;
		TrayWindow* window;
	};

	// False (with a line on standard error) when the request's reply_to
	// is not the process that sent it.
	bool _FromItsAsker(BMessage* request);
	void _AddItem(BMessage* request);
	void _RemoveItem(BMessage* request);
	void _HasItem(BMessage* request);
	void _Remove(const BString& name);
	void _OwnerEnded(team_id team);
	void _ForgetIfUnused(team_id owner);
	void _Answer(BMessage* request, status_t status, BMessage* answer = nullptr);
	void _ScheduleIdleQuit();

	std::map<BString, Item> fItems;
	int32 fNextId = 1;
	std::unique_ptr<OwnerWatcher> fOwners;
	std::unique_ptr<BMessageRunner> fIdleQuit;
};
