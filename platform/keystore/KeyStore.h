#pragma once

// BKeyStore: passwords kept in the desktop's keyring, the Secret Service
// (org.freedesktop.secrets: GNOME Keyring, KeePassXC, KWallet's bridge) on
// the session bus, through libsecret. Each key is an item of the default
// collection with the attributes application (the store's), profile (the
// key's identifier) and number (its secondary identifier).
//
// Every call runs on a thread of its own (BKeyStoreRequest): the blocking
// ones wait for it at most their time-out and cancel it then; the lookup
// is started and awaited by its caller, which can cancel it at any time.
// Only a lookup may prompt (to unlock a locked keyring, once, through the
// service's own prompt); storing never does: a locked keyring refuses it.
// The calls use GIO's connection to the session bus given by
// DBUS_SESSION_BUS_ADDRESS (or $XDG_RUNTIME_DIR/bus), made for the call and
// dropped after it (so a bus that went away is not used again), and never
// let the bus's end end the program; with neither there is no key store
// (the bus is never launched for it).
//
// Status codes: B_OK; B_NAME_NOT_FOUND, no such key; B_PERMISSION_DENIED, the
// keyring is locked (and the prompt to unlock it was refused); B_NO_INIT,
// no Secret Service (no bus, nothing serves the name, or no default
// keyring); B_TIMED_OUT; B_INTERRUPTED, cancelled; B_ERROR, anything else
// the service said.
//
// A plain value; any thread.

#include <KeyStoreRequest.h>
#include <PasswordKey.h>
#include <SupportDefs.h>

#include <memory>

class BKeyStore {
public:
	// `application`: the value of every key's application attribute.
	explicit BKeyStore(const char* application);

	// A Secret Service runs on the session bus now.
	static bool HasService(bigtime_t timeout = kDefaultTimeout);

	// Stores the key in the default collection, in place of the one with
	// the same identifier (whatever its secondary identifier was).
	status_t AddKey(const BPasswordKey& key, bigtime_t timeout = kDefaultTimeout);
	// Removes the key with this identifier (B_OK when there was none).
	status_t RemoveKey(const char* identifier, bigtime_t timeout = kDefaultTimeout);
	// Starts looking for the key with this identifier, unlocking its
	// keyring where it is locked; the request's Key() has what was found.
	std::unique_ptr<BKeyStoreRequest> StartGetKey(const char* identifier);
	// The same, waiting at most `timeout`.
	status_t GetKey(const char* identifier, BPasswordKey* key,
		bigtime_t timeout = kDefaultTimeout);

	// Microseconds.
	static constexpr bigtime_t kDefaultTimeout = 5000000;

private:
	BString fApplication;
};
