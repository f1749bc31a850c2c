#include "SocketTransport.h"

#include <Autolock.h>
#include <Looper.h>
#include <Message.h>
#include <StatusText.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "FrameReader.h"
#include "LocalSocket.h"
#include "RuntimeFolder.h"
#include "TokenSpace.h"

namespace BPrivate {

namespace {

const char* kTeamSocketPrefix = "team-";
// How long the listener thread waits at a time for room in a full queue
// before it looks whether it is being stopped.
const bigtime_t kDeliveryWait = 100000;
// How many messages from other processes a looper's queue takes beyond its
// capacity before the listener waits for room.
const int32 kRemoteBacklog = 500;

void WriteInt32(uint8* bytes, uint32 value)
{
	bytes[0] = static_cast<uint8>(value);
	bytes[1] = static_cast<uint8>(value >> 8);
	bytes[2] = static_cast<uint8>(value >> 16);
	bytes[3] = static_cast<uint8>(value >> 24);
}


uint32 ReadInt32(const uint8* bytes)
{
	return static_cast<uint32>(bytes[0]) | static_cast<uint32>(bytes[1]) << 8
		| static_cast<uint32>(bytes[2]) << 16 | static_cast<uint32>(bytes[3]) << 24;
}


BString CodeText(uint32 what)
{
	char text[5];
	for (int index = 0; index < 4; index++) {
		char c = static_cast<char>(what >> (24 - 8 * index));
		text[index] = c >= 0x20 && c < 0x7f ? c : '.';
	}
	text[4] = '\0';
	return BString(text);
}

} // namespace


struct SocketTransport::Peer {
	team_id team = -1;
	uint64 lastUse = 0;
	std::mutex lock;          // one sender at a time on the socket
	LocalSocket socket;
};


SocketTransport::SocketTransport()
	:
	fServingLock("socket transport serving"),
	fLock("socket transport")
{
}


SocketTransport::~SocketTransport()
{
}


SocketTransport*
SocketTransport::Default()
{
	// Never deleted: messengers may be used until the very end of the
	// process, after static objects have begun to go.
	static SocketTransport* sDefault = [] {
		SocketTransport* transport = new SocketTransport;
		set_remote_transport(transport);
		return transport;
	}();
	return sDefault;
}


BString
SocketTransport::TeamSocketName(team_id team)
{
	BString name(kTeamSocketPrefix);
	name << static_cast<int32>(team);
	return name;
}


status_t
SocketTransport::ReserveSignature(const char* signature)
{
	BString name = RuntimeFolder::SocketNameFor(signature);
	if (name.IsEmpty())
		return B_BAD_VALUE;

	BAutolock serving(fServingLock);
	if (fListener.IsRunning())
		return fListener.IsBound(name.String()) ? B_OK : B_DONT_DO_THAT;
	// Messages by signature are sent to the process's own socket, so that one
	// is taken first: whoever finds the signature's socket can reach the
	// process at once, and what a second start sends waits there until the
	// application serves it.
	status_t status = fListener.Bind(TeamSocketName(current_team()).String());
	if (status != B_OK)
		return status;
	return fListener.Bind(name.String());
}


status_t
SocketTransport::StartServing(const char* signature, BLooper* application)
{
	if (application == nullptr)
		return B_BAD_VALUE;

	BAutolock serving(fServingLock);
	if (fListener.IsRunning())
		return B_DONT_DO_THAT;

	// The process's own socket first, for the same reason as in
	// ReserveSignature.
	status_t status = fListener.Bind(TeamSocketName(current_team()).String());
	if (status != B_OK) {
		fprintf(stderr, "SocketTransport: cannot listen for other processes: %s\n",
			status_text(status));
		return status;
	}
	BString name = RuntimeFolder::SocketNameFor(signature);
	if (!name.IsEmpty()) {
		// B_BUSY: another copy of the program holds the name and keeps it.
		status = fListener.Bind(name.String());
		if (status != B_OK && status != B_BUSY)
			fprintf(stderr, "SocketTransport: cannot listen as %s: %s\n", signature,
				status_text(status));
	}
	LocalListener::RemoveStaleSockets(kTeamSocketPrefix);

	{
		BAutolock lock(fLock);
		fApplication = BMessenger(nullptr, application);
	}
	fStopping = false;
	status = fListener.Start(this);
	if (status != B_OK) {
		fListener.Stop();
		BAutolock lock(fLock);
		fApplication = BMessenger();
	}
	return status;
}


void
SocketTransport::StopServing()
{
	BAutolock serving(fServingLock);
	fStopping = true;
	fListener.Stop();
	fStopping = false;
	BAutolock lock(fLock);
	fApplication = BMessenger();
}


bool
SocketTransport::IsServing() const
{
	BAutolock serving(fServingLock);
	return fListener.IsRunning();
}


bool
SocketTransport::HoldsSignature(const char* signature) const
{
	BString name = RuntimeFolder::SocketNameFor(signature);
	BAutolock serving(fServingLock);
	return !name.IsEmpty() && fListener.IsBound(name.String());
}


status_t
SocketTransport::FindTeam(const char* signature, team_id* team)
{
	BString name = RuntimeFolder::SocketNameFor(signature);
	BString path;
	if (name.IsEmpty() || team == nullptr)
		return B_BAD_VALUE;
	if (RuntimeFolder::GetSocketPath(name.String(), &path) != B_OK)
		return B_APP_NOT_RUNNING;
	LocalSocket probe;
	if (probe.Connect(path.String()) != B_OK)
		return B_APP_NOT_RUNNING;
	*team = probe.PeerProcess();
	return B_OK;
}


status_t
SocketTransport::FindApplication(const char* signature, team_id team, MessengerIdentity* target)
{
	if (target == nullptr)
		return B_BAD_VALUE;
	team_id found;
	status_t status = FindTeam(signature, &found);
	if (status != B_OK)
		return status;
	if (team >= 0 && team != found)
		return B_APP_NOT_RUNNING;
	*target = MessengerIdentity{ found, kApplicationToken, B_PREFERRED_TOKEN };
	return B_OK;
}


bool
SocketTransport::IsValid(const MessengerIdentity& target)
{
	if (target.team < 0 || target.team == current_team())
		return false;

	std::shared_ptr<Peer> peer = _PeerFor(target.team);
	std::lock_guard<std::mutex> lock(peer->lock);
	if (peer->socket.IsConnected()) {
		// Nothing is ever sent back, so anything to read means the end.
		pollfd waitFor = { peer->socket.Socket(), POLLIN | POLLRDHUP, 0 };
		if (poll(&waitFor, 1, 0) == 0)
			return true;
		peer->socket.Close();
	}
	BString path;
	if (RuntimeFolder::GetSocketPath(TeamSocketName(target.team).String(), &path) == B_OK
		&& peer->socket.Connect(path.String()) == B_OK
		&& peer->socket.PeerProcess() == target.team)
		return true;
	peer->socket.Close();
	_ForgetPeer(peer);
	return false;
}


status_t
SocketTransport::SendMessage(const MessengerIdentity& target, const BMessage& message,
	bigtime_t timeout)
{
	if (target.team < 0 || target.team == current_team())
		return B_BAD_PORT_ID;

	const BMessage* toSend = &message;
	BMessage withoutPointers;
	if (HasPointerFields(message)) {
		withoutPointers = message;
		RemovePointerFields(&withoutPointers);
		toSend = &withoutPointers;
		fprintf(stderr, "SocketTransport: pointer fields of message '%s' left out for "
			"process %d\n", CodeText(message.what).String(), static_cast<int>(target.team));
	}

	ssize_t flatSize = toSend->FlattenedSize();
	if (flatSize < 0)
		return static_cast<status_t>(flatSize);
	if (static_cast<size_t>(flatSize) > FrameReader::kMaxFrameSize - kFrameHeaderSize) {
		fprintf(stderr, "SocketTransport: message '%s' of %zd bytes is too large to send\n",
			CodeText(message.what).String(), flatSize);
		return B_BAD_VALUE;
	}
	std::vector<uint8> frame(kFrameHeaderSize + flatSize);
	WriteInt32(frame.data(), kFrameMagic);
	WriteInt32(frame.data() + 4, static_cast<uint32>(target.team));
	WriteInt32(frame.data() + 8, static_cast<uint32>(target.looperToken));
	WriteInt32(frame.data() + 12, static_cast<uint32>(target.handlerToken));
	status_t status = toSend->Flatten(reinterpret_cast<char*>(frame.data()) + kFrameHeaderSize,
		flatSize);
	if (status != B_OK)
		return status;

	bigtime_t wait = min_c(timeout, LocalSocket::kDefaultTimeout);
	if (wait < 0)
		wait = 0;

	std::shared_ptr<Peer> peer = _PeerFor(target.team);
	std::lock_guard<std::mutex> lock(peer->lock);
	for (int attempt = 0; attempt < 2; attempt++) {
		bool fresh = false;
		if (!peer->socket.IsConnected()) {
			BString path;
			status = RuntimeFolder::GetSocketPath(TeamSocketName(target.team).String(), &path);
			if (status == B_OK)
				status = peer->socket.Connect(path.String(), wait);
			if (status == B_OK && peer->socket.PeerProcess() != target.team)
				status = B_BAD_PORT_ID;
			if (status != B_OK)
				break;
			fresh = true;
		}
		status = peer->socket.SendFrame(frame.data(), frame.size(), wait);
		if (status == B_OK)
			return B_OK;
		// A connection kept from earlier may have been closed by the other
		// side since; nothing of this frame was taken then, so one retry
		// on a new connection cannot deliver it twice.
		if (status != B_BROKEN_PIPE || fresh)
			break;
	}
	peer->socket.Close();
	_ForgetPeer(peer);
	if (status == B_TIMED_OUT)
		return timeout == 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
	return B_BAD_PORT_ID;
}


std::shared_ptr<SocketTransport::Peer>
SocketTransport::_PeerFor(team_id team)
{
	BAutolock lock(fLock);
	std::shared_ptr<Peer>& peer = fPeers[team];
	if (!peer) {
		peer = std::make_shared<Peer>();
		peer->team = team;
	}
	peer->lastUse = ++fUseCounter;
	std::shared_ptr<Peer> found = peer;

	if (fPeers.size() > kMaxCachedPeers) {
		// The least recently used connection goes; a sender still holding
		// it finishes first, since it keeps its own reference.
		auto oldest = fPeers.end();
		for (auto iterator = fPeers.begin(); iterator != fPeers.end(); iterator++) {
			if (iterator->second != found
				&& (oldest == fPeers.end() || iterator->second->lastUse < oldest->second->lastUse))
				oldest = iterator;
		}
		if (oldest != fPeers.end())
			fPeers.erase(oldest);
	}
	return found;
}


void
SocketTransport::_ForgetPeer(const std::shared_ptr<Peer>& peer)
{
	BAutolock lock(fLock);
	auto found = fPeers.find(peer->team);
	if (found != fPeers.end() && found->second == peer)
		fPeers.erase(found);
}


status_t
SocketTransport::DecodeFrame(const uint8* payload, size_t size, MessengerIdentity* target,
	BMessage* message)
{
	if (payload == nullptr || size < kFrameHeaderSize || ReadInt32(payload) != kFrameMagic)
		return B_BAD_DATA;
	target->team = static_cast<team_id>(ReadInt32(payload + 4));
	target->looperToken = static_cast<int32>(ReadInt32(payload + 8));
	target->handlerToken = static_cast<int32>(ReadInt32(payload + 12));
	if (message->Unflatten(reinterpret_cast<const char*>(payload) + kFrameHeaderSize,
			size - kFrameHeaderSize) != B_OK)
		return B_BAD_DATA;
	return B_OK;
}


status_t
SocketTransport::FrameReceived(const uint8* payload, size_t size, pid_t sender)
{
	MessengerIdentity target;
	BMessage message;
	if (DecodeFrame(payload, size, &target, &message) != B_OK)
		return B_BAD_DATA;

	// Meant for an earlier process that had our id: nobody here is its target.
	if (target.team != current_team())
		return B_OK;
	// Any pointer field the frame claimed was left out by Unflatten, as the
	// sending side leaves out its own. The receiver learns who sent it from
	// the connection, whatever the message says. A target that has gone
	// simply does not get the message.
	set_sender(&message, static_cast<team_id>(sender));
	_Deliver(target, &message);
	return B_OK;
}


status_t
SocketTransport::_Deliver(const MessengerIdentity& target, BMessage* message)
{
	BMessenger messenger;
	if (target.looperToken == kApplicationToken) {
		BAutolock lock(fLock);
		if (target.handlerToken == B_PREFERRED_TOKEN)
			messenger = fApplication;
		else {
			MessengerIdentity application = identity_of(fApplication);
			messenger = messenger_for(MessengerIdentity{ current_team(),
				application.looperToken, target.handlerToken });
		}
	} else
		messenger = messenger_for(target);

	// One thread delivers for every looper of the process, so it must not
	// wait for room in one busy looper's full queue while the others wait
	// behind it: such a queue takes up to kRemoteBacklog more messages (in
	// order, as the queue is first in, first out). Past that the listener
	// waits for room, never past a stop of the listener, which slows down a
	// peer that floods one looper instead of letting the process grow.
	status_t status = messenger.SendMessage(message, nullptr, 0);
	if (status != B_WOULD_BLOCK)
		return status;
	std::shared_ptr<LooperPort> port = TokenSpace::PortFor(identity_of(messenger).looperToken);
	if (port != nullptr
		&& port->queue.CountMessages() < port->queue.Capacity() + kRemoteBacklog)
		return messenger.SendMessageNoWait(message);
	while (true) {
		status_t status = messenger.SendMessage(message, nullptr, kDeliveryWait);
		if ((status != B_TIMED_OUT && status != B_WOULD_BLOCK) || fStopping)
			return status;
	}
}


bool
SocketTransport::HasPointerFields(const BMessage& message)
{
	const char* name;
	type_code type;
	int32 count;
	for (int32 index = 0; message.GetInfo(B_ANY_TYPE, index, &name, &type, &count) == B_OK;
			index++) {
		if (type == B_POINTER_TYPE)
			return true;
		if (type != B_MESSAGE_TYPE)
			continue;
		for (int32 item = 0; item < count; item++) {
			BMessage nested;
			if (message.FindMessage(name, item, &nested) == B_OK && HasPointerFields(nested))
				return true;
		}
	}
	return false;
}


bool
SocketTransport::RemovePointerFields(BMessage* message)
{
	bool removed = false;
	const char* name;
	type_code type;
	int32 count;
	for (int32 index = 0; message->GetInfo(B_ANY_TYPE, index, &name, &type, &count) == B_OK;) {
		if (type == B_POINTER_TYPE) {
			BString fieldName(name);
			message->RemoveName(fieldName.String());
			removed = true;
			continue;
		}
		if (type == B_MESSAGE_TYPE) {
			BString fieldName(name);
			for (int32 item = 0; item < count; item++) {
				BMessage nested;
				if (message->FindMessage(fieldName.String(), item, &nested) == B_OK
					&& RemovePointerFields(&nested)) {
					message->ReplaceMessage(fieldName.String(), item, &nested);
					removed = true;
				}
			}
		}
		index++;
	}
	return removed;
}

} // namespace BPrivate
