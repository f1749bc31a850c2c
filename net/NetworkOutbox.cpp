// The outbox and the delivery states of sent lines: every line typed goes
// through the outbox, a list of history rows in state kWaiting. A line goes
// out once the session is there and every line before it has gone: it is
// marked sent on disk first (OUTBOX_SEND comes back after that commit) and
// only then handed to libgadu, so that no line ever goes twice, not even
// across a crash (a crash between the two loses the line, marked sent).
// The server's acknowledgement (MESSAGE_ACKED) moves it on to delivered,
// kept by the server, or refused. The conversation window learns every
// state (LINE_STATE; MESSAGE_NOT_SENT for a refusal).

#include "net/Network.h"

#include "catalogue/Messages.h"
#include "history/HistoryRecord.h"
#include "net/HistoryRecorder.h"
#include "net/Outbox.h"

#include <Autolock.h>

#include <libgadu.h>

#include <cstdio>


namespace {

uint64
AckKey(uint32 uin, uint32 sequence)
{
	return (static_cast<uint64>(uin) << 32) | sequence;
}

}	// namespace


int32 Network::AckState(int32 status)
{
	switch (status) {
		case GG_ACK_DELIVERED: return HistoryRecord::kDelivered;
		case GG_ACK_QUEUED: return HistoryRecord::kQueued;
		case GG_ACK_BLOCKED: return HistoryRecord::kRefusedBlocked;
		case GG_ACK_MBOXFULL: return HistoryRecord::kRefusedMailboxFull;
		case GG_ACK_NOT_DELIVERED: return HistoryRecord::kRefused;
		default: return -1;
	}
}


void Network::_LoadOutbox()
{
	if (fOutbox->IsLoaded())
		return;
	fOutbox->SetLoaded();
	// What waited when the program last ended goes first.
	for (const HistoryRecord& record : fHistory->Waiting()) {
		Outbox::Line line;
		line.id = record.id;
		line.contact = record.contact;
		line.text = record.text;
		line.stored = true;
		fOutbox->Add(line);
	}
	if (!fOutbox->IsEmpty())
		fprintf(stderr, "Network: %zu lines wait in the outbox\n", fOutbox->CountLines());
}


void Network::_OutboxSessionStarted()
{
	// Sequence numbers start again with a session: an old one must not
	// name a new line.
	fSentLines.clear();
	_FlushOutbox();
}


void Network::_OutboxQuitting()
{
	for (int64 id : fOutbox->TakeClaimed())
		fHistory->SetState(id, HistoryRecord::kWaiting);
}


void Network::_Enqueue(uint32 uin, const std::vector<std::string>& parts, int32 line)
{
	_LoadOutbox();
	BMessage stored(HISTORY_STORED_SEND);
	stored.AddInt32("who", static_cast<int32>(uin));
	stored.AddInt32("line", line);
	bool onDisk = true;
	for (const std::string& part : parts) {
		Outbox::Line entry;
		entry.contact = uin;
		entry.text = part;
		// Each part is in the history before it goes out; without a
		// history (never only for some lines) the outbox lasts as long as
		// the controller, and numbers its lines itself.
		entry.id = fHistory->Outgoing(uin, part);
		if (entry.id == 0) {
			entry.id = ++fUnstoredLineId;
			onDisk = false;
		}
		fOutbox->Add(entry);
		stored.AddInt64("history id", entry.id);
	}
	if (onDisk && fHistory->AfterDisk(BMessenger(this), stored))
		return;
	_OutboxStored(&stored);
}


void Network::_OutboxStored(BMessage* message)
{
	std::vector<int64> ids;
	int64 id = 0;
	for (int32 index = 0; message->FindInt64("history id", index, &id) == B_OK; index++) {
		fOutbox->Stored(id);
		ids.push_back(id);
	}
	if (ids.empty())
		return;
	bool online;
	{
		BAutolock lock(fSessionLock);
		online = fSession != nullptr && fState == kOnline;
	}
	// The window knows the line by its ids from now on; it shows it as
	// waiting (on disk by now) unless it goes at once.
	BMessage state(LINE_STATE);
	state.AddInt32("line", message->GetInt32("line", 0));
	for (int64 each : ids)
		state.AddInt64("history id", each);
	if (!online || fOutbox->FrontId() != ids.front())
		state.AddInt32("state", HistoryRecord::kWaiting);
	_TellLineState(static_cast<uint32>(message->GetInt32("who", 0)), &state);
	_FlushOutbox();
}


void Network::_FlushOutbox()
{
	_LoadOutbox();
	{
		BAutolock lock(fSessionLock);
		if (fSession == nullptr || fState != kOnline)
			return;
	}
	std::vector<Outbox::Line> ready = fOutbox->TakeReady();
	if (ready.empty())
		return;
	// Marked sent before they go: a line that was on its way when the
	// program ended is never sent again.
	BMessage send(OUTBOX_SEND);
	for (const Outbox::Line& line : ready) {
		fHistory->SetState(line.id, HistoryRecord::kSent);
		send.AddInt64("history id", line.id);
	}
	// Without a history they go at once.
	if (!fHistory->AfterDisk(BMessenger(this), send))
		_SendFromOutbox(&send);
}


void Network::_SendFromOutbox(BMessage* message)
{
	std::vector<Outbox::Line> lines;
	int64 id = 0;
	for (int32 index = 0; message->FindInt64("history id", index, &id) == B_OK; index++) {
		Outbox::Line line;
		if (fOutbox->Find(id, &line) && line.claimed)
			lines.push_back(line);
	}
	std::vector<int> sequences;
	bool lost = false;
	{
		BAutolock lock(fSessionLock);
		for (const Outbox::Line& line : lines) {
			if (fSession == nullptr || fState != kOnline)
				break;
			int sequence = gg_send_message(fSession, GG_CLASS_CHAT, line.contact,
				reinterpret_cast<const unsigned char*>(line.text.c_str()));
			lost = sequence == -1;
			if (lost)
				break;
			sequences.push_back(sequence);
		}
	}
	for (size_t index = 0; index < lines.size(); index++) {
		const Outbox::Line& line = lines[index];
		if (index >= sequences.size()) {
			// Not handed to libgadu: it waits for the next session.
			fOutbox->Unclaim(line.id);
			fHistory->SetState(line.id, HistoryRecord::kWaiting);
			BMessage state(LINE_STATE);
			state.AddInt64("history id", line.id);
			state.AddInt32("state", HistoryRecord::kWaiting);
			_TellLineState(line.contact, &state);
			continue;
		}
		uint32 sequence = static_cast<uint32>(sequences[index]);
		fOutbox->Sent(line.id);
		fHistory->Sent(line.id, sequence);
		fSentLines[AckKey(line.contact, sequence)] = line.id;
		BMessage state(LINE_STATE);
		state.AddInt64("history id", line.id);
		state.AddInt32("state", HistoryRecord::kSent);
		_TellLineState(line.contact, &state);
	}
	if (!sequences.empty())
		WakeConnection();
	if (lost) {
		perror("Connection lost.");
		_EndLostSession("connection lost", true);
		return;
	}
	_FlushOutbox();
}


void Network::_Acknowledged(BMessage* message)
{
	uint32 uin = static_cast<uint32>(message->GetInt32("who", 0));
	uint32 sequence = static_cast<uint32>(message->GetInt32("seq", 0));
	int32 state = AckState(message->GetInt32("status", 0));
	if (state < 0)
		return;
	fHistory->Acknowledged(uin, sequence, state);
	auto sent = fSentLines.find(AckKey(uin, sequence));
	if (sent == fSentLines.end())
		return;
	int64 id = sent->second;
	fSentLines.erase(sent);
	BMessage report(LINE_STATE);
	const char* reason = nullptr;
	switch (state) {
		case HistoryRecord::kRefused: reason = "not delivered"; break;
		case HistoryRecord::kRefusedMailboxFull: reason = "mailbox full"; break;
		case HistoryRecord::kRefusedBlocked: reason = "blocked"; break;
		default: break;
	}
	if (reason != nullptr) {
		report.what = MESSAGE_NOT_SENT;
		report.AddString("reason", reason);
	}
	report.AddInt64("history id", id);
	report.AddInt32("state", state);
	_TellLineState(uin, &report);
}


void Network::_TakeBack(BMessage* message)
{
	uint32 uin = static_cast<uint32>(message->GetInt32("who", 0));
	_LoadOutbox();
	std::vector<int64> taken = fOutbox->TakeBack(uin);
	if (taken.empty())
		return;
	BMessage state(LINE_STATE);
	for (int64 id : taken) {
		fHistory->SetState(id, HistoryRecord::kTakenBack);
		state.AddInt64("history id", id);
	}
	state.AddInt32("state", HistoryRecord::kTakenBack);
	fprintf(stderr, "Network: %zu waiting lines to %u taken back\n", taken.size(),
		static_cast<unsigned>(uin));
	_TellLineState(uin, &state);
}


void Network::_TellLineState(uint32 uin, BMessage* message)
{
	// A window that is not open reads the states from the history when it
	// opens.
	Conversation* conversation = _FindConversation(uin);
	if (conversation != nullptr)
		conversation->window.SendMessageNoWait(message);
}
