#pragma once

// The state one key store call shares between its thread and its
// BKeyStoreRequest. Private to platform/keystore: it names GLib.

#include <PasswordKey.h>
#include <SupportDefs.h>

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <memory>

struct KeyStoreCall {
	KeyStoreCall();
	~KeyStoreCall();

	// On the call's thread: the result, and the descriptor made readable.
	void Finish(status_t status);

	// Written by the call's thread before Finish, read after IsDone.
	BPasswordKey key;
	GCancellable* cancellable = nullptr;
	int eventFd = -1;
	std::atomic<status_t> status{B_BUSY};
	std::atomic<bool> done{false};
};

// Runs `work` on a thread of its own (which holds the call until `work`
// returns) and gives the request for it.
using KeyStoreWork = std::function<status_t(KeyStoreCall& call)>;
std::shared_ptr<KeyStoreCall> StartKeyStoreCall(KeyStoreWork work);
