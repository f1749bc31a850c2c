#include "model/Userlist.h"

#include "model/DamagedFile.h"
#include "model/Person.h"
#include "model/ProfileFolder.h"
#include "model/SplitFields.h"
#include "model/TextConversion.h"
#include "model/UserAlert.h"

#include <AtomicFile.h>
#include <Autolock.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>
#include <StatusText.h>

// gg_get_line is marked deprecated, but it is the line rule of the
// server's list text.
#define GG_IGNORE_DEPRECATED
#include <libgadu.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr int32 kListAllocationStep = 512;
// The two limits differ in what follows the e-mail. For "a;b;c;d;e;;123;x@y;z" the file rule gives
// the e-mail "x@y" and puts "z" in a ninth field; the server rule stops at eight fields, so the
// e-mail is "x@y;z".
constexpr int32 kFileFieldLimit = 9;
constexpr int32 kServerFieldLimit = 8;
// Fields 0 to 6 must be there, so "Jan;;;;;;123" is enough for a contact; the e-mail in field 7
// may be missing.
constexpr size_t kMinimumFields = 7;
constexpr size_t kUinField = 6;
constexpr size_t kEmailField = 7;
constexpr size_t kReadChunkSize = 64 * 1024;
constexpr size_t kAlertTextLimit = 255;
constexpr int32 kNotAvailable = 1;   // GG_STATUS_NOT_AVAIL

bool IsComment(std::string_view line)
{
	return (!line.empty() && line[0] == '#') || line.substr(0, 2) == "//";
}

// The number as atoi reads it: blanks, a sign, digits; anything else is 0.
// Write stores numbers as signed 32-bit decimals, so -2147483648..-1 stand
// for 2147483648..4294967295. A number outside -2147483648..4294967295 is
// no contact's number and gives 0, rather than wrapping to another one.
uint32 ParseUin(std::string_view field)
{
	// strtoll needs a terminating NUL, which a view into a longer line does not have.
	std::string text(field);
	errno = 0;
	long long value = strtoll(text.c_str(), nullptr, 10);
	if (errno == ERANGE || value < INT32_MIN || value > static_cast<long long>(UINT32_MAX))
		return 0;
	return static_cast<uint32>(value);
}

// The file has no escape: a separator or a line break in a text field
// would shift the fields or split the line, and the contact would not read
// back. Each such character is written as a space.
void AppendField(std::string& text, const char* field)
{
	size_t start = text.size();
	text.append(field);
	for (size_t i = start; i < text.size(); i++) {
		if (text[i] == ';' || text[i] == '\r' || text[i] == '\n')
			text[i] = ' ';
	}
}

// Returns a record the caller owns. Each view is copied into a string for its NUL, and Person
// copies the text again, so the parsed line may be discarded afterwards.
Person* MakeContact(uint32 uin, std::string_view name, std::string_view surname,
	std::string_view nick, std::string_view display, std::string_view mobile,
	std::string_view email)
{
	Person* contact = new Person;
	contact->SetUIN(uin);
	contact->SetStatus(kNotAvailable);
	contact->SetName(std::string(name).c_str());
	contact->SetSurname(std::string(surname).c_str());
	contact->SetNick(std::string(nick).c_str());
	contact->SetDisplay(std::string(display).c_str());
	contact->SetMobile(std::string(mobile).c_str());
	contact->SetEmail(std::string(email).c_str());
	return contact;
}

bool IsBlank(std::string_view line)
{
	return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Cuts lines out of a stream of chunks (the last line needs no line feed)
// and makes contacts of them. It counts what it could not take: lines with
// text that give no contact, and NUL bytes, which are dropped from the text
// (the file never holds them: what follows one is still the contact's).
class FileTextParser {
public:
	void Feed(const char* data, size_t length)
	{
		std::string_view rest(data, length);
		while (!rest.empty()) {
			size_t end = rest.find('\n');
			if (end == std::string_view::npos) {
				fPending.append(rest);
				return;
			}
			if (fPending.empty()) {
				_ParseLine(rest.substr(0, end));
			} else {
				fPending.append(rest.substr(0, end));
				_ParseLine(fPending);
				fPending.clear();
			}
			rest.remove_prefix(end + 1);
		}
	}

	std::vector<Person*> Finish()
	{
		if (!fPending.empty())
			_ParseLine(fPending);
		fPending.clear();
		std::vector<Person*> contacts;
		contacts.swap(fContacts);
		return contacts;
	}

	// Whether everything fed was taken: every line a contact, a comment or
	// blank, and no NUL byte.
	bool TookEverything() const { return fLostLines == 0 && fNulBytes == 0; }
	int32 LostLines() const { return fLostLines; }

	// Frees the records when parsing is given up before Finish, as when Read meets a read error.
	~FileTextParser()
	{
		for (Person* contact : fContacts)
			delete contact;
	}

private:
	// One line of the file, without its line feed.
	void _ParseLine(std::string_view line)
	{
		if (line.find('\0') != std::string_view::npos) {
			fWithoutNul.assign(line);
			size_t before = fWithoutNul.size();
			fWithoutNul.erase(std::remove(fWithoutNul.begin(), fWithoutNul.end(), '\0'),
				fWithoutNul.end());
			fNulBytes += before - fWithoutNul.size();
			line = fWithoutNul;
		}
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		if (IsComment(line) || IsBlank(line))
			return;
		SplitFields(line, ';', kFileFieldLimit, &fFields);
		if (fFields.size() < kMinimumFields || fFields[kUinField].empty()) {
			fLostLines++;
			return;
		}
		const std::vector<std::string_view>& f = fFields;
		fContacts.push_back(MakeContact(ParseUin(f[kUinField]), f[0], f[1], f[2], f[3], f[4],
			f.size() > kEmailField ? f[kEmailField] : std::string_view()));
	}

	std::string fPending;
	std::string fWithoutNul;
	std::vector<std::string_view> fFields;
	std::vector<Person*> fContacts;
	int32 fLostLines = 0;
	size_t fNulBytes = 0;
};

// Both texts must be non-null. Only A to Z are folded; other bytes, UTF-8 letters included, must
// match exactly. A shorter text fails where its NUL meets a character.
bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
	for (;; a++, b++) {
		unsigned char left = static_cast<unsigned char>(*a);
		unsigned char right = static_cast<unsigned char>(*b);
		if (left >= 'A' && left <= 'Z')
			left = static_cast<unsigned char>(left - 'A' + 'a');
		if (right >= 'A' && right <= 'Z')
			right = static_cast<unsigned char>(right - 'A' + 'a');
		if (left != right)
			return false;
		if (left == '\0')
			return true;
	}
}

// Refuses a missing folder or a link in its place, so neither Read nor Write goes through such a
// link.
status_t GetUserlistPath(BString* name, BPath* path)
{
	BPath folder;
	status_t status = GetProfileFolder(name, &folder);
	if (status != B_OK)
		return status;
	if (!IsRealFolder(folder))
		return B_ENTRY_NOT_FOUND;
	return path->SetTo(folder.Path(), "Userlist");
}

}  // namespace


Userlist::Userlist()
	:
	fContactListLock("contact list"),
	fList(kListAllocationStep),
	fValid(false)
{
}


// A record is either in the list or in fRemoved, never in both, so each is deleted once.
Userlist::~Userlist()
{
	for (int32 i = 0; i < fList.CountItems(); i++)
		delete static_cast<Person*>(fList.ItemAt(i));
	for (Person* contact : fRemoved)
		delete contact;
}


int32 Userlist::Read(BString* name)
{
	BPath path;
	if (GetUserlistPath(name, &path) != B_OK) {
		_ReadFound(kFileMissing, B_OK, 0, BString());
		return -1;
	}
	BString where(path.Path());
	struct stat info;
	if (lstat(path.Path(), &info) != 0) {
		if (errno == ENOENT)
			_ReadFound(kFileMissing, B_OK, 0, where);
		else
			_ReadFound(kFileUnreadable, status_from_errno(errno), 0, where);
		return -1;
	}
	// Only a regular file (links followed): a fifo or device would block.
	BEntry entry(path.Path(), true);
	if (!entry.IsFile()) {
		_ReadFound(kFileUnreadable, entry.IsDirectory() ? B_IS_A_DIRECTORY : B_NOT_ALLOWED, 0,
			where);
		return -1;
	}
	BFile file(&entry, B_READ_ONLY);
	if (file.InitCheck() != B_OK) {
		_ReadFound(kFileUnreadable, file.InitCheck(), 0, where);
		return -1;
	}

	FileTextParser parser;
	std::vector<char> buffer(kReadChunkSize);
	while (true) {
		ssize_t count = file.Read(buffer.data(), buffer.size());
		if (count < 0) {
			_ReadFound(kFileUnreadable, static_cast<status_t>(count), 0, where);
			return -1;
		}
		if (count == 0)
			break;
		parser.Feed(buffer.data(), static_cast<size_t>(count));
	}
	std::vector<Person*> contacts = parser.Finish();

	BAutolock lock(fContactListLock);
	for (Person* contact : contacts)
		_Append(contact);
	fValid = true;
	_ReadFound(parser.TookEverything() ? kFileWhole : kFileDamaged, B_OK, parser.LostLines(),
		where);
	return 0;
}


int32 Userlist::Write(BString* name)
{
	char* text = Dump();
	if (text == nullptr) {
		BAutolock lock(fContactListLock);
		fWriteError = B_NO_MEMORY;
		return -1;
	}
	size_t length = strlen(text);

	BPath path;
	status_t status = GetUserlistPath(name, &path);
	if (status == B_OK) {
		// A file that was not read whole goes aside first; where it cannot,
		// it stays and nothing replaces it.
		bool damaged;
		{
			BAutolock lock(fContactListLock);
			damaged = !fDamagedPath.IsEmpty() && fDamagedPath == path.Path();
		}
		if (damaged) {
			BString keptAs;
			status = SetAsideDamagedFile(&keptAs);
		}
	}
	BAtomicFile file;
	if (status == B_OK)
		status = file.SetTo(path.Path(), B_OWNER_ONLY_FILE_PERMISSIONS);
	if (status == B_OK)
		status = file.WriteExactly(text, length);
	free(text);
	if (status == B_OK)
		status = file.Commit();
	{
		BAutolock lock(fContactListLock);
		fWriteError = status;
	}
	if (status != B_OK) {
		fprintf(stderr, "Userlist::Write(): %s not written: %s\n",
			path.InitCheck() == B_OK ? path.Path() : "the contact list", status_text(status));
	}
	return status == B_OK ? 0 : -2;
}


status_t Userlist::LastWriteError() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fWriteError;
}


Userlist::FileState Userlist::LastReadState() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fReadState;
}


status_t Userlist::LastReadError() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fReadError;
}


int32 Userlist::LastReadLostLines() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fLostLines;
}


BString Userlist::LastReadPath() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fReadPath;
}


status_t Userlist::SetAsideDamagedFile(BString* keptAs)
{
	BString path;
	{
		BAutolock lock(fContactListLock);
		path = fDamagedPath;
	}
	if (keptAs != nullptr)
		keptAs->Truncate(0);
	if (path.IsEmpty())
		return B_OK;
	status_t status = ::SetAsideDamagedFile(path.String(), keptAs);
	if (status == B_OK) {
		BAutolock lock(fContactListLock);
		if (fDamagedPath == path)
			fDamagedPath.Truncate(0);
	}
	return status;
}


void Userlist::_ReadFound(FileState state, status_t error, int32 lostLines,
	const BString& path)
{
	BAutolock lock(fContactListLock);
	fReadState = state;
	fReadError = error;
	fLostLines = lostLines;
	fReadPath = path;
	if (state == kFileDamaged || state == kFileUnreadable)
		fDamagedPath = path;
	else if (fDamagedPath == path)
		fDamagedPath.Truncate(0);
}


// Builds the file's text, one line per contact: name;surname;nick;display;mobile;;number;e-mail.
// The sixth field stays empty so that the number lands in field 6, counted from 0, where the
// parser looks for it. The caller releases the result with free(); null means that allocation
// failed.
char* Userlist::Dump()
{
	std::string text;
	{
		BAutolock lock(fContactListLock);
		text.reserve(static_cast<size_t>(fList.CountItems()) * 48);
		// The longest number, "-2147483648", takes 12 bytes with its NUL.
		char number[16];
		for (int32 i = 0; i < fList.CountItems(); i++) {
			Person* contact = static_cast<Person*>(fList.ItemAt(i));
			snprintf(number, sizeof(number), "%d", static_cast<int32>(contact->GetUIN()));
			// A line that starts like a comment would be skipped when read.
			const char* name = contact->GetName();
			// A name "#Jan" is written as " #Jan" and reads back with that space. It no longer
			// looks like a comment then, so later saves add no further one.
			if (name[0] == '#' || (name[0] == '/' && name[1] == '/'))
				text.append(" ");
			AppendField(text, name);
			text.append(";");
			AppendField(text, contact->GetSurname());
			text.append(";");
			AppendField(text, contact->GetNick());
			text.append(";");
			AppendField(text, contact->GetDisplay());
			text.append(";");
			AppendField(text, contact->GetMobile());
			text.append(";;");
			text.append(number).append(";");
			AppendField(text, contact->GetEmail());
			text.append("\r\n");
		}
	}
	char* result = static_cast<char*>(malloc(text.size() + 1));
	if (result != nullptr)
		memcpy(result, text.c_str(), text.size() + 1);
	return result;
}


void Userlist::Set(const char* text)
{
	fprintf(stderr, "Userlist::Set()\n");

	std::vector<Person*> contacts;
	// Windows-1250 from a GG 7 list, UTF-8 as it is.
	std::unique_ptr<BString> converted(fromServerText(text));
	std::string copy = converted->String();
	char* rest = copy.data();
	std::vector<std::string_view> fields;
	while (char* line = gg_get_line(&rest)) {
		std::string_view view(line);
		if (IsComment(view))
			continue;
		SplitFields(view, ';', kServerFieldLimit, &fields);
		if (fields.size() < kMinimumFields)
			continue;
		contacts.push_back(MakeContact(ParseUin(fields[kUinField]), fields[0], fields[1],
			fields[2], fields[3], fields[4],
			fields.size() > kEmailField ? fields[kEmailField] : std::string_view()));
	}

	BAutolock lock(fContactListLock);
	Clear();
	for (Person* contact : contacts)
		_Append(contact);
	fValid = true;
}


// Adds the contacts of a text in the file's format to those already held, without touching the
// valid flag.
void Userlist::AddFromFileText(const char* text, size_t length)
{
	FileTextParser parser;
	if (text != nullptr)
		parser.Feed(text, length);
	std::vector<Person*> contacts = parser.Finish();
	BAutolock lock(fContactListLock);
	for (Person* contact : contacts)
		_Append(contact);
}


void Userlist::Add(uint32 uin, const char* name, const char* surname, const char* nick,
	const char* display, const char* mobile, const char* email)
{
	// Filled directly and not through MakeContact, because a null text is allowed here and leaves
	// its field empty; a string_view cannot be made from null.
	Person* contact = new Person;
	contact->SetUIN(uin);
	contact->SetStatus(kNotAvailable);
	contact->SetName(name);
	contact->SetSurname(surname);
	contact->SetNick(nick);
	contact->SetDisplay(display);
	contact->SetMobile(mobile);
	contact->SetEmail(email);
	BAutolock lock(fContactListLock);
	_Append(contact);
}


// Matches by number, not by pointer: the first record with the contact's number is taken out.
void Userlist::Remove(Person* contact)
{
	if (contact == nullptr)
		return;
	BAutolock lock(fContactListLock);
	uint32 uin = contact->GetUIN();
	for (int32 i = 0; i < fList.CountItems(); i++) {
		Person* entry = static_cast<Person*>(fList.ItemAt(i));
		if (entry->GetUIN() == uin) {
			// The item must leave the list before _IndexRemoved runs, which expects the list to be
			// one shorter than the index count. The record is retired, not deleted, so it can
			// still be read.
			fList.RemoveItem(i);
			_IndexRemoved(entry);
			_Retire(entry);
			return;
		}
	}
}


// Retires every record before emptying the list, which holds bare pointers. The index and its
// count are reset with it, or they would still name records no longer in the list.
void Userlist::Clear()
{
	BAutolock lock(fContactListLock);
	for (int32 i = 0; i < fList.CountItems(); i++)
		_Retire(static_cast<Person*>(fList.ItemAt(i)));
	fList.MakeEmpty();
	fIndex.clear();
	fIndexedCount = 0;
}


void Userlist::ClearStatus(Person* contact)
{
	if (contact == nullptr)
		return;
	BAutolock lock(fContactListLock);
	Person* target = nullptr;
	if (contact->GetUIN() == 0) {
		target = static_cast<Person*>(fList.FirstItem());
	} else {
		for (int32 i = 0; i < fList.CountItems() && target == nullptr; i++) {
			Person* entry = static_cast<Person*>(fList.ItemAt(i));
			if (entry->GetUIN() == contact->GetUIN())
				target = entry;
		}
	}
	if (target == nullptr)
		return;
	in_addr none{};
	target->SetStatus(kNotAvailable);
	target->SetIP(none);
	target->SetLastIP(none);
	target->SetPort(0);
	target->SetLastPort(0);
	// Empty strings, not null: the setter ignores null and the old description would stay.
	target->SetDescription("");
	target->SetLastDescription("");
}


Person* Userlist::Find(uint32 uin)
{
	// Records with number 0 are not indexed, so there is nothing to look up.
	if (uin == 0)
		return nullptr;
	BAutolock lock(fContactListLock);
	// A list changed behind the index's back (through GetList()) shows in
	// its length or in a record whose number is not the one it was filed
	// under: the index is then built again.
	if (fIndexedCount != fList.CountItems())
		_RebuildIndex();
	auto found = fIndex.find(uin);
	if (found != fIndex.end() && found->second->GetUIN() != uin) {
		_RebuildIndex();
		found = fIndex.find(uin);
	}
	return found != fIndex.end() ? found->second : nullptr;
}


// Needed after a change that Find cannot notice. If a record's number is changed in place from 5
// to 7, the list length stays the same and Find(7) meets no entry to check, so it answers null
// until the index is rebuilt.
void Userlist::Reindex()
{
	BAutolock lock(fContactListLock);
	_RebuildIndex();
}


// Searches in list order and returns the first match; the index covers numbers only.
Person* Userlist::FindMobile(const char* mobile)
{
	if (mobile == nullptr)
		return nullptr;
	BAutolock lock(fContactListLock);
	for (int32 i = 0; i < fList.CountItems(); i++) {
		Person* entry = static_cast<Person*>(fList.ItemAt(i));
		if (EqualIgnoringAsciiCase(entry->GetMobile(), mobile))
			return entry;
	}
	return nullptr;
}


void Userlist::Send(gg_session* session)
{
	// The numbers are copied under the lock so that the network call can run without it.
	std::vector<uin_t> uins;
	{
		BAutolock lock(fContactListLock);
		uins.reserve(static_cast<size_t>(fList.CountItems()));
		for (int32 i = 0; i < fList.CountItems(); i++)
			uins.push_back(static_cast<Person*>(fList.ItemAt(i))->GetUIN());
	}
	// Outside the lock: windows need not wait for the network.
	gg_notify(session, uins.empty() ? nullptr : uins.data(), static_cast<int>(uins.size()));
}


void Userlist::Import(gg_session* session, List* list)
{
	int error = RequestImport(session, list);
	if (error == 0)
		return;
	ShowUserAlert("Lista", ImportFailureText(error).c_str(), "OK");
}


// Cuts a long text to at most 255 bytes. text[length] is the first byte dropped; while it is a
// continuation byte the cut moves back. With a two-byte letter at 254 and 255 the cut goes from
// 255 to 254 and the whole letter is left out.
std::string Userlist::ImportFailureText(int error)
{
	std::string text = "Błąd pobierania listy kontaktów: ";
	text += strerror(error);
	if (text.size() > kAlertTextLimit) {
		// Never end the text inside a UTF-8 character.
		size_t length = kAlertTextLimit;
		while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
			length--;
		text.resize(length);
	}
	return text;
}


int Userlist::RequestImport(gg_session* session, List* list, ImportKind kind)
{
	// The valid flag stays as it is: the list is as whole as it was until
	// an answer replaces it (a list never read still asks for an import at
	// the next login).
	errno = 0;
	if (gg_userlist_request(session, GG_USERLIST_GET, nullptr) == -1) {
		int error = errno;
		return error != 0 ? error : EIO;
	}
	BAutolock lock(fContactListLock);
	fImportPending = true;
	fImportKind = kind;
	// The store's own contacts stay until the server's answer replaces
	// them: shown, edited and saved as they are meanwhile.
	if (list != nullptr && list != &fList) {
		for (int32 i = 0; i < list->CountItems(); i++)
			delete static_cast<Person*>(list->ItemAt(i));
		list->MakeEmpty();
	}
	return 0;
}


bool Userlist::TakeImportReply(const char* text)
{
	{
		BAutolock lock(fContactListLock);
		if (!fImportPending)
			return false;
		fImportPending = false;
	}
	// Parsed outside the lock, which windows need meanwhile.
	Set(text);
	return true;
}


bool Userlist::EndImport(ImportKind* kind)
{
	BAutolock lock(fContactListLock);
	if (!fImportPending)
		return false;
	fImportPending = false;
	if (kind != nullptr)
		*kind = fImportKind;
	return true;
}


bool Userlist::IsImportPending() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fImportPending;
}


void Userlist::CancelImport()
{
	BAutolock lock(fContactListLock);
	fImportPending = false;
}


void Userlist::Export(gg_session* session, List* list)
{
	int error = session != nullptr
		? RequestExport(session, session->protocol_version >= GG_PROTOCOL_VERSION_100)
		: EFAULT;
	if (error != 0)
		ShowUserAlert("Export", ExportFailureText(error).c_str(), "OK");
}


std::string Userlist::ExportFailureText(int error)
{
	std::string text = "The contact list could not be sent to the server: ";
	text += strerror(error);
	return text;
}


bool Userlist::IsValid() const
{
	// Locking changes the BLocker, hence the cast in a const method.
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fValid;
}


void Userlist::SetValid(bool valid)
{
	BAutolock lock(fContactListLock);
	fValid = valid;
}


// The caller holds the lock and takes the record out of fList in the same locked step.
void Userlist::_Retire(Person* contact)
{
	fRemoved.push_back(contact);
}


// Takes ownership of the record; the caller holds the lock. Direct changes to the list are caught
// up with first: with an index count of 3 and a list of 5, a rebuild brings the count to 5 before
// the new record makes both 6.
void Userlist::_Append(Person* contact)
{
	if (fIndexedCount != fList.CountItems())
		_RebuildIndex();
	fList.AddItem(contact);
	fIndexedCount++;
	// emplace keeps an existing entry, so of several records with one number the earliest in the
	// list is found.
	if (contact->GetUIN() != 0)
		fIndex.emplace(contact->GetUIN(), contact);
}


// Called after the item has left the list: 5 indexed records then match 4 items plus one. If the
// counts disagree, or the index holds no entry or another record for this number, which includes
// number 0, the index is rebuilt instead of patched.
void Userlist::_IndexRemoved(Person* contact)
{
	auto found = fIndex.find(contact->GetUIN());
	if (fIndexedCount != fList.CountItems() + 1 || found == fIndex.end()
			|| found->second != contact) {
		_RebuildIndex();
		return;
	}
	fIndex.erase(found);
	fIndexedCount = fList.CountItems();
	// Another record with the same number takes its place.
	for (int32 i = 0; i < fList.CountItems(); i++) {
		Person* entry = static_cast<Person*>(fList.ItemAt(i));
		if (entry->GetUIN() == contact->GetUIN()) {
			fIndex.emplace(entry->GetUIN(), entry);
			break;
		}
	}
}


// Walks the list from the front, so the first record with a number wins, the same rule as in
// _Append. The caller holds the lock.
void Userlist::_RebuildIndex()
{
	fIndex.clear();
	fIndex.reserve(static_cast<size_t>(fList.CountItems()));
	for (int32 i = 0; i < fList.CountItems(); i++) {
		Person* entry = static_cast<Person*>(fList.ItemAt(i));
		if (entry->GetUIN() != 0)
			fIndex.emplace(entry->GetUIN(), entry);
	}
	fIndexedCount = fList.CountItems();
}
