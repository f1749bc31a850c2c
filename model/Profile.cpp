/*
 * Keeps one account's settings in memory and moves them to and from a flattened message in the
 * profile's folder, while fUserlist reads and writes the contact list. Load uses a default for a
 * field it cannot find and remembers the path of a settings file it could not read. Save and
 * SetAsideDamagedFiles both act on that path, and whichever moves the file first clears it. Two
 * flags track whether the keyring has the password and whether fPassword is it; they decide what
 * Save puts in the file.
 */
#include "model/Profile.h"

#include "model/DamagedFile.h"
#include "model/ProfileFolder.h"

#include <AtomicFile.h>
#include <Autolock.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <KeyStore.h>
#include <Message.h>
#include <Path.h>
#include <StatusText.h>
#include <UTF8.h>

#include <cstdio>
#include <vector>
#include <cstring>

namespace {

// The ISO-8859-2 text that the old conversion wrote, in UTF-8.
BString FromOldDescription(const char* text)
{
	int32 length = static_cast<int32>(strlen(text));
	// An ISO-8859-2 character takes at most two bytes in UTF-8, so twice the length is enough:
	// three letters outside ASCII need six. The extra byte keeps the buffer non-empty for an empty
	// text.
	std::vector<char> buffer(2 * static_cast<size_t>(length) + 1);
	int32 sourceLength = length;
	int32 destinationLength = 2 * length;
	int32 state = 0;
	if (convert_to_utf8(B_ISO2_CONVERSION, text, &sourceLength, buffer.data(),
			&destinationLength, &state) != B_OK) {
		return BString(text);
	}
	return BString(buffer.data(), destinationLength);
}

constexpr int32 kNotAvailable = 1;   // GG_STATUS_NOT_AVAIL
constexpr int32 kAvailable = 2;   // GG_STATUS_AVAIL
const BRect kDefaultRect(50, 50, 300, 350);
const char* const kSettingsFileName = "Profile";
// How long a save waits for the keyring (which never prompts for it).
constexpr bigtime_t kKeyringTimeout = 3000000;

// The text setters other than SetPassword go through here: null changes nothing, while an empty
// string does clear the field.
void SetIfGiven(BString& field, const char* text)
{
	if (text != nullptr)
		field.SetTo(text);
}

template <typename Value, typename Finder>
Value FindOr(Finder find, Value fallback)
{
	Value value = fallback;
	if (find(&value) != B_OK)
		return fallback;
	return value;
}

BString FindStringOr(const BMessage& message, const char* key, const char* fallback)
{
	const char* value = nullptr;
	if (message.FindString(key, &value) != B_OK || value == nullptr)
		return BString(fallback);
	return BString(value);
}

}  // namespace


Profile::Profile()
	:
	fProfileName("Nowy"),
	fRect(kDefaultRect),
	fUIN(0),
	fAutoStatus(kAvailable),
	fNeedImport(true),
	fRememberPassword(true),
	fServerPort(0),
	fTLSMode(kTLSOff),
	fProtocol(kProtocolGG10)
{
}


Profile::~Profile() = default;


void Profile::SetName(const char* name)
{
	SetIfGiven(fName, name);
}


void Profile::SetMobile(const char* mobile)
{
	SetIfGiven(fMobile, mobile);
}


void Profile::SetEmail(const char* email)
{
	SetIfGiven(fEmail, email);
}


void Profile::SetDescription(const char* description)
{
	SetIfGiven(fDescription, description);
}


void Profile::SetPassword(const char* password)
{
	if (password == nullptr)
		return;
	// An empty string counts as a password held. Save then writes it to the settings file, as the
	// keyring step passes over empty ones.
	fPassword.SetTo(password);
	fPasswordHeld = true;
	// Into the keyring (again) at the next save.
	fPasswordInKeyring = false;
}


void Profile::SetSurname(const char* surname)
{
	SetIfGiven(fSurname, surname);
}


void Profile::SetNick(const char* nick)
{
	SetIfGiven(fNick, nick);
}


// Save finds its folder by this name, so after a change the next Save writes to the folder of the
// new name and leaves the old one as it is.
void Profile::SetProfileName(const char* profileName)
{
	SetIfGiven(fProfileName, profileName);
}


void Profile::SetProfilePassword(const char* profilePassword)
{
	SetIfGiven(fProfilePassword, profilePassword);
}


void Profile::SetServerHost(const char* host)
{
	SetIfGiven(fServerHost, host);
}


// The checks before the settings are read return without touching a field. From the read on the
// result is 0, whatever state the file is in; SettingsDamaged() and the list's LastReadState()
// tell the rest. `name` must not be null.
int32 Profile::Load(BString* name)
{
	fprintf(stderr, "Profile::Load()\n");

	BPath folderPath;
	if (GetProfileFolder(name, &folderPath) != B_OK)
		return -1;
	BPath profilesPath;
	if (folderPath.GetParent(&profilesPath) != B_OK)
		return -1;
	BDirectory profiles(profilesPath.Path());
	if (profiles.InitCheck() != B_OK)
		return -1;

	BEntry entry;
	if (profiles.FindEntry(name->String(), &entry, false) != B_OK)
		return -1;
	if (!entry.IsDirectory())
		return -2;

	BDirectory folder(&entry);
	BEntry settingsEntry;
	if (folder.InitCheck() != B_OK
		|| folder.FindEntry(kSettingsFileName, &settingsEntry, false) != B_OK) {
		return -3;
	}
	BPath settingsPath(&settingsEntry);

	BMessage settings;
	status_t readStatus;
	{
		// Only a regular file (links followed): a fifo would block.
		BEntry target(settingsPath.Path(), true);
		BFile file;
		if (!target.IsFile())
			readStatus = target.IsDirectory() ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
		else if ((readStatus = file.SetTo(&target, B_READ_ONLY)) == B_OK)
			readStatus = settings.Unflatten(&file);
		// A failed read may leave some fields in the message. Emptying it makes the lookups below
		// all fall back to their defaults, rather than mix read and default values.
		if (readStatus != B_OK)
			settings.MakeEmpty();
		settings.what = 0;
	}
	fSettingsDamaged = readStatus != B_OK;
	fSettingsReadError = readStatus;
	fDamagedSettingsPath = fSettingsDamaged ? settingsPath.Path() : "";
	if (fSettingsDamaged)
		fprintf(stderr, "Profile::Load(): %s could not be read whole: %s\n",
			settingsPath.Path(), status_text(readStatus));

	fRect = FindOr<BRect>([&](BRect* value) { return settings.FindRect("iRect", value); },
		kDefaultRect);
	// The message keeps the number as int32. The casts here and in Save carry large numbers
	// through unchanged: 3000000000 is stored as -1294967296 and comes back as 3000000000.
	fUIN = static_cast<uint32>(FindOr<int32>(
		[&](int32* value) { return settings.FindInt32("iUIN", value); }, 0));
	fPassword = FindStringOr(settings, "iPassword", "");
	// A file that keeps the password has it; one that keeps none says
	// whether the keyring has it.
	fPasswordInKeyring = !settings.HasString("iPassword") && FindOr<bool>(
		[&](bool* value) { return settings.FindBool("iPasswordInKeyring", value); }, false);
	// A file with iPassword gives a held password, even if the keyring flag is there too. One with
	// only the flag set gives a password in the keyring and none held. One with neither gives a
	// held, empty password.
	fPasswordHeld = !fPasswordInKeyring;
	fRememberPassword = FindOr<bool>(
		[&](bool* value) { return settings.FindBool("iRememberPassword", value); }, true);
	fAutoStatus = FindOr<int32>(
		[&](int32* value) { return settings.FindInt32("iAutoStatus", value); }, kAvailable);
	fDescription = FindStringOr(settings, "iAutoDescription", "()");
	// Older files hold the description as their 8-bit conversion wrote it,
	// in ISO-8859-2.
	bool utf8Description = FindOr<bool>(
		[&](bool* value) { return settings.FindBool("iDescriptionUTF8", value); }, false);
	// A missing flag means the old encoding. The default "()" is plain ASCII, so the conversion
	// leaves it as it is.
	if (!utf8Description)
		fDescription = FromOldDescription(fDescription.String());
	fName = FindStringOr(settings, "iName", "");
	fProfilePassword = FindStringOr(settings, "iProfilePassword", "");
	fSurname = FindStringOr(settings, "iSurname", "");
	fNick = FindStringOr(settings, "iNick", "");
	fProfileName = FindStringOr(settings, "iProfileName", "");
	fMobile = FindStringOr(settings, "iMobile", "");
	fEmail = FindStringOr(settings, "iEmail", "");
	fNeedImport.store(FindOr<bool>(
		[&](bool* value) { return settings.FindBool("iNeedImport", value); }, true));
	// Connection settings: absent from older files.
	fServerHost = FindStringOr(settings, "iServerHost", "");
	fServerPort = FindOr<int32>(
		[&](int32* value) { return settings.FindInt32("iServerPort", value); }, 0);
	// An out-of-range value such as 70000 becomes 0, the default, instead of being passed on.
	if (fServerPort < 0 || fServerPort > 65535)
		fServerPort = 0;
	fTLSMode = FindOr<int32>(
		[&](int32* value) { return settings.FindInt32("iTLS", value); }, kTLSOff);
	if (fTLSMode < kTLSOff || fTLSMode > kTLSRequired)
		fTLSMode = kTLSOff;
	fProtocol = FindOr<int32>(
		[&](int32* value) { return settings.FindInt32("iProtocol", value); }, kProtocolGG10);
	if (fProtocol != kProtocolGG8)
		fProtocol = kProtocolGG10;
	fNotifyWhenBusy = FindOr<bool>(
		[&](bool* value) { return settings.FindBool("iNotifyWhenBusy", value); }, false);
	fHideNotificationText = FindOr<bool>(
		[&](bool* value) { return settings.FindBool("iNotifyHideText", value); }, false);
	// Absent from older files: the list shows everyone.
	fShowOffline = FindOr<bool>(
		[&](bool* value) { return settings.FindBool("iShowOffline", value); }, true);

	if (fSettingsDamaged) {
		// What the file said is lost: the folder names the profile, and
		// without a number there is no login.
		fProfileName = name->String();
		fAutoStatus = kNotAvailable;
	}

	fprintf(stderr, "Loading %s profile...\n", settingsPath.Path());

	// Must follow the repair of fProfileName above, because the list is looked up by that name and
	// a damaged settings file leaves it empty. The result is not checked here; LastReadState()
	// keeps how the read went.
	fUserlist.Read(&fProfileName);
	return 0;
}


status_t Profile::Save()
{
	fprintf(stderr, "Profile::Save()\n");

	BPath folderPath;
	status_t folderStatus = GetProfileFolder(&fProfileName, &folderPath);
	// Must run before the message is built: it may set fPasswordInKeyring, which picks the
	// password field below.
	if (folderStatus == B_OK)
		_StorePasswordInKeyring();

	BMessage settings(0);
	settings.AddRect("iRect", fRect);
	settings.AddInt32("iUIN", static_cast<int32>(fUIN));
	// Exactly one of the two fields is written. Load lets iPassword win, so writing both would
	// hide the flag.
	if (fPasswordInKeyring)
		settings.AddBool("iPasswordInKeyring", true);
	else
		settings.AddString("iPassword", fPassword);
	settings.AddBool("iRememberPassword", fRememberPassword);
	settings.AddInt32("iAutoStatus", fAutoStatus);
	settings.AddString("iAutoDescription", fDescription);
	settings.AddString("iName", fName);
	settings.AddString("iProfilePassword", fProfilePassword);
	settings.AddString("iSurname", fSurname);
	settings.AddString("iNick", fNick);
	settings.AddString("iProfileName", fProfileName);
	settings.AddString("iMobile", fMobile);
	settings.AddString("iEmail", fEmail);
	settings.AddBool("iNeedImport", fNeedImport.load());
	settings.AddString("iServerHost", fServerHost);
	settings.AddInt32("iServerPort", fServerPort);
	settings.AddInt32("iTLS", fTLSMode);
	settings.AddInt32("iProtocol", fProtocol);
	// Load has already turned the description into UTF-8. Without this mark the next Load would
	// convert it again and garble letters outside ASCII.
	settings.AddBool("iDescriptionUTF8", true);
	settings.AddBool("iNotifyWhenBusy", fNotifyWhenBusy);
	settings.AddBool("iNotifyHideText", fHideNotificationText);
	settings.AddBool("iShowOffline", fShowOffline);

	if (folderStatus != B_OK) {
		// Neither file is written for such a name.
		fprintf(stderr, "Profile::Save(): [%s] is no profile name, nothing saved\n",
			fProfileName.String());
		return B_BAD_VALUE;
	}

	BPath profilesPath;
	folderPath.GetParent(&profilesPath);
	BDirectory profiles(profilesPath.Path());
	status_t status = profiles.InitCheck();
	if (status == B_OK && !profiles.Contains(fProfileName.String()))
		status = profiles.CreateDirectory(fProfileName.String(), nullptr,
			B_OWNER_ONLY_DIRECTORY_PERMISSIONS);

	BPath settingsPath(folderPath.Path(), kSettingsFileName);
	// Into a real folder only: a link in its place is not written through.
	if (status == B_OK && !IsRealFolder(folderPath))
		status = B_NOT_A_DIRECTORY;
	// A settings file that could not be read whole is set aside first.
	if (status == B_OK && !fDamagedSettingsPath.IsEmpty()
		&& fDamagedSettingsPath == settingsPath.Path()) {
		// The paths are compared because the profile name may have changed since Load; the damaged
		// file is then not the one about to be written, and stays. If setting it aside fails,
		// status stops the write below, which would otherwise replace it.
		BString keptAs;
		status = SetAsideDamagedFile(fDamagedSettingsPath.String(), &keptAs);
		if (status == B_OK)
			fDamagedSettingsPath.Truncate(0);
	}
	if (status == B_OK) {
		// The new content takes the file's place only at Commit. When Flatten fails, Commit is not
		// called and the earlier file stays.
		BAtomicFile file(settingsPath.Path(), B_OWNER_ONLY_FILE_PERMISSIONS);
		status = file.InitCheck();
		if (status == B_OK)
			status = settings.Flatten(&file);
		if (status == B_OK)
			status = file.Commit();
	}

	fprintf(stderr, "Saving %s profile...\n", settingsPath.Path());
	if (status != B_OK)
		fprintf(stderr, "Profile::Save(): %s not written: %s\n", settingsPath.Path(),
			status_text(status));

	// The contact list is written even when the settings were not.
	if (fUserlist.Write(&fProfileName) != 0 && status == B_OK) {
		// Write stands first in the condition so that it runs even after a settings error, and
		// that earlier error is the one returned. A failed write with no error recorded becomes
		// B_IO_ERROR, so it cannot come back as B_OK.
		status = fUserlist.LastWriteError();
		if (status == B_OK)
			status = B_IO_ERROR;
	}
	return status;
}


// Gives no result: Save looks at fPasswordInKeyring afterwards, which stays false on a failure, so
// the file keeps the password. fPassword is not cleared on success, so GetPassword() still returns
// it.
void Profile::_StorePasswordInKeyring()
{
	// An empty password has nothing to keep safe.
	if (fPasswordInKeyring || !fPasswordHeld || fPassword.IsEmpty())
		return;
	// This call and AddKey each get kKeyringTimeout, 3000000 microseconds or 3 seconds, because
	// Save waits for them.
	if (!BKeyStore::HasService(kKeyringTimeout))
		return;
	BString number;
	number << fUIN;
	BString label;
	label << "OwlTalk: " << fProfileName << " (" << number << ")";
	BPasswordKey key(fPassword.String(), fProfileName.String(), number.String(),
		label.String());
	status_t status = BKeyStore(kKeyringApplication).AddKey(key, kKeyringTimeout);
	if (status == B_OK) {
		// Only now does the file give its copy up.
		fPasswordInKeyring = true;
		return;
	}
	fprintf(stderr, "Profile::Save(): the password stays in the profile file: %s\n",
		status == B_PERMISSION_DENIED ? "the keyring is locked" : status_text(status));
}


// Handles the two files independently: a failure with one does not stop the other, and `result`
// keeps the first error. Once the settings file is set aside its path is empty, so a second call
// says nothing more about it.
status_t Profile::SetAsideDamagedFiles(BString* notice)
{
	BString text;
	status_t result = B_OK;
	BPath folder;
	GetProfileFolder(&fProfileName, &folder);
	const char* where = folder.InitCheck() == B_OK ? folder.Path() : "its folder";

	if (!fDamagedSettingsPath.IsEmpty()) {
		BString keptAs;
		status_t status = SetAsideDamagedFile(fDamagedSettingsPath.String(), &keptAs);
		text << "The settings of profile \u201c" << fProfileName << "\u201d could not be read ("
			<< status_text(fSettingsReadError) << ").";
		if (status == B_OK) {
			fDamagedSettingsPath.Truncate(0);
			text << " The file has been set aside as \u201c" << keptAs << "\u201d in " << where
				<< ".";
		} else {
			// The path stays set, so the next Save tries again and does not write there unless the
			// file can be moved.
			result = status;
			text << " It could not be set aside (" << status_text(status)
				<< "), so it is left as it is and will not be written over.";
		}
		if (fUserlist.LastReadState() == Userlist::kFileWhole)
			text << " Its contact list is kept.";
		text << " Enter your number and password in Preferences to connect.";
	}

	// Taken before the file is set aside, because the wording below describes what the read found.
	Userlist::FileState state = fUserlist.LastReadState();
	if (state == Userlist::kFileDamaged || state == Userlist::kFileUnreadable) {
		BString keptAs;
		status_t status = fUserlist.SetAsideDamagedFile(&keptAs);
		if (!text.IsEmpty())
			text << "\n\n";
		if (state == Userlist::kFileDamaged) {
			BAutolock lock(fUserlist.ContactListLock());
			int32 count = fUserlist.GetList()->CountItems();
			text << "The contact list of profile \u201c" << fProfileName
				<< "\u201d was damaged: " << count << (count == 1 ? " contact" : " contacts")
				<< " could be read and " << (count == 1 ? "is" : "are") << " shown.";
		} else {
			text << "The contact list of profile \u201c" << fProfileName
				<< "\u201d could not be read (" << status_text(fUserlist.LastReadError())
				<< "). The list starts empty.";
		}
		// B_OK with an empty keptAs adds no sentence about the file.
		if (status == B_OK && !keptAs.IsEmpty()) {
			text << " The file has been set aside as \u201c" << keptAs << "\u201d in "
				<< where << ".";
		} else if (status != B_OK) {
			if (result == B_OK)
				result = status;
			text << " The file could not be set aside (" << status_text(status)
				<< "), so it is left as it is and the contact list will not be saved.";
		}
	}

	// Assigned even when the text is empty, so the caller's earlier text does not linger; null is
	// accepted.
	if (notice != nullptr)
		*notice = text;
	return result;
}
