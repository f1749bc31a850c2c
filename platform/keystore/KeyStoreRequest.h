#pragma once

// BKeyStoreRequest: one call to the key store under way on a thread of its
// own (BKeyStore::Start...). The calls can wait for a long time (the
// keyring's program may ask the user to unlock it), so nobody waits for
// one without a limit: a caller polls WaitFd() beside its own descriptors,
// or calls Wait() with a time-out, and Cancel()s a call it no longer wants
// (a prompt on the screen is then dismissed). The call's thread keeps what
// it needs alive by itself: deleting the request at any time is safe.
//
// Made by BKeyStore, owned by whoever started the call; used from one
// thread at a time.

#include <PasswordKey.h>
#include <SupportDefs.h>

#include <memory>

struct KeyStoreCall;

class BKeyStoreRequest {
public:
	explicit BKeyStoreRequest(std::shared_ptr<KeyStoreCall> call);
	~BKeyStoreRequest();

	BKeyStoreRequest(const BKeyStoreRequest&) = delete;
	BKeyStoreRequest& operator=(const BKeyStoreRequest&) = delete;

	// Readable once the call has ended.
	int WaitFd() const;
	bool IsDone() const;
	// Waits at most `timeout` microseconds for the call to end: its status,
	// or B_TIMED_OUT (the call goes on).
	status_t Wait(bigtime_t timeout);
	// Asks the call to end at once; its status becomes B_INTERRUPTED unless
	// it had ended already.
	void Cancel();

	// B_BUSY while under way; then B_OK or why not (BKeyStore says which).
	status_t Status() const;
	// What a lookup found; only with Status() B_OK.
	const BPasswordKey& Key() const;

private:
	std::shared_ptr<KeyStoreCall> fCall;
};
