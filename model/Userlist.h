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
	// Import without the alert: 0 when the request went out (the import is
	// then pending), otherwise the error number of the failed request. For
	// callers that must not wait for the user.
	int RequestImport(gg_session* session, List* list);
	// The server's list reply: while an import is pending it replaces the
	// list with `text` (null is the server's empty list), ends the import
	// and answers true; otherwise nobody asked for it, and nothing changes.
	bool TakeImportReply(const char* text);
	bool IsImportPending() const;
	// A new session: a request of an earlier one is answered never.
	void CancelImport();
	// The alert text for a request that failed with `error` (at most 255
	// bytes, never cut inside a character).
	static std::string ImportFailureText(int error);
	void Export(gg_session* session, List* list);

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
	std::vector<Person*> fRemoved;
	// Number -> the first record with it in list order (numbers may repeat;
	// 0 is never indexed).
	std::unordered_map<uint32, Person*> fIndex;
	int32 fIndexedCount = 0;
};
