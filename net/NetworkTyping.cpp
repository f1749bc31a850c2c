// Typing notifications through the controller, on its thread: the user's
// typing in a conversation window goes to the peer (GG 10 sessions), and
// the peer's typing that the connection thread read goes to the peer's
// conversation window when one is open (none is opened for it).

#include "net/Network.h"

#include "catalogue/Messages.h"

#include <Autolock.h>
#include <Message.h>

#include <algorithm>
#include <cstdio>


void Network::_TellTyping(const BMessage* message)
{
	uint32 uin = static_cast<uint32>(message->GetInt32("who", 0));
	// The packet carries the length in 16 bits.
	int length = std::clamp<int>(message->GetInt32("length", 0), 0, 0xffff);
	if (uin == 0)
		return;
	bool sent = false;
	{
		BAutolock lock(fSessionLock);
		// Older protocols have no such packet; a session still logging in
		// or on its way out sends none either.
		if (fSession == nullptr || fState != kOnline
			|| fSession->protocol_version < GG_PROTOCOL_VERSION_110)
			return;
		sent = gg_typing_notification(fSession, uin, length) != -1;
	}
	// Whatever did not fit into the socket at once goes out from the
	// connection thread. A send that failed is not lost work: the
	// connection thread finds the connection gone by itself.
	if (sent)
		WakeConnection();
	else
		fprintf(stderr, "Network: the typing notice to %u did not go out\n",
			static_cast<unsigned>(uin));
}


void Network::_PassPeerTyping(const BMessage* message)
{
	uint32 uin = static_cast<uint32>(message->GetInt32("who", 0));
	Conversation* conversation = _FindConversation(uin);
	if (conversation == nullptr)
		return;
	BMessage typing(PEER_TYPING);
	typing.AddInt32("who", static_cast<int32>(uin));
	typing.AddInt32("length", message->GetInt32("length", 0));
	conversation->window.SendMessageNoWait(&typing);
}
