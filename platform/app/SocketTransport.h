#pragma once

// SocketTransport: carries messages to loopers of other processes of this
// user over the local sockets of the runtime folder.
//
// Addresses. Every serving process listens on "team-<pid>" and, while no
// other live process holds it, on the name of its signature (see
// RuntimeFolder::SocketNameFor). A messenger to another process is that
// process's id with its looper and handler tokens, so a messenger flattened
// into a message still reaches the handler it named; a messenger found by
// signature names the application's looper with kApplicationToken.
//
// Sending. Each target process gets one cached connection, used under a
// lock, so messages to it leave in the order they were sent and its
// listener thread queues them in that order. A send waits at most
// LocalSocket::kDefaultTimeout for the other side; a target that has gone
// makes it fail quietly (B_BAD_PORT_ID). Pointer fields (at any depth) are
// left out of what is sent, with one line on standard error.
//
// Receiving. Frames are "OTrm", the target process id, looper token and
// handler token (little-endian int32 each), then the flattened message. A
// frame that is not that closes its connection (LocalListener writes the
// line); a message for another process id is dropped. Pointer fields that a
// frame claims are left out as it is unflattened (BMessage::Unflatten never
// yields one), so both ends keep the same rule: the rest of the message
// arrives, its pointers never do. The message is delivered with the
// connection's peer (its SO_PEERCRED process) as its sender, which the
// receiver reads with sender_of (RemoteTransport.h).
//
// One object per process (Default()), registered as the remote transport of
// BMessenger on first use and never deleted. BApplication starts and stops
// serving; every method is safe from any thread.

#include <Locker.h>
#include <RemoteTransport.h>
#include <String.h>

#include "LocalListener.h"

#include <atomic>
#include <map>
#include <memory>

class BMessage;

namespace BPrivate {

class SocketTransport : public RemoteTransport, private LocalListener::Target {
public:
	// The looper token that stands for "the application" of a process.
	static constexpr int32 kApplicationToken = -100;
	static constexpr uint32 kFrameMagic = 'OTrm';
	static constexpr size_t kFrameHeaderSize = 16;
	// How many target processes keep a connection open at once.
	static constexpr size_t kMaxCachedPeers = 32;

	static SocketTransport* Default();

	// Takes the socket of `signature` for this process now, before its
	// BApplication exists, so that a second start finds it. B_BUSY when a
	// live process of this user holds it already.
	[[nodiscard]] status_t ReserveSignature(const char* signature);
	// Starts serving this process: binds "team-<pid>" and the signature's
	// name (left to its holder when another live process has it; kept when
	// reserved), clears sockets left by killed processes and starts the
	// listener thread. Messages are delivered to `application` when they
	// name kApplicationToken.
	[[nodiscard]] status_t StartServing(const char* signature, BLooper* application);
	// Stops the listener thread and removes this process's sockets.
	void StopServing();
	bool IsServing() const;
	// True while this process holds the signature's socket.
	bool HoldsSignature(const char* signature) const;

	// The process serving `signature`, B_APP_NOT_RUNNING when none.
	[[nodiscard]] status_t FindTeam(const char* signature, team_id* team);

	// RemoteTransport
	status_t SendMessage(const MessengerIdentity& target, const BMessage& message,
		bigtime_t timeout) override;
	bool IsValid(const MessengerIdentity& target) override;
	status_t FindApplication(const char* signature, team_id team,
		MessengerIdentity* target) override;

	static BString TeamSocketName(team_id team);
	// Reads one frame's payload into its target and message; B_BAD_DATA for
	// anything that is not a well-formed frame.
	[[nodiscard]] static status_t DecodeFrame(const uint8* payload, size_t size,
		MessengerIdentity* target, BMessage* message);
	// Whether `message` or a message nested in it holds a pointer field.
	static bool HasPointerFields(const BMessage& message);
	// Removes the pointer fields of `message` and of the messages nested in
	// it; true when there were any.
	static bool RemovePointerFields(BMessage* message);

private:
	struct Peer;

	SocketTransport();
	~SocketTransport() override;

	status_t FrameReceived(const uint8* payload, size_t size, pid_t sender) override;
	std::shared_ptr<Peer> _PeerFor(team_id team);
	void _ForgetPeer(const std::shared_ptr<Peer>& peer);
	status_t _Deliver(const MessengerIdentity& target, BMessage* message);

	// Guards fListener. Held while the listener thread is stopped, which is
	// fine because FrameReceived never takes it.
	mutable BLocker fServingLock;
	LocalListener fListener;

	mutable BLocker fLock;     // fPeers, fUseCounter, fApplication
	std::map<team_id, std::shared_ptr<Peer>> fPeers;
	uint64 fUseCounter = 0;
	BMessenger fApplication;
	std::atomic<bool> fStopping{false};
};

} // namespace BPrivate
