#include "net/HistoryRecorder.h"

#include "history/HistoryStore.h"
#include "model/Profile.h"
#include "model/ProfileFolder.h"

#include <Path.h>

#include <libgadu.h>

#include <cstdio>


HistoryRecorder::HistoryRecorder(Profile* profile)
{
	if (profile == nullptr)
		return;
	BString name(profile->GetProfileName());
	BPath folder;
	if (name.Length() == 0 || GetProfileFolder(&name, &folder) != B_OK
		|| !IsRealFolder(folder)) {
		return;
	}
	BString path(folder.Path());
	path << "/" << HistoryStore::kFileName;
	fStore = std::make_shared<HistoryStore>(path.String());
}


HistoryRecorder::~HistoryRecorder()
{
}


bool
HistoryRecorder::IsKeptAgain(uint32 contact, const std::string& text, int32 messageClass,
	time_t timeSent) const
{
	// A server may hand a kept message over again at the next login when it
	// did not take the first delivery as read.
	if (fStore == nullptr || (messageClass & GG_CLASS_QUEUED) == 0 || timeSent <= 0)
		return false;
	if (!fStore->HasQueued(contact, timeSent, text))
		return false;
	fprintf(stderr, "HistoryRecorder: a kept message from %u delivered again, shown once\n",
		static_cast<unsigned>(contact));
	return true;
}


int64
HistoryRecorder::Incoming(uint32 contact, const std::string& text, int32 messageClass,
	time_t timeSent, uint32 sequence)
{
	if (fStore == nullptr)
		return 0;
	time_t now = time(nullptr);
	HistoryRecord record;
	record.contact = contact;
	record.text = text;
	record.direction = HistoryRecord::kIncoming;
	record.timeSent = timeSent > 0 ? timeSent : now;
	record.timeReceived = now;
	record.messageClass = messageClass;
	record.sequence = sequence;
	record.state = HistoryRecord::kReceived;
	fLastTicket = fStore->Append(record);
	return record.id;
}


int64
HistoryRecorder::Outgoing(uint32 contact, const std::string& text)
{
	if (fStore == nullptr)
		return 0;
	time_t now = time(nullptr);
	HistoryRecord record;
	record.contact = contact;
	record.text = text;
	record.direction = HistoryRecord::kOutgoing;
	record.timeSent = now;
	record.timeReceived = now;
	record.state = HistoryRecord::kSent;
	fLastTicket = fStore->Append(record);
	return record.id;
}


void
HistoryRecorder::WaitForDisk()
{
	if (fStore == nullptr || fLastTicket == 0)
		return;
	if (!fStore->WaitUntilWritten(fLastTicket, kWriteWait))
		fprintf(stderr, "HistoryRecorder: the history is not on disk yet\n");
}


void
HistoryRecorder::Sent(int64 id, uint32 sequence)
{
	if (fStore != nullptr && id > 0)
		fStore->SetState(id, HistoryRecord::kSent, sequence);
}


void
HistoryRecorder::NotSent(int64 id)
{
	if (fStore != nullptr && id > 0)
		fStore->SetState(id, HistoryRecord::kNotSent);
}
