#pragma once

// BHandler: an object that receives messages on a looper's thread. A handler
// belongs to at most one looper (BLooper::AddHandler); messages aimed at it
// are dispatched there, one at a time, with the looper locked.
//
// Every handler has a token, unique for the life of the process and never
// reused, kept in a process-wide registry; a BMessenger names its target by
// token, so it can tell when the handler or its looper is gone.
//
// Whoever created a handler deletes it, after removing it from its looper
// (a looper does not delete the handlers added to it; views are deleted by
// their window).

#include <Archivable.h>
#include <String.h>

class BLooper;
class BMessage;

class BHandler : public BArchivable {
public:
	explicit BHandler(const char* name = nullptr);
	explicit BHandler(BMessage* archive);   // takes the name from "_name"
	~BHandler() override;

	status_t Archive(BMessage* into, bool deep = true) const override;
	static BArchivable* Instantiate(BMessage* archive);

	// Called on the looper's thread for each message aimed at this handler.
	// The default passes the message to the next handler, if any; otherwise
	// the message is dropped (nothing in OwlTalk answers messages).
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const { return fLooper; }
	void SetName(const char* name);
	const char* Name() const;

	// The handler that gets what this one does not handle. AddHandler sets
	// it to the looper.
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const { return fNextHandler; }

	// Locks the looper this handler belongs to, checking afterwards that the
	// handler still belongs to it. False (and nothing locked) when the
	// handler has no looper or the looper is gone.
	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

private:
	friend class BLooper;
	friend class BMessenger;

	int32 fToken;
	BString fName;
	BLooper* fLooper = nullptr;
	BHandler* fNextHandler = nullptr;
};
