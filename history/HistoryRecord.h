#pragma once

// HistoryRecord: one stored message, as HistoryStore keeps it. A plain
// value; texts are UTF-8, times are seconds of the Unix epoch.

#include <SupportDefs.h>

#include <string>

struct HistoryRecord {
	enum Direction {
		kIncoming = 0,
		kOutgoing = 1
	};

	// Where a message is on its way. Incoming ones are kReceived; outgoing
	// ones start as kWaiting (in the outbox), become kSent just before they
	// are handed to the server, and move on from the server's
	// acknowledgement. kNotSent is what earlier versions stored for a line
	// typed without a session.
	enum State {
		kReceived = 0,
		kSent = 1,
		kDelivered = 2,
		// Kept by the server for a recipient who is offline.
		kQueued = 3,
		// Refused by the server: no such recipient (GG_ACK_NOT_DELIVERED).
		kRefused = 4,
		kNotSent = 5,
		// In the outbox, waiting for a session.
		kWaiting = 6,
		// Refused by the server: the recipient's mailbox is full, or the
		// recipient blocks the sender.
		kRefusedMailboxFull = 7,
		kRefusedBlocked = 8,
		// Taken back by the user while it waited: never sent.
		kTakenBack = 9
	};

	// Given by HistoryStore::Append; grows with every message stored, so it
	// is also the order of the conversation.
	int64 id = 0;
	int64 timeSent = 0;
	int64 timeReceived = 0;
	int32 direction = kIncoming;
	uint32 contact = 0;
	std::string text;
	// libgadu's msgclass (GG_CLASS_CHAT, with GG_CLASS_QUEUED for a
	// message the server kept), 0 for outgoing ones.
	int32 messageClass = 0;
	// The server's sequence number (the seq of GG_EVENT_MSG, or the one
	// gg_send_message returned), 0 when there was none.
	uint32 sequence = 0;
	int32 state = kReceived;
};
