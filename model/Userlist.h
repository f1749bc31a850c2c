#pragma once

// Userlist: a profile's contact list. It holds the ordered List of Person
// records, stores it in the profile folder's "Userlist" file, announces it
// to the Gadu-Gadu server and replaces it with the server's copy.
//
// The file: one contact a line, ended by CR LF, fields separated by ";"
// with no quoting: name;surname;nick;display;mobile;;uin;email. A ";", CR
// or LF inside a text field is written as a space, so that the line keeps
// its fields, and a first name that starts with "#" or "//" is written
// after a space, so that the line is no comment. UINs are written as signed
// 32-bit decimals; a number read outside -2147483648..4294967295 (file or
// server text) gives 0. Blank lines and comments are skipped; any other
// line that gives no contact, or a NUL byte, means the file was not read
// whole (LastReadState): it is set aside before anything replaces it.
//
// Locking. Each Userlist carries the contact-list lock of its profile
// (recursive). Every thread that walks GetList() or reads or changes a
// Person in it holds that lock for as long as it does (BAutolock on the
// Userlist). The operations here take it themselves for the moments they
// touch the list, so calling them with the lock held is fine, with two
// exceptions: Import() and Export() may wait for the user to close an alert
// and must be called without it. Nothing here waits for a thread.
//
// Records: those that Read, Set and Add make belong to the store. Clear,
// Remove and Set take records out of the list without destroying them,
// because views may still point at them until they rebuild; the store keeps
// them and destroys them when it is destroyed itself. The profile owns its
// Userlist.

#include "model/List.h"

#include <Locker.h>
#include <String.h>
#include <SupportDefs.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

class Person;
struct gg_session;

class Userlist {
public:
	Userlist();
	~Userlist();

	Userlist(const Userlist&) = delete;
	Userlist& operator=(const Userlist&) = delete;

	// Appends the contacts of the profile's file. 0, or -1 when there is no
	// file or it cannot be read (the list and the valid flag stay as they
	// were). LastReadState() tells which, and whether the file was read
	// whole.
	int32 Read(BString* name);
	// Replaces the profile's file with the current list, all at once:
	// 0; -1 when the text cannot be built; -2 when the new file cannot be
	// written (the previous file is then untouched; LastWriteError() says
	// why). A file that the last Read() could not read whole is set aside
	// first (SetAsideDamagedFile); when that fails, nothing is written.
	int32 Write(BString* name);
	status_t LastWriteError() const;

	// What the last Read() found at the file's place.
	enum FileState {
		kFileWhole,        // read whole: each line a contact, a comment or blank
		kFileMissing,      // no file there (a new profile)
		kFileDamaged,      // read, but some lines gave no contact or held NUL
		                   // bytes: what could be read was taken (NUL bytes
		                   // are dropped from the text)
		kFileUnreadable,   // there but not readable (no permission, a folder
		                   // or a device in its place, an I/O error):
		                   // nothing was taken
	};
	FileState LastReadState() const;
	// Why the file could not be read (kFileUnreadable), else B_OK.
	status_t LastReadError() const;
	// Lines that held text but gave no contact (kFileDamaged).
	int32 LastReadLostLines() const;
	// The file's path as the last Read() found it (empty before any).
	BString LastReadPath() const;
	// Sets the file that the last Read() could not read whole aside
	// (renamed beside itself with the date, see model/DamagedFile.h), so
	// that no Write() replaces it. B_OK with the new name in `keptAs`, or
	// with `keptAs` empty when there is nothing to set aside; otherwise why
	// not: the file stays where it is and Write() leaves it alone.
	status_t SetAsideDamagedFile(BString* keptAs);
	// The whole list in file form; the caller frees it with free().
	char* Dump();

	// Replaces the list with the server's list text.
	void Set(const char* text);
	// Parses `length` bytes in the file's form and appends the contacts, as
	// Read does with the file's contents (without touching the valid flag).
	void AddFromFileText(const char* text, size_t length);

	void Add(uint32 uin, const char* name, const char* surname, const char* nick,
		const char* display, const char* mobile, const char* email);
	void Remove(Person* contact);
	void Clear();
	void ClearStatus(Person* contact);
	Person* Find(uint32 uin);
	Person* FindMobile(const char* mobile);

	// Announces every UIN of the list to the server (gg_notify).
	void Send(gg_session* session);
	// Asks the server for its copy of the list. The store's own list (and
	// its valid flag) stays as it is until the answer arrives
	// (TakeImportReply): a request that is never answered loses nothing.
	// The records of any other list given as `list` are destroyed.
	void Import(gg_session* session, List* list);
	// What the answer to an import request is for: to replace the list
	// (the first login's import, a profile that asks for one), or to be
	// shown to the user, who decides ("Get from server").
	enum ImportKind {
		kImportApply,
		kImportReview
	};
	// Import without the alert: 0 when the request went out (the import is
	// then pending), otherwise the error number of the failed request. For
	// callers that must not wait for the user.
	int RequestImport(gg_session* session, List* list, ImportKind kind = kImportApply);
	// The server's list reply: while an import is pending it replaces the
	// list with `text` (null is the server's empty list), ends the import
	// and answers true; otherwise nobody asked for it, and nothing changes.
	bool TakeImportReply(const char* text);
	// The server's list reply, taken by whoever decides what to do with
	// it: while an import is pending, ends it and answers true with the
	// kind it was asked for; otherwise false.
	bool EndImport(ImportKind* kind);
	bool IsImportPending() const;
	// A new session: a request of an earlier one is answered never.
	void CancelImport();
	// The alert text for a request that failed with `error` (at most 255
	// bytes, never cut inside a character).
	static std::string ImportFailureText(int error);
	// RequestExport (with the GG 10 copy where the session speaks it) that
	// tells the user, waited for, when the request could not go out.
	void Export(gg_session* session, List* list);
	static std::string ExportFailureText(int error);

	// The server's copy (UserlistTransfer.cpp). "Send to server" sends the
	// list in the GG 7 form (Windows-1250, gg_userlist_request PUT) and,
	// with `withGG10`, the same text as the GG 10 list
	// (gg_userlist100_request PUT, format GG 7.0) with the version of the
	// server's copy last heard of: 0 when both went out (the export is then
	// pending), otherwise the error number. With the session lock held.
	int RequestExport(gg_session* session, bool withGG10);
	// What a reply to the export means.
	enum ExportReply {
		kExportNotOurs,    // no export waits for this reply
		kExportWaiting,    // one part is in; the other is still awaited
		kExportDone,       // the server took the list (both forms)
		kExportRetried,    // the GG 10 copy was refused as out of date and
		                   // sent again with the server's version
		kExportRefused     // the GG 10 copy was refused for good
	};
	// The GG 7 answer (PUT_REPLY).
	ExportReply TakeExportReply();
	// The GG 10 answer: `accepted` (ACK) or not (REJECT), with the version
	// the server holds now. A refusal is retried (with the session lock
	// held) a few times with that version.
	ExportReply TakeExport100Reply(gg_session* session, bool accepted, uint32 version);
	bool IsExportPending() const;
	// The version of the server's GG 10 copy, as its notices tell it.
	void SetServerListVersion(uint32 version);
	uint32 ServerListVersion() const;
	// A new session: answers to an earlier one's export never come.
	void CancelExport();

	// Set, for an import the user took: a contact whose number stays keeps
	// the presence the server reported (the server reports a watched
	// number once, not again when the list is replaced).
	void SetKeepingPresence(const char* text);

	// Writes the list as it is now, in the file's form, beside the list
	// file as "Userlist.<date>T<time>.bak" (local time, for example
	// "Userlist.2027-01-01T18-30-00.bak"; "-2", "-3" ... after it when that
	// name is taken: a backup is never written over). B_OK with the leaf
	// name in `keptAs`; otherwise why not (nothing was written).
	status_t WriteBackup(BString* profileName, BString* keptAs);
	// The leaf name WriteBackup gives a backup made at `when`.
	static BString BackupName(time_t when);

	List* GetList() { return &fList; }
	bool IsValid() const;
	void SetValid(bool valid);

	// Find answers from an index by number that the operations here keep
	// in step with the list. Whoever changes the list through GetList(), or
	// a record's number, calls Reindex() afterwards (with the lock held or
	// not).
	void Reindex();

	// The contact-list lock.
	bool Lock() { return fContactListLock.Lock(); }
	void Unlock() { fContactListLock.Unlock(); }
	bool IsLocked() const { return fContactListLock.IsLocked(); }
	BLocker* ContactListLock() { return &fContactListLock; }

private:
	void _Retire(Person* contact);
	void _Append(Person* contact);
	void _IndexRemoved(Person* contact);
	void _RebuildIndex();
	void _ReadFound(FileState state, status_t error, int32 lostLines, const BString& path);

	BLocker fContactListLock;
	List fList;
	bool fValid;
	FileState fReadState = kFileMissing;
	status_t fReadError = B_OK;
	int32 fLostLines = 0;
	BString fReadPath;
	// The file that was not read whole and is still in its place: Write()
	// never replaces it.
	BString fDamagedPath;
	status_t fWriteError = B_OK;
	bool fImportPending = false;
	ImportKind fImportKind = kImportApply;
	// The export waiting for its answers, and the text it sent (Windows-
	// 1250), for a GG 10 retry.
	bool fAwaitingPutReply = false;
	bool fAwaitingPut100Reply = false;
	int32 fPut100Retries = 0;
	std::string fExportText;
	uint32 fServerListVersion = 0;
	std::vector<Person*> fRemoved;
	// Number -> the first record with it in list order (numbers may repeat;
	// 0 is never indexed).
	std::unordered_map<uint32, Person*> fIndex;
	int32 fIndexedCount = 0;
};
