/*
 * Keeps, finds and deletes passwords through libsecret's blocking calls, made on detached threads.
 * A BKeyStore method checks for a bus with HasSessionBus, then hands Store, Remove or Lookup to
 * StartKeyStoreCall in a lambda that holds copies of its arguments. On that thread a Service opens
 * the connection, the work runs, and StatusOf turns a GError into a status code. The status and a
 * found key come back through the shared KeyStoreCall; RunBounded and GetKey wait for it and
 * cancel it when the time is up.
 */
#include "KeyStore.h"

#include "KeyStoreCallPrivate.h"

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kSecretsName = "org.freedesktop.secrets";

// Items are found by application and profile alone (the name of the
// schema is not matched), so that the keyring's own tools find them too.
const SecretSchema kPasswordSchema = {
	"org.owltalk.Password", SECRET_SCHEMA_DONT_MATCH_NAME,
	{
		{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
		{"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
		{"number", SECRET_SCHEMA_ATTRIBUTE_STRING},
		{nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
	},
	0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};


bool IsSocket(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}


// The session bus the calls would use, without launching one: GIO would
// start a bus of its own for an X display that has none. An address that
// names a socket file that is not there is no bus either (no thread is
// started to find that out).
bool HasSessionBus()
{
	const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address != nullptr && address[0] != '\0') {
		std::string text(address);
		const std::string prefix = "unix:path=";
		// Only a lone unix:path address can be checked by its file. In
		// unix:path=/run/user/1000/bus,guid=ab the comma is at 28 and the prefix is 10 long, so 18
		// characters are taken: /run/user/1000/bus. With no comma, npos minus 10 is still far
		// longer than the text, and substr stops at its end.
		if (text.compare(0, prefix.size(), prefix) == 0 && text.find(';') == std::string::npos)
			return IsSocket(text.substr(prefix.size(), text.find(',') - prefix.size()));
		// A list of addresses or another kind of address counts as a bus without a look.
		return true;
	}
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] == '\0')
		return false;
	return IsSocket(std::string(runtime) + "/bus");
}


// Frees `error`, so the caller must not use it again. No error gives B_OK, even on a cancelled
// call: a caller with a null result and no error has to choose a status itself. `trace` false
// keeps an expected failure off stderr.
status_t StatusOf(GError* error, GCancellable* cancellable, bool trace = true)
{
	if (error == nullptr)
		return B_OK;
	status_t status = B_ERROR;
	// Cancellation is tested first, because a cancelled call may fail with some other error, which
	// would otherwise decide the status.
	if (g_cancellable_is_cancelled(cancellable)
		|| g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
		status = B_INTERRUPTED;
	} else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
		|| g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)
		|| g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
		status = B_TIMED_OUT;
	} else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
		|| g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)
		|| g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
		status = B_NO_INIT;
	} else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
		status = B_PERMISSION_DENIED;
	} else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
		status = B_NAME_NOT_FOUND;
	}
	if (trace)
		fprintf(stderr, "BKeyStore: %s\n", error->message);
	g_error_free(error);
	return status;
}


// The session bus and the Secret Service on it, for one call.
class Service {
public:
	~Service()
	{
		if (fService != nullptr)
			g_object_unref(fService);
		if (fBus != nullptr)
			g_object_unref(fBus);
	}

	// Call it once, before the other methods: NameHasOwner needs fBus, and Get() gives null unless
	// the service was asked for and opened. What a failed Open had already got is released by the
	// destructor.
	status_t Open(GCancellable* cancellable, bool withService)
	{
		GError* error = nullptr;
		fBus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
		if (fBus == nullptr) {
			// No bus is no news: the desktop has no key store.
			status_t status = StatusOf(error, cancellable, false);
			// Whatever kept the bus away counts as no key store, a time-out too; only a
			// cancellation keeps its own code.
			return status == B_INTERRUPTED ? status : B_NO_INIT;
		}
		// The bus going away is no reason for the program to end (GIO's
		// own connection would end it).
		g_dbus_connection_set_exit_on_close(fBus, FALSE);
		if (g_dbus_connection_is_closed(fBus))
			return B_NO_INIT;
		if (!withService)
			return B_OK;
		fService = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE,
			cancellable, &error);
		if (fService == nullptr)
			return StatusOf(error, cancellable);
		return B_OK;
	}

	// Asks the bus itself, which answers without starting the service. A failed question counts as
	// no owner. The -1 means GDBus's default time-out; the caller's own limit is kept by
	// RunBounded.
	bool NameHasOwner(GCancellable* cancellable)
	{
		GError* error = nullptr;
		GVariant* reply = g_dbus_connection_call_sync(fBus, "org.freedesktop.DBus",
			"/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
			g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
			G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &error);
		if (reply == nullptr) {
			StatusOf(error, cancellable, false);
			return false;
		}
		gboolean owned = FALSE;
		g_variant_get(reply, "(b)", &owned);
		g_variant_unref(reply);
		return owned;
	}

	SecretService* Get() const { return fService; }

private:
	GDBusConnection* fBus = nullptr;
	SecretService* fService = nullptr;
};


// The table owns copies of its keys and values (g_free for both), so the arguments need not
// outlive the call. Without `number` the attributes match the profile's items whatever number they
// carry.
GHashTable* NewAttributes(const BString& application, const char* profile,
	const char* number = nullptr)
{
	GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
	g_hash_table_insert(attributes, g_strdup("application"), g_strdup(application.String()));
	g_hash_table_insert(attributes, g_strdup("profile"), g_strdup(profile));
	if (number != nullptr)
		g_hash_table_insert(attributes, g_strdup("number"), g_strdup(number));
	return attributes;
}


void FreeItems(GList* items)
{
	g_list_free_full(items, g_object_unref);
}


// Every item of this application and profile, locked ones too.
status_t FindItems(Service& service, const BString& application, const char* identifier,
	GCancellable* cancellable, GList** items)
{
	// SECRET_SEARCH_ALL is needed: without it the search gives a single match, and Store would
	// miss items under older numbers. The caller frees the list with FreeItems.
	GError* error = nullptr;
	GHashTable* attributes = NewAttributes(application, identifier);
	*items = secret_service_search_sync(service.Get(), &kPasswordSchema, attributes,
		SECRET_SEARCH_ALL, cancellable, &error);
	g_hash_table_unref(attributes);
	return StatusOf(error, cancellable);
}


// Stores first and clears away after, so a failed store leaves the earlier item in place.
status_t Store(const BString& application, const BPasswordKey& key, GCancellable* cancellable)
{
	Service service;
	status_t status = service.Open(cancellable, true);
	if (status != B_OK)
		return status;

	// Never a prompt here: a keyring that is not there or is locked
	// refuses the password, which then stays where it was.
	GError* error = nullptr;
	SecretCollection* collection = secret_collection_for_alias_sync(service.Get(),
		SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
	if (collection == nullptr) {
		status = StatusOf(error, cancellable);
		// A null collection with no error means the default alias points to nothing, which would
		// otherwise pass as B_OK.
		return status == B_OK ? B_NO_INIT : status;
	}
	bool locked = secret_collection_get_locked(collection);
	g_object_unref(collection);
	if (locked)
		return B_PERMISSION_DENIED;

	GHashTable* attributes = NewAttributes(application, key.Identifier(),
		key.SecondaryIdentifier());
	SecretValue* value = secret_value_new(key.Password(), -1, "text/plain");
	// An item with the same three attributes is replaced; one with another number is not, hence
	// the loop below.
	gboolean stored = secret_service_store_sync(service.Get(), &kPasswordSchema, attributes,
		SECRET_COLLECTION_DEFAULT, key.Label(), value, cancellable, &error);
	secret_value_unref(value);
	g_hash_table_unref(attributes);
	if (!stored)
		return StatusOf(error, cancellable);

	// The same profile under another number (the one it had before) goes.
	GList* items = nullptr;
	if (FindItems(service, application, key.Identifier(), cancellable, &items) == B_OK) {
		for (GList* entry = items; entry != nullptr; entry = entry->next) {
			SecretItem* item = SECRET_ITEM(entry->data);
			GHashTable* found = secret_item_get_attributes(item);
			const char* number = static_cast<const char*>(g_hash_table_lookup(found, "number"));
			// A profile stored with number 7 before and 12 now has two items: 7 differs and is
			// deleted, 12 is the one just written and stays. An item with no number cannot be that
			// one, so it goes too.
			if (number == nullptr || strcmp(number, key.SecondaryIdentifier()) != 0) {
				if (!secret_item_delete_sync(item, cancellable, &error))
					StatusOf(error, cancellable);
			}
			g_hash_table_unref(found);
		}
		FreeItems(items);
	}
	return B_OK;
}


status_t Remove(const BString& application, const char* identifier, GCancellable* cancellable)
{
	Service service;
	status_t status = service.Open(cancellable, true);
	if (status != B_OK)
		return status;
	GError* error = nullptr;
	GHashTable* attributes = NewAttributes(application, identifier);
	// The number is left out, so the item goes whatever number it has. The returned flag is
	// ignored, as it is false also when nothing matched; with `error` null that case ends as B_OK.
	secret_service_clear_sync(service.Get(), &kPasswordSchema, attributes, cancellable, &error);
	g_hash_table_unref(attributes);
	return StatusOf(error, cancellable);
}


// Fills call.key before it returns, so that Finish announces the key only once it is whole. After
// the search each step runs only while `status` is B_OK, and a non-empty list is freed at the end
// either way.
status_t Lookup(const BString& application, const BString& identifier, KeyStoreCall& call)
{
	GCancellable* cancellable = call.cancellable;
	Service service;
	status_t status = service.Open(cancellable, true);
	if (status != B_OK)
		return status;
	GList* items = nullptr;
	status = FindItems(service, application, identifier.String(), cancellable, &items);
	if (status != B_OK)
		return status;
	if (items == nullptr)
		return B_NAME_NOT_FOUND;

	SecretItem* item = SECRET_ITEM(items->data);
	if (secret_item_get_locked(item)) {
		// The service asks the user, once; a refused (dismissed) prompt
		// unlocks nothing and is no error to libsecret.
		GList one = {item, nullptr, nullptr};
		GError* error = nullptr;
		gint unlocked = secret_service_unlock_sync(service.Get(), &one, cancellable, nullptr,
			&error);
		status = StatusOf(error, cancellable);
		if (status == B_OK && unlocked < 1)
			status = B_PERMISSION_DENIED;
	}
	if (status == B_OK) {
		GError* error = nullptr;
		// The search brought no secrets, so this one is fetched now, after the unlocking, as a
		// locked item gives none.
		if (!secret_item_load_secret_sync(item, cancellable, &error))
			status = StatusOf(error, cancellable);
	}
	if (status == B_OK) {
		SecretValue* value = secret_item_get_secret(item);
		const char* text = value != nullptr ? secret_value_get_text(value) : nullptr;
		// secret_value_get_text gives null for a value that is not text, hence B_BAD_DATA; no
		// value at all is taken as still locked.
		if (text == nullptr)
			status = value != nullptr ? B_BAD_DATA : B_PERMISSION_DENIED;
		else {
			GHashTable* found = secret_item_get_attributes(item);
			const char* number = static_cast<const char*>(g_hash_table_lookup(found, "number"));
			gchar* label = secret_item_get_label(item);
			call.key = BPasswordKey(text, identifier.String(), number, label);
			g_free(label);
			g_hash_table_unref(found);
		}
		if (value != nullptr)
			secret_value_unref(value);
	}
	FreeItems(items);
	return status;
}


// Runs `work` on a call's thread and waits for it at most `timeout`; a call
// that takes longer is cancelled and left to end by itself.
status_t RunBounded(KeyStoreWork work, bigtime_t timeout, BPasswordKey* key = nullptr)
{
	BKeyStoreRequest request(StartKeyStoreCall(std::move(work)));
	status_t status = request.Wait(timeout);
	if (status == B_TIMED_OUT) {
		request.Cancel();
		fprintf(stderr, "BKeyStore: no answer within %lld ms\n",
			static_cast<long long>(timeout / 1000));
	} else if (status == B_OK && key != nullptr)
		*key = request.Key();
	return status;
}

}  // namespace


BKeyStore::BKeyStore(const char* application)
	:
	fApplication(application)
{
}


bool BKeyStore::HasService(bigtime_t timeout)
{
	if (!HasSessionBus())
		return false;
	status_t status = RunBounded([](KeyStoreCall& call) -> status_t {
		Service service;
		status_t opened = service.Open(call.cancellable, false);
		if (opened != B_OK)
			return opened;
		return service.NameHasOwner(call.cancellable) ? B_OK : B_NO_INIT;
	}, timeout);
	return status == B_OK;
}


status_t BKeyStore::AddKey(const BPasswordKey& key, bigtime_t timeout)
{
	if (!HasSessionBus())
		return B_NO_INIT;
	// Copies, since after a time-out the thread may go on when this store and the caller's key are
	// gone.
	BString application = fApplication;
	return RunBounded([application, key](KeyStoreCall& call) -> status_t {
		return Store(application, key, call.cancellable);
	}, timeout);
}


status_t BKeyStore::RemoveKey(const char* identifier, bigtime_t timeout)
{
	if (!HasSessionBus())
		return B_NO_INIT;
	BString application = fApplication;
	BString name(identifier);
	return RunBounded([application, name](KeyStoreCall& call) -> status_t {
		return Remove(application, name.String(), call.cancellable);
	}, timeout);
}


std::unique_ptr<BKeyStoreRequest> BKeyStore::StartGetKey(const char* identifier)
{
	BString application = fApplication;
	BString name(identifier);
	// Without a bus the caller still gets a request, one that ends with B_NO_INIT, so it polls and
	// waits as usual and needs no null check.
	if (!HasSessionBus()) {
		return std::make_unique<BKeyStoreRequest>(StartKeyStoreCall(
			[](KeyStoreCall&) { return static_cast<status_t>(B_NO_INIT); }));
	}
	return std::make_unique<BKeyStoreRequest>(StartKeyStoreCall(
		[application, name](KeyStoreCall& call) -> status_t {
			return Lookup(application, name, call);
		}));
}


status_t BKeyStore::GetKey(const char* identifier, BPasswordKey* key, bigtime_t timeout)
{
	std::unique_ptr<BKeyStoreRequest> request = StartGetKey(identifier);
	status_t status = request->Wait(timeout);
	// The request is dropped on return, so nobody would take a late answer. `key` is written only
	// on B_OK.
	if (status == B_TIMED_OUT)
		request->Cancel();
	else if (status == B_OK && key != nullptr)
		*key = request->Key();
	return status;
}
