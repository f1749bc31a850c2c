// The contact list and the server's copy of it: "Send to server" in both
// of the server's forms, and the dated backup an import keeps of the list
// it replaces. Methods of Userlist (model/Userlist.h).

#include "model/Userlist.h"

#include "model/Person.h"
#include "model/ProfileFolder.h"
#include "model/TextConversion.h"

#include <Autolock.h>
#include <File.h>
#include <Path.h>
#include <StatusText.h>
#include <StorageDefs.h>

#include <libgadu.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unistd.h>

namespace {

// How often a GG 10 copy refused as out of date is sent again with the
// version the refusal names (the GG 7 copy, sent just before it, makes a
// new version on the server).
constexpr int32 kPut100Retries = 3;
// Backups made within one second get "-2", "-3" ... up to this.
constexpr int32 kBackupNameAttempts = 100;

}  // namespace


int Userlist::RequestExport(gg_session* session, bool withGG10)
{
	char* dump = Dump();
	if (dump == nullptr)
		return ENOMEM;
	// The server's copy is Windows-1250 text (the GG 7 form); the GG 10
	// request carries the same text in its GG 7.0 format.
	std::unique_ptr<BString> text(toISO2(dump));
	free(dump);
	uint32 version;
	{
		BAutolock lock(fContactListLock);
		version = fServerListVersion;
	}

	errno = 0;
	if (gg_userlist_request(session, GG_USERLIST_PUT, text->String()) == -1)
		return errno != 0 ? errno : EIO;
	bool sent100 = false;
	if (withGG10) {
		errno = 0;
		sent100 = gg_userlist100_request(session, GG_USERLIST100_PUT, version,
			GG_USERLIST100_FORMAT_TYPE_GG70, text->String()) != -1;
		if (!sent100) {
			fprintf(stderr, "Userlist::RequestExport(): the GG 10 copy did not go out: %s\n",
				strerror(errno));
		}
	}
	BAutolock lock(fContactListLock);
	fAwaitingPutReply = true;
	fAwaitingPut100Reply = sent100;
	fPut100Retries = 0;
	fExportText = text->String();
	return 0;
}


Userlist::ExportReply Userlist::TakeExportReply()
{
	BAutolock lock(fContactListLock);
	if (!fAwaitingPutReply)
		return kExportNotOurs;
	fAwaitingPutReply = false;
	return fAwaitingPut100Reply ? kExportWaiting : kExportDone;
}


Userlist::ExportReply Userlist::TakeExport100Reply(gg_session* session, bool accepted,
	uint32 version)
{
	std::string text;
	{
		BAutolock lock(fContactListLock);
		fServerListVersion = version;
		if (!fAwaitingPut100Reply)
			return kExportNotOurs;
		if (accepted) {
			fAwaitingPut100Reply = false;
			return fAwaitingPutReply ? kExportWaiting : kExportDone;
		}
		if (fPut100Retries >= kPut100Retries || session == nullptr) {
			fAwaitingPut100Reply = false;
			return kExportRefused;
		}
		fPut100Retries++;
		text = fExportText;
	}
	if (gg_userlist100_request(session, GG_USERLIST100_PUT, version,
			GG_USERLIST100_FORMAT_TYPE_GG70, text.c_str()) == -1) {
		BAutolock lock(fContactListLock);
		fAwaitingPut100Reply = false;
		return kExportRefused;
	}
	return kExportRetried;
}


bool Userlist::IsExportPending() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fAwaitingPutReply || fAwaitingPut100Reply;
}


void Userlist::SetServerListVersion(uint32 version)
{
	BAutolock lock(fContactListLock);
	fServerListVersion = version;
}


uint32 Userlist::ServerListVersion() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fServerListVersion;
}


void Userlist::CancelExport()
{
	BAutolock lock(fContactListLock);
	fAwaitingPutReply = false;
	fAwaitingPut100Reply = false;
	fExportText.clear();
}


void Userlist::SetKeepingPresence(const char* text)
{
	struct Presence {
		int32 status;
		BString description;
		BString lastDescription;
		in_addr ip;
		in_addr lastIP;
		uint16 port;
		uint16 lastPort;
		int32 protocol;
		int32 lastSeen;
	};
	// One hold of the lock from the old records to the new: a report the
	// connection thread makes meanwhile lands on the new ones afterwards.
	BAutolock lock(fContactListLock);
	std::unordered_map<uint32, Presence> kept;
	for (int32 i = 0; i < fList.CountItems(); i++) {
		const Person* person = static_cast<const Person*>(fList.ItemAt(i));
		if (person->GetUIN() == 0 || kept.count(person->GetUIN()) > 0)
			continue;
		kept.emplace(person->GetUIN(), Presence{person->GetStatus(),
			person->GetDescription(), person->GetLastDescription(), person->GetIP(),
			person->GetLastIP(), person->GetPort(), person->GetLastPort(),
			person->GetProtocol(), person->GetLastSeen()});
	}
	Set(text);
	for (int32 i = 0; i < fList.CountItems(); i++) {
		Person* person = static_cast<Person*>(fList.ItemAt(i));
		auto found = kept.find(person->GetUIN());
		if (found == kept.end())
			continue;
		const Presence& presence = found->second;
		person->SetStatus(presence.status);
		person->SetDescription(presence.description.String());
		person->SetLastDescription(presence.lastDescription.String());
		person->SetIP(presence.ip);
		person->SetLastIP(presence.lastIP);
		person->SetPort(presence.port);
		person->SetLastPort(presence.lastPort);
		person->SetProtocol(presence.protocol);
		person->SetLastSeen(presence.lastSeen);
	}
}


BString Userlist::BackupName(time_t when)
{
	struct tm local {};
	char stamp[32];
	if (localtime_r(&when, &local) == nullptr
		|| strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H-%M-%S", &local) == 0) {
		strcpy(stamp, "unknown-date");
	}
	BString name("Userlist.");
	name << stamp << ".bak";
	return name;
}


status_t Userlist::WriteBackup(BString* profileName, BString* keptAs)
{
	if (keptAs != nullptr)
		keptAs->Truncate(0);
	BPath folder;
	status_t status = GetProfileFolder(profileName, &folder);
	if (status != B_OK)
		return status;
	if (!IsRealFolder(folder))
		return B_ENTRY_NOT_FOUND;
	char* text = Dump();
	if (text == nullptr)
		return B_NO_MEMORY;
	size_t length = strlen(text);

	BString leaf = BackupName(time(nullptr));
	BString base(leaf);
	base.Truncate(base.Length() - 4);
	for (int32 attempt = 1; attempt <= kBackupNameAttempts; attempt++) {
		BString name(base);
		if (attempt > 1)
			name << "-" << attempt;
		name << ".bak";
		BPath path(folder.Path(), name.String());
		BFile file(path.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
			B_OWNER_ONLY_FILE_PERMISSIONS);
		status = file.InitCheck();
		if (status == B_FILE_EXISTS)
			continue;
		if (status != B_OK)
			break;
		ssize_t written = length > 0 ? file.Write(text, length) : 0;
		if (written != static_cast<ssize_t>(length)) {
			status = written < 0 ? static_cast<status_t>(written) : B_IO_ERROR;
		} else {
			status = file.Sync();
		}
		file.Unset();
		if (status != B_OK) {
			// Half a backup keeps nothing: it goes.
			unlink(path.Path());
			break;
		}
		if (keptAs != nullptr)
			*keptAs = name;
		break;
	}
	free(text);
	if (status != B_OK) {
		fprintf(stderr, "Userlist::WriteBackup(): no backup of the contact list: %s\n",
			status_text(status));
	}
	return status;
}
