#include "model/Userlist.h"

#include "model/Person.h"
#include "model/ProfileFolder.h"
#include "model/SplitFields.h"
#include "model/UserAlert.h"

#include <AtomicFile.h>
#include <Autolock.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

// gg_get_line is marked deprecated, but it is the line rule of the
// server's list text.
#define GG_IGNORE_DEPRECATED
#include <libgadu.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int32 kListAllocationStep = 512;
constexpr int32 kFileFieldLimit = 9;
constexpr int32 kServerFieldLimit = 8;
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

// One line of the file, without its line feed.
void ParseFileLine(std::string_view line, std::vector<std::string_view>* fields,
	std::vector<Person*>* contacts)
{
	// What follows a NUL byte is not part of the line's text.
	line = line.substr(0, line.find('\0'));
	if (!line.empty() && line.back() == '\r')
		line.remove_suffix(1);
	if (IsComment(line))
		return;
	SplitFields(line, ';', kFileFieldLimit, fields);
	if (fields->size() < kMinimumFields || (*fields)[kUinField].empty())
		return;
	const std::vector<std::string_view>& f = *fields;
	contacts->push_back(MakeContact(ParseUin(f[kUinField]), f[0], f[1], f[2], f[3], f[4],
		f.size() > kEmailField ? f[kEmailField] : std::string_view()));
}

// Cuts lines out of a stream of chunks; the last line needs no line feed.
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
				ParseFileLine(rest.substr(0, end), &fFields, &fContacts);
			} else {
				fPending.append(rest.substr(0, end));
				ParseFileLine(fPending, &fFields, &fContacts);
				fPending.clear();
			}
			rest.remove_prefix(end + 1);
		}
	}

	std::vector<Person*> Finish()
	{
		if (!fPending.empty())
			ParseFileLine(fPending, &fFields, &fContacts);
		fPending.clear();
		std::vector<Person*> contacts;
		contacts.swap(fContacts);
		return contacts;
	}

	~FileTextParser()
	{
		for (Person* contact : fContacts)
			delete contact;
	}

private:
	std::string fPending;
	std::vector<std::string_view> fFields;
	std::vector<Person*> fContacts;
};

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
	if (GetUserlistPath(name, &path) != B_OK)
		return -1;
	// Only a regular file (links followed): a fifo or device would block.
	BEntry entry(path.Path(), true);
	if (!entry.IsFile())
		return -1;
	BFile file(&entry, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return -1;

	FileTextParser parser;
	std::vector<char> buffer(kReadChunkSize);
	while (true) {
		ssize_t count = file.Read(buffer.data(), buffer.size());
		if (count < 0)
			return -1;
		if (count == 0)
			break;
		parser.Feed(buffer.data(), static_cast<size_t>(count));
	}
	std::vector<Person*> contacts = parser.Finish();

	BAutolock lock(fContactListLock);
	for (Person* contact : contacts)
		_Append(contact);
	fValid = true;
	return 0;
}


int32 Userlist::Write(BString* name)
{
	char* text = Dump();
	if (text == nullptr)
		return -1;
	size_t length = strlen(text);

	BPath path;
	status_t status = GetUserlistPath(name, &path);
	BAtomicFile file;
	if (status == B_OK)
		status = file.SetTo(path.Path(), B_OWNER_ONLY_FILE_PERMISSIONS);
	if (status == B_OK)
		status = file.WriteExactly(text, length);
	free(text);
	if (status == B_OK)
		status = file.Commit();
	return status == B_OK ? 0 : -2;
}


char* Userlist::Dump()
{
	std::string text;
	{
		BAutolock lock(fContactListLock);
		text.reserve(static_cast<size_t>(fList.CountItems()) * 48);
		char number[16];
		for (int32 i = 0; i < fList.CountItems(); i++) {
			Person* contact = static_cast<Person*>(fList.ItemAt(i));
			snprintf(number, sizeof(number), "%d", static_cast<int32>(contact->GetUIN()));
			// A line that starts like a comment would be skipped when read.
			const char* name = contact->GetName();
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
	std::string copy = text != nullptr ? text : "";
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


void Userlist::Remove(Person* contact)
{
	if (contact == nullptr)
		return;
	BAutolock lock(fContactListLock);
	uint32 uin = contact->GetUIN();
	for (int32 i = 0; i < fList.CountItems(); i++) {
		Person* entry = static_cast<Person*>(fList.ItemAt(i));
		if (entry->GetUIN() == uin) {
			fList.RemoveItem(i);
			_IndexRemoved(entry);
			_Retire(entry);
			return;
		}
	}
}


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
	target->SetDescription("");
	target->SetLastDescription("");
}


Person* Userlist::Find(uint32 uin)
{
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


void Userlist::Reindex()
{
	BAutolock lock(fContactListLock);
	_RebuildIndex();
}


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


int Userlist::RequestImport(gg_session* session, List* list)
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
	ShowUserAlert("Export", "Not implemented yet", "OK");
}


bool Userlist::IsValid() const
{
	BAutolock lock(const_cast<BLocker&>(fContactListLock));
	return fValid;
}


void Userlist::SetValid(bool valid)
{
	BAutolock lock(fContactListLock);
	fValid = valid;
}


void Userlist::_Retire(Person* contact)
{
	fRemoved.push_back(contact);
}


void Userlist::_Append(Person* contact)
{
	if (fIndexedCount != fList.CountItems())
		_RebuildIndex();
	fList.AddItem(contact);
	fIndexedCount++;
	if (contact->GetUIN() != 0)
		fIndex.emplace(contact->GetUIN(), contact);
}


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
