/*
 * Keeps messages in a singly linked list threaded through their own fQueueNext, so queueing
 * allocates nothing. One mutex, fLock, guards the list, the count and the closed flag. _Append
 * wakes a reader through fMessageAdded and the removing methods wake blocked adders through
 * fRoomMade, in both cases only when the matching waiting count says somebody sleeps. Closing
 * refuses additions but leaves the list alone, so a reader can still drain it.
 */
#include <MessageQueue.h>

#include <Message.h>

#include <chrono>

namespace {

// Waits of decades are waits without end (and would overflow the clock).
constexpr bigtime_t kForever = 1000000000000000LL;

}  // namespace

BMessageQueue::BMessageQueue(int32 capacity)
	: fCapacity(capacity > 0 ? capacity : 0)
{
}

// Takes no lock, so no other thread may still be using the queue or waiting on it. The link is
// read before the delete because it lives inside the message.
BMessageQueue::~BMessageQueue()
{
	BMessage* message = fHead;
	while (message != nullptr) {
		BMessage* next = message->fQueueNext;
		delete message;
		message = next;
	}
}

// The caller must hold fLock. Capacity is not looked at here: the timed AddMessage checks it
// first, the other callers do not.
void BMessageQueue::_Append(BMessage* message)
{
	message->fQueueNext = nullptr;
	if (fTail != nullptr)
		fTail->fQueueNext = message;
	else
		fHead = message;
	fTail = message;
	fCount++;
	if (fReadersWaiting > 0)
		fMessageAdded.notify_one();
}

status_t BMessageQueue::AddMessage(BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> guard(fLock);
	if (fClosed) {
		delete message;
		return B_BAD_PORT_ID;
	}
	_Append(message);
	return B_OK;
}

status_t BMessageQueue::AddMessage(BMessage* message, bigtime_t timeout)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::unique_lock<std::mutex> guard(fLock);
	// A capacity of 0 means no limit. With a capacity of 3, a fourth message waits until fCount
	// falls to 2 or the queue closes.
	auto roomOrClosed = [this] { return fClosed || fCapacity == 0 || fCount < fCapacity; };
	if (!roomOrClosed()) {
		if (timeout <= 0) {
			delete message;
			return B_WOULD_BLOCK;
		}
		// Changed only under fLock, which the wait gives up while sleeping, so a remover sees the
		// true number of sleeping adders.
		fWritersWaiting++;
		bool ready = true;
		if (timeout >= kForever)
			fRoomMade.wait(guard, roomOrClosed);
		else
			ready = fRoomMade.wait_for(guard, std::chrono::microseconds(timeout), roomOrClosed);
		fWritersWaiting--;
		// False only when the queue is still full and open at the deadline. A wait ended by
		// Close() counts as ready and is sorted out by the fClosed check below.
		if (!ready) {
			delete message;
			return B_TIMED_OUT;
		}
	}
	if (fClosed) {
		delete message;
		return B_BAD_PORT_ID;
	}
	_Append(message);
	return B_OK;
}

status_t BMessageQueue::AddMessageReplacingLast(BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	BMessage* replaced = nullptr;
	{
		std::lock_guard<std::mutex> guard(fLock);
		if (fClosed) {
			delete message;
			return B_BAD_PORT_ID;
		}
		// Only the tail is compared. With A, B queued, another A is appended, since replacing the
		// earlier one would move it ahead of B.
		if (fTail != nullptr && fTail->what == message->what
			&& fTail->fTargetToken == message->fTargetToken
			&& fTail->fPreferredTarget == message->fPreferredTarget) {
			replaced = fTail;
			BMessage* previous = nullptr;
			// The links run forward only, so the message before the tail is found by walking from
			// the head; the cost grows with the queue's length.
			if (fHead != fTail) {
				previous = fHead;
				while (previous->fQueueNext != fTail)
					previous = previous->fQueueNext;
			}
			// One message leaves and one enters, so fCount stays as it is, and no reader needs
			// waking because the queue was not empty.
			message->fQueueNext = nullptr;
			if (previous != nullptr)
				previous->fQueueNext = message;
			else
				fHead = message;
			fTail = message;
		} else {
			_Append(message);
		}
	}
	// Deleted outside the lock: posters need not wait for it.
	delete replaced;
	return B_OK;
}

bool BMessageQueue::RemoveMessage(BMessage* message)
{
	std::lock_guard<std::mutex> guard(fLock);
	BMessage* previous = nullptr;
	for (BMessage* current = fHead; current != nullptr; current = current->fQueueNext) {
		if (current != message) {
			previous = current;
			continue;
		}
		if (previous != nullptr)
			previous->fQueueNext = current->fQueueNext;
		else
			fHead = current->fQueueNext;
		// When the only message is removed, previous is null, so head and tail become null
		// together, as _Append relies on.
		if (fTail == current)
			fTail = previous;
		current->fQueueNext = nullptr;
		fCount--;
		if (fWritersWaiting > 0)
			fRoomMade.notify_one();
		return true;
	}
	return false;
}

int32 BMessageQueue::RemoveMessages(uint32 what)
{
	BMessage* removed = nullptr;
	int32 count = 0;
	{
		std::lock_guard<std::mutex> guard(fLock);
		BMessage* previous = nullptr;
		BMessage* current = fHead;
		while (current != nullptr) {
			BMessage* next = current->fQueueNext;
			if (current->what != what) {
				previous = current;
				current = next;
				continue;
			}
			if (previous != nullptr)
				previous->fQueueNext = next;
			else
				fHead = next;
			if (fTail == current)
				fTail = previous;
			// The message's own link is reused to chain it for deletion after the lock is
			// released. The chain comes out in reverse order, which does not matter there.
			current->fQueueNext = removed;
			removed = current;
			fCount--;
			count++;
			current = next;
		}
		// Several places may have opened at once, so all blocked adders are woken and each checks
		// again for room.
		if (count > 0 && fWritersWaiting > 0)
			fRoomMade.notify_all();
	}
	// Deleted outside the lock: posters need not wait for it.
	while (removed != nullptr) {
		BMessage* next = removed->fQueueNext;
		removed->fQueueNext = nullptr;
		delete removed;
		removed = next;
	}
	return count;
}

int32 BMessageQueue::CountMessages() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fCount;
}

bool BMessageQueue::IsEmpty() const
{
	return CountMessages() == 0;
}

BMessage* BMessageQueue::FindMessage(int32 index) const
{
	std::lock_guard<std::mutex> guard(fLock);
	if (index < 0)
		return nullptr;
	BMessage* message = fHead;
	while (message != nullptr && index-- > 0)
		message = message->fQueueNext;
	return message;
}

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
	std::lock_guard<std::mutex> guard(fLock);
	if (index < 0)
		return nullptr;
	for (BMessage* message = fHead; message != nullptr; message = message->fQueueNext) {
		// The index is counted down only on a matching code. For index 1 in A, B, A, the first A
		// lowers it to 0, B leaves it alone and the second A is returned.
		if (message->what == what && index-- == 0)
			return message;
	}
	return nullptr;
}

BMessage* BMessageQueue::NextMessage()
{
	return NextMessage(0);
}

BMessage* BMessageQueue::NextMessage(bigtime_t timeout)
{
	std::unique_lock<std::mutex> guard(fLock);
	if (fHead == nullptr && timeout > 0) {
		auto ready = [this] { return fHead != nullptr || fClosed; };
		fReadersWaiting++;
		if (timeout >= kForever)
			fMessageAdded.wait(guard, ready);
		else
			fMessageAdded.wait_for(guard, std::chrono::microseconds(timeout), ready);
		fReadersWaiting--;
	}
	// The wait's result is not needed: the head alone decides. A closed queue therefore still
	// hands out its remaining messages before it answers null.
	BMessage* message = fHead;
	if (message == nullptr)
		return nullptr;
	fHead = message->fQueueNext;
	if (fHead == nullptr)
		fTail = nullptr;
	message->fQueueNext = nullptr;
	fCount--;
	if (fWritersWaiting > 0)
		fRoomMade.notify_one();
	return message;
}

void BMessageQueue::Close()
{
	std::lock_guard<std::mutex> guard(fLock);
	fClosed = true;
	fMessageAdded.notify_all();
	fRoomMade.notify_all();
}

bool BMessageQueue::IsClosed() const
{
	std::lock_guard<std::mutex> guard(fLock);
	return fClosed;
}
