// The contact list changed by the user (added, deleted, imported): the
// session is told, and the contacts' conversation windows hear it. A method
// of Network (net/Network.h), on the controller's thread.

#include "net/Network.h"

#include "catalogue/Messages.h"
#include "net/TraceFilter.h"

#include <Autolock.h>
#include <Message.h>

#include <cstdio>
#include <vector>


void Network::_ContactsChanged(BMessage* message, bool joined)
{
	std::vector<uint32> numbers;
	int32 uin = 0;
	for (int32 index = 0; message->FindInt32("uin", index, &uin) == B_OK; index++) {
		if (uin != 0)
			numbers.push_back(static_cast<uint32>(uin));
	}
	bool sent = false;
	{
		BAutolock lock(fSessionLock);
		// Without a session the next login announces the whole list.
		if (fSession != nullptr && fState == kOnline) {
			LibgaduTraceBatch batch;
			for (uint32 number : numbers) {
				if (joined)
					gg_add_notify(fSession, number);
				else
					gg_remove_notify(fSession, number);
			}
			sent = !numbers.empty();
		}
	}
	if (sent)
		WakeConnection();
	fprintf(stderr, "Network: %zu contact(s) %s the list%s\n", numbers.size(),
		joined ? "joined" : "left", sent ? ", the session is told" : "");

	// A conversation with one of them shows whether it is on the list.
	for (uint32 number : numbers) {
		Conversation* conversation = _FindConversation(number);
		if (conversation == nullptr)
			continue;
		BMessage changed(CONTACT_LIST_CHANGED);
		changed.AddInt32("uin", static_cast<int32>(number));
		conversation->window.SendMessageNoWait(&changed);
	}
}
