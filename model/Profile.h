#pragma once

// Profile: one Gadu-Gadu account as kept on this machine, with its contact
// list. Stored in the folder named after the profile in "OwlTalk/Profiles"
// of the user settings folder: the settings file "Profile" (one flattened
// message) and the contact list file "Userlist".
//
// A plain object owned by whoever made it (the main window for the open
// profile). It has no lock of its own: it is used from the window and
// application threads; the connection thread reads and clears NeedImport
// (kept atomic for that) and uses the contact list under its contact-list
// lock (GetUserlist()->Lock()). Save writes the settings file all at once
// (temporary file, flush, rename), readable and writable by the owner only.
// A profile name that is not a plain folder name is never used as a path:
// Load answers -1 and Save writes nothing.

#include "model/ChatPlaces.h"
#include "model/Userlist.h"

#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>

#include <atomic>

class Profile {
public:
	Profile();
	~Profile();

	Profile(const Profile&) = delete;
	Profile& operator=(const Profile&) = delete;

	// Text setters copy; a null pointer leaves the field as it was.
	void SetName(const char* name);
	void SetMobile(const char* mobile);
	void SetEmail(const char* email);
	void SetDescription(const char* description);
	void SetPassword(const char* password);
	void SetSurname(const char* surname);
	void SetNick(const char* nick);
	void SetProfileName(const char* profileName);
	void SetProfilePassword(const char* profilePassword);

	// Never null; valid until the same field is set again.
	const char* GetName() const { return fName.String(); }
	const char* GetMobile() const { return fMobile.String(); }
	const char* GetEmail() const { return fEmail.String(); }
	const char* GetDescription() const { return fDescription.String(); }
	const char* GetPassword() const { return fPassword.String(); }
	const char* GetSurname() const { return fSurname.String(); }
	const char* GetNick() const { return fNick.String(); }
	const char* GetProfileName() const { return fProfileName.String(); }
	const char* GetProfilePassword() const { return fProfilePassword.String(); }

	// Where the password is kept. Where the desktop has a Secret Service,
	// Save moves it into the keyring (BKeyStore: an item labelled
	// "OwlTalk: <profile> (<number>)" with the attributes application
	// "owltalk", profile and number) and the settings file keeps none;
	// where it has none, or the keyring is locked or refuses it, the
	// settings file keeps it. A profile loaded from a file that keeps none
	// holds no password (GetPassword() is "") until one is set: the session
	// controller looks it up in the keyring when it logs in.
	bool IsPasswordInKeyring() const { return fPasswordInKeyring; }
	bool HoldsPassword() const { return fPasswordHeld; }
	// The application attribute of the keyring's items.
	static constexpr const char* kKeyringApplication = "owltalk";

	Userlist* GetUserlist() { return &fUserlist; }
	// Where the profile's conversation windows open (any thread).
	ChatPlaces* GetChatPlaces() { return &fChatPlaces; }

	void SetRect(BRect rect) { fRect = rect; }
	BRect GetRect() const { return fRect; }
	void SetUIN(uint32 uin) { fUIN = uin; }
	uint32 GetUIN() const { return fUIN; }
	void SetAutoStatus(int32 status) { fAutoStatus = status; }
	int32 GetAutoStatus() const { return fAutoStatus; }
	void SetNeedImport(bool needImport) { fNeedImport.store(needImport); }
	bool GetNeedImport() const { return fNeedImport.load(); }
	void SetRememberPassword(bool remember) { fRememberPassword = remember; }
	bool GetRememberPassword() const { return fRememberPassword; }

	// Connection settings. Their defaults leave the choice of server to
	// libgadu (the hub): no host, port 0, no TLS, the library's protocol.
	// Host: a host name or address, empty for the hub's choice.
	void SetServerHost(const char* host);
	const char* GetServerHost() const { return fServerHost.String(); }
	// Port: 1 to 65535, or 0 for libgadu's own.
	void SetServerPort(int32 port) { fServerPort = port; }
	int32 GetServerPort() const { return fServerPort; }
	// TLS: libgadu's modes (kTLSOff, kTLSWhenAvailable, kTLSRequired).
	void SetTLSMode(int32 mode) { fTLSMode = mode; }
	int32 GetTLSMode() const { return fTLSMode; }
	// Protocol: kProtocolGG10 (the library's own) or kProtocolGG8.
	void SetProtocol(int32 protocol) { fProtocol = protocol; }
	int32 GetProtocol() const { return fProtocol; }

	// Desktop notifications of incoming messages: also while the own status
	// is busy (off by default), and without the message's text (off).
	void SetNotifyWhenBusy(bool notify) { fNotifyWhenBusy = notify; }
	bool GetNotifyWhenBusy() const { return fNotifyWhenBusy; }
	void SetHideNotificationText(bool hide) { fHideNotificationText = hide; }
	bool GetHideNotificationText() const { return fHideNotificationText; }
	// Whether the contact list shows the contacts who are not there
	// ("iShowOffline"; true, shown, when a file does not say).
	void SetShowOffline(bool show) { fShowOffline = show; }
	bool GetShowOffline() const { return fShowOffline; }

	static constexpr int32 kTLSOff = 0;             // GG_SSL_DISABLED
	static constexpr int32 kTLSWhenAvailable = 1;   // GG_SSL_ENABLED
	static constexpr int32 kTLSRequired = 2;        // GG_SSL_REQUIRED
	static constexpr int32 kProtocolGG10 = 10;
	static constexpr int32 kProtocolGG8 = 8;

	// 0 when read; -1 when the profiles folder has no entry `name` (or is
	// missing, or `name` is no plain folder name); -2 when that entry is not
	// a folder; -3 when the folder has no "Profile". On failure nothing
	// changes. Then reads the contact list, adding to the contacts already
	// held.
	//
	// A settings file that is there but cannot be read whole (damaged,
	// empty, not a file) loads as defaults (result 0), except that the
	// profile keeps its folder's name (so the contact list is its own and
	// the configuration still names it) and starts not available: there is
	// no number to log in with. SettingsDamaged() tells so.
	int32 Load(BString* name);
	// The settings file was not read whole at the last Load.
	bool SettingsDamaged() const { return fSettingsDamaged; }
	// Sets the settings and contact list files that the last Load could not
	// read whole aside (renamed beside themselves with the date), so that
	// no Save replaces them, and says in `notice` what was set aside and
	// what was kept, in words for the user (empty when both were read
	// whole). B_OK, or the first failure to set a file aside: that file
	// then stays as it is and Save leaves it alone. Only the one who goes on
	// with the profile calls this; a load that merely looks changes no
	// file.
	status_t SetAsideDamagedFiles(BString* notice);

	// Writes the settings file of the folder ProfileName (made when
	// missing), then the contact list (attempted in any case). B_OK when
	// both were written; otherwise why the first of them was not:
	// B_BAD_VALUE for a name that is no plain folder name, the error of
	// making the folder or writing the file (B_PERMISSION_DENIED,
	// B_DEVICE_FULL ...). The files as they were stay whole. A settings file
	// that Load could not read whole is set aside first; when that fails it
	// is not written. A password the profile holds goes into the keyring
	// first where there is one (waiting for it a few seconds at most); the
	// file keeps it unless that succeeded.
	status_t Save();

private:
	BString fName;
	BString fMobile;
	BString fEmail;
	BString fDescription;
	BString fPassword;
	BString fSurname;
	BString fNick;
	BString fProfileName;
	BString fProfilePassword;
	Userlist fUserlist;
	ChatPlaces fChatPlaces{this};
	BRect fRect;
	uint32 fUIN;
	int32 fAutoStatus;
	std::atomic<bool> fNeedImport;
	bool fRememberPassword;
	BString fServerHost;
	int32 fServerPort;
	int32 fTLSMode;
	int32 fProtocol;
	bool fNotifyWhenBusy = false;
	bool fHideNotificationText = false;
	bool fShowOffline = true;
	// The settings file was not read whole; fDamagedSettingsPath is where it
	// still stands (empty once set aside).
	bool fSettingsDamaged = false;
	status_t fSettingsReadError = B_OK;
	BString fDamagedSettingsPath;
	// The keyring holds the password (stored by Save, or so the file said);
	// fPassword is the password (set, or read from the file).
	bool fPasswordInKeyring = false;
	bool fPasswordHeld = true;

	void _StorePasswordInKeyring();
};
