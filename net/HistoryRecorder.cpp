/*
 * Turns chat events into history records and later state changes in one HistoryStore. The
 * constructor only works out the path; the recording methods get the store through Store(), and
 * without one they do nothing or return 0 or false. An outgoing message starts as kWaiting under
 * the id that Outgoing returns, Sent or NotSent then moves it on by that id, and Acknowledged
 * finds it by contact and the sequence number passed to Sent.
 */
#include "net/HistoryRecorder.h"

#include "history/HistoryStore.h"
#include "model/Profile.h"
#include "model/ProfileFolder.h"

#include <Path.h>

#include <libgadu.h>

#include <cstdio>
#include <unistd.h>


HistoryRecorder::HistoryRecorder(Profile* profile)
{
	if (profile == nullptr)
		return;
	BString name(profile->GetProfileName());
	BPath folder;
	if (name.Length() == 0 || GetProfileFolder(&name, &folder) != B_OK
		|| !IsRealFolder(folder)) {
		// fPath stays empty here, and nothing sets it later, so Store() returns null for this
		// recorder's whole life.
		return;
	}
	fPath = folder.Path();
	fPath << "/" << HistoryStore::kFileName;
}


std::shared_ptr<HistoryStore>
HistoryRecorder::Store()
{
	// Held across the test and the creation, so that two threads making the first call share one
	// store.
	std::lock_guard<std::mutex> lock(fLock);
	if (fStore == nullptr && fPath.Length() > 0)
		fStore = std::make_shared<HistoryStore>(fPath.String());
	return fStore;
}


HistoryRecorder::~HistoryRecorder()
{
}


bool
HistoryRecorder::IsKeptAgain(uint32 contact, const std::string& text, int32 messageClass,
	time_t timeSent)
{
	// A server may hand a kept message over again at the next login when it
	// did not take the first delivery as read.
	if ((messageClass & GG_CLASS_QUEUED) == 0 || timeSent <= 0)
		return false;
	std::shared_ptr<HistoryStore> store = Store();
	if (store == nullptr || !store->HasQueued(contact, timeSent, text))
		return false;
	fprintf(stderr, "HistoryRecorder: a kept message from %u delivered again, shown once\n",
		static_cast<unsigned>(contact));
	return true;
}


int64
HistoryRecorder::Incoming(uint32 contact, const std::string& text, int32 messageClass,
	time_t timeSent, uint32 sequence)
{
	std::shared_ptr<HistoryStore> store = Store();
	if (store == nullptr)
		return 0;
	time_t now = time(nullptr);
	HistoryRecord record;
	record.contact = contact;
	record.text = text;
	record.direction = HistoryRecord::kIncoming;
	// With timeSent 0 both times are the arrival time; with a server time, timeSent keeps that and
	// only timeReceived is the arrival.
	record.timeSent = timeSent > 0 ? timeSent : now;
	record.timeReceived = now;
	record.messageClass = messageClass;
	record.sequence = sequence;
	record.state = HistoryRecord::kReceived;
	store->Append(record);
	return record.id;
}


int64
HistoryRecorder::Outgoing(uint32 contact, const std::string& text)
{
	std::shared_ptr<HistoryStore> store = Store();
	if (store == nullptr)
		return 0;
	time_t now = time(nullptr);
	HistoryRecord record;
	record.contact = contact;
	record.text = text;
	record.direction = HistoryRecord::kOutgoing;
	record.timeSent = now;
	record.timeReceived = now;
	record.state = HistoryRecord::kWaiting;
	store->Append(record);
	return record.id;
}


bool
HistoryRecorder::AfterDisk(const BMessenger& target, const BMessage& message)
{
	std::shared_ptr<HistoryStore> store = Store();
	if (store == nullptr)
		return false;
	store->PostWhenWritten(target, message);
	return true;
}


void
HistoryRecorder::Sent(int64 id, uint32 sequence)
{
	std::shared_ptr<HistoryStore> store = Store();
	// An id of 0 is what Outgoing returns without a store, so it names no record to update.
	if (store != nullptr && id > 0)
		store->SetState(id, HistoryRecord::kSent, sequence);
}


void
HistoryRecorder::NotSent(int64 id)
{
	std::shared_ptr<HistoryStore> store = Store();
	if (store != nullptr && id > 0)
		store->SetState(id, HistoryRecord::kNotSent);
}


void
HistoryRecorder::SetState(int64 id, int32 state)
{
	std::shared_ptr<HistoryStore> store = Store();
	if (store != nullptr && id > 0)
		store->SetState(id, state);
}


void
HistoryRecorder::Acknowledged(uint32 contact, uint32 sequence, int32 state)
{
	std::shared_ptr<HistoryStore> store = Store();
	if (store != nullptr)
		store->SetStateBySequence(contact, sequence, state);
}


std::vector<HistoryRecord>
HistoryRecorder::Waiting()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Checked before Store(), which would open a store for a missing file. Once a store is
		// open the file is not looked for. The block ends before Store() because fLock is not
		// recursive and Store() takes it again.
		if (fStore == nullptr && (fPath.Length() == 0 || access(fPath.String(), F_OK) != 0))
			return {};
	}
	std::shared_ptr<HistoryStore> store = Store();
	return store != nullptr ? store->Waiting() : std::vector<HistoryRecord>();
}
