#pragma once

// How a GGTestServer behaves: where it listens, which of the accepted login
// replies and message acknowledgements it sends, and the limits that keep one
// client from using up the server. A plain value given to the constructor.

#include <cstddef>
#include <cstdint>
#include <string>

enum class GGLoginReply {
	kLogin110Ok,        // 0x9d, also sets libgadu's server clock
	kLogin80Ok,         // 0x35
	kLoginOk            // 0x03
};

enum class GGAckStyle {
	kSendMessageAck,    // 0x05: GG_EVENT_ACK directly
	kSendMessageAck110, // 0x87: GG_EVENT_ACK110, then a queued GG_EVENT_ACK
	kNone               // no acknowledgement
};

// How the server meets new connections: normally, or misbehaving in one of
// the ways a client must survive without hanging.
enum class GGLoginBehaviour {
	kNormal,
	kSilent,                // accepts and never sends a byte
	kSilentAfterWelcome,    // sends the welcome, never answers the login
	kPartialReply,          // answers the login with a few bytes of its reply, then nothing
	kGarbage,               // sends bytes that are no packet instead of the welcome
	kCloseOnAccept,         // closes each connection as soon as it is accepted
	kCloseOnLogin,          // closes the connection when the login arrives
	kHeld                   // keeps each login unanswered until the behaviour
	                        // changes; the held logins are then answered as the
	                        // new behaviour says (a login that is still connecting)
};

struct GGServerConfig {
	// Loopback unless told otherwise; port 0 picks a free one (see Port()).
	std::string address = "127.0.0.1";
	uint16_t port = 0;

	GGLoginReply loginReply = GGLoginReply::kLogin110Ok;
	GGAckStyle ackStyle = GGAckStyle::kSendMessageAck;

	// Whether a contact-list request (GET) is answered at all; a server that
	// never answers shows what a client does while it waits.
	bool answerContactListRequests = true;
	// Text bytes per contact-list reply packet; longer lists go in parts.
	size_t userlistChunkSize = 2047;
	// Messages kept for an offline account; more are refused ("mailbox full").
	size_t offlineQueueLimit = 1000;
	// Kept messages stay kept after they were delivered at a login, so the
	// next login gets them again (a server that did not take the client's
	// acknowledgement, as real servers sometimes do not).
	bool redeliverOfflineMessages = false;
	// Packet records kept for tests (oldest dropped first).
	size_t packetLogLimit = 100000;
	// Bytes waiting to be sent to one client before it is dropped as stuck.
	size_t outputLimit = 16u << 20;
	// Largest stored contact list, as libgadu accepts it.
	size_t storedListLimit = 10u << 20;
	// A connection that has not logged in by then is closed.
	int loginTimeoutMilliseconds = 30000;
	// How long a closing connection may linger for its peer to hang up.
	int closeTimeoutMilliseconds = 2000;
	// A not-available status is acknowledged (GG_DISCONNECT_ACK), as the
	// real server does; without it the client's logoff waits in vain.
	bool acknowledgeLogoff = true;
	// Whether a ping (0x08) is answered with a pong; a server that does not
	// is one that went silent after the login (a dead link, as the client
	// sees it).
	bool answerPings = true;
	// One log line for every packet, both directions.
	bool tracePackets = false;
};
