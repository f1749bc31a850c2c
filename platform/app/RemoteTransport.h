#pragma once

// The seam between BMessenger and the connection between processes.
//
// A BMessenger is a process id with two tokens (the looper's and the
// handler's, or B_PREFERRED_TOKEN for the looper's preferred handler). When
// the process is this one, messages go straight into the looper's queue.
// For any other process the messenger asks the transport registered here;
// with none registered such a messenger is invalid and sends fail with
// B_BAD_PORT_ID.
//
// The receiving side of a transport turns what arrives back into a local
// delivery with messenger_for(identity) and SendMessage.

#include <Messenger.h>

namespace BPrivate {

constexpr int32 B_NULL_TOKEN = -1;
constexpr int32 B_PREFERRED_TOKEN = -2;

struct MessengerIdentity {
	team_id team;
	int32 looperToken;
	int32 handlerToken;
};

class RemoteTransport {
public:
	virtual ~RemoteTransport();

	// Delivers a copy of `message` to the target in another process, waiting
	// up to `timeout` for it to be accepted.
	virtual status_t SendMessage(const MessengerIdentity& target, const BMessage& message,
		bigtime_t timeout) = 0;
	// Whether the target's process (and looper, as far as known) exists.
	virtual bool IsValid(const MessengerIdentity& target) = 0;
	// The application with `signature` in another process (team -1: any):
	// fills `target` or returns B_APP_NOT_RUNNING.
	virtual status_t FindApplication(const char* signature, team_id team,
		MessengerIdentity* target) = 0;
};

// Registers the transport (null removes it). The caller keeps ownership and
// must remove it before deleting it.
void set_remote_transport(RemoteTransport* transport);
RemoteTransport* remote_transport();

MessengerIdentity identity_of(const BMessenger& messenger);
// The process `message` came from when another process sent it: the peer
// that the kernel names for the connection it arrived on (SO_PEERCRED),
// never anything the message itself says; -1 for a message made in this
// process. Copies keep it; bytes read back (Unflatten) do not.
team_id sender_of(const BMessage& message);
// For a transport's receiving side: the peer a message arrived from.
void set_sender(BMessage* message, team_id team);
BMessenger messenger_for(const MessengerIdentity& identity);
// This process's id, as messengers record it.
team_id current_team();

}  // namespace BPrivate
